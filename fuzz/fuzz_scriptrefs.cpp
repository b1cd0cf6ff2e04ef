// The IDs a script line names: each is a run of digits inside the line after its command word,
// left to right without overlap, none in a comment; the script area marks exactly those numbers;
// and a script name that resolves inside npc/ has no part that could lead out of it.
#include <cstdint>

#include "forms/frmmain/scriptsyntax.h"
#include "tables/npcscript.h"
#include "fuzzcheck.h"

using namespace gm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = TextOf(data, size);
  static const ScriptSyntax syntax;
  for (const QString& line : text.split(u'\n')) {
    const std::vector<ScriptReference> refs = ScriptReferences(line);
    if (IsScriptComment(line)) Require(refs.empty(), "a comment names nothing");
    qsizetype after = 0;
    for (const ScriptReference& r : refs) {
      Require(r.ref != IdRef::None, "a reference is an item's or a pet's");
      Require(r.length > 0 && r.start >= after && r.start + r.length <= line.size(),
              "references lie in the line, left to right, apart");
      Require(r.commandLength > 0 && r.commandStart + r.commandLength < r.start,
              "the command word stands before its ID");
      for (qsizetype i = r.start; i < r.start + r.length; ++i) {
        Require(line[i] >= u'0' && line[i] <= u'9', "an ID is digits");
      }
      after = r.start + r.length;
    }
    std::vector<ScriptReference> marked;
    for (const SyntaxSpan& s : syntax.Scan(line)) {
      if (s.kind == SyntaxKind::Number && s.ref != IdRef::None) {
        ScriptReference r;
        r.start = s.start;
        r.length = s.length;
        r.ref = s.ref;
        marked.push_back(r);
      }
    }
    Require(marked.size() == refs.size(), "the script area marks every ID the check reads");
    for (size_t i = 0; i < refs.size(); ++i) {
      Require(marked[i].start == refs[i].start && marked[i].length == refs[i].length &&
                  marked[i].ref == refs[i].ref,
              "... and only those");
    }

    const ScriptPlace place = ResolveScriptName(line);
    if (place.kind == ScriptPlace::Inside) {
      Require(!place.parts.isEmpty(), "a name inside has a file");
      for (const QString& part : place.parts) {
        Require(!part.isEmpty() && part != u"." && part != u".." && !part.contains(u'/') &&
                    !part.contains(u'\\'),
                "no part of a name inside npc/ leads out of it");
      }
    }
  }
  return 0;
}
