// The real file system behind Env: Qt's file classes, with every failure turned into a
// sentence that names the file and the system's own reason.
#include "app/env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "app/gbktext.h"

namespace gm {

namespace {

std::atomic<Env*> g_testEnv{nullptr};

Status ReadError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法读取文件“%1”：%2").arg(DisplayName(path), reason));
}

Status WriteError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2").arg(DisplayName(path), reason));
}

// Writes all of data to a file opened unbuffered, going on after a short write: a disk that
// fills up midway first takes part of the data without an error, and only the next write says
// why ("No space left on device"). Buffered, the failure would surface in a later flush, which
// QSaveFile::commit() does not report and which QFile::resize() repeats before it truncates.
bool WriteWhole(QFileDevice& file, const QByteArray& data, QString* reason) {
  qint64 done = 0;
  while (done < data.size()) {
    const qint64 n = file.write(data.constData() + done, data.size() - done);
    if (n <= 0) {
      *reason = file.errorString();
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

Env* Env::Default() {
  static Env real;
  Env* env = g_testEnv.load();
  return env ? env : &real;
}

Env* Env::SetDefaultForTesting(Env* env) {
  // nullptr stands for the real one both ways, so handing back what this returns restores it.
  return g_testEnv.exchange(env);
}

bool Env::Exists(const QString& path) {
  const QFileInfo info(path);
  // A dangling symbolic link is still an entry of that name: creating a folder over it fails.
  return info.exists() || info.isSymLink();
}

bool Env::IsDir(const QString& path) { return QFileInfo(path).isDir(); }

QStringList Env::EntryNames(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

Status Env::ReadAll(const QString& path, QByteArray* out) {
  out->clear();
  if (QFileInfo(path).isDir()) return ReadError(path, QStringLiteral("这是一个文件夹"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ReadError(path, file.errorString());
  const qint64 size = file.size();
  QByteArray data(size, Qt::Uninitialized);
  qint64 got = size > 0 ? file.read(data.data(), size) : 0;
  if (got < 0) return ReadError(path, file.errorString());
  data.truncate(got);
  // A file that grew since its size was taken (or reports no size, like /proc) is read on.
  const QByteArray rest = file.readAll();
  if (file.error() != QFileDevice::NoError) return ReadError(path, file.errorString());
  if (!rest.isEmpty()) data.append(rest);
  *out = std::move(data);
  return Status::Ok();
}

Status Env::ReadPieces(const QString& path, qsizetype pieceSize,
                       const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
  if (QFileInfo(path).isDir()) return ReadError(path, QStringLiteral("这是一个文件夹"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    return ReadError(path, file.errorString());
  }
  QByteArray buffer(pieceSize, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(buffer.data(), pieceSize);
    if (got < 0) return ReadError(path, file.errorString());
    if (got == 0) break;
    if (!consume(QByteArrayView(buffer.constData(), got))) break;
  }
  return Status::Ok();
}

Status Env::ReadPiecesFromReadAll(const QString& path, qsizetype pieceSize,
                                  const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
  QByteArray all;
  const Status status = ReadAll(path, &all);
  if (!status.ok()) return status;
  for (qsizetype at = 0; at < all.size(); at += pieceSize) {
    if (!consume(QByteArrayView(all).sliced(at, std::min(pieceSize, all.size() - at)))) break;
  }
  return Status::Ok();
}

Status Env::WriteAtomic(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  // Never fall back to writing the target in place: that is exactly what must not happen.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return WriteError(path, file.errorString());
  }
  QString reason;
  if (!WriteWhole(file, data, &reason)) {
    file.cancelWriting();
    return WriteError(path, reason);
  }
  if (!file.commit()) return WriteError(path, file.errorString());
  return Status::Ok();
}

Status Env::Append(const QString& path, const QByteArray& data) {
  const bool existed = Exists(path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    return WriteError(path, file.errorString());
  }
  const qint64 before = file.size();
  QString reason;
  if (WriteWhole(file, data, &reason)) {
    file.close();
    if (file.error() == QFileDevice::NoError) return Status::Ok();
    reason = file.errorString();
  }
  // Take back a partial record so that the table does not end in half a line.
  if (file.isOpen()) {
    file.resize(before);
    file.close();
  } else {
    QFile::resize(path, before);
  }
  if (!existed && before == 0) QFile::remove(path);
  return WriteError(path, reason);
}

Status Env::Remove(const QString& path) {
  QFile file(path);
  if (file.remove()) return Status::Ok();
  return Status::Error(
      QStringLiteral("无法删除文件“%1”：%2").arg(DisplayName(path), file.errorString()));
}

Status Env::MakeDir(const QString& path) {
#ifdef Q_OS_WIN
  if (QDir().mkdir(path)) return Status::Ok();
  const QString reason = Exists(path) ? QStringLiteral("已有同名的文件或文件夹")
                                      : QStringLiteral("系统拒绝创建");
#else
  if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return Status::Ok();
  const QString reason = qt_error_string(errno);
#endif
  return Status::Error(QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(path), reason));
}

}  // namespace gm
