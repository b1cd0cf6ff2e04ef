/*
 * Splits one line of a script into spans of quoted text, words, numbers and operators, and answers
 * what the numbers refer to. Scan looks words up in words_, which the constructor fills with
 * keywords and SetCommands extends with command words, and then joins the result of
 * ScriptReferences onto the number spans. IsUnknownReference and HoverTextAt work from those spans
 * and look the IDs up in the item and pet lists through FindId.
 */
#include "forms/frmmain/scriptsyntax.h"

namespace gm {
namespace {

std::u16string_view Key(QStringView s) { return {s.utf16(), size_t(s.size())}; }

// The ID as the list lines write it: the server reads "0101" as 101.
QString PlainNumber(QStringView id) {
  // Stops before the last character, so "000" becomes "0" and not an empty text; "0101" becomes
  // "101".
  qsizetype i = 0;
  while (i + 1 < id.size() && id[i] == u'0') ++i;
  return id.sliced(i).toString();
}

}  // namespace

// The lookup is by exact spelling, so a word accepted in two cases, such as "window" and "Window",
// needs an entry for each.
std::span<const char16_t* const> ScriptKeywords() {
  // "next" as well: the dialogue block ends its windows with ",next".
  static const char16_t* const words[] = {
      u"block",     u"if",        u"else",     u"endif",     u"window",   u"Window",
      u"Window_Yes", u"Window_No", u"Window_OK", u"EndWindow", u"Endwindow", u"item",
      u"petlevel",  u"itemspace", u"petspace", u"Giveitem",  u"Givepet",  u"Yes",
      u"No",        u"Next",      u"next",     u"Ok",
  };
  return words;
}

QStringView CommandWord(QStringView command) {
  qsizetype i = 0;
  while (i < command.size() && (command[i] == u' ' || command[i] == u'\t')) ++i;
  const qsizetype start = i;
  while (i < command.size() && IsScriptWordChar(command[i].unicode())) ++i;
  const QStringView word = command.sliced(start, i - start);
  // Scan never looks up a word that starts with a digit, so such an entry could not match; a
  // command that starts with neither a blank nor a word character gives an empty word too.
  if (word.isEmpty() || IsScriptDigit(word[0].unicode())) return {};
  return word;
}

ScriptSyntax::ScriptSyntax() {
  for (const char16_t* w : ScriptKeywords()) words_.emplace(std::u16string_view(w), SyntaxKind::Keyword);
}

void ScriptSyntax::SetCommands(const QStringList& commands) {
  // The old command words go before commands_ is replaced, because Key only points at a string's
  // characters and does not copy them. For the same reason the new words are taken from commands_
  // and not from the parameter.
  for (auto it = words_.begin(); it != words_.end();) {
    it = it->second == SyntaxKind::Command ? words_.erase(it) : std::next(it);
  }
  commands_ = commands;
  for (const QString& c : std::as_const(commands_)) {
    const QStringView word = CommandWord(c);
    if (!word.isEmpty()) words_.emplace(Key(word), SyntaxKind::Command);  // keeps a keyword
  }
}

void ScriptSyntax::Scan(QStringView line, std::vector<SyntaxSpan>* out) const {
  out->clear();
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = line[i].unicode();
    if (c == u' ' || c == u'\t') {
      ++i;
      continue;
    }
    if (c == u'"') {
      // A quote that is not closed runs to the end of the line. Nothing inside quotes is looked at
      // again, so a number there gets no span and no hover text.
      const qsizetype close = line.indexOf(u'"', i + 1);
      const qsizetype end = close < 0 ? n : close + 1;
      out->push_back({i, end - i, SyntaxKind::Quoted});
      i = end;
      continue;
    }
    if (IsScriptWordChar(c)) {
      qsizetype j = i;
      bool digits = true;
      while (j < n && IsScriptWordChar(line[j].unicode())) {
        digits = digits && IsScriptDigit(line[j].unicode());
        ++j;
      }
      const QStringView word = line.sliced(i, j - i);
      if (digits) {
        out->push_back({i, j - i, SyntaxKind::Number});
      } else if (!IsScriptDigit(c)) {  // 12ab is neither a number nor a word
        const auto it = words_.find(Key(word));
        if (it != words_.end()) out->push_back({i, j - i, it->second});
      }
      i = j;
      continue;
    }
    if (c == u'<' || c == u'>' || c == u'=' || c == u'!') {
      const bool pair = i + 1 < n && line[i + 1] == u'=';
      if (pair) {
        out->push_back({i, 2, SyntaxKind::Operator});
        i += 2;
        continue;
      }
      // A single "=" or "!" gets no span and is just stepped over, while "==" and "!=" were taken
      // as pairs above.
      if (c == u'<' || c == u'>') out->push_back({i, 1, SyntaxKind::Operator});
    }
    ++i;
  }
  // Both readings take words and quotes alike, so a reference starts where a number span does.
  const std::vector<ScriptReference> refs = ScriptReferences(line);
  // One pass over both lists is enough because the spans were added from left to right; this
  // relies on the references being in order of start as well.
  auto ref = refs.begin();
  for (SyntaxSpan& span : *out) {
    if (span.kind != SyntaxKind::Number) continue;
    while (ref != refs.end() && ref->start < span.start) ++ref;
    if (ref == refs.end()) break;
    if (ref->start == span.start) span.ref = ref->ref;
  }
}

