/*
 * Builds the code editor on top of CodeBox, and the find bar that drives it. Caret moves,
 * scrolling and edits arrive as signals and end in two places: the gutter, whose painting is done
 * by the editor, and updateMarks, which sets the background of the current line and of the matches
 * in sight. The search rests on find_ and on a list of match positions that matches() rebuilds
 * when the document or the search text has changed. The find methods select a match and emit
 * findChanged, on which FindBar refreshes its count.
 */
#include "ui/codeeditor.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

namespace gm {
namespace {

// A fixed-width font with Chinese in it: Chinese is two columns wide, everything else one, so
// that the columns of a script line up. On Linux the CJK font the program depends on
// (fonts-noto-cjk) in its fixed-width cut; on Windows 新宋体, which every Windows ships, then
// the fonts a Windows without it may still have.
QStringList CodeFontFamilies() {
#ifdef Q_OS_WIN
  return {QStringLiteral("NSimSun"), QStringLiteral("SimSun"), QStringLiteral("MS Gothic"),
          QStringLiteral("Consolas")};
#else
  return {QStringLiteral("Noto Sans Mono CJK SC")};
#endif
}
constexpr int kTabColumns = 4;

// Only a surface to paint on: the block geometry needed for the numbers is protected in
// QPlainTextEdit, so the editor does the work. It is a child of the editor, not of the viewport,
// and lies in the margin that updateGutterWidth keeps free.
class Gutter : public QWidget {
 public:
  explicit Gutter(CodeEditor* editor) : QWidget(editor), editor_(editor) {
    setObjectName(QStringLiteral("linenumbers"));
  }
  QSize sizeHint() const override { return QSize(editor_->lineNumberAreaWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->paintLineNumbers(event); }

 private:
  CodeEditor* editor_;
};

// Sets no block state, so the formats of a line depend on its own text alone, and an edit does not
// spread to the lines after it. Where spans overlap, the later one wins.
class SpanHighlighter : public QSyntaxHighlighter {
 public:
  explicit SpanHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}
  void setSource(SpanSource source) { source_ = std::move(source); }

 protected:
  void highlightBlock(const QString& text) override {
    if (!source_) return;
    // Still holds the spans of the line before, which a source that appends would add to.
    spans_.clear();
    source_(text, &spans_);
    for (const TextSpan& s : std::as_const(spans_)) setFormat(s.start, s.length, s.format);
  }

 private:
  SpanSource source_;
  QVector<TextSpan> spans_;  // kept between lines: no allocation per line
};

}  // namespace

CodeEditor::CodeEditor(const QString& name, QWidget* parent) : CodeBox(name, parent) {
  QFont f;
  f.setFamilies(CodeFontFamilies());
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  setFont(f);
  // The distance is in pixels, so it is measured in the font just set: with a space 8 pixels wide
  // the stops lie 32 apart.
  setTabStopDistance(QFontMetricsF(f).horizontalAdvance(QLatin1Char(' ')) * kTabColumns);
  // Real NPC scripts are indented with TABs: here Tab is typed, not a move to the next button,
  // where the next space typed would press it.
  setTabChangesFocus(false);

  // Made before the signals are connected, since updateGutter uses gutter_ without a check.
  gutter_ = new Gutter(this);
  highlighter_ = new SpanHighlighter(document());
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
  connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateGutter);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { updateMarks(); });
  // The marks cover only the lines in sight, so lines scrolled into view need theirs made.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateMarks(); });
  // An edit can make or destroy matches even where the caret stays put, so marks and count follow
  // each change of the text while a search is on.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (find_.isEmpty()) return;
    updateMarks();
    emit findChanged();
  });
  updateGutterWidth();
  updateMarks();
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool tab = event->key() == Qt::Key_Tab;
  // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift; both mean backwards.
  const bool backtab = event->key() == Qt::Key_Backtab || (tab && (mods & Qt::ShiftModifier));
  if ((tab || backtab) && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
    // The parent's chain, not the area's own, which refuses to move while it takes Tab.
    QWidget::focusNextPrevChild(!backtab);
    event->accept();
    return;
  }
  // In a read-only editor the key is still taken, so it neither edits nor moves the focus.
  if (backtab && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    if (!isReadOnly()) unindentSelection();
    event->accept();
    return;
  }
  CodeBox::keyPressEvent(event);
}

