#include "check/npcscripts.h"

#include <QHash>

#include <algorithm>

#include "check/encodings.h"
#include "os/env.h"
#include "tables/npcscript.h"
#include "tables/rows.h"
#include "tables/rules.h"
#include "text/detect.h"
#include "text/textfile.h"

namespace gm {

std::optional<std::vector<qint64>> ScriptTargets::NumbersOf(const ValueLines& ids) {
  std::vector<qint64> numbers;
  ids.forEachEntry([&](QStringView id, qsizetype) {
    if (const std::optional<qint64> n = ServerIdValue(id)) numbers.push_back(*n);
  });
  if (numbers.empty()) return std::nullopt;
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

namespace {

constexpr int kMaxDepth = 32;  // deeper folders are a loop of links or no server's

bool Stopped(const std::atomic<bool>* stop) {
  return stop && stop->load(std::memory_order_relaxed);
}

bool IsTxt(const QString& name) {
  return name.size() > 4 && name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

bool Known(const std::vector<qint64>& sorted, QStringView number) {
  const std::optional<qint64> n = ServerIdValue(number);
  return n && std::binary_search(sorted.begin(), sorted.end(), *n);
}

bool HasNonAscii(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

// The encodings a name of npc.txt may stand for on disk: a GBK list names files the way a
// Windows server wrote them; where a name's bytes are UTF-8, a Linux one may have them so.
QStringList SpellingsOnDisk(const QString& gbkName) {
  QStringList out{gbkName};
  QByteArray bytes;
  if (!Encode(gbkName, Encoding::Gbk, &bytes)) return out;
  Utf8Evidence utf8;
  if (utf8.Add(bytes) && utf8.nonAscii() > 0) {
    const QString asUtf8 = Decode(bytes, Encoding::Utf8);
    if (asUtf8 != gbkName) out << asUtf8;
  }
  return out;
}

// The Western code page's (1252) characters of the bytes 0x80 to 0x9F; 0 where it has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// True when UTF-8 text is GBK that was once read as the Western code page and saved as UTF-8
// ("虎人" become "»¢ÈË"): every character beyond ASCII is one of that code page, and the bytes
// they stand for are GBK throughout, of at least a few characters. Text of Latin letters with
// accents seldom pairs up into GBK characters from end to end.
bool IsMisreadGbk(QByteArrayView utf8) {
  const QString text = Decode(utf8, Encoding::Utf8);
  QByteArray bytes;
  bytes.reserve(text.size());
  qsizetype high = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
      bytes.append(char(u));
      continue;
    }
    int b = -1;
    if (u >= 0xA0 && u <= 0xFF) {
      b = u;
    } else {
      for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == u) b = 0x80 + i;
      }
    }
    if (b < 0) return false;
    bytes.append(char(b));
    ++high;
  }
  return high >= 4 && UndecodableAt(bytes, Encoding::Gbk) < 0;
}

}  // namespace

NpcScripts::NpcScripts(const ServerFolder& folder, const std::atomic<bool>* stop)
    : folder_(folder), stop_(stop) {
  Env* env = folder_.env();
  const QString& appDir = folder_.path();
  name_ = QStringLiteral("npc");
  // The spelling on disk, also where the file system finds "npc" in any case: the problems name
  // the folder as the operator sees it.
  const QStringList entries = env->EntryNames(appDir);
  if (!entries.contains(name_)) {
    QStringList others;
    for (const QString& entry : entries) {
      if (entry.compare(name_, Qt::CaseInsensitive) == 0 && env->IsDir(appDir + entry)) {
        others << entry;
      }
    }
    // Two spellings leave no way to tell which the server reads, as with the tables.
    if (others.size() == 1) name_ = others.first();
  }
  path_ = appDir + name_;
  exists_ = env->IsDir(path_);
  QString data = appDir;
  while (data.size() > 1 && (data.endsWith(u'/') || data.endsWith(u'\\'))) data.chop(1);
  root_ = env->ResolvedPath(data);
  held_ = exists_ && inside(env->ResolvedPath(path_));
}

bool NpcScripts::inside(const QString& resolved) const {
  if (resolved.isEmpty() || root_.isEmpty()) return false;
  return resolved == root_ ||
         resolved.startsWith(root_ == QLatin1String("/") ? root_ : root_ + u'/');
}

QStringList NpcScripts::listing(const QString& dir) {
  const auto it = listings_.constFind(dir);
  if (it != listings_.constEnd()) return *it;
  const QStringList names = folder_.env()->EntryNames(dir);
  listings_.insert(dir, names);
  return names;
}

