// The generated script blocks and the reading of the dialogue count.
#include <gtest/gtest.h>

#include <QString>

#include "forms/frmmain/blocks.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::U;

namespace {

// The blanks before the line ends are compared too, and the block stops at endif with no line end
// after it.
TEST(BlockGive, ItemBlockLineByLine) {
  EXPECT_EQ(GiveItemBlock("4711"), U("block \r\n"
                                     "if itemspace >= 1 \r\n"
                                     "        Giveitem 4711\r\n"
                                     "else \r\n"
                                     "        Endwindow \"你的物品栏满了!\"\r\n"
                                     "endif"));
}

TEST(BlockGive, PetBlockLineByLine) {
  EXPECT_EQ(GivePetBlock("12"), U("block \r\n"
                                  "if petspace >= 1 \r\n"
                                  "        Givepet 12\r\n"
                                  "else \r\n"
                                  "        Endwindow \"你的宠物栏满了!\"\r\n"
                                  "endif"));
}

// The ID is neither trimmed nor checked for digits: " 47 " keeps both its blanks, so two blanks
// follow Giveitem, one from the block and one from the ID.
TEST(BlockGive, IdGoesInAsTyped) {
  EXPECT_TRUE(GiveItemBlock(" 47 ").contains("        Giveitem  47 \r\n"));
  EXPECT_TRUE(GivePetBlock(U("宠")).contains(U("        Givepet 宠\r\n")));
}

// A count of n gives n - 1 Window lines and a closing Endwindow; zero or less gives an empty
// string, without even the block line.
TEST(BlockDialogue, Counts) {
  const QString window = "Window \"          \",next";
  const QString last = "Endwindow \"          \"";
  const struct {
    int count;
    QString expected;
  } cases[] = {
      {-5, QString()},
      {0, QString()},
      {1, "block \r\n" + last},
      {2, "block \r\n" + window + "\r\n" + last},
      {3, "block \r\n" + window + "\r\n" + window + "\r\n" + last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(DialogueBlock(c.count), c.expected);
  }
  const QString big = DialogueBlock(32767);
  // One line end follows block and one follows each of the 32766 Window lines, which makes 32767;
  // the last line has none.
  EXPECT_EQ(big.count("\r\n"), 32767);
  EXPECT_TRUE(big.endsWith(last));
}

// Accepted answers are whole numbers from -32768 to 32767, with an optional sign and blanks around
// them; a leading tab or a blank after the sign is refused.
TEST(BlockDialogue, ParseCount) {
  const struct {
    const char* answer;
    // An empty optional means the answer was refused, which differs from a valid 0.
    std::optional<int> count;
  } cases[] = {
      {"3", 3},           {"  2  ", 2},          {"0", 0},          {"-4", -4},
      {"+5", 5},          {"007", 7},            {"32767", 32767},  {"-32768", -32768},
      {"32768", {}},      {"-32769", {}},        {"99999999999999999999", {}},
      {"abc", {}},        {"3a", {}},            {"2.5", {}},       {"1 2", {}},
      {"-", {}},          {"", {}},              {"\t3", {}},       {"\xEF\xBC\x93", {}},  // full-width 3
      {"- 3", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(ParseDialogueCount(U(c.answer)), c.count);
  }
}

}  // namespace
