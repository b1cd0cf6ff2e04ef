#include "forms/frmmain/scriptops.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "store/folderrules.h"
#include "os/env.h"
#include "store/writer.h"
#include "os/paths.h"
#include "text/textops.h"
#include "store/writelog.h"
#include "forms/frmmain/linematch.h"

namespace gm {

std::span<const FixedFragment> FixedFragments() {
  static const FixedFragment table[] = {
      {"win", "window", "window "},
      {"yes", "YES项", "Window_Yes "},
      {"no", "NO项", "Window_No "},
      {"OK", "OK项", "Window_OK "},
      {"ewin", "EndWin", "EndWindow  "},
      {"block", "判断", "block "},
      {"xy", "<", "< "},
      {"dyd", ">=", ">= "},
      {"dy1", "=", "== "},
      {"wkg", "物品格", "itemspace "},
      {"xyd", "<=", "<= "},
      {"bdy", "不=", "!= "},
      {"ckg", "宠物格", "petspace "},
      {"dy", ">", "> "},
      {"yh", "引号", "\""},
      {"wy", "Yes", ",Yes"},
      {"wn", "No", ",No"},
      {"next", "Next", ",Next"},
      {"wok", "OK", ",Ok"},
      {"and", "并列", "&& "},
      {"or", "或", "|| "},
  };
  return table;
}

QString ItemFragment(const QString& itemId) { return QStringLiteral("item ") + itemId + u' '; }

QString PetLevelFragment(const QString& petId) {
  return QStringLiteral("petlevel ") + petId + u' ';
}

QString CustomFragment(const QString& text) { return TrimSpaces(text) + u' '; }

bool IsSafeScriptName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString ScriptPath(const QString& appDir, const QString& name) {
  return ScriptFolder(appDir) + u'/' + name + QStringLiteral(".txt");
}

namespace {

QString UnholdableName(char16_t c) {
  switch (c) {
    case 0x2028: return QStringLiteral("行分隔符");
    case 0x2029: return QStringLiteral("段分隔符");
    default: return QStringLiteral("非字符");
  }
}

QString CodeOf(char16_t c) {
  return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// The size in MB with one decimal, rounded up: a file one byte over the limit does not read as
// being at it.
QString Megabytes(qint64 bytes) {
  const qint64 tenths = (bytes * 10 + (qint64(1) << 20) - 1) >> 20;
  return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
}

QString TooLarge(const QString& shown, qint64 size) {
  return QStringLiteral("“%1”有%2，超过了脚本大小的上限%3 MB，没有打开。"
                        "NPC脚本一般不到1 MB，这么大的文件多半不是脚本。")
      .arg(shown, Megabytes(size))
      .arg(kMaxScriptBytes >> 20);
}

std::optional<LineEnd> EndOf(const TextFile& file, size_t i) {
  const LineSpan& span = file.lines[i];
  if (span.terminatorLength == 2) return LineEnd::CrLf;
  if (span.terminatorLength == 0) return std::nullopt;
  return file.bytes.at(span.begin + span.length) == '\r' ? LineEnd::Cr : LineEnd::Lf;
}

}  // namespace

std::optional<Unholdable> FindUnholdable(const QStringList& lines) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    for (qsizetype j = 0; j < line.size(); ++j) {
      const char16_t c = line.at(j).unicode();
      if (c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) return Unholdable{i, j, c};
    }
  }
  return std::nullopt;
}

