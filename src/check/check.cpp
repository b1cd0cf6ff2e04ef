// The IDs and references come from the table layouts (tables/layouts.h), read with the rules
// the windows read by; the bytes of each table are looked at once more, in pieces, for what no
// layout sees: bytes that decode to nothing, line ends, NULs, a byte order mark.
#include "check/check.h"
#include "check/largetables.h"
#include "store/writer.h"
#include "check/npcscripts.h"

#include <QDir>
#include <QFileInfo>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <concepts>
#include <cstring>
#include <future>
#include <iterator>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "store/folderrules.h"
#include "os/env.h"
#include "text/lineends.h"
#include "text/textops.h"
#include "tables/layouts.h"
#include "tables/rows.h"
#include "tables/rules.h"
#include "check/encodings.h"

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
  switch (kind) {
    case ProblemKind::DuplicateId: return QStringLiteral("重复ID");
    case ProblemKind::MissingTitle: return QStringLiteral("称号不存在");
    case ProblemKind::MissingItem: return QStringLiteral("物品不存在");
    case ProblemKind::MissingSkill: return QStringLiteral("技能不存在");
    case ProblemKind::MissingBase: return QStringLiteral("基本能力不存在");
    case ProblemKind::Undecodable: return QStringLiteral("无法解码");
    case ProblemKind::Reencoded: return QStringLiteral("编码被转换过");
    case ProblemKind::Utf8Line: return QStringLiteral("UTF-8行");
    case ProblemKind::Utf16: return QStringLiteral("UTF-16编码");
    case ProblemKind::Unreadable: return QStringLiteral("无法读取");
    case ProblemKind::ColumnCount: return QStringLiteral("列数不一致");
    case ProblemKind::EmptyId: return QStringLiteral("ID为空");
    case ProblemKind::SpacedId: return QStringLiteral("ID带空格");
    case ProblemKind::SkippedRow: return QStringLiteral("被跳过的行");
    case ProblemKind::NotARecord: return QStringLiteral("不是记录的行");
    case ProblemKind::DuplicateRow: return QStringLiteral("重复的行");
    case ProblemKind::MixedLineEnds: return QStringLiteral("换行符混用");
    case ProblemKind::ByteOrderMark: return QStringLiteral("字节顺序标记");
    case ProblemKind::NulBytes: return QStringLiteral("NUL字节");
    case ProblemKind::NoFinalLineEnd: return QStringLiteral("末行无换行符");
    case ProblemKind::MissingTable: return QStringLiteral("缺少表格");
    case ProblemKind::MissingScript: return QStringLiteral("补上缺少的脚本");
    case ProblemKind::ScriptCase: return QStringLiteral("改正脚本名的大小写");
    case ProblemKind::ScriptOutside: return QStringLiteral("改正越出npc的脚本名");
    case ProblemKind::ScriptMissingItem: return QStringLiteral("改正脚本里的物品编号");
    case ProblemKind::ScriptMissingPet: return QStringLiteral("改正脚本里的宠物编号");
    case ProblemKind::ScriptNotGbk: return QStringLiteral("把脚本转回GBK");
    case ProblemKind::ScriptNotChecked: return QStringLiteral("查看未检查的脚本");
  }
  return QString();
}

QString KindKey(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::DuplicateId: return QStringLiteral("duplicate-id");
    case ProblemKind::MissingTitle: return QStringLiteral("missing-title");
    case ProblemKind::MissingItem: return QStringLiteral("missing-item");
    case ProblemKind::MissingSkill: return QStringLiteral("missing-skill");
    case ProblemKind::MissingBase: return QStringLiteral("missing-base");
    case ProblemKind::Undecodable: return QStringLiteral("undecodable");
    case ProblemKind::Reencoded: return QStringLiteral("reencoded");
    case ProblemKind::Utf8Line: return QStringLiteral("utf8-line");
    case ProblemKind::Utf16: return QStringLiteral("utf16");
    case ProblemKind::Unreadable: return QStringLiteral("unreadable");
    case ProblemKind::ColumnCount: return QStringLiteral("column-count");
    case ProblemKind::EmptyId: return QStringLiteral("empty-id");
    case ProblemKind::SpacedId: return QStringLiteral("spaced-id");
    case ProblemKind::SkippedRow: return QStringLiteral("skipped-row");
    case ProblemKind::NotARecord: return QStringLiteral("not-a-record");
    case ProblemKind::DuplicateRow: return QStringLiteral("duplicate-row");
    case ProblemKind::MixedLineEnds: return QStringLiteral("mixed-line-ends");
    case ProblemKind::ByteOrderMark: return QStringLiteral("byte-order-mark");
    case ProblemKind::NulBytes: return QStringLiteral("nul-bytes");
    case ProblemKind::NoFinalLineEnd: return QStringLiteral("no-final-line-end");
    case ProblemKind::MissingTable: return QStringLiteral("missing-table");
    case ProblemKind::MissingScript: return QStringLiteral("missing-script");
    case ProblemKind::ScriptCase: return QStringLiteral("script-case");
    case ProblemKind::ScriptOutside: return QStringLiteral("script-outside");
    case ProblemKind::ScriptMissingItem: return QStringLiteral("script-missing-item");
    case ProblemKind::ScriptMissingPet: return QStringLiteral("script-missing-pet");
    case ProblemKind::ScriptNotGbk: return QStringLiteral("script-not-gbk");
    case ProblemKind::ScriptNotChecked: return QStringLiteral("script-not-checked");
  }
  return QString();
}

qsizetype CheckResult::errors() const {
  qsizetype n = 0;
  for (const Problem& p : problems) {
    if (p.severity() == Severity::Error) n += p.weight();
  }
  return n;
}

qsizetype CheckResult::notices() const {
  qsizetype n = 0;
  for (const Problem& p : problems) {
    if (p.severity() == Severity::Notice) n += p.weight();
  }
  return n;
}

QString CheckOutOfMemoryText() {
  return QStringLiteral("内存不足，检查没有做完：列出的问题都在，但并非每个表格都检查到了最后。");
}

