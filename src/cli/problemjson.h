// A problem of the check as one line of JSON, for the operators who run the check from cron or
// a web panel and read its output with a program (--format json): one object a line, keys in a
// fixed order, UTF-8.
#pragma once

#include <QString>

#include "check/check.h"

namespace gm {

// {"file":"data/itemset.txt","line":5,"severity":"error","kind":"duplicate-id",
//  "kindName":"重复ID","message":"…","ids":["101"]}, and "unlisted":N for the entry that stands
// for the problems of its kind beyond the listed ones. line is 0 for a problem of the whole file.
// folder goes in front of the file's name, as in ProblemLine. Bytes a table held that are no
// character (carried in an ID) become U+FFFD: the line stays valid UTF-8 and valid JSON.
QString ProblemJson(const Problem& problem, const QString& folder = QString());

}  // namespace gm
