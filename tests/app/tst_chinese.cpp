// The interface is Chinese whatever the machine's locale: servers, containers and WSL often
// have LANG unset, C or C.UTF-8. ctest runs this binary under each of them; the program's start
// (UseChineseLocale before the application, UseChineseTexts after) is repeated in main below.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "ui/dialogs.h"
#include "ui/frame.h"

using namespace gm;

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

const char* const kLocaleVariables[] = {"LC_ALL",         "LC_CTYPE",   "LC_NUMERIC", "LC_TIME",
                                        "LC_MONETARY",    "LC_MESSAGES", "LC_MEASUREMENT",
                                        "LC_COLLATE",     "LANG",        "LANGUAGE"};

std::map<std::string, std::optional<QByteArray>> LocaleEnvironment() {
  std::map<std::string, std::optional<QByteArray>> seen;
  for (const char* name : kLocaleVariables) {
    seen[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
  }
  return seen;
}

std::map<std::string, std::optional<QByteArray>> g_environmentAtStart;

// The child started by fontNoticeSaysItInEnglishToo sees no font at all.
const char kNoFontsChild[] = "GMSCRIBE_TEST_NO_FONTS";

}  // namespace

class ChineseTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (qEnvironmentVariableIsSet(kNoFontsChild) &&
        QTest::currentTestFunction() != QByteArray("fontNoticeSaysItInEnglishToo")) {
      QSKIP("the child without fonts runs the font notice only");
    }
  }

  void localeIsChineseAndTheUsersEnvironmentStays() {
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QCOMPARE(QLocale::system().name(), QStringLiteral("zh_CN"));
    QCOMPARE(QLocale().toString(QDate(2027, 1, 2), QLocale::LongFormat).left(5), U("2027年"));
    // What the user set is still there, for the C library and for what the program starts.
    QVERIFY(LocaleEnvironment() == g_environmentAtStart);
    const QByteArray now = std::setlocale(LC_ALL, nullptr);
    QCOMPARE(QByteArray(std::setlocale(LC_ALL, "")), now);
  }

  // Qt's own file dialog, as the script's open (Ctrl+O) shows it: Chinese names read from the
  // disk, and sizes, dates and kinds in Chinese. Under C it said "3 bytes", "Folder" and
  // "2 Jan 2027 22:56:47".
  void fileDialogShowsChineseNamesSizesAndDates() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(U("子文件夹")));
    QFile script(dir.filePath(U("传送.txt")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    QCOMPARE(script.write("abc"), qint64(3));
    script.close();
    QFileDialog dialog(nullptr, U("打开脚本"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QModelIndex root = model->index(dir.path());
    QTRY_COMPARE(model->rowCount(root), 2);
    QMap<QString, QStringList> rows;
    for (int r = 0; r < 2; ++r) {
      QStringList columns;
      for (int c = 0; c < 4; ++c) columns << model->index(r, c, root).data().toString();
      rows[columns[0]] = columns;
    }
    QVERIFY2(rows.contains(U("传送.txt")) && rows.contains(U("子文件夹")), qPrintable(rows.keys().join(u',')));
    QCOMPARE(rows[U("传送.txt")][1], U("3 字节"));
    QCOMPARE(rows[U("子文件夹")][2], U("文件夹"));
    const QDateTime written = QFileInfo(script.fileName()).lastModified();
    QCOMPARE(rows[U("传送.txt")][3], QLocale(QLocale::Chinese, QLocale::China).toString(written, QLocale::ShortFormat));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), U("修改日期"));
  }

  // Qt 6 writes file names as UTF-8 whatever the locale, and reads them so: a folder and a file
  // named in Chinese keep their names on the disk.
  void chineseFileNamesAreUtf8OnDisk() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(U("服务端")));
    QFile file(dir.filePath(U("服务端/传送.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList names;
    DIR* d = ::opendir(QFile::encodeName(dir.filePath(U("服务端"))).constData());
    QVERIFY(d);
    while (dirent* e = ::readdir(d)) names << QString::fromLatin1(QByteArray(e->d_name).toHex());
    ::closedir(d);
    QVERIFY2(names.contains(QString::fromLatin1(QByteArray("传送.txt").toHex())), qPrintable(names.join(u' ')));
    QVERIFY(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(U("服务端")));
  }

  // Without any font for Chinese the notice is all boxes but its ASCII: it says it in English
  // too, and names the package and the command.
  void fontNoticeSaysItInEnglishToo() {
    if (!qEnvironmentVariableIsSet(kNoFontsChild)) {
      QTemporaryDir dir;
      QVERIFY(QDir(dir.path()).mkdir("fonts") && QDir(dir.path()).mkdir("cache"));
      QFile conf(dir.filePath("fonts.conf"));
      QVERIFY(conf.open(QIODevice::WriteOnly));
      conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
                 QFile::encodeName(dir.filePath("fonts")) + "</dir>\n<cachedir>" +
                 QFile::encodeName(dir.filePath("cache")) + "</cachedir>\n</fontconfig>\n");
      conf.close();
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("FONTCONFIG_FILE", conf.fileName());
      env.insert(kNoFontsChild, "1");
      env.insert("QT_QPA_PLATFORM", "offscreen");
      child.setProcessEnvironment(env);
      child.start(QCoreApplication::applicationFilePath(), {"fontNoticeSaysItInEnglishToo"});
      QVERIFY(child.waitForFinished(60000));
      const QString out = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
      QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
      QVERIFY2(out.contains("gmscribe: ") && out.contains("No font for Simplified Chinese"), qPrintable(out));
      return;
    }
    QVERIFY2(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
             "the child still finds a font for Chinese");
    Dialogs::SetTestMode(true);
    QVERIFY(!CheckChineseFont());
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    const QString text = shown[0].text;
    QVERIFY2(text.contains(U("没有找到能显示简体中文的字体")), qPrintable(text));
    QStringList english;
    for (const QString& line : text.split(u'\n')) {
      bool ascii = true;
      for (QChar c : line) ascii = ascii && c.unicode() < 0x80;
      if (ascii && !line.isEmpty()) english << line;
    }
    const QString readable = english.join(u'\n');
    QVERIFY2(readable.contains("No font for Simplified Chinese is installed"), qPrintable(readable));
    QVERIFY2(readable.contains("fonts-noto-cjk") && readable.contains("sudo apt install fonts-noto-cjk"),
             qPrintable(readable));
  }
};

int main(int argc, char** argv) {
  g_environmentAtStart = LocaleEnvironment();
  UseChineseLocale();
  QApplication app(argc, argv);
  UseChineseTexts(app);
  ChineseTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_chinese.moc"
