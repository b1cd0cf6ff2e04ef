#!/usr/bin/env bash
# A rewrite survives a power loss only when the new bytes reach the disk before the rename and
# the rename itself does after it: the temporary file is synced before it replaces the table,
# and the folder is synced after. Watched with strace on a real save of warp.txt.
# $1 is the gmscribe binary; the gmwriter helper is built beside the tests, in ../tests.
set -euo pipefail
bin=${1:?usage: e2e_durability.sh path/to/gmscribe}
writer=$(dirname "$bin")/../tests/gmwriter
# What this machine cannot do is a skip (77, ctest's SKIP_RETURN_CODE), never a pass: a save
# that was not watched proves nothing.
skip() { echo "SKIP: $*"; exit 77; }
command -v strace >/dev/null || skip "strace is not installed"
[ -x "$writer" ] || { echo "FAIL: no helper at $writer" >&2; exit 1; }
# Tracing may be denied (ptrace scope, a container's seccomp, a process already being traced):
# asked once on a command that cannot fail, so that a failing save below is never taken for it.
if ! probe=$(strace -f -qq -o /dev/null true 2>&1); then
  skip "tracing is not permitted here ($(printf '%s\n' "$probe" | grep -m 1 '^strace:' || echo "strace failed"))"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '0\t\t\t\t\t\t\r\n1\t100\t1\t1\t200\t2\t2\r\n' > "$work/warp.txt"
# LeakSanitizer cannot run under a tracer: a sanitized helper leaves its leak check out here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
if ! strace -f -qq -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 -o "$work/trace" \
    "$writer" warp "$work/" $'7\t1\t2\t3\t4\t5\t6' > "$work/out" 2>&1; then
  # Only strace's own complaint counts: the trace itself may well show a call of the save that
  # failed with EPERM, and that save failing is what this test is for.
  if grep -q '^strace: .*\(Operation not permitted\|PTRACE\)' "$work/out" 2>/dev/null; then
    skip "tracing is not permitted here ($(grep -m 1 '^strace:' "$work/out"))"
  fi
  cat "$work/out" >&2; echo "FAIL: the save did not succeed" >&2; exit 1
fi
grep -q $'^7\t1\t2\t3\t4\t5\t6\r$' "$work/warp.txt" || { echo "FAIL: warp.txt was not saved" >&2; exit 1; }

# One pass over the calls: the descriptor of the temporary file, whether it was synced before
# the rename onto warp.txt, and whether a descriptor of the folder was synced after it.
verdict=$(awk -v dir="$work" '
  /openat\(.*O_CREAT\|O_EXCL/ && /gmscribe/ { n = split($0, p, "= "); tmpfd = p[n] + 0; synced = 0 }
  /fsync\(|fdatasync\(/ {
    match($0, /\([0-9]+\)/); fd = substr($0, RSTART + 1, RLENGTH - 2) + 0
    if (!renamed && fd == tmpfd) synced = 1
    if (renamed && dirfd != "" && fd == dirfd) dirsynced = 1
  }
  /rename/ && /warp\.txt"\)/ && !/gmscribe-[0-9-]*old/ { renamed = 1; syncedBefore = synced }
  renamed && /openat\(/ && /O_DIRECTORY/ && index($0, "\"" dir "\"") { n = split($0, p, "= "); dirfd = p[n] + 0 }
  END { printf "%d %d %d\n", renamed, syncedBefore, dirsynced }
' "$work/trace")
read -r renamed synced dirsynced <<<"$verdict"
[ "$renamed" = 1 ] || { cat "$work/trace" >&2; echo "FAIL: no rename onto warp.txt" >&2; exit 1; }
[ "$synced" = 1 ] || { cat "$work/trace" >&2; echo "FAIL: the temporary file was not synced before the rename" >&2; exit 1; }
[ "$dirsynced" = 1 ] || { cat "$work/trace" >&2; echo "FAIL: the folder was not synced after the rename" >&2; exit 1; }
echo "e2e_durability: ok"
