#!/usr/bin/env bash
# Checks that the Node.js Korvane will build and run with is one its
# dependencies accept, before anything is installed or built. The accepted
# versions are read from the lock files (each package's engines.node), never
# written down a second time here.
#   tools/check-node.sh        exit 0 when fine; else one message and exit 1
# The Node.js that will be used: the `node` on the PATH, or else the version
# Debian's nodejs package would install (apt-cache policy).
set -euo pipefail
cd "$(dirname "$0")/.."

LOCKS=(sidecar/package-lock.json package-lock.json)

# "v20.20.2" or "18.19.0+dfsg-6~deb12u2" -> "20 20 2"
triple() {
  local v=${1#v}
  v=${v%%[-+~]*}
  local IFS=.
  read -r a b c <<<"$v"
  echo "${a:-0} ${b:-0} ${c:-0}"
}

# cmp A B (triples as "x y z"): prints -1, 0 or 1
cmp3() {
  local -a x=($1) y=($2)
  for i in 0 1 2; do
    if ((10#${x[i]} < 10#${y[i]})); then echo -1; return; fi
    if ((10#${x[i]} > 10#${y[i]})); then echo 1; return; fi
  done
  echo 0
}

# One comparator of a range ("<=20.1", "^18.0.0", "20.x", "*") against the version triple.
comparator_ok() {
  local c=$1 v=$2 op num t c0
  [[ -z $c || $c == '*' || $c == x ]] && return 0
  op=${c%%[0-9]*}
  num=${c#"$op"}
  num=${num//\*/x}
  t=$(triple "${num//x/0}")
  local -a want=($t) have=($v)
  case $op in
    '>=') [[ $(cmp3 "$v" "$t") -ge 0 ]] ;;
    '>') [[ $(cmp3 "$v" "$t") -gt 0 ]] ;;
    '<=') [[ $(cmp3 "$v" "$t") -le 0 ]] ;;
    '<') [[ $(cmp3 "$v" "$t") -lt 0 ]] ;;
    '^') [[ $(cmp3 "$v" "$t") -ge 0 && ${have[0]} == "${want[0]}" ]] ;;
    '~') [[ $(cmp3 "$v" "$t") -ge 0 && ${have[0]} == "${want[0]}" && ${have[1]} == "${want[1]}" ]] ;;
    '' | '=')
      # A bare version: the parts given must match ("20", "20.x", "6.*", "18.2.0").
      local IFS=.
      read -r -a parts <<<"$num"
      for i in "${!parts[@]}"; do
        [[ ${parts[i]} == x || -z ${parts[i]} ]] && break
        [[ $i -le 2 && 10#${parts[i]} -eq 10#${have[i]} ]] || return 1
      done
      ;;
    *) return 0 ;; # a form we do not know: do not refuse on it
  esac
}

# A whole range ("^18.0.0 || >=20 <21") against the version triple.
range_ok() {
  local range=$1 v=$2 alt ok c
  range=$(sed -E 's/(>=|<=|>|<|=|\^|~) +/\1/g' <<<"$range")
  while IFS= read -r alt; do
    ok=1
    for c in $alt; do comparator_ok "$c" "$v" || { ok=0; break; }; done
    ((ok)) && return 0
  done < <(sed 's/ *|| */\n/g' <<<"$range")
  return 1
}

# "package<TAB>range" for every package of the lock files that names engines.node.
engine_ranges() {
  awk '
    /^    "(node_modules\/[^"]+)?": \{$/ { name = $1; gsub(/[":]/, "", name); sub(/.*node_modules\//, "", name) }
    /^      "engines": \{/ { inEngines = 1 }
    inEngines && /"node": "/ { r = $0; sub(/.*"node": "/, "", r); sub(/".*/, "", r); print name "\t" r }
    inEngines && /^      \}/ { inEngines = 0 }
  ' "${LOCKS[@]}" | awk '!seen[$0]++'
}

if command -v node >/dev/null 2>&1; then
  found=$(node --version 2>/dev/null || true)
  source_text="the node on the PATH, $(command -v node)"
else
  found=$(apt-cache policy nodejs 2>/dev/null | awk '/Candidate:/ { print $2 }' || true)
  [[ $found == '(none)' ]] && found=''
  source_text="Debian's nodejs package"
fi

advice="Install a Node.js they accept, then run the command again: the official binary archive
from https://nodejs.org/en/download (unpack it and put its bin/ folder first on the PATH), or a
newer Debian nodejs package (a later release or backports) that meets the versions above."

if [[ -z $found ]]; then
  echo "[deps] Korvane needs Node.js, and none was found (no node on the PATH, no Debian nodejs package)." >&2
  echo "$advice" >&2
  exit 1
fi

have=$(triple "$found")
shown=${found#v}
shown=${shown%%[-+~]*}
# Each distinct range is checked once; the message names one package per range.
declare -A verdict first count
order=()
while IFS=$'\t' read -r pkg range; do
  [[ -n $pkg ]] || continue
  if [[ -z ${verdict[$range]+set} ]]; then
    if range_ok "$range" "$have"; then verdict[$range]=ok; else verdict[$range]=no; order+=("$range"); fi
    first[$range]=$pkg
    count[$range]=0
  fi
  count[$range]=$((count[$range] + 1))
done < <(engine_ranges)

if ((${#order[@]})); then
  {
    echo "[deps] Node.js $shown ($source_text) is too old or not supported by Korvane's dependencies:"
    for range in "${order[@]}"; do
      others=$((count[$range] - 1))
      if ((others)); then
        echo "         ${first[$range]} and $others more need Node.js $range"
      else
        echo "         ${first[$range]} needs Node.js $range"
      fi
    done
    echo "$advice"
  } >&2
  exit 1
fi
exit 0