namespace {

QString Quoted(QStringView value) { return QStringLiteral("“%1”").arg(value); }

bool Stopped(const std::atomic<bool>* stop) {
  return stop && stop->load(std::memory_order_relaxed);
}

// The readers turn running out of memory into a Status of their own ("无法读取文件“…”：内存不足");
// the check has to tell it from a table that cannot be read at all, for its exit status.
bool SaysOutOfMemory(const Status& status) {
  return !status.ok() && status.message().endsWith(QStringLiteral("：内存不足"));
}

// The problems of one table as they are found. Of each kind only the kListedPerKind of the
// lowest lines are kept, in a heap with the highest of them on top, so that a problem found later
// on a lower line still gets in; the others are counted. A problem that would not be kept is
// counted before its detail is made: twelve million duplicates cost comparisons, not strings.
class TableProblems {
 public:
  explicit TableProblems(const QString& file) : file_(file) {}

  template <std::invocable MakeDetail>
  void add(ProblemKind kind, qsizetype line, MakeDetail&& makeDetail, QStringList ids = {}) {
    Kind& k = kinds_[int(kind)];
    const Key key{line, order_};
    if (qsizetype(k.kept.size()) >= kListedPerKind && !(key < k.kept.front().key)) {
      ++k.unlisted;
      return;
    }
    ++order_;
    k.kept.push_back({key, Problem{file_, line, kind, makeDetail(), 0, std::move(ids)}});
    std::push_heap(k.kept.begin(), k.kept.end(), ByKey);
    if (qsizetype(k.kept.size()) > kListedPerKind) {
      std::pop_heap(k.kept.begin(), k.kept.end(), ByKey);
      k.kept.pop_back();
      ++k.unlisted;
    }
  }
  void add(ProblemKind kind, qsizetype line, const QString& detail, QStringList ids = {}) {
    add(kind, line, [&] { return detail; }, std::move(ids));
  }
  // Problems of kind that were counted elsewhere and not listed.
  void addUnlisted(ProblemKind kind, qsizetype count) { kinds_[int(kind)].unlisted += count; }

  // Appends the problems to out in line order (those of one line in the order they were found),
  // then an entry for each kind that has unlisted ones.
  void moveTo(QList<Problem>* out) {
    std::vector<Entry> all;
    for (Kind& k : kinds_) {
      std::move(k.kept.begin(), k.kept.end(), std::back_inserter(all));
      k.kept.clear();
    }
    std::sort(all.begin(), all.end(), ByKey);
    for (Entry& e : all) out->append(std::move(e.problem));
    for (int kind = 0; kind < kProblemKinds; ++kind) {
      const qsizetype unlisted = kinds_[kind].unlisted;
      if (unlisted == 0) continue;
      Problem more{file_, 0, ProblemKind(kind),
                   QStringLiteral("……另有%1个同类问题（%2）未列出：每个表格每类只列出行号最小的%3个")
                       .arg(unlisted)
                       .arg(KindName(ProblemKind(kind)))
                       .arg(kListedPerKind),
                   unlisted, {}};
      out->append(std::move(more));
    }
  }

