// The one writer: the lock, the re-read, the compose, the invariant, the backup and the write.
#include "store/writer.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "base/parallel.h"
#include "os/env.h"
#include "os/paths.h"
#include "store/folderrules.h"
#include "store/textio.h"
#include "store/writelog.h"

namespace gm {

namespace {

QString EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return QStringLiteral("UTF-8");
    case Encoding::Utf8Bom:
      return QStringLiteral("带BOM的UTF-8");
    case Encoding::Gbk:
      break;
  }
  return QStringLiteral("GBK");
}

bool IsAscii(const std::vector<QByteArrayView>& pieces) {
  for (const QByteArrayView bytes : pieces) {
    for (char c : bytes) {
      if (uchar(c) >= 0x80) return false;
    }
  }
  return true;
}

// The writer's invariant: the bytes it leaves are read back, next time, in the encoding they
// were written in. Plain ASCII reads the same in GBK and in UTF-8 without a byte order mark.
// The bytes may be given in pieces, each ending where a character does.
Status CheckReadsBack(const QString& path, const std::vector<QByteArrayView>& pieces,
                      Encoding meant) {
  const TextStyle style = DetectStyle(pieces);
  if (style.hazard == Hazard::None && style.encoding == meant) return Status::Ok();
  if (style.hazard == Hazard::None && meant != Encoding::Utf8Bom &&
      style.encoding != Encoding::Utf8Bom && IsAscii(pieces)) {
    return Status::Ok();
  }
  return Status::Error(
      QStringLiteral("写入后，文件“%1”下次会被当作%2读取，而它是按%3写的，其中的中文将被读错，"
                     "所以未写入任何内容。请换一个写法（例如换几个字）再试。")
          .arg(DisplayName(path), EncodingName(style.encoding), EncodingName(meant)));
}

Status CheckReadsBack(const QString& path, QByteArrayView bytes, Encoding meant) {
  return CheckReadsBack(path, std::vector<QByteArrayView>{bytes}, meant);
}

Status OutOfMemory(const QString& path) {
  return Status::Error(
      QStringLiteral("内存不足，无法完成对文件“%1”的写入，未写入任何内容。").arg(DisplayName(path)));
}

// The bytes of path as they are now, without splitting them: a table directly, an own file
// without following a link.
Status ReadCurrentBytes(const ServerFolder& folder, const QString& path, bool* exists,
                        QByteArray* bytes) {
  Env* env = folder.env();
  bytes->clear();
  Env::OwnFile own;
  if (OwnFileOf(folder, path, &own)) {
    const Status read = env->OwnRead(own, bytes);
    *exists = read.code() != Status::Code::NotFound;
    return *exists ? read : Status::Ok();
  }
  *exists = env->Exists(path);
  if (!*exists) return Status::Ok();
  return env->ReadAll(path, bytes);
}

Status ReadCurrent(const ServerFolder& folder, const QString& path, CurrentFile* now) {
  now->path = path;
  now->text = TextFile();
  Env::OwnFile own;
  if (OwnFileOf(folder, path, &own)) {
    QByteArray bytes;
    const Status read = ReadCurrentBytes(folder, path, &now->exists, &bytes);
    if (!read.ok()) return read;
    if (!now->exists) return Status::Ok();
    now->text = ParseText(std::move(bytes));
    if (now->text.style.hazard == Hazard::Utf16) {
      now->text = TextFile();
      return Status::Error(Utf16Refusal(path));
    }
    return Status::Ok();
  }
  now->exists = folder.env()->Exists(path);
  if (!now->exists) return Status::Ok();
  return ReadTextFile(folder.env(), path, &now->text);
}

// The folder whose lock guards a file: the one that holds it once symbolic links are followed,
// since that is where the write goes; two server folders may link to one shared table.
QString LockFolderOf(const ServerFolder& folder, const QString& path) {
  if (OwnFileOf(folder, path)) return FolderOf(path);  // no link of SCript is followed
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString target = info.canonicalFilePath();
    if (!target.isEmpty()) return FolderOf(target);
  }
  return FolderOf(path);
}

}  // namespace

bool OwnFileOf(const ServerFolder& folder, const QString& path, Env::OwnFile* own) {
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  if (slash <= 0 || slash + 1 >= path.size()) return false;
  const QString parent = path.left(slash);
  const QString& data = folder.path();
  // A data folder that happens to be named script holds the tables, not the program's files.
  if (!data.isEmpty() && path.left(slash + 1) == data) return false;
  if (DisplayName(parent).compare(QLatin1String(kScriptFolder), Qt::CaseInsensitive) != 0) return false;
  if (own) *own = {parent, path.mid(slash + 1)};
  return true;
}

