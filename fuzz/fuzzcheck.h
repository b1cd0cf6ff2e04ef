// What every harness needs: a violated property ends the run where libFuzzer keeps the input,
// and the fuzzer's bytes become text in the forms a user's text can take.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace gm {

// Prints what was violated and aborts (libFuzzer saves the input as a finding).
void Require(bool ok, const char* what);

// Require(actual == expected), printing the first differing lines as UTF-16 code units.
void RequireSameLines(const QStringList& actual, const QStringList& expected, const char* what);

// Byte 0 picks how the rest becomes text: raw UTF-16 units, UTF-8 or GBK (both through the
// text layer, so undecodable bytes arrive as the characters that carry them).
QString TextOf(const uint8_t* data, size_t size);

}  // namespace gm