Status PrepareScript(const QString& appDir, const QString& name, const QStringList& lines,
                     const ScriptForm& form, PreparedScript* out) {
  *out = PreparedScript();
  const QString fileName = name + QStringLiteral(".txt");
  const QString joined = lines.join(u'\n');
  // The bytes the opened file held go back as they came; only others count as typed.
  QString typed = joined;
  for (QChar raw : form.rawBytes) typed.remove(raw);
  Status s = RefuseRawBytes(typed, fileName, appDir);
  if (!s.ok()) return s;
  if (const std::optional<Unholdable> bad = FindUnholdable(lines)) {
    return Status::Error(
        QStringLiteral("脚本区第%1行有字符%2（%3），它看上去是换行，却不是文件里的换行，保存后会变样。"
                       "请删掉它（需要换行就按回车）再保存；“%4”没有保存。")
            .arg(bad->line + 1)
            .arg(CodeOf(bad->character), UnholdableName(bad->character), fileName));
  }
  // Each line is encoded with LF after it, which no character of either encoding holds as a
  // byte of its own, and which is then replaced by the line's own end.
  TextStyle lf = form.style;
  lf.lineEnd = LineEnd::Lf;
  QByteArray encoded;
  s = EncodeText(joined, lf, &encoded, fileName);
  if (!s.ok()) {
    // The script area has no other way to find such a character (a pasted no-break space looks
    // like a space): the line tells where to look, with Ctrl+G.
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QByteArray ignored;
      if (!Encode(lines.at(i), form.style.encoding, &ignored)) {
        return Status::Error(s.message() + QStringLiteral("（第一处在第%1行。）").arg(i + 1));
      }
    }
    return s;
  }
  if (!lines.isEmpty() && encoded.count('\n') != lines.size() - 1) {
    // A line holding a line break of its own would shift every line end after it.
    return Status::Error(QStringLiteral("内部错误：脚本的行数不对，“%1”没有保存。").arg(fileName));
  }

  const std::vector<qsizetype> match = MatchLines(form.lines, lines);
  std::vector<std::optional<LineEnd>> ends(size_t(lines.size()));
  for (size_t j = 0; j < ends.size(); ++j) {
    const qsizetype from = match[j];
    std::optional<LineEnd> end =
        from >= 0 && size_t(from) < form.ends.size() ? form.ends[size_t(from)] : form.style.lineEnd;
    const bool last = j + 1 == ends.size();
    if (last && !form.finalLineEnd) {
      end.reset();
    } else if (!end) {
      end = form.style.lineEnd;  // the old last line, followed by a line now
    }
    ends[j] = end;
  }
  // A lone CR and the LF of an empty line after it would read as one CR LF, the empty line
  // gone: when lines between them were removed, or the empty line is new in a file whose first
  // line end is LF. The CR becomes CR LF, as the warp point editor's save makes it.
  for (size_t j = 1; j < ends.size(); ++j) {
    if (ends[j - 1] == LineEnd::Cr && ends[j] == LineEnd::Lf && lines.at(qsizetype(j)).isEmpty()) {
      ends[j - 1] = LineEnd::CrLf;
    }
  }

  QByteArray bytes;
  if (form.style.encoding == Encoding::Utf8Bom) bytes += kUtf8Bom;
  bytes.reserve(encoded.size() + lines.size() + 4);
  qsizetype at = 0;
  for (size_t j = 0; j < ends.size(); ++j) {
    const qsizetype lf_at = encoded.indexOf('\n', at);
    const qsizetype stop = lf_at < 0 ? encoded.size() : lf_at;
    bytes.append(encoded.constData() + at, stop - at);
    if (ends[j]) bytes += LineEndBytes(*ends[j]);
    at = stop + 1;
  }
  out->bytes = std::move(bytes);
  out->encoding = form.style.encoding;
  out->lines = lines;
  out->ends = std::move(ends);
  return Status::Ok();
}

Status ProbeScriptFile(const ServerFolder& folder, const QString& name, ScriptTarget* out) {
  const QString& appDir = folder.path();
  *out = ScriptTarget();
  const QString path = ScriptPath(appDir, name);
  Env* env = folder.env();
  if (!env->Exists(path)) return Status::Ok();
  QByteArray bytes;
  const Status read = env->ReadAll(path, &bytes);
  if (!read.ok()) return read;
  out->exists = true;
  out->hash = ContentHash(bytes);
  return Status::Ok();
}

Status WriteScriptFile(const ServerFolder& folder, const QString& name, const PreparedScript& script,
                       const ScriptTarget& expected, ScriptTarget* written) {
  const QString& appDir = folder.path();
  Status s = EnsureScriptFolder(appDir);
  if (!s.ok()) return s;
  const QString path = ScriptPath(appDir, name);
  s = RewriteFile(folder, path, [&](const CurrentFile& now, Composed* next) {
    const ScriptTarget found{now.exists, now.exists ? ContentHash(now.text.bytes) : QByteArray()};
    if (found != expected) {
      return Status::Error(
          QStringLiteral("“%1”刚刚被别的程序改动过（或新建、删除了），为免丢掉这些改动，没有保存。"
                         "请再保存一次。")
              .arg(DisplayName(path)));
    }
    next->bytes = script.bytes;
    next->encoding = script.encoding;
    return Status::Ok();
  }, Backup::Always);  // a script replaced is kept like a table, and undo brings it back
  if (!s.ok()) return s;
  *written = ScriptTarget{true, ContentHash(script.bytes)};
  return Status::Ok();
}

