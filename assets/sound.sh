#!/usr/bin/env bash
# Makes one sound file of the game from its recipe.
#
#   sound.sh say OUT TEXT            a voiced menu clip: espeak-ng says TEXT
#   sound.sh cue OUT NAME            an interface, terrain or work sound
#   sound.sh job OUT take|finish SOUND JOBNAME
#                                    a job's take or finish sound, by the job's family
#
# Every sound is 22050 Hz, mono, 16 bit. SoX runs in repeatable mode (-R), so the
# noise generators are seeded the same way on every run and the output is the same
# bytes each time. The file appears under its name only when it is complete.
set -euo pipefail

RATE=22050
S=(sox -R -V1)
FMT=(-r "$RATE" -c 1 -b 16)

kind=$1
out=$2
shift 2
mkdir -p "$(dirname "$out")"
tmp="$out.tmp.wav"
trap 'rm -f "$tmp" "$tmp.v.wav"' EXIT

# A part for `mix`: a SoX pipe that renders one voice of a sound, given as
# synth arguments and effects; the part may start later with "pad START" at its end.
part() { printf '|sox -R -V1 -n -r %s -c 1 -p %s' "$RATE" "$*"; }

# Mixes parts (from `part`) into the output, normalised to PEAK dBFS.
mix() {
    local peak=$1
    shift
    "${S[@]}" -m "$@" "${FMT[@]}" "$tmp" norm "$peak"
}

# Renders one synth chain straight into the output, normalised to PEAK dBFS.
one() {
    local peak=$1
    shift
    "${S[@]}" -n "${FMT[@]}" "$tmp" "$@" norm "$peak"
}

# A note of a tuned percussion (bell, marimba, coin): a few partials that die away.
bell() { # start len freq [ratio2 ratio3]
    local st=$1 len=$2 f=$3 r2=${4:-2.76} r3=${5:-5.4}
    part "synth $len sine $f sine $(awk "BEGIN{print $f*$r2}") sine $(awk "BEGIN{print $f*$r3}") remix 1v0.6,2v0.25,3v0.12 fade p 0.003 $len $(awk "BEGIN{print $len*0.95}") pad $st"
}

# A plucked string note.
pluck() { # start len note [gain]
    part "synth $2 pluck $3 fade 0 $2 $(awk "BEGIN{print $2*0.6}") gain ${4:-0} pad $1"
}

# A short knock: a low thump with a click on top.
knock() { # start freq
    part "synth 0.09 sine $2-$(awk "BEGIN{print $2*0.6}") synth 0.09 brownnoise mix fade p 0 0.09 0.08 pad $1"
}

# A burst of filtered noise (rustle, hiss, splash, crunch).
noise() { # start len colour lowcut highcut [fadein]
    local fin=${6:-0.01}
    part "synth $2 $3 sinc $4-$5 fade q $fin $2 $(awk "BEGIN{o=$2*0.7; if (o>$2-$fin) o=$2-$fin; print o}") pad $1"
}

# Brings the finished sound to a common loudness: RMS at TARGET dBFS, but the peak
# never above -1 dBFS, so a sharp click is not made louder than it can bear.
level() { # target
    local st rms peak g
    st=$("${S[@]}" "$tmp" -n stat 2>&1)
    rms=$(awk '/RMS +amplitude/{print $3}' <<<"$st")
    peak=$(awk '/Maximum amplitude/{m=$3} /Minimum amplitude/{n=-$3} END{print (m>n?m:n)}' <<<"$st")
    g=$(awk -v t="$1" -v r="$rms" -v p="$peak" 'BEGIN{
        if (r <= 0 || p <= 0) { print 0; exit }
        g = t - 20*log(r)/log(10); c = -1 - 20*log(p)/log(10); if (g > c) g = c; printf "%.2f", g }')
    "${S[@]}" "$tmp" "$tmp.v.wav" gain "$g"
    mv -f "$tmp.v.wav" "$tmp"
}

