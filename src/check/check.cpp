// The IDs and references come from the table layouts (tables/layouts.h), read with the rules
// the windows read by; the bytes of each table are looked at once more, in pieces, for what no
// layout sees: bytes that decode to nothing, line ends, NULs, a byte order mark.
#include "check/check.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include "app/appdir.h"
#include "app/env.h"
#include "app/textops.h"
#include "forms/frmtitle/titles.h"
#include "tables/layouts.h"
#include "tables/rows.h"

namespace gm {

Severity SeverityOf(ProblemKind kind) {
  // The enum's order carries the severity: a kind declared before ColumnCount is an error,
  // ColumnCount and what follows it are notices. Where a new kind is placed therefore decides how
  // it is graded, counted by errors() and grouped in SummaryText().
  return int(kind) < int(ProblemKind::ColumnCount) ? Severity::Error : Severity::Notice;
}

QString SeverityName(Severity severity) {
  return severity == Severity::Error ? QStringLiteral("错误") : QStringLiteral("提示");
}

QString KindName(ProblemKind kind) {
  // Without a default case, a compiler's switch warning can point at a kind that was added without
  // a name. A value outside the enum ends up at the empty string below.
  switch (kind) {
    case ProblemKind::DuplicateId: return QStringLiteral("重复ID");
    case ProblemKind::MissingTitle: return QStringLiteral("称号不存在");
    case ProblemKind::MissingItem: return QStringLiteral("物品不存在");
    case ProblemKind::MissingSkill: return QStringLiteral("技能不存在");
    case ProblemKind::Undecodable: return QStringLiteral("无法解码");
    case ProblemKind::Utf16: return QStringLiteral("UTF-16编码");
    case ProblemKind::Unreadable: return QStringLiteral("无法读取");
    case ProblemKind::ColumnCount: return QStringLiteral("列数不一致");
    case ProblemKind::EmptyId: return QStringLiteral("ID为空");
    case ProblemKind::SpacedId: return QStringLiteral("ID带空格");
    case ProblemKind::MixedLineEnds: return QStringLiteral("换行符混用");
    case ProblemKind::ByteOrderMark: return QStringLiteral("字节顺序标记");
    case ProblemKind::NulBytes: return QStringLiteral("NUL字节");
    case ProblemKind::NoFinalLineEnd: return QStringLiteral("末行无换行符");
    case ProblemKind::MissingTable: return QStringLiteral("缺少表格");
  }
  return QString();
}

qsizetype CheckResult::errors() const {
  return std::count_if(problems.begin(), problems.end(),
                       [](const Problem& p) { return p.severity() == Severity::Error; });
}

namespace {

QString Quoted(QStringView value) { return QStringLiteral("“%1”").arg(value); }

// What the bytes of one table hold besides its rows.
struct ByteScan {
  bool utf16 = false;
  bool bomWithoutUtf8 = false;
  Encoding encoding = Encoding::Utf8;  // Gbk once a row was read as GBK
  // Line ends by sort. A CR is counted in cr first and moves to crlf when an LF follows it, so the
  // three never count one break twice and their sum is the number of breaks.
  qsizetype crlf = 0, lf = 0, cr = 0;
  qsizetype nuls = 0;
  // Counted from 1; 0 means no NUL has been met, and feed() goes on looking for the first one
  // while it is 0.
  qsizetype firstNulLine = 0;
  qsizetype lines = 0;  // lines as the text layer counts them
  bool endsOpen = false;  // the last line has no line end
  QList<Problem> undecodable;
};

// Line ends and NULs of the raw pieces, a CR LF cut by a piece boundary counted once.
class BreakCounter {
 public:
  explicit BreakCounter(ByteScan* scan) : scan_(scan) {}
  // Takes the pieces in file order. An empty piece leaves the state alone, so a CR before it can
  // still pair with an LF after it.
  void feed(QByteArrayView piece) {
    const char* const base = piece.data();
    const char* const end = base + piece.size();
    if (piece.isEmpty()) return;
    if (scan_->firstNulLine == 0) {
      if (const void* nul = std::memchr(base, '\0', size_t(piece.size()))) {
        const char* at = static_cast<const char*>(nul);
        scan_->firstNulLine = breaks() + Breaks(QByteArrayView(base, at - base)) + 1;
      }
    }
    // Pieces before the first NUL hold none and need no count. The piece with the first one is
    // counted whole, as firstNulLine has just been set.
    if (scan_->firstNulLine != 0) scan_->nuls += std::count(base, end, '\0');
    for (const char* p = base; p < end;) {
      const char* crAt = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
      const char* lfAt = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      if (!crAt && !lfAt) break;
      const char* at = !crAt ? lfAt : !lfAt ? crAt : std::min(crAt, lfAt);
      if (*at == '\r') {
        ++scan_->cr;  // until an LF follows
      } else if ((at > base && at[-1] == '\r') || (at == base && afterCr_)) {
        --scan_->cr;
        ++scan_->crlf;
      } else {
        ++scan_->lf;
      }
      p = at + 1;
    }
    afterCr_ = end[-1] == '\r';
    last_ = end[-1];
    any_ = true;
  }
  // To be called once after the last piece. An open last line counts as a line: "a LF b" has one
  // break and two lines, "a LF" one line, and an empty file none, with endsOpen false.
  void finish() {
    scan_->endsOpen = any_ && last_ != '\r' && last_ != '\n';
    scan_->lines = breaks() + (scan_->endsOpen ? 1 : 0);
  }

