// Where the program lives and how its files are found there.
#include "app/appdir.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "app/env.h"

namespace gm {

namespace {

bool HasSeparator(const QString& path) {
#ifdef Q_OS_WIN
  return path.contains(u'/') || path.contains(u'\\');
#else
  return path.contains(u'/');
#endif
}

}  // namespace

QString ResolveAppDir(const QString& folder, QChar separator) {
  // An empty folder would otherwise become the root of the file system; it means "here".
  if (folder.isEmpty()) return QStringLiteral(".") + separator;
  if (folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
  return folder + separator;
}

QString ProgramFolder(const QString& argv0) {
  if (argv0.isEmpty()) return QDir::currentPath();
  // absolutePath() works on the name as given: a link to the program is not resolved, so a
  // link placed in the server's folder makes that folder the program's.
  if (HasSeparator(argv0)) return QFileInfo(argv0).absolutePath();
#ifdef Q_OS_WIN
  const QChar listSeparator = u';';
#else
  const QChar listSeparator = u':';
#endif
  const QStringList dirs =
      QString::fromLocal8Bit(qgetenv("PATH")).split(listSeparator, Qt::KeepEmptyParts);
  for (const QString& dir : dirs) {
    // An empty PATH entry stands for the current folder.
    const QString candidate = (dir.isEmpty() ? QStringLiteral(".") : dir) + u'/' + argv0;
    const QFileInfo info(candidate);
    if (info.isFile() && info.isExecutable()) return info.absolutePath();
  }
  return QFileInfo(argv0).absolutePath();
}

Status EnsureScriptFolder(const QString& appDir) {
  Env* env = Env::Default();
  const QString path = appDir + QLatin1String(kScriptFolder);
  if (env->Exists(path)) return Status::Ok();
  return env->MakeDir(path);
}

QString TablePath(const QString& appDir, const QString& name) {
  Env* env = Env::Default();
  const QString exact = appDir + name;
  if (env->Exists(exact)) return exact;
  QString found;
  int matches = 0;
  for (const QString& entry : env->EntryNames(appDir)) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) {
      found = entry;
      ++matches;
    }
  }
  // Two spellings of one table (Warp.txt and WARP.TXT) leave no way to tell which the server
  // reads; choosing neither is safer than editing the wrong one.
  return matches == 1 ? appDir + found : exact;
}

}  // namespace gm
