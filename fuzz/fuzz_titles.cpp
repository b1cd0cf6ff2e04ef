// The title tables: the list filters over every line of the input, the title ID, and the one
// way this program changes either table, a line added at its end. The added line must leave
// every old byte where it was: the new file is the old one, a line end where the old last line
// had none, the new line and its line end, and it reads back as the old lines plus that one.
//
// Input: the first byte picks the added line's parts' sizes, the rest is the table; the parts
// are cut from the table's own bytes, so IDs and names look like the file's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "store/textio.h"
#include "text/textops.h"
#include "forms/frmtitle/titles.h"
#include "fuzzcheck.h"
#include "memenv.h"

using namespace gm;

namespace {

// Typed text that the writers refuse: it holds characters that stand for raw bytes.
bool HoldsRawBytes(QStringView text) { return !RefuseRawBytes(text, QString()).ok(); }

qsizetype Characters(QStringView text) { return text.toUcs4().size(); }

void CheckFilters(QStringView line) {
  const bool title = IsTitleLine(line);
  const bool config = IsTitleConfigLine(line, true);
  const bool configNoFame = IsTitleConfigLine(line, false);
  const QString trimmed = TrimLeadingSpaces(line).toString();
  const bool comment = trimmed.startsWith(u'#');
  Require(title == (Characters(line) > 2 && !comment), "title line: longer than 2, no comment");
  Require(config == (Characters(line) > 5 && !comment), "config line: longer than 5, no comment");
  Require(configNoFame == (config && !trimmed.startsWith(QStringLiteral("FA"))),
          "hiding fame locks hides exactly the lines beginning with FA");
  Require(!config || title, "a listed config line would be a listed title line");

  const QString id = TitleIdOf(line);
  const qsizetype tab = line.indexOf(u'\t');
  Require(!id.contains(u'\t'), "an ID holds no TAB");
  if (tab < 0) {
    Require(id.isEmpty(), "a line without a TAB has no ID");
    Require(!TitleNameStartsWith(line, u""), "a line without a TAB has no name");
  } else {
    Require(line.startsWith(id + u'\t'), "the ID is the text before the first TAB");
    Require(TitleNameStartsWith(line, line.sliced(tab + 1)), "the name is all after the TAB");
  }
}

// What WithLineAdded must give: checked on the bytes and on the lines read back.
void CheckAdded(const TextFile& file, const QString& line, const QByteArray& out) {
  const QByteArray eol = LineEndBytes(file.style.lineEnd);
  QByteArray encoded;
  Require(EncodeText(line, file.style, &encoded).ok(), "an added line was encodable");
  Require(out.startsWith(file.bytes), "old bytes are the new file's start");
  QByteArrayView rest = QByteArrayView(out).sliced(file.bytes.size());
  if (!file.lines.empty() && !file.endsWithLineEnd()) {
    Require(rest.startsWith(eol), "a last line without a line end gets one");
    rest = rest.sliced(eol.size());
  }
  Require(rest == encoded + eol, "then the line and its line end, nothing else");

  const TextFile again = ParseText(out);
  // An addition that changes how the bytes read (its NULs now an eighth of the start: UTF-16)
  // is the writer's to refuse: it writes nothing that would not read back in its encoding.
  if (again.style.hazard != file.style.hazard || again.bodyStart != file.bodyStart) {
    Require(file.style.hazard != Hazard::None || again.style.hazard != Hazard::None,
            "only a file or a result the writer refuses reads another way");
    return;
  }
  Require(again.lineCount() == file.lineCount() + 1, "one line more");
  for (size_t i = 0; i < file.lineCount(); ++i) {
    Require(again.lineBytes(i) == file.lineBytes(i), "old lines read back as they were");
  }
  Require(again.lineBytes(file.lineCount()) == encoded, "the new line reads back as added");
}

void TryAdd(const TextFile& file, const QString& line) {
  QByteArray out = "untouched";
  const Status added = WithLineAdded(file, line, QStringLiteral("titlename.txt"), &out);
  if (line.contains(u'\r') || line.contains(u'\n')) {
    Require(!added.ok() && out == "untouched", "a line break is refused, nothing given");
    return;
  }
  QByteArray encoded;
  if (!EncodeText(line, file.style, &encoded).ok()) {
    Require(!added.ok() && out == "untouched", "an unencodable line is refused, nothing given");
    return;
  }
  // A character standing for a raw byte (U+DC80..U+DCFF outside a pair) may be refused too.
  if (!added.ok() && HoldsRawBytes(line)) {
    Require(out == "untouched", "a refused line gives nothing");
    return;
  }
  Require(added.ok(), "an encodable one-line text is added");
  CheckAdded(file, line, out);
}

QString Slice(const QString& text, qsizetype at, qsizetype length) {
  if (text.isEmpty()) return QString();
  return text.mid(at % text.size(), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t pick = size > 0 ? data[0] : 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                         qsizetype(size > 0 ? size - 1 : 0));
  const TextFile file = ParseText(bytes);
  QStringList titles;
  QStringList configs;
  QStringList configsNoFame;
  for (size_t i = 0; i < file.lineCount(); ++i) {
    const QString line = file.line(i);
    CheckFilters(line);
    if (IsTitleLine(line)) titles.append(line);
    if (IsTitleConfigLine(line, true)) configs.append(line);
    if (IsTitleConfigLine(line, false)) configsNoFame.append(line);
  }

  // The readers list exactly the filtered lines, in file order.
  MemEnv& env = FuzzEnv();
  const QString dir = QLatin1String(kFuzzAppDir);
  env.Put(dir + QLatin1String(kTitleNameFile), bytes);
  env.Put(dir + QLatin1String(kTitleConfigFile), bytes);
  const TitleTableRead names = ReadTitleNames(dir);
  if (LooksLikeUtf16(bytes)) {
    Require(!names.status.ok() && !ReadTitleConfig(dir, true).status.ok(), "UTF-16 is refused");
    return 0;
  }
  Require(names.loaded() && names.lines == titles, "the title list is the title lines");
  Require(names.lines.size() <= qsizetype(file.lineCount()), "no more list lines than lines");
  const TitleTableRead all = ReadTitleConfig(dir, true);
  Require(all.loaded() && all.lines == configs, "the config list is the config lines");
  const TitleTableRead noFame = ReadTitleConfig(dir, false);
  Require(noFame.loaded() && noFame.lines == configsNoFame, "fame locks hidden when asked");

  // The lines the window adds, from texts of the file's own.
  const QString text = file.lineCount() == 0 ? QString() : file.line(size % file.lineCount());
  const QString id = Slice(text, pick, 1 + (pick & 7));
  const QString name = Slice(text, pick >> 3, 1 + (pick >> 5));
  const QString composed = ComposeTitleLine(id, name);
  if (!id.contains(u'\t')) Require(TitleIdOf(composed) == TrimSpaces(id), "composed ID reads back");
  if (!id.contains(u'\t')) {
    Require(TitleNameStartsWith(composed, TrimSpaces(name)), "composed name reads back");
  }
  TryAdd(file, composed);
  TryAdd(file, ComposeTitleLink(id, name, (pick & 1) != 0));
  if (!text.isEmpty()) TryAdd(file, text);  // a copy of one of its own lines

  // On disk: the table as it is now plus the line, written in one piece.
  const QString path = dir + QLatin1String(kTitleNameFile);
  const TableSave save = AddLineToTable(ServerFolder::WithoutBackups(dir), path, composed);
  if (save.saved()) {
    CheckAdded(file, composed, env.Get(path));
  } else {
    Require(env.Get(path) == bytes, "a refused line leaves the table as it was");
  }
  return 0;
}
