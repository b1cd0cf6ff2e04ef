// Operators keep years of hand-made warp points in warp.txt, together with comments, empty
// lines and placeholders the list never shows. A save therefore never rebuilds the file from the
// list: it copies the loaded bytes and leaves out only what the user deleted.
#include "forms/frmwarpw/warppoints.h"
#include "store/writer.h"

#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "store/folderrules.h"
#include "os/env.h"
#include "base/parallel.h"
#include "text/textops.h"

namespace gm {

namespace {

constexpr int kEntryParts = 7;

// Names the entry that holds the key, so that the user can find it among thousands.
QString DuplicateText(const QString& holder, QStringView key) {
  return QStringLiteral("ID重复：%1已有ID“%2”。").arg(holder, key.toString());
}

// The boxes as the refusals name them.
const char16_t kIdBox[] = u"ID";
const char16_t kSourceBox[] = u"Warp所在地图";
const char16_t kTargetBox[] = u"Warp目标地图";

QString ShortPointText(const QString& box) {
  return QStringLiteral("%1的格式应为“地图,X,Y”（用逗号隔开三项），未添加!").arg(box);
}

// The entry in the file's encoding, refused when the file cannot hold it as it stands. A byte
// kept from an undecodable one (an ID clicked in the list of a damaged file) can pair up with a
// character typed after it and read back as another character: the file would then hold an
// entry the user never saw.
Status EncodeEntry(const QString& entry, const TextStyle& style, const QString& path,
                   QByteArray* out) {
  const Status status = EncodeText(entry, style, out, DisplayName(path));
  if (!status.ok()) return status;
  const Encoding encoding = style.encoding == Encoding::Gbk ? Encoding::Gbk : Encoding::Utf8;
  if (Decode(*out, encoding) == entry) return Status::Ok();
  out->clear();
  return Status::Error(
      QStringLiteral("文件“%1”无法原样保存这一行：其中原本无法解码的字节会与相邻的字符"
                     "合成别的字，未添加!")
          .arg(DisplayName(path)));
}

// A file without a byte order mark that would now begin with one (a line that was not first
// before, in a table once joined from two files, or an entry typed starting with 锘 and a
// character whose first byte is BF) would be read as UTF-8 from then on, and the entries added
// after that written as UTF-8 among GBK ones. Refused: the file stays as it is.
Status RefuseMarkInFront(qsizetype bodyStart, const QString& path, QByteArray* out) {
  if (bodyStart > 0 || !out->startsWith(QByteArrayView(kUtf8Bom, 3))) return Status::Ok();
  out->clear();
  return Status::Error(
      QStringLiteral("文件“%1”保存后将以UTF-8的字节顺序标记（EF BB BF）开头，之后会被当作另一种"
                     "编码读取。为免弄乱其中的文字，本次没有保存!")
          .arg(DisplayName(path)));
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QStringList CaseVariants(Env* env, const QString& appDir) {
  QStringList found;
  for (const QString& name : env->EntryNames(appDir)) {
    if (SameName(name, QLatin1String(kWarpFileName))) found.append(name);
  }
  return found;
}

}  // namespace

QStringList ReadWarpPointList(const QStringList& lines) {
  QStringList entries;
  for (const QString& line : lines) {
    if (IsWarpPointEntry(line)) entries.append(line);
  }
  return entries;
}

WarpPointBoxes SplitWarpPointEntry(QStringView entry) {
  QList<QStringView> parts = entry.split(u'\t');
  parts.resize(kEntryParts);
  const auto point = [&parts](int first) {
    QString text = parts[first].toString();
    for (int i = first + 1; i < first + 3; ++i) text.append(u',').append(parts[i]);
    return text;
  };
  WarpPointBoxes boxes;
  boxes.id = parts[0].toString();
  boxes.source = point(1);
  boxes.destination = point(4);
  return boxes;
}

Status ComposeWarpPointEntry(const QStringList& entries, const QString& id, const QString& source,
                             const QString& destination, QString* entry) {
  const auto holder = [&entries](QStringView key) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
      if (WarpPointKey(entries.at(i)) == key) return QStringLiteral("列表第%1项").arg(i + 1);
    }
    return QString();
  };
  return ComposeWarpPointEntry(holder, id, source, destination, entry);
}

