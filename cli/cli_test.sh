#!/usr/bin/env bash
# The batch tool's contract: exit codes, where messages go, and the files it writes.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/work"
cd "$dir/work"
# Only the folders below stand for the user's and the installed data.
export XDG_DATA_HOME="$dir/user" XDG_DATA_DIRS="$dir/installed"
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

# Without voc.txt here: the user's copy, else the installed one; the output
# stays here.
mkdir -p "$dir/user/morvane" "$dir/installed/morvane"
printf 'cat\r\ndog\r\nlakeside' >"$dir/installed/morvane/voc.txt"
"$cli" bred --seed-time 1 --cycles 6 >out 2>err; check "bred with the installed vocabulary" 0 $?
check "bred output from the installed vocabulary" "d lakeside, ca do lakes l" "$(cat test)"
printf 'cat\r\n\r\ndog' >"$dir/user/morvane/voc.txt"
"$cli" bred --cycles 6 >out 2>err; check "the user's copy comes first" 1 $?
check "the user's copy is named" "morvane-cli: $dir/user/morvane/voc.txt:2: the line is empty" "$(cat err)"
rm -r "$dir/user" "$dir/installed" test

printf 'cat\r\ndog\r\nlakeside' >voc.txt
"$cli" bred --seed-time 1 --cycles 6 >out 2>err; check "bred exits 0" 0 $?
check "bred output" "d lakeside, ca do lakes l" "$(cat test)"
grep -Eq '^bred: 6 cycles, 25 bytes, [0-9.]+ s, [0-9.]+ MB/s$' out; check "bred summary line" 0 $?
check "no progress bar off a terminal" "" "$(cat err)"

"$cli" bred --seed-time 1 --cycles 6 --output elsewhere.txt >out 2>err; check "bred --output" 0 $?
check "bred --output file" "d lakeside, ca do lakes l" "$(cat elsewhere.txt)"

"$cli" bred --seconds 0 >out 2>err; check "bred by the clock exits 0" 0 $?

printf 'at\r\ncat\r\ndog' >voc.txt
printf 'cat dog cat\r\nxdogx\r\n' >test
"$cli" obr >out 2>err; check "obr exits 0" 0 $?
check "obr output" "at dog dog " "$(cat ok.txt)"
grep -Eq '^obr: 2 lines, 3 words, [0-9.]+ MB/s scanned, reached the end of the input$' out; check "obr summary line" 0 $?

printf 'xdogx\r\nxlakex\r\nxdogx' >test
"$cli" obr --output found.txt >out 2>err; check "obr at the sentinel exits 0" 0 $?
check "obr output up to the sentinel" "dog " "$(cat found.txt)"
grep -q 'stopped at the sentinel word "lake"$' out; check "obr summary names the sentinel" 0 $?

printf 'xdogx\r\n%0300d\r\nxdogx' 0 >long
"$cli" obr --input long --output long.txt >out 2>err; check "obr at a long line exits 1" 1 $?
check "obr keeps the words before a long line" "dog " "$(cat long.txt)"
check "obr long line message" "morvane-cli: long:2: the line is longer than 255 bytes; the scan stopped there and the words before it are in long.txt" "$(cat err)"

echo 'old words ' >ok.txt
"$cli" obr --input missing >out 2>err; check "obr with no input exits 1" 1 $?
check "obr missing input message" "morvane-cli: missing: cannot open: No such file or directory" "$(cat err)"
check "obr leaves the old output" "old words " "$(cat ok.txt)"

# Numbers are decimal whole numbers in range; anything else is a usage error that says why.
while IFS='|' read -r value message; do
  "$cli" bred --cycles "$value" >out 2>err; check "--cycles [$value] is a usage error" 2 $?
  check "--cycles [$value] message" "--cycles: $value $message" "$(head -n 1 err)"
