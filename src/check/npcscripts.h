// The server's NPC scripts in the table check: the npc folder of the data folder walked one
// script at a time, each script's lines judged by the rules the script area of the main window
// reads them by (tables/npcscript.h), and the rows of npc.txt that name a script looked up in it.
//
// The npc folder holds thousands of files that the operator did not all write; some are links,
// some may be planted. So nothing outside the data folder is read (a link that leads out is
// reported, not followed), nothing but a regular file is read (the Env refuses FIFOs and
// devices), a script name of npc.txt never steers a look-up outside npc/, and no more than one
// script is held in memory at a time.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

#include "check/check.h"
#include "store/serverfolder.h"
#include "tables/layouts.h"
#include "text/codec.h"

namespace gm {

// The IDs the scripts are judged against, as numbers the way the server reads them ("0101" is
// 101); a table that was not read, or holds no ID, judges nothing.
struct ScriptTargets {
  std::optional<std::vector<qint64>> items;  // sorted
  std::optional<std::vector<qint64>> pets;   // sorted
  QString itemTable = QStringLiteral("itemset.txt");  // as named in the messages
  QString petTable = QStringLiteral("enemy.txt");
  // The numbers of ids (those that are numbers), sorted; none when there are none.
  static std::optional<std::vector<qint64>> NumbersOf(const ValueLines& ids);
};

// Where the problems go: one script (or npc.txt) at a time, so that the check keeps each file's
// problems together and under its limits.
class ScriptProblems {
 public:
  virtual ~ScriptProblems() = default;
  virtual void Add(ProblemKind kind, qsizetype line, const QString& detail) = 0;
};

class NpcScripts {
 public:
  // Finds the npc folder of the data folder (spelled in another letter case, the one entry that
  // is, as a table is found).
  NpcScripts(const ServerFolder& folder, const std::atomic<bool>* stop);

  // The npc folder as the problems name it ("npc"), and whether there is one.
  const QString& folderName() const { return name_; }
  bool exists() const { return exists_; }

  // The rows of the NPC list at path (npc.txt) that name a script: each name that points out of
  // npc/, is missing, or is there only in other letter case where the file system tells the
  // cases apart. encoding: the list's, as the check read it. Returns why the list could not be
  // read (a problem of its own for the caller).
  [[nodiscard]] Status CheckNpcList(const QString& path, Encoding encoding, ScriptProblems* out);

  // Called before each script, with how many are done and how many there are, and its name as
  // problems name it ("npc/a/b.txt"); returns where that script's problems go, or nullptr to
  // stop the check.
  class Visitor {
   public:
    virtual ~Visitor() = default;
    virtual ScriptProblems* Begin(int done, int total, const QString& file) = 0;
    // After a script, the encoding its lines are shown in (when it was read).
    virtual void End(const QString& file, std::optional<Encoding> encoding) = 0;
  };
  // Every ".txt" file below the npc folder, in name order, folder by folder. The folder's own
  // problems (links out of it) come under file names of their own too. False when stopped.
  bool CheckScripts(const ScriptTargets& targets, Visitor* visitor);

  // The largest script that is read; a larger ".txt" in npc/ is no NPC script and is only said.
  static constexpr qsizetype kMaxScriptBytes = qsizetype(16) << 20;

 private:
  struct Entry {
    QString file;  // relative to the data folder, '/'-separated
    QString note;  // not empty: not read, and why (a link out of the data folder)
  };
  void walk(const QString& dir, const QString& shown, int depth, QStringList* visited,
            std::vector<Entry>* out);
  bool inside(const QString& resolved) const;
  void checkScript(const QString& file, const ScriptTargets& targets, ScriptProblems* out,
                   std::optional<Encoding>* encoding);
  // The path of name below the npc folder in other letter case, when there is exactly one.
  QString otherCase(const QStringList& parts);
  QStringList listing(const QString& dir);

  ServerFolder folder_;
  const std::atomic<bool>* stop_;
  QString name_;      // "npc", or the one spelling found
  QString path_;      // the folder's path
  QString root_;      // the data folder's resolved path
  bool exists_ = false;
  bool held_ = false;  // it exists and lies inside the data folder
  QHash<QString, QStringList> listings_;  // folders listed for otherCase
};

}  // namespace gm