QString NpcScripts::otherCase(const QStringList& parts) {
  QString dir = path_;
  QStringList found;
  for (const QString& part : parts) {
    const QStringList names = listing(dir);
    QString match;
    int matches = 0;
    for (const QString& name : names) {
      if (name.compare(part, Qt::CaseInsensitive) != 0) continue;
      match = name;
      ++matches;
    }
    if (matches != 1) return QString();
    found << match;
    dir += u'/' + match;
  }
  return found.join(u'/');
}

Status NpcScripts::CheckNpcList(const QString& path, Encoding encoding, ScriptProblems* out) {
  // An npc folder that is a link out of the data folder is not looked into, not even for a
  // name: its own notice says so.
  if (exists_ && !held_) return Status::Ok();
  Env* env = folder_.env();
  const QString& appDir = folder_.path();
  auto shown = [&](const QString& relative) { return name_ + u'/' + relative; };
  enum class Found { No, File, Folder };
  auto find = [&](const QString& full) {
    if (!env->Exists(full)) return Found::No;
    return env->IsDir(full) ? Found::Folder : Found::File;
  };
  auto row = [&](QByteArrayView bytes, Encoding, qsizetype line) {
    // Script kinds are ASCII: most rows are told apart before anything is decoded.
    const qsizetype tab = bytes.indexOf('\t');
    const QByteArrayView kind = (tab < 0 ? bytes : bytes.first(tab)).trimmed();
    if (kind.size() < 5 || kind.size() > 10) return;
    if (!IsScriptKind(QString::fromLatin1(kind))) return;
    for (const QString& name : ScriptNamesOf(Decode(bytes, encoding))) {
      const ScriptPlace where = ResolveScriptName(name);
      if (where.kind == ScriptPlace::Empty) continue;
      if (where.kind == ScriptPlace::Outside) {
        out->Add(ProblemKind::ScriptOutside, line,
                 QStringLiteral("脚本名“%1”指向%2文件夹之外：服务端只从%2文件夹读脚本，这里没有去找它；"
                                "请改成%2文件夹里的脚本名（不要用“..”或以“/”、盘符开头的路径）")
                     .arg(name, name_));
        continue;
      }
      const QString relative = where.joined();
      Found found = Found::No;
      for (const QString& spelling : SpellingsOnDisk(relative)) {
        found = find(path_ + u'/' + spelling);
        if (found != Found::No) break;
      }
      // A name written from the data folder ("npc\a.txt") where npc/npc/ holds nothing.
      if (found == Found::No && where.parts.size() > 1 &&
          where.parts.first().compare(QLatin1String("npc"), Qt::CaseInsensitive) == 0) {
        found = find(appDir + relative);
      }
      if (found == Found::File) continue;
      if (found == Found::Folder) {
        out->Add(ProblemKind::MissingScript, line,
                 QStringLiteral("脚本%1是一个文件夹，不是脚本文件：请改正这一行的脚本名")
                     .arg(shown(relative)));
        continue;
      }
      const QString other = otherCase(where.parts);
      if (!other.isEmpty()) {
        out->Add(ProblemKind::ScriptCase, line,
                 QStringLiteral("%1 不存在，但有 %2：Linux 上大小写不同就是不同的文件，服务端找不到它；"
                                "请把这一行的脚本名改成与文件名一样（或把文件改名）")
                     .arg(shown(relative), shown(other)));
        continue;
      }
      // A file named in GBK bytes on a system of UTF-8 names is not even listed to this program
      // (nor can it be opened by name): a Chinese name not found may still be there.
      if (exists_ && HasNonAscii(relative)) {
        out->Add(ProblemKind::ScriptNotChecked, line,
                 QStringLiteral("没有找到脚本%1；它的名字里有中文，若磁盘上的文件名是GBK编码，本程序看不到"
                                "这个文件：请自己确认%2文件夹里有它")
                     .arg(shown(relative), name_));
        continue;
      }
      out->Add(ProblemKind::MissingScript, line,
               exists_ ? QStringLiteral("脚本%1不存在：请把这个脚本放进%2文件夹，或改正这一行的脚本名")
                             .arg(shown(relative), name_)
                       : QStringLiteral("脚本%1不存在（数据文件夹里没有npc文件夹）：请把脚本放进"
                                        "npc文件夹，或改正这一行的脚本名")
                             .arg(shown(relative)));
    }
  };
  // Rows are handed on as they are, a byte order mark taken off; they are decoded in the
  // encoding the list is read in, which the caller has settled on the whole file.
  RowReader<decltype(row)> reader(true, row);
  bool stopped = false;
  const Status status = env->ReadPieces(path, kRowPieceSize, [&](QByteArrayView piece) {
    if (Stopped(stop_)) {
      stopped = true;
      return false;
    }
    reader.feed(piece);
    return !reader.tooLong();
  });
  if (!status.ok()) return status;
  if (stopped) return StoppedReading(path);
  reader.finish();
  return Status::Ok();
}

