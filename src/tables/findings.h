// What a guard finds before a write into a server table: the doubtful points, each a sentence
// naming the file, the line and the value, and the one Yes/No question they make together.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace gm {

// Asks the user whether a write goes on despite findings; true for Yes. The windows pass
// Dialogs::Confirm; an empty function asks nothing and lets every write go on.
using ConfirmWrite = std::function<bool(const QString& question)>;

// "第120行", "第3、7行": the lines a value stands on, as a finding names them.
QString LinesText(const QList<qsizetype>& lines);

// How a finding names an ID that a table already has as the server reads it
// (ValueLines::linesOfId, with the spellings found there): by its number, and, when the ID as
// typed or a spelling in the table is written otherwise, a note saying why they are one
// ("（服务端按数字读取，“01”、“ 1”都是1）"), to go at the end of the sentence. An ID that is
// no number is named as it is, without a note.
struct IdNaming {
  QString id;
  QString note;
};
IdNaming NameServerId(QStringView typed, const QStringList& spellings);

// The question for findings: each on a line of its own, then "仍要添加吗？" (on the same line
// when there is only one). Empty when there are no findings: nothing to ask.
QString QuestionFor(const QStringList& findings);

// True when the write may go on: nothing was found, or confirm says Yes.
bool Confirmed(const QStringList& findings, const ConfirmWrite& confirm);

// The lines of a multi-line box's text (CR LF, LF or a lone CR between them).
QStringList CodeLines(const QString& code);

}  // namespace gm
