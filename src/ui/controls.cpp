#include "ui/controls.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QAbstractListModel>
#include <QTextBlock>
#include <QTextCursor>

namespace gm {

// ---- Form ----

Form::Form(QWidget* parent) : QWidget(parent) {}

void Form::mousePressEvent(QMouseEvent* event) {
  emit mouseDown(event->button(), event->globalPosition().toPoint());
  event->accept();
}

void Form::mouseDoubleClickEvent(QMouseEvent* event) {
  emit dblClick();
  event->accept();
}

// ---- MinimalHeight ----

MinimalHeight::MinimalHeight(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize MinimalHeight::sizeHint() const {
  return QSize(QWidget::sizeHint().width(), minimumSizeHint().height());
}

int HeightForRows(const QListView* view, int rows) {
  // An item's text is drawn with a pixel of room above and below.
  const int row = view->fontMetrics().height() + 2 + view->spacing() * 2;
  return rows * row + 2 * view->frameWidth();
}

// ---- Label ----

Label::Label(const QString& name, const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setObjectName(name);
  setTextFormat(Qt::PlainText);
}

void Label::setTextColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void Label::mousePressEvent(QMouseEvent* event) {
  emit mouseDown(event->button(), event->globalPosition().toPoint());
  event->accept();
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
  emit dblClick();
  event->accept();
}

// ---- TextBox ----

TextBox::TextBox(const QString& name, const QString& text, QWidget* parent)
    : QLineEdit(text, parent), last_(text) {
  setObjectName(name);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
    if (now == last_) return;
    last_ = now;
    emit change();
  });
}

void TextBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  emit gotFocus();
}

void TextBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) emit lostFocus();
}

void TextBox::keyPressEvent(QKeyEvent* event) {
  emit keyDown(event->key());
  QLineEdit::keyPressEvent(event);
}

// ---- CodeBox ----

namespace {
QString ToEditorBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}
}  // namespace

CodeBox::CodeBox(const QString& name, QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(name);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTabChangesFocus(true);  // Tab moves on to the next control, as in every other box
}

QString CodeBox::text() const {
  QString t = toPlainText();
  t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return t;
}

QStringList CodeBox::lines() const {
  QStringList all;
  all.reserve(document()->blockCount());
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    all.append(block.text());
  }
  return all;
}

void CodeBox::setText(const QString& text) {
  const QString wanted = ToEditorBreaks(text);
  // Compared with what the document holds: toPlainText() would take a no-break space for the
  // space it shows, and leave one that the text no longer has.
  if (lines().join(u'\n') == wanted) return;
  // Through a cursor rather than setPlainText, so that the user can still undo it.
  QTextCursor cursor(document());
  cursor.select(QTextCursor::Document);
  cursor.insertText(wanted);
}

void CodeBox::appendText(const QString& fragment) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(ToEditorBreaks(fragment));
}

void CodeBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  emit dblClick();
}

// ---- ListBox ----

// The list box's lines as a model: a row's text is made only when the view asks for it, which
// with uniform item sizes is for the rows on screen.
class LinesModel : public QAbstractListModel {
 public:
  explicit LinesModel(ListBox* list) : QAbstractListModel(list), list_(list) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : list_->count();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
    return list_->item(index.row());
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
  }
  void beginReset() { beginResetModel(); }
  void endReset() { endResetModel(); }
  void beginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
  void endInsert() { endInsertRows(); }
  void beginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
  void endRemove() { endRemoveRows(); }

 private:
  ListBox* list_;
};

ListBox::ListBox(const QString& name, QWidget* parent)
    : QListView(parent), store_(std::make_shared<FlatLines>()) {
  model_ = new LinesModel(this);
  setObjectName(name);
  setModel(model_);
  setUniformItemSizes(true);
  // Laid out a screenful at a time, so that a million rows never hold the window up at once.
  setLayoutMode(QListView::Batched);
  setBatchSize(4096);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setMouseTracking(true);
  // The click follows the selection, not the current entry: a mouse press makes an entry
  // current before it selects it, and handlers read the selection (and may rebuild the list,
  // which the press must not then select into).
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) {
            if (!selected.isEmpty()) onCurrentChanged(selected.indexes().first());
          });
}

int ListBox::count() const {
  if (source_) return int(source_->count());
  return all_ ? int(store_->size()) : int(rows_.size());
}

QStringView ListBox::line(int index) const {
  if (index < 0 || index >= count()) return {};
  if (source_) {
    sourceLine_ = source_->text(index);
    return sourceLine_;
  }
  return store_->at(all_ ? index : qsizetype(rows_[size_t(index)]));
}

QString ListBox::item(int index) const {
  if (source_) return index < 0 || index >= count() ? QString() : source_->text(index);
  return line(index).toString();
}

const QStringList& ListBox::items() const {
  // The source's owner may change its lines without the list box (a save rebases them).
  if (!cached_ || source_) {
    cache_.clear();
    cache_.reserve(count());
    forEachLine([this](int, QStringView l) { cache_.append(l.toString()); });
    cached_ = true;
  }
  return cache_;
}

void ListBox::own() {
  if (all_ && store_.use_count() == 1) return;
  auto mine = std::make_shared<FlatLines>();
  if (all_) {
    *mine = *store_;
  } else {
    for (uint32_t r : rows_) mine->append(store_->at(r));
  }
  store_ = std::move(mine);
  rows_ = {};
  all_ = true;
}

void ListBox::addItem(const QString& line) {
  quiet_ = true;
  if (!source_) own();
  const int row = count();
  model_->beginInsert(row);
  if (source_) {
    source_->append(line);
  } else {
    store_->append(line);
  }
  cached_ = false;
  model_->endInsert();
  quiet_ = false;
}