void CodeEditor::unindentSelection() {
  const QTextCursor selection = textCursor();
  QTextDocument* doc = document();
  const QTextBlock first = doc->findBlock(selection.selectionStart());
  QTextBlock last = doc->findBlock(selection.selectionEnd());
  // A selection of whole lines ends at the start of the line after them, which is not one of
  // them.
  if (last != first && selection.selectionEnd() == last.position()) last = last.previous();
  // A cursor of its own does the removing, so the user's selection stays and merely shifts with
  // the text.
  QTextCursor edit(doc);
  edit.beginEditBlock();
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    if (b.text().startsWith(QLatin1Char('\t'))) {
      edit.setPosition(b.position());
      edit.setPosition(b.position() + 1, QTextCursor::KeepAnchor);
      edit.removeSelectedText();
    }
    // Tested after the line is handled, so that the last line, or the only one, is included.
    if (b == last) break;
  }
  edit.endEditBlock();
}

void CodeEditor::setSpanSource(SpanSource source) {
  // The header knows only the base class; the constructor stores nothing but a SpanHighlighter
  // here, which makes the cast valid.
  static_cast<SpanHighlighter*>(highlighter_)->setSource(std::move(source));
  rehighlight();
}

void CodeEditor::rehighlight() { highlighter_->rehighlight(); }

