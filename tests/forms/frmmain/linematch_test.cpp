// Which line of a saved script stands for which line of the script as it was opened.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <random>

#include "forms/frmmain/linematch.h"

using namespace gm;

namespace {

QStringList Lines(const char* text) {
  return text[0] ? QString::fromUtf8(text).split(u'|') : QStringList();
}

TEST(MatchLines, Cases) {
  const struct {
    const char* name;
    const char* before;  // lines separated by |
    const char* after;
    std::vector<qsizetype> match;
  } cases[] = {
      {"the same", "a|b|c", "a|b|c", {0, 1, 2}},
      {"a line added at the top", "a|b|c", "n|a|b|c", {-1, 0, 1, 2}},
      {"a line added at the end", "a|b|c", "a|b|c|n", {0, 1, 2, -1}},
      {"a line added in the middle", "a|b|c", "a|n|b|c", {0, -1, 1, 2}},
      {"a line removed", "a|b|c|d", "a|c|d", {0, 2, 3}},
      {"a line edited in place", "a|b|c", "a|B|c", {0, 1, 2}},
      {"two edited, one more added", "a|b|c|d", "a|B|C|N|d", {0, 1, 2, -1, 3}},
      {"two removed, one edited", "a|b|c|d|e", "a|X|e", {0, 1, 4}},
      {"repeated lines", "endif|x|endif|y|endif", "endif|y|endif", {0, 3, 4}},
      {"an empty file", "", "a|b", {-1, -1}},
      {"everything replaced", "a|b", "x|y|z", {0, 1, -1}},
      {"everything removed", "a|b", "", {}},
      {"empty lines", "|a|", "||a|", {0, -1, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MatchLines(Lines(c.before), Lines(c.after)), c.match);
  }
}

// The length of the longest common subsequence, by the textbook table: what the kept lines of a
// match must add up to.
qsizetype LcsLength(const QStringList& a, const QStringList& b) {
  std::vector<std::vector<qsizetype>> t(size_t(a.size() + 1), std::vector<qsizetype>(size_t(b.size() + 1)));
  for (qsizetype i = a.size() - 1; i >= 0; --i) {
    for (qsizetype j = b.size() - 1; j >= 0; --j) {
      t[size_t(i)][size_t(j)] = a[i] == b[j] ? t[size_t(i + 1)][size_t(j + 1)] + 1
                                             : std::max(t[size_t(i + 1)][size_t(j)], t[size_t(i)][size_t(j + 1)]);
    }
  }
  return t[0][0];
}

// Random scripts of few distinct lines (many repeats, as real ones have) edited at random: the
// match is in order, never uses a line twice, keeps as many equal lines as can be kept, and
// every line between two kept ones is paired only with a line between the same two.
TEST(MatchLines, KeepsALongestCommonSubsequence) {
  std::mt19937 rng(7);
  const QStringList words = {"block ", "endif", "", "else ", "Window \"a\",next", "x", "y"};
  for (int round = 0; round < 3000; ++round) {
    QStringList before;
    for (int i = 0, n = int(rng() % 25); i < n; ++i) before << words[rng() % words.size()];
    QStringList after = before;
    for (int e = 0, edits = int(rng() % 6); e < edits; ++e) {
      const qsizetype at = after.isEmpty() ? 0 : qsizetype(rng() % (after.size() + 1));
      switch (rng() % 3) {
        case 0: after.insert(at, words[rng() % words.size()]); break;
        case 1: if (at < after.size()) after.removeAt(at); break;
        default: if (at < after.size()) after[at] = QStringLiteral("edit%1").arg(rng() % 3); break;
      }
    }
    const std::vector<qsizetype> match = MatchLines(before, after);
    ASSERT_EQ(match.size(), size_t(after.size()));
    qsizetype last = -1;
    qsizetype kept = 0;
    for (size_t j = 0; j < match.size(); ++j) {
      if (match[j] < 0) continue;
      ASSERT_GT(match[j], last) << round;
      ASSERT_LT(match[j], before.size());
      last = match[j];
      if (before[match[j]] == after[qsizetype(j)]) ++kept;
    }
    // Paired lines may happen to be equal too, so kept can only be at least the longest.
    EXPECT_GE(kept, LcsLength(before, after)) << round;
  }
}

// Two large scripts that differ everywhere: the search gives up in time and still pairs every
// line it can by place.
TEST(MatchLines, GivesUpInTimeOnTextsThatDifferEverywhere) {
  QStringList before;
  QStringList after;
  for (int i = 0; i < 150000; ++i) {
    before << QStringLiteral("old %1").arg(i % 1000);
    after << QStringLiteral("new %1").arg(i % 999);
  }
  after << "one more";
  QElapsedTimer timer;
  timer.start();
  const std::vector<qsizetype> match = MatchLines(before, after);
  EXPECT_LT(timer.elapsed(), 3000);
  ASSERT_EQ(match.size(), size_t(after.size()));
  for (qsizetype j = 0; j < before.size(); ++j) ASSERT_EQ(match[size_t(j)], j);
  EXPECT_EQ(match.back(), -1);
}

}  // namespace
