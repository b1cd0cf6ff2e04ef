// The shape of one UTF-8 sequence, for the decoders and the encoding detection that walk bytes
// one character at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gm {

inline bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at p (1..4), or 0 when the byte at p does not start
// one: overlong forms, surrogates, code points above U+10FFFF and cut sequences all give 0.
inline int Utf8SequenceLength(const uint8_t* p, const uint8_t* end, char32_t* cp) {
  const uint8_t b = p[0];
  const ptrdiff_t left = end - p;
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    if (left < 2 || !IsUtf8Continuation(p[1])) return 0;
    *cp = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3) return 0;
    const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
    const uint8_t hi = b == 0xED ? 0x9F : 0xBF;
    if (p[1] < lo || p[1] > hi || !IsUtf8Continuation(p[2])) return 0;
    *cp = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4) return 0;
    const uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
    const uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < lo || p[1] > hi || !IsUtf8Continuation(p[2]) || !IsUtf8Continuation(p[3])) return 0;
    *cp = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
          (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

}  // namespace gm