Status ComposeWarpPointEntry(const std::function<QString(QStringView key)>& holder,
                             const QString& id, const QString& source, const QString& destination,
                             QString* entry) {
  if (HasLineBreak(id) || HasLineBreak(source) || HasLineBreak(destination)) {
    return Status::Error(QStringLiteral("ID和坐标中不能含有换行符，未添加!"));
  }
  const QString newId = TrimSpaces(id);
  // The key the new line will have: an ID holding a TAB would otherwise slip past the test and
  // give the file a second entry with an existing key.
  const QStringView key = WarpPointKey(newId);
  const QString taken = holder(key);
  if (!taken.isEmpty()) return Status::Error(DuplicateText(taken, key));
  const QStringList from = TrimSpaces(source).split(u',');
  if (from.size() < 3) return Status::Error(ShortPointText(QString::fromUtf16(kSourceBox)));
  const QStringList to = TrimSpaces(destination).split(u',');
  if (to.size() < 3) return Status::Error(ShortPointText(QString::fromUtf16(kTargetBox)));
  const QChar tab = u'\t';
  const QString composed = newId + tab + from[0] + tab + from[1] + tab + from[2] + tab + to[0] +
                           tab + to[1] + tab + to[2];
  // A line the table's readers do not take for an entry would be saved and then be gone from
  // the list, and from the server, at the next load.
  if (newId.startsWith(u'#')) {
    return Status::Error(
        QStringLiteral("ID不能以#开头：warp.txt里以#开头的行是注释，不是传送点，未添加!"));
  }
  if (!IsWarpPointEntry(composed)) {
    return Status::Error(QStringLiteral("这一项不足%1个字符：warp.txt里这样短的行不算传送点，"
                                        "请填完整ID和坐标，未添加!")
                             .arg(kWarpPointMinLength));
  }
  *entry = composed;
  return Status::Ok();
}

Status CheckWarpPointBoxes(const QString& id, const QString& source, const QString& destination) {
  const struct {
    const QString& text;
    const char16_t* name;
  } boxes[] = {{id, kIdBox}, {source, kSourceBox}, {destination, kTargetBox}};
  for (const auto& box : boxes) {
    if (HasFieldBreak(box.text)) {
      return Status::Error(
          QStringLiteral("%1中不能含有制表符或换行符，未添加!").arg(QString::fromUtf16(box.name)));
    }
  }
  return Status::Ok();
}

qint64 WarpFileSize(const QString& appDir) {
  return QFileInfo(TablePath(appDir, QLatin1String(kWarpFileName))).size();
}

// ---- WarpPointFile ----

namespace {

// The length of the line end at offset at of bytes (0 at the end of the bytes).
qsizetype TerminatorAt(const QByteArray& bytes, qsizetype at) {
  if (at >= bytes.size()) return 0;
  if (bytes.at(at) == '\r') return at + 1 < bytes.size() && bytes.at(at + 1) == '\n' ? 2 : 1;
  return bytes.at(at) == '\n' ? 1 : 0;
}

}  // namespace

Status WarpPointFile::Load(const ServerFolder& folder, QStringList* entries) {
  const Status status = Load(folder);
  *entries = this->entries();
  return status;
}

