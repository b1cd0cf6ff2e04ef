// Where the program lives and how its files are found there.
#include "store/folderrules.h"

#include "store/tablenames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "os/env.h"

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
  // Searched in PATH as the shell found it; an empty entry of PATH stands for the current folder
  // to the shell, so it does here.
#ifdef Q_OS_WIN
  const QChar listSeparator = u';';
#else
  const QChar listSeparator = u':';
#endif
  QStringList dirs = QString::fromLocal8Bit(qgetenv("PATH")).split(listSeparator, Qt::KeepEmptyParts);
  for (QString& dir : dirs) {
    if (dir.isEmpty()) dir = QStringLiteral(".");
  }
  const QString found = QStandardPaths::findExecutable(argv0, dirs);
  if (!found.isEmpty()) return QFileInfo(found).absolutePath();
  return QFileInfo(argv0).absolutePath();
}

QStringList DataTableNames() {
  QStringList names;
  for (const char* name : table::kAll) names << QLatin1String(name);
  return names;
}

bool HoldsAnyTable(const QString& folder) {
  Env* env = Env::Default();
  for (const QString& name : DataTableNames()) {
    if (env->Exists(TablePath(folder, name))) return true;
  }
  return false;
}

FolderChoice ChooseDataFolder(const FolderFacts& facts) {
  for (const QString& argument : facts.arguments) {
    // Options belong to the command line; the first other argument is the folder.
    if (argument.startsWith(QLatin1String("--"))) continue;
    return {FolderChoice::Given, QDir::cleanPath(QDir(facts.currentFolder).absoluteFilePath(argument))};
  }
  // The program's folder stays first: a server folder holding the program (or a link to it)
  // works as it always has, wherever it was started from.
  if (facts.programHasTables) return {FolderChoice::Program, facts.programFolder};
  if (facts.currentHasTables) return {FolderChoice::Current, facts.currentFolder};
  return {FolderChoice::Ask, QString()};
}

namespace {

// The names of appDir's entries equal to name but for letter case, name itself left out.
QStringList OtherSpellings(const QString& appDir, const QString& name) {
  QStringList found;
  for (const QString& entry : Env::Default()->EntryNames(appDir)) {
    if (entry != name && entry.compare(name, Qt::CaseInsensitive) == 0) found << entry;
  }
  found.sort();
  return found;
}

}  // namespace

QString ScriptFolder(const QString& appDir) {
  Env* env = Env::Default();
  const QString exact = appDir + QLatin1String(kScriptFolder);
  if (env->Exists(exact)) return exact;
  QStringList folders;
  for (const QString& entry : OtherSpellings(appDir, QLatin1String(kScriptFolder))) {
    if (env->IsDir(appDir + entry)) folders << entry;
  }
  // With two (script and Script) neither is the obvious one; the design's own name is made.
  return folders.size() == 1 ? appDir + folders.first() : exact;
}

Status EnsureScriptFolder(const QString& appDir) {
  Env* env = Env::Default();
  const QString path = ScriptFolder(appDir);
  if (env->Exists(path)) return Status::Ok();
  return env->MakeDir(path);
}

QString TablePath(const QString& appDir, const QString& name) {
  const QString exact = appDir + name;
  if (Env::Default()->Exists(exact)) return exact;
  // Two spellings of one table (Warp.txt and WARP.TXT) leave no way to tell which the server
  // reads; choosing neither is safer than editing the wrong one.
  const QStringList others = OtherSpellings(appDir, name);
  return others.size() == 1 ? appDir + others.first() : exact;
}

QStringList ConflictingSpellings(const QString& appDir, const QString& name) {
  if (Env::Default()->Exists(appDir + name)) return {};
  const QStringList others = OtherSpellings(appDir, name);
  return others.size() > 1 ? others : QStringList();
}

QString MissingTableText(const QString& appDir, const QString& name) {
  const QStringList spellings = ConflictingSpellings(appDir, name);
  if (spellings.isEmpty()) return QStringLiteral("没有%1文件").arg(name);
  return QStringLiteral("有%1共%2个文件，名字只差字母大小写，无法确定服务端用的是哪一个，所以都不使用；"
                        "请删除或改名，只留下一个%3")
      .arg(spellings.join(QStringLiteral("、")))
      .arg(spellings.size())
      .arg(name);
}

QString LoadStatusTip(const QString& appDir, const QStringList& tables) {
  QStringList lines{QStringLiteral("数据文件夹：%1").arg(QDir::toNativeSeparators(appDir))};
  for (const QString& name : tables) {
    if (!Env::Default()->Exists(TablePath(appDir, name))) lines << MissingTableText(appDir, name);
  }
  return lines.join(u'\n');
}

}  // namespace gm
