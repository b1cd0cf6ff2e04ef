#!/usr/bin/env python3
"""Writes the sample server data folder that ships with gmscribe.

Every name, number and record here is made up for the sample; the tables only
borrow the column layouts and the quirks that operators' real data folders
have (GBK with the game's own glyphs, mixed line ends, comment rows, rows too
short for the readers). Run it from anywhere; it rewrites the tables next to
itself and always produces the same bytes.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

CRLF = b"\r\n"
LF = b"\n"

# Python's gbk codec refuses the user-defined areas and the euro byte that
# code page 936 has, yet real tables carry them, so these characters are
# written as the raw bytes that Windows (and ICU's windows-936-2000) map them to.
RAW_BYTES = {
    "\ue000": b"\xaa\xa1",  # first glyph of user-defined area AAA1-AFFE
    "\ue001": b"\xaa\xa2",
    "\ue234": b"\xf8\xa1",  # first glyph of user-defined area F8A1-FEFE
    "\u20ac": b"\x80",  # euro sign, a single byte in this code page
}


def encode_gbk(text):
    out = bytearray()
    for ch in text:
        raw = RAW_BYTES.get(ch)
        out += raw if raw is not None else ch.encode("gbk")
    return bytes(out)


def write_table(name, lines, eol):
    data = b"".join(encode_gbk(line) + eol for line in lines)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    return len(lines)


class Numbers:
    """Small linear congruential generator: the filler columns must come out
    the same on every Python version, which the random module doesn't promise."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, bound):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % bound

    def filler(self):
        # Mostly small numbers, some empty columns, now and then a larger one,
        # like the unused and flag columns of a real table.
        pick = self.next(10)
        if pick < 2:
            return ""
        if pick < 6:
            return str(self.next(10))
        if pick < 9:
            return str(self.next(300))
        return str(self.next(100000))


def check(cond, what):
    if not cond:
        sys.exit("make_examples.py: " + what)


def pad_to_length(cols, length, numbers):
    """Appends filler columns until the TAB-joined row is exactly `length`
    characters long; the last one is cut to fit."""
    check(len("\t".join(cols)) <= length, "row already too long")
    while len("\t".join(cols)) < length:
        room = length - len("\t".join(cols)) - 1  # after the new TAB
        cols.append(str(numbers.next(1000))[:room])
    check(len("\t".join(cols)) == length, "row length off")
    return cols


# ---------------------------------------------------------------- itemset.txt

ITEMS = [
    # (kind, name, ID, description)
    ("1", "布衣", "1", "粗布缝制的衣服"),
    ("0", "铜剑", "12", "普通的铜制长剑"),
    ("2", "铜盾", "120", "铜皮包边的圆盾"),
    ("1", "铜甲", "1234", "用铜片缀成的护甲"),
    ("0", "铁剑", "312", "铁匠打造的长剑"),
    ("0", "木棍", "4711", "随手捡来的木棍"),
    ("2", "小木盾", "10001", "新手用的木盾"),
    ("0", "小木弓", "10002", "新手用的短弓"),
    ("3", "皮帽", "2001", "鞣制兽皮做的帽子"),
    ("3", "皮靴", "2002", "结实的皮靴"),
    ("3", "皮手套", "2003", ""),
    ("5", "红色药水", "2101", "恢复少量生命"),
    ("5", "蓝色药水", "2102", "恢复少量魔力"),
    ("5", "面包", "2201", "刚出炉的面包"),
    ("5", "清水", "2202", ""),
    ("6", "火把", "2301", "照亮洞窟用"),
    ("6", "木箱钥匙", "2401", "能打开村口的木箱"),
    ("0", "\ue000龙牙剑", "8001", "镶着龙牙的宝剑"),
    ("0", "银剑", "5001", "闪着银光的细剑"),
    ("2", "银盾", "5002", ""),
    ("0", "钢斧", "5003", "沉重的双手斧"),
    ("0", "长枪", "5004", "骑士常用的长枪"),
    ("0", "短刀", "5005", "轻巧的短刀"),
    ("0", "铜剑鞘", "50012", "收纳铜剑的皮鞘"),
    ("4", "魔法杖", "5101", "初级法师的手杖"),
    ("4", "水晶杖", "5102", "顶端嵌着水晶"),
    ("3", "羽毛帽", "6001", ""),
    ("1", "丝绸长袍", "6002", "柔软的丝绸长袍"),
    ("7", "青铜戒指", "61002", "朴素的青铜戒指"),
    ("7", "护身符", "6101", "据说能带来好运"),
    ("6", "回城卷轴", "6201", "读后回到城镇"),
    ("6", "纪念币\u20ac", "8002", "活动发放的纪念币"),
    ("6", "宠物饼干", "6301", "宠物最爱的点心"),
    ("8", "哥布林的牙", "9001", "哥布林掉落的牙"),
    ("8", "史莱姆黏液", "9002", ""),
    ("8", "狼皮", "9003", "野狼身上剥下的皮"),
]


