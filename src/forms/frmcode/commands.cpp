// The command library's own rules and files. The built-in texts are kept exactly as operators
// have always had them, stray spaces and the odd closing quotation mark included: saved
// libraries made from them compare byte for byte with the ones saved before.
#include "forms/frmcode/commands.h"

#include <QByteArray>
#include <algorithm>
#include <memory>

#include "os/env.h"
#include "store/writer.h"
#include "os/paths.h"
#include "text/textops.h"

namespace gm {

namespace {

constexpr BuiltInCommand kBuiltIn[] = {
    {u"level ", u"level >= == != <= > < 等级数  用于判断等级"},
    {u"job ", u"job >= == != <= > < 职业编号 用于判断职业"},
    {u"lp ", u"lp >= == != <= > < lp值 用语判断lp的值(生命)"},
    {u"fp ", u"fp >= == != <= > < fp值 用语判断lp的值(魔力命)"},
    {u"setlevel ", u"setlevel 等级数 用于改变玩家等级(无属性点的获得)"},
    {u"killitem ", u"killitem 物品编号 用于收走物品"},
    {u"killpet ", u"killpet 宠物编号 用于收走宠物"},
    {u"endevent ", u"endevent 事件编号 ==0 ==1 用于指明事件是否结束"},
    {u"gold ", u"gold >= == != <= > < gold值 用语判断金钱的值"},
    {u"nowevent ", u"nowevent 事件编号 ==0 ==1 用于指明正在进行的事件是否结束"},
    {u"imagetype ", u"???"},
    {u"skilllv ", u"skilllv 技能编号 >= == != <= > < 等级值 用于判断技能等级数"},
    {u"petlevel ", u"petlevel 宠物编号 >= == != <= > < 等级 用语判断特定宠物的等级"},
    {u"checktitle ", u"checktitle 获得称号？"},
    {u"warp 0,", u"warp 0, 传送至 如 warp 0,1000,230,110"},
    {u"givepet ", u"givepet 宠物编号 用于给宠物"},
    {u"addgold ", u"addgold 0~1000000 给钱"},
    {u"giveitem ", u"giveitem 物品编号 用于给物品"},
    {u"item ", u"item 物品编号 >= == != <= > <  数量 用于判断是否持有特定物品"},
    {u"systemmessage ", u"systemmessage 消息 制定一个系统的消息(黄色的)"},
    {u"CheckRealTime ", u"检查真实时间"},
    {u"SetLoginPoint", u"设置登陆点，具体可以在GMSV内修改"},
    {u"fame", u"fame >= == != <= > < 值 判断声望的值“"},
};

QStringList BuiltInColumn(bool notes) {
  QStringList column;
  column.reserve(std::size(kBuiltIn));
  for (const BuiltInCommand& row : kBuiltIn) {
    column.append(QString::fromUtf16(notes ? row.note : row.command));
  }
  return column;
}

QString ChangedOnDiskText(const QString& path) {
  return QStringLiteral("文件“%1”在本窗口打开之后已被其他程序改动，为免覆盖这些改动，本次没有保存。"
                        "请关闭并重新打开本窗口后再编辑!")
      .arg(DisplayName(path));
}

// A file's new bytes, built from runs of its loaded lines and from new lines. Loaded lines are
// copied run by run with their own line ends, so that an untouched file comes out as it went in.
class Assembler {
 public:
  Assembler(const TextFile& from, const TextStyle& style, QByteArray* out)
      : from_(from), eol_(LineEndBytes(style.lineEnd)), out_(out) {
    out_->clear();
    out_->reserve(from.bytes.size() + 64);
    out_->append(from.bytes.constData(), from.bodyStart);  // a byte order mark stays in front
  }

  // Loaded lines [first, last), as they are.
  void CopyLines(qsizetype first, qsizetype last) {
    if (first >= last) return;
    const LineSpan& a = from_.lines[size_t(first)];
    const LineSpan& b = from_.lines[size_t(last - 1)];
    Open(from_.bytes.at(a.begin));
    out_->append(from_.bytes.constData() + a.begin, b.begin + b.length + b.terminatorLength - a.begin);
    ended_ = b.terminatorLength > 0;
  }

  // A new line (its bytes without a line end), ended by the file's line end.
  void AddLine(QByteArrayView bytes) {
    Open(bytes.isEmpty() ? eol_.at(0) : bytes.front());
    out_->append(bytes);
    out_->append(eol_);
    ended_ = true;
  }