void ListBox::replace(std::shared_ptr<FlatLines> store, std::vector<uint32_t> rows, bool all,
                      ListSource* source) {
  quiet_ = true;
  model_->beginReset();
  store_ = std::move(store);
  rows_ = std::move(rows);
  all_ = all;
  source_ = source;
  sourceLine_ = QString();
  cache_ = QStringList();
  cached_ = false;
  model_->endReset();
  quiet_ = false;
}

void ListBox::setItems(QStringList lines) {
  replace(std::make_shared<FlatLines>(FlatLines::FromList(lines)), {}, true);
  // What was handed over is what items() gives back, without a copy of every line.
  cache_ = std::move(lines);
  cached_ = true;
}

void ListBox::setLines(FlatLines lines) { replace(std::make_shared<FlatLines>(std::move(lines)), {}, true); }

void ListBox::setSource(ListSource* source) {
  replace(std::make_shared<FlatLines>(), {}, true, source);
}

void ListBox::setRows(const ListBox& source, std::vector<uint32_t> rows) {
  if (source.source_) {
    // Rows of a list shown from a source become lines of this list's own.
    FlatLines lines;
    for (uint32_t r : rows) lines.append(source.source_->text(qsizetype(r)));
    setLines(std::move(lines));
    return;
  }
  if (!source.all_) {
    for (uint32_t& r : rows) r = source.rows_[r];
  }
  replace(source.store_, std::move(rows), false);
}

void ListBox::removeAt(int index) {
  if (index < 0 || index >= count()) return;
  quiet_ = true;
  model_->beginRemove(index);
  if (source_) {
    source_->removeAt(index);
  } else {
    if (all_) {
      // The store may be shared with result lists taken from it: the rows shown go, not its lines.
      rows_.resize(store_->size());
      for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = uint32_t(i);
      all_ = false;
    }
    rows_.erase(rows_.begin() + index);
    if (cached_) cache_.removeAt(index);
  }
  model_->endRemove();
  selectionModel()->clear();
  quiet_ = false;
}

void ListBox::clear() { setItems({}); }

int ListBox::selectedIndex() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::setSelectedIndex(int index) {
  selectQuietly(index);
  if (index >= 0 && index < count()) emit click();
}

void ListBox::selectQuietly(int index) {
  quiet_ = true;
  if (index < 0 || index >= count()) {
    selectionModel()->clear();
    quiet_ = false;
    return;
  }
  const QModelIndex mi = model_->index(index, 0);
  selectionModel()->setCurrentIndex(mi, QItemSelectionModel::ClearAndSelect);
  scrollTo(mi);
  // Rows past the batches laid out so far have no place yet: the scroll waits for them.
  pendingScroll_ = visualRect(mi).isValid() ? QPersistentModelIndex() : QPersistentModelIndex(mi);
  quiet_ = false;
}

void ListBox::updateGeometries() {
  QListView::updateGeometries();
  if (!pendingScroll_.isValid()) return;
  const QModelIndex mi = pendingScroll_;
  if (!visualRect(mi).isValid()) return;
  pendingScroll_ = QPersistentModelIndex();
  scrollTo(mi);
}

void ListBox::onCurrentChanged(const QModelIndex& current) {
  if (quiet_ || !current.isValid()) return;
  fired_ = true;
  emit click();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
  fired_ = false;
  QListView::mousePressEvent(event);
  // A click on the entry that is already selected is a click as well.
  if (!fired_ && event->button() == Qt::LeftButton) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at.row() == selectedIndex()) emit click();
  }
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved(event->buttons(), event->position().toPoint());
  QListView::mouseMoveEvent(event);
}

// ---- ComboBox ----

ComboBox::ComboBox(const QString& name, QWidget* parent) : QComboBox(parent) {
  setObjectName(name);
  setEditable(true);
  // What the user typed is what is kept: no completion, no insert on Enter, and Enter never
  // turns a typed text into a chosen item.
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  setDuplicatesEnabled(true);
  setMaxVisibleItems(12);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { position_ = -1; });
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (!typing_) position_ = i;
  });
}

QString ComboBox::text() const { return lineEdit()->text(); }

void ComboBox::setText(const QString& text) {
  position_ = -1;
  lineEdit()->setText(text);
}

void ComboBox::setPosition(int index) {
  if (index < 0 || index >= count()) return;
  setCurrentIndex(index);
  lineEdit()->setText(itemText(index));
  position_ = index;
}

void ComboBox::addListItem(const QString& item) {
  const QString keep = lineEdit()->text();
  const int keepPos = position_;
  const QSignalBlocker block(this);
  addItem(item);
  lineEdit()->setText(keep);
  position_ = keepPos;
}

QStringList ComboBox::listItems() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out.append(itemText(i));
  return out;
}

void ComboBox::keyPressEvent(QKeyEvent* event) {
  emit keyDown(event->key());
  // Enter on a typed text makes Qt "activate" a matching item; arrow keys really choose one.
  typing_ = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QComboBox::keyPressEvent(event);
  typing_ = false;
}

void ComboBox::focusOutEvent(QFocusEvent* event) {
  // Leaving the box makes Qt "activate" an item whose text equals the typed one; typing an
  // item's text is still typing.
  typing_ = true;
  QComboBox::focusOutEvent(event);
  typing_ = false;
  if (event->reason() != Qt::PopupFocusReason) emit lostFocus();
}

// ---- CheckBox, buttons ----

CheckBox::CheckBox(const QString& name, const QString& caption, bool ticked, QWidget* parent)
    : QCheckBox(caption, parent) {
  setObjectName(name);
  setChecked(ticked);
}

QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QRadioButton* MakeOption(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QColor HintBlue() { return QColor(0, 0, 128); }
QColor StatusRed() { return QColor(255, 0, 0); }

}  // namespace gm
