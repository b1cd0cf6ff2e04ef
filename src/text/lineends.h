// LineEndCounter: the line ends and NUL bytes of a file fed in pieces of any size, counted the
// way the text layer splits lines (CR LF, a lone LF and a lone CR each end one line; a CR LF cut
// by a piece boundary is one line end). One pass over each byte, whatever the mix of line ends:
// a table of a few hundred megabytes is counted at the speed it is read.
// Pure: nothing here touches the file system.
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace gm {

struct LineEndCounts {
  qsizetype crlf = 0, lf = 0, cr = 0;  // line ends of each kind
  qsizetype nuls = 0;                  // NUL bytes
  qsizetype firstNulLine = 0;          // 1-based line of the first NUL; 0 when there is none
  qsizetype lines = 0;                 // lines as SplitLines counts them (set by finish)
  bool endsOpen = false;               // the last line has no line end (set by finish)
  qsizetype lineEnds() const { return crlf + lf + cr; }
};

class LineEndCounter {
 public:
  void feed(QByteArrayView piece);
  // After the last piece: the line count and whether the file ends without a line end.
  LineEndCounts finish();

 private:
  LineEndCounts counts_;
  qsizetype crs_ = 0, lfs_ = 0;  // every CR and every LF, those of a CR LF included
  bool afterCr_ = false;         // the bytes so far end in CR
  bool any_ = false;
  char last_ = 0;
};

}  // namespace gm
