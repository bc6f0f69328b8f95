#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each of them for SECONDS
# (default 8: about a minute for all, as the test command runs them). Every run starts
# with the seeds and regression cases in fuzz/corpus/TARGET/, then keeps what it finds
# new in build-fuzz/work/TARGET/, so the next run goes on from there.
#
#   scripts/fuzz.sh                    every target, 8 s each
#   scripts/fuzz.sh 3600               every target for an hour each
#   scripts/fuzz.sh 600 server_world   one target
#
# A crash, a hang (over 10 s for one input), a leak or a run over 2 GB stops that
# target: its input is kept in build-fuzz/crashes/ and the script fails at the end.
# Replay one with: build-fuzz/fuzz_TARGET build-fuzz/crashes/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-8}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(client_receive server_world service websocket saves progress language joblang)
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j2 --target $(printf 'fuzz_%s ' "${targets[@]}")

dict_for() {
  case "$1" in
    client_receive|server_world) echo fuzz/protocol.dict ;;
    service) echo fuzz/http.dict ;;
    joblang) echo fuzz/joblang.dict ;;
    *) echo "" ;;
  esac
}

mkdir -p build-fuzz/crashes
failed=()
summary=()
for t in "${targets[@]}"; do
  work="build-fuzz/work/$t"
  mkdir -p "$work"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="build-fuzz/crashes/$t-")
  dict="$(dict_for "$t")"
  [ -n "$dict" ] && args+=(-dict="$dict")
  log="build-fuzz/$t.log"
  echo "== fuzz_$t: $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz_$t" "${args[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    failed+=("$t")
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -20 || true
  fi
  runs="$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
  cov="$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || echo 'cov: ? ft: ?')"
  summary+=("fuzz_$t: $runs runs, $cov")
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in build-fuzz/crashes/, logs in build-fuzz/TARGET.log)"
  exit 1
fi
