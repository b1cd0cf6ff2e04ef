// The text layer must give back every byte it read: decode then encode is the identity, for
// either encoding and for whatever the style detection decides; line spans tile the input.
#include <cstdint>
#include <cstdlib>

#include "text/textfile.h"

using namespace gm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  for (Encoding e : {Encoding::Gbk, Encoding::Utf8}) {
    const QString text = Decode(bytes, e);
    QByteArray back;
    QString bad;
    if (!Encode(text, e, &back, &bad) || back != bytes) std::abort();
  }

  const TextFile file = ParseText(bytes);
  qsizetype at = file.bodyStart;
  for (const LineSpan& span : file.lines) {
    if (span.begin != at || span.length < 0 || span.terminatorLength < 0 || span.terminatorLength > 2)
      std::abort();
    const QByteArrayView line = QByteArrayView(bytes).sliced(span.begin, span.length);
    if (line.contains('\n') || line.contains('\r')) std::abort();
    at += span.length + span.terminatorLength;
  }
  if (at != bytes.size()) std::abort();

  // Rebuilding the body from the decoded lines and their own terminators gives the bytes back.
  QByteArray rebuilt = bytes.left(file.bodyStart);
  for (size_t i = 0; i < file.lineCount(); ++i) {
    QByteArray line;
    if (!Encode(file.line(i), file.style.encoding == Encoding::Gbk ? Encoding::Gbk : Encoding::Utf8, &line))
      std::abort();
    rebuilt += line;
    rebuilt += file.rawLine(i).sliced(file.lines[i].length);
  }
  if (rebuilt != bytes) std::abort();
  return 0;
}