 private:
  qsizetype breaks() const { return scan_->crlf + scan_->lf + scan_->cr; }
  // Counts a CR LF at its CR and skips the LF, so "a CR LF b LF c" gives 2.
  static qsizetype Breaks(QByteArrayView bytes) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
      if (bytes[i] == '\r' || bytes[i] == '\n') ++n;
    }
    return n;
  }
  ByteScan* scan_;
  bool afterCr_ = false;
  bool any_ = false;
  char last_ = 0;
};

// Reads the table's bytes in pieces: its rows as the row reader hands them (so in the encoding
// the text layer reads the file in), and the raw pieces for the line ends and NULs.
Status ScanBytes(const QString& path, const QString& file, ByteScan* scan) {
  Env* env = Env::Default();
  bool sawBom = false;
  bool forceGbk = false;
  // A pass may find that the table has to be read again as GBK. Each continue below needs forceGbk
  // unset and then sets it, so no table is read more than twice. sawBom and forceGbk live outside
  // the loop because the second pass depends on what the first one learned.
  for (int pass = 0; pass < 3; ++pass) {
    ByteScan fresh;
    fresh.utf16 = false;
    *scan = fresh;
    BreakCounter breaks(scan);
    bool utf8Failed = false;  // a row read as UTF-8 had a byte that is none
    auto addRow = [&](QByteArrayView row, Encoding encoding, qsizetype line) {
      if (encoding == Encoding::Gbk) scan->encoding = Encoding::Gbk;
      // A row gives at most one problem, for the position returned here; a negative one means that
      // the row decodes. The position counts from 0 within the row and is shown from 1, so 4 reads
      // as the fifth byte.
      const qsizetype at = UndecodableAt(row, encoding);
      if (at < 0) return;
      if (encoding != Encoding::Gbk) utf8Failed = true;
      const auto byte = static_cast<unsigned char>(row[at]);
      scan->undecodable.append(
          {file, line, ProblemKind::Undecodable,
           QStringLiteral("第%1个字节（0x%2）不能按%3解码")
               .arg(at + 1)
               .arg(byte, 2, 16, QLatin1Char('0'))
               .arg(encoding == Encoding::Gbk ? QStringLiteral("GBK") : QStringLiteral("UTF-8"))});
    };
    RowReader<decltype(addRow)> reader(forceGbk, addRow);
    bool again = false;
    bool first = true;
    // Returning false ends the read early, either because the reader wants to start over as GBK or
    // because a row is too long. The break counts are then partial, which does no harm: the pass
    // is repeated, or its result is an error.
    const Status status = env->ReadPieces(path, kRowPieceSize, [&](QByteArrayView piece) {
      if (first && piece.startsWith(QByteArrayView(kUtf8Bom, 3))) sawBom = true;
      first = false;
      breaks.feed(piece);
      again = !reader.feed(piece);
      return !again && !reader.tooLong();
    });
    if (!status.ok()) return status;
    // finish() may also ask for a restart, so its answer is treated like that of feed(). It is
    // skipped when a restart is already due.
    if (!again) again = !reader.finish();
    breaks.finish();
    // Asked before the restart tests, so that a UTF-16 table returns here whatever the value of
    // again. Its other counts are left as they are, and AddByteProblems() does not look at them.
    if (reader.utf16()) {
      scan->utf16 = true;
      return Status::Ok();
    }
    if (reader.tooLong()) {
      return Status::Error(QStringLiteral("其中有一行超过%1 MB，这不像是服务端的表格，没有检查。")
                               .arg(RowReader<decltype(addRow)>::kMaxRowBytes >> 20));
    }
    // A byte order mark in front of GBK text: the server reads the bytes as GBK, and so are
    // they judged here, the mark itself a notice.
    if (sawBom && utf8Failed && !forceGbk) {
      forceGbk = true;
      continue;
    }
    if (again && !forceGbk) {
      forceGbk = true;
      continue;
    }
    // Set when the mark was seen and the rows were judged as GBK in the end. A mark in front of
    // text that stays UTF-8 gives no notice.
    scan->bomWithoutUtf8 = sawBom && forceGbk;
    return Status::Ok();
  }
  return Status::Ok();
}

