#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the game need.
# Idempotent: packages already present are skipped, and apt is not touched at all
# when nothing is missing. Needs root (or sudo) only when something must be installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  # window, keys, drawing, sound and music
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libsdl2-image-dev libmpg123-dev
  # voice: speech-dispatcher with its espeak-ng module, and espeak-ng itself for the fallback
  speech-dispatcher speech-dispatcher-espeak-ng libspeechd-dev espeak-ng libespeak-ng-dev
  # the typing test runs its own speech-dispatcher into libao's null output
  speech-dispatcher-audio-plugins
  # online play: the account service over HTTP(S) for the client; SQLite storage and
  # password hashing for the server
  libcurl4-openssl-dev ca-certificates libsqlite3-dev sqlite3 libsodium-dev
  # PostgreSQL storage for several server processes, and the throw-away cluster of the tests
  libpq-dev postgresql
  # HTTPS served by the account service itself (--cert, --key); the openssl program makes
  # the throw-away certificate of its tests
  libssl-dev openssl
  # braille through BrlAPI, and BRLTTY for its test
  libbrlapi-dev brltty
  # the window font (metric-compatible with Arial)
  fonts-liberation
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the public standings page is loaded in a headless browser by its test
  chromium
  # the game in a browser: built with emscripten (which runs on Debian's node), tested
  # in headless Chromium through WebDriver
  emscripten chromium-driver python3-selenium
  # running without a display or sound card
  xvfb xauth
  # the window test drives the real program through the display (window, keys, pixels)
  libx11-dev libxtst-dev
  # generating sounds, music and pictures from the recipes in assets/
  sox libsox-fmt-mp3 lame imagemagick
  # checking the two Debian packages (tests/install)
  lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
