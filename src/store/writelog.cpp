// Backups of the tables and the undo of this run's writes.
#include "store/writelog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

#include "store/folderrules.h"
#include "os/env.h"
#include "os/paths.h"
#include "base/parallel.h"

namespace gm {

QByteArray ContentHash(QByteArrayView bytes) { return ContentHash(std::vector<QByteArrayView>{bytes}); }

QByteArray ContentHash(const std::vector<QByteArrayView>& pieces) {
  // BLAKE2b of each megabyte, then of those digests and the length: a table of a few hundred
  // megabytes is hashed on all cores in a small part of the time its write takes (BLAKE2b is
  // as sound as SHA-256 for telling whether a file changed, and two to three times as fast).
  constexpr auto kAlgorithm = QCryptographicHash::Blake2b_256;
  constexpr qsizetype kChunk = qsizetype(1) << 20;
  std::vector<qsizetype> starts;  // of each piece in the whole
  qsizetype total = 0;
  for (const QByteArrayView piece : pieces) {
    starts.push_back(total);
    total += piece.size();
  }
  const qsizetype chunks = std::max<qsizetype>(1, (total + kChunk - 1) / kChunk);
  std::vector<QByteArray> digests(static_cast<size_t>(chunks));
  auto hashChunk = [&](qsizetype i) {
    const qsizetype begin = i * kChunk;
    const qsizetype end = std::min(total, begin + kChunk);
    QCryptographicHash hash(kAlgorithm);
    size_t p = size_t(std::upper_bound(starts.begin(), starts.end(), begin) - starts.begin());
    p = p == 0 ? 0 : p - 1;
    for (; p < pieces.size() && starts[p] < end; ++p) {
      const qsizetype from = std::max(begin, starts[p]) - starts[p];
      const qsizetype to = std::min(end, starts[p] + pieces[p].size()) - starts[p];
      if (to > from) hash.addData(pieces[p].sliced(from, to - from));
    }
    digests[size_t(i)] = hash.result();
  };
  RunParts(chunks, hashChunk);
  QCryptographicHash all(kAlgorithm);
  for (const QByteArray& d : digests) all.addData(d);
  all.addData(QByteArray::number(total));
  return all.result();
}

BackupName ParseBackupName(QStringView name) {
  BackupName parsed;
  const auto digits = [](QStringView s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s) {
      if (c < u'0' || c > u'9') return false;
    }
    return true;
  };
  if (!name.endsWith(u".txt")) return parsed;
  const QStringView stem = name.chopped(4);
  // yyyyMMdd-HHmmss-zzz: 19 characters
  if (stem.size() < 19 || !digits(stem.sliced(0, 8)) || stem.at(8) != u'-' ||
      !digits(stem.sliced(9, 6)) || stem.at(15) != u'-' || !digits(stem.sliced(16, 3))) {
    return parsed;
  }
  parsed.stamp = stem.sliced(0, 19).toString();
  const QStringView rest = stem.sliced(19);
  if (rest.startsWith(u"Z-") && digits(rest.sliced(2)) && rest.size() <= 2 + 15) {
    parsed.own = true;
    parsed.number = rest.sliced(2).toLongLong();
  } else if (rest.isEmpty()) {
    parsed.own = parsed.legacy = true;
  } else if (rest.startsWith(u'-') && digits(rest.sliced(1)) && rest.size() <= 1 + 9) {
    parsed.own = parsed.legacy = true;
    parsed.legacyCounter = rest.sliced(1).toLongLong();
  }
  return parsed;
}

bool BackupBefore(const BackupName& a, const BackupName& b) {
  if (a.legacy != b.legacy) return a.legacy;
  if (a.legacy) {
    if (a.stamp != b.stamp) return a.stamp < b.stamp;
    return a.legacyCounter < b.legacyCounter;
  }
  if (a.number != b.number) return a.number < b.number;
  return a.stamp < b.stamp;
}

void WriteLog::SetDataFolder(const QString& appDir) {
  if (appDir == dataFolder_) return;
  dataFolder_ = appDir;
  pending_.clear();
  done_.clear();
}

