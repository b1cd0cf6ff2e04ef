// The warp point editor rewrites warp.txt, an operator's only copy of years of warp points. The
// harness loads the input as warp.txt, makes a few deletions and additions chosen by the input,
// saves (now and then in between), and checks after every save that each line that was not
// deleted is still there, byte for byte and in order, that nothing else came in but the added
// entries, and that the file reads back as the list the user saw.
//
// Input: the last byte n, then the n bytes before it steer the edits; everything before those
// is the table. So a plain table as a seed is mostly table, and its tail picks the edits.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "text/textfile.h"
#include "forms/frmwarpw/warppoints.h"
#include "fuzzcheck.h"
#include "memenv.h"

using namespace gm;

namespace {

const QString& AppDir() {
  static const QString dir = QLatin1String(kFuzzAppDir);
  return dir;
}

// The list as the window holds it, with where each entry came from in the file last written:
// a line index of that file, or -1 for an entry added since.
struct Model {
  TextFile base;            // the file as last loaded or saved
  TextStyle style;          // the style new entries are written in (the loaded file's)
  std::vector<char> entry;  // per line of base: it was a list entry when base was read
  QStringList list;
  std::vector<qsizetype> origin;
};

QString Text(FuzzedDataProvider& in, size_t max) {
  const std::string s = in.ConsumeRandomLengthString(max);
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void Add(WarpPointFile& file, Model& m, const QString& id, const QString& source,
         const QString& destination) {
  QString entry;
  const Status composed = ComposeWarpPointEntry(m.list, id, source, destination, &entry);
  // The editor tests a key against its file's bytes: it must agree with the list of strings.
  QString byFile;
  const Status composedByFile = ComposeWarpPointEntry(
      [&file](QStringView key) { return file.KeyHolder(key); }, id, source, destination, &byFile);
  Require(composedByFile.ok() == composed.ok() && byFile == entry,
          "the file's test of a taken key agrees with the list's");
  if (!composed.ok()) return;
  Require(!entry.contains(u'\r') && !entry.contains(u'\n'), "a composed entry is one line");
  for (const QString& other : m.list) {
    Require(WarpPointKey(other) != WarpPointKey(entry), "a composed entry has a key of its own");
  }
  if (!file.CheckEncodable(entry).ok()) return;
  m.list.append(entry);
  m.origin.push_back(-1);
  file.append(entry);
}

void Remove(WarpPointFile& file, Model& m, qsizetype index) {
  m.list.removeAt(index);
  m.origin.erase(m.origin.begin() + index);
  file.removeAt(index);
}

QByteArray Encoded(const QString& entry, const TextStyle& style) {
  QByteArray bytes;
  Require(EncodeText(entry, style, &bytes).ok(), "an accepted entry encodes");
  return bytes;
}

// What a save must write: every line not deleted, byte for byte with its own line end, in
// order, after the byte order mark (but a lone CR that a deletion brings next to an empty line
// ending in LF becomes CR LF, or the two line ends would read as one); then, after a line end
// for a last line without one, each added entry in the file's encoding and line end.
struct Expected {
  QByteArray bytes;
  std::vector<size_t> keptLines;  // lines of the model's base, in order
  std::vector<QString> added;
};

Expected ExpectedSave(const Model& m) {
  const TextFile& base = m.base;
  std::vector<char> kept(base.lineCount(), 1);
  for (size_t i = 0; i < base.lineCount(); ++i) kept[i] = !m.entry[i];
  for (const qsizetype o : m.origin) {
    if (o >= 0) kept[size_t(o)] = 1;
  }
  Expected e;
  e.bytes = base.bytes.left(base.bodyStart);
  for (size_t i = 0; i < base.lineCount(); ++i) {
    if (!kept[i]) continue;
    const QByteArrayView raw = base.rawLine(i);
    if (e.bytes.endsWith('\r') && raw.startsWith('\n')) e.bytes += '\n';
    e.bytes += raw.toByteArray();
    e.keptLines.push_back(i);
  }
  for (size_t k = 0; k < m.origin.size(); ++k) {
    if (m.origin[k] < 0) e.added.push_back(m.list.at(qsizetype(k)));
  }
  const QByteArray eol = LineEndBytes(m.style.lineEnd);
  if (!e.added.empty() && !e.keptLines.empty() &&
      base.lines[e.keptLines.back()].terminatorLength == 0) {
    e.bytes += eol;
  }
  for (const QString& entry : e.added) e.bytes += Encoded(entry, m.style) + eol;
  return e;
}

// After a save: the written file read back against the model; then the model moves on to it.
void CheckSaved(WarpPointFile& file, Model& m, const Expected& e, const QByteArray& written) {
  Require(written == e.bytes, "kept lines byte for byte and in order, then the added entries");

  // Read back: the same lines, then the added entries, and nothing else.
  const TextFile& base = m.base;
  const TextFile again = ParseText(written);
  Require(again.lineCount() == e.keptLines.size() + e.added.size(),
          "the output has the kept lines and the added entries, no line more or less");
  for (size_t j = 0; j < e.keptLines.size(); ++j) {
    Require(again.lineBytes(j) == base.lineBytes(e.keptLines[j]),
            "a kept line reads back as it was");
  }
  for (size_t j = 0; j < e.added.size(); ++j) {
    Require(again.lineBytes(e.keptLines.size() + j) == Encoded(e.added[j], m.style),
            "an added entry reads back as composed");
  }

  // The editor goes on from the written file: its list is the same, read from the new bytes.
  Require(file.state() == WarpPointFile::State::Loaded, "a saved file is the loaded file");
  Require(file.bytes() == written, "the editor holds the written bytes");
  Require(file.entries() == m.list, "the list reads the same from the written file");

  // Opening the window again lists the same entries, as far as the file decodes as before
  // (a pure-ASCII file with GBK added may then look like UTF-8; its bytes are checked above).
  WarpPointFile reopened;
  QStringList list;
  Require(reopened.Load(ServerFolder::WithoutBackups(AppDir()), &list).ok(), "the written file loads");
  if (again.style.encoding == m.style.encoding) {
    QStringList expected;
    for (const QString& entry : m.list) {
      if (IsWarpPointEntry(entry)) expected.append(entry);
    }
    Require(list == expected, "the written file lists the entries the user saw");
  }

  // Each entry's line in the written file: a kept one where its line went, the added ones
  // after the kept lines, in order.
  std::vector<qsizetype> movedTo(base.lineCount(), -1);
  for (size_t j = 0; j < e.keptLines.size(); ++j) movedTo[e.keptLines[j]] = qsizetype(j);
  qsizetype nextAdded = qsizetype(e.keptLines.size());
  m.base = again;
  m.entry.assign(again.lineCount(), 0);
  for (size_t k = 0; k < m.origin.size(); ++k) {
    m.origin[k] = m.origin[k] >= 0 ? movedTo[size_t(m.origin[k])] : nextAdded++;
    Require(m.origin[k] >= 0, "a list entry is a kept line");
    m.entry[size_t(m.origin[k])] = 1;
  }
}

// False when the save was refused (and then nothing may have been written).
bool Save(MemEnv& env, WarpPointFile& file, Model& m, const QString& path) {
  const Expected e = ExpectedSave(m);
  const QByteArray before = env.Get(path);
  const bool existed = env.Exists(path);
  QByteArray composed;
  const Status composeStatus = file.Compose(&composed);
  const Status saved = file.Save();
  // Only a file without a byte order mark that would begin with one may be refused: it would
  // be read as UTF-8 from then on.
  if (m.base.bodyStart == 0 && e.bytes.startsWith("\xEF\xBB\xBF")) {
    Require(!composeStatus.ok() && !saved.ok(), "a file coming to begin with a BOM is refused");
    Require(env.Exists(path) == existed && env.Get(path) == before, "a refused save writes nothing");
    return false;
  }
  Require(composeStatus.ok(), "the list composes");
  // A file whose encoding cannot be told, or which the save would make read in another
  // encoding, is refused as a whole.
  const TextStyle after = DetectStyle(e.bytes);
  const bool ascii = std::all_of(e.bytes.cbegin(), e.bytes.cend(), [](char c) { return uchar(c) < 0x80; });
  if (m.style.hazard != Hazard::None || after.hazard != Hazard::None ||
      (after.encoding != m.style.encoding && !(ascii && m.style.encoding != Encoding::Utf8Bom))) {
    Require(!saved.ok(), "a save that changes how the file reads is refused");
    Require(env.Exists(path) == existed && env.Get(path) == before, "a refused save writes nothing");
    return false;
  }
  Require(saved.ok(), "a save to memory succeeds");
  Require(env.Get(path) == composed, "a save writes what Compose gives");
  CheckSaved(file, m, e, env.Get(path));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t steer = 0;
  if (size > 0) steer = std::min<size_t>(data[size - 1], size - 1);
  const size_t tableSize = size - (size > 0 ? steer + 1 : 0);
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(tableSize));
  FuzzedDataProvider in(data + tableSize, steer);

  MemEnv& env = FuzzEnv();
  const bool missing = size == 0 || (steer > 0 && data[tableSize] == 0xFF);
  const QString path = AppDir() + QLatin1String(kWarpFileName);
  if (!missing) env.Put(path, bytes);

  WarpPointFile file;
  Model m;
  if (!missing && LooksLikeUtf16(bytes)) {
    Require(!file.Load(ServerFolder::WithoutBackups(AppDir()), &m.list).ok(), "a UTF-16 table is refused");
    return 0;
  }
  Require(file.Load(ServerFolder::WithoutBackups(AppDir()), &m.list).ok(), "an in-memory table loads");
  Require(file.path() == path, "the table is warp.txt");
  m.base = ParseText(missing ? QByteArray() : bytes);
  m.style = missing ? TextStyle{} : m.base.style;
  m.entry.assign(m.base.lineCount(), 0);
  QStringList expected;
  for (size_t i = 0; i < m.base.lineCount(); ++i) {
    const QString line = m.base.line(i);
    if (!IsWarpPointEntry(line)) continue;
    expected.append(line);
    m.entry[i] = 1;
    m.origin.push_back(qsizetype(i));
  }
  Require(m.list == expected, "the list is the entry lines, exactly as read, in file order");
  Require(m.list == ReadWarpPointList(m.base.decodedLines()), "the loader is ReadWarpPointList");
  Require(m.list.size() <= qsizetype(m.base.lineCount()), "no more entries than lines");

  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0:
      case 1:
        if (!m.list.isEmpty()) {
          Remove(file, m, in.ConsumeIntegralInRange<qsizetype>(0, m.list.size() - 1));
        }
        break;
      case 2: {
        const QString id = Text(in, 8);
        const QString source = Text(in, 16);
        Add(file, m, id, source, Text(in, 16));
        break;
      }
      case 3:
        // From an entry's own boxes, as after a click on it: a duplicate unless the ID changes.
        if (!m.list.isEmpty()) {
          const WarpPointBoxes boxes = SplitWarpPointEntry(
              m.list.at(in.ConsumeIntegralInRange<qsizetype>(0, m.list.size() - 1)));
          Add(file, m, boxes.id + Text(in, 2), boxes.source, boxes.destination);
        }
        break;
      case 4:
        if (!Save(env, file, m, path)) return 0;
        break;
    }
  }
  Save(env, file, m, path);
  return 0;
}
