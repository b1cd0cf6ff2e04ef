// What every Env shares whatever the platform: the one in use, the observer of lock waits, and
// the ways of reading and writing a whole file served through ReadAll and WriteAtomic.
#include "os/env.h"

#include <QFileDevice>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "os/errors.h"

namespace gm {

namespace {

std::atomic<Env*> g_testEnv{nullptr};
std::atomic<Env::LockWaitObserver*> g_lockWaitObserver{nullptr};

// A source read whole by an Env's ReadAll: for test doubles, and for systems where this program
// does not hold a file open this way.
class MemorySource : public Env::Source {
 public:
  QByteArray bytes;
};

}  // namespace

Env::~Env() = default;

Env* Env::Default() {
  Env* env = g_testEnv.load();
  return env ? env : Platform();
}

Env* Env::SetDefaultForTesting(Env* env) {
  // nullptr stands for the real one both ways, so handing back what this returns restores it.
  return g_testEnv.exchange(env);
}

Env::LockWaitObserver* Env::SetLockWaitObserver(LockWaitObserver* observer) {
  return g_lockWaitObserver.exchange(observer);
}

Env::LockWaitObserver* Env::CurrentLockWaitObserver() { return g_lockWaitObserver.load(); }

Status Env::ReadPiecesFromReadAll(const QString& path, qsizetype pieceSize,
                                  const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
  QByteArray all;
  const Status status = ReadAll(path, &all);
  if (!status.ok()) return status;
  for (qsizetype at = 0; at < all.size(); at += pieceSize) {
    if (!consume(QByteArrayView(all).sliced(at, std::min(pieceSize, all.size() - at)))) break;
  }
  return Status::Ok();
}

Status Env::OpenSourceFromReadAll(const QString& path, std::unique_ptr<Source>* out) {
  out->reset();
  auto source = std::make_unique<MemorySource>();
  const Status status = ReadAll(path, &source->bytes);
  if (!status.ok()) return status;
  *out = std::move(source);
  return Status::Ok();
}

bool Env::ReadMemorySourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                             qsizetype* got) {
  auto* memory = dynamic_cast<MemorySource*>(source);
  if (!memory) return false;
  const qint64 from = std::min<qint64>(offset, memory->bytes.size());
  *got = qsizetype(std::min<qint64>(size, memory->bytes.size() - from));
  if (*got > 0) std::memcpy(out, memory->bytes.constData() + from, size_t(*got));
  return true;
}

Status Env::WriteAtomicPiecesAsOne(const QString& path, const std::vector<QByteArrayView>& pieces) {
  QByteArray data;
  try {
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces) size += piece.size();
    data.reserve(size);
    for (const QByteArrayView piece : pieces) data.append(piece);
  } catch (const std::bad_alloc&) {
    return WriteFileError(path, QStringLiteral("内存不足"));
  }
  return WriteAtomic(path, data);
}

bool Env::WriteWhole(QFileDevice& file, const QByteArray& data, QString* reason) {
  qint64 done = 0;
  while (done < data.size()) {
    const qint64 n = file.write(data.constData() + done, data.size() - done);
    if (n <= 0) {
      *reason = SystemText(file.errorString());
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace gm
