#!/usr/bin/env bash
# Sets up, builds and runs every test. Works on a machine with no display and no sound
# card: the window tests run under a virtual X server, and SDL plays into a dummy device.
#
# The tests run twice: on the normal build (build/), then on a build with the address
# and undefined-behaviour checkers and the standard library's bounds checks
# (build-checked/), where a stray index or a use after free stops the test that made it.
# TW_CHECKED=0 skips the second run.
#
# The server's tests run on SQLite and on PostgreSQL: a throw-away PostgreSQL cluster
# (scripts/pgcluster.sh) runs meanwhile and is stopped at the end whatever happens;
# without Debian's postgresql package those tests skip.
#
# The web tests (tests/web) load the game in a browser, built by scripts/web.sh into
# build-web/, from the real server in headless Chromium.
#
# Between the two, every fuzz target runs for a few seconds (about a minute in all:
# scripts/fuzz.sh); TW_FUZZ=0 skips them, TW_FUZZ_SECONDS sets the time of each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# The game in a browser (build-web/play), which the web tests load from the server.
bash scripts/web.sh
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

pgdir="$(mktemp -u "${TMPDIR:-/tmp}/tidewrack-pg.XXXXXX")"
trap 'bash scripts/pgcluster.sh stop "$pgdir"' EXIT
if pgenv="$(bash scripts/pgcluster.sh start "$pgdir" fast)"; then
  eval "$pgenv"
else
  echo "test: no PostgreSQL cluster could start; the PostgreSQL runs of the server tests skip"
fi

runtests() {
  local run=(ctest --test-dir "$1" --output-on-failure -j"$(nproc)" --timeout 600)
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
  else
    "${run[@]}"
  fi
}

runtests build

if [ "${TW_FUZZ:-1}" != 0 ]; then
  bash scripts/fuzz.sh "${TW_FUZZ_SECONDS:-8}"
fi

if [ "${TW_CHECKED:-1}" != 0 ]; then
  checks="-fsanitize=address,undefined -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS"
  # Line tables only (-g1): the checkers' reports name every file and line, and the
  # build takes about a quarter less time than with full debugging information.
  cmake -S . -B build-checked -DCMAKE_BUILD_TYPE=Debug -DTW_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_CXX_FLAGS="-O1 $checks" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-checked -j"$(nproc)"
  # Leaks are not errors here: the sound and speech libraries keep what they allocate
  # until the process ends.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 runtests build-checked
fi
