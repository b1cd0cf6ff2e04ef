// FaultEnv and TempDir.
#include "support/faultenv.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "text/codec.h"
#include "os/paths.h"

namespace gm {

namespace {

QString DefaultReason(FaultEnv::Op op) {
  switch (op) {
    case FaultEnv::Op::Read:
      return QStringLiteral("Input/output error");
    case FaultEnv::Op::Append:
    case FaultEnv::Op::WriteBeforeTemp:
    case FaultEnv::Op::WriteAfterTemp:
      return QStringLiteral("No space left on device");
    case FaultEnv::Op::Rename:
      return QStringLiteral("Permission denied");
    case FaultEnv::Op::MakeDir:
      return QStringLiteral("Read-only file system");
  }
  return QString();
}

// Both values go into one arg call, so a file name containing "%2" is not itself filled in.
Status WriteError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2").arg(DisplayName(path), reason));
}

}  // namespace

// An empty name makes the fault match every path. Faults stay active until Clear, however often
// they strike.
void FaultEnv::Fail(Op op, const QString& name, const QString& reason) {
  faults_.push_back({op, name, reason.isEmpty() ? DefaultReason(op) : reason});
}

// Drops the faults but keeps the call counts.
void FaultEnv::Clear() { faults_.clear(); }

// Each written file is counted once, under WriteBeforeTemp, whichever stage was set to fail, so
// the other two write stages are mapped to that count. After a group of three files, calls(Rename)
// grows by 3.
int FaultEnv::calls(Op op) const {
  if (op == Op::WriteAfterTemp || op == Op::Rename) op = Op::WriteBeforeTemp;
  const auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

// Matches on the display name, not the full path, and the earliest added match wins. The result
// points into faults_, so use it before Fail or Clear changes the list.
const FaultEnv::Fault* FaultEnv::FaultFor(Op op, const QString& path) const {
  for (const Fault& fault : faults_) {
    if (fault.op == op && (fault.name.isEmpty() || fault.name == DisplayName(path))) return &fault;
  }
  return nullptr;
}

Status FaultEnv::ReadAll(const QString& path, QByteArray* out) {
  // Counted before the fault is looked up, so calls that fail on purpose are included; the other
  // operations do the same.
  ++calls_[Op::Read];
  if (const Fault* fault = FaultFor(Op::Read, path)) {
    out->clear();
    return Status::Error(
        QStringLiteral("无法读取文件“%1”：%2").arg(DisplayName(path), fault->reason));
  }
  return EnvWrapper::ReadAll(path, out);
}

// WriteBeforeTemp fails with the disk untouched. The two later stages do real work beside the
// target first, yet leave the target's old content in place.
Status FaultEnv::WriteAtomic(const QString& path, const QByteArray& data) {
  ++calls_[Op::WriteBeforeTemp];
  if (const Fault* fault = FaultFor(Op::WriteBeforeTemp, path)) {
    return WriteError(path, fault->reason);
  }
  const Fault* late = FaultFor(Op::WriteAfterTemp, path);
  // When both late faults match, WriteAfterTemp wins.
  if (!late) late = FaultFor(Op::Rename, path);
  if (!late) return EnvWrapper::WriteAtomic(path, data);
  // Go as far as the real thing would before the failure: a temporary file beside the target,
  // holding part or all of the data, which QSaveFile throws away when it is not committed.
  QSaveFile file(path);
  // With the fallback on, QSaveFile could write straight into the target where no temporary file
  // can be made, and the simulated failure would change it.
  file.setDirectWriteFallback(false);
  if (file.open(QIODevice::WriteOnly)) {
    // A rename fault comes after all data was written; the other stops halfway, so 5 bytes leave 2
    // in the temporary file.
    file.write(late->op == Op::Rename ? data : data.left(data.size() / 2));
    file.cancelWriting();
  }
  // Reported even when the temporary file could not be opened.
  return WriteError(path, late->reason);
}

// Every file is checked before any is written, so a fault on the last of three leaves the first
// two untouched as well, while the count still grows by 3. No temporary files are made on a fault,
// unlike in WriteAtomic.
Status FaultEnv::WriteAtomicGroup(const std::vector<Replacement>& files) {
  calls_[Op::WriteBeforeTemp] += int(files.size());
  for (const Replacement& file : files) {
    for (Op op : {Op::WriteBeforeTemp, Op::WriteAfterTemp, Op::Rename}) {
      if (const Fault* fault = FaultFor(op, file.path)) return WriteError(file.path, fault->reason);
    }
  }
  return EnvWrapper::WriteAtomicGroup(files);
}

Status FaultEnv::Append(const QString& path, const QByteArray& data) {
  ++calls_[Op::Append];
  if (const Fault* fault = FaultFor(Op::Append, path)) return WriteError(path, fault->reason);
  return EnvWrapper::Append(path, data);
}

Status FaultEnv::MakeDir(const QString& path) {
  ++calls_[Op::MakeDir];
  if (const Fault* fault = FaultFor(Op::MakeDir, path)) {
    return Status::Error(
        QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(path), fault->reason));
  }
  return EnvWrapper::MakeDir(path);
}