Status OpenScriptFile(const ServerFolder& folder, const QString& chosenPath, OpenedScript* out) {
  const QString& appDir = folder.path();
  *out = OpenedScript();
  const QFileInfo chosen(chosenPath);
  const QString shown = chosen.fileName();
  const QString real = chosen.canonicalFilePath();
  if (real.isEmpty()) return Status::Error(QStringLiteral("找不到文件“%1”。").arg(shown));
  const QString scriptFolder = ScriptFolder(appDir);
  const QString realFolder = QFileInfo(scriptFolder).canonicalFilePath();
  const QFileInfo file(real);
  QString name = file.fileName();
  if (realFolder.isEmpty() || file.absolutePath() != realFolder || !name.endsWith(QLatin1String(".txt"))) {
    return Status::Error(QStringLiteral("只能打开%1文件夹里的.txt脚本，“%2”不在其中，没有打开。")
                             .arg(DisplayName(scriptFolder), shown));
  }
  name.chop(4);
  if (!IsSafeScriptName(name) || !file.isFile()) {
    return Status::Error(QStringLiteral("“%1”不是可以打开的脚本文件。").arg(shown));
  }
  if (file.size() > kMaxScriptBytes) return Status::Error(TooLarge(shown, file.size()));
  // Read in pieces up to the limit, so that a file that grew since is not read whole either.
  QByteArray bytes;
  bool tooLarge = false;
  Status s = folder.env()->ReadPieces(real, qsizetype(1) << 20, [&](QByteArrayView piece) {
    if (bytes.size() + piece.size() > kMaxScriptBytes) {
      tooLarge = true;
      return false;
    }
    bytes.append(piece);
    return true;
  });
  if (!s.ok()) return s;
  if (tooLarge) return Status::Error(TooLarge(shown, std::max(QFileInfo(real).size(), kMaxScriptBytes + 1)));
  s = ScriptFromBytes(real, std::move(bytes), out);
  if (s.ok()) out->name = name;
  return s;
}

Status ScriptFromBytes(const QString& path, QByteArray bytes, OpenedScript* out) {
  *out = OpenedScript();
  const QString shown = DisplayName(path);
  const QByteArray hash = ContentHash(bytes);
  TextFile read = ParseText(std::move(bytes));
  if (read.style.hazard == Hazard::Utf16) return RefuseUtf16(path);
  // A file that cannot be written back in its own form is not taken into the editor either.
  const CurrentFile now{path, true, read};
  TextStyle style;
  const Status s = StyleForWriting(now, &style);
  if (!s.ok()) return s;
  QStringList lines = read.decodedLines();
  if (const std::optional<Unholdable> bad = FindUnholdable(lines)) {
    return Status::Error(
        QStringLiteral("“%1”第%2行第%3个字是%4（%5）：脚本区会把它当作换行，保存时就写成了别的字节。"
                       "为免改动这个文件，没有打开；请用别的编辑器把它删掉或换成真正的换行。")
            .arg(shown)
            .arg(bad->line + 1)
            .arg(bad->column + 1)
            .arg(CodeOf(bad->character), UnholdableName(bad->character)));
  }
  QString name = shown;
  if (name.endsWith(QLatin1String(".txt"))) name.chop(4);
  out->name = name;
  out->text = lines.join(u'\n');
  out->form.style = style;
  out->form.finalLineEnd = read.endsWithLineEnd();
  for (QChar c : std::as_const(out->text)) {
    if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF && !out->form.rawBytes.contains(c)) {
      out->form.rawBytes += c;
    }
  }
  out->form.ends.reserve(read.lineCount());
  for (size_t i = 0; i < read.lineCount(); ++i) out->form.ends.push_back(EndOf(read, i));
  out->form.lines = std::move(lines);
  out->file = ScriptTarget{true, hash};
  return Status::Ok();
}

}  // namespace gm
