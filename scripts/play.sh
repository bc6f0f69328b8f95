#!/usr/bin/env bash
# Sets up, builds and starts the game. Extra arguments go to the game (--dir, --seed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/game/tidewrack "$@"