say() {
    espeak-ng -v en-us -s 185 -p 42 -a 170 -w "$tmp.v.wav" -- "$1"
    # Trim the silence espeak leaves at both ends, so the clip starts at once.
    "${S[@]}" "$tmp.v.wav" "${FMT[@]}" "$tmp" silence 1 0.01 0.2% reverse silence 1 0.01 0.2% reverse \
        pad 0 0.05 norm -1
}

cue() {
    case $1 in
    # ---- menu movement: short ticks; vertical high and round, horizontal lower and woody
    arrowV) one -4 synth 0.045 sine 1320 fade p 0.002 0.045 0.04 ;;
    arrowH) one -4 synth 0.05 triangle 740 fade p 0.002 0.05 0.045 ;;
    # a wrap is the tick with a quick slide: up for vertical, down for horizontal
    wrapV) one -4 synth 0.14 sine 1320:2640 fade p 0.002 0.14 0.06 ;;
    wrapH) one -4 synth 0.16 triangle 740:370 fade p 0.002 0.16 0.07 ;;
    # ---- acting: enter a firm click; Shift+Enter a two-step confirmation, lower and heavier
    enter) mix -3 "$(part synth 0.12 pluck E5 fade 0 0.12 0.1)" "$(knock 0 900)" ;;
    shiftenter) mix -2 "$(pluck 0 0.18 A4)" "$(pluck 0.09 0.25 E5)" "$(knock 0 500)" "$(knock 0.09 700)" ;;
    previous) one -4 synth 0.17 sine 900:420 synth 0.17 sine amod 12 fade p 0.005 0.17 0.08 ;;
    # a menu opens: a quick rising chime with the word "Menu" over it, short enough for
    # the three quarters of a second the game waits after it
    pmenu)
        espeak-ng -v en-us -s 200 -p 42 -a 170 -w "$tmp.v.wav" -- "Menu"
        mix -3 "$(pluck 0 0.3 C5)" "$(pluck 0.06 0.3 E5)" "$(pluck 0.12 0.3 G5)" \
            -v 2.5 "|sox -R -V1 $tmp.v.wav -r $RATE -c 1 -p silence 1 0.01 0.2% reverse silence 1 0.01 0.2% reverse norm -1 pad 0.14"
        ;;
    SearchYes) mix -3 "$(bell 0 0.22 1318.5)" "$(bell 0.09 0.3 1975.5)" ;;
    SearchNo) one -5 synth 0.28 square 196:147 lowpass 1200 fade p 0.005 0.28 0.12 ;;
    tock) mix -4 "$(knock 0 1500)" "$(part synth 0.05 sine 1900 fade p 0 0.05 0.045)" ;;
    jobs) mix -4 "$(knock 0 800)" "$(knock 0.11 800)" "$(pluck 0.05 0.3 G4 -6)" ;;
    channel) mix -5 "$(noise 0 0.22 whitenoise 1500 4000 0.02)" "$(part synth 0.22 sine 600:2400 gain -8 fade p 0.02 0.22 0.05)" ;;
    # saving closes the chest: two low knocks and a low chord; loading opens it: rising and bright
    gamesaved) mix -3 "$(knock 0 300)" "$(knock 0.12 220)" "$(bell 0.2 0.6 523.3)" "$(bell 0.2 0.6 784)" ;;
    gameloaded) mix -3 "$(bell 0 0.35 660)" "$(bell 0.1 0.35 880)" "$(bell 0.2 0.6 1320)" "$(noise 0 0.4 pinknoise 3000 8000 0.3)" ;;
    connect) mix -3 "$(part synth 0.3 sine 300:1200 gain -6 fade p 0.02 0.3 0.05)" "$(pluck 0.2 0.3 C5)" "$(pluck 0.3 0.3 G5)" "$(pluck 0.4 0.5 C6)" ;;
    disconnect) mix -3 "$(pluck 0 0.3 C5)" "$(pluck 0.1 0.3 G4)" "$(pluck 0.2 0.5 C4)" "$(part synth 0.4 sine 900:150 gain -6 fade p 0.02 0.4 0.2 pad 0.2)" ;;
    # ---- chat: sending whooshes away, receiving chimes in; whispers are breathy and soft
    Send) mix -3 "$(noise 0 0.25 pinknoise 500 3000 0.2)" "$(part synth 0.25 sine 500:1500 gain -6 fade p 0.1 0.25 0.1)" ;;
    Swhisper) mix -6 "$(noise 0 0.3 whitenoise 3000 9000 0.2)" "$(part synth 0.3 sine 1500:2500 gain -14 fade p 0.1 0.3 0.15)" ;;
    Receive) mix -3 "$(bell 0 0.3 1568)" "$(bell 0.12 0.45 1046.5)" ;;
    Rwhisper) mix -6 "$(noise 0 0.35 whitenoise 3000 9000 0.05)" "$(bell 0.05 0.35 2093 2 3)" ;;
    Achieve) mix -2 "$(part synth 0.2 sawtooth C5 lowpass 2500 fade p 0.01 0.2 0.05)" \
        "$(part synth 0.2 sawtooth E5 lowpass 2500 fade p 0.01 0.2 0.05 pad 0.15)" \
        "$(part synth 0.2 sawtooth G5 lowpass 2500 fade p 0.01 0.2 0.05 pad 0.3)" \
        "$(part synth 0.8 sawtooth C6 sawtooth E5 remix - lowpass 3000 fade p 0.01 0.8 0.5 pad 0.45)" \
        "$(bell 0.45 1 2093)" ;;
    pdonate) mix -3 "$(bell 0 0.25 2637 1.48 2.1)" "$(bell 0.08 0.25 3136 1.48 2.1)" "$(bell 0.16 0.4 2349 1.48 2.1)" "$(bell 0.24 0.5 2637 1.48 2.1)" ;;

    # ---- surface tiles: short and recognisable, so walking the grid tells the land apart
    grass) one -8 synth 0.22 pinknoise sinc 1500-6000 fade q 0.03 0.22 0.15 ;;
    tallgrass) one -6 synth 0.45 pinknoise sinc 800-5000 tremolo 9 70 fade q 0.08 0.45 0.25 ;;
    water) mix -4 "$(part synth 0.08 sine 350:900 fade p 0 0.08 0.02)" "$(part synth 0.07 sine 500:1300 fade p 0 0.07 0.02 pad 0.1)" \
        "$(part synth 0.09 sine 300:800 fade p 0 0.09 0.03 pad 0.19)" "$(noise 0 0.35 brownnoise 200 1200 0.05)" ;;
    trees) mix -5 "$(noise 0 0.45 pinknoise 1200 5000 0.1)" "$(part synth 0.4 sawtooth 110:95 lowpass 500 gain -10 fade q 0.1 0.4 0.2)" ;;
    stone) mix -3 "$(knock 0 180)" "$(part synth 0.06 sine 2400 synth 0.06 whitenoise mix fade p 0 0.06 0.05 gain -8)" ;;
    appletree) mix -5 "$(noise 0 0.35 pinknoise 1200 5000 0.08)" "$(knock 0.12 300)" ;;
    appletreeF) mix -4 "$(noise 0 0.35 pinknoise 1200 5000 0.08)" "$(part synth 0.1 sine 700:350 fade p 0 0.1 0.08 pad 0.1)" \
        "$(part synth 0.1 sine 800:400 fade p 0 0.1 0.08 pad 0.22)" "$(part synth 0.1 sine 650:330 fade p 0 0.1 0.08 pad 0.34)" ;;
    mine) one -4 synth 0.6 brownnoise sinc 60-400 synth 0.6 sine amod 2 echo 0.8 0.7 90 0.4 fade q 0.1 0.7 0.4 ;;
    farmland) mix -5 "$(noise 0 0.18 brownnoise 100 1500 0.01)" "$(noise 0.14 0.16 brownnoise 100 1500 0.01)" ;;
    beehive) one -6 synth 0.5 sawtooth 220 synth 0.5 sine fmod 6 synth 0.5 sine amod 23 lowpass 1800 fade q 0.08 0.5 0.15 ;;
    honey) mix -4 "$(part synth 0.5 sawtooth 220 synth 0.5 sine amod 23 lowpass 1800 gain -6 fade q 0.08 0.5 0.15)" "$(bell 0.15 0.45 1760)" "$(bell 0.25 0.45 2217)" ;;
    dairycow) one -3 synth 0.6 sawtooth 130:95 lowpass 700 tremolo 5 40 fade q 0.08 0.6 0.2 ;;
    milk) mix -3 "$(part synth 0.5 sawtooth 130:95 lowpass 700 fade q 0.08 0.5 0.2)" "$(noise 0.4 0.12 whitenoise 2000 6000 0)" "$(noise 0.55 0.12 whitenoise 2000 6000 0)" ;;
    chickens) mix -4 "$(part synth 0.05 square 700:900 lowpass 2500 fade p 0 0.05 0.03)" "$(part synth 0.05 square 750:950 lowpass 2500 fade p 0 0.05 0.03 pad 0.09)" \
        "$(part synth 0.09 square 800:1200 lowpass 2500 fade p 0 0.09 0.05 pad 0.18)" ;;
    sheep) one -4 synth 0.45 sawtooth 330:300 synth 0.45 sine amod 14 lowpass 2200 fade q 0.04 0.45 0.15 ;;
    wool) mix -4 "$(part synth 0.4 sawtooth 330:300 synth 0.4 sine amod 14 lowpass 2200 fade q 0.04 0.4 0.15)" "$(noise 0.3 0.3 pinknoise 300 2500 0.1)" ;;
    wasteland) one -8 synth 0.6 pinknoise sinc 400-900 synth 0.6 sine amod 1.5 fade q 0.2 0.6 0.3 ;;
    goblins) mix -3 "$(part synth 0.12 square 95:80 overdrive 10 lowpass 1200 fade p 0 0.12 0.05)" \
        "$(part synth 0.12 square 110:85 overdrive 10 lowpass 1200 fade p 0 0.12 0.05 pad 0.15)" \
        "$(part synth 0.2 square 130:70 overdrive 10 lowpass 1200 fade p 0 0.2 0.1 pad 0.3)" ;;
    sand) one -8 synth 0.3 whitenoise sinc 4000-9000 synth 0.3 sine amod 30 fade q 0.05 0.3 0.15 ;;
    swamp) mix -4 "$(noise 0 0.45 brownnoise 80 600 0.1)" "$(part synth 0.12 sine 140:260 fade p 0 0.12 0.05 pad 0.1)" "$(part synth 0.12 sine 120:230 fade p 0 0.12 0.05 pad 0.28)" ;;
    pig) mix -3 "$(part synth 0.14 square 260:170 lowpass 900 fade p 0 0.14 0.05)" "$(part synth 0.16 square 240:150 lowpass 900 fade p 0 0.16 0.06 pad 0.2)" ;;
    # crops: the textile crops chime like a soft harp, the food crops tap like a marimba;
    # four notes of the same chord, so a field sounds varied but of one kind
    tcrop1) mix -5 "$(pluck 0 0.35 D5)" "$(noise 0 0.3 pinknoise 2500 7000 0.05)" ;;
    tcrop2) mix -5 "$(pluck 0 0.35 F#5)" "$(noise 0 0.3 pinknoise 2500 7000 0.05)" ;;
    tcrop3) mix -5 "$(pluck 0 0.35 A5)" "$(noise 0 0.3 pinknoise 2500 7000 0.05)" ;;
    tcrop4) mix -5 "$(pluck 0 0.35 D6)" "$(noise 0 0.3 pinknoise 2500 7000 0.05)" ;;
    fcrop1) mix -4 "$(bell 0 0.3 392 4 10)" "$(noise 0 0.2 brownnoise 200 2000 0.03)" ;;
    fcrop2) mix -4 "$(bell 0 0.3 493.9 4 10)" "$(noise 0 0.2 brownnoise 200 2000 0.03)" ;;
    fcrop3) mix -4 "$(bell 0 0.3 587.3 4 10)" "$(noise 0 0.2 brownnoise 200 2000 0.03)" ;;
    fcrop4) mix -4 "$(bell 0 0.3 784 4 10)" "$(noise 0 0.2 brownnoise 200 2000 0.03)" ;;

    # ---- buildings: each the sound of what goes on inside
    storehouse) mix -3 "$(part synth 0.35 sawtooth 70:110 synth 0.35 sine amod 35 lowpass 900 fade q 0.02 0.35 0.1)" "$(knock 0.35 150)" ;;
    house) mix -3 "$(knock 0 400)" "$(knock 0.16 400)" ;;
    store) mix -3 "$(bell 0 0.4 2637 2.4 4.1)" "$(bell 0.14 0.45 3136 2.4 4.1)" ;;
    workshop) one -4 synth 0.5 whitenoise sinc 800-4000 synth 0.5 square amod 6 fade q 0.02 0.5 0.1 ;;
    windmill) one -6 synth 0.7 pinknoise sinc 300-2500 synth 0.7 sine amod 3 fade q 0.15 0.7 0.3 ;;
    bakery) mix -5 "$(noise 0 0.5 brownnoise 100 800 0.1)" "$(part synth 0.01 whitenoise fade 0 0.01 0.008 pad 0.1)" \
        "$(part synth 0.01 whitenoise fade 0 0.01 0.008 pad 0.23)" "$(part synth 0.01 whitenoise fade 0 0.01 0.008 pad 0.31)" "$(bell 0.3 0.3 1175)" ;;
    smeltery) one -4 synth 0.6 brownnoise sinc 40-700 synth 0.6 sine amod 7 overdrive 6 fade q 0.1 0.6 0.25 ;;
    forge) mix -3 "$(bell 0 0.5 820 1.59 2.63)" "$(part synth 0.02 whitenoise fade 0 0.02 0.015)" "$(bell 0.25 0.3 820 1.59 2.63)" ;;
    textile) mix -4 "$(knock 0 1100)" "$(knock 0.1 900)" "$(knock 0.2 1100)" "$(knock 0.3 900)" ;;
    church) mix -3 "$(bell 0 0.9 293.7 2 2.4)" "$(bell 0 0.9 587.3 1.5 2)" ;;
    tavern) mix -4 "$(bell 0 0.2 2800 1.3 2.2)" "$(bell 0.05 0.2 3100 1.3 2.2)" "$(noise 0 0.5 pinknoise 200 1200 0.1)" "$(part synth 0.4 sawtooth 180 synth 0.4 sine amod 9 lowpass 800 gain -8 fade q 0.1 0.4 0.2)" ;;
    barracks) mix -3 "$(knock 0 110)" "$(knock 0.15 110)" "$(knock 0.3 110)" "$(part synth 0.05 whitenoise sinc 2000-8000 fade 0 0.05 0.04 pad 0.3)" ;;
    stable) mix -3 "$(knock 0 600)" "$(knock 0.08 500)" "$(knock 0.24 600)" "$(knock 0.32 500)" ;;
    guardtower) one -3 synth 0.6 sawtooth 233:247 synth 0.6 sawtooth mix 466:494 lowpass 1400 fade q 0.08 0.6 0.2 ;;
    walls) one -3 synth 0.4 sine 90:55 synth 0.4 brownnoise mix echo 0.8 0.5 120 0.3 fade q 0 0.55 0.3 ;;
    factory) mix -4 "$(part synth 0.6 square 55 lowpass 400 synth 0.6 square amod 4 fade q 0.02 0.6 0.1)" "$(noise 0.15 0.1 whitenoise 3000 9000 0)" "$(noise 0.4 0.1 whitenoise 3000 9000 0)" ;;
    castle) mix -2 "$(part synth 0.15 sawtooth G4 lowpass 2000 fade p 0.01 0.15 0.03)" "$(part synth 0.15 sawtooth G4 lowpass 2000 fade p 0.01 0.15 0.03 pad 0.16)" \
        "$(part synth 0.4 sawtooth D5 lowpass 2000 fade p 0.01 0.4 0.15 pad 0.32)" ;;
    city) mix -4 "$(noise 0 0.6 pinknoise 300 3000 0.15)" "$(part synth 0.5 sawtooth 200 synth 0.5 sine fmod 4 lowpass 900 gain -6 fade q 0.1 0.5 0.2)" "$(bell 0.2 0.4 1396.9)" ;;
    tudorhouse) mix -3 "$(knock 0 400)" "$(knock 0.16 400)" "$(bell 0.3 0.4 1568)" ;;
    pikecamp) mix -4 "$(noise 0 0.2 whitenoise 2000 9000 0.1)" "$(bell 0.15 0.35 1900 1.7 2.9)" ;;
    knightcamp) mix -3 "$(bell 0 0.35 1400 1.7 2.9)" "$(knock 0.2 600)" "$(knock 0.28 500)" "$(knock 0.44 600)" ;;

    # ---- underground: hollow, with an echo; the finds glitter, the rock thuds
    unknown) one -6 synth 0.25 sine 70:55 synth 0.25 brownnoise mix echo 0.8 0.4 80 0.3 fade q 0 0.35 0.2 ;;
    dirt) mix -5 "$(noise 0 0.2 brownnoise 60 900 0.01)" "$(knock 0.02 120)" ;;
    exit) one -5 synth 0.6 pinknoise sinc 300-3000 synth 0.6 sine mix 300:1200 fade q 0.2 0.6 0.2 ;;
    tunnel) one -4 synth 0.08 sine 200:120 fade p 0 0.08 0.07 pad 0 0.3 echo 0.8 0.6 110 0.45 echo 0.8 0.6 230 0.25 ;;
    understone) one -3 synth 0.1 sine 160:100 synth 0.1 whitenoise mix echo 0.8 0.5 90 0.35 fade q 0 0.3 0.2 ;;
    coal) mix -4 "$(noise 0 0.12 whitenoise 500 3000 0)" "$(noise 0.1 0.1 whitenoise 400 2500 0)" "$(noise 0.18 0.12 brownnoise 200 2000 0)" ;;
    cmetal) mix -3 "$(bell 0 0.5 440 2.3 3.9)" "$(knock 0 250)" ;;
    rmetal) mix -3 "$(bell 0 0.5 1320 2.3 3.9)" "$(bell 0.1 0.45 1760 2.3 3.9)" ;;
    gemstone) mix -4 "$(bell 0 0.35 2637 2 3)" "$(bell 0.06 0.35 3520 2 3)" "$(bell 0.12 0.35 4186 2 3)" "$(bell 0.18 0.4 5274 2 3)" ;;
    limestone) mix -5 "$(knock 0 700)" "$(noise 0.02 0.15 pinknoise 1500 5000 0.02)" ;;
    salt) mix -5 "$(noise 0 0.2 whitenoise 5000 10000 0.01)" "$(bell 0.02 0.2 3951 1.5 2)" ;;
    cache) mix -3 "$(knock 0 500)" "$(knock 0.05 550)" "$(knock 0.1 450)" "$(knock 0.17 520)" ;;

    border) one -4 synth 0.12 sine 90:60 synth 0.12 brownnoise mix lowpass 500 fade p 0 0.12 0.1 ;;
    active) mix -5 "$(knock 0 700)" "$(knock 0.14 700)" ;;
    general) jobfinish other 0 ;;
    *)
        echo "sound.sh: no recipe for cue '$1'" >&2
        exit 1
        ;;
    esac
}

