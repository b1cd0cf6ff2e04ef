# A data folder of real shape for timing the check of the NPC scripts: 8,000 items, 4,000 pets,
# an npc.txt of N Event and WatchEx rows each naming its script (a third of them in one of 40
# subfolders, written with "\\" as Windows writes them), and N scripts of 50 lines that use
# the commands the check reads (conditions, gifts, removals, random pet lists, warps) beside
# dialogue, all GBK with CR LF. Some conditions name items the table lacks, as real folders do.
# Usage: make_scripts.py FOLDER N
import os, random, sys
random.seed(1)
root = sys.argv[1]
os.makedirs(root + '/npc', exist_ok=True)
def w(name, lines):
    with open(os.path.join(root, name), 'wb') as f:
        f.write(('\r\n'.join(lines) + '\r\n').encode('gbk'))
items = []
for i in range(8000):
    c = ['0'] * 90; c[1] = '物品%d' % i; c[11] = str(10000 + i); items.append('\t'.join(c))
w('itemset.txt', ['#物品'] + items)
pets = []
for i in range(4000):
    c = ['1000'] * 60; c[0] = '宠物%d' % i; c[2] = str(500 + i); pets.append('\t'.join(c))
w('enemy.txt', ['#宠物'] + pets)
rows = []
n = int(sys.argv[2])
for i in range(n):
    c = ['0'] * 25; c[0] = random.choice(['Event', 'EVENT', 'WatchEx']); c[1] = '村民%d' % i; c[3] = str(i)
    sub = 'q%d/' % (i % 40) if i % 3 == 0 else ''
    c[24] = (sub.replace('/', '\\')) + 's%d.txt' % i
    rows.append('\t'.join(c))
w('npc.txt', ['#NPC'] + rows)
for i in range(n):
    sub = 'q%d/' % (i % 40) if i % 3 == 0 else ''
    os.makedirs(root + '/npc/' + sub, exist_ok=True)
    lines = ['# 脚本 %d' % i]
    for k in range(49):
        r = k % 7
        if r == 0: lines.append('block Item %d >= 1 && item %d >= 2' % (10000 + (i * 7 + k) % 8100, 10000 + k))
        elif r == 1: lines.append('    Window "你好，勇者，这是第%d句话，请收下这份礼物。",next' % k)
        elif r == 2: lines.append('    GiveItem %d,1' % (10000 + (i + k) % 8000))
        elif r == 3: lines.append('    KillItem %d,1' % (10000 + (i * 3 + k) % 8000))
        elif r == 4: lines.append('    GivePet (%d%%50,%d%%50)' % (500 + k, 500 + i % 4000))
        elif r == 5: lines.append('    Warp 0,1000,%d,%d' % (k, i % 200))
        else: lines.append('endif')
    w('npc/' + sub + 's%d.txt' % i, lines)
