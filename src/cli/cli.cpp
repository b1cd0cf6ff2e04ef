/*
 * Decides from the arguments what the program is to do and carries out the part that needs no
 * window. ParseCommandLine only sorts the arguments into a CommandLine; RunCommandLine acts on it,
 * answering help, version and wrong usage at once, returning nothing for the desktop program, and
 * otherwise settling which folder to check. Check then runs CheckFolder, writes the problems to
 * stdout and the summary and failures to stderr, and its result becomes the exit status. The
 * prefix put before file names comes from ShownFolder and is kept apart from the folder that is
 * opened.
 */
#include "cli/cli.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <new>

#include "base/parallel.h"
#include "store/folderrules.h"
#include "check/check.h"
#include "cli/console.h"
#include "cli/problemjson.h"

namespace gm {

namespace {

void Put(std::FILE* stream, const QString& text) { PutText(stream, text); }

// The limit shown in the text is filled in from kListedPerKind. The exit codes are typed out by
// hand, so a change to the kCheck constants has to be repeated here.
QString Usage() {
  return QStringLiteral(
      "用法：\n"
      "  gmscribe [文件夹]           打开桌面程序，使用给出的服务端数据文件夹；不给时用程序\n"
      "                              所在的文件夹，那里没有表格而当前文件夹有时用当前文件夹，\n"
      "                              都没有时询问\n"
      "  gmscribe --check [文件夹]   检查服务端数据，不需要图形界面；不给文件夹时的选法同上，\n"
      "                              只是不询问\n"
      "  gmscribe --check --format json [文件夹]\n"
      "                              同上，每个问题输出一行JSON（JSON Lines）\n"
      "  gmscribe --help             显示本说明\n"
      "  gmscribe --version          显示版本\n"
      "\n"
      "--check 每个问题输出一行（UTF-8，标准输出），格式为“文件:行: 错误|提示: 说明”，\n"
      "文件名前是命令行上给出的文件夹；--format json 时每行是一个对象：\n"
      "{\"file\",\"line\",\"severity\":\"error|notice\",\"kind\",\"kindName\",\"message\",\"ids\"}，\n"
      "汇总输出到标准错误；每个表格每类问题最多列出%1个，其余的只计数。\n"
      "退出码：0 没有错误，1 有错误，2 无法读取文件夹或其中没有任何表格，\n"
      "3 内存不足，检查没有做完（列出的问题属实）。\n")
      .arg(kListedPerKind);
}

int Check(const QString& folder, const QString& shown, bool json) {
  KeepFreedMemoryForReuse();
  try {
    // The command line's one server folder; the check only reads it.
    const ServerFolder server(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString& appDir = server.path();
    const CheckResult result = CheckFolder(server);
    // A failed check ends here with nothing on stdout. Running out of memory is let through, so
    // that the problems found up to then are still printed before status 3 is returned.
    if (!result.status.ok() && !result.outOfMemory) {
      Put(stderr, QStringLiteral("gmscribe: %1\n").arg(result.status.message()));
      return kCheckNoFolder;
    }
    for (const Problem& p : result.problems) {
      Put(stdout, (json ? ProblemJson(p, shown) : ProblemLine(p, shown)) + u'\n');
    }
    // stdout is buffered; flushing it first keeps the summary below the problems when both streams
    // go to one terminal or file.
    std::fflush(stdout);
    // Both texts go in with one arg call. Chained calls would also fill a "%2" that belongs to the
    // folder's own name.
    Put(stderr, QStringLiteral("%1：%2\n").arg(QDir::toNativeSeparators(appDir),
                                               SummaryText(result.problems)));
    // Tested before the errors are counted: an unfinished check gives 3 even when errors were
    // found.
    if (result.outOfMemory) {
      Put(stderr, QStringLiteral("gmscribe: %1\n").arg(CheckOutOfMemoryText()));
      return kCheckOutOfMemory;
    }
    return result.errors() > 0 ? kCheckErrors : kCheckClean;
  } catch (const std::bad_alloc&) {
    // Printing what was found needs memory too; this needs none.
    std::fflush(stdout);
    std::fputs("gmscribe: 内存不足，检查没有做完。\n", stderr);
    return kCheckOutOfMemory;
  }
}

// The options Qt takes from the command line for itself (QGuiApplication, QApplication and the
// X11 platform), which worked before this program had options of its own: name and whether it
// takes a value.
struct QtOption {
  const char* name;
  bool value;
};
// The flag decides what becomes of the next argument. In "--check -platform offscreen data", true
// makes "offscreen" the option's value and leaves one folder; with false it would count as a
// second folder and the command line would be refused.
constexpr QtOption kQtOptions[] = {
    {"platform", true},      {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},        {"qmljsdebugger", true},      {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},       {"geometry", true},
    {"title", true},         {"icon", true},               {"session", true},
    {"display", true},       {"name", true},               {"visual", true},
    {"style", true},         {"stylesheet", true},         {"reverse", false},
    {"testability", false},  {"sync", false},              {"widgetcount", false},
    {"nograb", false},       {"dograb", false},
};

// The option named in one of QCommandLineParser's own error texts ("Missing value after
// '-platform'."), for a message in Chinese.
QString QuotedName(const QString& errorText) {
  // From the first apostrophe to the last, so "Missing value after '-platform'." gives
  // "-platform". With fewer than two apostrophes the whole text is returned.
  const qsizetype from = errorText.indexOf(u'\'');
  const qsizetype to = errorText.lastIndexOf(u'\'');
  return from >= 0 && to > from ? errorText.mid(from + 1, to - from - 1) : errorText;
}

}  // namespace

// Uses parse(), which reports failure to the caller, and not process(), which would print and end
// the program by itself. The kind stays Desktop unless something below changes it.
CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's options are written with one dash (-platform offscreen), so one dash starts a long
  // option here too; -h and -v are then options of their own names.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption check(QStringLiteral("check"));
  const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("format"));
  const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
  const QCommandLineOption version(QStringList{QStringLiteral("version"), QStringLiteral("v")});
  parser.addOption(check);
  parser.addOption(format);
  parser.addOption(help);
  parser.addOption(version);
  for (const QtOption& o : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(o.name));
    // A value name that is not empty is what makes the parser expect a value.
    if (o.value) option.setValueName(QStringLiteral("value"));
    parser.addOption(option);
  }
  CommandLine line;
  if (!parser.parse(arguments)) {
    line.kind = CommandLine::Wrong;
    const QStringList unknown = parser.unknownOptionNames();
    // Qt's own wording, English as long as no translation is loaded. The branches below match its
    // beginning; other wording falls to the last one, which quotes it whole.
    const QString errorText = parser.errorText();
    if (!unknown.isEmpty()) {
      // Shown as typed: the first argument that is this option.
      QString typed = unknown.constFirst();
      for (const QString& a : arguments.mid(1)) {
        // Qt reports the bare name, so the dashes and any "=value" are cut off before comparing:
        // "--chek=1" becomes "chek", and the message then shows "--chek=1".
        if (a.startsWith(u'-') && a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1)
                                      .section(u'=', 0, 0) == unknown.constFirst()) {
          typed = a;
          break;
        }
      }
      line.error = QStringLiteral("没有“%1”这个选项").arg(typed);
    } else if (errorText.startsWith(QLatin1String("Missing value"))) {
      line.error = QStringLiteral("选项“%1”后面少了它的值").arg(QuotedName(errorText));
    } else if (errorText.startsWith(QLatin1String("Unexpected value"))) {
      line.error = QStringLiteral("选项“%1”不带值").arg(QuotedName(errorText));
    } else {
      line.error = QStringLiteral("命令行有误（%1）").arg(errorText);
    }
    return line;
  }
  line.folders = parser.positionalArguments();
  // Help wins over version, and version over check. Only the check branch limits the number of
  // folders, so "--help a b" still shows the help.
  if (parser.isSet(help)) {
    line.kind = CommandLine::Help;
  } else if (parser.isSet(version)) {
    line.kind = CommandLine::Version;
  } else if (parser.isSet(check)) {
    line.kind = CommandLine::Check;
    if (line.folders.size() > 1) {
      line.kind = CommandLine::Wrong;
      line.error = QStringLiteral("--check 只接受一个文件夹参数");
    }
  }
  // A line already found wrong keeps its first message.
  if (parser.isSet(format) && line.kind != CommandLine::Wrong) {
    const QString value = parser.value(format);
    // Wrong is excluded above, so this holds for Desktop alone.
    if (line.kind != CommandLine::Check && line.kind != CommandLine::Help &&
        line.kind != CommandLine::Version) {
      line.kind = CommandLine::Wrong;
      line.error = QStringLiteral("选项“--format”只用于 --check");
    } else if (value == QLatin1String("json")) {
      line.json = true;
    } else if (value != QLatin1String("text")) {
      // Reached with --help and --version too: "--help --format xml" is refused. The comparison is
      // case-sensitive, so "JSON" is refused as well.
      line.kind = CommandLine::Wrong;
      line.error = QStringLiteral("选项“--format”只接受 text 或 json，不接受“%1”").arg(value);
    }
  }
  return line;
}