# A job's family, chosen by what the job does: its name's leading words first, then
# words anywhere in the job's name or its sound name.
family() {
    local t
    t=$(printf '%s | %s' "${2:-}" "$1" | tr '[:upper:]' '[:lower:]')
    case $t in
    "craft and sell"* | sell* | buy* | mint* | "check store"*) echo trade ;;
    send* | train* | deploy* | "take down"* | settle*) echo army ;;
    construct* | build* | upgrade* | "start a"* | "start an"* | carve* | "process rock"*) echo build ;;
    forge* | smelt* | "create bronze"* | "form steel"* | manufactur*) echo smith ;;
    "mine "* | bore* | inspect* | pan* | "steam shovel limestone"* | "steam shovel underground"*) echo mine ;;
    dig* | tunnel* | plow* | till* | "steam shovel"* | "fashion a wooden shovel"* | "collect rocks"* | "collect sand"*) echo dig ;;
    chop* | fell* | "cut down"* | deconstruct* | split* | saw* | "process logs"* | bundle* | "collect sticks"* | char*) echo chop ;;
    bake* | cook* | grill* | "steam "* | "hard boil"* | "fish fry"* | "make beer"* | "make wine"* | "make cheese"* | "create olive oil"* | "extra rations"*) echo cook ;;
    feed* | fortify* | milk* | sheer* | "pen in"* | breed* | slaughter* | catch* | scrape* | extract* | hunt*) echo animal ;;
    plant* | harvest* | pick* | fertiliz* | "collect "* | grow*) echo farm ;;
    *fishing* | "tie a net"* | "craft a fishing"* | *boat*) echo fish ;;
    craft* | weave* | spin* | braid* | bind* | dip* | tan* | "make "* | throw* | grind*) echo craft ;;
    *) echo other ;;
    esac
}

