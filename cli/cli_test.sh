#!/usr/bin/env bash
# The batch tool's contract: exit codes, where messages go, and the files it writes.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../tests/cli_checks.sh"
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/work"
cd "$dir/work"
# Only the folders below stand for the user's and the installed data.
export XDG_DATA_HOME="$dir/user" XDG_DATA_DIRS="$dir/installed"

# The forked shell that is yet to become the tool has the shell's own
# handlers (with job control, SIGHUP's among them), and its redirections may
# not be made yet: only the tool itself counts.
cli_file=$(readlink -f "$cli")
until_catches() {  # until_catches PID SIGNAL: waits until the tool runs and handles the signal
  local mask
  for _ in $(seq 200); do
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
    [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$cli_file" ] && [ -n "$mask" ] &&
      [ $(((0x$mask >> ($2 - 1)) & 1)) = 1 ] && return
    sleep 0.05
  done
}

wait_briefly() {  # wait_briefly PID: sets ended to its exit status, or "still running" after 10 s (then kills it)
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1"
    wait "$1" 2>/dev/null
    ended="still running"
    return
  fi
  wait "$1" 2>/dev/null
  ended=$?
}

"$cli" --help >out 2>err; check "help exits 0" 0 $?
grep -q 'bred' out; check "help names bred" 0 $?
"$cli" bred --help >out 2>err; check "bred help exits 0" 0 $?
grep -q -- '--seed-time' out; check "bred help explains --seed-time" 0 $?
"$cli" >out 2>err; check "no command is a usage error" 2 $?
"$cli" bred --no-such-option >out 2>err; check "unknown option is a usage error" 2 $?
"$cli" bred --seconds x >out 2>err; check "bad number is a usage error" 2 $?

"$cli" bred --cycles 5 >out 2>err; check "missing vocabulary fails" 1 $?
check "missing vocabulary message" "morvane-cli: no vocabulary: there is no voc.txt in any of voc.txt, $dir/user/morvane/voc.txt, $dir/installed/morvane/voc.txt, $(dirname "$(dirname "$cli")")/share/morvane/voc.txt (--vocabulary names one)" "$(cat err)"
check "nothing on stdout after a failure" "" "$(cat out)"
[ ! -e test ]; check "no output file after a failure" 0 $?

# Without voc.txt here: the user's copy, else the installed one; the output
# stays here.
mkdir -p "$dir/user/morvane" "$dir/installed/morvane"
printf '%s' "$bred_voc" >"$dir/installed/morvane/voc.txt"
"$cli" bred --seed-time 1 --cycles 6 >out 2>err; check "bred with the installed vocabulary" 0 $?
check "bred output from the installed vocabulary" "$bred_text" "$(cat test)"
printf 'cat\r\n\r\ndog' >"$dir/user/morvane/voc.txt"
"$cli" bred --cycles 6 >out 2>err; check "the user's copy comes first" 1 $?
check "the user's copy is named" "morvane-cli: $dir/user/morvane/voc.txt:2: the line is empty" "$(cat err)"
rm -r "$dir/user" "$dir/installed" test

printf '%s' "$bred_voc" >voc.txt
"$cli" bred --seed-time 1 --cycles 6 >out 2>err; check "bred exits 0" 0 $?
check "bred output" "$bred_text" "$(cat test)"
grep -Eq '^bred: 6 cycles, 25 bytes, [0-9.]+ s, [0-9.]+ MB/s$' out; check "bred summary line" 0 $?
check "no progress bar off a terminal" "" "$(cat err)"

"$cli" bred --seed-time 1 --cycles 6 --output elsewhere.txt >out 2>err; check "bred --output" 0 $?
check "bred --output file" "$bred_text" "$(cat elsewhere.txt)"

"$cli" bred --seconds 0 >out 2>err; check "bred by the clock exits 0" 0 $?

printf '%s' "$obr_voc" >voc.txt
printf '%s' "$obr_text" >test
"$cli" obr >out 2>err; check "obr exits 0" 0 $?
check "obr output" "$obr_words" "$(cat ok.txt)"
grep -Eq '^obr: 2 lines, 3 words, [0-9.]+ MB/s scanned, reached the end of the input$' out; check "obr summary line" 0 $?

printf 'xdogx\r\nxlakex\r\nxdogx' >test
"$cli" obr --output found.txt >out 2>err; check "obr at the sentinel exits 0" 0 $?
check "obr output up to the sentinel" "dog " "$(cat found.txt)"
grep -q 'stopped at the sentinel word "lake"$' out; check "obr summary names the sentinel" 0 $?

printf 'xdogx\r\n%0300d\r\nxdogx' 0 >long
"$cli" obr --input long --output long.txt >out 2>err; check "obr at a long line exits 3" 3 $?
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
printf '%s' "$bred_voc" >voc.txt
"$cli" bred --seed-time 01 --cycles 06 >out 2>err; check "a leading zero is decimal" 0 $?
check "a leading zero is decimal: output" "$bred_text" "$(cat test)"
"$cli" frob >out 2>err; check "unknown subcommand" 2 $?
check "unknown subcommand message" "morvane-cli: frob: unknown subcommand; the subcommands are bred and obr (morvane-cli --help says more)" "$(cat err)"

# Standard output as the output: the text goes through the pipe, the summary to standard error.
"$cli" bred --seed-time 1 --cycles 6 --output /proc/self/fd/1 2>err | cat >piped
check "standard output as the output" "$bred_text" "$(cat piped)"
grep -Eq '^bred: 6 cycles, 25 bytes, ' err; check "the summary goes to standard error then" 0 $?

# A summary that cannot be written: the output is in place all the same, and the code says so.
rm -f test
"$cli" bred --seed-time 1 --cycles 6 >&- 2>err; check "closed stdout" 4 $?
check "closed stdout message" "morvane-cli: test was replaced, but the summary cannot be written to standard output: Bad file descriptor" "$(cat err)"
check "closed stdout: the output is in place" "$bred_text" "$(cat test)"
"$cli" bred --seed-time 1 --cycles 6 --output - >&- 2>err; check "closed stdout as the output" 1 $?
check "closed stdout as the output message" "morvane-cli: standard output: cannot write: Bad file descriptor" "$(cat err)"

# A name for one of the tool's own descriptors is that descriptor: appends stay
# appends (bred and obr, by name, through a link, as -).
ln -s /proc/self/fd/1 to-stdout
printf 'xcatx\r\nxdogx' >words
for output in /proc/self/fd/1 /dev/stdout /dev/fd/1 to-stdout -; do
  echo 'earlier line' >applog
  "$cli" bred --seed-time 1 --cycles 6 --output "$output" >>applog 2>err; check "bred into $output" 0 $?
  check "bred into $output appends" "earlier line
$bred_text" "$(cat applog)"
  "$cli" obr --input words --output "$output" >>applog 2>err; check "obr into $output" 0 $?
  check "obr into $output appends" "earlier line
${bred_text}cat dog " "$(cat applog)"
done
check "the link stays" /proc/self/fd/1 "$(readlink to-stdout)"
rm to-stdout applog words
# Standard output a file deleted after it was opened: no new file takes its name.
exec 3>deleted
rm deleted
"$cli" bred --seed-time 1 --cycles 6 --output /proc/self/fd/1 >&3 2>err; check "into a deleted file" 0 $?
exec 3>&-
[ ! -e 'deleted (deleted)' ]; check "no file named after the deleted one" 0 $?
"$cli" bred --seed-time 1 --cycles 6 --vocabulary - --output piped <voc.txt >out 2>err; check "the vocabulary from standard input" 0 $?
check "the vocabulary from standard input: output" "$bred_text" "$(cat piped)"
printf '%s' "$obr_voc" >words-voc
printf 'xcatx\r\nxdogx' | "$cli" obr --vocabulary words-voc --input - --output piped >out 2>err; check "the input from standard input" 0 $?
check "the input from standard input: output" "cat dog " "$(cat piped)"
rm words-voc piped
"$cli" obr --vocabulary - --input - >out 2>err </dev/null; check "stdin twice" 2 $?
check "stdin twice message" "morvane-cli: standard input (-) cannot be both the vocabulary and the input" "$(cat err)"
"$cli" bred --output --seconds 1 >out 2>err; check "an option as the output's value" 2 $?
check "an option as the output's value message" "--output: --seconds looks like an option, not a file; a file whose name begins with - is ./--seconds" "$(head -n 1 err)"
[ ! -e --seconds ]; check "no file named like an option" 0 $?

# A reader that goes away is a write error, not a silent death by SIGPIPE.
mkfifo fifo
head -c 10 fifo >/dev/null &
"$cli" bred --cycles 100000 --output fifo >out 2>err; check "reader gone" 1 $?
check "reader gone message" "morvane-cli: fifo: cannot write: Broken pipe" "$(cat err)"
wait

# Refused before any work, and at once.
mkdir folder
start=$(date +%s%N)
"$cli" bred --output folder >out 2>err; check "output is a folder" 1 $?
[ $(( ($(date +%s%N) - start) / 1000000 )) -lt 1000 ]; check "output is a folder fails in under a second" 0 $?
check "output is a folder message" "morvane-cli: folder: cannot write: Is a directory" "$(cat err)"
"$cli" bred --output voc.txt >out 2>err; check "output is the vocabulary" 1 $?
check "output is the vocabulary message" "morvane-cli: voc.txt: the output is the same file as the vocabulary voc.txt; nothing was written" "$(cat err)"
check "the vocabulary stays" "$bred_voc" "$(cat voc.txt)"
"$cli" bred --output nodir/ >out 2>err; check "a missing folder" 1 $?
check "a missing folder message" "morvane-cli: nodir/: cannot write: the folder does not exist" "$(cat err)"
"$cli" bred --output nodir/test >out 2>err; check "in a missing folder" 1 $?
check "in a missing folder message" "morvane-cli: nodir: cannot create test: the folder does not exist" "$(cat err)"
"$cli" bred --output voc.txt/ >out 2>err; check "a file as a folder" 1 $?
check "a file as a folder message" "morvane-cli: voc.txt/: cannot write: Not a directory" "$(cat err)"
"$cli" bred --output '' >out 2>err; check "empty output name" 1 $?
check "empty output name message" "morvane-cli: cannot write: the file name is empty" "$(cat err)"
"$cli" bred --vocabulary "$(printf 'no\nsuch')" >out 2>err; check "a name with a line feed" 1 $?
check "a name with a line feed stays on one line" 'morvane-cli: no\nsuch: cannot open: No such file or directory' "$(cat err)"

# A stopped or failed run leaves the old output byte for byte and nothing else.
mkdir stop && cd stop
printf '%s' "$bred_voc" >voc.txt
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
if [ -z "${MORVANE_SANITIZE:-}" ]; then
  (ulimit -v 300000; exec "$cli" obr --input old --threads 256) >../out 2>../err; check "out of memory" 1 $?
  check "out of memory message" "morvane-cli: out of memory" "$(cat ../err)"
  check "out of memory leaves nothing" "old test voc.txt" "$(ls -A | xargs)"
fi

# One signal stops a run that waits on a pipe: its output's reader never comes
# or never reads, its input's or vocabulary's writer never comes.
stopped_while_waiting() {  # NAME SIGNAL STATUS MESSAGE ARGUMENTS...
  local name=$1 signal=$2 status=$3 message=$4
  shift 4
  "$cli" "$@" >../out 2>../err 5>&- &
  until_catches $! "$(kill -l "$signal")"
  kill -s "$signal" $!
  wait_briefly $!
  check "$name" "$status" "$ended"
  check "$name: message" "$message" "$(cat ../err)"
}
set -m  # background runs get SIGINT like foreground ones
mkfifo fifo
exec 5<>fifo  # a reader that never reads
stopped_while_waiting "an idle reader" TERM 143 \
  "morvane-cli: stopped by SIGTERM: fifo: cancelled; what was written to it before the stop stays" bred --seconds 30 --output fifo
exec 5>&-
stopped_while_waiting "no reader" TERM 143 \
  "morvane-cli: stopped by SIGTERM: fifo: cancelled; what was written to it before the stop stays" bred --seconds 30 --output fifo
echo 'old words ' >ok.txt
stopped_while_waiting "no input writer" INT 130 \
  "morvane-cli: stopped by SIGINT: ok.txt: cancelled; the file was left as it was" obr --input fifo
stopped_while_waiting "no vocabulary writer" HUP 129 \
  "morvane-cli: stopped by SIGHUP: test: cancelled; the file was left as it was" bred --vocabulary fifo
set +m
check "stopped while waiting leaves the old obr output" "old words " "$(cat ok.txt)"
cmp -s old test; check "stopped while waiting leaves the old bred output" 0 $?
rm fifo ok.txt

# Forced failures and late signals, where strace can inject them.
if strace -o /dev/null true 2>/dev/null; then
  inject() {  # inject SYSCALL ACTION COMMAND...
    local call=$1 action=$2
    shift 2
    # The leak checker cannot run under ptrace.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      strace -f -o /dev/null -e trace="$call" -e inject="$call:$action" "$@"
  }
  inject renameat signal=TERM "$cli" bred --seed-time 1 --cycles 6 >../out 2>../err; check "a signal after the rename" 5 $?
  check "a signal after the rename message" "morvane-cli: SIGTERM came after test was complete; it was replaced" "$(cat ../err)"
  check "a signal after the rename: replaced" "$bred_text" "$(cat test)"
  cp old test
  inject fdatasync signal=TERM "$cli" bred --cycles 6 >../out 2>../err; check "a signal before the rename" 143 $?
  cmp -s old test; check "a signal before the rename leaves the old output" 0 $?
  inject fchmod error=EPERM "$cli" bred --cycles 6 >../out 2>../err; check "a failed fchmod" 1 $?
  check "a failed fchmod message" "morvane-cli: test: cannot keep the permission bits: Operation not permitted" "$(cat ../err)"
  inject clone3 error=EAGAIN:when=3 "$cli" obr --input old --threads 4 >../out 2>../err; check "a thread that cannot start" 1 $?
  # (Which thread it is depends on the threads a sanitizer starts of its own.)
  grep -Eqx 'morvane-cli: cannot start scan thread [1-4] of 4: Resource temporarily unavailable' ../err
  check "a thread that cannot start message" 0 $?
  cmp -s old test; check "forced failures leave the old output" 0 $?
  check "forced failures leave nothing else" "old test voc.txt" "$(ls -A | xargs)"
  # Killed in the one instant the new file has a name: the next run removes it.
  inject renameat signal=KILL "$cli" bred --cycles 6 >../out 2>../err; check "killed before the rename" 137 $?
  check "killed before the rename leaves its file" 1 "$(ls -A | grep -c '^\.test\.')"
  "$cli" bred --cycles 6 >../out 2>../err; check "the run after the kill" 0 $?
  check "the run after the kill removes the file" "old test voc.txt" "$(ls -A | xargs)"
  cp old test
fi
cd ..

# What only root can stage: another user's link in a sticky folder under the
# kernel's symlink protection, another user's file there, an append-only file.
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/fs/protected_symlinks ] && command -v setpriv >/dev/null; then
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  chmod o+x "$dir" "$dir/work"
  mkdir -m 1777 stk && mkdir -m 700 secret && echo conf >secret/conf
  as_nobody ln -s "$PWD/secret/conf" stk/test
  protection=$(cat /proc/sys/fs/protected_symlinks)
  echo 1 >/proc/sys/fs/protected_symlinks
  "$cli" bred --cycles 6 --output stk/test >out 2>err; code=$?
  echo "$protection" >/proc/sys/fs/protected_symlinks
  check "a planted link is not followed" 1 $code
  check "a planted link message" "morvane-cli: stk/test: cannot write: Permission denied" "$(cat err)"
  check "a planted link leaves its target" conf "$(cat secret/conf)"
  echo old >stk/roots && chmod 666 stk/roots
  as_nobody "$cli" bred --cycles 6 --output stk/roots >out 2>err; check "another user's file in a sticky folder" 1 $?
  check "another user's file in a sticky folder message" "morvane-cli: stk: cannot replace roots in this folder: the folder is sticky, and neither it nor the file belongs to you" "$(cat err)"
  echo old >append-only
  if chattr +a append-only 2>/dev/null; then
    "$cli" bred --cycles 6 --output append-only >out 2>err; check "an append-only file" 1 $?
    check "an append-only file message" "morvane-cli: append-only: cannot replace: the file is append-only" "$(cat err)"
    chattr -a append-only
  fi
  check "nothing beside them" "roots test" "$(ls -A stk | xargs)"
fi

finish cli
