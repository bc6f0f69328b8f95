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
#
# A primary and a streaming standby, for the tests of losing the primary:
#   eval "$(bash scripts/pgcluster.sh replica DIR PRIMARYDIR)"
#       makes DIR a standby of the cluster started in PRIMARYDIR (pg_basebackup -R) and
#       makes its replication synchronous: from then on the primary answers a commit
#       only once the standby has it on disk. Prints export TW_PG_URL=... naming both
#       hosts, the writable one first found (target_session_attrs=read-write).
#   bash scripts/pgcluster.sh crash DIR      # the cluster stops at once (immediate), DIR stays
#   bash scripts/pgcluster.sh promote DIR    # the standby in DIR becomes the primary
set -euo pipefail

bindir=""
for d in /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && bindir="$d"
done

cmd="${1:-}"
dir="${2:-}"
usage="usage: $0 start DIR [fast] | stop DIR | replica DIR PRIMARYDIR | crash DIR | promote DIR"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "$usage" >&2; exit 2; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env --)
fi

# A free port: one nobody answers on.
freeport() {
  for _ in $(seq 1 50); do
    p=$(( 20000 + RANDOM % 30000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  echo "pgcluster: no free port" >&2
  return 1
}

# Runs the cluster in DIR on PORT (its port is kept in DIR/port), with more settings.
run() {
  local d="$1" p="$2"
  shift 2
  echo "$p" >"$d/port"
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$d/data" -l "$d/server.log" -w -t 30 start \
    -o "-c listen_addresses=127.0.0.1 -p $p -k $d -c max_connections=300 $*" >/dev/null ||
    { cat "$d/server.log" >&2; return 1; }
}

newdir() {
  [ -n "$bindir" ] || { echo "pgcluster: PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 1; }
  mkdir -p "$1"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$1"; fi
}

case "$cmd" in
start)
  newdir "$dir"
  "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U tidewrack --auth=trust -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  port=$(freeport)
  extra=""
  if [ "${3:-}" = fast ]; then extra="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"; fi
  run "$dir" "$port" "$extra" || exit 1
  echo "export TW_PG_URL=postgresql://tidewrack@127.0.0.1:$port/postgres"
  ;;
replica)
  primary="${3:-}"
  [ -n "$primary" ] && [ -f "$primary/port" ] || { echo "$usage" >&2; exit 2; }
  newdir "$dir"
  pport=$(cat "$primary/port")
  # The standby names itself in its connection, and the primary waits for that name.
  "${as_owner[@]}" "$bindir/pg_basebackup" -D "$dir/data" -h 127.0.0.1 -p "$pport" -U tidewrack -R \
    -X stream --checkpoint=fast --no-sync -d "application_name=standby" >"$dir/basebackup.log" 2>&1 ||
    { cat "$dir/basebackup.log" >&2; exit 1; }
  port=$(freeport)
  run "$dir" "$port" "-c hot_standby=on" || exit 1
  "${as_owner[@]}" "$bindir/psql" -h 127.0.0.1 -p "$pport" -U tidewrack -d postgres -qAt \
    -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "ALTER SYSTEM SET synchronous_commit = 'on'" \
    -c "SELECT pg_reload_conf()" >/dev/null || exit 1
  echo "export TW_PG_URL='postgresql://tidewrack@127.0.0.1:$pport,127.0.0.1:$port/postgres?target_session_attrs=read-write'"
  ;;
crash)
  [ -d "$dir/data" ] && "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null
  ;;
promote)
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -w -t 30 promote >/dev/null
  ;;
stop)
  if [ -n "$bindir" ] && [ -d "$dir/data" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "$usage" >&2
  exit 2
  ;;
esac
