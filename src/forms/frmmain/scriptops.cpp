/*
 * Builds the fragments that the insertion buttons append, and moves scripts between the editor and
 * the script folder. Opening a script yields its name, its text and a form. Passing that form to
 * the save is what sends the file back in its own style, with its raw bytes and final line end.
 * Both directions stop at the first failed step and report it through Status.
 */
#include "forms/frmmain/scriptops.h"

#include <QDir>
#include <QFileInfo>

#include "app/appdir.h"
#include "app/gbktext.h"
#include "app/textops.h"

namespace gm {

std::span<const FixedFragment> FixedFragments() {
  static const FixedFragment table[] = {
      {"win", "window", "window "},
      {"yes", "YES项", "Window_Yes "},
      {"no", "NO项", "Window_No "},
      {"OK", "OK项", "Window_OK "},
      {"ewin", "EndWin", "EndWindow  "},
      {"block", "判断", "block "},
      {"xy", "<", "< "},
      {"dyd", ">=", ">= "},
      {"dy1", "=", "== "},
      {"wkg", "物品格", "itemspace "},
      {"xyd", "<=", "<= "},
      {"bdy", "不=", "!= "},
      {"ckg", "宠物格", "petspace "},
      {"dy", ">", "> "},
      {"yh", "引号", "\""},
      {"wy", "Yes", ",Yes"},
      {"wn", "No", ",No"},
      {"next", "Next", ",Next"},
      {"wok", "OK", ",Ok"},
      {"and", "并列", "&& "},
      {"or", "或", "|| "},
  };
  return table;
}

QString ItemFragment(const QString& itemId) { return QStringLiteral("item ") + itemId + u' '; }

QString PetLevelFragment(const QString& petId) {
  return QStringLiteral("petlevel ") + petId + u' ';
}

QString CustomFragment(const QString& text) { return TrimSpaces(text) + u' '; }

bool IsSafeScriptName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString ScriptPath(const QString& appDir, const QString& name) {
  return ScriptFolder(appDir) + u'/' + name + QStringLiteral(".txt");
}

Status SaveScriptFile(const QString& appDir, const QString& name, const QString& text,
                      const ScriptForm& form) {
  // The bytes the opened file held go back as they came; only others count as typed.
  QString typed = text;
  // Works on a copy, so the raw characters stay in the text that is written. If the form lists
  // U+DC80 and the text holds U+DC80 and U+DC81, only U+DC81 is left for the check to see.
  for (QChar raw : form.rawBytes) typed.remove(raw);
  Status s = RefuseRawBytes(typed, name + QStringLiteral(".txt"), appDir);
  if (!s.ok()) return s;
  // Comes after the text check, so a refused text does not lead to a new folder.
  s = EnsureScriptFolder(appDir);
  if (!s.ok()) return s;
  // WriteNewTextFile turns every line break into the style's line end, this one too.
  const QString content = form.finalLineEnd ? text + QLatin1String(kCrLf) : text;
  return WriteNewTextFile(ScriptPath(appDir, name), content, form.style);
}

// The output is reset first and filled only after the last check, so a failed open leaves it
// empty.
Status OpenScriptFile(const QString& appDir, const QString& chosenPath, OpenedScript* out) {
  *out = OpenedScript();
  const QString shown = QFileInfo(chosenPath).fileName();
  const QFileInfo chosen(chosenPath);
  const QString real = chosen.canonicalFilePath();
  if (real.isEmpty()) return Status::Error(QStringLiteral("找不到文件“%1”。").arg(shown));
  // Resolved like the chosen path; otherwise a link within appDir would make the two folders
  // compare as different.
  const QString folder = QFileInfo(appDir + QLatin1String(kScriptFolder)).canonicalFilePath();
  const QFileInfo file(real);
  QString name = file.fileName();
  // The suffix test is case-sensitive because the save appends exactly ".txt". The folder must
  // match exactly, so files in subfolders are refused too.
  if (folder.isEmpty() || file.absolutePath() != folder || !name.endsWith(QLatin1String(".txt"))) {
    return Status::Error(
        QStringLiteral("只能打开SCript文件夹里的.txt脚本，“%1”不在其中，没有打开。").arg(shown));
  }
  // A file called just ".txt" becomes an empty name here, which the next check refuses.
  name.chop(4);
  if (!IsSafeScriptName(name) || !file.isFile()) {
    return Status::Error(QStringLiteral("“%1”不是可以打开的脚本文件。").arg(shown));
  }
  TextFile read;
  Status s = ReadTextFile(real, &read);
  if (!s.ok()) return s;
  // A file that cannot be written back in its own form is not taken into the editor either.
  CurrentFile now{real, true, read};
  TextStyle style;
  s = StyleForWriting(now, &style);
  if (!s.ok()) return s;
  out->name = name;
  out->text = read.decodedLines().join(QLatin1String(kCrLf));
  out->form.style = style;
  out->form.finalLineEnd = read.endsWithLineEnd();
  // Collects each raw character once for SaveScriptFile to let through.
  for (QChar c : std::as_const(out->text)) {
    if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF && !out->form.rawBytes.contains(c)) {
      out->form.rawBytes += c;
    }
  }
  return Status::Ok();
}

}  // namespace gm
