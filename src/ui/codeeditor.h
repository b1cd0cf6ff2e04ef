// The code editor: a CodeBox with a line-number gutter, the current line marked, a fixed-width
// font that covers Chinese and fixed TAB stops, highlighting and hover texts from the window's
// own rules, TAB typed as a character, and find (with its bar under the editor) and go-to-line.
#pragma once

#include <QTextCharFormat>
#include <QVector>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/controls.h"

class QLabel;
class QSyntaxHighlighter;
class QToolButton;

namespace gm {

struct TextSpan {
  int start = 0;
  int length = 0;
  QTextCharFormat format;
};
// The formats of one line (a block of the document, without its line break).
using SpanSource = std::function<void(const QString& line, QVector<TextSpan>* out)>;
// What to show when the mouse rests on the character at column of a line; empty for nothing.
using HoverSource = std::function<QString(const QString& line, int column)>;

class CodeEditor : public CodeBox {
  Q_OBJECT
 public:
  CodeEditor(const QString& name, QWidget* parent);

  void setSpanSource(SpanSource source);
  void setHoverSource(HoverSource source) { hover_ = std::move(source); }
  // Formats every line again, after the rules or what they look up changed.
  void rehighlight();

  // The hover text for a point of the viewport: of the character under it, if any.
  QString hoverTextAt(QPoint viewportPos) const;

  // Find is exact and case-sensitive, as every text comparison of the program. Setting the text
  // selects its first match at or after the start of the selection (wrapping around); next and
  // previous move on and wrap around. False when there is no match.
  void setFindText(const QString& text);
  const QString& findText() const { return find_; }
  bool findNext();
  bool findPrevious();
  int matchCount() const;
  // 1-based number of the match the selection is; 0 when it is none.
  int currentMatch() const;

  // Puts the caret at the start of the line (1-based) and scrolls it into the middle.
  void goToLine(int line);
  int currentLine() const { return textCursor().blockNumber() + 1; }

  // Takes one leading TAB off each line the selection touches (the caret's line without one),
  // as one step of undo; a line that does not start with a TAB stays as it is.
  void unindentSelection();

  QWidget* lineNumberArea() const { return gutter_; }
  int lineNumberAreaWidth() const;
  void paintLineNumbers(QPaintEvent* event);

 signals:
  void findChanged();  // the matches or the current one may be different

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // Tab types a TAB (scripts are indented with them), Shift+Tab unindents, Ctrl+Tab and
  // Ctrl+Shift+Tab leave the area for the next or previous control.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  const std::vector<int>& matches() const;
  bool selectMatch(int index);
  void updateGutterWidth();
  void updateGutter(const QRect& rect, int dy);
  void updateMarks();  // the current line and the matches in sight

  QWidget* gutter_ = nullptr;
  QSyntaxHighlighter* highlighter_ = nullptr;
  HoverSource hover_;
  QString find_;
  // Start positions of the matches in the whole text, for the revision they were found in.
  mutable std::vector<int> matches_;
  mutable int matchesRevision_ = -1;
  mutable QString matchesText_;
};

// The find bar under a code editor: the text to find, previous and next, the "3/17" count and
// a close button; Enter finds the next match, Shift+Enter the previous one, Esc closes.
class FindBar : public QWidget {
  Q_OBJECT
 public:
  FindBar(CodeEditor* editor, QWidget* parent);
  // Shows the bar with the editor's selection (a part of one line) as the text to find.
  void open();
  void close();
  QString countText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showCount();
  CodeEditor* editor_;
  TextBox* text_ = nullptr;
  QLabel* count_ = nullptr;
};

}  // namespace gm
