// The ID index finds the first list line of each ID as a plain map of first rows does: IDs
// repeated, empty, without a label, spelled alike but for the last character, enough of them for
// probes to run past the end of the table and start again at its beginning.
#include <gtest/gtest.h>

#include <QHash>

#include <random>

#include "catalogs/catalog.h"
#include "catalogs/idindex.h"
#include "support/textfixtures.h"

namespace gm {
namespace {

using test::U;

TEST(IdIndexLookups, FirstLineOfEachIdAsAPlainMapFindsIt) {
  std::mt19937 rng(5);
  for (const int count : {0, 1, 7, 40, 5000, 120000}) {
    SCOPED_TRACE(count);
    QStringList lines;
    QHash<QString, qsizetype> first;
    for (int i = 0; i < count; ++i) {
      const unsigned r = rng() % 20;
      QString line;
      if (r == 0) {
        line = U("  物品名:无编号");  // an empty ID
      } else if (r == 1) {
        line = QString::number(rng() % 1000);  // a line without a label: all of it is the ID
      } else {
        line = QString::number(rng() % unsigned(count * 2 + 1)) + U("  物品名:木剑");
      }
      const QString id = ItemIdOf(line);
      if (!id.isEmpty() && !first.contains(id)) first.insert(id, i);
      lines << line;
    }
    const IdIndex index(lines);
    for (auto it = first.begin(); it != first.end(); ++it) {
      ASSERT_EQ(index.Find(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(index.Find(QString()), -1);
    for (int i = 0; i < 2000; ++i) {
      const QString id = QString::number(count * 2 + 1 + int(rng() % 100000));  // none has it
      ASSERT_EQ(index.Find(id), first.value(id, -1)) << id.toStdString();
      ASSERT_EQ(index.Find(id + u'0'), first.value(id + u'0', -1));
    }
  }
}

}  // namespace
}  // namespace gm
