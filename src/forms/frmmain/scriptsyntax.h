// The script area's reading of a script line: which stretches are script words, library
// commands, numbers, quoted text and comparison operators, which numbers name an item or a pet,
// and what a number means in the item and pet lists the window holds.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogs/idindex.h"
#include "tables/npcscript.h"

namespace gm {

enum class SyntaxKind : unsigned char { Keyword, Command, Number, Quoted, Operator };

// What a number stands for (IdRef) is the server's reading of a script line, shared with the
// table check: tables/npcscript.h.

struct SyntaxSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  SyntaxKind kind = SyntaxKind::Keyword;
  IdRef ref = IdRef::None;
  bool operator==(const SyntaxSpan&) const = default;
};

// The words the program itself writes into scripts (buttons and generated blocks).
std::span<const char16_t* const> ScriptKeywords();

// The word a command of the library starts with ("warp 0," gives warp); empty when it starts
// with anything else.
QStringView CommandWord(QStringView command);

class ScriptSyntax {
 public:
  ScriptSyntax();
  ScriptSyntax(const ScriptSyntax&) = delete;
  ScriptSyntax& operator=(const ScriptSyntax&) = delete;

  // The commands of the library, as its command list holds them. A command that is also a
  // script word stays a script word.
  void SetCommands(const QStringList& commands);

  // The spans of one line, left to right, not overlapping. A word is a run of ASCII letters,
  // digits and "_"; it is a number when it has digits only. Quoted text runs from a double quote
  // to the next one on the line, or to its end, and holds nothing else. Comparison operators
  // are == != >= <= > <. Words are coloured by exact, case-sensitive comparison; a number that
  // names an item or a pet (ScriptReferences: the command words in any case, their random
  // lists too) carries that IdRef.
  void Scan(QStringView line, std::vector<SyntaxSpan>* out) const;
  std::vector<SyntaxSpan> Scan(QStringView line) const;

 private:
  QStringList commands_;  // holds the texts the map's keys view
  std::unordered_map<std::u16string_view, SyntaxKind> words_;
};

// The item and pet lists the window holds, as the script area looks numbers up in them.
struct IdLists {
  const IdIndex* items = nullptr;
  const IdIndex* pets = nullptr;
};

// A number that names an item no item list line has, or a pet no pet list line has, by the
// number the server reads ("0101" is 101). A list that holds nothing (its table was not loaded)
// judges nothing.
bool IsUnknownReference(QStringView line, const SyntaxSpan& span, const IdLists& lists);

// What a number means: "物品 4711：铜剑", "宠物 55：…" (both when both lists have it), or that
// neither list has it; for an item or pet reference that its own list lacks, that comes first.
QString IdHoverText(QStringView id, IdRef ref, const IdLists& lists);

// The hover text of the number that holds the character at column of the line; empty when the
// character is no part of a number.
QString HoverTextAt(const ScriptSyntax& syntax, QStringView line, qsizetype column,
                    const IdLists& lists);

}  // namespace gm
