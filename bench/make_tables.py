#!/usr/bin/env python3
"""Writes big item and pet tables of the server's real shape, always the same bytes for the same
arguments: GBK with CR LF, item rows of 80-100 TAB columns (name in column 1, ID in column 11),
pet rows of about 70 columns (name 0, ID 2, levels 4 and 5, some rows of the "a" layout), a few
"#" and "=" rows, and names holding the game's own glyphs (user-defined area, bytes AA A1..)
and the euro byte 0x80.

With --real, rows of the shape measured on real server folders instead: item rows of 80-100
columns in about 177 bytes (most columns empty or one digit), pet rows of about 162 bytes, names
holding glyphs of every user-defined area (lead bytes AA-AF and F8-FE, and A1-A7 with trail
bytes 40-A0). With --lf, LF line ends instead of CR LF (one public folder is all LF).

usage: make_tables.py [--real] [--lf] FOLDER [ITEM_ROWS] [PET_ROWS]
"""
import os
import random
import sys

# Characters of item and pet names: common ones, so that a two-character prefix finds a few
# hundred entries among a million, as a real search would.
NAME_CHARS = (
    "铜铁银金木石皮布丝绸钢玉龙凤虎狼熊鹰蛇蝎火水风雷冰光暗圣魔灵神鬼仙妖"
    "剑刀枪斧弓杖盾甲帽靴衣袍戒指环链符卷药瓶草花果肉面包饼酒茶羽毛牙爪角"
    "红蓝绿黄白黑紫青小大长短古旧新破精良强勇猛狂怒静幽月星日天地山海云雪"
)
DESC_CHARS = "的之以可用于制作装备恢复增加提升攻击防御速度生命魔力一点些许大量少"
PET_CHARS = "鸡鸭狗猫猪牛羊马兔鼠龟鱼虫蛛蝠蛙鸟鹤狐狸獾熊狼虎豹狮蟹精怪兽王兵人"


def gbk(text):
    return text.encode("gbk")


def glyph(rng):
    # A character of the user-defined area (lead byte AA, U+E000 onwards on Windows).
    return bytes([0xAA, 0xA1 + rng.randrange(94)])


def any_glyph(rng):
    # A character of any of the user-defined areas, as real item and NPC names hold them.
    r = rng.randrange(3)
    if r == 0:
        return bytes([0xAA + rng.randrange(6), 0xA1 + rng.randrange(94)])
    if r == 1:
        return bytes([0xF8 + rng.randrange(7), 0xA1 + rng.randrange(94)])
    trail = 0x40 + rng.randrange(0x60)
    return bytes([0xA1 + rng.randrange(7), trail + 1 if trail == 0x7F else trail])


REAL = False  # --real: glyphs of every user-defined area


def name(rng, chars, low, high):
    out = bytearray()
    for _ in range(rng.randint(low, high)):
        out += gbk(rng.choice(chars))
    r = rng.random()
    if r < 0.01:
        out = (any_glyph(rng) if REAL else glyph(rng)) + out
    elif r < 0.012:
        out += b"\x80"  # the euro sign
    return bytes(out)


def number_columns(rng, count):
    cols = []
    for _ in range(count):
        r = rng.random()
        if r < 0.3:
            cols.append(b"")
        elif r < 0.6:
            cols.append(str(rng.randrange(10)).encode())
        elif r < 0.85:
            cols.append(str(rng.randrange(300)).encode())
        else:
            cols.append(str(rng.randrange(100000)).encode())
    return cols


EOL = b"\r\n"


def real_columns(rng, count):
    # What real item and pet rows hold beyond their first columns: mostly nothing or one digit.
    cols = []
    for _ in range(count):
        r = rng.random()
        if r < 0.45:
            cols.append(b"")
        elif r < 0.9:
            cols.append(str(rng.randrange(10)).encode())
        else:
            cols.append(str(rng.randrange(10, 1000)).encode())
    return cols


def write_items(path, rows, rng):
    if REAL:
        return write_real_items(path, rows, rng)
    # Column runs are drawn from pools: a million rows of ninety fresh random numbers each
    # would take minutes in Python and look no more real.
    heads = [number_columns(rng, 7) for _ in range(4000)]  # columns 4..10
    tails = [b"\t".join(number_columns(rng, rng.randint(68, 88))) for _ in range(6000)]
    with open(path, "wb") as f:
        f.write(gbk("#物品表(生成的测试资料)") + EOL)
        f.write(gbk("#第2列为物品名称,第12列为物品编号") + EOL)
        buf = []
        for i in range(rows):
            item_id = str(i + 1).encode()
            desc = b"".join(gbk(rng.choice(DESC_CHARS)) for _ in range(rng.randint(4, 12)))
            cols = [str(rng.randrange(10)).encode(), name(rng, NAME_CHARS, 2, 5), b"", desc]
            cols += heads[rng.randrange(len(heads))]
            cols.append(item_id)
            line = b"\t".join(cols) + b"\t" + tails[rng.randrange(len(tails))]
            if i % 5000 == 4999:
                line = b"#" + line  # a commented-out row
            buf.append(line)
            if len(buf) >= 20000:
                f.write(EOL.join(buf) + EOL)
                buf = []
        if buf:
            f.write(EOL.join(buf) + EOL)


