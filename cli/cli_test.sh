#!/usr/bin/env bash
# The batch tool's contract: exit codes, where messages go, and the files it writes.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
failures=0

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

"$cli" --help >out 2>err; check "help exits 0" 0 $?
grep -q 'bred' out; check "help names bred" 0 $?
"$cli" bred --help >out 2>err; check "bred help exits 0" 0 $?
grep -q -- '--seed-time' out; check "bred help explains --seed-time" 0 $?
"$cli" >out 2>err; check "no command is a usage error" 2 $?
"$cli" bred --no-such-option >out 2>err; check "unknown option is a usage error" 2 $?
"$cli" bred --seconds x >out 2>err; check "bad number is a usage error" 2 $?

"$cli" bred --cycles 5 >out 2>err; check "missing vocabulary fails" 1 $?
check "missing vocabulary message" "morvane-cli: voc.txt: cannot open: No such file or directory" "$(cat err)"
check "nothing on stdout after a failure" "" "$(cat out)"
[ ! -e test ]; check "no output file after a failure" 0 $?

printf 'cat\r\ndog\r\nlakeside' >voc.txt
"$cli" bred --seed-time 1 --cycles 6 >out 2>err; check "bred exits 0" 0 $?
check "bred output" "d lakeside, ca do lakes l" "$(cat test)"
grep -Eq '^bred: 6 cycles, 25 bytes, [0-9.]+ s, [0-9.]+ MB/s$' out; check "bred summary line" 0 $?
check "no progress bar off a terminal" "" "$(cat err)"

"$cli" bred --seed-time 1 --cycles 6 --output elsewhere.txt >out 2>err; check "bred --output" 0 $?
check "bred --output file" "d lakeside, ca do lakes l" "$(cat elsewhere.txt)"

"$cli" bred --seconds 0 >out 2>err; check "bred by the clock exits 0" 0 $?

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "cli: all checks passed"
