#include "forms/frmmain/linematch.h"

#include <QHash>
#include <QStringView>
#include <algorithm>

namespace gm {
namespace {

// Steps of the search (diagonals tried plus lines compared) before it gives up: a few tens of
// milliseconds. A script saved after a few edits needs a tiny part of it.
constexpr qint64 kWorkBudget = qint64(40) << 20;

class Matcher {
 public:
  Matcher(const std::vector<int>& a, const std::vector<int>& b, std::vector<qsizetype>* match)
      : a_(a), b_(b), match_(*match) {}

  // Matches the equal lines of a[a0, a1) and b[b0, b1).
  void Diff(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1) {
    while (a0 < a1 && b0 < b1 && a_[size_t(a0)] == b_[size_t(b0)]) match_[size_t(b0++)] = a0++;
    while (a0 < a1 && b0 < b1 && a_[size_t(a1 - 1)] == b_[size_t(b1 - 1)]) {
      match_[size_t(--b1)] = --a1;
    }
    if (a0 == a1 || b0 == b1) return;
    qsizetype x = 0;
    qsizetype y = 0;
    if (!MiddleSnake(a0, a1, b0, b1, &x, &y)) return;  // nothing in common, or out of budget
    Diff(a0, a0 + x, b0, b0 + y);
    Diff(a0 + x, a1, b0 + y, b1);
  }

 private:
  // Myers' middle snake: a point (x, y) relative to (a0, b0) on a shortest edit path, found by
  // searching from both ends at once. False when the parts have nothing in common or the budget
  // ran out. The point splits the problem into two with half the differences each, so the
  // recursion is only as deep as the logarithm of the number of differences.
  bool MiddleSnake(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1, qsizetype* sx,
                   qsizetype* sy) {
    const qsizetype n = a1 - a0;
    const qsizetype m = b1 - b0;
    const qsizetype maxD = (n + m + 1) / 2;
    const qsizetype offset = maxD;
    const qsizetype length = 2 * maxD + 2;
    std::vector<qsizetype> v1(size_t(length), -1);
    std::vector<qsizetype> v2(size_t(length), -1);
    v1[size_t(offset + 1)] = 0;
    v2[size_t(offset + 1)] = 0;
    const qsizetype delta = n - m;
    const bool front = (delta % 2) != 0;
    qsizetype k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    for (qsizetype d = 0; d < maxD; ++d) {
      if (work_ > kWorkBudget) return false;
      for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        const qsizetype k1o = offset + k1;
        qsizetype x1 = (k1 == -d || (k1 != d && v1[size_t(k1o - 1)] < v1[size_t(k1o + 1)]))
                           ? v1[size_t(k1o + 1)]
                           : v1[size_t(k1o - 1)] + 1;
        qsizetype y1 = x1 - k1;
        const qsizetype from1 = x1;
        while (x1 < n && y1 < m && a_[size_t(a0 + x1)] == b_[size_t(b0 + y1)]) {
          ++x1;
          ++y1;
        }
        work_ += 1 + x1 - from1;
        v1[size_t(k1o)] = x1;
        if (x1 > n) {
          k1end += 2;
        } else if (y1 > m) {
          k1start += 2;
        } else if (front) {
          const qsizetype k2o = offset + delta - k1;
          if (k2o >= 0 && k2o < length && v2[size_t(k2o)] != -1 && x1 >= n - v2[size_t(k2o)]) {
            *sx = x1;
            *sy = y1;
            return true;
          }
        }
      }
      for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        const qsizetype k2o = offset + k2;
        qsizetype x2 = (k2 == -d || (k2 != d && v2[size_t(k2o - 1)] < v2[size_t(k2o + 1)]))
                           ? v2[size_t(k2o + 1)]
                           : v2[size_t(k2o - 1)] + 1;
        qsizetype y2 = x2 - k2;
        const qsizetype from2 = x2;
        while (x2 < n && y2 < m && a_[size_t(a1 - x2 - 1)] == b_[size_t(b1 - y2 - 1)]) {
          ++x2;
          ++y2;
        }
        work_ += 1 + x2 - from2;
        v2[size_t(k2o)] = x2;
        if (x2 > n) {
          k2end += 2;
        } else if (y2 > m) {
          k2start += 2;
        } else if (!front) {
          const qsizetype k1o = offset + delta - k2;
          if (k1o >= 0 && k1o < length && v1[size_t(k1o)] != -1) {
            const qsizetype x1 = v1[size_t(k1o)];
            const qsizetype y1 = offset + x1 - k1o;
            if (x1 >= n - x2) {
              *sx = x1;
              *sy = y1;
              return true;
            }
          }
        }
      }
    }
    return false;
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<qsizetype>& match_;
  qint64 work_ = 0;
};

}  // namespace

std::vector<qsizetype> MatchLines(const QStringList& before, const QStringList& after) {
  // Lines are compared as numbers, one for each distinct text.
  QHash<QStringView, int> ids;
  ids.reserve(before.size());
  auto idOf = [&ids](QStringView line) {
    const auto it = ids.constFind(line);
    if (it != ids.constEnd()) return it.value();
    const int id = int(ids.size());
    ids.insert(line, id);
    return id;
  };
  std::vector<int> a;
  a.reserve(size_t(before.size()));
  for (const QString& line : before) a.push_back(idOf(line));
  std::vector<int> b;
  b.reserve(size_t(after.size()));
  for (const QString& line : after) b.push_back(idOf(line));

  std::vector<qsizetype> match(b.size(), -1);
  Matcher(a, b, &match).Diff(0, qsizetype(a.size()), 0, qsizetype(b.size()));

  // The changed lines between two kept ones are paired in order.
  qsizetype nextBefore = 0;  // the first line of before after the last kept one
  for (size_t j = 0; j < match.size();) {
    if (match[j] >= 0) {
      nextBefore = match[j] + 1;
      ++j;
      continue;
    }
    size_t end = j;
    while (end < match.size() && match[end] < 0) ++end;
    const qsizetype limit = end < match.size() ? match[end] : qsizetype(a.size());
    for (qsizetype i = nextBefore; j < end && i < limit; ++i) match[j++] = i;
    j = end;
  }
  return match;
}

}  // namespace gm
