#!/usr/bin/env bash
# A throw-away PostgreSQL cluster on 127.0.0.1 for the tests and benchmarks.
#
#   eval "$(bash scripts/pgcluster.sh start DIR [fast])"   # prints: export TW_PG_URL=...
#   bash scripts/pgcluster.sh stop DIR
#
# DIR is made and must not exist yet; stop removes it. The cluster listens on a free
# port of 127.0.0.1 and on a socket in DIR, trusts local connections (nothing but this
# machine reaches it) and runs as an unprivileged user: as root, as "nobody" through
# setpriv. "fast" turns off fsync, for tests that never survive a power cut anyway.
# Prints nothing and returns 1 when Debian's postgresql package is missing.
set -euo pipefail

bindir=""
for d in /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && bindir="$d"
done

cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [fast]" >&2; exit 2; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env --)
fi

case "$cmd" in
start)
  [ -n "$bindir" ] || { echo "pgcluster: PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 1; }
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$dir"; fi
  "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U tidewrack --auth=trust -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # A free port: one nobody answers on.
  port=""
  for _ in $(seq 1 50); do
    p=$(( 20000 + RANDOM % 30000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
  done
  [ -n "$port" ] || { echo "pgcluster: no free port" >&2; exit 1; }
  extra=""
  if [ "${3:-}" = fast ]; then extra="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"; fi
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=300 $extra" >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  echo "export TW_PG_URL=postgresql://tidewrack@127.0.0.1:$port/postgres"
  ;;
stop)
  if [ -n "$bindir" ] && [ -d "$dir/data" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR [fast]" >&2
  exit 2
  ;;
esac
