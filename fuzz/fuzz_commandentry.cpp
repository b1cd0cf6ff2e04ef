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

#include "text/codec.h"
#include "forms/frmcode/commands.h"

#include "fuzzcheck.h"

using namespace gm;

namespace {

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
