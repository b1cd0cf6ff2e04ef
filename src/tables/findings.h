// What a guard finds before a write into a server table: the doubtful points, each a sentence
// naming the file, the line and the value, and the one Yes/No question they make together.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace gm {

// Asks the user whether a write goes on despite findings; true for Yes. The windows pass
// Dialogs::Confirm; an empty function asks nothing and lets every write go on.
using ConfirmWrite = std::function<bool(const QString& question)>;

// "第120行", "第3、7行": the lines a value stands on, as a finding names them.
QString LinesText(const QList<qsizetype>& lines);

// The question for findings: each on a line of its own, then "仍要添加吗？" (on the same line
// when there is only one). Empty when there are no findings: nothing to ask.
QString QuestionFor(const QStringList& findings);

// True when the write may go on: nothing was found, or confirm says Yes.
bool Confirmed(const QStringList& findings, const ConfirmWrite& confirm);

// The lines of a multi-line box's text (CR LF, LF or a lone CR between them).
QStringList CodeLines(const QString& code);

}  // namespace gm
