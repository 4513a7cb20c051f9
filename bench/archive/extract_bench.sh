#!/usr/bin/env bash
# Extracts the same encrypted 256 MiB package (text and incompressible files)
# with zip-extract and with Info-ZIP's unzip, alternating, and prints the time
# ratio. Usage: extract_bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail

build=$(cd "${1:?usage: extract_bench.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-3}
password='marlowe '
work=$(mktemp -d "${TMPDIR:-/tmp}/extract-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making the package in $work ..."
mkdir -p "$work/src/text" "$work/src/data"
python3 - "$work/src/text" <<'PY'
import random, sys, os
random.seed(7)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 10))) for _ in range(5000)]
for i in range(16):
    with open(os.path.join(sys.argv[1], f'text{i:02}.txt'), 'w') as f:
        size = 0
        while size < 8 << 20:
            line = ' '.join(random.choice(words) for _ in range(12)) + '\n'
            f.write(line)
            size += len(line)
PY
for i in $(seq -w 0 15); do head -c $((8 << 20)) /dev/urandom > "$work/src/data/data$i.bin"; done
(cd "$work/src" && zip -q -r -P "$password" "$work/package.zip" .)
echo "content: $(du -sm "$work/src" | cut -f1) MiB, archive: $(du -sm "$work/package.zip" | cut -f1) MiB"

now() { date +%s%N; }  # nanoseconds
ours_total=0
unzip_total=0
for round in $(seq 1 "$rounds"); do
    rm -rf "$work/ours" "$work/theirs"
    mkdir -p "$work/ours" "$work/theirs"
    ln "$work/package.zip" "$work/ours/package.zip"
    start=$(now)
    "$build/bin/zip-extract" "$work/ours/package.zip" --library "$build/bin" >/dev/null
    ours=$(( $(now) - start ))
    start=$(now)
    unzip -q -o -P "$password" "$work/package.zip" -d "$work/theirs"
    theirs=$(( $(now) - start ))
    diff -r "$work/ours/text" "$work/theirs/text" >/dev/null && diff -r "$work/ours/data" "$work/theirs/data" >/dev/null
    awk -v r="$round" -v a="$ours" -v b="$theirs" \
        'BEGIN { printf "round %d: zip-extract %.2f s, unzip %.2f s\n", r, a / 1e9, b / 1e9 }'
    ours_total=$(( ours_total + ours ))
    unzip_total=$(( unzip_total + theirs ))
done
awk -v a="$ours_total" -v b="$unzip_total" \
    'BEGIN { printf "total: zip-extract %.2f s, unzip %.2f s, ratio %.3f (goal: at most 1.2)\n", a / 1e9, b / 1e9, a / b }'
