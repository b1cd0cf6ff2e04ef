#!/usr/bin/env bash
# The real program started in a server folder whose itemset.txt is a FIFO (no writer will ever
# open it): start-up reads the item catalog, and must reach its event loop rather than wait in
# open() forever. Offscreen; no display needed.
source "$(dirname "$0")/lib.sh"

rm "$E2E_SERVER/itemset.txt"
mkfifo "$E2E_SERVER/itemset.txt"

(cd / && QT_QPA_PLATFORM=offscreen exec "$E2E_SERVER/gmscribe") >"$E2E_TMP/app.log" 2>&1 &
APP_PID=$!
sleep 3
kill -0 "$APP_PID" 2>/dev/null || { cat "$E2E_TMP/app.log" >&2; fail "the program ended at start-up"; }

# Where the main thread waits: a blocked open of a FIFO shows as wait_for_partner in openat (257
# on x86-64); the event loop waits in poll.
wchan=$(cat "/proc/$APP_PID/wchan" 2>/dev/null || echo "?")
syscall=$(cut -d' ' -f1 "/proc/$APP_PID/syscall" 2>/dev/null || echo "?")
case "$wchan" in
  *fifo*|*partner*|*pipe*) fail "the program waits in open() of the FIFO (wchan $wchan, syscall $syscall)" ;;
esac
if [ "$(uname -m)" = x86_64 ] && [ "$syscall" = 257 ]; then
  fail "the program is still in openat() after 3 s (wchan $wchan)"
fi
# Nothing may have opened the FIFO and stayed: a reader blocked in open() counts as one, so a
# writer could open it without waiting.
if timeout 1 bash -c "exec 3>'$E2E_SERVER/itemset.txt'" 2>/dev/null; then
  fail "a writer could open itemset.txt: the program holds the FIFO open for reading"
fi

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "e2e_fifo: ok (main thread waiting in ${wchan:-?}, syscall ${syscall:-?})"
