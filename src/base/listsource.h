// ListSource: the lines of a list box kept by their owner (a table as it was loaded, in its own
// bytes) and made into text only for the rows shown or asked for, so that a list of millions of
// lines needs no copy of them.
#pragma once

#include <QString>
#include <QtGlobal>

namespace gm {

class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual qsizetype count() const = 0;
  virtual QString text(qsizetype row) const = 0;
  // The list box's additions and removals, made in the owner's lines.
  virtual void append(const QString& line) = 0;
  virtual void removeAt(qsizetype row) = 0;
};

}  // namespace gm