bool WriteLog::IsTable(const QString& path) const {
  if (dataFolder_.isEmpty() || !path.startsWith(dataFolder_)) return false;
  const QStringView name = QStringView(path).sliced(dataFolder_.size());
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\');
}

QString WriteLog::BackupFolderOf(const QString& path, bool always) const {
  const QString backups = QString::fromUtf8(kBackupFolder);
  if (IsTable(path)) return backups + u'/' + DisplayName(path);
  if (!always || dataFolder_.isEmpty()) return QString();
  // A script: a file directly in the data folder's SCript.
  const QString script = ScriptFolder(dataFolder_) + u'/';
  if (!path.startsWith(script)) return QString();
  const QStringView name = QStringView(path).sliced(script.size());
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) return QString();
  return backups + u'/' + QString::fromUtf8(kScriptBackupFolder) + u'/' + name.toString();
}

QStringList WriteLog::OwnBackups(const QString& relativeDir) const {
  QStringList names;
  if (!env()->OwnList(ScriptFolder(dataFolder_), relativeDir, &names).ok()) return {};
  std::vector<std::pair<BackupName, QString>> own;
  for (const QString& name : names) {
    BackupName parsed = ParseBackupName(name);
    if (parsed.own) own.emplace_back(std::move(parsed), name);
  }
  std::stable_sort(own.begin(), own.end(),
                   [](const auto& a, const auto& b) { return BackupBefore(a.first, b.first); });
  QStringList sorted;
  for (const auto& entry : own) sorted.append(entry.second);
  return sorted;
}

QStringList WriteLog::BackupsOf(const QString& tableName) const {
  if (dataFolder_.isEmpty()) return {};
  return OwnBackups(QString::fromUtf8(kBackupFolder) + u'/' + tableName);
}

Status WriteLog::BeforeWrite(const QString& path, bool exists, const QByteArray& bytes, bool always) {
  const QString relativeDir = BackupFolderOf(path, always);
  if (relativeDir.isEmpty()) return Status::Ok();
  // A new script replaces nothing: nothing to keep, and no step to undo.
  if (!exists && !IsTable(path)) return Status::Ok();
  FileState state;
  state.path = path;
  state.existed = exists;
  if (exists) {
    Env* env = this->env();
    const QString name = DisplayName(path);
    const QString root = ScriptFolder(dataFolder_);
    const auto refused = [&](const Status& why) {
      return Status::Error(
          QStringLiteral("写入“%1”之前要先把它原来的内容备份到%2/%3，但备份没有成功，为安全起见没有写入。\n%4")
              .arg(name, QLatin1String(kScriptFolder), relativeDir, why.message()));
    };
    // A data folder the program never kept anything in gets its SCript now; a write that does
    // not happen takes it back again, so that a failed save leaves the folder as it was.
    state.madeScriptFolder = !env->Exists(root);
    Status status = EnsureScriptFolder(dataFolder_);
    if (!status.ok()) state.madeScriptFolder = false;
    // The folders below SCript must be real ones: a link planted there (by anyone who can write
    // into SCript) would take the backup, and the pruning after it, elsewhere.
    if (status.ok()) status = env->OwnMakeFolders(root, relativeDir, &state.madeFolders);
    if (!status.ok()) {
      RemoveMadeFolders(state);
      return refused(status);
    }
    qint64 next = 1;
    for (const QString& taken : OwnBackups(relativeDir)) {
      const BackupName parsed = ParseBackupName(taken);
      if (!parsed.legacy) next = std::max(next, parsed.number + 1);
    }
    // The table's own mode: a table only its owner may read keeps backups only its owner may read.
    unsigned mode = 0600;
    QFile::Permissions perms = QFileInfo(path).permissions();
    if (perms) {
      mode = 0;
      if (perms & QFile::ReadOwner) mode |= 0400;
      if (perms & QFile::WriteOwner) mode |= 0200;
      if (perms & QFile::ReadGroup) mode |= 0040;
      if (perms & QFile::WriteGroup) mode |= 0020;
      if (perms & QFile::ReadOther) mode |= 0004;
      if (perms & QFile::WriteOther) mode |= 0002;
      mode |= 0600;  // its writer must be able to read it back for undo
    }
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    Env::OwnFile backup;
    for (int attempt = 0;; ++attempt, ++next) {
      backup = {root, relativeDir + u'/' + stamp + QStringLiteral("Z-%1.txt").arg(next, 6, 10, QLatin1Char('0'))};
      status = env->OwnCreate(backup, bytes, mode);
      // Another instance writing into another folder may have taken the name meanwhile.
      if (status.code() != Status::Code::Exists || attempt >= 100) break;
    }
    if (!status.ok()) {
      RemoveMadeFolders(state);
      return refused(status);
    }
    state.backup = backup;
    state.backupHash = ContentHash(bytes);
  }
  pending_.push_back(std::move(state));
  return Status::Ok();
}

