#!/usr/bin/env python3
"""Writes a server folder of the size of the largest real one (GBK, CR LF): the item and pet
tables through make_tables.py, and tech, enemybase, titlename, titleconfig, warp and npc of
their real row counts and shapes, all of them consistent, so that the check has every table to
read and every reference to follow. Always the same bytes.

usage: make_folder.py FOLDER
"""
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, lines):
    with open(os.path.join(folder, name), "wb") as f:
        for line in lines:
            f.write(line.encode("gbk") + b"\r\n")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "make_tables.py"), folder, "8800", "4400"],
                   check=True, stdout=subprocess.DEVNULL)
    rng = random.Random(7)
    skills = [str(2000 + i) for i in range(1840)]
    write(folder, "tech.txt", ["#技能表"] + [
        "\t".join(["技能%d" % i, "说明", str(i % 5), s] + [str(rng.randrange(100)) for _ in range(26)])
        for i, s in enumerate(skills)])
    write(folder, "enemybase.txt", ["#怪物基本能力"] + [
        "\t".join(["怪物%d" % i, str(90000 + i)] + [str(rng.randrange(50)) for _ in range(34)]
                  + [rng.choice(skills) for _ in range(4)] + [""] * 6)
        for i in range(1800)])
    titles = [str(i) for i in range(1, 741)]
    write(folder, "titlename.txt", ["%s\t称号%s" % (t, t) for t in titles])
    # Item IDs of make_tables.py's rows are not known here: the links name titles only.
    write(folder, "titleconfig.txt", ["#称号配置"] + [
        "FAME>=%d,FAME<=%d,TITLE=%s" % (i, i + 100, rng.choice(titles)) for i in range(1350)])
    write(folder, "warp.txt", ["0\t\t\t\t\t\t"] + [
        "%d\t%d\t%d\t%d\t%d\t%d\t%d" % (i, 1000 + i % 50, rng.randrange(300), rng.randrange(300),
                                         2000 + i % 70, rng.randrange(300), rng.randrange(300))
        for i in range(1, 6600)])
    npc = []
    for i in range(10500):
        if i % 4 == 0:
            npc.append("\t".join(["Warp", "传送石%d" % i, "0", str(400 + i)] + ["1"] * 20 + ["0|1000|1|1|15||0|0|||||"]))
        else:
            npc.append("\t".join(["NPC", "村民%d" % i] + [str(rng.randrange(1000)) for _ in range(30)]))
    write(folder, "npc.txt", npc)


if __name__ == "__main__":
    main()