# A pitch offset of -3 to +3 semitones taken from the sound name, so that the names
# of one family sound related but seldom the same.
shift_of() { printf '%s' "$1" | cksum | awk '{printf "%.2f", ($1 % 601) / 100 - 3}'; }

# The take sound: the work starting, short.
jobtake() { # family semitones
    local f=$1 k=$2
    local p
    p=$(awk "BEGIN{print 2^($k/12)}")
    hz() { awk "BEGIN{print $1*$p}"; }
    case $f in
    dig) mix -4 "$(noise 0 0.18 brownnoise 150 2500 0.02)" "$(noise 0.22 0.18 brownnoise 150 2500 0.02)" "$(knock 0.2 "$(hz 140)")" ;;
    mine) mix -3 "$(bell 0 0.2 "$(hz 1400)" 1.7 2.9)" "$(bell 0.22 0.2 "$(hz 1300)" 1.7 2.9)" "$(knock 0 200)" "$(knock 0.22 200)" ;;
    chop) mix -3 "$(knock 0 "$(hz 330)")" "$(noise 0 0.06 whitenoise 1000 5000 0)" "$(knock 0.25 "$(hz 300)")" "$(noise 0.25 0.06 whitenoise 1000 5000 0)" ;;
    build) mix -3 "$(knock 0 "$(hz 500)")" "$(knock 0.15 "$(hz 520)")" "$(knock 0.3 "$(hz 480)")" ;;
    cook) mix -6 "$(noise 0 0.5 whitenoise 3000 8000 0.1)" "$(knock 0 "$(hz 250)")" ;;
    smith) mix -3 "$(bell 0 0.35 "$(hz 900)" 1.59 2.63)" "$(part synth 0.015 whitenoise fade 0 0.015 0.01)" ;;
    animal) one -4 synth 0.35 sawtooth "$(hz 220)":"$(hz 180)" synth 0.35 sine amod 10 lowpass 1500 fade q 0.04 0.35 0.12 ;;
    farm) mix -5 "$(noise 0 0.3 pinknoise 1000 5000 0.05)" "$(part synth 0.08 sine "$(hz 500)":"$(hz 250)" fade p 0 0.08 0.06 pad 0.2)" ;;
    craft) mix -4 "$(knock 0 "$(hz 1000)")" "$(knock 0.12 "$(hz 800)")" "$(noise 0.05 0.2 pinknoise 2000 6000 0.05)" ;;
    trade) mix -3 "$(bell 0 0.25 "$(hz 2637)" 1.48 2.1)" "$(bell 0.1 0.3 "$(hz 2349)" 1.48 2.1)" ;;
    army) mix -3 "$(knock 0 110)" "$(knock 0.2 110)" "$(part synth 0.3 sawtooth "$(hz 196)" lowpass 1800 fade p 0.02 0.3 0.1 pad 0.1)" ;;
    fish) mix -4 "$(part synth 0.1 sine "$(hz 400)":"$(hz 1000)" fade p 0 0.1 0.03)" "$(noise 0.05 0.3 whitenoise 800 5000 0.01)" ;;
    *) mix -4 "$(knock 0 "$(hz 600)")" "$(pluck 0.05 0.3 "$(hz 330)")" ;;
    esac
}

