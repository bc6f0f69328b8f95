#!/usr/bin/env bash
# Builds the game in a browser into build-web/play: the page, the program (WebAssembly)
# and data/, the sounds and pictures of the native build's program folder (as hard
# links where the disk allows) with the list of them the page reads at start.
#
#   scripts/web.sh [GAMEFOLDER]   GAMEFOLDER: the native build's program folder with
#                                 sounds/ and pictures/ (default build/game; scripts/build.sh
#                                 makes it)
#
# A server serves the result with `tidewrack-server --web build-web/play` (installed, it
# finds it by itself); players open http://HOST:PORT/play.
set -euo pipefail
cd "$(dirname "$0")/.."
game="${1:-build/game}"
out=build-web
if [ ! -d "$game/sounds" ]; then
  echo "web: $game has no sounds: build the game first (scripts/build.sh)" >&2
  exit 2
fi
# Debian's emscripten runs its JavaScript optimiser with the system's node, which finds
# its modules (acorn) only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs:/usr/lib/nodejs}"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)"
rm -rf "$out/play/data.new"
mkdir -p "$out/play/data.new"
for d in sounds pictures; do
  cp -al "$game/$d" "$out/play/data.new/" 2>/dev/null || cp -a "$game/$d" "$out/play/data.new/"
done
(cd "$out/play/data.new" && find sounds pictures -type f | LC_ALL=C sort > manifest.txt)
rm -rf "$out/play/data"
mv "$out/play/data.new" "$out/play/data"
# The page and the program also go compressed, once here, so a server never compresses:
# it sends X.gz to a browser that takes gzip. The copy keeps X's time, which tells the
# server it is not left over from an earlier build. Sounds and pictures gain little.
for f in index.html tidewrack.js tidewrack.wasm tidewrack.data; do
  gzip -9 -n -k -f "$out/play/$f"
done
echo "web: the game in a browser is in $out/play ($(du -sh --apparent-size "$out/play" | cut -f1))"
