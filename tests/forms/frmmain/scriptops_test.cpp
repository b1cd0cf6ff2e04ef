// The bytes a script save writes, line end by line end, and the writes that must not happen: a
// script changed after the user was asked about it, a character the script area would not have
// shown as it is.
#include <gtest/gtest.h>

#include <QFile>
#include <random>

#include "store/writelog.h"
#include "forms/frmmain/scriptops.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::Gbk;
using gm::test::U;

namespace {

QStringList Lines(const char* text) { return QString::fromUtf8(text).split(u'|'); }

// A form as 打开... makes it for lines with these ends ('r' CR LF, 'n' LF, 'c' CR, '-' none).
ScriptForm Opened(const char* lines, const char* ends, LineEnd first) {
  ScriptForm form;
  form.style.lineEnd = first;
  form.lines = Lines(lines);
  for (const char* e = ends; *e; ++e) {
    switch (*e) {
      case 'r': form.ends.push_back(LineEnd::CrLf); break;
      case 'n': form.ends.push_back(LineEnd::Lf); break;
      case 'c': form.ends.push_back(LineEnd::Cr); break;
      default: form.ends.push_back(std::nullopt); break;
    }
  }
  form.finalLineEnd = form.ends.back().has_value();
  return form;
}

TEST(PrepareScript, EachLineKeepsItsLineEnd) {
  TempDir dir;
  const ScriptForm mixed = Opened("a|b|c|d", "rnc-", LineEnd::CrLf);
  const ScriptForm ended = Opened("a|b", "nc", LineEnd::Lf);
  const struct {
    const char* name;
    ScriptForm form;
    const char* lines;
    QByteArray bytes;
  } cases[] = {
      {"unchanged", mixed, "a|b|c|d", "a\r\nb\nc\rd"},
      {"a line edited in place", mixed, "a|B|c|d", "a\r\nB\nc\rd"},
      {"a new line: the first line end", mixed, "a|new|b|c|d", "a\r\nnew\r\nb\nc\rd"},
      {"a line removed", mixed, "a|b|d", "a\r\nb\nd"},
      {"after the last line, which had none", mixed, "a|b|c|d|e", "a\r\nb\nc\rd\r\ne"},
      {"the last line removed", mixed, "a|b|c", "a\r\nb\nc"},
      {"a file ending with a line end", ended, "a|b|x", "a\nb\rx\n"},
      {"the last line edited", ended, "a|B", "a\nB\r"},
      {"a new script", ScriptForm(), "a||b", "a\r\n\r\nb\r\n"},
      // CR, then LF: one line end, and the empty line would be gone.
      {"an empty line after a lone CR", Opened("a|x||b", "cnnn", LineEnd::Lf), "a||b", "a\r\n\nb\n"},
      {"a new empty line after a lone CR", Opened("a|b", "nc", LineEnd::Lf), "a|b|", "a\nb\r\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedScript out;
    const Status s = PrepareScript(dir.path(), "s", Lines(c.lines), c.form, &out);
    ASSERT_TRUE(s.ok()) << s.message().toStdString();
    EXPECT_EQ(out.bytes, c.bytes);
  }
}

TEST(PrepareScript, Utf8WithByteOrderMark) {
  TempDir dir;
  ScriptForm form = Opened(U("你好|x").toUtf8().constData(), "nn", LineEnd::Lf);
  form.style.encoding = Encoding::Utf8Bom;
  PreparedScript out;
  ASSERT_TRUE(PrepareScript(dir.path(), "s", {U("你好"), "x", U("宠")}, form, &out).ok());
  EXPECT_EQ(out.bytes, QByteArray("\xEF\xBB\xBF") + U("你好\nx\n宠\n").toUtf8());
  EXPECT_EQ(out.encoding, Encoding::Utf8Bom);
}

TEST(PrepareScript, Refusals) {
  TempDir dir;
  ScriptForm utf8;
  utf8.style.encoding = Encoding::Utf8;
  const struct {
    const char* name;
    QStringList lines;
    ScriptForm form;
    const char* named;  // in the message
  } cases[] = {
      {"a line separator", {"a", QString("b") + QChar(0x2028) + "c"}, utf8, "脚本区第2行有字符U+2028（行分隔符）"},
      {"a paragraph separator", {QString(QChar(0x2029))}, utf8, "U+2029（段分隔符）"},
      {"a noncharacter", {QString(QChar(0xFDD1))}, utf8, "U+FDD1"},
      {"a raw byte the file did not hold", {QString("a") + QChar(0xDC81)}, utf8, "0x81"},
      {"a no-break space in GBK", {"a", QString("a") + QChar(0xA0) + "b"}, ScriptForm(), "U+00A0，未写入任何内容。（第一处在第2行。）"},
      {"an emoji in GBK", {U("😀")}, ScriptForm(), "😀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedScript out;
    const Status s = PrepareScript(dir.path(), "s", c.lines, c.form, &out);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(U(c.named))) << s.message().toStdString();
    EXPECT_TRUE(s.message().contains(U("“s.txt”"))) << s.message().toStdString();
    EXPECT_TRUE(out.bytes.isEmpty());
  }
  // The raw bytes the opened file held go back as they came.
  ScriptForm raw;
  raw.rawBytes = QString(QChar(0xDC81));
  PreparedScript out;
  ASSERT_TRUE(PrepareScript(dir.path(), "s", {QString("a") + QChar(0xDC81)}, raw, &out).ok());
  EXPECT_EQ(out.bytes, QByteArray("a\x81\r\n"));
}

// Any file that opens is saved back unchanged byte for byte, whatever its mix of encodings,
// line ends, stray bytes and no-break spaces; after random edits of its lines it reads back as
// those lines.
TEST(ScriptFromBytes, SavedUnchangedGivesTheBytesBack) {
  TempDir dir;
  std::mt19937 rng(936);
  const QByteArray pieces[] = {"block ", "endif", "\r\n", "\n", "\r", "\r\n", "\n", " ", "\t", "1",
                               Gbk(U("你的物品栏满了")), U("你的宠物栏满了").toUtf8(), "\xC2\xA0",
                               QByteArray(1, '\0'), "\xE2\x80\xA8", "\xEF\xB7\x90", "\xAA\xA1", "\x80"};
  int opened = 0;
  for (int round = 0; round < 4000; ++round) {
    QByteArray bytes = rng() % 4 == 0 ? QByteArray(kUtf8Bom) : QByteArray();
    for (int i = 0, n = int(rng() % 30); i < n; ++i) {
      if (rng() % 12 == 0) {
        bytes += char(0x80 + rng() % 0x80);  // a byte of its own
      } else {
        bytes += pieces[rng() % std::size(pieces)];
      }
    }
    OpenedScript script;
    if (!ScriptFromBytes(dir.filePath("SCript/x.txt"), bytes, &script).ok()) continue;
    ++opened;
    PreparedScript saved;
    const Status s = PrepareScript(dir.path(), "x", script.form.lines, script.form, &saved);
    ASSERT_TRUE(s.ok()) << s.message().toStdString() << " " << bytes.toHex(' ').toStdString();
    ASSERT_EQ(saved.bytes, bytes) << bytes.toHex(' ').toStdString();

    QStringList edited = script.form.lines;
    for (int e = 0, n = int(rng() % 4); e < n; ++e) {
      const qsizetype at = qsizetype(rng() % (edited.size() + 1));
      if (rng() % 2 || at == edited.size()) edited.insert(at, QStringLiteral("new %1").arg(e));
      else edited.removeAt(at);
    }
    if (edited.isEmpty()) continue;
    ASSERT_TRUE(PrepareScript(dir.path(), "x", edited, script.form, &saved).ok());
    // The writer refuses bytes that would be read in another encoding (few Chinese characters
    // left of a UTF-8 file, a NUL among few bytes taken for UTF-16).
    const TextStyle now = DetectStyle(saved.bytes);
    if (now.hazard != Hazard::None || now.encoding != script.form.style.encoding) continue;
    OpenedScript again;
    const Status reopened = ScriptFromBytes(dir.filePath("SCript/x.txt"), saved.bytes, &again);
    ASSERT_TRUE(reopened.ok()) << reopened.message().toStdString() << " " << bytes.toHex(' ').toStdString()
                               << " -> " << saved.bytes.toHex(' ').toStdString();
    // An empty last line with no line end after it is no line of the file.
    if (!script.form.finalLineEnd && edited.last().isEmpty()) edited.removeLast();
    ASSERT_EQ(again.form.lines, edited) << bytes.toHex(' ').toStdString();
  }
  EXPECT_GT(opened, 1000);
}

// The script is replaced only while it is what the user was asked about (or what was opened):
// one changed, made or removed by another program in between is left as that program left it.
TEST(WriteScriptFile, RefusedWhenTheFileChangedSinceItWasLookedAt) {
  const struct {
    const char* name;
    QByteArray before;  // null: missing when looked at
    QByteArray after;   // null: removed after it was looked at
  } cases[] = {
      {"changed", "old\r\n", "changed elsewhere\r\n"},
      {"made", QByteArray(), "made elsewhere\r\n"},
      {"removed", "old\r\n", QByteArray()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.writeFile("SCript/.keep", ""));
    if (!c.before.isNull()) ASSERT_TRUE(dir.writeFile("SCript/s.txt", c.before));
    PreparedScript script;
    ASSERT_TRUE(PrepareScript(dir.path(), "s", {"mine"}, ScriptForm(), &script).ok());
    ScriptTarget seen;
    ASSERT_TRUE(ProbeScriptFile(dir.path(), "s", &seen).ok());
    EXPECT_EQ(seen.exists, !c.before.isNull());
    if (c.after.isNull()) {
      ASSERT_TRUE(QFile::remove(dir.filePath("SCript/s.txt")));
    } else {
      ASSERT_TRUE(dir.writeFile("SCript/s.txt", c.after));
    }
    ScriptTarget written;
    const Status s = WriteScriptFile(dir.path(), "s", script, seen, &written);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(U("“s.txt”刚刚被别的程序改动过"))) << s.message().toStdString();
    EXPECT_EQ(dir.exists("SCript/s.txt"), !c.after.isNull());
    if (!c.after.isNull()) EXPECT_EQ(dir.readFile("SCript/s.txt"), c.after);
  }
}

TEST(WriteScriptFile, ReplacesTheFileAsItWasLookedAt) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("SCript/s.txt", "old\r\n"));
  PreparedScript script;
  ASSERT_TRUE(PrepareScript(dir.path(), "s", {"mine"}, ScriptForm(), &script).ok());
  ScriptTarget seen;
  ASSERT_TRUE(ProbeScriptFile(dir.path(), "s", &seen).ok());
  EXPECT_EQ(seen, (ScriptTarget{true, ContentHash(QByteArray("old\r\n"))}));
  ScriptTarget written;
  ASSERT_TRUE(WriteScriptFile(dir.path(), "s", script, seen, &written).ok());
  EXPECT_EQ(dir.readFile("SCript/s.txt"), QByteArray("mine\r\n"));
  EXPECT_EQ(written, (ScriptTarget{true, ContentHash(QByteArray("mine\r\n"))}));
}

}  // namespace
