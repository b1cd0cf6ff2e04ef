#include "forms/frmmain/scriptops.h"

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

Status SaveScriptFile(const QString& appDir, const QString& name, const QString& text) {
  Status s = RefuseRawBytes(text, name + QStringLiteral(".txt"), appDir);
  if (!s.ok()) return s;
  s = EnsureScriptFolder(appDir);
  if (!s.ok()) return s;
  return WriteNewTextFile(ScriptPath(appDir, name), text + QLatin1String(kCrLf), TextStyle{});
}

}  // namespace gm
