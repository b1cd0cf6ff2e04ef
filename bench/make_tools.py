#!/usr/bin/env python3
"""Writes the tool windows' big tables, always the same bytes for the same arguments: a
titlename.txt of TITLES lines ("ID TAB 称号ID"), a small titleconfig.txt, and a warp.txt of
about WARP_MB megabytes (a placeholder line, then seven TAB-separated numbers per entry), GBK
with CR LF.

usage: make_tools.py FOLDER [TITLES] [WARP_MB]
"""
import os
import random
import sys


def main():
    folder = sys.argv[1]
    titles = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    warp_mb = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(11)
    with open(os.path.join(folder, "titlename.txt"), "wb") as f:
        f.write(b"".join(("%d\t称号%d\r\n" % (i, i)).encode("gbk") for i in range(1, titles + 1)))
    with open(os.path.join(folder, "titleconfig.txt"), "wb") as f:
        f.write(b"".join(("FAME>=%d,FAME<=%d,TITLE=%d\r\n" % (i, i + 100, rng.randrange(1, titles)))
                         .encode("gbk") for i in range(1350)))
    target = warp_mb << 20
    with open(os.path.join(folder, "warp.txt"), "wb") as f:
        f.write(b"0\t\t\t\t\t\t\r\n")
        size, i = 0, 1
        while size < target:
            chunk = b"".join(b"%d\t%d\t%d\t%d\t%d\t%d\t%d\r\n" % (
                n, 1000 + n % 50, rng.randrange(300), rng.randrange(300), 2000 + n % 70,
                rng.randrange(300), rng.randrange(300)) for n in range(i, i + 100000))
            f.write(chunk)
            size += len(chunk)
            i += 100000


if __name__ == "__main__":
    main()
