// What the check says of a table's line ends and NULs does not depend on where the reading's
// pieces end: a piece boundary between a CR and its LF, or right before a NUL, gives the counts
// and the lines of the whole.
#include <gtest/gtest.h>

#include <vector>

#include "check/check.h"
#include "os/env.h"
#include "os/paths.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

namespace gm {
namespace {

using test::Gbk;
using test::U;

// Hands one table's bytes in pieces that end at the given offsets; every other file as it is.
class CutEnv : public EnvWrapper {
 public:
  CutEnv(QString name, std::vector<qsizetype> cuts) : name_(std::move(name)), cuts_(std::move(cuts)) {}
  Status ReadPieces(const QString& path, qsizetype pieceSize,
                    const std::function<bool(QByteArrayView piece)>& consume) override {
    if (DisplayName(path) != name_) return EnvWrapper::ReadPieces(path, pieceSize, consume);
    QByteArray bytes;
    const Status read = EnvWrapper::ReadAll(path, &bytes);
    if (!read.ok()) return read;
    qsizetype from = 0;
    std::vector<qsizetype> ends = cuts_;
    ends.push_back(bytes.size());
    for (qsizetype to : ends) {
      if (to <= from || to > bytes.size()) continue;
      if (!consume(QByteArrayView(bytes).sliced(from, to - from))) break;
      from = to;
    }
    return Status::Ok();
  }

 private:
  QString name_;
  std::vector<qsizetype> cuts_;
};

struct Found {
  QList<qsizetype> nulLines, openLines;
  QStringList mixed;  // details of the mixed line ends
};

Found CheckTitles(const QByteArray& bytes, const std::vector<qsizetype>& cuts) {
  TempDir dir;
  EXPECT_TRUE(dir.writeFile("titlename.txt", bytes));
  CutEnv env(QStringLiteral("titlename.txt"), cuts);
  const ScopedEnv scoped(&env);
  const CheckResult result = CheckFolder(dir.path());
  EXPECT_TRUE(result.status.ok()) << result.status.message().toStdString();
  Found found;
  for (const Problem& p : result.problems) {
    if (p.file != QLatin1String("titlename.txt")) continue;
    if (p.kind == ProblemKind::NulBytes) found.nulLines << p.line;
    if (p.kind == ProblemKind::NoFinalLineEnd) found.openLines << p.line;
    if (p.kind == ProblemKind::MixedLineEnds) found.mixed << p.detail;
  }
  return found;
}

TEST(LineEndsInPieces, CountsAndLinesAreThoseOfTheWholeFile) {
  const QByteArray hero = Gbk(U("1\t勇者"));
  const QByteArray sage = Gbk(U("2\t贤者"));
  const QByteArray king = Gbk(U("3\t王者"));
  const struct {
    const char* what;
    QByteArray bytes;
    qsizetype nulLine;   // 0: none
    qsizetype openLine;  // 0: ends with a line end
    const char* mixed;   // the counts the detail names; nullptr: one kind only
  } cases[] = {
      {"a NUL right after a CR LF", hero + "\r\n" + QByteArray(1, '\0') + sage + "\r\n" + king + "\r\n",
       2, 0, nullptr},
      {"a NUL after an empty line", hero + "\r\n\r\n" + QByteArray(1, '\0') + "\r\n" + king + "\r\n",
       3, 0, nullptr},
      {"LF only", hero + "\n" + sage + "\n" + king + QByteArray("\n\0", 2), 4, 4, nullptr},
      {"every kind", hero + "\r\n" + sage + "\n\r" + king + "\n\r\n", 0, 0,
       "CR LF 2行，LF 2行，CR 1行"},
      {"CR only, no final line end", hero + "\r" + sage + "\r" + king, 0, 3, nullptr},
  };
  for (const auto& c : cases) {
    const QByteArray& b = c.bytes;
    // Whole, then cut before and after each CR (so between a CR and its LF) and before each NUL.
    std::vector<std::vector<qsizetype>> cutSets = {{}};
    for (qsizetype i = 0; i < b.size(); ++i) {
      if (b[i] == '\r') cutSets.push_back({i, i + 1});
      if (b[i] == '\0') cutSets.push_back({i});
    }
    std::vector<qsizetype> bytes;
    for (qsizetype i = 1; i < b.size(); ++i) bytes.push_back(i);
    cutSets.push_back(bytes);  // one byte a piece
    for (const std::vector<qsizetype>& cuts : cutSets) {
      SCOPED_TRACE(testing::Message() << c.what << ", cut at " << testing::PrintToString(cuts));
      const Found found = CheckTitles(b, cuts);
      EXPECT_EQ(found.nulLines, c.nulLine ? QList<qsizetype>{c.nulLine} : QList<qsizetype>());
      EXPECT_EQ(found.openLines, c.openLine ? QList<qsizetype>{c.openLine} : QList<qsizetype>());
      if (c.mixed) {
        ASSERT_EQ(found.mixed.size(), 1);
        EXPECT_TRUE(found.mixed[0].contains(U(c.mixed))) << found.mixed[0].toStdString();
      } else {
        EXPECT_TRUE(found.mixed.isEmpty()) << found.mixed.join(u'\n').toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace gm
