# What the batch tool's two test scripts share, sourced by both
# (cli/cli_test.sh on Linux, cli/cli_windows_test.sh under Wine): the check
# that counts failures, the summary at the end, and the small fixtures with
# the outputs they pin.

failures=0

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

finish() {  # finish NAME: the summary line, and the exit status: 0 when every check passed
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failed"
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}

# A vocabulary for bred, and the text bred writes from it with --seed-time 1
# --cycles 6 (the same on every platform).
bred_voc=$'cat\r\ndog\r\nlakeside'
bred_text='d lakeside, ca do lakes l'
# A vocabulary for obr, a text, and the words obr finds in that text.
obr_voc=$'at\r\ncat\r\ndog'
obr_text=$'cat dog cat\r\nxdogx\r\n'
obr_words='at dog dog '
