// The one writer: every byte this program writes into a file goes through it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "base/status.h"
#include "os/env.h"
#include "store/serverfolder.h"
#include "store/textio.h"
#include "store/written.h"
#include "text/textfile.h"

namespace gm {

// ---- the one writer ----
// Each function is given the server folder the file belongs to: its Env does the reading and
// writing, its log keeps the backups and the record for undo.
// Every byte this program writes into a file goes through the functions below. Each of them,
// under the lock of the file's folder (Env::LockFolder: two instances saving at the same moment
// take turns, and the second sees what the first wrote), reads the file as it is at that moment,
// lets its caller compose the change from those bytes, checks that the result will be read back
// in the encoding it was written in, and writes it: a whole new content through a temporary file
// that keeps the owner, group, mode and links of the old one (Env::WriteAtomic), an addition at
// the end in place (Env::Append). Nothing is written when any step fails.

// Whether path is one of the program's own files (a file directly in a folder named SCript, in
// any letter case, that is not the data folder itself): those are written as Env's own files,
// no symbolic link followed (see Env::OwnFile), while a table of the data folder that is a link
// the user made to a shared place is written where the link leads.
bool OwnFileOf(const ServerFolder& folder, const QString& path, Env::OwnFile* own = nullptr);

// Which writes keep a backup first: the server's tables always; with Always also an existing
// file of SCript that is replaced (a script saved over another), so that undo can restore it.
enum class Backup { Tables, Always };

// Takes the lock every write of path takes (that of the folder holding the file once symbolic
// links are followed) and finishes there a group write a crash interrupted: for a reader that
// must not see a file of a group while another instance is replacing the group.
[[nodiscard]] Status LockFor(const ServerFolder& folder, const QString& path,
                             std::unique_ptr<Env::Lock>* lock);

// The file as the writer found it under the lock.
struct CurrentFile {
  QString path;
  bool exists = false;
  TextFile text;  // empty when the file does not exist
};

// What a composer hands back: the bytes, and the encoding they are meant to be read in.
struct Composed {
  QByteArray bytes;
  Encoding encoding = Encoding::Gbk;
};

// The style in which a change to the file must be written: the file's own, or GBK with CR LF for
// a new one. Fails, naming the file, for a file that must not be written into (Hazard).
Status StyleForWriting(const CurrentFile& now, TextStyle* style);

// The whole new content of one file, composed from what it holds now.
using ComposeFile = std::function<Status(const CurrentFile& now, Composed* next)>;
[[nodiscard]] Status RewriteFile(const ServerFolder& folder, const QString& path,
                                 const ComposeFile& compose, Backup backup = Backup::Tables);

// The whole new content of a file that an editor read whole and holds as it was then (a table of
// a few hundred megabytes): under the lock the file must still hold exactly loaded, or nothing is
// written and the answer is changed. The comparison goes piece by piece on all cores, through
// one open file that the write then checks is unchanged, so the file is neither held twice nor
// split into lines. compose gives the new content as pieces (runs of loaded and new bytes, each
// ending where a character does) and the encoding they are meant to be read in. The caller
// refuses a file that must not be written into (StyleForWriting) itself.
using ComposeLoaded =
    std::function<Status(std::vector<QByteArrayView>* pieces, Encoding* encoding)>;
[[nodiscard]] Status RewriteLoadedFile(const ServerFolder& folder, const QString& path, const QByteArray& loaded, const Status& changed,
                         const ComposeLoaded& compose);

// The whole new contents of several files of one folder that belong together (the command
// library's commands and notes), composed from what they hold now and replaced as one change:
// after a crash at any moment the files are either all old or all new (Env::WriteAtomicGroup).
using ComposeFiles =
    std::function<Status(const std::vector<CurrentFile>& now, std::vector<Composed>* next)>;
[[nodiscard]] Status RewriteFiles(const ServerFolder& folder, const QStringList& paths,
                                  const ComposeFiles& compose,
                    Backup backup = Backup::Tables);

// Puts back the bytes files held before a write (undo): under the lock each file must hold
// bytes whose ContentHash is expectedHash, or nothing is written and the answer is
// changed(path). The bytes go back as they are (they were the file's own), without being split
// into lines or checked again, so that a table of a few hundred megabytes is held only twice.
struct Restoration {
  QString path;
  QByteArray expectedHash;
  QByteArray bytes;
  QByteArray bytesHash;  // ContentHash of bytes when the caller has it already; else computed
};
[[nodiscard]] Status RestoreFiles(const ServerFolder& folder, const std::vector<Restoration>& files,
                    const std::function<QString(const QString& path)>& changed);

// Bytes to add at the end of a file, composed from what it holds now (the file is created when
// missing).
using ComposeAddition = std::function<Status(const CurrentFile& now, Composed* added)>;
[[nodiscard]] Status AppendToFile(const ServerFolder& folder, const QString& path,
                                  const ComposeAddition& compose);

// Removes a file (taking back one that an earlier write created), when it holds bytes whose
// ContentHash (app/writelog.h) is expectedHash (any bytes when expectedHash is empty).
[[nodiscard]] Status RemoveFile(const ServerFolder& folder, const QString& path,
                                const QByteArray& expectedHash);

// Writes text as the whole new content of a file (created or replaced), its line breaks in the
// given style. Nothing is added after the text.
[[nodiscard]] Status WriteNewTextFile(const ServerFolder& folder, const QString& path,
                                      const QString& text, const TextStyle& style = {},
                        Backup backup = Backup::Tables);

// Adds text at the end of a file: an existing file keeps its own encoding and line end (the
// text's line breaks become that line end); a missing file is created as GBK with CR LF.
// Refused as a whole, with nothing written, when the text cannot be encoded.
[[nodiscard]] Status AppendTextToFile(const ServerFolder& folder, const QString& path,
                                      const QString& text);

// Adds a typed record as the private copies and the server tables take it: on a line of its own
// after whatever an existing file holds (a line break, the text, a line break; so even a last line
// without a line end is not run into), or, in a file it creates, the text and a line break.
// Refused with nothing written when the text holds raw bytes (RefuseRawBytes) or cannot be held.
// *place (when given and the record was written): the file and the lines the record now has,
// as an editor numbers them (a CR LF, a lone LF and a lone CR each end one).
[[nodiscard]] Status AppendRecord(const ServerFolder& folder, const QString& path,
                                  const QString& text, WrittenPlace* place = nullptr);

}  // namespace gm
