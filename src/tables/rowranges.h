// ReadInRanges: a big table's bytes read on all cores, the file cut into ranges at LFs, each
// range read at its own offset (POSIX: all through one handle, with pread) and handed on in
// chunks of whole lines. For a reader that counts its lines per range and adds the counts of the
// ranges before afterwards.
#pragma once

#include <QFile>
#include <QString>
#include <QByteArrayView>

#include <atomic>
#include <functional>

#include "base/status.h"

namespace gm {

// How many ranges a file of this size is read in: one per core (or per core of the `cores` given
// it, when other work shares the machine), none smaller than the range minimum (1 MB;
// SetRangeReadForTesting). ReadInRanges reads them on as many cores as there are ranges.
qsizetype RangeCount(qint64 fileSize, qsizetype cores = 0);

// Reads the file of fileSize bytes in `ranges` ranges at once. A range takes the rows that begin
// in it (a row begins after an LF, so a CR LF is never cut): chunk(range, offset, bytes) gets
// them in order, offset the file offset of bytes' first byte, bytes always ending after an LF (or
// at the end of the file), and the chunks of all ranges in order are the file's bytes. True when the whole file was handed on; false when the
// caller must read it the ordinary way and drop what the chunks gave: it cannot be read here, a
// row is longer than a few megabytes, every byte is well-formed UTF-8 (whose reading needs the
// whole file to settle; a GBK table stops being well-formed within its first characters), stop
// was set, or chunk returned false. Only for files on the real file system, without a byte
// order mark or UTF-16: the caller looks at the head first.
[[nodiscard]] bool ReadInRanges(const QString& path, qint64 fileSize, qsizetype ranges,
                                const std::function<bool(qsizetype range, qint64 offset,
                                                         QByteArrayView bytes)>& chunk,
                                const std::atomic<bool>* stop = nullptr);

// Whether the file's head leaves it to a reading in ranges: no UTF-16 and no byte order mark,
// which the ordinary reader must settle (false too when it cannot be opened as a regular file).
[[nodiscard]] bool HeadAllowsRanges(const QString& path);

// Opens path for reading when it is a regular file; a FIFO put in its place after a look at it
// is refused rather than waited on.
[[nodiscard]] bool OpenRegularFile(const QString& path, QFile* file);

// For tests, which read small tables in ranges: the smallest range, the bytes read at a time
// (by default 1 MB and 256 kB) and, when not 0, how many ranges whatever the cores.
void SetRangeReadForTesting(qint64 range, qint64 chunk, qsizetype ranges = 0);

}  // namespace gm