 private:
  struct Key {
    qsizetype line;
    qsizetype order;
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    Key key;
    Problem problem;
  };
  static bool ByKey(const Entry& a, const Entry& b) { return a.key < b.key; }
  struct Kind {
    std::vector<Entry> kept;  // a heap by key
    qsizetype unlisted = 0;
  };
  QString file_;
  Kind kinds_[kProblemKinds];
  qsizetype order_ = 0;
};

// A byte that does not decode, as the byte scan finds it.
struct UndecodableByte {
  qsizetype line;
  qsizetype at;  // 0-based in the row
  unsigned char byte;
  Encoding encoding;
};

// What the bytes of one table hold besides its rows.
struct ByteScan {
  bool utf16 = false;
  bool bomWithoutUtf8 = false;
  Encoding encoding = Encoding::Utf8;  // Gbk once a row was read as GBK
  qsizetype crlf = 0, lf = 0, cr = 0;
  qsizetype nuls = 0;
  qsizetype firstNulLine = 0;
  qsizetype lines = 0;  // lines as the text layer counts them
  bool endsOpen = false;  // the last line has no line end
  // The first kListedPerKind rows with a byte that does not decode (rows come in line order),
  // and how many more there are: a file of another encoding has one in nearly every row.
  std::vector<UndecodableByte> undecodable;
  qsizetype moreUndecodable = 0;
  // Whether the table, or a line of it, is in an encoding the server does not read it in.
  EncodingFindings encodings;
};

// Reads the table's bytes in pieces: its rows as the row reader hands them (so in the encoding
// the text layer reads the file in), and the raw pieces for the line ends and NULs. Ends early,
// with an error, once stop is set.
Status ScanBytes(Env* env, const QString& path, ByteScan* scan, const std::atomic<bool>* stop) {
  bool sawBom = false;
  bool forceGbk = false;
  for (int pass = 0; pass < 3; ++pass) {
    *scan = ByteScan();
    LineEndCounter breaks;
    bool utf8Failed = false;  // a row read as UTF-8 had a byte that is none
    auto addRow = [&](QByteArrayView row, Encoding encoding, qsizetype line) {
      if (encoding == Encoding::Gbk) scan->encoding = Encoding::Gbk;
      // A UTF-8 line is named as such; its undecodable byte, if any, is only the symptom.
      if (scan->encodings.add(row, encoding, line)) return;
      const qsizetype at = UndecodableAt(row, encoding);
      if (at < 0) return;
      if (encoding != Encoding::Gbk) utf8Failed = true;
      if (qsizetype(scan->undecodable.size()) >= kListedPerKind) {
        ++scan->moreUndecodable;
        return;
      }
      scan->undecodable.push_back({line, at, static_cast<unsigned char>(row[at]), encoding});
    };
    RowReader<decltype(addRow)> reader(forceGbk, addRow);
    bool again = false;
    bool first = true;
    bool stopped = false;
    const Status status = env->ReadPieces(path, kRowPieceSize, [&](QByteArrayView piece) {
      if (Stopped(stop)) {
        stopped = true;
        return false;
      }
      if (first && piece.startsWith(QByteArrayView(kUtf8Bom, 3))) sawBom = true;
      first = false;
      breaks.feed(piece);
      again = !reader.feed(piece);
      return !again && !reader.tooLong();
    });
    if (!status.ok()) return status;
    if (stopped) return StoppedReading(path);
    if (!again) again = !reader.finish();
    const LineEndCounts ends = breaks.finish();
    scan->crlf = ends.crlf;
    scan->lf = ends.lf;
    scan->cr = ends.cr;
    scan->nuls = ends.nuls;
    scan->firstNulLine = ends.firstNulLine;
    scan->lines = ends.lines;
    scan->endsOpen = ends.endsOpen;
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
    scan->bomWithoutUtf8 = sawBom && forceGbk;
    return Status::Ok();
  }
  return Status::Ok();
}

// What a large table's reading on all cores found in its bytes: all of it read as GBK.
void TakeLargeScan(const LargeTableScan& large, ByteScan* scan) {
  scan->encoding = Encoding::Gbk;
  scan->crlf = large.ends.crlf;
  scan->lf = large.ends.lf;
  scan->cr = large.ends.cr;
  scan->nuls = large.ends.nuls;
  scan->firstNulLine = large.ends.firstNulLine;
  scan->lines = large.ends.lines;
  scan->endsOpen = large.ends.endsOpen;
  for (const LargeTableScan::Undecodable& u : large.undecodable) {
    scan->undecodable.push_back({u.line, u.at, u.byte, Encoding::Gbk});
  }
  scan->moreUndecodable = large.moreUndecodable;
  scan->encodings = large.encodings;
}

// Where an operator finds the bytes a table had before: the backups the writer keeps of every
// table it writes, or the operator's own.
QString RestoreAdvice(const QString& file, const QString& what) {
  return QStringLiteral("请从备份（SCript/备份/%1，或您自己的备份）恢复%2").arg(file, what);
}

// The kind of line end that is rarer in a table of mixed ones (the one to change), and the first
// line that ends with it, found by reading the table once more: only a table of mixed line ends
// is read so.
enum class Break { CrLf, Lf, Cr };
qsizetype FirstLineEndedBy(Env* env, const QString& path, Break kind) {
  qsizetype line = 1, found = 0;
  bool afterCr = false;
  (void)env->ReadPieces(path, kRowPieceSize, [&](QByteArrayView piece) {
    for (const char c : piece) {
      if (afterCr) {
        afterCr = false;
        const Break ended = c == '\n' ? Break::CrLf : Break::Cr;
        if (ended == kind) {
          found = line;
          return false;
        }
        ++line;
        if (c == '\n') continue;
      }
      if (c == '\r') {
        afterCr = true;
      } else if (c == '\n') {
        if (kind == Break::Lf) {
          found = line;
          return false;
        }
        ++line;
      }
    }
    return true;
  });
  if (found == 0 && afterCr && kind == Break::Cr) found = line;
  return found;
}

void AddByteProblems(const ByteScan& scan, Env* env, const QString& path, TableProblems* out) {
  const QString file = DisplayName(path);
  if (scan.utf16) {
    out->add(ProblemKind::Utf16, 0,
             QStringLiteral("文件是UTF-16编码，服务端和本程序都按GBK读取，读不出其中的行；"
                            "请把它另存为GBK（代码页936）"));
    return;
  }
  if (scan.bomWithoutUtf8) {
    out->add(ProblemKind::ByteOrderMark, 1,
             QStringLiteral("文件开头有UTF-8的字节顺序标记（EF BB BF），内容却是GBK；"
                            "服务端会把这三个字节当成第一行的开头，请删去这三个字节"));
  }
  const EncodingFindings& encodings = scan.encodings;
  if (encodings.reencoded()) {
    // One finding for the table: every line of it is the same fault, and its undecodable bytes
    // and odd-looking lines are only what that fault left.
    out->add(ProblemKind::Reencoded, 0, [&] {
      return QStringLiteral("整个文件像是被转换过编码的GBK文字：它原是GBK，被当成西欧编码"
                            "（Windows-1252）读入后又存成了UTF-8，服务端读到的%1行都是乱码"
                            "（例如第%2行的“%3”原本是“%4”）；")
                 .arg(encodings.reencodedRows())
                 .arg(encodings.firstReencodedLine())
                 .arg(encodings.sampleAsStored(), encodings.sampleOriginal()) +
             RestoreAdvice(file, QStringLiteral("这个表格；没有备份时，把它按UTF-8读入、"
                                                "按Windows-1252存出，就是原来的GBK"));
    });
  } else if (encodings.utf8Whole()) {
    out->add(ProblemKind::Utf8Line, 0, [&] {
      const EncodingFindings::Utf8Line& u = encodings.utf8Lines().front();
      return QStringLiteral("整个文件是UTF-8：它的中文服务端都按GBK读成了乱码（例如第%1行写的是“%2”，"
                            "服务端读成“%3”）；请把它另存为GBK（代码页936）")
          .arg(u.line)
          .arg(u.reading.asUtf8, u.reading.asGbk);
    });
  } else {
    for (const EncodingFindings::ReencodedLine& r : encodings.reencodedLines()) {
      out->add(ProblemKind::Reencoded, r.line, [&] {
        return QStringLiteral("这一行像是被转换过编码的GBK文字：它原是GBK，被当成西欧编码（Windows-1252）"
                              "读入后又存成了UTF-8，服务端读到的是乱码；它现在是“%1”，原本是“%2”；")
                   .arg(r.reading.asStored, r.reading.original) +
               RestoreAdvice(file, QStringLiteral("这一行，或按原来的文字重新输入这一行"));
      });
    }
    out->addUnlisted(ProblemKind::Reencoded, encodings.moreReencodedLines());
    for (const EncodingFindings::Utf8Line& u : encodings.utf8Lines()) {
      out->add(ProblemKind::Utf8Line, u.line, [&] {
        return QStringLiteral("这一行是UTF-8：它写的是“%1”，服务端按GBK读成“%2”；")
                   .arg(u.reading.asUtf8, u.reading.asGbk) +
               RestoreAdvice(file, QStringLiteral("这一行，或把它改写成GBK"));
      });
    }
    out->addUnlisted(ProblemKind::Utf8Line, encodings.moreUtf8Lines());
    for (const UndecodableByte& u : scan.undecodable) {
      out->add(ProblemKind::Undecodable, u.line, [&] {
        return QStringLiteral("第%1个字节（0x%2）不能按%3解码；")
                   .arg(u.at + 1)
                   .arg(u.byte, 2, 16, QLatin1Char('0'))
                   .arg(u.encoding == Encoding::Gbk ? QStringLiteral("GBK")
                                                    : QStringLiteral("UTF-8")) +
               RestoreAdvice(file, QStringLiteral("这一行，或重新输入这一行的文字"));
      });
    }
    out->addUnlisted(ProblemKind::Undecodable, scan.moreUndecodable);
  }
  const int kinds = (scan.crlf > 0) + (scan.lf > 0) + (scan.cr > 0);
  if (kinds > 1) {
    QStringList parts;
    if (scan.crlf) parts << QStringLiteral("CR LF %1行").arg(scan.crlf);
    if (scan.lf) parts << QStringLiteral("LF %1行").arg(scan.lf);
    if (scan.cr) parts << QStringLiteral("CR %1行").arg(scan.cr);
    // The rarer kind is the one to change; a tie takes the first of CR LF, LF, CR.
    struct Count {
      Break kind;
      qsizetype n;
      const char* name;
    };
    const Count counts[] = {{Break::CrLf, scan.crlf, "CR LF"}, {Break::Lf, scan.lf, "LF"},
                            {Break::Cr, scan.cr, "CR"}};
    const Count* rarer = nullptr;
    for (const Count& c : counts) {
      if (c.n > 0 && (!rarer || c.n < rarer->n)) rarer = &c;
    }
    const qsizetype first = FirstLineEndedBy(env, path, rarer->kind);
    out->add(ProblemKind::MixedLineEnds, first,
             QStringLiteral("一个文件里混用了几种换行符：%1；较少的%2第一次出现在这一行的末尾，"
                            "请用文本编辑器把换行符统一成一种")
                 .arg(parts.join(QStringLiteral("，")), QString::fromLatin1(rarer->name)));
  }
  if (scan.nuls > 0) {
    out->add(ProblemKind::NulBytes, scan.firstNulLine,
             QStringLiteral("文件里有%1个NUL字节（0x00），第一个在这一行；NUL不是文字，").arg(scan.nuls) +
                 RestoreAdvice(file, QStringLiteral("这个表格，或删去这些字节")));
  }
  if (scan.endsOpen) {
    out->add(ProblemKind::NoFinalLineEnd, scan.lines,
             QStringLiteral("最后一行没有换行符，在文件末尾添加的内容会接在这一行后面；"
                            "请在这一行末尾加一个换行"));
  }
}

// The first line of each spelling of an ID that the server reads as the same number as another
// spelling standing on an earlier line ("01" and "1"): that spelling and its line.
struct EarlierSpelling {
  qsizetype line;
  QString id;
};
QHash<qsizetype, EarlierSpelling> OtherSpellings(const ValueLines& ids) {
  struct Spelling {
    qint64 value;
    qsizetype line;  // where it first stands
    QStringView id;
  };
  // Two plain spellings never share a number, so only the other spellings need a look: none in
  // nearly every table, and a glance at two characters of each ID tells.
  std::vector<Spelling> odd;
  ids.forEachEntryWhere([](QStringView id) { return IsOtherSpellingOfNumber(id); },
                        [&](QStringView id, qsizetype line) { odd.push_back({*ServerIdValue(id), line, id}); });
  QHash<qsizetype, EarlierSpelling> out;
  if (odd.empty()) return out;
  std::sort(odd.begin(), odd.end(), [](const Spelling& a, const Spelling& b) {
    return a.value != b.value ? a.value < b.value : a.line < b.line;
  });
  for (size_t begin = 0; begin < odd.size();) {
    size_t end = begin + 1;
    while (end < odd.size() && odd[end].value == odd[begin].value) ++end;
    // Each spelling once, on its first line; its later lines are plain duplicates of it.
    std::vector<Spelling> same;
    QSet<QStringView> seen;
    for (size_t i = begin; i < end; ++i) {
      if (!seen.contains(odd[i].id)) {
        seen.insert(odd[i].id);
        same.push_back(odd[i]);
      }
    }
    const QString plain = QString::number(odd[begin].value);
    const QList<qsizetype> plainLines = ids.linesOf(plain);
    if (!plainLines.isEmpty()) {
      same.push_back({odd[begin].value, plainLines.front(), plain});
      std::sort(same.begin(), same.end(),
                [](const Spelling& a, const Spelling& b) { return a.line < b.line; });
    }
    for (size_t i = 1; i < same.size(); ++i) {
      out.insert(same[i].line, {same[0].line, same[0].id.toString()});
    }
    begin = end;
  }
  return out;
}

QString UsualCountText(const QList<qsizetype>& usual) {
  if (usual.size() > 3) return QStringLiteral("%1到%2").arg(usual.front()).arg(usual.back());
  QStringList counts;
  for (const qsizetype n : usual) counts << QString::number(n);
  return counts.join(QStringLiteral("、"));
}

// Where a space stands around an ID, for the sentence that names it as the cause.
QString SpacePlace(QStringView id) {
  const bool before = id.startsWith(u' ');
  const bool after = id.endsWith(u' ');
  return before && after ? QStringLiteral("前后") : before ? QStringLiteral("前面")
                                                          : QStringLiteral("后面");
}

const QString& EmptyIdText() {
  static const QString text =
      QStringLiteral("这一行的ID是空的；请补上ID，或在行首加#把它变成注释");
  return text;
}

// Duplicates (each occurrence after the first, the same number spelled otherwise included),
// empty IDs and IDs with spaces around them.
void AddIdProblems(const TableIds& table, TableProblems* out) {
  const QHash<qsizetype, EarlierSpelling> spellings = OtherSpellings(table.ids);
  // Read at once by several threads: a const QHash is never detached by a look-up.
  const auto wanted = [&spellings](QStringView id, qsizetype line, qsizetype firstLine) {
    return id.isEmpty() || id.front() == u' ' || id.back() == u' ' || firstLine != line ||
           (!spellings.isEmpty() && spellings.contains(line));
  };
  table.ids.forEachWhere(wanted, [&](QStringView id, qsizetype line, qsizetype firstLine) {
    if (id.isEmpty()) {
      out->add(ProblemKind::EmptyId, line, EmptyIdText());
      return;
    }
    if (id.startsWith(u' ') || id.endsWith(u' ')) {
      // The space is the cause, named on its own row: the server reads the number without it,
      // so a reference finds this row, but the ID no longer looks like the one it is.
      out->add(ProblemKind::SpacedId, line, [&] {
        const std::optional<qint64> value = ServerIdValue(id);
        return QStringLiteral("ID%1%2有空格；").arg(Quoted(id), SpacePlace(id)) +
               (value ? QStringLiteral("服务端按数字读作%1，请删去空格").arg(*value)
                      : QStringLiteral("按原样比较的引用找不到它，请删去空格"));
      }, {id.toString()});
    }
    if (firstLine != line) {
      out->add(ProblemKind::DuplicateId, line, [&] {
        return QStringLiteral("ID%1重复，第一次出现在第%2行；服务端只认其中一行，"
                              "请改掉其中一个ID或删去多余的一行")
            .arg(Quoted(id))
            .arg(firstLine);
      }, {id.toString()});
      return;
    }
    if (spellings.isEmpty()) return;
    const auto earlier = spellings.constFind(line);
    if (earlier == spellings.constEnd()) return;
    out->add(ProblemKind::DuplicateId, line, [&] {
      return QStringLiteral("ID%1与第%2行的ID%3是同一个数，服务端按数字读ID，算作重复；"
                            "请改掉其中一个ID")
          .arg(Quoted(id))
          .arg(earlier->line)
          .arg(Quoted(earlier->id));
    }, {id.toString(), earlier->id});
  });
  for (const qsizetype line : table.emptyIdLines) out->add(ProblemKind::EmptyId, line, EmptyIdText());
  if (table.columns.isEmpty()) return;
  const QString usualText = UsualCountText(table.columns.usual());
  table.columns.forEachUnusual([&](qsizetype line, qsizetype columns) {
    out->add(ProblemKind::ColumnCount, line, [&] {
      return QStringLiteral("这一行有%1列，此表的行多为%2列；请检查这一行是否多了或少了TAB")
          .arg(columns)
          .arg(usualText);
    });
  });
}

// Rows that hold text but no record the readers take: said what they are and why they are left
// out, so that an item whose name went missing with an extra TAB is not silently gone.
void AddLeftOutRows(const LeftOutRows& rows, qsizetype minLength, TableProblems* out) {
  for (const LeftOutRow& row : rows.rows) {
    if (row.shape == LineShape::TabsOnly) {
      out->add(ProblemKind::NotARecord, row.line,
               QStringLiteral("这一行只有TAB，没有别的内容，不是一条记录；请删去这一行"));
    } else if (row.shape == LineShape::Rule) {
      out->add(ProblemKind::NotARecord, row.line,
               QStringLiteral("这一行是一串“=”，像是分隔线，但行首没有#，不是注释；"
                              "请在行首加#"));
    } else if (row.why == RowUse::TooShort && row.takenElsewhere) {
      out->add(ProblemKind::SkippedRow, row.line, [&] {
        return QStringLiteral("这一行只有%1个字符，主窗口的物品列表只列出超过%2个字符的行，不列出它"
                              "（装备称号窗口列出）；它若是一条物品记录，就是少了内容，请补全")
            .arg(row.characters)
            .arg(row.longerThan);
      });
    } else if (row.why == RowUse::TooShort) {
      out->add(ProblemKind::SkippedRow, row.line, [&] {
        return QStringLiteral("这一行只有%1个字符，读表时只读超过%2个字符的行，这一行被跳过了；"
                              "它若是一条记录，就是少了内容，请补全；若不是，请在行首加#")
            .arg(row.characters)
            .arg(row.longerThan > 0 ? row.longerThan : minLength);
      });
    } else if (row.why == RowUse::NoName) {
      out->add(ProblemKind::SkippedRow, row.line, [&] {
        return QStringLiteral("这一行的第2列（名称）是空的，读表时跳过了这一行（第12列是%1）；"
                              "多出的一个TAB会把名称和ID推到别的列，请删去多余的TAB或补上名称")
            .arg(Quoted(row.id));
      }, row.id.isEmpty() ? QStringList() : QStringList{row.id});
    }
  }
  // Of the rows beyond those kept, the kind is not known any more: they are counted with the
  // more common one.
  out->addUnlisted(ProblemKind::SkippedRow, rows.more);
}

// npc.txt: every row's field count against the usual count of its kind (kinds compared
// without regard to case, as "Event" and "EVENT" are written), and rows that are exact copies
// of an earlier one. A warp stone copied whole is already a duplicate ID: it is not named twice.
void AddNpcRowProblems(const NpcRows& npc, TableProblems* out) {
  struct KindRows {
    ColumnCounts counts{ColumnCounts::Widths::One};
    QString name;  // as first written
  };
  QHash<QString, KindRows> kinds;
  qsizetype i = 0;
  npc.kinds.forEachEntry([&](QStringView kind, qsizetype line) {
    KindRows& k = kinds[kind.toString().toLower()];
    if (k.name.isEmpty()) k.name = kind.toString();
    k.counts.add(line, npc.fields[size_t(i++)]);
  });
  // Too few rows of a kind say nothing about its usual count.
  constexpr qsizetype kJudgedFrom = 3;
  for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
    const KindRows& k = it.value();
    if (k.counts.rows() < kJudgedFrom) continue;
    const QString usualText = UsualCountText(k.counts.usual());
    k.counts.forEachUnusual([&](qsizetype line, qsizetype fields) {
      out->add(ProblemKind::ColumnCount, line, [&] {
        return QStringLiteral("这一行有%1个字段，%2类的行多为%3个字段；"
                              "请检查这一行是否多了或少了TAB")
            .arg(fields)
            .arg(k.name.isEmpty() ? QStringLiteral("（空）") : k.name, usualText);
      }, {k.name});
    });
  }
  npc.rows.forEach([&](QStringView row, qsizetype line, qsizetype firstLine) {
    if (firstLine == line) return;
    QStringView id;
    if (WarpStoneIdOf(row, &id)) return;
    out->add(ProblemKind::DuplicateRow, line, [&] {
      return QStringLiteral("这一行与第%1行完全相同，同一个NPC会出现两次；请删去多余的一行")
          .arg(firstLine);
    });
  });
}