void NpcScripts::walk(const QString& dir, const QString& shown, int depth, QStringList* visited,
                      std::vector<Entry>* out) {
  Env* env = folder_.env();
  for (const QString& name : env->EntryNames(dir)) {
    if (Stopped(stop_)) return;
    const QString full = dir + u'/' + name;
    const QString file = shown + u'/' + name;
    if (env->IsDir(full)) {
      const QString resolved = env->ResolvedPath(full);
      if (!inside(resolved)) {
        out->push_back({file + u'/', QStringLiteral("这个文件夹是指向数据文件夹之外（%1）的链接，"
                                                    "其中的脚本没有检查；请确认它该在这里")
                                         .arg(resolved)});
        continue;
      }
      if (visited->contains(resolved)) continue;  // reached once already, through a link
      if (depth >= kMaxDepth) {
        out->push_back({file + u'/', QStringLiteral("文件夹嵌套超过%1层，更深的脚本没有检查")
                                         .arg(kMaxDepth)});
        continue;
      }
      visited->append(resolved);
      walk(full, file, depth + 1, visited, out);
      continue;
    }
    if (!IsTxt(name)) continue;
    const QString resolved = env->ResolvedPath(full);
    // A dangling link is read like any other file, which says what it is.
    if (!resolved.isEmpty() && !inside(resolved)) {
      out->push_back({file, QStringLiteral("这个脚本是指向数据文件夹之外（%1）的链接，没有检查；"
                                           "请确认它该在这里")
                                .arg(resolved)});
      continue;
    }
    out->push_back({file, QString()});
  }
}

bool NpcScripts::CheckScripts(const ScriptTargets& targets, Visitor* visitor) {
  if (!exists_) return true;
  Env* env = folder_.env();
  std::vector<Entry> entries;
  const QString top = env->ResolvedPath(path_);
  if (!inside(top)) {
    entries.push_back({name_ + u'/', QStringLiteral("%1文件夹是指向数据文件夹之外（%2）的链接，"
                                                    "其中的脚本没有检查")
                                         .arg(name_, top)});
  } else {
    // The data folder too: a link back to it is a loop, not a folder of scripts.
    QStringList visited{root_, top};
    walk(path_, name_, 0, &visited, &entries);
  }
  if (Stopped(stop_)) return false;
  const int total = int(std::min<size_t>(entries.size(), size_t(INT_MAX)));
  for (int i = 0; i < total; ++i) {
    const Entry& e = entries[size_t(i)];
    if (Stopped(stop_)) return false;
    ScriptProblems* out = visitor->Begin(i, total, e.file);
    if (!out) return false;
    std::optional<Encoding> encoding;
    if (!e.note.isEmpty()) {
      out->Add(ProblemKind::ScriptNotChecked, 0, e.note);
    } else {
      checkScript(e.file, targets, out, &encoding);
    }
    visitor->End(e.file, encoding);
  }
  return !Stopped(stop_);
}