def item_row(numbers, kind, name, item_id, desc, width):
    cols = [kind, name, "", desc]
    cols += [numbers.filler() for _ in range(4, 11)]
    cols.append(item_id)
    cols += [numbers.filler() for _ in range(12, width)]
    return "\t".join(cols)


def make_itemset():
    numbers = Numbers(1)
    widths = [80, 84, 88, 90, 92, 96, 100]
    lines = [
        "#物品表(示例资料,内容均为虚构)",
        "#第2列为物品名称,第12列为物品编号,其余栏位供伺服器使用",
    ]
    # A commented-out row with all its columns: readers must skip it by the
    # "#" alone, not because it is short.
    lines.append("#" + item_row(numbers, "0", "旧铜剑", "9999", "已停用", 90))
    for n, (kind, name, item_id, desc) in enumerate(ITEMS):
        lines.append(item_row(numbers, kind, name, item_id, desc,
                              widths[n % len(widths)]))
        if name == "皮手套":
            # Fewer than 12 columns: no ID column at all.
            lines.append("0\t破旧的布条\t\t无法使用的杂物\t1\t0\t5")
        if name == "清水":
            # Exactly 20 characters in 12 columns: too short for the main
            # window's reader, long enough for the title window's.
            lines.append("0\t小木签\t1\t\t\t\t\t\t\t\t\t7777")
    for line in lines[3:]:
        cols = line.split("\t")
        if len(cols) >= 80:
            check(len(cols) <= 100, "itemset row too wide")
    check(len(lines[-1]) > 20, "itemset last row")
    return write_table("itemset.txt", lines, CRLF)


# ------------------------------------------------------------------ enemy.txt

PETS = [
    # (name, ID, lowest level, highest level)
    ("小鸡", "1", "1", "1"),
    ("哥布林", "10", "1", "1"),
    ("哥布林战士", "101", "5", "15"),
    ("哥布林王", "1010", "20", "30"),
    ("史莱姆", "20", "1", "1"),
    ("绿史莱姆", "21", "1", "1"),
    ("小野狼", "30", "1", "10"),
    ("野狼", "31", "10", "20"),
    ("大蝙蝠", "40", "01", "1"),
    ("蘑菇怪", "50", "1", "3"),
    ("小木人", "60", "1", "1"),
    ("火蜥蜴", "70", "15", "25"),
    ("冰狐", "71", "20", "20"),
    ("骷髅兵", "80", "10", "10"),
    ("树精", "90", "5", "5"),
    ("巨蟹", "91", "12", "18"),
    ("岩石巨人", "902", "30", "40"),
]


# Column 3 names the pet's record in enemybase.txt (its base abilities); pets without a record
# of their own share one of a kin.
PET_BASES = {"野狼": "30", "小木人": "90", "巨蟹": "20", "旧哥布林": "10"}


def pet_base(name):
    for monster in MONSTERS:
        if monster[0] == name:
            return monster[1]
    return PET_BASES[name]


def pet_cols(numbers, name, pet_id, low, high, kind="0"):
    numbers.next(5)  # drawn still, so that the filler columns stay as they were
    cols = [name, kind, pet_id, pet_base(name), low, high]
    cols += [numbers.filler() for _ in range(6, 70)]
    return cols


