// The control layer: the behaviour every window of this program relies on, on top of Qt widgets.
// A change notification fires for typed and programmatic changes but not when the same text is
// set again; selecting a list entry from the program fires the same click as a user's click;
// editable combo boxes keep what was typed (no completion, no insert on Enter) and tell whether
// an item was chosen; labels and the bare window surface report their own mouse presses.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

#include "text/flatlines.h"
#include "base/listsource.h"

namespace gm {

// The bare surface of a window (or of the main window's central area): presses and
// double-clicks that no control took.
class Form : public QWidget {
  Q_OBJECT
 public:
  explicit Form(QWidget* parent = nullptr);
 signals:
  void mouseDown(Qt::MouseButton button, QPoint globalPos);
  void dblClick();
 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A holder of controls that asks a layout for no more height than the smallest its controls
// need, so that the height a window gains goes to its neighbours. Presses on its bare parts
// reach the surface behind it.
class MinimalHeight : public QWidget {
  Q_OBJECT
 public:
  explicit MinimalHeight(QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

// The height a list view needs to show rows rows of one line of its font, frame included.
int HeightForRows(const QListView* view, int rows);

// A caption. It takes its own mouse presses, so that a press or double-click on a label never
// counts as one on the window surface behind it.
class Label : public QLabel {
  Q_OBJECT
 public:
  Label(const QString& name, const QString& caption, QWidget* parent);
  void setTextColor(const QColor& color);
 signals:
  void mouseDown(Qt::MouseButton button, QPoint globalPos);
  void dblClick();
 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A single-line text box.
class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  TextBox(const QString& name, const QString& text, QWidget* parent);
 signals:
  void change();                 // the text is different from before, however it changed
  void gotFocus();
  void lostFocus();
  void keyDown(int key);         // before the box handles the key
 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
 private:
  QString last_;
};

// A multi-line text box. Its text is given and taken with CR LF between lines, as files and
// generated blocks have them; inside, the editor keeps LF.
class CodeBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  CodeBox(const QString& name, QWidget* parent);
  QString text() const;                 // lines joined by CR LF
  // The lines exactly as the document holds them: a no-break space stays one, where text()
  // (through toPlainText) gives an ordinary space, and a U+2028 stays, where text() breaks the
  // line there.
  QStringList lines() const;
  void setText(const QString& text);    // any line break mix accepted
  void appendText(const QString& fragment);  // at the very end, whatever the caret
 signals:
  void dblClick();
 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A list box of text lines on a model over one flat buffer (uniform item sizes): a million
// lines cost their characters and a few bytes each, and a result list refers to rows of the list
// it was taken from instead of copying them.
class ListBox : public QListView {
  Q_OBJECT
 public:
  ListBox(const QString& name, QWidget* parent);

  int count() const;
  QString item(int index) const;
  // The line itself, valid until the list changes (for a list shown from a source, until the
  // next call as well); empty outside the list.
  QStringView line(int index) const;
  // All lines as strings, made on first asking after a change; for small lists and tests.
  const QStringList& items() const;
  void addItem(const QString& line);
  void setItems(QStringList lines);   // replaces everything in one step, nothing selected
  void setLines(FlatLines lines);     // the same, taking the buffer over
  // Shows the source's lines (the same, without a copy of them); additions and removals through
  // the list box go to the source. The source must outlive the list or be replaced first; the
  // other set... calls leave it.
  void setSource(ListSource* source);
  // Replaces everything with these rows (ascending or not, as given) of source's lines as they
  // are now; later changes of source do not reach this list.
  void setRows(const ListBox& source, std::vector<uint32_t> rows);
  void removeAt(int index);           // nothing is selected afterwards
  void clear();
  // The lines shown, in order, without copying; the index is the list's row.
  template <typename Fn>
  void forEachLine(Fn fn) const {
    const int n = count();
    for (int i = 0; i < n; ++i) fn(i, line(i));
  }
  const FlatLines& store() const { return *store_; }
  std::shared_ptr<const FlatLines> sharedStore() const { return store_; }
  bool showsAllOfStore() const { return all_ && !source_; }

  int selectedIndex() const;          // -1 when nothing is selected
  // Selects the entry, scrolls it into view and fires click(), as a user's click would;
  // -1 clears the selection without a click.
  void setSelectedIndex(int index);
  // The same without the click: the program showing an entry it has just made, whose handler
  // has nothing to take from it.
  void selectQuietly(int index);

 signals:
  void click();
  void mouseMoved(Qt::MouseButtons buttons, QPoint pos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void updateGeometries() override;

 private:
  friend class LinesModel;
  void onCurrentChanged(const QModelIndex& current);
  // Makes the store this list's own and every one of its lines shown, before an edit.
  void own();
  void replace(std::shared_ptr<FlatLines> store, std::vector<uint32_t> rows, bool all,
               ListSource* source = nullptr);
  class LinesModel* model_;
  std::shared_ptr<FlatLines> store_;
  std::vector<uint32_t> rows_;  // the store's rows shown, unless all_
  ListSource* source_ = nullptr;  // when set, the lines shown instead of the store's
  mutable QString sourceLine_;    // what line() last made from the source
  bool all_ = true;
  mutable QStringList cache_;
  mutable bool cached_ = false;
  bool quiet_ = false;       // set while the program changes the model or the selection
  // A row selectQuietly could not scroll to yet: a long list is laid out a batch at a time.
  QPersistentModelIndex pendingScroll_;
  bool fired_ = false;       // a click was fired during the current mouse press
};

// An editable combo box: a text line with a drop-down list. position() is the chosen item, or
// -1 once the user has typed into the text line.
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  ComboBox(const QString& name, QWidget* parent);

  QString text() const;
  void setText(const QString& text);   // position becomes -1
  int position() const { return position_; }
  void setPosition(int index);         // chooses the item (its text goes into the line)
  void addListItem(const QString& item);  // the text line is left as it is
  QStringList listItems() const;

 signals:
  void keyDown(int key);
  void lostFocus();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int position_ = -1;
  bool typing_ = false;  // inside an Enter key press or leaving the box
};

// A check box. Its handler belongs on toggled(), which fires whenever the tick changes, by the
// user or by the program, and not when the same state is set again.
class CheckBox : public QCheckBox {
  Q_OBJECT
 public:
  CheckBox(const QString& name, const QString& caption, bool ticked, QWidget* parent);
};

// Buttons and option buttons need nothing beyond their name and caption.
QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent);
QRadioButton* MakeOption(const QString& name, const QString& caption, QWidget* parent);

// Colours the system uses for its hint and status labels.
QColor HintBlue();
QColor StatusRed();

}  // namespace gm
