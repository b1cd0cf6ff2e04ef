/*
 * Serves file calls from one hash of full path to bytes. Folders are not stored: one exists when
 * some path starts with its name, which is why MakeDir records nothing. Writes take effect at once
 * and report success, while ReadAll fails for an unknown path.
 */
#include "memenv.h"

namespace gm {

bool MemEnv::Exists(const QString& path) { return files_.contains(path) || IsDir(path); }

bool MemEnv::IsDir(const QString& path) {
  // The closing slash keeps "/fuzz/a" from matching a file such as "/fuzz/ab.txt".
  QString prefix = path.endsWith(u'/') ? path : path + u'/';
  for (auto it = files_.cbegin(); it != files_.cend(); ++it)
    if (it.key().startsWith(prefix)) return true;
  // The harness folder exists even while no file is stored, spelled "/fuzz" or "/fuzz/".
  return path == QLatin1String(kFuzzAppDir) || path + u'/' == QLatin1String(kFuzzAppDir);
}

QStringList MemEnv::EntryNames(const QString& dir) {
  QString prefix = dir.endsWith(u'/') ? dir : dir + u'/';
  QStringList names;
  for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
    if (!it.key().startsWith(prefix)) continue;
    const QString rest = it.key().mid(prefix.size());
    // Under "/fuzz/", the path "/fuzz/x/a.txt" yields "x", once however many files lie below it.
    // QHash keeps no order, so neither do the names.
    const QString first = rest.section(u'/', 0, 0);
    if (!names.contains(first)) names.append(first);
  }
  return names;
}

Status MemEnv::ReadAll(const QString& path, QByteArray* out) {
  auto it = files_.constFind(path);
  if (it == files_.cend()) return Status::Error(QStringLiteral("无法读取文件“%1”").arg(path));
  *out = it.value();
  return Status::Ok();
}

Status MemEnv::ReadPieces(const QString& path, qsizetype pieceSize,
                          const std::function<bool(QByteArrayView piece)>& consume) {
  return ReadPiecesFromReadAll(path, piece > 0 ? piece : pieceSize, consume);
}

Status MemEnv::WriteAtomic(const QString& path, const QByteArray& data) {
  files_[path] = data;
  return Status::Ok();
}

Status MemEnv::WriteAtomicGroup(const std::vector<Replacement>& files) {
  for (const Replacement& file : files) files_[file.path] = file.data;
  return Status::Ok();
}

Status MemEnv::Append(const QString& path, const QByteArray& data) {
  files_[path] += data;
  return Status::Ok();
}

Status MemEnv::MakeDir(const QString&) { return Status::Ok(); }

MemEnv& FuzzEnv() {
  // Created once and never deleted, because Env keeps the pointer as its default; the Reset below
  // runs on each call.
  static MemEnv* env = [] {
    auto* e = new MemEnv;
    Env::SetDefaultForTesting(e);
    return e;
  }();
  env->Reset();
  return *env;
}

}  // namespace gm
