// The length that makes a row an item or a pet row: more than 20 (the main window), 10 (the
// equipment title window) or 100 (pets) characters, counted as the text layer decodes the row,
// while the reader decides from the byte count alone wherever that is safe. Rows at, just below
// and just above each threshold, of characters of every width either encoding has.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <array>

#include "store/writer.h"
#include "text/textops.h"
#include "tables/rows.h"
#include "tables/rules.h"

namespace gm {
namespace {

// One character of the filler in both encodings (empty when the encoding has no such character).
struct Unit {
  const char* what;
  QByteArray gbk;
  QByteArray utf8;
};

const Unit kUnits[] = {
    {"ASCII", "x", "x"},
    {"CJK", "\xC1\xFA", "\xE9\xBE\x99"},              // 龙: two bytes in GBK, three in UTF-8
    {"GBK with an ASCII second byte", "\x81\x40", "\xE4\xB8\x82"},  // 丂: 81 40 is "\x81@"
    {"outside the BMP", QByteArray(), "\xF0\x9F\x98\x80"},       // 😀: four bytes, one character
    {"undecodable byte", "\xFF", "\xFF"},             // no character: counted as one
    {"user-defined area", "\xAA\xA1", "\xEE\x80\x80"},           // U+E000
};

// A row of chars characters: prefix, then the unit repeated up to that count.
QByteArray Row(const QByteArray& prefix, const QByteArray& unit, int chars) {
  QByteArray row = prefix;
  for (int i = int(prefix.size()); i < chars; ++i) row += unit;
  return row;
}

struct Threshold {
  const char* what;
  int minLength;
  bool pet;  // UsedPetRow (100, fixed); else UsedItemRow with minLength
};

const Threshold kThresholds[] = {
    {"main window items", 20, false},
    {"equipment title window items", 10, false},
    {"pets", 100, true},
};

TEST(RowLength, AtAndAroundEachThresholdInEveryEncoding) {
  // Column 0 "0", column 1 begins with "n": an item or pet row in every other respect.
  const QByteArray prefix = "0\tn";
  for (const Threshold& t : kThresholds) {
    for (const Unit& u : kUnits) {
      for (const Encoding encoding : {Encoding::Gbk, Encoding::Utf8}) {
        const QByteArray& unit = encoding == Encoding::Gbk ? u.gbk : u.utf8;
        if (unit.isEmpty()) continue;
        for (int chars = t.minLength - 2; chars <= t.minLength + 2; ++chars) {
          const QByteArray row = Row(prefix, unit, chars);
          SCOPED_TRACE(testing::Message() << t.what << ", " << u.what << ", "
                                          << (encoding == Encoding::Gbk ? "GBK" : "UTF-8") << ", "
                                          << chars << " characters in " << row.size() << " bytes");
          // The fixture is what it claims to be.
          ASSERT_EQ(CharacterCount(Decode(row, encoding)), chars);
          const bool longer = chars > t.minLength;
          EXPECT_EQ(LongerThan(row, t.minLength, encoding), longer);
          if (t.pet) {
            std::array<QByteArrayView, 7> col;
            EXPECT_EQ(UsedPetRow(row, false, encoding, &col), longer);
            EXPECT_EQ(UsedPetRow(row, true, encoding, &col), longer);
          } else {
            ColumnSet<12> col;
            EXPECT_EQ(UsedItemRow(row, t.minLength, encoding, &col), longer);
          }
        }
      }
    }
  }
}

// A warp point entry has at least 11 characters (the placeholders are shorter), decided on its
// bytes the same way.
TEST(RowLength, WarpPointEntriesFromElevenCharacters) {
  for (const Unit& u : kUnits) {
    for (const Encoding encoding : {Encoding::Gbk, Encoding::Utf8}) {
      const QByteArray& unit = encoding == Encoding::Gbk ? u.gbk : u.utf8;
      if (unit.isEmpty()) continue;
      for (int chars = 9; chars <= 13; ++chars) {
        const QByteArray line = Row("1\t", unit, chars);
        SCOPED_TRACE(testing::Message() << u.what << ", " << (encoding == Encoding::Gbk ? "GBK" : "UTF-8")
                                        << ", " << chars << " characters in " << line.size() << " bytes");
        ASSERT_EQ(CharacterCount(Decode(line, encoding)), chars);
        EXPECT_EQ(IsWarpPointEntry(line, encoding), chars >= 11);
        EXPECT_EQ(IsWarpPointEntry(QStringView(Decode(line, encoding))), chars >= 11);
      }
    }
  }
}

// The widest rows that are still too short, and the narrowest that are long enough, where the
// byte count gives the most room for a wrong guess: every character as wide as it can be, and
// one narrow character among wide ones at either end.
TEST(RowLength, WidestAndNarrowestRowsAtTheThreshold) {
  const struct {
    const char* what;
    Encoding encoding;
    QByteArray wide;
    QByteArray narrow;
  } kinds[] = {
      {"GBK", Encoding::Gbk, "\xC1\xFA", "x"},
      {"GBK, ASCII second bytes", Encoding::Gbk, "\x81\x40", "@"},
      {"UTF-8", Encoding::Utf8, "\xF0\x9F\x98\x80", "x"},
      {"UTF-8, three-byte", Encoding::Utf8, "\xE9\xBE\x99", "x"},
  };
  for (const Threshold& t : kThresholds) {
    for (const auto& k : kinds) {
      for (int chars = t.minLength; chars <= t.minLength + 1; ++chars) {
        const QByteArray allWide = k.wide.repeated(chars);
        const QByteArray narrowFirst = k.narrow + k.wide.repeated(chars - 1);
        const QByteArray narrowLast = k.wide.repeated(chars - 1) + k.narrow;
        for (const QByteArray& row : {allWide, narrowFirst, narrowLast}) {
          SCOPED_TRACE(testing::Message() << t.what << ", " << k.what << ", " << chars
                                          << " characters in " << row.size() << " bytes");
          ASSERT_EQ(CharacterCount(Decode(row, k.encoding)), chars);
          const bool longer = chars > t.minLength;
          EXPECT_EQ(LongerThan(row, t.minLength, k.encoding), longer);
          // (An item row needs its TAB before column 1, which is no wide character.)
          if (t.pet) {
            std::array<QByteArrayView, 7> col;
            EXPECT_EQ(UsedPetRow(row, false, k.encoding, &col), longer);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace gm
