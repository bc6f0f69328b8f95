#!/usr/bin/env bash
# Makes the two Debian packages from a build, as Debian ships a game with its server:
#   tidewrack          the game, in /usr/games, its files in /usr/share/games/tidewrack
#   tidewrack-server   the game server and account service, its systemd unit, its
#                      system user (made by its postinst) and its world's folder
#                      /var/lib/tidewrack-server (0700, that user's)
#
#   bash packaging/debs.sh BUILD OUTDIR      (or: cmake --build build --target debs)
#
# The files come from `cmake --install` of BUILD (the same as any install), moved to
# Debian's places; the libraries each package depends on from dpkg-shlibdeps. The
# packages are meant to pass lintian without a tag (tests/install checks it).
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
maintainer="Tidewrack 2 developers <tidewrack@example.org>"
deb="$src/packaging/debian"
man="$src/packaging/man"

stage="$(mktemp -d "${TMPDIR:-/tmp}/tidewrack-debs.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
umask 022

DESTDIR="$stage/all" cmake --install "$build" --prefix /usr >/dev/null
all="$stage/all/usr"
game="$stage/tidewrack"
server="$stage/tidewrack-server"

# A program as Debian ships it: stripped of its debugging data.
program() {
  install -D -m 0755 "$1" "$2"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$2"
}

# The documents every package has: the copyright (pointing to Debian's copy of the GPL)
# and the changelog, compressed as lintian wants it.
docs() {
  local pkg="$1" root="$2"
  install -D -m 0644 "$deb/copyright" "$root/usr/share/doc/$pkg/copyright"
  gzip -9n <"$deb/changelog" >"$root/usr/share/doc/$pkg/changelog.gz"
}

manpage() {
  install -d "$2/usr/share/man/man6"
  gzip -9n <"$man/$1.6" >"$2/usr/share/man/man6/$1.6.gz"
}

# The Depends of the libraries the programs link.
shlibs() {
  local dir="$stage/shlibs"
  mkdir -p "$dir/debian"
  printf 'Source: tidewrack\n\nPackage: tidewrack\nArchitecture: any\n' >"$dir/debian/control"
  (cd "$dir" && dpkg-shlibdeps -O "$@" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
}

# control FOLDER PACKAGE DEPENDS EXTRA-FIELDS DESCRIPTION
control() {
  local root="$1" pkg="$2" depends="$3" extra="$4" description="$5"
  install -d -m 0755 "$root/DEBIAN"
  (cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0 md5sum >DEBIAN/md5sums)
  chmod 0644 "$root/DEBIAN/md5sums"
  local size
  size="$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)"
  {
    printf 'Package: %s\nSource: tidewrack\nVersion: %s\nArchitecture: %s\n' "$pkg" "$version" "$arch"
    printf 'Maintainer: %s\nInstalled-Size: %s\nDepends: %s\n' "$maintainer" "$size" "$depends"
    [ -z "$extra" ] || printf '%s\n' "$extra"
    printf 'Section: games\nPriority: optional\nDescription: %s\n' "$description"
  } >"$root/DEBIAN/control"
  chmod 0644 "$root/DEBIAN/control"
}

# ---- tidewrack: the game
program "$all/bin/tidewrack" "$game/usr/games/tidewrack"
install -d "$game/usr/share/games"
# Times kept: a compressed copy of the web client must stay as new as its file.
cp -r --preserve=timestamps "$all/share/tidewrack" "$game/usr/share/games/tidewrack"
# The game in a browser goes with the server, which serves it; its sounds and pictures
# are this package's, through links (hence the server's Recommends).
webextra=""
if [ -d "$game/usr/share/games/tidewrack/web" ]; then
  install -d "$server/usr/share/games/tidewrack"
  mv "$game/usr/share/games/tidewrack/web" "$server/usr/share/games/tidewrack/web"
  find "$server/usr/share/games" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
  webextra="Recommends: tidewrack (= $version)"
fi
for d in applications icons metainfo; do cp -r "$all/share/$d" "$game/usr/share/$d"; done
docs tidewrack "$game"
gzip -9n <"$src/README.md" >"$game/usr/share/doc/tidewrack/README.md.gz"
manpage tidewrack "$game"
find "$game/usr/share" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
control "$game" tidewrack \
  "$(shlibs -e"$game/usr/games/tidewrack"), fonts-liberation | fonts-liberation2, espeak-ng-data" \
  "Recommends: speech-dispatcher, speech-dispatcher-espeak-ng
Suggests: brltty" \
  "audio strategy game made first for blind players
 Oversee plots of land, send workers on jobs and watch crops, animals and
 goblins grow. Everything is done with the keyboard, everything the game says
 is spoken (speech-dispatcher or espeak-ng) and shown on a braille display
 through BRLTTY, and nearly every action plays a sound.
 .
 Online, the game plays on a server that anyone can host (tidewrack-server)."

# ---- tidewrack-server: the server, its unit, its user
program "$all/bin/tidewrack-server" "$server/usr/games/tidewrack-server"
install -d "$server/lib/systemd/system"
sed 's|@TW_SERVER_BIN@|/usr/games/tidewrack-server|g' "$src/packaging/tidewrack-server.service.in" \
  >"$server/lib/systemd/system/tidewrack-server.service"
chmod 0644 "$server/lib/systemd/system/tidewrack-server.service"
docs tidewrack-server "$server"
manpage tidewrack-server "$server"
control "$server" tidewrack-server "$(shlibs -e"$server/usr/games/tidewrack-server"), adduser" "$webextra" \
  "game server and account service of Tidewrack 2
 The game server of the audio strategy game Tidewrack 2 and its account
 service in one program, keeping its world in SQLite (or PostgreSQL).
 .
 It runs as its own system user from a systemd unit, which is not started
 until the host enables it; its world is kept in /var/lib/tidewrack-server.
 Players can also play in a browser, with their own screen reader, at
 /play on the account service's port."
install -m 0755 "$deb/server.postinst" "$server/DEBIAN/postinst"
install -m 0755 "$deb/server.postrm" "$server/DEBIAN/postrm"

for pkg in tidewrack tidewrack-server; do
  dpkg-deb --root-owner-group -Zgzip --build "$stage/$pkg" "$out/${pkg}_${version}_${arch}.deb" >/dev/null
  echo "$out/${pkg}_${version}_${arch}.deb"
done
