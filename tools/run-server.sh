#!/usr/bin/env bash
# Starts a Korvane sync server on this machine and prints what to paste into
# the Sync tab. With DATABASE_URL set it uses that database; otherwise it
# starts a PostgreSQL cluster of its own (tools/pg-cluster.sh: initdb on first
# use, a free port, loopback only) in DATA_DIR, kept between runs.
#   tools/run-server.sh [DATA_DIR]     (default: <build>/server-data)
# The server listens on 127.0.0.1:${KORVANE_SERVER_PORT:-3017}; Ctrl+C stops
# it and the cluster. Build it first with `make server` (make run-server does).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${KORVANE_BUILD_DIR:-build}
server=$BUILD/server/korvane-server
[[ -x $server ]] || { echo "$0: $server missing: run make server" >&2; exit 1; }

cluster=
if [[ -z ${DATABASE_URL:-} ]]; then
  cluster=$(realpath -m "${1:-$BUILD/server-data}")
  echo "[run-server] PostgreSQL in $cluster"
  DATABASE_URL=$(tools/pg-cluster.sh start "$cluster")
fi
export DATABASE_URL
export KORVANE_SERVER_PORT=${KORVANE_SERVER_PORT:-3017}

# One token for this machine's Korvane: made again on every run, since a
# token is shown only when it is made.
"$server" node revoke run-server 2>/dev/null || true
token=$("$server" node add run-server 2>/dev/null)

"$server" &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -n $cluster ]] && tools/pg-cluster.sh stop "$cluster"
}
trap stop EXIT
trap 'exit 130' INT TERM
db_hint='"$DATABASE_URL"'
[[ -n $cluster ]] && db_hint="\$(cat $cluster/url)"
sleep 0.5
kill -0 "$pid" 2>/dev/null || exit 1
cat <<TEXT

Paste into Korvane's Sync tab (Settings, Sync):
  Server URL  http://127.0.0.1:$KORVANE_SERVER_PORT
  Node token  $token

A token for cloud users to read with:
  DATABASE_URL=$db_hint $server reader add <label>
Ctrl+C stops the server.
TEXT
wait "$pid"