void WriteLog::Prune(const QString& relativeDir, const QStringList& keep) {
  // The oldest backups beyond the newest kBackupsKept go; so do the undo steps that needed
  // them, and every step before those, since undo goes back one write after another.
  const QString root = ScriptFolder(dataFolder_);
  QStringList backups = OwnBackups(relativeDir);
  qsizetype excess = backups.size() - kBackupsKept;
  for (qsizetype i = 0; excess > 0 && i < backups.size(); ++i) {
    const QString relative = relativeDir + u'/' + backups.at(i);
    if (keep.contains(relative)) continue;
    if (!env()->OwnRemove({root, relative}).ok()) continue;
    --excess;
    for (size_t w = done_.size(); w-- > 0;) {
      const auto& files = done_[w].files;
      if (std::any_of(files.begin(), files.end(), [&](const FileState& f) {
            return f.existed && f.backup.relative == relative;
          })) {
        done_.erase(done_.begin(), done_.begin() + qsizetype(w) + 1);
        break;
      }
    }
  }
}

void WriteLog::AfterWrite(const QStringList& paths, const std::vector<QByteArray>& newHashes) {
  Write write;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    auto it = std::find_if(pending_.rbegin(), pending_.rend(),
                           [&](const FileState& f) { return f.path == paths.at(i); });
    if (it == pending_.rend()) continue;
    FileState state = *it;
    state.writtenHash = newHashes.at(size_t(i));
    write.files.push_back(std::move(state));
  }
  pending_.clear();
  if (write.files.empty()) return;
  // A restore's own backup prunes nothing: the steps still to undo need theirs.
  if (undoing_) return;
  QStringList made;
  for (const FileState& f : write.files) {
    if (f.existed) made.append(f.backup.relative);
  }
  done_.push_back(write);
  for (const FileState& f : write.files) {
    if (f.existed) Prune(f.backup.relative.left(f.backup.relative.lastIndexOf(u'/')), made);
  }
}

void WriteLog::RemoveMadeFolders(const FileState& f) {
  // Only empty folders go: whatever came into them meanwhile stays, and so do the folders
  // around it.
  Env* env = this->env();
  const QString root = ScriptFolder(dataFolder_);
  for (qsizetype i = f.madeFolders.size(); i-- > 0;) {
    if (!env->OwnRemoveFolder(root, f.madeFolders.at(i)).ok()) return;
  }
  if (f.madeScriptFolder) {
    QString parent = dataFolder_;
    if (parent.endsWith(u'/')) parent.chop(1);
    (void)env->OwnRemoveFolder(parent, DisplayName(root));
  }
}

void WriteLog::Abandon(const std::function<bool(const QString& path, const QByteArray& hash)>& holds) {
  // Latest first: the folders an earlier file's backup made (备份, SCript) are empty only once
  // the later backups in them are gone.
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
    const FileState& f = *it;
    if (!f.existed || !holds(f.path, f.backupHash)) continue;
    if (!env()->OwnRemove(f.backup).ok()) continue;
    RemoveMadeFolders(f);
  }
  pending_.clear();
}

QStringList WriteLog::LastWrite() const {
  QStringList files;
  if (done_.empty()) return files;
  for (const FileState& f : done_.back().files) files.append(f.path);
  return files;
}

const std::vector<WriteLog::FileState>* WriteLog::LastWriteFiles() const {
  return done_.empty() ? nullptr : &done_.back().files;
}

void WriteLog::EndUndo(bool succeeded) {
  undoing_ = false;
  if (succeeded && !done_.empty()) done_.pop_back();
}

}  // namespace gm
