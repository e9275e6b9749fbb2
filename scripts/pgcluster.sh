#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: started in a folder of its
# own, reachable only through a Unix socket in that folder (no TCP port, no
# system service), and removed again by "stop".
#
#   scripts/pgcluster.sh start DIR    initdb + pg_ctl start; the socket is DIR/sock
#   scripts/pgcluster.sh stop DIR     stops the server (if running) and removes DIR
#
# Connect as user "castrel": postgresql://castrel@/postgres?host=DIR/sock
# The server refuses to run as root; as root the cluster belongs to the
# unprivileged user "nobody".
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?cluster folder}
bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}
[ -x "$bin/pg_ctl" ] || { echo "PostgreSQL server programs not found (install postgresql)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- env PATH="$bin:/usr/bin:/bin" "$@"
  else
    "$@"
  fi
}

stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$cmd" in
  start)
    stop  # a cluster left behind by an interrupted run
    mkdir -p "$dir/data" "$dir/sock"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir/data" "$dir/sock"
    chmod 700 "$dir/data"
    as_owner "$bin/initdb" -D "$dir/data" -U castrel --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    # fsync off: a test cluster need not survive the machine's crash, only
    # the server's own (an immediate stop keeps what the server wrote).
    as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/data/server.log" \
      -o "-c listen_addresses='' -k $dir/sock -c fsync=off -c full_page_writes=off -c max_connections=200" start \
      >/dev/null || { cat "$dir/data/server.log" >&2; exit 1; }
    echo "test cluster running; socket folder $dir/sock"
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
