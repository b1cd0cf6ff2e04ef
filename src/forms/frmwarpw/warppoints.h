// The warp point list (warp.txt): which of its lines are entries, how an entry is split into
// the editor's three boxes and composed from them, and WarpPointFile, the file as it was loaded,
// which writes the edited list back without touching any line the list does not show.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

#include "app/gbktext.h"
#include "app/status.h"
#include "tables/rules.h"

namespace gm {

inline const char kWarpFileName[] = "warp.txt";

// IsWarpPointEntry and WarpPointKey, which lines are entries and what their key is, are in
// tables/rules.h.

// The entry lines among a file's lines, in file order and exactly as read (nothing trimmed).
QStringList ReadWarpPointList(const QStringList& lines);

// What the three boxes show for an entry: the ID, and the source and destination points as
// "map,X,Y". The entry is taken as exactly seven TAB-separated parts (missing ones empty,
// further ones not shown).
struct WarpPointBoxes {
  QString id;
  QString source;
  QString destination;
};
WarpPointBoxes SplitWarpPointEntry(QStringView entry);

// The new entry made from the three boxes: the ID without its surrounding spaces, TAB, the first
// three comma parts of each point (taken as typed), TAB-separated. Refused when the ID is taken
// by one of entries, when a point has fewer than three parts, or when a box holds a line break
// (it would split the entry into two lines of the file).
Status ComposeWarpPointEntry(const QStringList& entries, const QString& id, const QString& source,
                             const QString& destination, QString* entry);

// Refuses the three boxes when one holds a TAB or a line break (HasFieldBreak), naming the first
// such box (ID, source, destination): the entry would get more than seven fields, or a key other
// than the ID typed, or become two lines of warp.txt. Run before ComposeWarpPointEntry, which
// takes a TAB as part of the text.
Status CheckWarpPointBoxes(const QString& id, const QString& source, const QString& destination);

// warp.txt as it was loaded, and for every entry of the editor's list where it came from (its
// line in the file, or added since). The list itself stays in the list box; the window reports
// each addition and deletion here so that both stay in step.
class WarpPointFile {
 public:
  enum class State {
    Missing,     // no such file: the list starts empty and a save creates it (GBK, CR LF)
    Loaded,      // read; a save rewrites it
    Unreadable,  // there but not readable (or ambiguous): a save is refused
  };
  static constexpr qsizetype kAdded = -1;

  // Finds warp.txt in appDir (a single spelling in other letter case, such as Warp.txt, counts),
  // reads it and puts its entry lines into *entries. A missing file is no error. A file that
  // cannot be read gives the error, naming the file and the reason.
  Status Load(const QString& appDir, QStringList* entries);

  State state() const { return state_; }
  const QString& path() const { return path_; }  // the file a save writes
  const TextFile& file() const { return file_; }
  qsizetype size() const { return qsizetype(origins_.size()); }
  // The line of the loaded file that list entry index came from, or kAdded.
  qsizetype originOf(qsizetype index) const { return origins_.at(size_t(index)); }

  // Keep the record in step with the list: an entry was appended at the end, or removed.
  void Appended();
  void Removed(qsizetype index);

  // Refuses an entry that the file's encoding cannot hold, before it reaches the list.
  Status CheckEncodable(const QString& entry) const;

  // The file's new content for the list entries: every line of the loaded file in place and
  // byte for byte, less the entry lines removed from the list, then the added entries in the
  // file's encoding and line end. An unchanged list gives back the loaded bytes. The one byte
  // added: a lone CR line end that the removal brings next to an empty line ending in LF
  // becomes CR LF, or the two would read as one line end and the empty line would be gone.
  // Refused when a file without a byte order mark would come to begin with one (it would then
  // be read as UTF-8).
  Status Compose(const QStringList& entries, QByteArray* out) const;

  // Writes Compose's bytes atomically, unless the file on disk is no longer the one loaded (then
  // nothing is written and the user is asked to reopen the window). Afterwards the written
  // bytes are the loaded file, so further edits and saves go on from there.
  Status Save(const QStringList& entries);

 private:
  Status ComposeImpl(const QStringList& entries, QByteArray* out,
                     std::vector<qsizetype>* entryOffsets) const;
  // now: the file as the writer found it, under the folder's lock.
  Status CheckUnchangedOnDisk(const CurrentFile& now) const;
  bool Rebase(QByteArray bytes, const std::vector<qsizetype>& entryOffsets);

  State state_ = State::Missing;
  QString appDir_;
  QString path_;
  TextFile file_;
  TextStyle style_;  // of the loaded file; GBK with CR LF for a new one
  // Parallel to the list: a line index of file_, or kAdded. Loaded lines keep file order.
  std::vector<qsizetype> origins_;
  // The lines of file_ that were list entries when it was loaded, ascending.
  std::vector<qsizetype> entryLines_;
};

}  // namespace gm
