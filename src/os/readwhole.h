// ReadWhole: an open regular file's bytes, all of them, the same way on every platform: read
// into room for the size the system gave, on past it when the file grew meanwhile, never beyond
// Env::kMaxReadBytes, and memory running out said as a reason, not thrown.
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <new>
#include <utility>

#include "base/status.h"
#include "os/env.h"
#include "os/errors.h"

namespace gm {

inline Status TooLargeToRead(const QString& path, qint64 size) {
  return ReadFileError(path, QStringLiteral("文件太大（%1 MB），超过了本程序能处理的%2 MB")
                             .arg(size >> 20)
                             .arg(Env::kMaxReadBytes >> 20));
}

inline Status NoMemoryToRead(const QString& path) {
  return ReadFileError(path, QStringLiteral("内存不足"));
}

// readSome(data, size, &failure) reads up to size bytes at the file's position: how many, 0 at
// its end, < 0 with failure set. path names the file in messages.
template <typename ReadSome>
Status ReadWhole(qint64 size, const QString& path, QByteArray* out, ReadSome&& readSome) {
  if (size > Env::kMaxReadBytes) return TooLargeToRead(path, size);
  try {
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
      // A file that grew since its size was taken is read on, up to the limit.
      if (got == data.size()) {
        if (data.size() >= Env::kMaxReadBytes) return TooLargeToRead(path, data.size() + 1);
        data.resize(std::min<qint64>(Env::kMaxReadBytes, std::max<qint64>(4096, data.size() * 2)));
      }
      Status failure;
      const qint64 n = readSome(data.data() + got, data.size() - got, &failure);
      if (n < 0) return failure;
      if (n == 0) break;
      got += n;
    }
    data.truncate(got);
    *out = std::move(data);
  } catch (const std::bad_alloc&) {
    return NoMemoryToRead(path);
  }
  return Status::Ok();
}

}  // namespace gm
