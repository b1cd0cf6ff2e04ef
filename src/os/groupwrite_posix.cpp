// The group write of POSIX systems: several files of one folder replaced as one change, through
// a note of the renames to come that the next CompleteGroupWrites of the folder finishes after
// a crash.
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "os/errors.h"
#include "os/posix_internal.h"

namespace gm::posix {

namespace {

constexpr char kGroupNote[] = ".gmscribe-group";
constexpr char kNewSuffix[] = ".gmscribe-new";

// What a group write must do for one file: where its bytes go, and whether it exists.
struct Planned {
  QString target;
  QString tmp;
  bool existed = false;
  struct stat st {};
};

}  // namespace

Status PosixEnv::WriteAtomicGroup(const std::vector<Replacement>& files) {
  if (files.empty()) return Status::Ok();
  std::vector<Planned> plan(files.size());
  QString dir;
  for (size_t i = 0; i < files.size(); ++i) {
    Planned& p = plan[i];
    p.target = WriteTarget(files[i].path);
    if (i == 0) dir = DirOf(p.target);
    if (DirOf(p.target) != dir) {
      return WriteFileError(files[i].path, QStringLiteral("同一组文件须在同一个文件夹里"));
    }
    // Hidden, and named as CompleteGroupWrites looks for it when no note says where it goes.
    p.tmp = dir + QStringLiteral("/.") + NameOf(p.target) + QLatin1String(kNewSuffix);
    p.existed = ::stat(Native(p.target).constData(), &p.st) == 0;
    if (p.existed && !S_ISREG(p.st.st_mode)) return WriteFileError(files[i].path, KindOf(p.st.st_mode));
    if (p.existed) {
      const Status writable = RefuseReadOnly(files[i].path, p.target, p.st);
      if (!writable.ok()) return writable;
    }
    if (p.existed && (p.st.st_nlink > 1 || !CanKeepOwner(p.st))) {
      return WriteFileError(files[i].path,
                        QStringLiteral("它属于其他用户或有多个硬链接，无法与同组的文件一起安全替换"));
    }
  }
  auto removeTemporaries = [&plan] {
    for (const Planned& p : plan) ::unlink(Native(p.tmp).constData());
  };
  QByteArray note;
  for (size_t i = 0; i < files.size(); ++i) {
    ::unlink(Native(plan[i].tmp).constData());  // left by a crash before any note was complete
    const Status written =
        WriteTemporary(files[i].path, plan[i].tmp, files[i].data, plan[i].existed ? &plan[i].st : nullptr);
    if (!written.ok()) {
      removeTemporaries();
      return written;
    }
    note += NameOf(plan[i].tmp).toUtf8() + '\t' + NameOf(plan[i].target).toUtf8() + '\n';
  }
  note += "end\n";
  // The note appears by a rename, so it is either absent or complete.
  const QString notePath = dir + u'/' + QLatin1String(kGroupNote);
  const QString noteTmp = notePath + QLatin1String(kNewSuffix);
  ::unlink(Native(noteTmp).constData());
  Status status = WriteTemporary(files[0].path, noteTmp, note, nullptr);
  if (status.ok() && ::rename(Native(noteTmp).constData(), Native(notePath).constData()) != 0) {
    status = WriteFileError(files[0].path, SystemReason(errno));
    ::unlink(Native(noteTmp).constData());
  }
  if (!status.ok()) {
    removeTemporaries();
    return status;
  }
  SyncDir(dir);
  return CompleteGroupWrites(dir);
}

Status PosixEnv::CompleteGroupWrites(const QString& dir) {
  const QString notePath = dir + u'/' + QLatin1String(kGroupNote);
  QFile noteFile(notePath);
  if (!noteFile.exists()) {
    // No note: whatever a group write left are temporaries that never replaced anything.
    for (const QString& name : EntryNames(dir)) {
      if (name.startsWith(u'.') && name.endsWith(QLatin1String(kNewSuffix))) {
        ::unlink(Native(dir + u'/' + name).constData());
      }
    }
    return Status::Ok();
  }
  if (!noteFile.open(QIODevice::ReadOnly)) {
    return Status::Error(QStringLiteral("无法完成上次中断的保存：%1").arg(SystemText(noteFile.errorString())));
  }
  const QList<QByteArray> lines = noteFile.readAll().split('\n');
  noteFile.close();
  for (const QByteArray& line : lines) {
    const QList<QByteArray> names = line.split('\t');
    if (names.size() != 2 || names[0].contains('/') || names[1].contains('/')) continue;
    const QByteArray from = Native(dir + u'/' + QString::fromUtf8(names[0]));
    const QByteArray to = Native(dir + u'/' + QString::fromUtf8(names[1]));
    if (::access(from.constData(), F_OK) != 0) continue;  // renamed before the crash
    if (::rename(from.constData(), to.constData()) != 0) {
      return Status::Error(QStringLiteral("无法完成上次中断的保存：无法写入文件“%1”：%2")
                               .arg(QString::fromUtf8(names[1]), SystemReason(errno)));
    }
  }
  SyncDir(dir);
  ::unlink(Native(notePath).constData());
  SyncDir(dir);
  return Status::Ok();
}

}  // namespace gm::posix
