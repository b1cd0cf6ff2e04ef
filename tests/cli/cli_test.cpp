// The command line: what each form of it asks for, and that a mistyped option is refused in
// Chinese before anything looks for a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "cli/cli.h"

namespace gm {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

TEST(CommandLine, WhatEachFormAsksFor) {
  const struct {
    QStringList args;
    CommandLine::Kind kind;
    QStringList folders;
    const char* error;  // a part of the message, for Wrong
  } cases[] = {
      {{}, CommandLine::Desktop, {}, ""},
      {{"/srv/gmsv/data"}, CommandLine::Desktop, {"/srv/gmsv/data"}, ""},
      {{U("数据")}, CommandLine::Desktop, {U("数据")}, ""},
      {{"-"}, CommandLine::Desktop, {"-"}, ""},
      // After "--" a name that starts with a dash is a folder.
      {{"--", "-data"}, CommandLine::Desktop, {"-data"}, ""},
      // Qt's own options, with their values, are no folders and no mistakes.
      {{"-platform", "offscreen", "/srv"}, CommandLine::Desktop, {"/srv"}, ""},
      {{"-style", "Fusion", "-reverse"}, CommandLine::Desktop, {}, ""},
      {{"--platform", "xcb", "-display", ":1", "-qwindowgeometry", "800x600"}, CommandLine::Desktop, {}, ""},
      {{"-qmljsdebugger=port:1234"}, CommandLine::Desktop, {}, ""},
      {{"--check"}, CommandLine::Check, {}, ""},
      {{"--check", "/srv"}, CommandLine::Check, {"/srv"}, ""},
      {{"--check", "-"}, CommandLine::Check, {"-"}, ""},
      {{"--help"}, CommandLine::Help, {}, ""},
      {{"-h"}, CommandLine::Help, {}, ""},
      {{"--version"}, CommandLine::Version, {}, ""},
      {{"-v"}, CommandLine::Version, {}, ""},
      {{"--chek", "/srv"}, CommandLine::Wrong, {}, "没有“--chek”这个选项"},
      {{"/srv", "--no-such-option"}, CommandLine::Wrong, {}, "没有“--no-such-option”这个选项"},
      {{"-x"}, CommandLine::Wrong, {}, "没有“-x”这个选项"},
      {{"--check", "--bogus=1"}, CommandLine::Wrong, {}, "没有“--bogus=1”这个选项"},
      {{"--check", "a", "b"}, CommandLine::Wrong, {}, "--check 只接受一个文件夹参数"},
      {{"--check=/srv"}, CommandLine::Wrong, {}, "选项“--check”不带值"},
      {{"-platform"}, CommandLine::Wrong, {}, "选项“-platform”后面少了它的值"},
      {{"--check", "--format", "json", "/srv"}, CommandLine::Check, {"/srv"}, ""},
      {{"--check", "--format=text"}, CommandLine::Check, {}, ""},
      {{"--check", "--format", "xml"}, CommandLine::Wrong, {}, "只接受 text 或 json，不接受“xml”"},
      {{"--check", "--format"}, CommandLine::Wrong, {}, "选项“--format”后面少了它的值"},
      {{"--format", "json", "/srv"}, CommandLine::Wrong, {}, "选项“--format”只用于 --check"},
  };
  for (const auto& c : cases) {
    const QString shown = c.args.join(u' ');
    const CommandLine line = ParseCommandLine(QStringList{"gmscribe"} + c.args);
    EXPECT_EQ(line.kind, c.kind) << shown.toStdString() << ": " << line.error.toStdString();
    if (c.kind == CommandLine::Wrong) {
      EXPECT_TRUE(line.error.contains(U(c.error))) << shown.toStdString() << ": " << line.error.toStdString();
    } else {
      EXPECT_EQ(line.folders, c.folders) << shown.toStdString();
    }
  }
}

TEST(CommandLine, FormatOfTheCheck) {
  EXPECT_TRUE(ParseCommandLine({"gmscribe", "--check", "--format", "json"}).json);
  EXPECT_TRUE(ParseCommandLine({"gmscribe", "--check", "--format=json", "/srv"}).json);
  EXPECT_FALSE(ParseCommandLine({"gmscribe", "--check", "--format", "text"}).json);
  EXPECT_FALSE(ParseCommandLine({"gmscribe", "--check"}).json);
}

// The folder in front of each file: as given, with a separator; the current folder taken by
// default names nothing; the program's folder taken by default names its path.
TEST(CommandLine, FolderAsTheOutputNamesIt) {
  EXPECT_EQ(ShownFolder("data", "data", "/home/op"), "data/");
  EXPECT_EQ(ShownFolder("/srv/gmsv/data/", "/srv/gmsv/data/", "/home/op"), "/srv/gmsv/data/");
  EXPECT_EQ(ShownFolder(".", ".", "/home/op"), "./");
  EXPECT_EQ(ShownFolder(QString(), "/home/op", "/home/op/"), QString());
  // A folder the program chose is shown as the system spells folders.
  EXPECT_EQ(ShownFolder(QString(), "/srv/gmsv/data", "/home/op"),
            QDir::toNativeSeparators("/srv/gmsv/data/"));
  // Given with the system's own separator, the files follow with it (on Windows "C:\srv\").
  const QString native = QDir::toNativeSeparators("/srv/gmsv");
  EXPECT_EQ(ShownFolder(native, native, "/home/op"), native + QDir::separator());
}

struct Outcome {
  int code = -1;
  QString out, err;
};

// The program as started over SSH: no display, and whatever locale the caller has.
Outcome RunWithoutDisplay(const QStringList& args, const char* lang) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LANG", "LANGUAGE"}) {
    env.remove(QString::fromLatin1(name));
  }
  if (lang) env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(GMSCRIBE_PROGRAM), args);
  if (!p.waitForFinished(60000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Before, an unknown option was taken for nothing and the desktop program went on to look for a
// display: "gmscribe --chek FOLDER" over SSH answered with the English advice to use xvfb-run.
TEST(CommandLine, AMistypedOptionIsRefusedBeforeTheDisplayIsLookedFor) {
  for (const char* lang : {static_cast<const char*>(nullptr), "C", "C.UTF-8"}) {
    const Outcome wrong = RunWithoutDisplay({"--chek", "/srv/gmsv/data"}, lang);
    const std::string where = lang ? lang : "LANG unset";
    EXPECT_EQ(wrong.code, kCheckNoFolder) << where;
    EXPECT_EQ(wrong.out, QString()) << where;
    EXPECT_TRUE(wrong.err.startsWith(U("gmscribe：没有“--chek”这个选项。"))) << where << wrong.err.toStdString();
    EXPECT_TRUE(wrong.err.contains(U("gmscribe --check [文件夹]"))) << where << ": no usage";
    EXPECT_FALSE(wrong.err.contains("display")) << where << wrong.err.toStdString();
  }
  // Options that are right still reach the display check, Qt's own among them.
  for (const QStringList& right : {QStringList{"/srv/gmsv/data"}, QStringList{"-style", "Fusion", "/srv"}}) {
    const Outcome desktop = RunWithoutDisplay(right, "C");
    EXPECT_EQ(desktop.code, 2) << right.join(u' ').toStdString();
    EXPECT_TRUE(desktop.err.contains("no display found")) << desktop.err.toStdString();
  }
}

}  // namespace
}  // namespace gm