std::optional<int> RunCommandLine(int argc, char** argv) {
  const QStringList arguments = ProgramArguments(argc, argv);
  const CommandLine line = ParseCommandLine(arguments);
  switch (line.kind) {
    case CommandLine::Desktop:
      // No application object exists yet, which leaves the caller free to create its own; Qt
      // allows one at a time.
      return std::nullopt;
    case CommandLine::Wrong:
      Put(stderr, QStringLiteral("gmscribe：%1。\n\n").arg(line.error) + Usage());
      return kCheckNoFolder;
    case CommandLine::Help:
      Put(stdout, Usage());
      return 0;
    case CommandLine::Version:
      Put(stdout, QStringLiteral("gmscribe %1\n").arg(QStringLiteral(GMSCRIBE_VERSION)));
      return 0;
    case CommandLine::Check:
      break;
  }

  // Keeps a reference to argc, here the parameter, which outlives it. It stays alive until Check
  // has returned.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("gmscribe"));
  if (!line.folders.isEmpty()) {
    const QString given = line.folders.constFirst();
    return Check(given, ShownFolder(given, given, QDir::currentPath()), line.json);
  }
  // The folder the desktop program would use, without its question.
  FolderFacts facts;
  // value(0) gives an empty string, where an index would fail, if there are no arguments at all.
  facts.programFolder = QDir::cleanPath(ProgramFolder(arguments.value(0)));
  facts.programHasTables = HoldsAnyTable(ResolveAppDir(facts.programFolder));
  facts.currentFolder = QDir::currentPath();
  facts.currentHasTables = HoldsAnyTable(ResolveAppDir(facts.currentFolder));
  const FolderChoice choice = ChooseDataFolder(facts);
  // Nobody can be asked here, so both folders are named and the status is the one for an unusable
  // folder.
  if (choice.kind == FolderChoice::Ask) {
    Put(stderr, QStringLiteral("gmscribe: 程序所在的文件夹（%1）和当前文件夹（%2）里都没有服务端的表格，"
                               "请给出数据文件夹：gmscribe --check 文件夹\n")
                    .arg(QDir::toNativeSeparators(facts.programFolder),
                         QDir::toNativeSeparators(facts.currentFolder)));
    return kCheckNoFolder;
  }
  // The empty first argument tells ShownFolder that the folder was taken by default.
  return Check(choice.folder, ShownFolder(QString(), choice.folder, facts.currentFolder), line.json);
}

QString ShownFolder(const QString& given, const QString& chosen, const QString& currentFolder) {
  QString folder = given;
  // Cleaning both paths lets "/srv/a/" and "/srv/a" count as the same folder.
  if (folder.isEmpty()) {
    // The current folder: the names alone open from where the check was started.
    if (QDir::cleanPath(chosen) == QDir::cleanPath(currentFolder)) return QString();
    // On Windows "D:/srv" becomes "D:\srv" here, so the separator added at the end is a "\" too.
    folder = QDir::toNativeSeparators(chosen);
  }
  if (folder.endsWith(u'/') || folder.endsWith(QDir::separator())) return folder;
  // The separator the folder is spelt with: "data" and "C:/srv" stay with "/", which Windows
  // takes too; "C:\srv" gets a "\".
  return folder + (folder.contains(QDir::separator()) ? QDir::separator() : QChar(u'/'));
}

}  // namespace gm
