#!/usr/bin/env bash
# The permission faults for real. Root writes through any permission bits, so tst_faults plays
# the kernel's refusals through the file-system seam; here its permission cases (read-only files
# and folders, a SCript folder that cannot be made, unreadable tables) run once more as the user
# "nobody", with GMSCRIBE_REAL_PERMISSIONS=1 so that they use chmod instead.
# $1 is the gmscribe binary; tst_faults is built beside it, in ../tests. A case that cannot run
# here ends with "SKIP:" and exit status 77, which the test runner reports as skipped.
set -euo pipefail

bin=${1:?usage: e2e_unprivileged.sh path/to/gmscribe}
faults=$(dirname "$bin")/../tests/tst_faults

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: not running as root (uid $(id -u)), so no other user can be switched to;" \
       "run GMSCRIBE_REAL_PERMISSIONS=1 QT_QPA_PLATFORM=offscreen $faults yourself instead"
  exit 77
fi
if command -v setpriv >/dev/null 2>&1; then
  switcher=setpriv
elif command -v runuser >/dev/null 2>&1; then
  switcher=runuser
else
  echo "SKIP: neither setpriv nor runuser is installed, so the tests cannot run as nobody"
  exit 77
fi
if ! id nobody >/dev/null 2>&1; then
  echo "SKIP: there is no user nobody"
  exit 77
fi
[ -x "$faults" ] || { echo "FAIL: no test binary at $faults" >&2; exit 1; }

uid=$(id -u nobody)
gid=$(id -g nobody)
work=$(mktemp -d /tmp/gmscribe-nobody.XXXXXX)  # /tmp: TMPDIR may lie where nobody cannot go
trap 'rm -rf "$work"' EXIT
# A copy of the binary in a folder nobody owns: the build tree need not be open to others.
cp "$faults" "$work/tst_faults"
# The samples too: the source tree may be closed to nobody (a clone in /root, mode 0700).
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work/examples"
cp "$root"/examples/*.txt "$work/examples/"
mkdir -p "$work/tmp" "$work/run"
chmod 0700 "$work/run"
chown -R "$uid:$gid" "$work"
chmod 0755 "$work"

as_nobody() {
  if [ "$switcher" = setpriv ]; then
    setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"
  else
    runuser -u nobody -- "$@"
  fi
}

if ! as_nobody test -x "$work/tst_faults"; then
  echo "FAIL: nobody cannot run $work/tst_faults" >&2
  exit 1
fi

run_faults() {
  as_nobody env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work" TMPDIR="$work/tmp" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen GMSCRIBE_REAL_PERMISSIONS=1 \
    GMSCRIBE_EXAMPLES_DIR="$work/examples" \
    "$work/tst_faults" "$@"
}

# Of the readers, only the unreadable tables depend on permission bits.
cases=(writerPermissionFaults)
while IFS= read -r line; do
  cases+=("readerFaults:${line#FaultsTest readerFaults }")
done < <(run_faults -datatags 2>/dev/null | grep '^FaultsTest readerFaults .*unreadable$')
[ "${#cases[@]}" -gt 1 ] || { echo "FAIL: tst_faults lists no unreadable-table cases" >&2; exit 1; }

status=0
run_faults "${cases[@]}" >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"

# The run proves nothing unless the kernel, not the seam, refused the writes.
if ! grep -q "real permission bits (chmod)" "$work/out.txt"; then
  echo "FAIL: tst_faults did not use real permission bits as $(as_nobody id -un)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: tst_faults failed as nobody (exit $status)" >&2
  exit 1
fi
echo "PASS: permission faults with real permission bits as nobody ($switcher)"
