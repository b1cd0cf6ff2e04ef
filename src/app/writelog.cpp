// Backups of the tables and the undo of this run's writes.
#include "app/writelog.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>

#include "app/appdir.h"
#include "app/env.h"
#include "app/gbktext.h"
#include "app/parallel.h"

namespace gm {

namespace {

Status MakeDirIfMissing(Env* env, const QString& path) {
  if (env->IsDir(path)) return Status::Ok();
  return env->MakeDir(path);
}

QString Changed(const QString& path) {
  return QStringLiteral("文件“%1”在上次写入之后又被改动过，已不是本程序写入的内容，为免丢掉这些改动，没有撤销。")
      .arg(DisplayName(path));
}

}  // namespace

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

WriteLog& WriteLog::Get() {
  static WriteLog log;
  return log;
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

QString WriteLog::BackupDir(const QString& tableName) const {
  return ScriptFolder(dataFolder_) + u'/' + QString::fromUtf8(kBackupFolder) + u'/' + tableName;
}

QStringList WriteLog::BackupsOf(const QString& tableName) const {
  QStringList names = Env::Default()->EntryNames(BackupDir(tableName));
  names.sort();
  return names;
}

Status WriteLog::BeforeWrite(const QString& path, bool exists, const QByteArray& bytes,
                             Env::Source* source) {
  if (!IsTable(path)) return Status::Ok();
  FileState state;
  state.path = path;
  state.existed = exists;
  if (exists) {
    Env* env = Env::Default();
    const QString name = DisplayName(path);
    const QString script = ScriptFolder(dataFolder_);
    const QString dir = BackupDir(name);
    Status status = MakeDirIfMissing(env, script);
    if (status.ok()) status = MakeDirIfMissing(env, script + u'/' + QString::fromUtf8(kBackupFolder));
    if (status.ok()) status = MakeDirIfMissing(env, dir);
    // Names sort as they were made: two writes within one millisecond get a counter.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString backup = dir + u'/' + stamp + QStringLiteral(".txt");
    for (int n = 2; status.ok() && env->Exists(backup); ++n) {
      backup = dir + u'/' + stamp + QStringLiteral("-%1.txt").arg(n);
    }
    if (status.ok()) {
      status = source ? env->WriteAtomicPieces(backup, {QByteArrayView(bytes)}, source)
                      : env->WriteAtomic(backup, bytes);
    }
    if (!status.ok()) {
      return Status::Error(
          QStringLiteral("写入“%1”之前要先把它原来的内容备份到%2/%3，但备份没有成功，为安全起见没有写入。\n%4")
              .arg(name, QLatin1String(kScriptFolder), QString::fromUtf8(kBackupFolder),
                   status.message()));
    }
    state.backup = backup;
    // The oldest backups beyond the newest kBackupsKept go; so do the undo steps that needed
    // them, and every step before those, since undo goes back one write after another. A
    // restore's own backup prunes nothing: the steps still to undo need theirs.
    const QStringList kept = undoing_ ? QStringList() : BackupsOf(name);
    for (qsizetype i = 0; i + kBackupsKept < kept.size(); ++i) {
      const QString old = dir + u'/' + kept.at(i);
      env->Remove(old);
      for (size_t w = done_.size(); w-- > 0;) {
        const auto& files = done_[w].files;
        if (std::any_of(files.begin(), files.end(), [&](const FileState& f) { return f.backup == old; })) {
          done_.erase(done_.begin(), done_.begin() + qsizetype(w) + 1);
          break;
        }
      }
    }
  }
  pending_.push_back(std::move(state));
  return Status::Ok();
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
  if (!write.files.empty() && !undoing_) done_.push_back(std::move(write));
}

QStringList WriteLog::LastWrite() const {
  QStringList files;
  if (done_.empty()) return files;
  for (const FileState& f : done_.back().files) files.append(f.path);
  return files;
}

Status WriteLog::UndoLast() {
  if (done_.empty()) {
    return Status::Error(QStringLiteral("本次运行中还没有写入过服务端的文件，没有可以撤销的写入。"));
  }
  const Write last = done_.back();
  Env* env = Env::Default();
  undoing_ = true;
  struct Reset {
    bool* flag;
    ~Reset() { *flag = false; }
  } reset{&undoing_};

  // Files the write changed get their old bytes back, together, after a check under the lock
  // that each still holds exactly what was written.
  QStringList paths;
  std::vector<QByteArray> olds;
  std::vector<QByteArray> hashes;
  for (const FileState& f : last.files) {
    if (!f.existed) continue;
    QByteArray old;
    const Status read = env->ReadAll(f.backup, &old);
    if (!read.ok()) {
      return Status::Error(QStringLiteral("找不到“%1”写入前的备份，无法撤销。\n%2")
                               .arg(DisplayName(f.path), read.message()));
    }
    paths.append(f.path);
    olds.push_back(std::move(old));
    hashes.push_back(f.writtenHash);
  }
  // Files the write created are taken away; checked first, so that nothing is half undone.
  for (const FileState& f : last.files) {
    if (f.existed) continue;
    QByteArray now;
    if (!env->Exists(f.path) || !env->ReadAll(f.path, &now).ok() || ContentHash(now) != f.writtenHash) {
      return Status::Error(Changed(f.path));
    }
  }
  if (!paths.isEmpty()) {
    const Status restored =
        RewriteFiles(paths, [&](const std::vector<CurrentFile>& now, std::vector<Composed>* next) {
          for (size_t i = 0; i < now.size(); ++i) {
            if (!now[i].exists || ContentHash(now[i].text.bytes) != hashes[i]) {
              return Status::Error(Changed(now[i].path));
            }
          }
          for (const QByteArray& old : olds) next->push_back({old, DetectStyle(old).encoding});
          return Status::Ok();
        });
    if (!restored.ok()) return restored;
  }
  for (const FileState& f : last.files) {
    if (f.existed) continue;
    const Status removed = RemoveFile(f.path, f.writtenHash);
    if (!removed.ok()) return removed;
  }
  done_.pop_back();
  return Status::Ok();
}

}  // namespace gm