void AddByteProblems(const QString& file, const ByteScan& scan, QList<Problem>* out) {
  if (scan.utf16) {
    out->append({file, 0, ProblemKind::Utf16,
                 QStringLiteral("文件是UTF-16编码，服务端和本程序都按GBK读取，读不出其中的行")});
    return;
  }
  if (scan.bomWithoutUtf8) {
    out->append({file, 1, ProblemKind::ByteOrderMark,
                 QStringLiteral("文件开头有UTF-8的字节顺序标记（EF BB BF），内容却是GBK；"
                                "服务端会把这三个字节当成第一行的开头")});
  }
  out->append(scan.undecodable);
  // Each comparison adds 0 or 1, giving the number of different line ends in use. With 10 CR LF, 2
  // LF and no CR it is 2, and the detail lists those two with their counts.
  const int kinds = (scan.crlf > 0) + (scan.lf > 0) + (scan.cr > 0);
  if (kinds > 1) {
    QStringList parts;
    if (scan.crlf) parts << QStringLiteral("CR LF %1行").arg(scan.crlf);
    if (scan.lf) parts << QStringLiteral("LF %1行").arg(scan.lf);
    if (scan.cr) parts << QStringLiteral("CR %1行").arg(scan.cr);
    out->append({file, 0, ProblemKind::MixedLineEnds,
                 QStringLiteral("一个文件里混用了几种换行符：%1").arg(parts.join(QStringLiteral("，")))});
  }
  if (scan.nuls > 0) {
    out->append({file, scan.firstNulLine, ProblemKind::NulBytes,
                 QStringLiteral("文件里有%1个NUL字节（0x00），第一个在这一行").arg(scan.nuls)});
  }
  if (scan.endsOpen) {
    // As the last line is open, the number of lines is also that line's own number.
    out->append({file, scan.lines, ProblemKind::NoFinalLineEnd,
                 QStringLiteral("最后一行没有换行符，在文件末尾添加的内容会接在这一行后面")});
  }
}

