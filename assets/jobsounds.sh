#!/usr/bin/env bash
# Makes the take and finish sound of every sound name in the job table.
#
#   jobsounds.sh LISTER GAMEDIR STAMP
#
# LISTER prints "sound<TAB>job name" lines (jobsounds.cpp). Each name gets
# GAMEDIR/sounds/take/NAME.wav and GAMEDIR/sounds/finish/NAME.wav, two at a time.
# A pair that is already newer than the recipes is kept, so rebuilding the engine
# does not remake sounds whose names did not change. STAMP is touched at the end.
set -euo pipefail

lister=$1
game=$2
stamp=$3
here=$(cd "$(dirname "$0")" && pwd)
recipe=$here/sound.sh

list=$("$lister")
mkdir -p "$game/sounds/take" "$game/sounds/finish"

printf '%s\n' "$list" | while IFS=$'\t' read -r sound job; do
    [ -z "$sound" ] && continue
    for kind in take finish; do
        out="$game/sounds/$kind/$sound.wav"
        if [ ! "$out" -nt "$recipe" ]; then
            printf '%s\0%s\0%s\0%s\0%s\0' "$out" "$kind" "$sound" "$job" ""
        fi
    done
done | xargs -0 -r -n 5 -P 2 sh -c 'bash "$0" job "$1" "$2" "$3" "$4"' "$recipe"

touch "$stamp"
