#!/usr/bin/env bash
# The game server at saturation, with Redis as the yardstick, all on loopback and in
# one run: first redis-benchmark against a throw-away redis-server (1,000 connections,
# PING_MBULK), then our own client against a throw-away tidewrack-server with the same
# 1,000 connections, each a logged-in player sending its next request as soon as the
# answer arrives: a read ("*SCORE*") and a durable write ("*TT*", a dig on a free
# grass tile, answered once the task is stored). Prints each run's requests a second
# and p50/p99, and ours as ratios to Redis's.
#
#   scripts/saturation.sh [build-folder]      (default: build)
#
# Redis is a measuring stick only: this script installs Debian's redis-server and
# redis-tools when they are missing (as root); the game and its tests never need them.
# SAT_CONNECTIONS, SAT_REDIS_REQUESTS, SAT_READS and SAT_WRITES change the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
conns="${SAT_CONNECTIONS:-1000}"
redisn="${SAT_REDIS_REQUESTS:-200000}"
reads="${SAT_READS:-200000}"
writes="${SAT_WRITES:-100000}"

client="$build/bench/server_saturation"
if [ ! -x "$client" ]; then
  echo "no $client: build the benchmarks first (cmake --build $build --target server_saturation)" >&2
  exit 1
fi
if ! command -v redis-server >/dev/null || ! command -v redis-benchmark >/dev/null; then
  if [ "$(id -u)" != 0 ]; then
    echo "redis-server and redis-benchmark are missing: apt-get install redis-server redis-tools (as root)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends redis-server redis-tools >/dev/null
fi
# A descriptor for each connection, on both ends.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

work="$(mktemp -d)"
redispid=""
cleanup() {
  if [ -n "$redispid" ] && kill -0 "$redispid" 2>/dev/null; then
    kill "$redispid" 2>/dev/null || true
    wait "$redispid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A throw-away redis-server on a free loopback port: nothing saved, nothing kept.
for try in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 20000))
  redis-server --port "$port" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" \
    --maxclients 10000 --daemonize no >"$work/redis.log" 2>&1 &
  redispid=$!
  for _ in $(seq 50); do
    if redis-cli -p "$port" ping >/dev/null 2>&1; then break 2; fi
    kill -0 "$redispid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$redispid" 2>/dev/null || true
  wait "$redispid" 2>/dev/null || true
  redispid=""
done
if [ -z "$redispid" ]; then
  echo "redis-server did not start:" >&2
  cat "$work/redis.log" >&2
  exit 1
fi

echo "redis-benchmark -c $conns -n $redisn -t ping_mbulk (redis-server on 127.0.0.1:$port)"
timeout 300 redis-benchmark -h 127.0.0.1 -p "$port" -c "$conns" -n "$redisn" -t ping_mbulk --csv | tee "$work/redis.csv"
kill "$redispid" 2>/dev/null || true
wait "$redispid" 2>/dev/null || true
redispid=""

echo "server_saturation read $conns $reads"
# The client tells on standard error how long the server's loop turns and commits took.
timeout 300 "$client" read "$conns" "$reads" 2> >(tee "$work/read.err" >&2) | tee "$work/read.csv"
echo "server_saturation write $conns $writes"
timeout 300 "$client" write "$conns" "$writes" 2> >(tee "$work/write.err" >&2) | tee "$work/write.csv"

# The second line of each CSV: "test","rps",avg,min,p50,p95,p99,max.
field() { sed -n 2p "$1" | tr -d '"' | cut -d, -f"$2"; }
rrps=$(field "$work/redis.csv" 2)
rp50=$(field "$work/redis.csv" 5)
rp99=$(field "$work/redis.csv" 7)
echo
printf '%-12s %12s %10s %10s %12s %10s %10s\n' test "requests/s" "p50 ms" "p99 ms" "rate/Redis" "p50/Redis" "p99/Redis"
for f in redis read write; do
  awk -v t="$(field "$work/$f.csv" 1)" -v rps="$(field "$work/$f.csv" 2)" -v p50="$(field "$work/$f.csv" 5)" \
      -v p99="$(field "$work/$f.csv" 7)" -v rrps="$rrps" -v rp50="$rp50" -v rp99="$rp99" 'BEGIN {
    printf "%-12s %12.0f %10.2f %10.2f %12.2f %10.2f %10.2f\n", t, rps, p50, p99, rps / rrps, p50 / rp50, p99 / rp99 }'
done
echo "the server's loop (turns; commits on the writer's thread), from its /metrics:"
grep -h "loop turn\|commit " "$work/read.err" "$work/write.err" || true
awk -v rps="$(field "$work/read.csv" 2)" -v p99="$(field "$work/read.csv" 7)" -v rrps="$rrps" -v rp99="$rp99" 'BEGIN {
  ok = rps >= rrps / 4 && p99 <= rp99 * 2
  printf "read goal (at least a quarter of the rate, p99 at most twice): %s\n", ok ? "met" : "NOT met" }'
