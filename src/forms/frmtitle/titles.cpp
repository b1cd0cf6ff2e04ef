#include "forms/frmtitle/titles.h"

#include "store/writer.h"
#include "os/paths.h"
#include "store/folderrules.h"
#include "os/env.h"
#include "text/textops.h"
#include "tables/findings.h"
#include "tables/layouts.h"

namespace gm {

namespace {

template <typename Keep>
TitleTableRead ReadTable(const ServerFolder& folder, const char* name, Keep keep) {
  const QString& appDir = folder.path();
  TitleTableRead result;
  const QString path = TablePath(appDir, QString::fromLatin1(name));
  if (!folder.env()->Exists(path)) return result;
  result.found = true;
  TextFile file;
  result.status = ReadTextFile(path, &file);
  if (!result.status.ok()) return result;
  result.lines.reserve(qsizetype(file.lineCount()));
  for (size_t i = 0; i < file.lineCount(); ++i) {
    QString line = file.line(i);
    if (keep(line)) result.lines.append(std::move(line));
  }
  return result;
}

}  // namespace

bool TitleNameStartsWith(QStringView line, QStringView text) {
  const qsizetype tab = line.indexOf(u'\t');
  // Without this return the -1 of a missing TAB would make the slice start at 0 and compare text
  // with the whole line.
  if (tab < 0) return false;
  // In "12\tKing" the TAB is at 2, so the comparison starts at 3 and is case-sensitive. An empty
  // text matches every line that has a TAB.
  return line.sliced(tab + 1).startsWith(text);
}

Status CheckTitleBox(QStringView text, QStringView caption, const QString& fileName) {
  if (!HasFieldBreak(text)) return Status::Ok();
  return Status::Error(
      QStringLiteral("“%1”一栏里有制表符或换行，写进%2会打乱字段或拆成两行，请先删掉再添加。")
          .arg(caption, fileName));
}

QStringList TitleFindings(const QString& appDir, QStringView id) {
  QStringList findings;
  const TableIds titles = ReadTitleIds(appDir);
  if (!titles.loaded()) return findings;
  const QString newId = TrimSpaces(id);
  // The server reads the ID as a number: "01" beside a title 1 is its duplicate.
  QStringList spellings;
  const QList<qsizetype> lines = titles.ids.linesOfId(newId, &spellings);
  if (!lines.isEmpty()) {
    const IdNaming named = NameServerId(newId, spellings);
    findings.append(QStringLiteral("%1%2已有称号ID为%3的称号%4。")
                        .arg(DisplayName(titles.path), LinesText(lines), named.id, named.note));
  }
  return findings;
}

bool SameConfigLine(QStringView a, QStringView b) {
  const QList<QStringView> left = a.split(u',');
  const QList<QStringView> right = b.split(u',');
  if (left.size() != right.size()) return false;
  for (qsizetype i = 0; i < left.size(); ++i) {
    const qsizetype l = left[i].indexOf(u'=');
    const qsizetype r = right[i].indexOf(u'=');
    if ((l < 0) != (r < 0)) return false;
    if (l < 0) {
      if (TrimSpaces(left[i]) != TrimSpaces(right[i])) return false;
      continue;
    }
    if (TrimSpaces(left[i].first(l)) != TrimSpaces(right[i].first(r))) return false;
    if (!SameServerId(TrimSpaces(left[i].sliced(l + 1)), TrimSpaces(right[i].sliced(r + 1)))) {
      return false;
    }
  }
  return true;
}

QStringList TitleLinkFindings(const QString& appDir, const QString& itemId, const QString& titleId,
                              const QString& link) {
  QStringList findings;
  const TitleConfigLayout config = ReadTitleConfigLayout(appDir);
  if (!config.loaded()) return findings;
  if (itemId.isEmpty()) {
    findings.append(QStringLiteral("物品ID为空。"));
  } else if (ServerIdValue(itemId) == qint64(0)) {  // "00" too: the server reads 0
    findings.append(QStringLiteral("物品ID为0，不是任何物品。"));
  } else {
    const TableIds items = ReadItemIds(appDir, kTitleItemMinLength);
    if (items.loaded() && !items.ids.containsId(itemId)) {
      findings.append(QStringLiteral("%1中没有物品ID为%2的物品。").arg(DisplayName(items.path), itemId));
    }
  }
  const TableIds titles = ReadTitleIds(appDir);
  if (titles.loaded() && !titles.ids.containsId(titleId)) {
    findings.append(QStringLiteral("%1中没有称号ID为%2的称号。").arg(DisplayName(titles.path), titleId));
  }
  const QList<qsizetype> same =
      config.lines.linesWhere([&](QStringView line) { return SameConfigLine(line, link); });
  if (!same.isEmpty()) {
    findings.append(QStringLiteral("%1%2已有同样的关连：%3。")
                        .arg(DisplayName(config.path), LinesText(same), link));
  }
  return findings;
}

TitleTableRead ReadTitleNames(const ServerFolder& folder) {
  return ReadTable(folder, kTitleNameFile, [](const QString& line) { return IsTitleLine(line); });
}

TitleTableRead ReadTitleConfig(const ServerFolder& folder, bool showFame) {
  return ReadTable(folder, kTitleConfigFile,
                   [showFame](const QString& line) { return IsTitleConfigLine(line, showFame); });
}

Status WithLineAdded(const TextFile& file, const QString& line, const QString& fileName,
                     QByteArray* out) {
  // One entry of a list is one line of the file; a break inside it would turn into two lines
  // that the list does not show.
  if (HasLineBreak(line)) {
    return Status::Error(
        QStringLiteral("文件“%1”的新行中含有换行符，未写入任何内容。").arg(fileName));
  }
  if (Status raw = RefuseRawBytes(line, fileName); !raw.ok()) return raw;
  QByteArray encoded;
  const Status status = EncodeText(line, file.style, &encoded, fileName);
  if (!status.ok()) return status;
  const QByteArray eol = LineEndBytes(file.style.lineEnd);
  QByteArray result = file.bytes;
  // Room for two line ends: one to close an unfinished last line, one after the new line.
  result.reserve(result.size() + eol.size() * 2 + encoded.size());
  // With CRLF, adding "b" to "a" or to "a\r\n" gives "a\r\nb\r\n" both times. A file without lines
  // gets no line end in front, which would leave a blank first line.
  if (!file.lines.empty() && !file.endsWithLineEnd()) result += eol;
  result += encoded;
  result += eol;
  *out = std::move(result);
  return Status::Ok();
}

TableSave AddLineToTable(const ServerFolder& folder, const QString& path, const QString& line) {
  TableSave result;
  if (!folder.env()->Exists(path)) return result;
  result.found = true;
  qsizetype newLine = 0;
  // Composed from the table as it is at the moment of writing, under the folder's lock, so that
  // another instance's line added a moment earlier stays.
  result.status = RewriteFile(folder, path, [&](const CurrentFile& now, Composed* next) {
    if (!now.exists) {
      return Status::Error(QStringLiteral("文件“%1”在写入前被删除了，未写入任何内容。")
                               .arg(DisplayName(path)));
    }
    TextStyle style;
    const Status writable = StyleForWriting(now, &style);
    if (!writable.ok()) return writable;
    next->encoding = style.encoding;
    // The new line follows the last one, whose line end, if it lacked one, is put in.
    newLine = qsizetype(now.text.lineCount()) + 1;
    return WithLineAdded(now.text, line, DisplayName(path), &next->bytes);
  });
  if (result.status.ok()) result.place = {path, newLine, newLine};
  return result;
}

}  // namespace gm