int CodeEditor::lineNumberAreaWidth() const {
  int digits = 1;
  for (int max = std::max(1, blockCount()); max >= 10; max /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void CodeEditor::updateGutterWidth() { setViewportMargins(lineNumberAreaWidth(), 0, 0, 0); }

void CodeEditor::updateGutter(const QRect& rect, int dy) {
  // On a scroll the painted numbers move along by dy; otherwise just the strip beside the changed
  // text is repainted.
  if (dy) {
    gutter_->scroll(0, dy);
  } else {
    gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  }
  if (rect.contains(viewport()->rect())) updateGutterWidth();
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  CodeBox::resizeEvent(event);
  const QRect r = contentsRect();
  // No layout manages the gutter, so it is placed by hand over the left margin.
  gutter_->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
  updateMarks();
}

void CodeEditor::paintLineNumbers(QPaintEvent* event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), QColor(240, 240, 240));
  QTextBlock block = firstVisibleBlock();
  int number = block.blockNumber();
  // contentOffset turns document coordinates into those of the viewport, whose top is level with
  // the gutter's, as the margin above it is 0.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  const int current = textCursor().blockNumber();
  const int lineHeight = fontMetrics().height();
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.setPen(number == current ? QColor(40, 40, 40) : QColor(150, 150, 150));
      // One text row high at the top of the block, so a wrapped line shows its number once. Block
      // numbers start at 0, line numbers at 1.
      painter.drawText(0, top, gutter_->width() - 4, lineHeight, Qt::AlignRight,
                       QString::number(number + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
    ++number;
  }
}

void CodeEditor::updateMarks() {
  QList<QTextEdit::ExtraSelection> marks;
  QTextEdit::ExtraSelection line;
  line.format.setBackground(QColor(255, 250, 215));
  line.format.setProperty(QTextFormat::FullWidthSelection, true);
  line.cursor = textCursor();
  // Reduced to the caret, or a selection over several lines would mark them all as current.
  line.cursor.clearSelection();
  marks.append(line);
  // Only the matches in sight: a script of ten thousand lines may hold thousands.
  if (!find_.isEmpty()) {
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int height = viewport()->height();
    // The height of each block is added up until the bottom of the viewport is passed, so the cost
    // depends on what is shown, not on the length of the document.
    while (block.isValid() && top <= height) {
      const QString text = block.text();
      for (qsizetype at = text.indexOf(find_); at >= 0; at = text.indexOf(find_, at + find_.size())) {
        QTextEdit::ExtraSelection match;
        match.format.setBackground(QColor(255, 215, 90));
        match.cursor = QTextCursor(document());
        match.cursor.setPosition(block.position() + int(at));
        match.cursor.setPosition(block.position() + int(at + find_.size()), QTextCursor::KeepAnchor);
        marks.append(match);
      }
      top += blockBoundingRect(block).height();
      block = block.next();
    }
  }
  // Replaces the whole earlier list, which is why the current line and the matches are built
  // together.
  setExtraSelections(marks);
}

// Returns a reference to the cache, which the next call after an edit or a new search text
// refills; don't keep it across either. The callers here hold it only while they move the
// selection, which leaves the text as it was.
const std::vector<int>& CodeEditor::matches() const {
  if (matchesRevision_ == document()->revision() && matchesText_ == find_) return matches_;
  matches_.clear();
  matchesRevision_ = document()->revision();
  matchesText_ = find_;
  // Needed for the loop below to end: an empty text is found everywhere and would never move the
  // search on.
  if (find_.isEmpty()) return matches_;
  // Positions in the plain text are document positions: a line break counts one, as there.
  const QString all = toPlainText();
  // Goes on after the end of each match, so matches never overlap and the list is ascending, as
  // the binary searches need: "aa" in "aaaa" is found at 0 and 2.
  for (qsizetype at = all.indexOf(find_); at >= 0; at = all.indexOf(find_, at + find_.size())) {
    matches_.push_back(int(at));
  }
  return matches_;
}

int CodeEditor::matchCount() const { return int(matches().size()); }

// The selection must have both the length and the start of a match. With matches at 4, 10 and 25
// and a text of 3 characters, selecting 10 to 13 gives 2, and 11 to 14 gives 0.
int CodeEditor::currentMatch() const {
  const QTextCursor c = textCursor();
  if (find_.isEmpty() || c.selectionEnd() - c.selectionStart() != find_.size()) return 0;
  const std::vector<int>& m = matches();
  const auto it = std::lower_bound(m.begin(), m.end(), c.selectionStart());
  return it != m.end() && *it == c.selectionStart() ? int(it - m.begin()) + 1 : 0;
}

// Takes an index from 0, unlike currentMatch, which counts from 1. It does not emit findChanged;
// its callers do, once they are done.
bool CodeEditor::selectMatch(int index) {
  const std::vector<int>& m = matches();
  if (index < 0 || index >= int(m.size())) return false;
  QTextCursor c(document());
  c.setPosition(m[size_t(index)]);
  c.setPosition(m[size_t(index)] + int(find_.size()), QTextCursor::KeepAnchor);
  setTextCursor(c);
  ensureCursorVisible();
  return true;
}

void CodeEditor::setFindText(const QString& text) {
  find_ = text;
  const std::vector<int>& m = matches();
  if (!m.empty()) {
    // Searches from the start of the selection, not its end, so that typing on keeps the place:
    // with "ab" selected at 10, adding "c" stays at 10 if "abc" stands there.
    const auto it = std::lower_bound(m.begin(), m.end(), textCursor().selectionStart());
    selectMatch(it == m.end() ? 0 : int(it - m.begin()));
  }
  // Called even when no match was selected, since the marks of the previous text must go.
  updateMarks();
  emit findChanged();
}

bool CodeEditor::findNext() {
  const std::vector<int>& m = matches();
  if (m.empty()) return false;
  // From the end of the selection, so the selected match is passed over but one right behind it is
  // found. With matches at 4, 10 and 25, a selection ending at 13 leads to 25, and one ending at
  // 28 wraps to 4.
  const auto it = std::lower_bound(m.begin(), m.end(), textCursor().selectionEnd());
  const bool ok = selectMatch(it == m.end() ? 0 : int(it - m.begin()));
  emit findChanged();
  return ok;
}

bool CodeEditor::findPrevious() {
  const std::vector<int>& m = matches();
  if (m.empty()) return false;
  const auto it = std::lower_bound(m.begin(), m.end(), textCursor().selectionStart());
  // The match before the first one at or after the selection's start: from 10 among 4, 10 and 25
  // that is 4, and from 4 it wraps to 25.
  const bool ok = selectMatch(it == m.begin() ? int(m.size()) - 1 : int(it - m.begin()) - 1);
  emit findChanged();
  return ok;
}

void CodeEditor::goToLine(int line) {
  const QTextBlock block = document()->findBlockByNumber(line - 1);
  // A number past the last line finds no block; caret and focus then stay as they are.
  if (!block.isValid()) return;
  setTextCursor(QTextCursor(block));
  centerCursor();
  setFocus();
}

QString CodeEditor::hoverTextAt(QPoint pos) const {
  if (!hover_) return {};
  const QTextCursor c = cursorForPosition(pos);
  const QTextBlock block = c.block();
  const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
  // cursorForPosition gives the nearest position even for a point below the last line, so the
  // point must be checked against the line's own height.
  if (pos.y() < geometry.top() || pos.y() >= geometry.bottom()) return {};
  // The cursor falls between characters: the one under the point is before it when the point
  // lies left of the cursor, after it otherwise (and none past the end of the line).
  const int at = c.positionInBlock();
  const int column = pos.x() >= cursorRect(c).left() ? at : at - 1;
  // length() counts the line separator too: "abc" has length 4 and the columns 0 to 2.
  if (column < 0 || column >= block.length() - 1) return {};
  return hover_(block.text(), column);
}

bool CodeEditor::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = hoverTextAt(help->pos());
    if (text.isEmpty()) {
      // Takes away the tip of a character the mouse has since left.
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    return true;
  }
  return CodeBox::viewportEvent(event);
}

