// The warp point list (warp.txt): which of its lines are entries, how an entry is split into
// the editor's three boxes and composed from them, and WarpPointFile, the file as it was loaded,
// which writes the edited list back without touching any line the list does not show.
#pragma once

#include "store/serverfolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

#include "store/tablenames.h"
#include "text/detect.h"
#include "base/listsource.h"
#include "base/status.h"
#include "tables/rules.h"

namespace gm {

inline constexpr const char* kWarpFileName = table::kWarpPoints;

// IsWarpPointEntry and WarpPointKey, which lines are entries and what their key is, are in
// tables/rules.h.

// The entry lines among a file's lines, in file order and exactly as read (nothing trimmed).
QStringList ReadWarpPointList(const QStringList& lines);

// The size of the warp.txt WarpPointFile::Load would read (0 when there is none), to tell a
// load that takes a while before it starts.
qint64 WarpFileSize(const QString& appDir);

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
// by one of entries (the refusal names its place in the list), when a point has fewer than three
// parts, or when a box holds a line break (it would split the entry into two lines of the file).
Status ComposeWarpPointEntry(const QStringList& entries, const QString& id, const QString& source,
                             const QString& destination, QString* entry);
// The same, with the key's holder found by a function: where the entry that already has the key
// is, as the refusal names it ("warp.txt第12行"), or empty when the key is free.
Status ComposeWarpPointEntry(const std::function<QString(QStringView key)>& holder,
                             const QString& id, const QString& source, const QString& destination,
                             QString* entry);

// Refuses the three boxes when one holds a TAB or a line break (HasFieldBreak), naming the first
// such box (ID, source, destination): the entry would get more than seven fields, or a key other
// than the ID typed, or become two lines of warp.txt. Run before ComposeWarpPointEntry, which
// takes a TAB as part of the text.
Status CheckWarpPointBoxes(const QString& id, const QString& source, const QString& destination);

// warp.txt as it was loaded, and the editor's list of its entries: the loaded ones as positions
// in the file's bytes (a list of millions of entries holds no copy of them), the added ones as
// typed. The list box shows this list as its source; a save writes it back without touching any
// line the list does not show.
class WarpPointFile : public ListSource {
 public:
  enum class State {
    Missing,     // no such file: the list starts empty and a save creates it (GBK, CR LF)
    Loaded,      // read; a save rewrites it
    Unreadable,  // there but not readable (or ambiguous): a save is refused
  };

  // Finds warp.txt in appDir (a single spelling in other letter case, such as Warp.txt, counts)
  // and reads it; its entry lines become the list. A missing file is no error. A file that
  // cannot be read gives the error, naming the file and the reason.
  Status Load(const ServerFolder& folder);
  // The same, with the list's lines put into *entries as well.
  Status Load(const ServerFolder& folder, QStringList* entries);

  State state() const { return state_; }
  const QString& path() const { return path_; }  // the file a save writes
  const QByteArray& bytes() const { return bytes_; }  // as loaded or last saved

  // The list: its entries in order, loaded ones as in the file, and its changes.
  qsizetype count() const override { return qsizetype(rows_.size()); }
  QString text(qsizetype row) const override;
  void append(const QString& entry) override;
  void removeAt(qsizetype row) override;
  QStringList entries() const;
  // Whether an entry of the list has this key (WarpPointKey).
  bool HasKey(QStringView key) const { return FindKey(key) >= 0; }
  // The first row of the list whose entry has this key, or -1.
  qsizetype FindKey(QStringView key) const;
  // The line of the file (counted from 1, as an editor shows it) that holds the row's entry;
  // 0 for an entry added since the last load or save, which is in no line yet.
  qsizetype FileLine(qsizetype row) const;
  // How many entries were added since the last load or save: the last ones of the list, which a
  // save writes one a line after everything else.
  qsizetype AddedCount() const;
  // Where the entry with this key is, for the ID refusal: "warp.txt第12行", or the words for an
  // entry added in this session; empty when no entry has the key.
  QString KeyHolder(QStringView key) const;

  // Refuses an entry that the file's encoding cannot hold, before it reaches the list.
  Status CheckEncodable(const QString& entry) const;

  // The file's new content for the list: every line of the loaded file in place and byte for
  // byte, less the entry lines removed from the list, then the added entries in the file's
  // encoding and line end. An unchanged list gives back the loaded bytes. The one byte added: a
  // lone CR line end that the removal brings next to an empty line ending in LF becomes CR LF,
  // or the two would read as one line end and the empty line would be gone. Refused when a file
  // without a byte order mark would come to begin with one (it would then be read as UTF-8).
  Status Compose(QByteArray* out) const;

  // Writes Compose's bytes atomically, unless the file on disk is no longer the one loaded (then
  // nothing is written and the user is asked to reopen the window). Afterwards the written
  // bytes are the loaded file, so further edits and saves go on from there.
  Status Save();

 private:
  // An entry's text in bytes_ (files are far below 4 GB: the reader refuses more than 512 MB).
  struct Span {
    uint32_t begin;
    uint32_t length;
  };
  static constexpr uint32_t kAdded = 0x80000000u;  // a row's flag: an index into added_

  // The new content as parts, in order: runs of bytes_ that stay, and new bytes (held in
  // extra); and where each added entry lands.
  struct Part {
    qsizetype from;    // in bytes_, or in extra
    qsizetype length;
    qsizetype to;      // in the new content
    bool fresh;        // from extra
  };
  struct Plan {
    std::vector<Part> parts;
    QByteArray extra;
    qsizetype size = 0;
    std::vector<Span> added;  // per added row, in row order
  };
  Status MakePlan(Plan* plan) const;
  QByteArrayView partBytes(const Plan& plan, const Part& part) const;
  QByteArrayView entryBytes(const Span& span) const {
    return QByteArrayView(bytes_.constData() + span.begin, span.length);
  }
  // After a save: bytes_ becomes the written content, made from itself in place. False, with
  // the list as it was, when there is no memory for it.
  bool Rebase(const Plan& plan);

  State state_ = State::Missing;
  ServerFolder folder_{QString()};
  QString path_;
  QByteArray bytes_;
  TextStyle style_;  // of the loaded file; GBK with CR LF for a new one
  qsizetype bodyStart_ = 0;  // after a byte order mark
  std::vector<Span> loaded_;  // the file's entry lines, ascending
  // The list: an index into loaded_ (ascending, since rows are only appended and removed), or
  // kAdded | an index into added_; the loaded ones come first.
  std::vector<uint32_t> rows_;
  QStringList added_;
};

}  // namespace gm