// References to no target. A reference is found as the server finds it: by its number when it
// is one ("TITLE=01" names title 1), by its spelling otherwise.
void AddMissingRefs(const ValueLines& refs, const ValueLines& targets, ProblemKind kind,
                    const QString& detail, TableProblems* out) {
  std::optional<QSet<qint64>> oddTargets;  // the numbers of targets spelled otherwise
  auto found = [&](QStringView value) {
    if (targets.contains(value)) return true;
    const std::optional<qint64> number = ServerIdValue(value);
    if (!number) return false;
    if (targets.contains(QString::number(*number))) return true;
    if (!oddTargets) {
      oddTargets.emplace();
      targets.forEachEntry([&](QStringView id, qsizetype) {
        if (IsOtherSpellingOfNumber(id)) oddTargets->insert(*ServerIdValue(id));
      });
    }
    return oddTargets->contains(*number);
  };
  refs.forEach([&](QStringView value, qsizetype line, qsizetype) {
    if (!found(value)) {
      out->add(kind, line, [&] { return detail.arg(Quoted(value)); }, {value.toString()});
    }
  });
}

QString NoTablesText(const QString& appDir) {
  return QStringLiteral("文件夹“%1”里没有任何一个服务端的表格（%2），它不像是服务端的数据文件夹，"
                        "所以没有检查。")
      .arg(QDir::toNativeSeparators(appDir), DataTableNames().join(QStringLiteral("、")));
}

