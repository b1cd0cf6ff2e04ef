// The script editor's text rules: the fragment each insertion button appends, saving a script
// as SCript/<name>.txt, and opening one saved there earlier so that it is saved back as it was.
#pragma once

#include <QString>
#include <span>

#include "app/gbktext.h"
#include "app/status.h"

namespace gm {

// A button that always appends the same fragment.
struct FixedFragment {
  const char* button;   // objectName
  const char* caption;
  const char* fragment;
};
std::span<const FixedFragment> FixedFragments();

QString ItemFragment(const QString& itemId);      // "item " + id + " "
QString PetLevelFragment(const QString& petId);   // "petlevel " + id + " "
QString CustomFragment(const QString& text);      // trimmed text + " "

// A script name must name a file in SCript and nothing else: no "/" or "\", not "." or "..".
bool IsSafeScriptName(const QString& name);

// appDir + "SCript/" + name + ".txt"
QString ScriptPath(const QString& appDir, const QString& name);

// How a script is written: a new one in code page 936 with CR LF, ending with one; an opened
// one as its file was, and with the undecodable bytes it held (which are written back as they
// came, while such a character typed or pasted is refused).
struct ScriptForm {
  TextStyle style;
  bool finalLineEnd = true;
  QString rawBytes;  // the U+DC80..U+DCFF characters the file held, each once
};

// Makes sure SCript exists, then replaces SCript/<name>.txt with the text, its line breaks in the
// form's line end, and one line end after it when the form ends with one.
Status SaveScriptFile(const QString& appDir, const QString& name, const QString& text,
                      const ScriptForm& form = {});

// A script read back from SCript.
struct OpenedScript {
  QString name;  // the file's name without ".txt", as the save asks for it
  QString text;  // its lines joined by CR LF, the last line end left out
  ScriptForm form;
};

// Reads the file a user chose to open. Only a .txt file lying in appDir's SCript itself (links
// followed) is read: a chosen path that leads anywhere else is refused, so that the save, which
// writes SCript/<name>.txt, writes back the very file that was read.
Status OpenScriptFile(const QString& appDir, const QString& chosenPath, OpenedScript* out);

}  // namespace gm