def write_real_items(path, rows, rng):
    heads = [real_columns(rng, 7) for _ in range(4000)]  # columns 4..10
    # 80 to 100 columns in all: twelve before the tail.
    tails = [b"\t".join(real_columns(rng, rng.randint(68, 88))) for _ in range(6000)]
    with open(path, "wb") as f:
        f.write(gbk("#物品表(生成的测试资料)") + EOL)
        f.write(gbk("#第2列为物品名称,第12列为物品编号") + EOL)
        buf = []
        for i in range(rows):
            desc = b"".join(gbk(rng.choice(DESC_CHARS)) for _ in range(rng.randint(1, 8)))
            cols = [str(rng.randrange(10)).encode(), name(rng, NAME_CHARS, 2, 5), b"", desc]
            cols += heads[rng.randrange(len(heads))]
            cols.append(str(i + 1).encode())
            line = b"\t".join(cols) + b"\t" + tails[rng.randrange(len(tails))]
            if i % 5000 == 4999:
                line = b"#" + line
            buf.append(line)
            if len(buf) >= 20000:
                f.write(EOL.join(buf) + EOL)
                buf = []
        if buf:
            f.write(EOL.join(buf) + EOL)


def write_real_pets(path, rows, rng):
    tails = [b"\t".join(real_columns(rng, rng.randint(73, 83))) for _ in range(4000)]
    with open(path, "wb") as f:
        f.write(gbk("#宠物表(生成的测试资料)") + EOL)
        buf = []
        for i in range(rows):
            if i % 10000 == 0:
                buf.append(b"=" * 120)
            low = rng.choice([1, 1, 1, 5, 10, 20, 30])
            high = low if rng.random() < 0.5 else low + rng.randint(1, 20)
            cols = [name(rng, PET_CHARS, 2, 4), b"", str(i + 1).encode(), str(rng.randrange(5)).encode(),
                    str(low).encode(), str(high).encode(), str(rng.randrange(1000)).encode()]
            buf.append(b"\t".join(cols) + b"\t" + tails[rng.randrange(len(tails))])
            if len(buf) >= 20000:
                f.write(EOL.join(buf) + EOL)
                buf = []
        if buf:
            f.write(EOL.join(buf) + EOL)


def write_pets(path, rows, rng):
    if REAL:
        return write_real_pets(path, rows, rng)
    tails = [b"\t".join(number_columns(rng, rng.randint(58, 66))) for _ in range(4000)]
    with open(path, "wb") as f:
        f.write(gbk("#宠物表(生成的测试资料)") + EOL)
        buf = []
        for i in range(rows):
            if i % 10000 == 0:
                buf.append(b"=" * 120)
            pet_id = str(i + 1).encode()
            low = rng.choice([1, 1, 1, 5, 10, 20, 30])
            high = low if rng.random() < 0.5 else low + rng.randint(1, 20)
            pet = name(rng, PET_CHARS, 2, 4)
            if rng.random() < 0.01:
                cols = [pet, b"", b"a" + str(rng.randrange(100)).encode(), pet_id,
                        str(low).encode(), str(high).encode(), str(rng.randint(1, 99)).encode()]
            else:
                cols = [pet, b"", pet_id, str(rng.randrange(5)).encode(), str(low).encode(),
                        str(high).encode(), str(rng.randrange(1000)).encode()]
            buf.append(b"\t".join(cols) + b"\t" + tails[rng.randrange(len(tails))])
            if len(buf) >= 20000:
                f.write(EOL.join(buf) + EOL)
                buf = []
        if buf:
            f.write(EOL.join(buf) + EOL)


def main():
    global REAL, EOL
    args = sys.argv[1:]
    while args and args[0].startswith("--"):
        flag = args.pop(0)
        if flag == "--real":
            REAL = True
        elif flag == "--lf":
            EOL = b"\n"
        else:
            sys.exit(__doc__)
    if not args:
        sys.exit(__doc__)
    folder = args[0]
    item_rows = int(args[1]) if len(args) > 1 else 1000000
    pet_rows = int(args[2]) if len(args) > 2 else 300000
    os.makedirs(folder, exist_ok=True)
    write_items(os.path.join(folder, "itemset.txt"), item_rows, random.Random(20240611))
    write_pets(os.path.join(folder, "enemy.txt"), pet_rows, random.Random(20240612))


if __name__ == "__main__":
    main()
