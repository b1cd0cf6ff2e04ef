// The item and pet catalogs: the list lines read from itemset.txt and enemy.txt, and the
// operations on a list line (its ID, whether its ID or its name starts with a text).
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <future>
#include <vector>

#include "text/flatlines.h"
#include "base/status.h"

namespace gm {

struct CatalogRead {
  QStringList lines;   // list lines in file order
  bool found = false;  // the table exists
  Status status;       // an error when it exists but could not be read (then lines is empty)
  bool loaded() const { return found && status.ok(); }
};

// The same read into one flat buffer, for the lists of the windows.
struct CatalogLines {
  FlatLines lines;
  bool found = false;
  Status status;
  bool loaded() const { return found && status.ok(); }
};

// itemset.txt: rows of more than minLength characters with a non-empty column 1 and a column 0
// not beginning with "#" give "<column 11>  物品名:<column 1>". The main window passes 20.
CatalogRead ReadItemCatalog(const QString& appDir, int minLength);
CatalogLines ReadItemLines(const QString& appDir, int minLength);

// enemy.txt: rows of more than 100 characters give "<ID>  宠物名:<name><level text>".
CatalogRead ReadPetCatalog(const QString& appDir, bool levelOneOnly);
CatalogLines ReadPetLines(const QString& appDir, bool levelOneOnly);
// Tables from `from` bytes on are read on all cores, in ranges of at least `range` bytes, each
// read `chunk` bytes at a time (by default 8 MB, 1 MB and 256 kB). For tests, which read small
// tables both ways.
void SetParallelReadForTesting(qsizetype from, qint64 range, qint64 chunk);
// How many tables were read on all cores so far, for tests that must know the way was taken.
int ParallelReadsForTesting();

// The item and pet catalogs read on other cores while the caller does other work (the main
// window builds its controls meanwhile): takeItems and takePets give what ReadItemLines and
// ReadPetLines give, waiting for them when they are not yet done. A test's Env is asked on the
// calling thread alone, at take time and in that order, as a double may count its calls; so is
// a process under a cap on its address space, where a thread's stack counts.
class CatalogsInBackground {
 public:
  CatalogsInBackground(const QString& appDir, int itemMinLength, bool levelOneOnly);
  ~CatalogsInBackground();  // waits for a reading still going on
  CatalogLines takeItems();
  CatalogLines takePets();

 private:
  QString appDir_;
  int itemMinLength_;
  bool levelOneOnly_;
  std::future<CatalogLines> items_;
  std::future<CatalogLines> pets_;
};

// "  H级" when low equals high (compared as texts), otherwise "  L~H级".
QString PetLevelText(const QString& low, const QString& high);

// The characters before the first space.
QString ItemIdOf(QStringView line);
// The line's ID begins with text (an ID shorter than text, or empty, never matches).
bool ItemIdStartsWith(QStringView line, QStringView text);
// The name, which starts six characters after the first space, begins with text.
bool ItemNameStartsWith(QStringView line, QStringView text);

// The lines that match, in list order: the searches of the lookup bands.
QStringList LinesWithIdPrefix(const QStringList& lines, QStringView text);
QStringList LinesWithNamePrefix(const QStringList& lines, QStringView text);
// The same searches over a flat buffer, giving the rows that match in ascending order; a list
// of a million lines is scanned in pieces on all cores.
std::vector<uint32_t> RowsWithIdPrefix(const FlatLines& lines, QStringView text);
std::vector<uint32_t> RowsWithNamePrefix(const FlatLines& lines, QStringView text);

}  // namespace gm
