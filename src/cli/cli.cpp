#include "cli/cli.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <new>

#include "store/folderrules.h"
#include "check/check.h"

namespace gm {

namespace {

void Put(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString Usage() {
  return QStringLiteral(
      "用法：\n"
      "  gmscribe [文件夹]           打开桌面程序，使用给出的服务端数据文件夹；不给时用程序\n"
      "                              所在的文件夹，那里没有表格而当前文件夹有时用当前文件夹，\n"
      "                              都没有时询问\n"
      "  gmscribe --check [文件夹]   检查服务端数据，不需要图形界面；不给文件夹时的选法同上，\n"
      "                              只是不询问\n"
      "  gmscribe --help             显示本说明\n"
      "  gmscribe --version          显示版本\n"
      "\n"
      "--check 每个问题输出一行（UTF-8，标准输出），格式为“文件:行: 错误|提示: 说明”，\n"
      "汇总输出到标准错误；每个表格每类问题最多列出%1个，其余的只计数。\n"
      "退出码：0 没有错误，1 有错误，2 无法读取文件夹或其中没有任何表格，\n"
      "3 内存不足，检查没有做完（列出的问题属实）。\n")
      .arg(kListedPerKind);
}

int Check(const QString& folder) {
  try {
    const QString appDir = ResolveAppDir(folder);
    const CheckResult result = CheckFolder(appDir);
    if (!result.status.ok() && !result.outOfMemory) {
      Put(stderr, QStringLiteral("gmscribe: %1\n").arg(result.status.message()));
      return kCheckNoFolder;
    }
    for (const Problem& p : result.problems) Put(stdout, ProblemLine(p) + u'\n');
    std::fflush(stdout);
    Put(stderr, QStringLiteral("%1：%2\n").arg(QDir::toNativeSeparators(appDir),
                                               SummaryText(result.problems)));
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

}  // namespace

std::optional<int> RunCommandLine(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const QString first = QString::fromLocal8Bit(argv[1]);
  const bool check = first == QLatin1String("--check");
  const bool help = first == QLatin1String("--help") || first == QLatin1String("-h");
  const bool version = first == QLatin1String("--version") || first == QLatin1String("-v");
  if (!check && !help && !version) return std::nullopt;

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("gmscribe"));
  QStringList rest;
  for (int i = 2; i < argc; ++i) rest << QString::fromLocal8Bit(argv[i]);

  if (help) {
    Put(stdout, Usage());
    return 0;
  }
  if (version) {
    Put(stdout, QStringLiteral("gmscribe %1\n").arg(QStringLiteral(GMSCRIBE_VERSION)));
    return 0;
  }
  if (rest.size() > 1 || (rest.size() == 1 && rest[0].startsWith(u'-') && rest[0] != u'-')) {
    Put(stderr, QStringLiteral("gmscribe: --check 只接受一个文件夹参数\n\n") + Usage());
    return kCheckNoFolder;
  }
  if (!rest.isEmpty()) return Check(rest[0]);
  // The folder the desktop program would use, without its question.
  FolderFacts facts;
  facts.programFolder = QDir::cleanPath(ProgramFolder(QString::fromLocal8Bit(argv[0])));
  facts.programHasTables = HoldsAnyTable(ResolveAppDir(facts.programFolder));
  facts.currentFolder = QDir::currentPath();
  facts.currentHasTables = HoldsAnyTable(ResolveAppDir(facts.currentFolder));
  const FolderChoice choice = ChooseDataFolder(facts);
  if (choice.kind == FolderChoice::Ask) {
    Put(stderr, QStringLiteral("gmscribe: 程序所在的文件夹（%1）和当前文件夹（%2）里都没有服务端的表格，"
                               "请给出数据文件夹：gmscribe --check 文件夹\n")
                    .arg(QDir::toNativeSeparators(facts.programFolder),
                         QDir::toNativeSeparators(facts.currentFolder)));
    return kCheckNoFolder;
  }
  return Check(choice.folder);
}

}  // namespace gm