// Duplicates (each occurrence after the first), empty IDs and IDs with spaces around them.
void AddIdProblems(const QString& file, const TableIds& table, QList<Problem>* out) {
  table.ids.forEach([&](QStringView id, qsizetype line, qsizetype firstLine) {
    // An empty ID stops here, so several empty ones are not reported as duplicates of each other.
    // A spaced ID goes on to the duplicate test and can give two problems on one line.
    if (id.isEmpty()) {
      out->append({file, line, ProblemKind::EmptyId, QStringLiteral("这一行的ID是空的")});
      return;
    }
    if (id.startsWith(u' ') || id.endsWith(u' ')) {
      out->append({file, line, ProblemKind::SpacedId,
                   QStringLiteral("ID%1前后有空格").arg(Quoted(id))});
    }
    if (firstLine != line) {
      out->append({file, line, ProblemKind::DuplicateId,
                   QStringLiteral("ID%1重复，第一次出现在第%2行").arg(Quoted(id)).arg(firstLine)});
    }
  });
  for (const qsizetype line : table.emptyIdLines) {
    out->append({file, line, ProblemKind::EmptyId, QStringLiteral("这一行的ID是空的")});
  }
  if (table.columns.isEmpty()) return;
  const QList<qsizetype> usual = table.columns.usual();
  // Up to three usual counts are listed, more are shown as first to last: 12 and 13 give "12、13",
  // while 10, 11, 12 and 13 give "10到13". So front() and back() are reached with at least four
  // entries.
  const QString usualText =
      usual.size() <= 3
          ? [&] {
              QStringList counts;
              for (const qsizetype n : usual) counts << QString::number(n);
              return counts.join(QStringLiteral("、"));
            }()
          : QStringLiteral("%1到%2").arg(usual.front()).arg(usual.back());
  table.columns.forEachUnusual([&](qsizetype line, qsizetype columns) {
    out->append({file, line, ProblemKind::ColumnCount,
                 QStringLiteral("这一行有%1列，此表的行多为%2列").arg(columns).arg(usualText)});
  });
}

// detail holds one %1, which takes the quoted value. The caller must make sure that the target
// table was loaded: against an empty target each reference would be reported as missing.
void AddMissingRefs(const QString& file, const ValueLines& refs, const ValueLines& targets,
                    ProblemKind kind, const QString& detail, QList<Problem>* out) {
  refs.forEach([&](QStringView value, qsizetype line, qsizetype) {
    if (!targets.contains(value)) out->append({file, line, kind, detail.arg(Quoted(value))});
  });
}

}  // namespace