std::vector<SyntaxSpan> ScriptSyntax::Scan(QStringView line) const {
  std::vector<SyntaxSpan> spans;
  Scan(line, &spans);
  return spans;
}

namespace {

// The line of the ID in the list, found as the server reads the number; -1 when it has none.
qsizetype FindId(const IdIndex* list, QStringView id) {
  if (!list) return -1;
  // The ID is tried as written first, and only a miss with leading zeros is tried again without
  // them.
  const qsizetype at = list->Find(id);
  if (at >= 0 || !id.startsWith(u'0')) return at;
  return list->Find(PlainNumber(id));
}

}  // namespace

bool IsUnknownReference(QStringView line, const SyntaxSpan& span, const IdLists& lists) {
  if (span.kind != SyntaxKind::Number || span.ref == IdRef::None) return false;
  const IdIndex* list = span.ref == IdRef::Item ? lists.items : lists.pets;
  // With no list to compare against, an ID is not reported as unknown; otherwise every reference
  // would be.
  if (!list || list->isEmpty()) return false;
  return FindId(list, line.sliced(span.start, span.length)) < 0;
}

QString IdHoverText(QStringView id, IdRef ref, const IdLists& lists) {
  const qsizetype item = FindId(lists.items, id);
  const qsizetype pet = FindId(lists.pets, id);
  const QString idText = id.toString();
  if (item < 0 && pet < 0) return QStringLiteral("物品表和宠物表里都没有 %1").arg(idText);
  QStringList lines;
  // The table the script refers to is reported missing first, even when the other one has the ID:
  // an item reference found only among the pets gives two lines.
  if (ref == IdRef::Item && item < 0) lines << QStringLiteral("物品表里没有 %1").arg(idText);
  if (ref == IdRef::Pet && pet < 0) lines << QStringLiteral("宠物表里没有 %1").arg(idText);
  if (item >= 0) {
    lines << QStringLiteral("物品 %1：%2").arg(idText, IdIndex::NameOf(lists.items->line(item)));
  }
  if (pet >= 0) {
    lines << QStringLiteral("宠物 %1：%2").arg(idText, IdIndex::NameOf(lists.pets->line(pet)));
  }
  return lines.join(u'\n');
}

QString HoverTextAt(const ScriptSyntax& syntax, QStringView line, qsizetype column,
                    const IdLists& lists) {
  std::vector<SyntaxSpan> spans;
  syntax.Scan(line, &spans);
  for (const SyntaxSpan& s : spans) {
    // The end is exclusive: a number at 5 of length 4 answers for columns 5 to 8.
    if (s.kind == SyntaxKind::Number && column >= s.start && column < s.start + s.length) {
      return IdHoverText(line.sliced(s.start, s.length), s.ref, lists);
    }
  }
  return {};
}

}  // namespace gm
