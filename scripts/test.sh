#!/usr/bin/env bash
# Sets up, builds and runs every test. Works on a machine with no display and no sound
# card: the window tests run under a virtual X server, and SDL plays into a dummy device.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
run=(ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600)
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
  "${run[@]}"
fi