 private:
  // Before a piece that starts with first: a last line without a line end would run into it,
  // and a lone CR followed by an LF would read as one CR LF, losing a line.
  void Open(char first) {
    if (!ended_) out_->append(eol_);
    if (first == '\n' && out_->endsWith('\r')) out_->append('\n');
  }

  const TextFile& from_;
  const QByteArray eol_;
  QByteArray* out_;
  bool ended_ = true;
};

// A line written anew: refused when it holds a line break (it would become two lines and pair
// every later note with the wrong command) or what the file's encoding cannot hold.
Status EncodeLine(const QString& line, qsizetype index, bool note, const TextStyle& style,
                  const QString& path, QByteArray* out) {
  if (HasLineBreak(line)) {
    return Status::Error(
        QStringLiteral("第%1条%2中含有换行，保存后命令与注释将不再逐行对应，未写入任何内容。")
            .arg(index + 1)
            .arg(note ? QStringLiteral("注释") : QStringLiteral("命令")));
  }
  return EncodeText(line, style, out, DisplayName(path));
}

}  // namespace

std::span<const BuiltInCommand> BuiltInCommands() { return kBuiltIn; }

CommandEntry SplitCommandEntry(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) return {text, QString::fromUtf8(kNoNote)};
  return {text.left(colon), text.mid(colon + 1)};
}

Status CheckCommandEntry(const QString& text) {
  if (!HasFieldBreak(text)) return Status::Ok();
  return Status::Error(QStringLiteral(
      "代码窗内有制表符或换行，写进NPC常用代码.txt会打乱命令和注释的对应，请先删掉再添加!"));
}

Status CommandLibraryFiles::Load(const ServerFolder& folder, CommandLibrary* out) {
  *this = CommandLibraryFiles();
  folder_ = folder;
  const QString& appDir = folder.path();
  out->commands.clear();
  out->notes.clear();
  commands_.path = appDir + QString::fromUtf8(kCommandFileName);
  notes_.path = appDir + QString::fromUtf8(kNoteFileName);

  Env* env = folder.env();
  // Read under the lock, once an interrupted save of the pair is finished: a save of another
  // instance then never falls between the two reads, and a crash never leaves new commands
  // paired with old notes.
  std::unique_ptr<Env::Lock> lock;
  Status status = LockFor(folder, commands_.path, &lock);
  if (!status.ok()) return status;

  auto load = [env](Loaded* loaded, bool notes, QStringList* lines) {
    if (!env->Exists(loaded->path)) {
      *lines = BuiltInColumn(notes);
      return Status::Ok();
    }
    loaded->exists = true;
    const Status read = ReadTextFile(loaded->path, &loaded->file);
    if (!read.ok()) return read;
    loaded->style = loaded->file.style;
    *lines = loaded->file.decodedLines();
    return Status::Ok();
  };
  const Status commands = load(&commands_, false, &out->commands);
  const Status notes = load(&notes_, true, &out->notes);
  lock.reset();
  if (!commands.ok() || !notes.ok()) {
    out->commands.clear();
    out->notes.clear();
    if (commands.ok()) return notes;
    if (notes.ok()) return commands;
    return Status::Error(commands.message() + QLatin1Char('\n') + notes.message());
  }

  const qsizetype count = out->commands.size();
  const qsizetype noteLines = notes_.exists ? qsizetype(notes_.file.lineCount()) : 0;
  origins_.resize(size_t(count));
  for (qsizetype k = 0; k < count; ++k) {
    origins_[size_t(k)].commandLine = commands_.exists ? k : -1;
    origins_[size_t(k)].noteLine = k < noteLines ? k : -1;
  }
  pairedNoteLines_ = count;
  // Pair by position, whatever the two files' lengths.
  out->notes.resize(count);
  if (commands_.exists && notes_.exists && count != noteLines) {
    lineCountWarning_ =
        QStringLiteral("%1有%2行，%3有%4行，命令和注释可能没有一一对应。")
            .arg(QString::fromUtf8(kCommandFileName))
            .arg(count)
            .arg(QString::fromUtf8(kNoteFileName))
            .arg(noteLines);
  }
  readable_ = true;
  return Status::Ok();
}

void CommandLibraryFiles::Appended() { origins_.push_back(Origin()); }

void CommandLibraryFiles::Removed(qsizetype index) {
  if (index < 0 || index >= size()) return;
  origins_.erase(origins_.begin() + index);
}

