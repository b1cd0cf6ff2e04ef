// The real file system of Windows behind Env: Qt's file classes, with every failure turned into
// a sentence that names the file and the system's own reason. Sources are read whole, a group is
// written file by file, and no folder is locked yet.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include "os/env.h"
#include "os/errors.h"
#include "os/paths.h"

namespace gm {

namespace {

class WindowsEnv final : public Env {
 public:
  bool Exists(const QString& path) override;
  bool IsDir(const QString& path) override;
  QStringList EntryNames(const QString& dir) override;
  QString ResolvedPath(const QString& path) override;
  [[nodiscard]] Status ReadAll(const QString& path, QByteArray* out) override;
  [[nodiscard]] Status ReadPieces(
      const QString& path, qsizetype pieceSize,
      const std::function<bool(QByteArrayView piece)>& consume) override;
  [[nodiscard]] Status WriteAtomic(const QString& path, const QByteArray& data) override;
  [[nodiscard]] Status OpenSource(const QString& path, std::unique_ptr<Source>* out) override;
  [[nodiscard]] Status ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                                    qsizetype* got) override;
  [[nodiscard]] Status WriteAtomicPieces(const QString& path,
                                         const std::vector<QByteArrayView>& pieces,
                                         Source* source) override;
  [[nodiscard]] Status WriteAtomicGroup(const std::vector<Replacement>& files) override;
  [[nodiscard]] Status CompleteGroupWrites(const QString& dir) override;
  [[nodiscard]] Status Append(const QString& path, const QByteArray& data) override;
  [[nodiscard]] Status LockFolder(const QString& dir, std::unique_ptr<Lock>* out) override;
  [[nodiscard]] Status MakeDir(const QString& path) override;
  [[nodiscard]] Status Remove(const QString& path) override;
  [[nodiscard]] Status OwnMakeFolders(const QString& root, const QString& relativeDir,
                                      QStringList* made = nullptr) override;
  [[nodiscard]] Status OwnRemoveFolder(const QString& root, const QString& relativeDir) override;
  [[nodiscard]] Status OwnRead(const OwnFile& file, QByteArray* out) override;
  [[nodiscard]] Status OwnCreate(const OwnFile& file, const QByteArray& data,
                                 unsigned mode) override;
  [[nodiscard]] Status OwnReplace(const OwnFile& file,
                                  const std::vector<QByteArrayView>& pieces) override;
  [[nodiscard]] Status OwnAppend(const OwnFile& file, const QByteArray& data) override;
  [[nodiscard]] Status OwnRemove(const OwnFile& file) override;
  [[nodiscard]] Status OwnList(const QString& root, const QString& relativeDir,
                               QStringList* names) override;
};

// The own files follow the same rules as on POSIX systems, through paths: links there are rare
// and need privileges.
Status RefuseLinksBelow(const Env::OwnFile& file, bool lastToo) {
  QString walked;
  const QStringList parts = file.relative.split(u'/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    walked = walked.isEmpty() ? parts[i] : walked + u'/' + parts[i];
    if (i + 1 == parts.size() && !lastToo) break;
    const QFileInfo info(file.root + u'/' + walked);
    if (info.isSymLink() || info.isJunction()) return NotOwnEntry(OwnShown(file.root, walked), LinkText());
  }
  return Status::Ok();
}

}  // namespace

Env* Env::Platform() {
  static WindowsEnv real;
  return &real;
}

bool WindowsEnv::Exists(const QString& path) {
  const QFileInfo info(path);
  // A dangling symbolic link is still an entry of that name: creating a folder over it fails.
  return info.exists() || info.isSymLink();
}

bool WindowsEnv::IsDir(const QString& path) { return QFileInfo(path).isDir(); }

