#!/bin/sh
# Runs a Windows program under Wine for the tests: quietly, unattended (no
# window, no offer to install Mono or Gecko), in a Wine prefix that is made on
# first use.
#
# Wine's server and the prefix's own background programs outlive the program
# they start for, and would keep its output pipe open (ctest would wait for
# them): so they are started here first, away from our output, and the server
# is told to stay a minute after the last program so that each test does not
# pay for starting it again.
set -e
# Wine wants a home folder even with a prefix of its own (CI may not set one).
: "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
export HOME
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/morvane-wine}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$(dirname "$WINEPREFIX")"
(
    # Tests may start at once; one of them at a time gets the prefix ready.
    # (The lock's descriptor is closed for what Wine starts, or the lock would
    # live as long as the server.)
    flock 9 || exit
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i 9>&- || exit
    fi
    if wineserver -p60 9>&-; then
        wineboot 9>&- || exit
    fi
) 9>"$WINEPREFIX.lock" </dev/null >/dev/null 2>&1 || {
    # Its output went nowhere, so say here why the program never ran.
    status=$?
    echo "wine-run.sh: the Wine prefix $WINEPREFIX could not be made ready (status $status)" >&2
    exit "$status"
}
# Now and then Wine's loader fails to start a program at all ("could not load
# kernel32.dll"), with status 53 before the program has run: that start, and
# only that, is tried again. None of our programs exits with 53.
tries=0
while :; do
    status=0
    wine "$@" || status=$?
    tries=$((tries + 1))
    if [ "$status" -ne 53 ] || [ "$tries" -ge 3 ]; then
        exit "$status"
    fi
    echo "wine-run.sh: Wine did not start $1 (status 53); trying again" >&2
    sleep 1
done
