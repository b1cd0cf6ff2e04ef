// Where the benchmarks find their tables: the folder named by GMSCRIBE_BENCH_DATA (scripts/bench
// fills it with bench/make_tables.py), with a trailing separator.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "text/textops.h"
#include "catalogs/catalog.h"

namespace gm::bench {

// A field of /proc/self/status in kB (VmHWM: the peak resident size), 0 when there is none.
inline long StatusKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
  }
  return 0;
}

inline QString DataDir() {
  QString dir = QString::fromLocal8Bit(qgetenv("GMSCRIBE_BENCH_DATA"));
  if (!dir.isEmpty() && !dir.endsWith(u'/')) dir += u'/';
  return dir;
}

// An ID of six digits and the first two characters of a name, taken from the middle of the
// list so that they exist and are typical.
struct Probe {
  QString id;
  QString namePrefix;
};

inline Probe ProbeOf(const QStringList& lines) {
  Probe probe;
  for (qsizetype i = lines.size() / 2; i < lines.size(); ++i) {
    const QString id = ItemIdOf(lines[i]);
    const qsizetype nameAt = lines[i].indexOf(u' ') + 6;
    if (id.size() == 6 && lines[i].size() >= nameAt + 2) {
      probe.id = id;
      probe.namePrefix = lines[i].mid(nameAt, 2);
      break;
    }
  }
  return probe;
}

}  // namespace gm::bench