# The finish sound: the work's last stroke and a short rising chime that says "done".
jobfinish() { # family semitones
    local f=$1 k=$2
    local p
    p=$(awk "BEGIN{print 2^($k/12)}")
    hz() { awk "BEGIN{print $1*$p}"; }
    local chime1 chime2 chime3
    chime1=$(bell 0.25 0.3 "$(hz 784)")
    chime2=$(bell 0.35 0.3 "$(hz 987.8)")
    chime3=$(bell 0.45 0.5 "$(hz 1175)")
    case $f in
    dig) mix -3 "$(noise 0 0.2 brownnoise 150 2500 0.02)" "$(knock 0.05 "$(hz 120)")" "$chime1" "$chime2" "$chime3" ;;
    mine) mix -3 "$(bell 0 0.25 "$(hz 1400)" 1.7 2.9)" "$(knock 0 200)" "$chime1" "$chime2" "$chime3" ;;
    chop) mix -3 "$(noise 0 0.3 pinknoise 300 3000 0.01)" "$(knock 0 "$(hz 200)")" "$(knock 0.12 "$(hz 160)")" "$chime1" "$chime2" "$chime3" ;;
    build) mix -3 "$(knock 0 "$(hz 500)")" "$(knock 0.1 "$(hz 500)")" "$chime1" "$chime2" "$chime3" ;;
    cook) mix -3 "$(bell 0 0.3 "$(hz 1760)" 2.9 4)" "$(noise 0 0.25 whitenoise 3000 8000 0.01)" "$chime1" "$chime2" "$chime3" ;;
    smith) mix -3 "$(bell 0 0.3 "$(hz 900)" 1.59 2.63)" "$(noise 0.05 0.3 whitenoise 2000 9000 0.01)" "$chime1" "$chime2" "$chime3" ;;
    animal) mix -3 "$(part synth 0.25 sawtooth "$(hz 240)":"$(hz 200)" synth 0.25 sine amod 10 lowpass 1500 fade q 0.03 0.25 0.1)" "$chime1" "$chime2" "$chime3" ;;
    farm) mix -3 "$(noise 0 0.25 pinknoise 1000 5000 0.02)" "$(part synth 0.08 sine 600:300 fade p 0 0.08 0.06 pad 0.1)" "$chime1" "$chime2" "$chime3" ;;
    craft) mix -3 "$(knock 0 "$(hz 1000)")" "$(knock 0.08 "$(hz 900)")" "$chime1" "$chime2" "$chime3" ;;
    trade) mix -3 "$(bell 0 0.25 2637 1.48 2.1)" "$(bell 0.07 0.25 3136 1.48 2.1)" "$(bell 0.14 0.3 2349 1.48 2.1)" "$chime2" "$chime3" ;;
    army) mix -2 "$(part synth 0.18 sawtooth "$(hz 262)" lowpass 2000 fade p 0.01 0.18 0.04)" "$(part synth 0.5 sawtooth "$(hz 392)" lowpass 2000 fade p 0.01 0.5 0.25 pad 0.2)" "$chime3" ;;
    fish) mix -3 "$(noise 0 0.3 whitenoise 600 4000 0.01)" "$chime1" "$chime2" "$chime3" ;;
    *) mix -3 "$chime1" "$chime2" "$chime3" ;;
    esac
}

case $kind in
say) say "$1" ;;
cue)
    cue "$1"
    level -18
    ;;
job)
    fam=$(family "$2" "${3:-}")
    semis=$(shift_of "$2")
    if [ "$1" = take ]; then jobtake "$fam" "$semis"; else jobfinish "$fam" "$semis"; fi
    level -18
    ;;
*)
    echo "sound.sh: unknown kind '$kind'" >&2
    exit 1
    ;;
esac
mv -f "$tmp" "$out"
