// The bytes are looked at 64 at a time: a bit mask of the CRs, the LFs and the NULs of each
// block, so that a CR LF is an LF bit whose neighbour below is a CR bit, also across blocks and
// pieces. Searching for CR and for LF from each line start instead rescans to the end of the
// piece for the kind that the file lacks (an LF-only table has no CR at all).
#include "text/lineends.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GM_LINEENDS_SSE2 1
#endif

namespace gm {

namespace {

struct Masks {
  uint64_t cr = 0, lf = 0, nul = 0;
};

// Bit i stands for byte i of the n (at most 64) bytes at p.
Masks ScalarMasks(const char* p, int n) {
  Masks m;
  for (int i = 0; i < n; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    if (p[i] == '\r') {
      m.cr |= bit;
    } else if (p[i] == '\n') {
      m.lf |= bit;
    } else if (p[i] == '\0') {
      m.nul |= bit;
    }
  }
  return m;
}

Masks BlockMasks(const char* p) {
#ifdef GM_LINEENDS_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  Masks m;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const int shift = 16 * k;
    m.cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << shift;
    m.lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
    m.nul |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << shift;
  }
  return m;
#else
  return ScalarMasks(p, 64);
#endif
}

// The masks are sparse (a line end every hundred bytes or so, NULs hardly ever).
inline qsizetype Bits(uint64_t mask) { return mask ? qsizetype(std::popcount(mask)) : 0; }

}  // namespace

void LineEndCounter::feed(QByteArrayView piece) {
  if (piece.isEmpty()) return;
  const char* p = piece.data();
  qsizetype left = piece.size();
  uint64_t crBefore = afterCr_ ? 1 : 0;  // the byte before the block is a CR
  while (left > 0) {
    const int n = left >= 64 ? 64 : int(left);
    const Masks m = n == 64 ? BlockMasks(p) : ScalarMasks(p, n);
    const uint64_t pairs = m.lf & ((m.cr << 1) | crBefore);  // the LFs of CR LFs
    if (m.nul) {
      if (counts_.firstNulLine == 0) {
        // A NUL is neither CR nor LF, so no CR LF straddles it: the line ends below it are
        // those of the bits below it.
        const uint64_t below = (m.nul & (~m.nul + 1)) - 1;
        const qsizetype endsBefore = crs_ + lfs_ - counts_.crlf + Bits(m.cr & below) +
                                     Bits(m.lf & below) - Bits(pairs & below);
        counts_.firstNulLine = endsBefore + 1;
      }
      counts_.nuls += Bits(m.nul);
    }
    crs_ += Bits(m.cr);
    lfs_ += Bits(m.lf);
    counts_.crlf += Bits(pairs);
    crBefore = (m.cr >> (n - 1)) & 1;
    p += n;
    left -= n;
  }
  afterCr_ = piece.back() == '\r';
  last_ = piece.back();
  any_ = true;
}

LineEndCounts LineEndCounter::finish() {
  counts_.lf = lfs_ - counts_.crlf;
  counts_.cr = crs_ - counts_.crlf;
  counts_.endsOpen = any_ && last_ != '\r' && last_ != '\n';
  counts_.lines = counts_.lineEnds() + (counts_.endsOpen ? 1 : 0);
  return counts_;
}

}  // namespace gm