Status StyleForWriting(const CurrentFile& now, TextStyle* style) {
  *style = TextStyle();
  if (!now.exists) return Status::Ok();
  switch (now.text.style.hazard) {
    case Hazard::Utf16:
      return Status::Error(Utf16Refusal(now.path));
    case Hazard::BomWithoutUtf8:
      return Status::Error(
          QStringLiteral("文件“%1”开头有UTF-8的字节顺序标记，内容却不是UTF-8，无法确定应当用哪种编码"
                         "写入，为免写乱，未写入任何内容。请先检查这个文件的编码。")
              .arg(DisplayName(now.path)));
    case Hazard::None:
      break;
  }
  *style = now.text.style;
  return Status::Ok();
}

namespace {

// Whether the source holds exactly bytes, compared in pieces on all cores (a few hundred
// megabytes are read from the system's cache in a few tens of milliseconds).
Status SameBytes(Env* env, Env::Source* source, const QByteArray& bytes, bool* same) {
  constexpr qsizetype kPiece = qsizetype(4) << 20;
  // One piece more than the bytes fill: the source must end where they do.
  const qsizetype pieces = bytes.size() / kPiece + 1;
  std::atomic<bool> differ{false};
  std::vector<Status> errors(static_cast<size_t>(pieces));
  RunParts(pieces, [&](qsizetype i) {
    if (differ) return;
    const qsizetype from = i * kPiece;
    const qsizetype want = std::min(kPiece, bytes.size() - from);
    try {
      // One byte more than wanted, to see the end (or more) of the file.
      std::unique_ptr<char[]> buffer(new char[size_t(want) + 1]);
      qsizetype got = 0;
      errors[size_t(i)] = env->ReadSourceAt(source, from, buffer.get(), want + 1, &got);
      const qsizetype expect = std::min(want + 1, bytes.size() - from);
      if (errors[size_t(i)].ok() &&
          (got != expect ||
           std::memcmp(buffer.get(), bytes.constData() + from, size_t(want)) != 0)) {
        differ = true;
      }
    } catch (const std::bad_alloc&) {
      errors[size_t(i)] = Status::Error(QStringLiteral("内存不足"));
    }
  });
  for (const Status& error : errors) {
    if (!error.ok()) return error;
  }
  *same = !differ;
  return Status::Ok();
}

}  // namespace

Status LockFor(const ServerFolder& folder, const QString& path, std::unique_ptr<Env::Lock>* lock) {
  Env* env = folder.env();
  const QString dir = LockFolderOf(folder, path);
  const Status status = env->LockFolder(dir, lock);
  if (!status.ok()) return status;
  // A group write a crash interrupted is finished before anything of the folder is read.
  return env->CompleteGroupWrites(dir);
}

