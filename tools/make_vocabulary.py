#!/usr/bin/env python3
"""Writes data/voc.txt, the program's vocabulary, from Debian's wamerican word list.

17048 distinct lower-case words of two letters or more, always including the
sentinel word "lake", one per line, CR LF line ends and no line end after the
last line. The choice is fixed by a salted hash of each word, so the same word
list always gives the same file.

    tools/make_vocabulary.py [/usr/share/dict/american-english] [data/voc.txt]
"""
import hashlib
import re
import sys

COUNT = 17048
SENTINEL = "lake"
SALT = b"morvane-vocabulary-2"


def main() -> int:
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/dict/american-english"
    target = sys.argv[2] if len(sys.argv) > 2 else "data/voc.txt"
    with open(source, encoding="utf-8") as f:
        words = sorted({w for w in f.read().split("\n") if re.fullmatch(r"[a-z]{2,99}", w)})
    if SENTINEL not in words or len(words) < COUNT:
        print(f"{source}: needs {COUNT} plain words including '{SENTINEL}'", file=sys.stderr)
        return 1
    ranked = sorted((w for w in words if w != SENTINEL),
                    key=lambda w: hashlib.sha256(SALT + w.encode()).digest())
    chosen = sorted(ranked[:COUNT - 1] + [SENTINEL])
    with open(target, "wb") as f:
        f.write("\r\n".join(chosen).encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