bool AnyConflictingSpellings(const QString& appDir) {
  for (const QString& name : DataTableNames()) {
    if (!ConflictingSpellings(appDir, name).isEmpty()) return true;
  }
  return false;
}

// One check of a folder: the tables in order, each checked against those read before it.
class Checker {
 public:
  Checker(const ServerFolder& folder, const std::atomic<bool>* stop, CheckResult* result)
      : folder_(folder), appDir_(folder.path()), stop_(stop), result_(result) {}

  void run(const CheckProgress& progress) {
    Env* env = folder_.env();
    const QFileInfo folder(appDir_);
    if (!env->IsDir(appDir_) || !folder.isReadable() || !folder.isExecutable()) {
      result_->status = Status::Error(
          QStringLiteral("无法读取文件夹“%1”：它不存在、不是文件夹或没有读取权限。")
              .arg(QDir::toNativeSeparators(appDir_)));
      return;
    }
    // A folder of none of the tables is a wrong path (a cron job's typo), not a clean folder;
    // one whose tables are all spelled twice is a server's folder all the same.
    if (!HoldsAnyTable(appDir_) && !AnyConflictingSpellings(appDir_)) {
      result_->status = Status::Error(NoTablesText(appDir_));
      return;
    }
    constexpr int kCount = int(std::size(kTables));
    // The scripts are one step more, when there are any.
    scripts_.emplace(folder_, stop_);
    const int steps = kCount + (scripts_->exists() ? 1 : 0);
    for (int i = 0; i < kCount; ++i) {
      const QString name = QString::fromLatin1(kTables[i]);
      const QString path = TablePath(appDir_, name);
      const QString file = DisplayName(path);
      if ((progress && !progress(i, steps, file)) || Stopped(stop_)) {
        result_->cancelled = true;
        return;
      }
      TableProblems found(file);
      try {
        table(i, name, path, &found);
      } catch (const std::bad_alloc&) {
        // What the table made is gone with the unwinding; the tables after it get their memory.
        found = TableProblems(file);
        found.add(ProblemKind::Unreadable, 0,
                  QStringLiteral("内存不足，这个表格没有检查完（其他表格照常检查）"));
        result_->outOfMemory = true;
      }
      if (Stopped(stop_)) {
        result_->cancelled = true;
        return;
      }
      found.moveTo(&result_->problems);
    }
    if (scripts_->exists() && !checkScripts(progress, kCount, steps)) {
      result_->cancelled = true;
      return;
    }
    if (progress) progress(steps, steps, QString());
  }

