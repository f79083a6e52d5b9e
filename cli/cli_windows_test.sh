#!/usr/bin/env bash
# The batch tool built for Windows, run under Wine: what differs there. The
# rest of its contract is cli_test.sh's, on Linux.
# Usage: cli_windows_test.sh EMULATOR... morvane-cli.exe
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../tests/cli_checks.sh"
cli=("$@")
emulator=("${@:1:$#-1}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Drive C of the Wine prefix, as a folder here.
drive_c=$("${emulator[@]}" winepath -u 'c:\' | tr -d '\r')
drive_c=${drive_c%/}
[ -d "$drive_c" ]; check "drive C is found" 0 $?
rm -f "$drive_c/test" "$drive_c/ok.txt"

"${cli[@]}" bred --cycles 5 >out 2>err; check "missing vocabulary fails" 1 $?
grep -q '^morvane-cli: no vocabulary: there is no voc.txt in any of voc.txt, .* (--vocabulary names one)' err
check "missing vocabulary message names the places looked at" 0 $?

# With no file options the outputs are c:\test and c:\ok.txt.
printf '%s' "$bred_voc" >voc.txt
"${cli[@]}" bred --seed-time 1 --cycles 6 >out 2>err; check "bred exits 0" 0 $?
check "bred writes c:\\test" "$bred_text" "$(cat "$drive_c/test")"
[ ! -e test ]; check "no test in the current folder" 0 $?
printf '%s' "$obr_voc" >voc.txt
printf '%s' "$obr_text" >"$drive_c/test"
"${cli[@]}" obr >out 2>err; check "obr exits 0" 0 $?
check "obr reads c:\\test and writes c:\\ok.txt" "$obr_words" "$(cat "$drive_c/ok.txt")"
[ ! -e ok.txt ]; check "no ok.txt in the current folder" 0 $?
printf '%s' "$bred_voc" >voc.txt

# Line ends are CR LF, two bytes each: as many CRs as LFs, never two CRs.
"${cli[@]}" bred --seed-time 7 --cycles 2000 >out 2>err; check "a longer bred run" 0 $?
lfs=$(tr -cd '\n' <"$drive_c/test" | wc -c)
crlfs=$(grep -c $'\r$' "$drive_c/test")
[ "$lfs" -gt 10 ]; check "the text has line ends" 0 $?
check "every line end is CR LF" "$lfs" "$crlfs"
check "no CR is doubled" 0 "$(grep -c $'\r\r' "$drive_c/test")"

# A second run replaces the first and leaves no temporary file.
cp "$drive_c/test" first
"${cli[@]}" bred --seed-time 8 --cycles 2000 >out 2>err; check "second run exits 0" 0 $?
! cmp -s first "$drive_c/test"; check "second run replaced the text" 0 $?
check "no temporary file left" "" "$(ls -A "$drive_c" | grep '^\.test\.')"

# NUL takes the bytes; no file of that name appears.
"${cli[@]}" bred --cycles 2000 --output NUL >out 2>err; check "bred to NUL exits 0" 0 $?
check "bred to NUL leaves no file" "voc.txt" "$(ls -A | grep -v '^out$\|^err$\|^first$' | xargs)"

# "-" is standard output and standard input.
"${cli[@]}" bred --seed-time 1 --cycles 6 --output - >out 2>err; check "bred to -" 0 $?
check "bred to - writes standard output" "$bred_text" "$(cat out)"
printf '%s' "$obr_voc" >words-voc
printf 'xcatx\r\nxdogx' >words
"${cli[@]}" obr --vocabulary words-voc --input - --output - <words >out 2>err; check "obr from - to -" 0 $?
check "obr from - to -: output" "cat dog " "$(cat out)"
rm words-voc words

# A file name beyond the ANSI code page, on the command line and on disk.
name=$'w\xc3\xb6rter-\xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xb0-\xe2\x82\xac'
"${cli[@]}" bred --seed-time 1 --cycles 6 --output "$name" >out 2>err; check "bred to a UTF-8 name" 0 $?
check "the UTF-8 name holds the text" "$bred_text" "$(cat "$name" 2>&1)"
printf '%s' "$obr_voc" >voc.txt
printf '%s' "$obr_text" >"$name"
"${cli[@]}" obr --input "$name" --output "$name.ok" >out 2>err; check "obr from a UTF-8 name" 0 $?
check "obr output beside it" "$obr_words" "$(cat "$name.ok" 2>&1)"

# With no voc.txt in the current directory, the one beside the program (a
# copy of it in a folder of its own: the program is linked statically).
mkdir program elsewhere
cp "${cli[$#-1]}" program/
printf '%s' "$bred_voc" >program/voc.txt
(cd elsewhere && "${cli[@]:0:$#-1}" ../program/"$(basename "${cli[$#-1]}")" bred --seed-time 1 --cycles 6 --output - >../out 2>../err)
check "the vocabulary beside the program" 0 $?
check "the vocabulary beside the program: output" "$bred_text" "$(cat out)"

rm -f "$drive_c/test" "$drive_c/ok.txt"
finish cli_windows