// ---- FindBar ----

FindBar::FindBar(CodeEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("findbar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  text_ = new TextBox(QStringLiteral("txtfind"), QString(), this);
  text_->setPlaceholderText(QStringLiteral("查找"));
  text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  text_->setMinimumWidth(90);
  auto tool = [this](const char* name, const QString& caption, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // A click on a button leaves the focus where it is, so typing in the search box can go on.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  QToolButton* prev = tool("findprev", QStringLiteral("上一个"), QStringLiteral("上一个 (Shift+Enter)"));
  QToolButton* next = tool("findnext", QStringLiteral("下一个"), QStringLiteral("下一个 (Enter)"));
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("lblfind"));
  // Room for three digits on each side, so the row does not shift as the count changes.
  count_->setMinimumWidth(count_->fontMetrics().horizontalAdvance(QStringLiteral("000/000")));
  count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  QToolButton* shut = tool("findclose", QStringLiteral("×"), QStringLiteral("关闭 (Esc)"));
  row->addWidget(text_, 1);
  row->addWidget(prev);
  row->addWidget(next);
  row->addWidget(count_);
  row->addWidget(shut);

  connect(text_, &TextBox::change, this, [this] { editor_->setFindText(text_->text()); });
  connect(prev, &QToolButton::clicked, this, [this] { editor_->findPrevious(); });
  connect(next, &QToolButton::clicked, this, [this] { editor_->findNext(); });
  connect(shut, &QToolButton::clicked, this, [this] { close(); });
  connect(editor_, &CodeEditor::findChanged, this, [this] { showCount(); });
  // Both are watched, so that Esc closes the bar from the search box as well as from the editor.
  text_->installEventFilter(this);
  editor_->installEventFilter(this);
  hide();
}

void FindBar::open() {
  const QString selected = editor_->textCursor().selectedText();
  // A selection over lines holds U+2029 there; only a part of one line is a text to find.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) text_->setText(selected);
  show();
  text_->setFocus(Qt::ShortcutFocusReason);
  text_->selectAll();
  // Needed although a change of the box does the same: close() empties the editor's search but
  // leaves the text in the box, so opening again with the same text signals no change.
  editor_->setFindText(text_->text());
}

void FindBar::close() {
  // Closing a hidden bar must not pull the focus into the editor.
  if (isHidden()) return;
  hide();
  editor_->setFindText(QString());
  editor_->setFocus(Qt::OtherFocusReason);
}

QString FindBar::countText() const { return count_->text(); }

void FindBar::showCount() {
  if (editor_->findText().isEmpty()) {
    count_->clear();
    return;
  }
  // The first number is 0 while the selection is not a match; a text found nowhere shows "0/0".
  count_->setText(QStringLiteral("%1/%2").arg(editor_->currentMatch()).arg(editor_->matchCount()));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  // While the bar is hidden, the editor keeps all its keys, Esc included.
  if (event->type() == QEvent::KeyPress && isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
    // Only in the search box: Enter in the editor must still break the line.
    if (watched == text_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      if (key->modifiers() & Qt::ShiftModifier) {
        editor_->findPrevious();
      } else {
        editor_->findNext();
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace gm