done <<'EOF_CASES'
-1|is negative; give a decimal whole number from 0 to 18446744073709551615
-18446744073709551615|is negative; give a decimal whole number from 0 to 18446744073709551615
18446744073709551616|is too large; give a decimal whole number from 0 to 18446744073709551615
0x10|is not a decimal whole number; give a decimal whole number from 0 to 18446744073709551615
EOF_CASES
"$cli" bred --cycles '' >out 2>err; check "empty --cycles" 2 $?
check "empty --cycles message" "--cycles: the value is empty; give a decimal whole number from 0 to 18446744073709551615" "$(head -n 1 err)"
"$cli" bred --seconds ' ' >out 2>err; check "blank --seconds" 2 $?
check "blank --seconds message" "--seconds: the value is blank; give a decimal whole number from 0 to 1000000" "$(head -n 1 err)"
printf 'cat\r\ndog\r\nlakeside' >voc.txt
"$cli" bred --seed-time 01 --cycles 06 >out 2>err; check "a leading zero is decimal" 0 $?
check "a leading zero is decimal: output" "d lakeside, ca do lakes l" "$(cat test)"
"$cli" frob >out 2>err; check "unknown subcommand" 2 $?
check "unknown subcommand message" "morvane-cli: frob: unknown subcommand; the subcommands are bred and obr (morvane-cli --help says more)" "$(cat err)"

# Standard output as the output: the text goes through the pipe, the summary to standard error.
"$cli" bred --seed-time 1 --cycles 6 --output /proc/self/fd/1 2>err | cat >piped
check "standard output as the output" "d lakeside, ca do lakes l" "$(cat piped)"
grep -Eq '^bred: 6 cycles, 25 bytes, ' err; check "the summary goes to standard error then" 0 $?

# A summary that cannot be written fails the run.
"$cli" bred --cycles 6 >&- 2>err; check "closed stdout fails" 1 $?
check "closed stdout message" "morvane-cli: cannot write the summary to standard output: Bad file descriptor" "$(cat err)"

# Refused before any work, and at once.
mkdir folder
start=$(date +%s%N)
"$cli" bred --output folder >out 2>err; check "output is a folder" 1 $?
[ $(( ($(date +%s%N) - start) / 1000000 )) -lt 1000 ]; check "output is a folder fails in under a second" 0 $?
check "output is a folder message" "morvane-cli: folder: cannot write: Is a directory" "$(cat err)"
"$cli" bred --output voc.txt >out 2>err; check "output is the vocabulary" 1 $?
check "output is the vocabulary message" "morvane-cli: voc.txt: the output is the same file as the vocabulary voc.txt; nothing was written" "$(cat err)"
check "the vocabulary stays" "$(printf 'cat\r\ndog\r\nlakeside')" "$(cat voc.txt)"
"$cli" bred --output '' >out 2>err; check "empty output name" 1 $?
check "empty output name message" "morvane-cli: cannot write: the file name is empty" "$(cat err)"
"$cli" bred --vocabulary "$(printf 'no\nsuch')" >out 2>err; check "a name with a line feed" 1 $?
check "a name with a line feed stays on one line" 'morvane-cli: no\nsuch: cannot open: No such file or directory' "$(cat err)"

# A stopped or failed run leaves the old output byte for byte and nothing else.
mkdir stop && cd stop
printf 'cat\r\ndog\r\nlakeside' >voc.txt
head -c 100000 /proc/self/exe >old && cp old test
set -m  # background runs get SIGINT like foreground ones
for signal in INT:130 TERM:143 HUP:129 KILL:137; do
  "$cli" bred --seconds 30 >../out 2>../err &
  sleep 1
  kill -s "${signal%:*}" $!
  { wait $!; } 2>/dev/null; check "SIG${signal%:*} ends the run" "${signal#*:}" $?
  cmp -s old test; check "SIG${signal%:*} leaves the old output" 0 $?
  check "SIG${signal%:*} leaves nothing else" "old test voc.txt" "$(ls -A | xargs)"
  if [ "${signal%:*}" != KILL ]; then
    check "SIG${signal%:*} message" "morvane-cli: stopped by SIG${signal%:*}: test: cancelled; the file was left as it was" "$(cat ../err)"
  fi
done
set +m
(ulimit -f 2048; exec "$cli" bred --seconds 3) >../out 2>../err; check "too large a file fails" 1 $?
check "too large a file message" "morvane-cli: test: cannot write: File too large" "$(cat ../err)"
cmp -s old test; check "too large a file leaves the old output" 0 $?
check "too large a file leaves nothing else" "old test voc.txt" "$(ls -A | xargs)"
cd ..

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "cli: all checks passed"