 private:
  // The order of the reads: a table is checked against those read before it.
  static constexpr const auto& kTables = table::kAll;

  // Each script's problems listed like a table's, after the tables. Progress goes on from the
  // tables' steps in fractions of the last one. False when told to stop.
  bool checkScripts(const CheckProgress& progress, int tables, int steps) {
    ScriptTargets targets;
    if (items_.loaded()) targets.items = ScriptTargets::NumbersOf(items_.ids);
    targets.pets = std::move(petNumbers_);
    targets.itemTable = DisplayName(TablePath(appDir_, QString::fromLatin1(table::kItems)));
    targets.petTable = DisplayName(TablePath(appDir_, QString::fromLatin1(table::kPets)));
    class List : public NpcScripts::Visitor, public ScriptProblems {
     public:
      List(const CheckProgress& progress, int tables, int steps, CheckResult* result)
          : progress_(progress), tables_(tables), steps_(steps), result_(result) {}
      ScriptProblems* Begin(int done, int total, const QString& file) override {
        // A window told of every one of 6,000 scripts would do little else.
        if (progress_ && done % 64 == 0) {
          const int scale = std::max(1, std::min(total, (INT_MAX / 2) / std::max(1, steps_)));
          const int at = int(qint64(done) * scale / std::max(1, total));
          if (!progress_(tables_ * scale + at, steps_ * scale, file)) return nullptr;
        }
        current_.emplace(file);
        return this;
      }
      void Add(ProblemKind kind, qsizetype line, const QString& detail) override {
        current_->add(kind, line, detail);
      }
      void End(const QString& file, std::optional<Encoding> encoding) override {
        const qsizetype before = result_->problems.size();
        current_->moveTo(&result_->problems);
        current_.reset();
        if (encoding && result_->problems.size() > before) result_->encodings.insert(file, *encoding);
      }

     private:
      const CheckProgress& progress_;
      const int tables_, steps_;
      CheckResult* const result_;
      std::optional<TableProblems> current_;
    };
    List list(progress, tables, steps, result_);
    try {
      return scripts_->CheckScripts(targets, &list);
    } catch (const std::bad_alloc&) {
      TableProblems found(scripts_->folderName() + u'/');
      found.add(ProblemKind::Unreadable, 0,
                QStringLiteral("内存不足，脚本没有检查完（列出的问题属实）"));
      found.moveTo(&result_->problems);
      result_->outOfMemory = true;
      return true;
    }
  }

  void unreadable(const Status& status, TableProblems* out) {
    if (SaysOutOfMemory(status)) result_->outOfMemory = true;
    out->add(ProblemKind::Unreadable, 0, status.message());
  }

