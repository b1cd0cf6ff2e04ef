// The command library's own rules and files. The built-in texts are kept exactly as operators
// have always had them, stray spaces and the odd closing quotation mark included: saved
// libraries made from them compare byte for byte with the ones saved before.
#include "forms/frmcode/commands.h"

#include <QByteArray>

#include "app/env.h"
#include "app/gbktext.h"
#include "app/textops.h"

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

// The lines of one file of the library, or the built-in column when the file is missing.
Status LoadColumn(const QString& path, bool notes, QStringList* out) {
  out->clear();
  if (!Env::Default()->Exists(path)) {
    *out = BuiltInColumn(notes);
    return Status::Ok();
  }
  TextFile file;
  const Status read = ReadTextFile(path, &file);
  if (!read.ok()) return read;
  *out = file.decodedLines();
  return Status::Ok();
}

// One file about to be replaced: what it held, and the bytes that take its place.
struct PendingFile {
  QString path;
  bool existed = false;
  QByteArray previous;
  QByteArray next;
};

// Encodes lines, each followed by a line end, in the style of the file as it is now (code page
// 936 with CR LF for a new one).
Status Prepare(const QString& path, const QStringList& lines, PendingFile* out) {
  Env* env = Env::Default();
  out->path = path;
  out->existed = env->Exists(path);
  TextStyle style;
  if (out->existed) {
    const Status read = env->ReadAll(path, &out->previous);
    if (!read.ok()) return read;
    style = DetectStyle(out->previous);
  }
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += QLatin1Char('\n');
  }
  return EncodeFileContent(text, style, &out->next, DisplayName(path));
}

}  // namespace

std::span<const BuiltInCommand> BuiltInCommands() { return kBuiltIn; }

CommandEntry SplitCommandEntry(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) return {text, QString::fromUtf8(kNoNote)};
  return {text.left(colon), text.mid(colon + 1)};
}

Status LoadCommandLibrary(const QString& appDir, CommandLibrary* out) {
  const Status commands =
      LoadColumn(appDir + QString::fromUtf8(kCommandFileName), false, &out->commands);
  const Status notes = LoadColumn(appDir + QString::fromUtf8(kNoteFileName), true, &out->notes);
  // Pair by position, whatever the two files' lengths.
  out->notes.resize(out->commands.size());
  if (commands.ok()) return notes;
  if (notes.ok()) return commands;
  return Status::Error(commands.message() + QLatin1Char('\n') + notes.message());
}

Status SaveCommandLibrary(const QString& appDir, const QStringList& commands,
                          const QStringList& notes) {
  QStringList noteLines = notes.mid(0, commands.size());
  noteLines.resize(commands.size());
  for (qsizetype i = 0; i < commands.size(); ++i) {
    const bool inCommand = HasLineBreak(commands.at(i));
    if (inCommand || HasLineBreak(noteLines.at(i))) {
      return Status::Error(
          QStringLiteral("第%1条%2中含有换行，保存后命令与注释将不再逐行对应，未写入任何内容。")
              .arg(i + 1)
              .arg(inCommand ? QStringLiteral("命令") : QStringLiteral("注释")));
    }
  }

  PendingFile commandFile;
  PendingFile noteFile;
  Status status = Prepare(appDir + QString::fromUtf8(kCommandFileName), commands, &commandFile);
  if (!status.ok()) return status;
  status = Prepare(appDir + QString::fromUtf8(kNoteFileName), noteLines, &noteFile);
  if (!status.ok()) return status;

  Env* env = Env::Default();
  status = env->WriteAtomic(commandFile.path, commandFile.next);
  if (!status.ok()) return status;
  status = env->WriteAtomic(noteFile.path, noteFile.next);
  if (status.ok()) return status;

  // The commands are new and the notes old: put the commands back so that the pairs still match.
  const QString commandName = DisplayName(commandFile.path);
  QString outcome;
  if (commandFile.existed && env->WriteAtomic(commandFile.path, commandFile.previous).ok()) {
    outcome = QStringLiteral("“%1”已恢复为保存前的内容。").arg(commandName);
  } else if (commandFile.existed) {
    outcome = QStringLiteral("“%1”已写入新内容，与“%2”的行可能不再对应。")
                  .arg(commandName, DisplayName(noteFile.path));
  } else if (env->Remove(commandFile.path).ok()) {
    // A new command file alone would be paired with the built-in notes at the next opening.
    outcome = QStringLiteral("“%1”也没有保存。").arg(commandName);
  } else {
    outcome = QStringLiteral("“%1”已写入新内容，注释未能保存。").arg(commandName);
  }
  return Status::Error(status.message() + QLatin1Char('\n') + outcome);
}

}  // namespace gm
