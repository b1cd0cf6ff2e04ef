// The names of the server's tables and of the program's own files, written once: every reader,
// writer, check and window names a file through these.
#pragma once

namespace gm::table {

// The server's tables, directly in the data folder, named as the server names them.
inline constexpr char kItems[] = "itemset.txt";
inline constexpr char kPets[] = "enemy.txt";
inline constexpr char kSkills[] = "tech.txt";
inline constexpr char kEnemyBase[] = "enemybase.txt";
inline constexpr char kNpcList[] = "npc.txt";
inline constexpr char kWarpPoints[] = "warp.txt";
inline constexpr char kTitleNames[] = "titlename.txt";
inline constexpr char kTitleConfig[] = "titleconfig.txt";
// Every one of them, in the order the check reports them.
inline constexpr const char* kAll[] = {kItems,      kPets,        kSkills,     kEnemyBase,
                                       kTitleNames, kTitleConfig, kWarpPoints, kNpcList};

// The command library, in the data folder beside the tables.
inline constexpr char kCommands[] = "NPC常用代码.txt";
inline constexpr char kCommandNotes[] = "NPC常用代码~.txt";

// The program's own files in SCript.
inline constexpr char kStoneCopy[] = "npc~.txt";
inline constexpr char kEnemyBaseCopy[] = "enemybase~.txt";
inline constexpr char kCheckReport[] = "数据检查报告.txt";

}  // namespace gm::table
