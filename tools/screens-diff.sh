#!/bin/sh
# Compares two folders of pictures from tools/screens.mjs, picture by picture:
# the number of pixels whose colour differs by more than the tolerance (2 % of
# the range unless FUZZ says otherwise), and a picture of where, under
# <after>/diff/. Prints one line a picture, the changed ones first.
#
#   tools/screens-diff.sh /tmp/screens-before /tmp/screens-after
set -eu
before=$1
after=$2
fuzz=${FUZZ:-2%}
mkdir -p "$after/diff"
for a in "$before"/*.png; do
  name=$(basename "$a")
  b="$after/$name"
  if [ ! -f "$b" ]; then
    echo "missing $name"
    continue
  fi
  # compare exits 1 when the pictures differ; the count goes to standard error.
  n=$(compare -metric AE -fuzz "$fuzz" "$a" "$b" "$after/diff/$name" 2>&1 >/dev/null || true)
  echo "$n $name"
done | sort -k1,1 -g -r
