#!/usr/bin/env bash
# Prints, side by side, the measures that tell related cues apart by ear: length,
# loudness (RMS dBFS), the rough pitch SoX finds and the spectral centre of weight
# (brightness). Used for the listening check of the generated sounds.
#
#   cuecheck.sh GAMEDIR            the pairs below
#   cuecheck.sh GAMEDIR FILE...    the given files (paths under GAMEDIR/sounds)
set -euo pipefail
game=$1
shift
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
    pairs=(menu/arrowV menu/arrowH menu/wrapV menu/wrapH menu/enter menu/shiftenter
        menu/previous menu/pmenu menu/SearchYes menu/SearchNo menu/tock menu/jobs
        menu/Send menu/Swhisper menu/Receive menu/Rwhisper menu/connect menu/disconnect
        menu/gamesaved menu/gameloaded menu/Achieve menu/pdonate
        terrain/grass terrain/tallgrass terrain/sand terrain/wasteland terrain/stone terrain/understone
        terrain/dirt terrain/farmland terrain/sheep terrain/wool terrain/dairycow terrain/milk
        terrain/beehive terrain/honey terrain/appletree terrain/appletreeF terrain/house terrain/tudorhouse
        terrain/cmetal terrain/rmetal terrain/gemstone terrain/salt terrain/tcrop1 terrain/fcrop1
        terrain/border terrain/unknown terrain/goblins terrain/pig)
fi
printf '%-22s %7s %7s %7s %8s\n' sound seconds rms_db pitch centre
for p in "${pairs[@]}"; do
    f="$game/sounds/${p%.wav}.wav"
    len=$(soxi -D "$f")
    st=$(sox "$f" -n stat 2>&1)
    rms=$(awk '/RMS +amplitude/{printf "%.1f", 20*log($3)/log(10)}' <<<"$st")
    pitch=$(awk '/Rough +frequency/{print $3}' <<<"$st")
    centre=$(sox "$f" -n stat -freq 2>&1 | awk 'NF==2 && $1+0>0 {s+=$1*$2; w+=$2} END{if (w>0) printf "%.0f", s/w; else print 0}')
    printf '%-22s %7.2f %7s %7s %8s\n' "$p" "$len" "$rms" "$pitch" "$centre"
done
