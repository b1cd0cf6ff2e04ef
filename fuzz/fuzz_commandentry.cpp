// SplitCommandEntry cuts a typed library entry into command and note at the first ASCII colon.
// Nothing may be lost or trimmed: command, colon and note are the text again, the command
// holds no colon, and a text without one is all command with the fixed note.
//
// Input: byte 0 picks how the rest becomes text (raw UTF-16, UTF-8 or GBK).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/gbktext.h"
#include "forms/frmcode/commands.h"

using namespace gm;

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "violated: %s\n", what);
  std::abort();
}

QString TextOf(const uint8_t* data, size_t size) {
  if (size == 0) return QString();
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const qsizetype n = qsizetype(size - 1);
  switch (data[0] % 3) {
    case 0: {
      // Copied out: the bytes after the first one are not aligned for UTF-16 units.
      std::u16string units(size_t(n / 2), u'\0');
      std::memcpy(units.data(), rest, units.size() * 2);
      return QString::fromStdU16String(units);
    }
    case 1:
      return Decode(QByteArrayView(rest, n), Encoding::Utf8);
    default:
      return Decode(QByteArrayView(rest, n), Encoding::Gbk);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = TextOf(data, size);
  const CommandEntry entry = SplitCommandEntry(text);
  Require(!entry.command.contains(u':'), "the command holds no ASCII colon");
  if (text.contains(u':')) {
    Require(entry.command + u':' + entry.note == text, "command, colon and note are the text");
  } else {
    Require(entry.command == text, "without a colon the whole text is the command");
    Require(entry.note == QString::fromUtf8(kNoNote), "and the note is the fixed one");
  }
  return 0;
}
