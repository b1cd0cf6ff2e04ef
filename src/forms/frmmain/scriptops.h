// The script editor's text rules: the fragment each insertion button appends, and saving a
// script as SCript/<name>.txt.
#pragma once

#include <QString>
#include <span>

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

// Makes sure SCript exists, then replaces SCript/<name>.txt with the text and one CR LF, in
// code page 936 with CR LF between lines.
Status SaveScriptFile(const QString& appDir, const QString& name, const QString& text);

}  // namespace gm