QStringList WindowsEnv::EntryNames(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

QString WindowsEnv::ResolvedPath(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

Status WindowsEnv::ReadAll(const QString& path, QByteArray* out) {
  out->clear();
  if (QFileInfo(path).isDir()) return ReadFileError(path, QStringLiteral("这是一个文件夹"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ReadFileError(path, SystemText(file.errorString()));
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return ReadFileError(path, SystemText(file.errorString()));
  *out = std::move(data);
  return Status::Ok();
}

Status WindowsEnv::ReadPieces(const QString& path, qsizetype pieceSize,
                              const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
  if (QFileInfo(path).isDir()) return ReadFileError(path, QStringLiteral("这是一个文件夹"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    return ReadFileError(path, SystemText(file.errorString()));
  }
  QByteArray buffer(pieceSize, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(buffer.data(), pieceSize);
    if (got < 0) return ReadFileError(path, SystemText(file.errorString()));
    if (got == 0) break;
    if (!consume(QByteArrayView(buffer.constData(), got))) break;
  }
  return Status::Ok();
}

Status WindowsEnv::WriteAtomic(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  // Never fall back to writing the target in place: that is exactly what must not happen.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return WriteFileError(path, SystemText(file.errorString()));
  }
  QString reason;
  if (!WriteWhole(file, data, &reason)) {
    file.cancelWriting();
    return WriteFileError(path, reason);
  }
  if (!file.commit()) return WriteFileError(path, SystemText(file.errorString()));
  return Status::Ok();
}

Status WindowsEnv::OpenSource(const QString& path, std::unique_ptr<Source>* out) {
  out->reset();
  return OpenSourceFromReadAll(path, out);
}

Status WindowsEnv::ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                                qsizetype* got) {
  *got = 0;
  if (ReadMemorySourceAt(source, offset, out, size, got)) return Status::Ok();
  return Status::Error(QStringLiteral("内部错误：未知的文件来源"));
}

Status WindowsEnv::WriteAtomicPieces(const QString& path, const std::vector<QByteArrayView>& pieces,
                                     Source*) {
  return WriteAtomicPiecesAsOne(path, pieces);
}

Status WindowsEnv::WriteAtomicGroup(const std::vector<Replacement>& files) {
  for (const Replacement& file : files) {
    const Status status = WriteAtomic(file.path, file.data);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Status WindowsEnv::CompleteGroupWrites(const QString&) { return Status::Ok(); }

Status WindowsEnv::LockFolder(const QString&, std::unique_ptr<Lock>* out) {
  out->reset();
  return Status::Ok();
}

Status WindowsEnv::Append(const QString& path, const QByteArray& data) {
  const bool existed = Exists(path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    return WriteFileError(path, SystemText(file.errorString()));
  }
  const qint64 before = file.size();
  QString reason;
  if (WriteWhole(file, data, &reason)) {
    file.close();
    if (file.error() == QFileDevice::NoError) return Status::Ok();
    reason = SystemText(file.errorString());
  }
  // Take back a partial record so that the table does not end in half a line.
  if (file.isOpen()) {
    file.resize(before);
    file.close();
  } else {
    QFile::resize(path, before);
  }
  if (!existed && before == 0) QFile::remove(path);
  return WriteFileError(path, reason);
}

Status WindowsEnv::Remove(const QString& path) {
  QFile file(path);
  if (file.remove()) return Status::Ok();
  return Status::Error(
      QStringLiteral("无法删除文件“%1”：%2").arg(DisplayName(path), SystemText(file.errorString())));
}

Status WindowsEnv::MakeDir(const QString& path) {
  if (QDir().mkdir(path)) return Status::Ok();
  const QString reason = Exists(path) ? QStringLiteral("已有同名的文件或文件夹")
                                      : QStringLiteral("系统拒绝创建");
  return Status::Error(QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(path), reason));
}

Status WindowsEnv::OwnMakeFolders(const QString& root, const QString& relativeDir, QStringList* made) {
  QString walked;
  for (const QString& part : relativeDir.split(u'/', Qt::SkipEmptyParts)) {
    walked = walked.isEmpty() ? part : walked + u'/' + part;
    const Status links = RefuseLinksBelow({root, walked}, true);
    if (!links.ok()) return links;
    if (!IsDir(root + u'/' + walked)) {
      const Status status = MakeDir(root + u'/' + walked);
      if (!status.ok()) return status;
      if (made) made->append(walked);
    }
  }
  return Status::Ok();
}

Status WindowsEnv::OwnRemoveFolder(const QString& root, const QString& relativeDir) {
  const Status links = RefuseLinksBelow({root, relativeDir}, true);
  if (!links.ok()) return links;
  QDir().rmdir(root + u'/' + relativeDir);
  return Status::Ok();
}

Status WindowsEnv::OwnRead(const OwnFile& file, QByteArray* out) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  if (!Exists(file.path())) {
    return Status::Error(QStringLiteral("无法读取文件“%1”：文件或文件夹不存在")
                             .arg(OwnShown(file.root, file.relative)),
                         Status::Code::NotFound);
  }
  return ReadAll(file.path(), out);
}

Status WindowsEnv::OwnCreate(const OwnFile& file, const QByteArray& data, unsigned) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  QFile out(file.path());
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return Status::Error(WriteFileError(file.path(), SystemText(out.errorString())).message(),
                         Exists(file.path()) ? Status::Code::Exists : Status::Code::Failed);
  }
  QString reason;
  if (!WriteWhole(out, data, &reason)) {
    out.close();
    out.remove();
    return WriteFileError(file.path(), reason);
  }
  return Status::Ok();
}

Status WindowsEnv::OwnReplace(const OwnFile& file, const std::vector<QByteArrayView>& pieces) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  return WriteAtomicPiecesAsOne(file.path(), pieces);
}

Status WindowsEnv::OwnAppend(const OwnFile& file, const QByteArray& data) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  return Append(file.path(), data);
}

Status WindowsEnv::OwnRemove(const OwnFile& file) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  if (!Exists(file.path())) return Status::Ok();
  return Remove(file.path());
}

Status WindowsEnv::OwnList(const QString& root, const QString& relativeDir, QStringList* names) {
  const Status links = RefuseLinksBelow({root, relativeDir}, true);
  if (!links.ok()) return links;
  *names = QDir(root + u'/' + relativeDir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  return Status::Ok();
}

}  // namespace gm
