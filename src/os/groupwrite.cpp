// The group write's order and its note, shared by every platform's seam.
#include "os/groupwrite.h"

#include <algorithm>

#include "os/errors.h"
#include "os/paths.h"

namespace gm::group {

namespace {

bool PlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// The renames of the note at notePath (its bytes in note, or read when not given), then the
// note removed. A rename that fails stops them: the note stays for the next try.
Status FinishRenames(GroupSteps& steps, const QString& dir, const QString& notePath,
                     QByteArray note = QByteArray()) {
  if (note.isEmpty()) {
    bool exists = false;
    const Status read = steps.ReadNote(notePath, &note, &exists);
    if (!read.ok()) return read;
  }
  for (const Rename& r : ParseNote(note)) {
    const QString from = dir + u'/' + r.from;
    if (!steps.Exists(from)) continue;  // renamed before the crash
    const Status renamed = steps.RenameOver(from, dir + u'/' + r.to, r.to);
    if (!renamed.ok()) return renamed;
  }
  steps.SyncDir(dir);
  steps.RemoveQuietly(notePath);
  steps.SyncDir(dir);
  return Status::Ok();
}

}  // namespace

QByteArray ComposeNote(const std::vector<Rename>& renames) {
  QByteArray note;
  for (const Rename& r : renames) note += r.from.toUtf8() + '\t' + r.to.toUtf8() + '\n';
  note += "end\n";
  return note;
}

std::vector<Rename> ParseNote(const QByteArray& note) {
  std::vector<Rename> renames;
  for (QByteArray line : note.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const QList<QByteArray> names = line.split('\t');
    if (names.size() != 2) continue;
    const QString from = QString::fromUtf8(names[0]);
    const QString to = QString::fromUtf8(names[1]);
    if (!PlainName(from) || !PlainName(to)) continue;
    renames.push_back({from, to});
  }
  return renames;
}

Status WriteGroup(GroupSteps& steps, const std::vector<Env::Replacement>& files) {
  if (files.empty()) return Status::Ok();
  std::vector<QString> targets(files.size());
  std::vector<QString> temporaries(files.size());
  QString dir;
  // Every file is looked at before anything is written: one that cannot go along stops all.
  for (size_t i = 0; i < files.size(); ++i) {
    const Status checked = steps.Check(files[i].path, &targets[i]);
    if (!checked.ok()) return checked;
    if (i == 0) dir = FolderOf(targets[i]);
    if (FolderOf(targets[i]) != dir) {
      return WriteFileError(files[i].path, QStringLiteral("同一组文件须在同一个文件夹里"));
    }
    // Hidden, and named as CompleteGroup looks for it when no note says where it goes.
    temporaries[i] = dir + QStringLiteral("/.") + NameOf(targets[i]) + QLatin1String(kNewSuffix);
  }
  const auto removeTemporaries = [&] {
    for (const QString& tmp : temporaries) steps.RemoveQuietly(tmp);
  };
  std::vector<Rename> renames;
  for (size_t i = 0; i < files.size(); ++i) {
    const Status written = steps.WriteTemporary(files[i].path, targets[i], temporaries[i], files[i].data);
    if (!written.ok()) {
      removeTemporaries();
      return written;
    }
    renames.push_back({NameOf(temporaries[i]), NameOf(targets[i])});
  }
  // The note appears by a rename, so it is either absent or complete.
  const QString notePath = dir + u'/' + QLatin1String(kNoteName);
  const QString noteTmp = notePath + QLatin1String(kNewSuffix);
  const QByteArray note = ComposeNote(renames);
  Status status = steps.WriteTemporary(files[0].path, QString(), noteTmp, note);
  if (status.ok()) status = steps.RenameOver(noteTmp, notePath, files[0].path);
  if (!status.ok()) {
    steps.RemoveQuietly(noteTmp);
    removeTemporaries();
    return status;
  }
  steps.SyncDir(dir);
  const Status renamed = FinishRenames(steps, dir, notePath, note);
  if (renamed.ok()) return renamed;
  return Status::Error(
      renamed.message() +
          QStringLiteral("\n这组文件只换上了一部分；新内容已写在同一文件夹里，下次写入或打开这些文件时会先把它们全部换上。"),
      renamed.code());
}

Status CompleteGroup(GroupSteps& steps, const QString& dir) {
  const QString notePath = dir + u'/' + QLatin1String(kNoteName);
  QByteArray note;
  bool exists = false;
  const Status read = steps.ReadNote(notePath, &note, &exists);
  if (!read.ok()) {
    return Status::Error(QStringLiteral("无法完成上次中断的保存：%1").arg(read.message()), read.code());
  }
  if (!exists) {
    // No note: whatever a group write left are temporaries that never replaced anything.
    for (const QString& name : steps.Names(dir)) {
      if (name.startsWith(u'.') && name.endsWith(QLatin1String(kNewSuffix))) {
        steps.RemoveQuietly(dir + u'/' + name);
      }
    }
    return Status::Ok();
  }
  const Status renamed = FinishRenames(steps, dir, notePath, note);
  if (renamed.ok()) return renamed;
  return Status::Error(QStringLiteral("无法完成上次中断的保存：%1").arg(renamed.message()), renamed.code());
}

}  // namespace gm::group