def make_enemy():
    numbers = Numbers(2)
    lines = [
        "#宠物表(示例资料,内容均为虚构)",
        "#名称\t种类\t编号\t?\t最低等级\t最高等级\t...",
        "=" * 120,
    ]
    # Long enough to count, so only the "#" keeps it out of the list.
    lines.append("#" + "\t".join(pet_cols(numbers, "旧哥布林", "9", "1", "1")))
    for name, pet_id, low, high in PETS:
        lines.append("\t".join(pet_cols(numbers, name, pet_id, low, high)))
        if name == "绿史莱姆":
            lines.append("=" * 40 + "\t第二区\t" + "=" * 70)
        if name == "蘑菇怪":
            # The other layout: ID in column 3, the one level in column 6.
            cols = ["雷鸟", "1", "a7", "305", "1", "1", "30"]
            cols += [numbers.filler() for _ in range(7, 70)]
            lines.append("\t".join(cols))
    # Boundary rows: 100 characters are too few, 101 are enough.
    lines.append("\t".join(pad_to_length(
        ["迷路的小猫", "0", "99", "1", "1", "1"], 100, numbers)))
    lines.append("\t".join(pad_to_length(
        ["小猪", "0", "98", "1", "1", "1"], 101, numbers)))
    for line in lines:
        if not line.startswith(("#", "=")) and not line.startswith("迷路的小猫"):
            check(len(line) > 100, "enemy row too short: " + line[:10])
    return write_table("enemy.txt", lines, LF)


# ------------------------------------------------------------------- tech.txt

SKILLS = [
    # (name, note, kind, number)
    ("攻击", "普通攻击", "0", "7300"),
    ("防御", "减少受到的伤害", "0", "7400"),
    ("逃跑", "脱离战斗", "0", "7500"),
    ("捕捉", "捕捉野生宠物", "0", "7600"),
    ("火球术", "单体火属性魔法", "1", "2601"),
    ("火焰风暴", "全体火属性魔法", "1", "2602"),
    ("火墙", "横排火属性魔法", "1", "2603"),
    ("冰箭", "单体水属性魔法", "1", "2701"),
    ("冰冻术", "全体水属性魔法", "1", "2702"),
    ("风刃", "单体风属性魔法", "1", "2801"),
    ("旋风斩", "横排风属性攻击", "2", "2802"),
    ("落石", "单体地属性魔法", "1", "2901"),
    ("地裂术", "全体地属性魔法", "1", "2902"),
    ("治疗术", "恢复单体生命", "3", "3101"),
    ("大治疗术", "恢复全体生命", "3", "3102"),
    ("复活术", "复活倒下的同伴", "3", "3103"),
    ("毒击", "攻击并使目标中毒", "4", "3201"),
    ("睡眠术", "使目标睡眠", "4", "3202"),
    ("石化术", "使目标石化", "4", "3203"),
    ("混乱术", "使目标混乱", "4", "3204"),
    ("遗忘术", "使目标遗忘技能", "4", "3205"),
    ("醉酒术", "使目标酒醉", "4", "3206"),
    ("连击", "连续攻击数次", "2", "3301"),
    ("乾坤一掷", "孤注一掷的重击", "2", "3302"),
    ("气功弹", "远距离攻击", "2", "3303"),
    ("明镜止水", "恢复自身生命", "3", "3401"),
    ("护卫", "保护一名同伴", "0", "3402"),
    ("吸血", "吸取目标生命", "2", "3501"),
    ("自爆", "与目标同归于尽", "2", "3502"),
]


def make_tech():
    numbers = Numbers(3)
    lines = [
        "#技能表(示例资料,内容均为虚构)",
        "#名称\t说明\t种类\t编号\t耗魔\t对象\t...",
    ]
    by_name = {}
    for name, note, kind, number in SKILLS:
        cols = [name, note, kind, number]
        cols += [str(numbers.next(60)), str(numbers.next(4)), "0", "100"]
        cols += [numbers.filler() for _ in range(22)]
        line = "\t".join(cols)
        by_name[name] = line
        lines.append(line)
        if name == "逃跑":
            lines.append("  #以下为魔法类技能,编号从2601开始")
        if name == "地裂术":
            lines.append("   #以下为回复与异常状态")
            lines.append("测试\t0\t\t9999")  # exactly 10 characters
        if name == "醉酒术":
            # The same name once more, as a skill of its own: names may repeat, numbers
            # may not (the sample folder is one the table check finds no error in).
            lines.append(by_name["火球术"].replace("\t2601\t", "\t2604\t", 1))
    check(len("测试\t0\t\t9999") == 10, "tech short line")
    for line in lines:
        check(len(line) <= 110, "tech row too long")
    return write_table("tech.txt", lines, CRLF)


# ------------------------------------------------------------------- warp.txt