  void table(int i, const QString& name, const QString& path, TableProblems* found) {
    const QString file = DisplayName(path);
    if (!folder_.env()->Exists(path)) {
      const QStringList spellings = ConflictingSpellings(appDir_, name);
      found->add(ProblemKind::MissingTable, 0,
                 spellings.isEmpty()
                     ? QStringLiteral("找不到这个表格，与它有关的引用都没有检查；"
                                      "服务端用到它时，请把它放回数据文件夹")
                     : MissingTableText(appDir_, name) +
                           QStringLiteral("；与它有关的引用都没有检查"));
      return;
    }
    ByteScan scan;
    // The two tables of a million rows: their bytes and their IDs in one reading on all cores.
    std::optional<PetIds> early;
    std::optional<LargeTableScan> large;
    if (i == 1 && petScan_.valid()) {
      large = petScan_.get();
    } else if (i == 0 || i == 1) {
      if (LargeTableScan read;
          ScanLargeTable(folder_.env(), path, i == 0 ? LargeTable::Items : LargeTable::Pets, stop_, &read)) {
        large = std::move(read);
      }
    }
    if (i == 0) startPetScan();
    if (large) {
      TakeLargeScan(*large, &scan);
      early = std::move(large->ids);
      large.reset();
    } else {
      const Status scanned = ScanBytes(folder_.env(), path, &scan, stop_);
      if (Stopped(stop_)) return;
      if (!scanned.ok()) return unreadable(scanned, found);
    }
    AddByteProblems(scan, folder_.env(), path, found);
    if (!scan.utf16) result_->encodings.insert(file, scan.encoding);

    auto read = [&](const TableRead& table) {
      // A UTF-16 table is one problem, not two.
      if (!table.status.ok() && !scan.utf16 && !table.stopped) unreadable(table.status, found);
      return table.loaded();
    };
    switch (i) {
      case 0:
        // The rows the equipment title window lists: the ones its links can name.
        items_ = early ? static_cast<TableIds&&>(std::move(*early))
                       : ReadItemIds(appDir_, kTitleItemMinLength, Detail::Shape, stop_);
        if (read(items_)) {
          AddIdProblems(items_, found);
          AddLeftOutRows(items_.leftOut, kTitleItemMinLength, found);
        }
        items_.columns = ColumnCounts();
        items_.leftOut = LeftOutRows();
        break;
      case 1: {
        const PetIds pets = early ? std::move(*early) : ReadPetIds(appDir_, Detail::Shape, stop_);
        if (!read(pets)) break;
        AddIdProblems(pets, found);
        AddLeftOutRows(pets.leftOut, kPetMinLength, found);
        // The scripts need only the numbers: far less than the table's IDs and lines.
        if (scripts_->exists()) petNumbers_ = ScriptTargets::NumbersOf(pets.ids);
        if (pets.bases.occurrences() == 0) break;
        // The base abilities are the next table but one; only their IDs are needed here, so
        // that the problems stay with the pet rows that have them.
        const EnemyBaseLayout bases = ReadEnemyBaseLayout(appDir_, Detail::Ids, stop_);
        if (bases.loaded()) {
          AddMissingRefs(pets.bases, bases.ids, ProblemKind::MissingBase,
                         QStringLiteral("基本能力编号%1（第4列）在enemybase.txt里没有；请在"
                                        "enemybase.txt里添上这个编号的怪物，或改正这一行的第4列"),
                         found);
        }
        break;
      }
      case 2:
        skills_ = ReadSkillIds(appDir_, Detail::Shape, stop_);
        if (read(skills_)) {
          AddIdProblems(skills_, found);
          AddLeftOutRows(skills_.leftOut, 10, found);
        }
        break;
      case 3: {
        const EnemyBaseLayout monsters = ReadEnemyBaseLayout(appDir_, Detail::Shape, stop_);
        if (!read(monsters)) break;
        AddIdProblems(monsters, found);
        AddLeftOutRows(monsters.leftOut, 0, found);
        if (skills_.loaded()) {
          AddMissingRefs(monsters.skills, skills_.ids, ProblemKind::MissingSkill,
                         QStringLiteral("技能编号%1在tech.txt里没有；请改正技能编号，"
                                        "或在tech.txt里添上这个技能"),
                         found);
        }
        break;
      }
      case 4:
        titles_ = ReadTitleIds(appDir_, stop_, Detail::Shape);
        if (read(titles_)) {
          AddIdProblems(titles_, found);
          AddLeftOutRows(titles_.leftOut, 2, found);
        }
        titles_.columns = ColumnCounts();
        titles_.leftOut = LeftOutRows();
        break;
      case 5: {
        const TitleConfigLayout config = ReadTitleConfigLayout(appDir_, stop_, Detail::Shape);
        if (!read(config)) break;
        AddLeftOutRows(config.leftOut, 5, found);
        if (titles_.loaded()) {
          AddMissingRefs(config.titles, titles_.ids, ProblemKind::MissingTitle,
                         QStringLiteral("TITLE=%1：titlename.txt里没有这个称号ID；"
                                        "请改正称号ID，或在titlename.txt里添上这个称号"),
                         found);
        }
        if (items_.loaded()) {
          AddMissingRefs(config.items, items_.ids, ProblemKind::MissingItem,
                         QStringLiteral("EQUIPITEM=%1：itemset.txt里没有这个物品ID；"
                                        "请改正物品ID，或在itemset.txt里添上这件物品"),
                         found);
        }
        break;
      }
      case 6: {
        const TableIds points = ReadWarpPointIds(appDir_, stop_, Detail::Shape);
        if (read(points)) {
          AddIdProblems(points, found);
          AddLeftOutRows(points.leftOut, kWarpPointMinLength, found);
        }
        break;
      }
      case 7: {
        const TableIds stones = ReadWarpStoneIds(appDir_, Detail::Ids, stop_);
        if (!read(stones)) break;
        AddIdProblems(stones, found);
        scriptNames(path, scan.encoding, found);
        // The same table once more, every row of it: its reading cannot fail where the first
        // did not, but a stop can come in between.
        const NpcRows npc = ReadNpcRows(appDir_, stop_);
        if (!npc.loaded()) break;
        AddNpcRowProblems(npc, found);
        AddLeftOutRows(npc.leftOut, 0, found);
        break;
      }
    }
  }

  // The pet table's reading on all cores, begun once the item table's bytes are read: the items'
  // IDs are judged meanwhile, largely on one core. Nothing when it cannot be read that way, or no
  // thread can be started; the pet table's turn then reads it as it would have.
  void startPetScan() {
    const QString path = TablePath(appDir_, QString::fromLatin1(table::kPets));
    Env* const env = folder_.env();
    const std::atomic<bool>* const stop = stop_;
    try {
      petScan_ = std::async(std::launch::async, [env, path, stop]() -> std::optional<LargeTableScan> {
        LargeTableScan read;
        if (!ScanLargeTable(env, path, LargeTable::Pets, stop, &read)) return std::nullopt;
        return read;
      });
    } catch (const std::system_error&) {
      petScan_ = {};
    } catch (const std::bad_alloc&) {
      petScan_ = {};
    }
  }