namespace {

// Takes the lock that guards the files (they lie in one folder) and reads them as they are now.
Status LockAndRead(const ServerFolder& folder, const QStringList& paths, std::unique_ptr<Env::Lock>* lock,
                   std::vector<CurrentFile>* now) {
  Status status = LockFor(folder, paths.front(), lock);
  if (!status.ok()) return status;
  now->assign(size_t(paths.size()), CurrentFile());
  for (qsizetype i = 0; i < paths.size(); ++i) {
    status = ReadCurrent(folder, paths.at(i), &(*now)[size_t(i)]);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// Runs write, the call that changes the files, between the backups of what they held (no
// backup, no write) and the record of the change for undo, made only when write succeeded.
// before is emptied once backed up: a table of a hundred megabytes need not be held twice.
// afterHashes: the ContentHash of each file's new bytes.
Status BackedUpWrite(const ServerFolder& folder, std::vector<CurrentFile>* before, const std::vector<QByteArray>& afterHashes,
                     const std::function<Status()>& write, Backup backup = Backup::Tables) {
  WriteLog& log = folder.log();
  // A backup whose write did not happen goes again, when the file still holds what it kept.
  const auto holds = [&folder](const QString& path, const QByteArray& hash) {
    bool exists = false;
    QByteArray bytes;
    return ReadCurrentBytes(folder, path, &exists, &bytes).ok() && exists && ContentHash(bytes) == hash;
  };
  QStringList paths;
  for (const CurrentFile& file : *before) {
    paths.append(file.path);
    const Status kept =
        log.BeforeWrite(file.path, file.exists, file.text.bytes, backup == Backup::Always);
    if (!kept.ok()) {
      log.Abandon(holds);
      return kept;
    }
  }
  before->clear();
  const Status written = write();
  if (!written.ok()) {
    log.Abandon(holds);
    return written;
  }
  log.AfterWrite(paths, afterHashes);
  return written;
}

// Writes one whole file: an own file without following links, a table through WriteAtomic.
Status ReplaceWhole(const ServerFolder& folder, const QString& path, const QByteArray& data) {
  Env::OwnFile own;
  if (OwnFileOf(folder, path, &own)) return folder.env()->OwnReplace(own, {QByteArrayView(data)});
  return folder.env()->WriteAtomic(path, data);
}

Status ReplaceAll(const ServerFolder& folder, const std::vector<Env::Replacement>& files) {
  // One file alone needs no group note, and may then be written in place when it must be.
  if (files.size() == 1) return ReplaceWhole(folder, files[0].path, files[0].data);
  for (const Env::Replacement& file : files) {
    if (OwnFileOf(folder, file.path)) {
      return Status::Error(QStringLiteral("内部错误：SCript里的文件不能成组写入，未写入任何内容。"));
    }
  }
  return folder.env()->WriteAtomicGroup(files);
}

}  // namespace

Status RewriteFile(const ServerFolder& folder, const QString& path, const ComposeFile& compose,
                   Backup backup) {
  return RewriteFiles(
      folder, {path},
      [&](const std::vector<CurrentFile>& now, std::vector<Composed>* next) {
        next->resize(1);
        return compose(now.front(), &next->front());
      },
      backup);
}

Status RewriteFiles(const ServerFolder& folder, const QStringList& paths,
                    const ComposeFiles& compose, Backup backup) {
  if (paths.isEmpty()) return Status::Ok();
  try {
    std::unique_ptr<Env::Lock> lock;
    std::vector<CurrentFile> now;
    Status status = LockAndRead(folder, paths, &lock, &now);
    if (!status.ok()) return status;
    std::vector<Composed> next;
    status = compose(now, &next);
    if (!status.ok()) return status;
    if (next.size() != now.size()) {
      return Status::Error(QStringLiteral("内部错误：要写入的文件数目不对，未写入任何内容。"));
    }
    std::vector<Env::Replacement> files;
    std::vector<QByteArray> written;
    for (qsizetype i = 0; i < paths.size(); ++i) {
      status = CheckReadsBack(paths.at(i), next[size_t(i)].bytes, next[size_t(i)].encoding);
      if (!status.ok()) return status;
      files.push_back({paths.at(i), next[size_t(i)].bytes});
      written.push_back(ContentHash(next[size_t(i)].bytes));
    }
    next.clear();
    return BackedUpWrite(folder, &now, written, [&] { return ReplaceAll(folder, files); }, backup);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(paths.front());
  }
}

Status RestoreFiles(const ServerFolder& folder, const std::vector<Restoration>& files,
                    const std::function<QString(const QString& path)>& changed) {
  if (files.empty()) return Status::Ok();
  try {
    std::unique_ptr<Env::Lock> lock;
    Status status = LockFor(folder, files.front().path, &lock);
    if (!status.ok()) return status;
    std::vector<CurrentFile> now(files.size());
    std::vector<QByteArray> hashes;
    for (size_t i = 0; i < files.size(); ++i) {
      now[i].path = files[i].path;
      status = ReadCurrentBytes(folder, files[i].path, &now[i].exists, &now[i].text.bytes);
      if (!status.ok()) return status;
      if (!now[i].exists || ContentHash(now[i].text.bytes) != files[i].expectedHash) {
        return Status::Error(changed(files[i].path));
      }
      hashes.push_back(files[i].bytesHash.isEmpty() ? ContentHash(files[i].bytes) : files[i].bytesHash);
    }
    std::vector<Env::Replacement> replacements;
    for (const Restoration& file : files) replacements.push_back({file.path, file.bytes});
    // The state being undone keeps a backup of its own, a script's as well as a table's.
    return BackedUpWrite(folder, &now, hashes, [&] { return ReplaceAll(folder, replacements); },
                         Backup::Always);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(files.front().path);
  }
}

Status RewriteLoadedFile(const ServerFolder& folder, const QString& path, const QByteArray& loaded,
                         const Status& changed, const ComposeLoaded& compose) {
  Env* env = folder.env();
  try {
    std::unique_ptr<Env::Lock> lock;
    Status status = LockFor(folder, path, &lock);
    if (!status.ok()) return status;
    if (!env->Exists(path)) return changed;
    // Compared through one open file, which the writes check has not changed since.
    std::unique_ptr<Env::Source> source;
    status = env->OpenSource(path, &source);
    if (!status.ok()) return status;
    bool same = true;
    status = SameBytes(env, source.get(), loaded, &same);
    if (!status.ok()) return status;
    if (!same) return changed;
    std::vector<QByteArrayView> pieces;
    Encoding encoding = Encoding::Gbk;
    status = compose(&pieces, &encoding);
    if (!status.ok()) return status;
    status = CheckReadsBack(path, pieces, encoding);
    if (!status.ok()) return status;
    // What is on disk is the loaded bytes: they are the backup, without reading them again.
    std::vector<CurrentFile> before(1);
    before[0].path = path;
    before[0].exists = true;
    before[0].text.bytes = loaded;
    return BackedUpWrite(folder, &before, {ContentHash(pieces)},
                         [&] { return env->WriteAtomicPieces(path, pieces, source.get()); });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path);
  }
}

Status AppendToFile(const ServerFolder& folder, const QString& path,
                    const ComposeAddition& compose) {
  Env* env = folder.env();
  try {
    std::unique_ptr<Env::Lock> lock;
    std::vector<CurrentFile> now;
    Status status = LockAndRead(folder, {path}, &lock, &now);
    if (!status.ok()) return status;
    Composed added;
    status = compose(now.front(), &added);
    if (!status.ok()) return status;
    const QByteArray whole = now.front().text.bytes + added.bytes;
    status = CheckReadsBack(path, whole, added.encoding);
    if (!status.ok()) return status;
    return BackedUpWrite(folder, &now, {ContentHash(whole)}, [&] {
      Env::OwnFile own;
      if (OwnFileOf(folder, path, &own)) return env->OwnAppend(own, added.bytes);
      return env->Append(path, added.bytes);
    });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path);
  }
}

