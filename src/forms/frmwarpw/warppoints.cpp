// Operators keep years of hand-made warp points in warp.txt, together with comments, empty
// lines and placeholders the list never shows. A save therefore never rebuilds the file from the
// list: it copies the loaded bytes and leaves out only what the user deleted.
#include "forms/frmwarpw/warppoints.h"

#include <QList>

#include "app/appdir.h"
#include "app/env.h"
#include "app/textops.h"

namespace gm {

namespace {

constexpr int kEntryParts = 7;

QString DuplicateText() { return QStringLiteral("ID重复，请再次输入!"); }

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
  if (HasLineBreak(id) || HasLineBreak(source) || HasLineBreak(destination)) {
    return Status::Error(QStringLiteral("ID和坐标中不能含有换行符，未添加!"));
  }
  const QString newId = TrimSpaces(id);
  // The key the new line will have: an ID holding a TAB would otherwise slip past the test and
  // give the file a second entry with an existing key.
  const QStringView newKey = WarpPointKey(newId);
  for (const QString& existing : entries) {
    if (WarpPointKey(existing) == newKey) return Status::Error(DuplicateText());
  }
  const QStringList from = TrimSpaces(source).split(u',');
  if (from.size() < 3) return Status::Error(ShortPointText(QString::fromUtf16(kSourceBox)));
  const QStringList to = TrimSpaces(destination).split(u',');
  if (to.size() < 3) return Status::Error(ShortPointText(QString::fromUtf16(kTargetBox)));
  const QChar tab = u'\t';
  *entry = newId + tab + from[0] + tab + from[1] + tab + from[2] + tab + to[0] + tab + to[1] + tab +
           to[2];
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

// ---- WarpPointFile ----

Status WarpPointFile::Load(const QString& appDir, QStringList* entries) {
  Env* env = Env::Default();
  entries->clear();
  appDir_ = appDir;
  file_ = TextFile();
  style_ = TextStyle();
  origins_.clear();
  entryLines_.clear();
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

  TextFile file;
  const Status read = ReadTextFile(path_, &file);
  if (!read.ok()) {
    state_ = State::Unreadable;
    return read;
  }
  file_ = std::move(file);
  style_ = file_.style;
  entries->reserve(qsizetype(file_.lineCount()));
  for (size_t i = 0; i < file_.lineCount(); ++i) {
    QString line = file_.line(i);
    if (!IsWarpPointEntry(line)) continue;
    entries->append(std::move(line));
    entryLines_.push_back(qsizetype(i));
  }
  origins_ = entryLines_;
  state_ = State::Loaded;
  return Status::Ok();
}

void WarpPointFile::Appended() { origins_.push_back(kAdded); }

void WarpPointFile::Removed(qsizetype index) {
  if (index < 0 || index >= size()) return;
  origins_.erase(origins_.begin() + index);
}

Status WarpPointFile::CheckEncodable(const QString& entry) const {
  QByteArray bytes;
  return EncodeEntry(entry, style_, path_, &bytes);
}

Status WarpPointFile::Compose(const QStringList& entries, QByteArray* out) const {
  return ComposeImpl(entries, out, nullptr);
}

// entryOffsets receives, for each list entry, where its line starts in *out.
Status WarpPointFile::ComposeImpl(const QStringList& entries, QByteArray* out,
                                  std::vector<qsizetype>* entryOffsets) const {
  out->clear();
  if (entries.size() != size()) {
    return Status::Error(QStringLiteral("列表与文件记录不一致，没有保存。请重新打开本窗口!"));
  }
  const std::vector<LineSpan>& lines = file_.lines;
  const qsizetype lineCount = qsizetype(lines.size());
  const QByteArray& bytes = file_.bytes;

  // Every line stays unless it was a list entry and is no longer one.
  std::vector<char> keep(size_t(lineCount), 1);
  for (qsizetype line : entryLines_) keep[size_t(line)] = 0;
  qsizetype added = 0;
  for (qsizetype origin : origins_) {
    if (origin == kAdded) {
      ++added;
    } else {
      keep[size_t(origin)] = 1;
    }
  }
  if (entryOffsets) entryOffsets->assign(origins_.size(), -1);

  out->reserve(bytes.size() + added * 48);
  out->append(bytes.constData(), file_.bodyStart);  // a byte order mark stays in front

  // Kept lines are copied run by run, so that an untouched million-line file is a few copies.
  size_t nextOrigin = 0;
  bool endsInLineEnd = true;
  qsizetype i = 0;
  while (i < lineCount) {
    if (!keep[size_t(i)]) {
      ++i;
      continue;
    }
    const qsizetype first = i;
    // Once the lines between are gone, a lone CR line end followed by an empty line ending in
    // LF would read as one CR LF, and the empty line would be lost: the CR becomes CR LF.
    if (out->endsWith('\r') && bytes.at(lines[size_t(first)].begin) == '\n') out->append('\n');
    const qsizetype shift = out->size() - lines[size_t(first)].begin;
    for (; i < lineCount && keep[size_t(i)]; ++i) {
      if (!entryOffsets) continue;
      while (nextOrigin < origins_.size() && origins_[nextOrigin] == kAdded) ++nextOrigin;
      if (nextOrigin < origins_.size() && origins_[nextOrigin] == i) {
        (*entryOffsets)[nextOrigin++] = lines[size_t(i)].begin + shift;
      }
    }
    const LineSpan& last = lines[size_t(i - 1)];
    const qsizetype begin = lines[size_t(first)].begin;
    out->append(bytes.constData() + begin,
                last.begin + last.length + last.terminatorLength - begin);
    endsInLineEnd = last.terminatorLength > 0;
  }
  if (added == 0) return RefuseMarkInFront(file_.bodyStart, path_, out);

  const QByteArray eol = LineEndBytes(style_.lineEnd);
  // A last line without a line end would otherwise run into the first added entry.
  if (!endsInLineEnd) out->append(eol);
  QByteArray encoded;
  for (size_t k = 0; k < origins_.size(); ++k) {
    if (origins_[k] != kAdded) continue;
    const Status status = EncodeEntry(entries.at(qsizetype(k)), style_, path_, &encoded);
    if (!status.ok()) {
      out->clear();
      return status;
    }
    if (entryOffsets) (*entryOffsets)[k] = out->size();
    out->append(encoded);
    out->append(eol);
  }
  return RefuseMarkInFront(file_.bodyStart, path_, out);
}

Status WarpPointFile::CheckUnchangedOnDisk(const CurrentFile& now) const {
  Env* env = Env::Default();
  const Status changed = Status::Error(
      QStringLiteral("文件“%1”在本窗口打开之后已被其他程序改动，为免覆盖这些改动，本次没有保存。"
                     "请关闭并重新打开本窗口后再编辑!")
          .arg(DisplayName(path_)));
  if (state_ == State::Missing) {
    if (now.exists || !CaseVariants(env, appDir_).isEmpty()) return changed;
    return Status::Ok();
  }
  // Another spelling appearing beside it changes which file is the table, too.
  if (!now.exists || TablePath(appDir_, QLatin1String(kWarpFileName)) != path_) return changed;
  return now.text.bytes == file_.bytes ? Status::Ok() : changed;
}

bool WarpPointFile::Rebase(QByteArray bytes, const std::vector<qsizetype>& entryOffsets) {
  TextFile file = ParseText(std::move(bytes));
  file.style = style_;
  // Entry offsets ascend (loaded entries keep file order, added ones follow), so one walk over
  // the new lines finds them all.
  std::vector<qsizetype> origins(entryOffsets.size());
  size_t line = 0;
  for (size_t k = 0; k < entryOffsets.size(); ++k) {
    while (line < file.lines.size() && file.lines[line].begin < entryOffsets[k]) ++line;
    if (line == file.lines.size() || file.lines[line].begin != entryOffsets[k]) return false;
    origins[k] = qsizetype(line);
  }
  file_ = std::move(file);
  origins_ = std::move(origins);
  entryLines_ = origins_;
  state_ = State::Loaded;
  return true;
}

Status WarpPointFile::Save(const QStringList& entries) {
  if (state_ == State::Unreadable) {
    return Status::Error(QStringLiteral(
        "Warp.txt文件没有读取成功，为免覆盖原文件，不能保存。请排除问题后重新打开本窗口!"));
  }
  QByteArray bytes;
  std::vector<qsizetype> offsets;
  // The comparison with the file as loaded happens under the folder's lock, together with the
  // write: another instance saving at the same moment is then either done (and this save
  // refused) or not yet started.
  const Status written = RewriteFile(path_, [&](const CurrentFile& now, Composed* next) {
    const Status unchanged = CheckUnchangedOnDisk(now);
    if (!unchanged.ok()) return unchanged;
    TextStyle style;
    const Status writable = StyleForWriting(now, &style);
    if (!writable.ok()) return writable;
    const Status composed = ComposeImpl(entries, &next->bytes, &offsets);
    if (!composed.ok()) return composed;
    next->encoding = style_.encoding;
    bytes = next->bytes;
    return Status::Ok();
  });
  if (!written.ok()) return written;
  if (!Rebase(std::move(bytes), offsets)) {
    // The file is written; only this window's record of it can no longer be trusted.
    state_ = State::Unreadable;
    return Status::Error(
        QStringLiteral("文件“%1”已保存，但本窗口无法继续跟踪其中的行。请重新打开本窗口后再编辑!")
            .arg(DisplayName(path_)));
  }
  return Status::Ok();
}

}  // namespace gm