// Takes the tables one at a time: a byte scan first, then the layout's IDs, then the references
// into tables already read. A table that is missing or unreadable becomes a problem and the check
// goes on; result.status is an error just when the folder itself cannot be used.
CheckResult CheckFolder(const QString& appDir, const CheckProgress& progress) {
  CheckResult result;
  Env* env = Env::Default();
  const QFileInfo folder(appDir);
  // On Unix a folder needs its execute permission as well before the files in it can be opened;
  // being readable merely lets it be listed.
  if (!env->IsDir(appDir) || !folder.isReadable() || !folder.isExecutable()) {
    result.status = Status::Error(
        QStringLiteral("无法读取文件夹“%1”：它不存在、不是文件夹或没有读取权限。")
            .arg(QDir::toNativeSeparators(appDir)));
    return result;
  }

  // The order of the reads: a table is checked against those read before it.
  static const char* const kTables[] = {"itemset.txt", "enemy.txt",   "tech.txt",
                                        "enemybase.txt", "titlename.txt", "titleconfig.txt",
                                        "warp.txt",    "npc.txt"};
  constexpr int kCount = int(std::size(kTables));
  // These outlive their round of the loop because later tables refer to them: skills for
  // enemybase.txt, titles and items for titleconfig.txt.
  TableIds items, skills, titles;
  for (int i = 0; i < kCount; ++i) {
    const QString name = QString::fromLatin1(kTables[i]);
    const QString path = TablePath(appDir, name);
    const QString file = DisplayName(path);
    // A cancelled check keeps the problems of the tables finished so far, and cancelled tells that
    // the list is incomplete.
    if (progress && !progress(i, kCount, file)) {
      result.cancelled = true;
      return result;
    }
    QList<Problem> found;
    if (!env->Exists(path)) {
      found.append({file, 0, ProblemKind::MissingTable,
                    QStringLiteral("找不到这个表格，与它有关的引用都没有检查")});
      result.problems.append(found);
      continue;
    }
    ByteScan scan;
    const Status scanned = ScanBytes(path, file, &scan);
    // This also takes in a table with an overlong row. Its layout is not read, so its IDs are not
    // checked and references to it are passed over.
    if (!scanned.ok()) {
      result.problems.append({file, 0, ProblemKind::Unreadable, scanned.message()});
      continue;
    }
    AddByteProblems(file, scan, &found);
    if (!scan.utf16) result.encodings.insert(file, scan.encoding);

    auto read = [&](const TableRead& table) {
      // A UTF-16 table is one problem, not two.
      if (!table.status.ok() && !scan.utf16) {
        found.append({file, 0, ProblemKind::Unreadable, table.status.message()});
      }
      return table.loaded();
    };
    // The case numbers are positions in kTables, so an entry and its case have to be moved
    // together. A table with references must also stay behind its targets: 3 after 2, and 5 after
    // 0 and 4.
    switch (i) {
      case 0:
        // The rows the equipment title window lists: the ones its links can name.
        items = ReadItemIds(appDir, kTitleItemMinLength, Detail::Shape);
        if (read(items)) AddIdProblems(file, items, &found);
        // items is kept for case 5, which needs just its IDs; the column counts have been reported
        // by now and need not stay in memory.
        items.columns = ColumnCounts();
        break;
      case 1: {
        const TableIds pets = ReadPetIds(appDir, Detail::Shape);
        if (read(pets)) AddIdProblems(file, pets, &found);
        break;
      }
      case 2:
        skills = ReadSkillIds(appDir, Detail::Shape);
        if (read(skills)) AddIdProblems(file, skills, &found);
        break;
      case 3: {
        const EnemyBaseLayout monsters = ReadEnemyBaseLayout(appDir, Detail::Shape);
        if (!read(monsters)) break;
        AddIdProblems(file, monsters, &found);
        // Without the skill table there is nothing to compare with, and its own problem has
        // already been recorded. The tests on titles and items in case 5 do the same.
        if (skills.loaded()) {
          AddMissingRefs(file, monsters.skills, skills.ids, ProblemKind::MissingSkill,
                         QStringLiteral("技能编号%1在tech.txt里没有"), &found);
        }
        break;
      }
      case 4:
        titles = ReadTitleIds(appDir);
        if (read(titles)) AddIdProblems(file, titles, &found);
        break;
      case 5: {
        const TitleConfigLayout config = ReadTitleConfigLayout(appDir);
        if (!read(config)) break;
        if (titles.loaded()) {
          AddMissingRefs(file, config.titles, titles.ids, ProblemKind::MissingTitle,
                         QStringLiteral("TITLE=%1：titlename.txt里没有这个称号ID"), &found);
        }
        if (items.loaded()) {
          AddMissingRefs(file, config.items, items.ids, ProblemKind::MissingItem,
                         QStringLiteral("EQUIPITEM=%1：itemset.txt里没有这个物品ID"), &found);
        }
        break;
      }
      case 6: {
        const TableIds points = ReadWarpPointIds(appDir);
        if (read(points)) AddIdProblems(file, points, &found);
        break;
      }
      case 7: {
        const TableIds stones = ReadWarpStoneIds(appDir, Detail::Shape);
        if (read(stones)) AddIdProblems(file, stones, &found);
        break;
      }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    result.problems.append(found);
  }
  // Reports the end with an empty file name. The answer is ignored, as nothing is left to cancel.
  if (progress) progress(kCount, kCount, QString());
  return result;
}

QString ProblemLine(const Problem& problem) {
  const QString where = problem.line > 0 ? QStringLiteral("%1:%2").arg(problem.file).arg(problem.line)
                                         : problem.file;
  // The arg() with three strings fills the places in one pass, so a "%2" that came from an ID
  // inside the detail is printed as it stands.
  return QStringLiteral("%1: %2: %3").arg(where, SeverityName(problem.severity()), problem.detail);
}

QString SummaryText(const QList<Problem>& problems) {
  if (problems.isEmpty()) return QStringLiteral("没有发现问题。");
  // Indexed by the kind's number, so kProblemKinds must exceed the largest one.
  int counts[kProblemKinds] = {};
  for (const Problem& p : problems) ++counts[int(p.kind)];
  QStringList parts;
  // Both severities are written, even with a total of 0, which then has no brackets. Two duplicate
  // IDs and one open last line give "错误 2 个（重复ID 2）；提示 1 个（末行无换行符 1）".
  for (const Severity severity : {Severity::Error, Severity::Notice}) {
    qsizetype total = 0;
    QStringList kinds;
    for (int k = 0; k < kProblemKinds; ++k) {
      if (counts[k] == 0 || SeverityOf(ProblemKind(k)) != severity) continue;
      total += counts[k];
      kinds << QStringLiteral("%1 %2").arg(KindName(ProblemKind(k))).arg(counts[k]);
    }
    parts << QStringLiteral("%1 %2 个").arg(SeverityName(severity)).arg(total) +
                 (kinds.isEmpty() ? QString()
                                  : QStringLiteral("（%1）").arg(kinds.join(QStringLiteral("，"))));
  }
  return parts.join(QStringLiteral("；"));
}

QString TableLine(const QString& path, qsizetype line, Encoding encoding) {
  if (line <= 0) return QString();
  QByteArray bytes;
  qsizetype at = 1;       // the line the next byte belongs to
  bool afterCr = false;   // an LF now ends nothing: it belongs to the CR before it
  bool done = false;
  const Status status =
      Env::Default()->ReadPieces(path, kRowPieceSize, [&](QByteArrayView piece) {
        for (qsizetype i = 0; i < piece.size(); ++i) {
          const char c = piece[i];
          // The flag lives outside the callback, so a CR LF split between two pieces still ends
          // one line and not two.
          if (c == '\n' && afterCr) {
            afterCr = false;
            continue;
          }
          afterCr = c == '\r';
          if (c == '\r' || c == '\n') {
            // The wanted line is complete, and the rest of the table is not read.
            if (at == line) {
              done = true;
              return false;
            }
            ++at;
            continue;
          }
          if (at == line) {
            // A line is shown, not edited: a few thousand bytes are more than the box shows.
            if (bytes.size() < 4096) bytes.append(c);
          }
        }
        return true;
      });
  if (!status.ok() || (!done && at < line)) return QString();
  if (line == 1 && bytes.startsWith(QByteArrayView(kUtf8Bom, 3))) bytes.remove(0, 3);
  return Decode(bytes, encoding == Encoding::Gbk ? Encoding::Gbk : Encoding::Utf8);
}

QString ReportPath(const QString& appDir) {
  return appDir + QLatin1String(kScriptFolder) + u'/' + QString::fromUtf8(kReportName);
}

Status WriteReport(const QString& appDir, const QList<Problem>& problems) {
  // The folder comes first because the report is written into it; its error is returned before any
  // text is built.
  const Status folder = EnsureScriptFolder(appDir);
  if (!folder.ok()) return folder;
  QString text;
  for (const Problem& p : problems) text += ProblemLine(p) + u'\n';
  text += SummaryText(problems) + u'\n';
  // An ID from a UTF-8 table may hold a character GBK lacks; the report keeps the rest of it.
  // Undecodable bytes carried in an ID would make the report itself no GBK text.
  for (QChar& c : text) {
    if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) c = u'?';
  }
  QByteArray encoded;
  QString unencodable;
  // Used as a test: the encoded bytes are dropped, and just the list of characters that GBK lacks
  // matters. Each is replaced throughout the text, which is then handed to the writer as text with
  // its style.
  if (!Encode(text, Encoding::Gbk, &encoded, &unencodable)) {
    for (const QChar c : unencodable) text.replace(c, u'?');
  }
  TextStyle style;
  style.encoding = Encoding::Gbk;
  style.lineEnd = LineEnd::CrLf;
  return WriteNewTextFile(ReportPath(appDir), text, style);
}

}  // namespace gm