// Walks the path first to find the folders that would have to be made; the real work starts only
// after the whole walk passes, so a fault on a deep folder leaves its parents unmade too. For
// "a/b/c" with "a" present, "b" and "c" are counted, and a fault on "b" returns after counting
// one.
Status FaultEnv::OwnMakeFolders(const QString& root, const QString& relativeDir, QStringList* made) {
  QString walked = root;
  for (const QString& part : relativeDir.split(u'/', Qt::SkipEmptyParts)) {
    walked += u'/' + part;
    // A folder that is already there needs no creation, so it is neither counted nor able to fail.
    if (IsDir(walked)) continue;
    ++calls_[Op::MakeDir];
    if (const Fault* fault = FaultFor(Op::MakeDir, walked)) {
      return Status::Error(
          QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(walked), fault->reason));
    }
  }
  return EnvWrapper::OwnMakeFolders(root, relativeDir, made);
}

Status FaultEnv::OwnRead(const OwnFile& file, QByteArray* out) {
  ++calls_[Op::Read];
  if (const Fault* fault = FaultFor(Op::Read, file.path())) {
    out->clear();
    return Status::Error(
        QStringLiteral("无法读取文件“%1”：%2").arg(DisplayName(file.path()), fault->reason));
  }
  return EnvWrapper::OwnRead(file, out);
}

// All three write stages fail here before anything is created, so they differ only in their reason
// text.
Status FaultEnv::OwnCreate(const OwnFile& file, const QByteArray& data, unsigned mode) {
  ++calls_[Op::WriteBeforeTemp];
  for (Op op : {Op::WriteBeforeTemp, Op::WriteAfterTemp, Op::Rename}) {
    if (const Fault* fault = FaultFor(op, file.path())) return WriteError(file.path(), fault->reason);
  }
  return EnvWrapper::OwnCreate(file, data, mode);
}

// As in OwnCreate, any matching write fault returns before the file is touched.
Status FaultEnv::OwnReplace(const OwnFile& file, const std::vector<QByteArrayView>& pieces) {
  ++calls_[Op::WriteBeforeTemp];
  for (Op op : {Op::WriteBeforeTemp, Op::WriteAfterTemp, Op::Rename}) {
    if (const Fault* fault = FaultFor(op, file.path())) return WriteError(file.path(), fault->reason);
  }
  return EnvWrapper::OwnReplace(file, pieces);
}

Status FaultEnv::OwnAppend(const OwnFile& file, const QByteArray& data) {
  ++calls_[Op::Append];
  if (const Fault* fault = FaultFor(Op::Append, file.path())) return WriteError(file.path(), fault->reason);
  return EnvWrapper::OwnAppend(file, data);
}

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/gmscribe-XXXXXX")) {}

// Ends in a slash, so a relative name can be appended directly.
QString TempDir::path() const { return dir_.path() + u'/'; }

// Makes missing parent folders first, so name may contain subfolders.
bool TempDir::writeFile(const QString& name, const QByteArray& bytes) const {
  const QString full = filePath(name);
  if (!QDir().mkpath(QFileInfo(full).absolutePath())) return false;
  QFile file(full);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // The flush brings out errors that buffering would otherwise hide until the file closes.
  return file.write(bytes) == bytes.size() && file.flush();
}

// A file that can't be opened gives the same empty result as an empty one; use exists to tell them
// apart.
QByteArray TempDir::readFile(const QString& name) const {
  QFile file(filePath(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

bool TempDir::exists(const QString& name) const {
  const QFileInfo info(filePath(name));
  // QFileInfo::exists follows links and is false for a dangling one, so the link itself is tested
  // too.
  return info.exists() || info.isSymLink();
}

// Hidden and System are included so that dot files and broken links left behind by a write show
// up.
QStringList TempDir::entries(const QString& subFolder) const {
  QStringList names = QDir(filePath(subFolder))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
#ifdef _WIN32
  // Windows keeps the folder lock in a file of SCript (made, with SCript, by the first lock of a
  // folder): it is no leftover of a write, and a SCript that holds nothing else is none either.
  const auto isLock = [](const QString& name) { return name.startsWith(QLatin1String(".gmscribe-lock")); };
  const auto lockOnly = [&](const QString& folder) {
    const QStringList inside = QDir(filePath(folder)).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // all_of is true for an empty list, so an empty SCript is left out as well.
    return std::all_of(inside.begin(), inside.end(), isLock);
  };
  names.removeIf(isLock);
  // The listed names are relative to subFolder, while lockOnly expects a path from the root of the
  // temporary folder: "data" gives "data/", then "data/SCript".
  const QString prefix = subFolder.isEmpty() || subFolder.endsWith(u'/') ? subFolder : subFolder + u'/';
  names.removeIf([&](const QString& name) {
    return name.compare(QLatin1String("SCript"), Qt::CaseInsensitive) == 0 && lockOnly(prefix + name);
  });
#endif
  return names;
}

// Follows the name order of entries; a table without a backup folder gives an empty list.
QList<QByteArray> TempDir::backupsOf(const QString& table) const {
  const QString folder = QStringLiteral("SCript/备份/") + table + u'/';
  QList<QByteArray> backups;
  for (const QString& name : entries(folder)) backups.append(readFile(folder + name));
  return backups;
}

}  // namespace gm