Status CommandLibraryFiles::Compose(const CommandLibrary& lists, QByteArray* commands,
                                    QByteArray* notes) const {
  commands->clear();
  notes->clear();
  if (lists.commands.size() != size() || lists.notes.size() != size()) {
    return Status::Error(QStringLiteral("列表与文件记录不一致，没有保存。请重新打开本窗口!"));
  }
  // One column: entries with a line of the loaded file copy it, the others are written anew.
  auto column = [&](const Loaded& loaded, bool isNotes, QByteArray* out) {
    Assembler file(loaded.file, loaded.style, out);
    qsizetype runStart = -1;
    qsizetype runEnd = -1;
    QByteArray encoded;
    for (qsizetype k = 0; k < size(); ++k) {
      const Origin& origin = origins_[size_t(k)];
      const qsizetype line = isNotes ? origin.noteLine : origin.commandLine;
      if (line >= 0 && line == runEnd) {
        ++runEnd;
        continue;
      }
      file.CopyLines(runStart, runEnd);
      runStart = runEnd = -1;
      if (line >= 0) {
        runStart = line;
        runEnd = line + 1;
        continue;
      }
      const QString& text = isNotes ? lists.notes.at(k) : lists.commands.at(k);
      const Status status = EncodeLine(text, k, isNotes, loaded.style, loaded.path, &encoded);
      if (!status.ok()) return status;
      file.AddLine(encoded);
    }
    file.CopyLines(runStart, runEnd);
    // Note lines beyond the last command stay, behind the paired ones.
    if (isNotes) file.CopyLines(pairedNoteLines_, qsizetype(loaded.file.lineCount()));
    return Status::Ok();
  };
  Status status = column(commands_, false, commands);
  if (status.ok()) status = column(notes_, true, notes);
  if (!status.ok()) {
    commands->clear();
    notes->clear();
  }
  return status;
}

Status CommandLibraryFiles::CheckUnchangedOnDisk(const Loaded& loaded,
                                                 const CurrentFile& now) const {
  if (now.exists != loaded.exists) return Status::Error(ChangedOnDiskText(loaded.path));
  if (now.exists && now.text.bytes != loaded.file.bytes) {
    return Status::Error(ChangedOnDiskText(loaded.path));
  }
  return Status::Ok();
}

Status CommandLibraryFiles::Save(const CommandLibrary& lists) {
  if (!readable_) {
    return Status::Error(QStringLiteral(
        "打开本窗体时有文件未能读取，为免覆盖其中的内容，本次不保存。请解决后重新打开本窗体。"));
  }
  QByteArray commandBytes;
  QByteArray noteBytes;
  // The comparison with the files as loaded happens under the folder's lock, together with the
  // write: another instance saving at the same moment is then either done (and this save
  // refused) or not yet started.
  const Status written = RewriteFiles(
      folder_, {commands_.path, notes_.path},
      [&](const std::vector<CurrentFile>& now, std::vector<Composed>* next) {
        const Loaded* loaded[] = {&commands_, &notes_};
        for (size_t i = 0; i < 2; ++i) {
          const Status unchanged = CheckUnchangedOnDisk(*loaded[i], now[i]);
          if (!unchanged.ok()) return unchanged;
          TextStyle style;
          const Status writable = StyleForWriting(now[i], &style);
          if (!writable.ok()) return writable;
        }
        const Status composed = Compose(lists, &commandBytes, &noteBytes);
        if (!composed.ok()) return composed;
        next->assign(2, Composed());
        (*next)[0] = {commandBytes, commands_.style.encoding};
        (*next)[1] = {noteBytes, notes_.style.encoding};
        return Status::Ok();
      });
  if (!written.ok()) return written;

  // Both files now hold one line per entry, in list order, and the note file the lines beyond.
  const qsizetype count = size();
  commands_.exists = notes_.exists = true;
  commands_.file = ParseText(std::move(commandBytes));
  notes_.file = ParseText(std::move(noteBytes));
  if (qsizetype(commands_.file.lineCount()) != count ||
      qsizetype(notes_.file.lineCount()) < count) {
    // The files are written; only this window's record of them can no longer be trusted.
    readable_ = false;
    return Status::Error(
        QStringLiteral("文件“%1”已保存，但本窗口无法继续跟踪其中的行。请重新打开本窗口后再编辑!")
            .arg(QString::fromUtf8(kCommandFileName)));
  }
  for (qsizetype k = 0; k < count; ++k) origins_[size_t(k)] = {k, k};
  pairedNoteLines_ = count;
  return Status::Ok();
}

Status LoadCommandLibrary(const ServerFolder& folder, CommandLibrary* out) {
  CommandLibraryFiles files;
  return files.Load(folder, out);
}

}  // namespace gm
