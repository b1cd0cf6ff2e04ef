/*
 * Turns raw fuzzer bytes into text and ends the process at the first broken property: TextOf
 * builds the input, and the checks on the results all end in Require, which aborts.
 */
#include "fuzzcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/codec.h"

namespace gm {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "violated: %s\n", what);
  std::abort();
}

void RequireSameLines(const QStringList& actual, const QStringList& expected, const char* what) {
  if (actual == expected) return;
  for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const QString a = i < actual.size() ? actual.at(i) : QStringLiteral("<none>");
    const QString e = i < expected.size() ? expected.at(i) : QStringLiteral("<none>");
    if (a == e) continue;
    std::fprintf(stderr, "line %lld\n  read:     %s\n  expected: %s\n", static_cast<long long>(i),
                 QByteArray(reinterpret_cast<const char*>(a.utf16()), a.size() * 2).toHex(' ').constData(),
                 QByteArray(reinterpret_cast<const char*>(e.utf16()), e.size() * 2).toHex(' ').constData());
    break;
  }
  // Reached whether or not the loop printed a line, so unequal lists always abort.
  Require(false, what);
}

QString TextOf(const uint8_t* data, size_t size) {
  if (size == 0) return QString();
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const qsizetype n = qsizetype(size - 1);
  switch (data[0] % 3) {
    case 0: {
      // Copied out: the bytes after the first one are not aligned for UTF-16 units.
      std::u16string units(size_t(n / 2), u'\0');
      // The halving drops an odd last byte: 6 bytes of input leave n = 5, which gives 2 units and
      // 4 bytes copied.
      std::memcpy(units.data(), rest, units.size() * 2);
      return QString::fromStdU16String(units);
    }
    case 1:
      return Decode(QByteArrayView(rest, n), Encoding::Utf8);
    default:
      return Decode(QByteArrayView(rest, n), Encoding::Gbk);
  }
}

}  // namespace gm
