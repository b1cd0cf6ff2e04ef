// Paths as strings: the parts of a path the messages and the writer need.
#include "os/paths.h"

#include <algorithm>

namespace gm {

QString DisplayName(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && (path.at(end - 1) == u'/' || path.at(end - 1) == u'\\')) --end;
  qsizetype start = end;
  while (start > 0 && path.at(start - 1) != u'/' && path.at(start - 1) != u'\\') --start;
  return path.mid(start, end - start);
}

QString FolderOf(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return path.left(1);
  return path.left(slash);
}

QString NameOf(const QString& path) {
  return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

}  // namespace gm