Status WarpPointFile::Load(const ServerFolder& folder) {
  Env* env = folder.env();
  folder_ = folder;
  const QString& appDir = folder.path();
  bytes_ = QByteArray();
  style_ = TextStyle();
  bodyStart_ = 0;
  loaded_ = {};
  rows_ = {};
  added_ = {};
  state_ = State::Missing;
  path_ = TablePath(appDir, QLatin1String(kWarpFileName));

  if (!env->Exists(path_)) {
    const QStringList variants = CaseVariants(env, appDir);
    if (variants.size() > 1) {
      // Creating yet another spelling would leave the server reading one of the others.
      state_ = State::Unreadable;
      return Status::Error(
          QStringLiteral("找到多个只有大小写不同的Warp.txt文件（%1），无法确定应使用哪一个。"
                         "请只保留一个后重新打开本窗口!")
              .arg(variants.join(QStringLiteral("、"))));
    }
    path_ = appDir + QLatin1String(kWarpFileName);
    return Status::Ok();
  }

  state_ = State::Unreadable;
  QByteArray bytes;
  const Status read = env->ReadAll(path_, &bytes);
  if (!read.ok()) return read;
  const TextStyle style = DetectStyle(bytes);
  if (style.hazard == Hazard::Utf16) return RefuseUtf16(path_);
  const qsizetype bodyStart = style.encoding == Encoding::Utf8Bom ? 3 : 0;
  std::vector<Span> loaded;
  try {
    // The lines are sorted out on all cores, in pieces that begin after a LF (a line starts
    // there, whatever the line ends); a piece without one joins the next.
    constexpr qsizetype kPiece = qsizetype(4) << 20;
    std::vector<qsizetype> cuts = {bodyStart};
    while (cuts.back() + kPiece < bytes.size()) {
      const qsizetype lf = bytes.indexOf('\n', cuts.back() + kPiece);
      if (lf < 0 || lf + 1 >= bytes.size()) break;
      cuts.push_back(lf + 1);
    }
    cuts.push_back(bytes.size());
    std::vector<std::vector<Span>> pieces(cuts.size() - 1);
    std::atomic<bool> failed{false};
    RunParts(qsizetype(pieces.size()), [&](qsizetype k) {
      const qsizetype from = cuts[size_t(k)];
      try {
        ForEachLine(QByteArrayView(bytes).sliced(from, cuts[size_t(k) + 1] - from),
                    [&](const LineSpan& line) {
                      const qsizetype begin = from + line.begin;
                      const QByteArrayView text(bytes.constData() + begin, line.length);
                      if (IsWarpPointEntry(text, style.encoding)) {
                        pieces[size_t(k)].push_back({uint32_t(begin), uint32_t(line.length)});
                      }
                    });
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    });
    if (failed) throw std::bad_alloc();
    size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    loaded.reserve(total);
    for (auto& piece : pieces) {
      loaded.insert(loaded.end(), piece.begin(), piece.end());
      piece = {};
    }
    rows_.resize(loaded.size());
  } catch (const std::bad_alloc&) {
    rows_ = {};
    return Status::Error(QStringLiteral("无法读取文件“%1”：内存不足").arg(DisplayName(path_)));
  }
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = uint32_t(i);
  bytes_ = std::move(bytes);
  style_ = style;
  bodyStart_ = bodyStart;
  loaded_ = std::move(loaded);
  state_ = State::Loaded;
  return Status::Ok();
}

QString WarpPointFile::text(qsizetype row) const {
  const uint32_t r = rows_.at(size_t(row));
  if (r & kAdded) return added_.at(qsizetype(r & ~kAdded));
  return Decode(entryBytes(loaded_[r]), style_.encoding);
}

void WarpPointFile::append(const QString& entry) {
  rows_.push_back(kAdded | uint32_t(added_.size()));
  added_.append(entry);
}

void WarpPointFile::removeAt(qsizetype row) {
  if (row < 0 || row >= count()) return;
  rows_.erase(rows_.begin() + row);
}

QStringList WarpPointFile::entries() const {
  QStringList all;
  all.reserve(count());
  for (qsizetype i = 0; i < count(); ++i) all.append(text(i));
  return all;
}

qsizetype WarpPointFile::FindKey(QStringView key) const {
  // Decoding is one to one, so comparing the key's bytes is comparing the text, as long as the
  // key's bytes read back as the key (otherwise each key is decoded).
  QByteArray encoded;
  const bool byBytes =
      Encode(key, style_.encoding, &encoded) && Decode(encoded, style_.encoding) == key;
  for (size_t row = 0; row < rows_.size(); ++row) {
    const uint32_t r = rows_[row];
    if (r & kAdded) {
      if (WarpPointKey(added_.at(qsizetype(r & ~kAdded))) == key) return qsizetype(row);
      continue;
    }
    // A TAB byte is a TAB in both encodings: never part of another character.
    QByteArrayView entry = entryBytes(loaded_[r]);
    const qsizetype tab = entry.indexOf('\t');
    if (tab >= 0) entry = entry.first(tab);
    if (byBytes ? entry == QByteArrayView(encoded) : Decode(entry, style_.encoding) == key) {
      return qsizetype(row);
    }
  }
  return -1;
}

qsizetype WarpPointFile::FileLine(qsizetype row) const {
  if (row < 0 || row >= count()) return 0;
  const uint32_t r = rows_[size_t(row)];
  if (r & kAdded) return 0;
  // Counted as the lines were split: CR LF, a lone LF and a lone CR each end one. The entry
  // starts a line, so a CR just before it is never half of a CR LF.
  const char* const d = bytes_.constData();
  const qsizetype begin = loaded_[r].begin;
  qsizetype ends = 0;
  for (qsizetype i = 0; i < begin; ++i) {
    if (d[i] == '\n' || (d[i] == '\r' && d[i + 1] != '\n')) ++ends;
  }
  return ends + 1;
}

qsizetype WarpPointFile::AddedCount() const {
  qsizetype added = 0;
  for (auto r = rows_.crbegin(); r != rows_.crend() && (*r & kAdded); ++r) ++added;
  return added;
}

QString WarpPointFile::KeyHolder(QStringView key) const {
  const qsizetype row = FindKey(key);
  if (row < 0) return QString();
  const qsizetype line = FileLine(row);
  if (line == 0) return QStringLiteral("本次新添加、尚未保存的条目");
  return QStringLiteral("%1第%2行").arg(DisplayName(path_)).arg(line);
}

Status WarpPointFile::CheckEncodable(const QString& entry) const {
  QByteArray bytes;
  return EncodeEntry(entry, style_, path_, &bytes);
}

QByteArrayView WarpPointFile::partBytes(const Plan& plan, const Part& part) const {
  const QByteArray& from = part.fresh ? plan.extra : bytes_;
  return QByteArrayView(from.constData() + part.from, part.length);
}

Status WarpPointFile::Compose(QByteArray* out) const {
  out->clear();
  Plan plan;
  const Status planned = MakePlan(&plan);
  if (!planned.ok()) return planned;
  if (plan.parts.size() == 1 && !plan.parts[0].fresh && plan.size == bytes_.size()) {
    *out = bytes_;  // unchanged: shared, not copied
    return Status::Ok();
  }
  out->reserve(plan.size);
  for (const Part& part : plan.parts) out->append(partBytes(plan, part));
  return Status::Ok();
}

Status WarpPointFile::MakePlan(Plan* plan) const {
  *plan = Plan();
  // Every byte stays unless it belongs to an entry line no longer in the list.
  std::vector<char> keep(loaded_.size(), 0);
  qsizetype added = 0;
  for (const uint32_t r : rows_) {
    if (r & kAdded) {
      ++added;
    } else {
      keep[r] = 1;
    }
  }
  char last = 0;  // the last byte of the new content so far
  const auto run = [&](qsizetype from, qsizetype end) {
    if (end <= from) return;
    plan->parts.push_back(Part{from, end - from, plan->size, false});
    plan->size += end - from;
    last = bytes_.at(end - 1);
  };
  const auto fresh = [&](QByteArrayView b) {
    if (b.isEmpty()) return;
    plan->parts.push_back(Part{plan->extra.size(), b.size(), plan->size, true});
    plan->extra.append(b);
    plan->size += b.size();
    last = b.back();
  };

  // Kept bytes go run by run, so that an untouched million-line file is one part.
  qsizetype from = 0;  // where the run being kept starts in bytes_
  for (size_t i = 0; i < loaded_.size(); ++i) {
    if (keep[i]) continue;
    const Span& e = loaded_[i];
    run(from, e.begin);
    from = qsizetype(e.begin) + e.length + TerminatorAt(bytes_, qsizetype(e.begin) + e.length);
    // Once the lines between are gone, a lone CR line end followed by an empty line ending in
    // LF would read as one CR LF, and the empty line would be lost: the CR becomes CR LF.
    if (last == '\r' && from < bytes_.size() && bytes_.at(from) == '\n') fresh("\n");
  }
  run(from, bytes_.size());

  if (added > 0) {
    const QByteArray eol = LineEndBytes(style_.lineEnd);
    // A last line without a line end would otherwise run into the first added entry.
    if (plan->size > bodyStart_ && last != '\n' && last != '\r') fresh(eol);
    QByteArray encoded;
    for (const uint32_t r : rows_) {
      if (!(r & kAdded)) continue;
      const Status status = EncodeEntry(added_.at(qsizetype(r & ~kAdded)), style_, path_, &encoded);
      if (!status.ok()) {
        *plan = Plan();
        return status;
      }
      plan->added.push_back(Span{uint32_t(plan->size), uint32_t(encoded.size())});
      fresh(encoded);
      fresh(eol);
    }
    if (plan->size > qsizetype(kAdded)) {
      *plan = Plan();
      return Status::Error(
          QStringLiteral("文件“%1”保存后将超过2 GB，没有保存。").arg(DisplayName(path_)));
    }
  }
  // The first bytes of the new content, for the test of a byte order mark coming to the front.
  QByteArray head;
  for (const Part& part : plan->parts) {
    if (head.size() >= 3) break;
    head.append(partBytes(*plan, part).first(std::min<qsizetype>(part.length, 3 - head.size())));
  }
  const Status front = RefuseMarkInFront(bodyStart_, path_, &head);
  if (!front.ok()) *plan = Plan();
  return front;
}

bool WarpPointFile::Rebase(const Plan& plan) {
  size_t loadedRows = 0;
  while (loadedRows < rows_.size() && !(rows_[loadedRows] & kAdded)) ++loadedRows;
  // Whatever needs memory comes first: until it is had, nothing has changed.
  try {
    if (plan.size > bytes_.size()) bytes_.resize(plan.size);
    loaded_.reserve(loadedRows + plan.added.size());
    bytes_.data();  // its own, not shared
  } catch (const std::bad_alloc&) {
    return false;
  }
  QByteArray bytes = std::move(bytes_);
  bytes_ = QByteArray();
  char* const d = bytes.data();
  // Every run moves towards the front or stays (only deleted lines lie before it, and each new
  // byte between runs follows a deleted line), so the parts are put in place in one pass.
  for (const Part& part : plan.parts) {
    if (part.fresh) {
      std::memcpy(d + part.to, plan.extra.constData() + part.from, size_t(part.length));
    } else if (part.to != part.from) {
      std::memmove(d + part.to, d + part.from, size_t(part.length));
    }
  }
  bytes.resize(plan.size);
  // The loaded rows, ascending, are rewritten in place: row j reads span rows_[j] >= j.
  size_t j = 0;
  size_t p = 0;
  for (; j < loadedRows; ++j) {
    const Span e = loaded_[rows_[j]];
    while (p + 1 < plan.parts.size() &&
           (plan.parts[p].fresh || plan.parts[p].from + plan.parts[p].length <= qsizetype(e.begin))) {
      ++p;
    }
    loaded_[j] = Span{uint32_t(qsizetype(e.begin) - plan.parts[p].from + plan.parts[p].to), e.length};
  }
  loaded_.resize(j);
  loaded_.insert(loaded_.end(), plan.added.begin(), plan.added.end());
  rows_.resize(loaded_.size());
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = uint32_t(i);
  added_ = {};
  bytes_ = std::move(bytes);
  state_ = State::Loaded;
  return true;
}

Status WarpPointFile::Save() {
  if (state_ == State::Unreadable) {
    return Status::Error(QStringLiteral(
        "Warp.txt文件没有读取成功，为免覆盖原文件，不能保存。请排除问题后重新打开本窗口!"));
  }
  const Status changed = Status::Error(
      QStringLiteral("文件“%1”在本窗口打开之后已被其他程序改动，为免覆盖这些改动，本次没有保存。"
                     "请关闭并重新打开本窗口后再编辑!")
          .arg(DisplayName(path_)));
  // Planned under the folder's lock, after the check that the file is still the one loaded:
  // another instance saving at the same moment is then either done (and this save refused) or
  // not yet started.
  Plan plan;
  const auto planUnderLock = [&]() {
    // Another spelling appearing beside it changes which file is the table, too.
    if (TablePath(folder_.path(), QLatin1String(kWarpFileName)) != path_) return changed;
    return MakePlan(&plan);
  };
  Status written;
  if (state_ == State::Missing) {
    written = RewriteFile(folder_, path_, [&](const CurrentFile& now, Composed* next) {
      if (now.exists || !CaseVariants(folder_.env(), folder_.path()).isEmpty()) return changed;
      const Status planned = planUnderLock();
      if (!planned.ok()) return planned;
      for (const Part& part : plan.parts) next->bytes.append(partBytes(plan, part));
      next->encoding = style_.encoding;
      return Status::Ok();
    });
  } else {
    CurrentFile loaded;
    loaded.path = path_;
    loaded.exists = true;
    loaded.text.style = style_;
    TextStyle style;
    written = StyleForWriting(loaded, &style);
    if (written.ok()) {
      written = RewriteLoadedFile(
          folder_, path_, bytes_, changed, [&](std::vector<QByteArrayView>* pieces, Encoding* encoding) {
            const Status planned = planUnderLock();
            if (!planned.ok()) return planned;
            for (const Part& part : plan.parts) pieces->push_back(partBytes(plan, part));
            *encoding = style_.encoding;
            return Status::Ok();
          });
    }
  }
  if (!written.ok()) return written;
  if (!Rebase(plan)) {
    // The file is written; only this window's record of it can no longer be trusted.
    state_ = State::Unreadable;
    return Status::Error(
        QStringLiteral("文件“%1”已保存，但内存不足，本窗口无法继续跟踪其中的行。请重新打开本窗口后再编辑!")
            .arg(DisplayName(path_)));
  }
  return Status::Ok();
}

}  // namespace gm