def make_warp():
    numbers = Numbers(4)
    maps = ["1000", "1001", "1002", "2000", "2001", "3000", "3001", "4000"]
    ids = [str(i) for i in range(1, 26) if i != 7] + ["70", "71", "100",
                                                       "1000", "1001", "2000"]
    lines = [
        "0\t\t\t\t\t\t",
        "#传送点: 编号 所在地图 X Y 目标地图 X Y",
    ]
    for n, warp_id in enumerate(ids):
        src = maps[n % len(maps)]
        dst = maps[(n * 3 + 1) % len(maps)]
        lines.append("\t".join([
            warp_id, src, str(10 + numbers.next(240)), str(10 + numbers.next(240)),
            dst, str(10 + numbers.next(240)), str(10 + numbers.next(240))]))
        if warp_id == "25":
            lines.append("")
    return write_table("warp.txt", lines, CRLF)


# -------------------------------------------------------------- titlename.txt

TITLES = [
    ("1", "新手冒险者"), ("2", "见习剑士"), ("3", "见习法师"),
    ("4", "勇者"), ("5", "勇者之证"), ("6", "勇敢的新人"),
    ("8", "王"),  # a 3-character line: still a title
    ("9", "森林守护者"), ("10", "史莱姆猎人"), ("11", "哥布林杀手"),
    ("12", "铜剑大师"), ("20", "百战老兵"), ("21", "传说的旅人"),
    ("30", "富甲一方"), ("31", "慈善家"), ("50", "宠物达人"),
    ("51", "捕捉高手"), ("56", "声望新星"), ("57", "声望之王"),
    ("100", "活动纪念"),
]


def make_titlename():
    lines = ["#称号表(示例资料,内容均为虚构)", "#编号\t称号"]
    for title_id, name in TITLES:
        lines.append(title_id + "\t" + name)
        if title_id == "12":
            lines.append("   #以下为特殊称号")
        if title_id == "31":
            lines.append("99")  # 2 characters: not a title
    return write_table("titlename.txt", lines, LF)


# ------------------------------------------------------------ titleconfig.txt

def make_titleconfig():
    lines = [
        "#称号配置(示例资料,内容均为虚构)",
        "#FAME>= FAME<= 为声望锁,声望在范围内时得到称号",
        "#",
        "FAME>=0,FAME<=999,TITLE=1",
        "FAME>=1000,FAME<=4999,TITLE=56",
        "FAME>=5000,TITLE=57",
        "FAME>=20000,TITLE=30",
        "FAME<=-100,TITLE=21",
        "FAME<=-1000,FAME>=-9999,TITLE=20",
        "#",
        "#装备称号: 带上装备就得到称号",
        "EQUIPEVENT=0,EQUIPITEM=12,TITLE=12",
        "EQUIPEVENT=0,EQUIPITEM=120,TITLE=12",
        "EQUIPEVENT=0,EQUIPITEM=1234,TITLE=12",
        "EQUIPEVENT=0,EQUIPITEM=312,TITLE=2",
        "EQUIPEVENT=0,EQUIPITEM=5101,TITLE=3",
        "EQUIPEVENT=0,EQUIPITEM=5102,TITLE=3",
        "EQUIPEVENT=0,EQUIPITEM=10001,TITLE=1",
        "EQUIPEVENT=0,EQUIPITEM=10002,TITLE=1",
        "EQUIPEVENT=0,EQUIPITEM=9001,TITLE=11",
        "EQUIPEVENT=0,EQUIPITEM=9002,TITLE=10",
        "EQUIPEVENT=0,EQUIPITEM=6101,TITLE=9",
        "EQUIPEVENT=0,EQUIPITEM=8001,TITLE=4",
        "#",
        "#----------------------------------------",
        # Kana in GBK with characters already lost as '?': must survive as is.
        "# ここからイベント用の称号?定",
        "# ?更するときは注意してください",
        "#----------------------------------------",
        "EQUIPITEM=6301,TITLE=50",
        "EQUIPITEM=6201,TITLE=51",
        "EQUIPITEM=8002,TITLE=100",
        "EQUIPITEM=6001,TITLE=31",
        "EQUIPITEM=6002,TITLE=31",
        "EQUIPITEM=5001,TITLE=5",
        "EQUIPITEM=5002,TITLE=5",
        "EQUIPITEM=2401,TITLE=6",
        "END=0",  # exactly 5 characters: too short to be listed
        "#以上",
    ]
    check(len("END=0") == 5, "titleconfig short line")
    return write_table("titleconfig.txt", lines, LF)


