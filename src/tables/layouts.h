// The server tables' layouts: for each table this program reads, its IDs and the references it
// holds into other tables, each value with the 1-based lines it stands on, read with the very
// rules the windows read the tables by (tables/rules.h).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

#include "app/status.h"

namespace gm {

// Values of one column of a table, each with the lines (1-based, ascending) it stands on.
class ValueLines {
 public:
  void add(const QString& value, qsizetype line);

  bool contains(const QString& value) const { return index_.contains(value); }
  // The lines of value, ascending; none when it does not occur.
  QList<qsizetype> linesOf(const QString& value) const;
  // The distinct values, in the order of the line each first stands on.
  QStringList values() const;
  qsizetype distinct() const { return index_.size(); }
  qsizetype occurrences() const { return qsizetype(lines_.size()); }

 private:
  struct Chain {
    qsizetype first;  // into lines_ and next_
    qsizetype last;
  };
  // One hash entry per distinct value, the lines of a value chained through next_: a million
  // rows cost one lookup each and no list per value.
  QHash<QString, Chain> index_;
  std::vector<qsizetype> lines_;
  std::vector<qsizetype> next_;  // -1 ends a chain
};

// What reading a table gave.
struct TableRead {
  QString path;        // where the table was looked for (TablePath)
  bool found = false;  // it exists
  Status status;       // why it could not be read, naming it
  bool loaded() const { return found && status.ok(); }
};

// A table whose rows are records with an ID.
struct TableIds : TableRead {
  ValueLines ids;
};

// itemset.txt: column 11 of the rows the item catalog lists with this minimum length (the main
// window 20, the equipment title window 10).
TableIds ReadItemIds(const QString& appDir, int minLength);

// enemy.txt: the ID the pet catalog shows for each row it lists without its level filter
// (column 2, or column 3 for a row whose column 2 begins with "a").
TableIds ReadPetIds(const QString& appDir);

// tech.txt: column 3, the skill number, of the rows the skill list shows.
TableIds ReadSkillIds(const QString& appDir);

// titlename.txt: the title ID of each line the title list shows that has one (a TAB).
TableIds ReadTitleIds(const QString& appDir);

// warp.txt: the key of each entry the warp point editor lists.
TableIds ReadWarpPointIds(const QString& appDir);

// npc.txt: the ID (field 3) of each warp stone line (field 0 exactly "Warp").
TableIds ReadWarpStoneIds(const QString& appDir);

// enemybase.txt: of each record line, the ID (field 1, counted from 0; an empty one is left
// out), and the skill numbers of fields 36 to 45 that are not empty.
struct EnemyBaseLayout : TableIds {
  ValueLines skills;
};
EnemyBaseLayout ReadEnemyBaseLayout(const QString& appDir);

// titleconfig.txt: of every configuration line (fame locks included), the TITLE= and EQUIPITEM=
// values and the whole line as it stands, so that an equal link can be found.
struct TitleConfigLayout : TableRead {
  ValueLines titles;
  ValueLines items;
  ValueLines lines;
};
TitleConfigLayout ReadTitleConfigLayout(const QString& appDir);

}  // namespace gm