  // The rows of npc.txt that name a script, looked up in the npc folder.
  void scriptNames(const QString& path, Encoding encoding, TableProblems* found) {
    struct Into : ScriptProblems {
      TableProblems* out;
      void Add(ProblemKind kind, qsizetype line, const QString& detail) override {
        out->add(kind, line, detail);
      }
    } into;
    into.out = found;
    const Status status = scripts_->CheckNpcList(path, encoding, &into);
    if (!status.ok() && !Stopped(stop_)) unreadable(status, found);
  }

  const ServerFolder folder_;
  const QString appDir_;
  const std::atomic<bool>* const stop_;
  CheckResult* const result_;
  TableIds items_, skills_, titles_;
  std::optional<std::vector<qint64>> petNumbers_;
  std::optional<NpcScripts> scripts_;
  std::future<std::optional<LargeTableScan>> petScan_;  // see startPetScan
};

}  // namespace

CheckResult CheckFolder(const ServerFolder& folder, const CheckProgress& progress,
                        const std::atomic<bool>* stop) {
  CheckResult result;
  try {
    Checker(folder, stop, &result).run(progress);
  } catch (const std::bad_alloc&) {
    // Out of memory outside a table's own part (its entry could not even be listed): what was
    // found before stays.
    result.outOfMemory = true;
    result.status = Status::Error(CheckOutOfMemoryText());
  }
  return result;
}

QString ProblemLine(const Problem& problem, const QString& folder) {
  // Joined, not filled in: a folder named "100%2" must come out as it is.
  const QString file = folder + problem.file;
  const QString where = problem.line > 0 ? file + u':' + QString::number(problem.line) : file;
  return QStringLiteral("%1: %2: %3").arg(where, SeverityName(problem.severity()), problem.detail);
}

QString SummaryText(const QList<Problem>& problems) {
  if (problems.isEmpty()) return QStringLiteral("没有发现问题。");
  qsizetype counts[kProblemKinds] = {};
  for (const Problem& p : problems) counts[int(p.kind)] += p.weight();
  QStringList parts;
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

QString TableLine(Env* env, const QString& path, qsizetype line, Encoding encoding) {
  if (line <= 0) return QString();
  QByteArray bytes;
  qsizetype at = 1;       // the line the next byte belongs to
  bool afterCr = false;   // an LF now ends nothing: it belongs to the CR before it
  bool done = false;
  const Status status =
      env->ReadPieces(path, kRowPieceSize, [&](QByteArrayView piece) {
        for (qsizetype i = 0; i < piece.size(); ++i) {
          const char c = piece[i];
          if (c == '\n' && afterCr) {
            afterCr = false;
            continue;
          }
          afterCr = c == '\r';
          if (c == '\r' || c == '\n') {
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
  return ScriptFolder(appDir) + u'/' + QString::fromUtf8(kReportName);
}

QString ReportPlace(const QString& appDir) {
  return DisplayName(ScriptFolder(appDir)) + u'/' + QString::fromUtf8(kReportName);
}

bool ProblemScope::holds(const Problem& problem) const {
  if (!file.isEmpty() &&
      (file.endsWith(u'/') ? !problem.file.startsWith(file) : problem.file != file)) {
    return false;
  }
  if (severity && problem.severity() != *severity) return false;
  if (kind && problem.kind != *kind) return false;
  return true;
}

QList<Problem> InScope(const QList<Problem>& problems, const ProblemScope& scope) {
  if (scope.all()) return problems;
  QList<Problem> out;
  for (const Problem& p : problems) {
    if (scope.holds(p)) out.append(p);
  }
  return out;
}

qsizetype ProblemCount(const QList<Problem>& problems) {
  qsizetype n = 0;
  for (const Problem& p : problems) n += p.weight();
  return n;
}

Status WriteReport(const ServerFolder& folder, const QList<Problem>& problems,
                   const ProblemScope& scope, qsizetype* written) {
  const QString& appDir = folder.path();
  const Status made = EnsureScriptFolder(appDir);
  if (!made.ok()) return made;
  const QList<Problem> chosen = InScope(problems, scope);
  QString text;
  if (!scope.all()) {
    QStringList parts;
    if (!scope.file.isEmpty()) {
      parts << (scope.file.endsWith(u'/') ? QStringLiteral("文件 %1 下的全部脚本")
                                          : QStringLiteral("文件 %1"))
                   .arg(scope.file);
    }
    if (scope.severity) parts << QStringLiteral("类别 %1").arg(SeverityName(*scope.severity));
    if (scope.kind) parts << QStringLiteral("问题 %1").arg(KindName(*scope.kind));
    text += QStringLiteral("筛选：%1\n").arg(parts.join(QStringLiteral("，")));
    text += QStringLiteral("本报告列出 %1 个问题，共 %2 个问题\n")
                .arg(ProblemCount(chosen))
                .arg(ProblemCount(problems));
  }
  for (const Problem& p : chosen) text += ProblemLine(p) + u'\n';
  // "没有发现问题" would say the folder is clean; it is only this part of it.
  text += (chosen.isEmpty() && !scope.all() ? QStringLiteral("没有符合筛选条件的问题。")
                                            : SummaryText(chosen)) +
          u'\n';
  // An ID from a UTF-8 table may hold a character GBK lacks; the report keeps the rest of it.
  // Undecodable bytes carried in an ID would make the report itself no GBK text.
  for (QChar& c : text) {
    if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) c = u'?';
  }
  QByteArray encoded;
  QString unencodable;
  if (!Encode(text, Encoding::Gbk, &encoded, &unencodable)) {
    for (const QChar c : unencodable) text.replace(c, u'?');
  }
  TextStyle style;
  style.encoding = Encoding::Gbk;
  style.lineEnd = LineEnd::CrLf;
  const Status status = WriteNewTextFile(folder, ReportPath(appDir), text, style);
  if (status.ok() && written) *written = ProblemCount(chosen);
  return status;
}

}  // namespace gm