# -------------------------------------------------------------------- npc.txt

def npc_line(kind, name, npc_id, map_code, x, y, image, tail):
    return "\t".join([
        kind, name, "0", npc_id, "0", "1", "1", "0", map_code,
        x, y, x, y, x, y, x, y, "1", "0", "0", image, "0", "1", "0", tail])


def warp_stone(name, npc_id, src, image, dst):
    # Field 25 is the target: 0|map|x|y|15||0|0||||| (13 sub-fields).
    target = "|".join(["0", dst[0], dst[1], dst[2], "15", "", "0", "0",
                       "", "", "", "", ""])
    line = npc_line("Warp", name, npc_id, src[0], src[1], src[2], image, target)
    check(line.count("\t") == 24 and target.count("|") == 12, "warp stone")
    return line


def make_npc():
    lines = [
        "#NPC列表(示例资料,内容均为虚构)",
        "#种类\t名称\t?\t编号\t...",
        npc_line("Talker", "村长", "301", "1000", "52", "48", "100501",
                 "msg=欢迎来到新手村！有事可以来找我。|"),
        npc_line("Talker", "\ue001占卜师", "302", "1000", "61", "40", "100502",
                 "msg=让我看看你的运势……|"),
        npc_line("Shop", "武器店老板", "303", "1000", "70", "55", "100511",
                 "items=12,120,1234,312,4711|rate=100|"),
        npc_line("Shop", "道具店老板", "304", "1000", "74", "55", "100512",
                 "items=2101,2102,2201,2202,2301|rate=100|"),
        npc_line("Healer", "修女", "305", "1000", "40", "60", "100521",
                 "msg=愿神保佑你。|cost=0|"),
        npc_line("Storage", "仓库管理员", "306", "1000", "45", "66", "100531",
                 "msg=要存放什么东西吗？|"),
        "#村外",
        warp_stone("传送石", "401", ("1000", "120", "88"), "103010",
                   ("2000", "35", "40")),
        warp_stone("森林传送石", "402", ("2000", "36", "42"), "103013",
                   ("1000", "118", "90")),
        npc_line("Talker", "猎人", "307", "2000", "80", "77", "100541",
                 "msg=森林里的哥布林越来越多了。|"),
        npc_line("Talker", "迷路的旅人", "308", "2000", "102", "150", "100542",
                 "msg=请问\ue234去城镇的路怎么走？|"),
        npc_line("Shop", "旅行商人", "309", "2001", "20", "25", "100513",
                 "items=6201,6301|rate=120|"),
        warp_stone("洞窟传送石", "403", ("2001", "150", "150"), "103011",
                   ("3000", "12", "14")),
        "#洞窟",
        npc_line("Talker", "矿工", "310", "3000", "30", "31", "100543",
                 "msg=小心洞里的骷髅兵。|"),
        npc_line("Healer", "洞窟的修女", "311", "3000", "44", "20", "100522",
                 "msg=在这里休息一下吧。|cost=10|"),
        npc_line("Storage", "洞窟仓库", "312", "3000", "48", "20", "100532",
                 "msg=东西放在这里很安全。|"),
        warp_stone("回城传送石", "404", ("3000", "10", "12"), "103012",
                   ("1000", "50", "50")),
        npc_line("Talker", "守门人", "313", "3001", "60", "60", "100544",
                 "msg=前面是巨人的巢穴。|"),
        npc_line("Shop", "宠物店老板", "314", "1000", "90", "30", "100514",
                 "items=6301|rate=100|"),
        npc_line("Talker", "铁匠", "315", "1000", "88", "70", "100545",
                 "msg=需要打造武器吗？|"),
    ]
    return write_table("npc.txt", lines, CRLF)


# -------------------------------------------------------------- enemybase.txt

