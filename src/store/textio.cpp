// Text files read through the Env, and typed text checked before it goes into one.
#include "store/textio.h"

#include <new>

#include "os/env.h"
#include "os/paths.h"
#include "store/folderrules.h"

namespace gm {

QString Utf16Refusal(const QString& path) {
  return QStringLiteral("文件“%1”是UTF-16编码的，本程序只读写GBK和UTF-8编码的文件，没有读取或写入它。"
                        "请先把它转存为GBK编码。")
      .arg(DisplayName(path));
}

Status RefuseUtf16(const QString& path) { return Status::Error(Utf16Refusal(path)); }

Status ReadTextFile(const QString& path, TextFile* out) {
  return ReadTextFile(Env::Default(), path, out);
}

// When ReadAll fails, out is left as the caller passed it; the later failures reset it to an empty
// TextFile, so no half-parsed text stays behind.
Status ReadTextFile(Env* env, const QString& path, TextFile* out) {
  QByteArray bytes;
  const Status status = env->ReadAll(path, &bytes);
  if (!status.ok()) return status;
  try {
    *out = ParseText(std::move(bytes));
  } catch (const std::bad_alloc&) {
    *out = TextFile();
    return Status::Error(
        QStringLiteral("无法读取文件“%1”：内存不足").arg(DisplayName(path)));
  }
  // Only UTF-16 is refused here. A file whose byte order mark contradicts its content still comes
  // back with its hazard set, and StyleForWriting refuses it when it is about to be written.
  if (out->style.hazard == Hazard::Utf16) {
    *out = TextFile();
    return Status::Error(Utf16Refusal(path));
  }
  return Status::Ok();
}

namespace {

bool WordBreak(QChar c) {
  return c == u' ' || c == u'\t' || c == u',' || c == u'|' || c == u'=' || c == u'\r' || c == u'\n';
}

// Where the word around text[at] was read from: "itemset.txt第12行", or nothing.
QString RawByteOrigin(QStringView text, qsizetype at, const QString& dataFolder) {
  // The character at "at" is never tested, so the word holds at least the raw byte. In "12,ab?c|5"
  // with the raw byte (?) at 5, start stops at 3 and end at 7, giving "ab?c".
  qsizetype start = at, end = at + 1;
  while (start > 0 && !WordBreak(text[start - 1])) --start;
  while (end < text.size() && !WordBreak(text[end])) ++end;
  const QStringView word = text.sliced(start, end - start);
  for (const QString& name : DataTableNames()) {
    const QString path = TablePath(dataFolder, name);
    TextFile file;
    // The origin only enriches the refusal, so a table that is missing or unreadable is passed
    // over.
    if (!Env::Default()->Exists(path) || !ReadTextFile(path, &file).ok()) continue;
    for (size_t i = 0; i < file.lineCount(); ++i) {
      // A substring match is enough, and the first hit in the order of DataTableNames wins.
      if (file.line(i).contains(word)) return QStringLiteral("%1第%2行").arg(DisplayName(path)).arg(i + 1);
    }
  }
  return QString();
}

}  // namespace

Status RefuseRawBytes(QStringView text, const QString& fileName, const QString& dataFolder) {
  QStringList bytes;
  qsizetype first = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The low half of a real pair can fall in the raw byte range: U+1F480 is D83D DC80.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;  // a real pair: its low half is no byte
      continue;
    }
    if (!IsRawByte(text[i].unicode())) continue;
    if (first < 0) first = i;
    const QString value =
        QStringLiteral("0x") + QString::number(text[i].unicode() - kRawByteBase, 16).toUpper();
    // A repeated byte is listed once, in order of first appearance.
    if (!bytes.contains(value)) bytes << value;
  }
  if (first < 0) return Status::Ok();
  // Only the first raw byte is traced to a table, though the message lists the values of all.
  const QString origin = dataFolder.isEmpty() ? QString() : RawByteOrigin(text, first, dataFolder);
  const QString where =
      origin.isEmpty() ? QStringLiteral("它是从某个表格里读来的，那个表格的这一处已经损坏")
                       : QStringLiteral("它来自%1，那一行有不是GBK编码的字节").arg(origin);
  return Status::Error(
      QStringLiteral("要写入文件“%1”的文字里有不是GBK文字的字节（%2）：%3。请先在那个表格里改正这一处，"
                     "未写入任何内容。")
          .arg(fileName, bytes.join(QStringLiteral("、")), where));
}

}  // namespace gm