void NpcScripts::checkScript(const QString& file, const ScriptTargets& targets,
                             ScriptProblems* out, std::optional<Encoding>* encoding) {
  Env* env = folder_.env();
  const QString path = folder_.path() + file;
  QByteArray bytes;
  bool tooLarge = false;
  const Status status = env->ReadPieces(path, qsizetype(1) << 16, [&](QByteArrayView piece) {
    if (bytes.size() + piece.size() > kMaxScriptBytes) {
      tooLarge = true;
      return false;
    }
    bytes.append(piece);
    return !Stopped(stop_);
  });
  if (!status.ok()) {
    out->Add(ProblemKind::Unreadable, 0, status.message());
    return;
  }
  if (tooLarge) {
    out->Add(ProblemKind::ScriptNotChecked, 0,
             QStringLiteral("这个文件超过%1 MB，不像是NPC脚本，没有检查").arg(kMaxScriptBytes >> 20));
    return;
  }
  if (Stopped(stop_)) return;
  // The server reads every script as GBK; a line is shown the same way.
  *encoding = Encoding::Gbk;
  if (LooksLikeUtf16(bytes)) {
    out->Add(ProblemKind::ScriptNotGbk, 0,
             QStringLiteral("这个脚本是UTF-16编码的，服务端按GBK读，整个脚本都读不出来：请用编辑器把它另存为"
                            "GBK（ANSI/简体中文）编码"));
    encoding->reset();
    return;
  }
  const bool bom = bytes.startsWith(QByteArrayView(kUtf8Bom, 3));
  Utf8Evidence utf8;
  qsizetype line = 0;
  qsizetype firstNonAscii = 0;    // the first line with a byte >= 0x80
  qsizetype firstBadLine = 0;     // the first line with a byte that is no GBK
  unsigned char firstBadByte = 0;
  qsizetype badLines = 0;
  qsizetype firstReencodedLine = 0;  // the first line of GBK text re-encoded on its own
  qsizetype reencodedLines = 0;
  ReencodedReading reencoded;
  std::vector<ScriptReference> refs;
  const char* const base = bytes.constData();
  ForEachLine(QByteArrayView(bytes), [&](const LineSpan& span) {
    ++line;
    QByteArrayView row(base + span.begin, span.length);
    if (line == 1 && bom) row = row.sliced(3);
    if (row.isEmpty()) return;
    utf8.Add(row);
    const bool high = HighBytes(row) > 0;
    if (firstNonAscii == 0 && high) firstNonAscii = line;
    // Such a line's byte that is no GBK, if any, is only what the re-encoding left.
    const bool lineReencoded =
        high && IsReencodedLine(row, firstReencodedLine == 0 ? &reencoded : nullptr);
    if (lineReencoded) {
      if (firstReencodedLine == 0) firstReencodedLine = line;
      ++reencodedLines;
    }
    const qsizetype bad = lineReencoded ? -1 : UndecodableAt(row, Encoding::Gbk);
    if (bad >= 0) {
      if (firstBadLine == 0) {
        firstBadLine = line;
        firstBadByte = static_cast<unsigned char>(row[bad]);
      }
      ++badLines;
    }
    const QString text = Decode(row, Encoding::Gbk);
    ScriptReferences(text, &refs);
    for (const ScriptReference& r : refs) {
      const QStringView id = QStringView(text).sliced(r.start, r.length);
      const QStringView command = QStringView(text).sliced(r.commandStart, r.commandLength);
      if (r.ref == IdRef::Item && targets.items && !Known(*targets.items, id)) {
        out->Add(ProblemKind::ScriptMissingItem, line,
                 QStringLiteral("%1 %2：%3里没有物品%2，请改正编号或在%3里补上这个物品")
                     .arg(command, id, targets.itemTable));
      } else if (r.ref == IdRef::Pet && targets.pets && !Known(*targets.pets, id)) {
        out->Add(ProblemKind::ScriptMissingPet, line,
                 QStringLiteral("%1 %2：%3里没有宠物%2，请改正编号或在%3里补上这只宠物")
                     .arg(command, id, targets.petTable));
      }
    }
  });
  // One problem a script: a file in another encoding has a faulty byte on nearly every line.
  bool wholeScript = true;  // one of the findings for the whole script was made
  if (!bom && utf8.wellFormed() && firstNonAscii > 0 && IsMisreadGbk(bytes)) {
    out->Add(ProblemKind::ScriptNotGbk, firstNonAscii,
             QStringLiteral("整个脚本像是被转换过编码的GBK文字（按西欧编码读入后存成了UTF-8），服务端读到的"
                            "都是乱码：请从备份找回原来的脚本"));
    *encoding = Encoding::Utf8;
  } else if (bom && !utf8.wellFormed()) {
    out->Add(ProblemKind::ScriptNotGbk, 1,
             QStringLiteral("脚本开头有UTF-8的字节顺序标记（EF BB BF），后面却是GBK文字，服务端把这三个字节读成"
                            "乱码：请用编辑器去掉它（另存为不带BOM的GBK）"));
  } else if (bom || (utf8.wellFormed() && utf8.convincing())) {
    out->Add(ProblemKind::ScriptNotGbk, bom ? 1 : firstNonAscii,
             QStringLiteral("这个脚本是UTF-8编码的%1，服务端按GBK读，其中的中文都成了乱码：请用编辑器把它"
                            "另存为GBK（ANSI/简体中文）编码")
                 .arg(bom ? QStringLiteral("（带BOM）") : QString()));
    *encoding = Encoding::Utf8;
  } else {
    wholeScript = false;
    if (firstBadLine > 0) {
      out->Add(ProblemKind::ScriptNotGbk, firstBadLine,
               QStringLiteral("这一行有不是GBK文字的字节0x%1（共%2行有这样的字节），服务端读到的是乱码："
                              "请从备份找回这个脚本，或改正这些字")
                   .arg(firstBadByte, 2, 16, QLatin1Char('0'))
                   .arg(badLines));
    }
  }
  // A line pasted from an editor that had read GBK as the Western code page: the rest of the
  // script is sound GBK, so only the lines themselves say it.
  if (!wholeScript && firstReencodedLine > 0) {
    out->Add(ProblemKind::ScriptNotGbk, firstReencodedLine,
             QStringLiteral("这一行像是被转换过编码的GBK文字（按西欧编码读入后存成了UTF-8，共%1行这样），"
                            "服务端读到的是乱码：它现在是“%2”，原本是“%3”；请从备份找回这个脚本，"
                            "或按原来的文字重新输入这些行")
                 .arg(reencodedLines)
                 .arg(reencoded.asStored, reencoded.original));
  }
}

}  // namespace gm
