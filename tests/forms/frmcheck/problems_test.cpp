// The check window's file filter: tables one by one, the scripts of a folder as one choice, and
// each script as well only while a list of them can still be read.
#include <gtest/gtest.h>

#include "forms/frmcheck/problems.h"

namespace gm {
namespace {

QStringList Texts(const QList<ProblemModel::FileChoice>& choices) {
  QStringList out;
  for (const ProblemModel::FileChoice& c : choices) out << c.text + u'=' + c.scope;
  return out;
}

Problem At(const QString& file, qsizetype line) {
  return Problem{file, line, ProblemKind::ScriptMissingItem, QStringLiteral("x")};
}

TEST(ProblemFileFilter, ScriptsAreGroupedUnderTheirFolder) {
  ProblemModel model;
  model.setProblems({At("itemset.txt", 3), At("npc.txt", 4), At("npc/a.txt", 1), At("npc/a.txt", 2),
                     At("npc/sub/b.txt", 1), At("npc/shared/", 0)});
  EXPECT_EQ(Texts(model.fileChoices()),
            (QStringList{"itemset.txt=itemset.txt", "npc.txt=npc.txt",
                         QString::fromUtf8("npc/（全部3个脚本）=npc/"), "npc/a.txt=npc/a.txt",
                         "npc/sub/b.txt=npc/sub/b.txt", "npc/shared/=npc/shared/"}));

  // The group's scope holds every script below it and nothing else.
  ProblemScope scope;
  scope.file = QStringLiteral("npc/");
  EXPECT_EQ(InScope(model.problems(), scope).size(), 4);
  scope.file = QStringLiteral("npc/sub/");
  EXPECT_EQ(InScope(model.problems(), scope).size(), 1);
  scope.file = QStringLiteral("npc.txt");
  EXPECT_EQ(InScope(model.problems(), scope).size(), 1);

  // Thousands of scripts: the one choice only.
  QList<Problem> many{At("npc.txt", 4)};
  for (int i = 0; i <= ProblemModel::kListedScripts; ++i) {
    many << At(QStringLiteral("npc/s%1.txt").arg(i), 1);
  }
  model.setProblems(many);
  EXPECT_EQ(Texts(model.fileChoices()),
            (QStringList{"npc.txt=npc.txt",
                         QString::fromUtf8("npc/（全部%1个脚本）=npc/").arg(ProblemModel::kListedScripts + 1)}));
}

}  // namespace
}  // namespace gm