MONSTERS = [
    # name, ID, BP, tolerance, race, 5 grades, capture position, book level,
    # skill slots, image, book number, sealable, skills
    ("小鸡", "1", "80", "5", 6, (20, 15, 15, 25, 5), 0, 0, "1", "110001", "1", 1, ["7300", "7400"]),
    ("哥布林", "10", "100", "5", 0, (25, 25, 20, 20, 10), 1, 1, "2", "110010", "2", 1, ["7300", "7400", "3301"]),
    ("哥布林战士", "101", "130", "8", 0, (30, 35, 25, 20, 5), 2, 2, "3", "110011", "3", 1, ["7300", "7400", "3301", "2802"]),
    ("哥布林王", "1010", "200", "10", 0, (40, 40, 35, 25, 10), 5, 5, "5", "110012", "", 0, ["7300", "7400", "3302", "2802", "3402"]),
    ("史莱姆", "20", "90", "5", 7, (35, 10, 20, 10, 25), 0, 0, "1", "110020", "4", 1, ["7300", "3201"]),
    ("绿史莱姆", "21", "95", "5", 7, (35, 12, 20, 10, 23), 0, 0, "2", "110021", "5", 1, ["7300", "3201", "3202"]),
    ("小野狼", "30", "110", "6", 6, (25, 30, 15, 35, 5), 1, 1, "2", "110030", "6", 1, ["7300", "7400", "3301"]),
    ("大蝙蝠", "40", "105", "6", 3, (20, 25, 15, 40, 10), 2, 1, "3", "110040", "7", 1, ["7300", "3501"]),
    ("蘑菇怪", "50", "100", "5", 5, (30, 15, 25, 10, 30), 1, 1, "2", "110050", "8", 1, ["7300", "3202", "3204"]),
    ("雷鸟", "305", "180", "8", 3, (25, 30, 20, 45, 30), 4, 4, "4", "110305", "9", 1, ["7300", "2801", "2802"]),
    ("火蜥蜴", "70", "160", "8", 1, (30, 35, 30, 25, 30), 3, 3, "4", "110070", "10", 1, ["7300", "2601", "2603"]),
    ("冰狐", "71", "165", "8", 6, (30, 30, 25, 35, 30), 3, 3, "4", "110071", "11", 1, ["7300", "2701", "2702"]),
    ("骷髅兵", "80", "150", "8", 2, (30, 35, 35, 15, 10), 3, 2, "3", "110080", "", 0, ["7300", "7400", "3203"]),
    ("树精", "90", "140", "6", 5, (40, 20, 35, 10, 30), 2, 2, "3", "110090", "12", 1, ["7300", "3101", "2901"]),
    ("岩石巨人", "902", "240", "10", 8, (45, 40, 50, 10, 5), 6, 6, "6", "110902", "", 0, ["7300", "7400", "2901", "2902", "3402", "3502"]),
]


def make_enemybase():
    numbers = Numbers(6)
    lines = [
        "#怪物基本能力表(示例资料,内容均为虚构)",
        "#名称 编号 BP总值 误差 种族 生命 攻击 防御 敏捷 魔法 捕捉难度 图鉴等级 ...",
    ]
    for (name, mid, bp, tol, race, grades, capture, book, slots, image,
         book_no, seal, skills) in MONSTERS:
        elements = [0, 0, 0, 0]
        elements[race % 4] = 6 + numbers.next(5)
        elements[(race + 1) % 4] = 10 - elements[race % 4]
        fields = [name, mid, bp, tol, str(race)]
        fields += [str(g) for g in grades]
        fields += [str((capture + 1) * 50), str(book), "100",
                   str(numbers.next(20)), str(numbers.next(20))]
        fields += [str(e) for e in elements]
        fields += [str(numbers.next(60)) for _ in range(6)]
        fields += ["100", "100", str(numbers.next(10)), str(numbers.next(10)),
                   slots, image, "100", "0", book_no, "", str(seal)]
        fields += (skills + [""] * 10)[:10]
        check(len(fields) == 46, "enemybase field count")
        lines.append("\t".join(fields))
        if name == "蘑菇怪":
            lines.append("#以下为较强的怪物")
    return write_table("enemybase.txt", lines, LF)


def main():
    counts = [
        ("itemset.txt", make_itemset()),
        ("enemy.txt", make_enemy()),
        ("tech.txt", make_tech()),
        ("warp.txt", make_warp()),
        ("titlename.txt", make_titlename()),
        ("titleconfig.txt", make_titleconfig()),
        ("npc.txt", make_npc()),
        ("enemybase.txt", make_enemybase()),
    ]
    for name, count in counts:
        print("%-16s %3d lines" % (name, count))


if __name__ == "__main__":
    main()