Status RemoveFile(const ServerFolder& folder, const QString& path,
                  const QByteArray& expectedHash) {
  Env* env = folder.env();
  try {
    std::unique_ptr<Env::Lock> lock;
    std::vector<CurrentFile> now;
    Status status = LockAndRead(folder, {path}, &lock, &now);
    if (!status.ok()) return status;
    if (!now.front().exists) return Status::Ok();
    if (!expectedHash.isEmpty() && ContentHash(now.front().text.bytes) != expectedHash) {
      return Status::Error(
          QStringLiteral("文件“%1”在上次写入之后又被改动过，为免丢掉这些改动，没有删除它。")
              .arg(DisplayName(path)));
    }
    return BackedUpWrite(folder, &now, {ContentHash(QByteArray())}, [&] {
      Env::OwnFile own;
      if (OwnFileOf(folder, path, &own)) return env->OwnRemove(own);
      return env->Remove(path);
    });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path);
  }
}

Status WriteNewTextFile(const ServerFolder& folder, const QString& path, const QString& text,
                        const TextStyle& style, Backup backup) {
  return RewriteFile(
      folder, path,
      [&](const CurrentFile&, Composed* next) {
        next->encoding = style.encoding;
        return EncodeFileContent(text, style, &next->bytes, DisplayName(path));
      },
      backup);
}

Status AppendTextToFile(const ServerFolder& folder, const QString& path, const QString& text) {
  return AppendToFile(folder, path, [&](const CurrentFile& now, Composed* added) {
    TextStyle style;  // a new file: GBK with CR LF
    const Status writable = StyleForWriting(now, &style);
    if (!writable.ok()) return writable;
    added->encoding = style.encoding;
    return EncodeText(text, style, &added->bytes, DisplayName(path));
  });
}

namespace {

// The line of file at which text begins that is added after it and after lineBreak: only the
// last line can join with the break (a lone CR and an LF become one CR LF).
qsizetype LineAfter(const TextFile& file, const QByteArray& lineBreak) {
  const qsizetype n = qsizetype(file.lineCount());
  const QByteArray tail = (n > 0 ? file.rawLine(size_t(n - 1)).toByteArray() : QByteArray()) + lineBreak;
  return (n > 0 ? n - 1 : 0) + qsizetype(SplitLines(tail).size()) + 1;
}

// How many line breaks text holds (a CR LF counts once), as EncodeText turns them into lines.
qsizetype LineBreaksIn(const QString& text) {
  qsizetype breaks = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) ++breaks;
  }
  return breaks;
}

}  // namespace

Status AppendRecord(const ServerFolder& folder, const QString& path, const QString& text,
                    WrittenPlace* place) {
  // A record for a table or for its private copy in SCript: a raw byte is looked up in the
  // folder's tables.
  const Status raw = RefuseRawBytes(text, DisplayName(path), folder.path());
  if (!raw.ok()) return raw;
  qsizetype firstLine = 1;
  const Status written = AppendToFile(folder, path, [&](const CurrentFile& now, Composed* added) {
    TextStyle style;
    const Status writable = StyleForWriting(now, &style);
    if (!writable.ok()) return writable;
    added->encoding = style.encoding;
    const QString lineBreak = QStringLiteral("\r\n");  // becomes the file's own line end
    firstLine = now.exists ? LineAfter(now.text, LineEndBytes(style.lineEnd)) : 1;
    return EncodeText(now.exists ? lineBreak + text + lineBreak : text + lineBreak, style,
                      &added->bytes, DisplayName(path));
  });
  if (written.ok() && place) *place = WrittenPlace{path, firstLine, firstLine + LineBreaksIn(text)};
  return written;
}

}  // namespace gm
