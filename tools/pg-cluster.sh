#!/usr/bin/env bash
# A PostgreSQL cluster of its own in a folder, for the sync server's tests,
# its benchmark and tools/run-server.sh: Debian's initdb and postgres, a port
# picked at start, loopback only, a password made at random.
#   tools/pg-cluster.sh start DIR   creates the cluster in DIR when DIR holds none,
#                                   starts it and prints its DATABASE_URL
#   tools/pg-cluster.sh stop DIR    stops it
# PG_CLUSTER_FAST=1 trades durability for speed (no fsync): for throwaway data.
# initdb and postgres refuse to run as root: as root they run as the
# `postgres` system user, who then owns DIR's cluster.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
(($# == 2)) || usage
cmd=$1
dir=$(realpath -m "$2")
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $bin/initdb ]] || { echo "$0: PostgreSQL is not installed (tools/install-deps.sh installs it)" >&2; exit 1; }

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case $cmd in
  start)
    mkdir -p "$dir"
    chmod 700 "$dir"
    if [[ $(id -u) -eq 0 ]]; then
      mkdir -p "$dir/data" "$dir/run"
      chown postgres: "$dir/data" "$dir/run"
      chmod 711 "$dir"
      if ! runuser -u postgres -- test -w "$dir/data"; then
        echo "$0: the postgres user cannot reach $dir: choose a folder whose parents others may enter (e.g. under /tmp)" >&2
        exit 1
      fi
    fi
    if [[ ! -f $dir/data/PG_VERSION ]]; then
      umask 077
      python3 -c 'import secrets; print(secrets.token_hex(16))' >"$dir/password"
      pwfile=$dir/data/.initdb-password
      [[ $(id -u) -eq 0 ]] && pwfile=$dir/run/.initdb-password
      cp "$dir/password" "$pwfile"
      [[ $(id -u) -eq 0 ]] && chown postgres: "$pwfile"
      as_owner "$bin/initdb" -D "$dir/data" -U korvane --pwfile="$pwfile" -E UTF8 --locale=C.UTF-8 \
        --auth-local=scram-sha-256 --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 ||
        { rm -f "$pwfile"; cat "$dir/initdb.log" >&2; exit 1; }
      rm -f "$pwfile"
    fi
    if [[ -f $dir/url ]] && as_owner "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      cat "$dir/url"  # already running
      exit 0
    fi
    mkdir -p "$dir/run"
    [[ $(id -u) -eq 0 ]] && chown postgres: "$dir/run"
    fast=()
    [[ ${PG_CLUSTER_FAST:-} == 1 ]] && fast=(-c fsync=off -c synchronous_commit=off -c full_page_writes=off)
    started=
    for _ in 1 2 3 4 5; do
      port=$(free_port)
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/run/postgres.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/run -c unix_socket_permissions=0700 ${fast[*]}" start >/dev/null; then
        started=1
        break
      fi
    done
    [[ -n $started ]] || { tail -n 20 "$dir/run/postgres.log" >&2; exit 1; }
    password=$(cat "$dir/password")
    url="postgresql://korvane:$password@127.0.0.1:$port"
    PGPASSWORD=$password "$bin/psql" -qAt "$url/postgres" -c "SELECT 1 FROM pg_database WHERE datname = 'korvane'" | grep -q 1 ||
      PGPASSWORD=$password "$bin/psql" -q "$url/postgres" -c "CREATE DATABASE korvane" >/dev/null
    (umask 077 && echo "$url/korvane" >"$dir/url")
    cat "$dir/url"
    ;;
  stop)
    [[ -f $dir/data/postmaster.pid ]] || exit 0
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    rm -f "$dir/url"
    ;;
  *) usage ;;
esac
