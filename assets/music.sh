#!/usr/bin/env bash
# Makes one music file of the game: a quiet loop of soft chords, a plucked arpeggio
# and a bass line, all synthesised by SoX and encoded by lame.
#
#   music.sh music OUT NAME             a loop (menu, surface, underground, about, title)
#   music.sh story OUT N SECONDS TEXT   story chapter N: TEXT narrated by espeak-ng over
#                                       music, exactly SECONDS long
#
# Repeatable: SoX runs with -R, espeak-ng and lame give the same bytes for the same
# input. Mono, 22050 Hz, 64 kbit/s constant rate, so the player can seek and knows
# the length.
set -euo pipefail

RATE=22050
S=(sox -R -V1)

kind=$1
out=$2
shift 2
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "${TMPDIR:-/tmp}/twmusic.XXXXXX")
trap 'rm -rf "$work"' EXIT

hz() { awk -v m="$1" 'BEGIN{printf "%.3f", 440*2^((m-69)/12)}'; }
calc() { awk "BEGIN{printf \"%.4f\", $*}"; }

# One bar: CHORD is three MIDI notes (root, third, fifth) of the middle octave.
#   bar FILE LEN CHORD PATTERN STYLE
# PATTERN lists chord-tone indices, one per step (0-2 the chord, 3 the root an
# octave up, 4 the third an octave up, - a rest); the steps share the bar evenly.
# STYLE picks the instrument of the arpeggio: pluck (harp), bell (music box) or
# soft (slow sine swells).
bar() {
    local file=$1 len=$2 chord=$3 pattern=$4 style=$5
    read -r r t f <<<"$chord"
    local tones=("$r" "$t" "$f" $((r + 12)) $((t + 12)))
    local steps
    read -r -a steps <<<"$pattern"
    local n=${#steps[@]}
    local step
    step=$(calc "$len/$n")

    # Pad: the chord held softly, swelling in and out over the bar.
    local pad
    pad="|sox -R -V1 -n -r $RATE -c 1 -p synth $len sine $(hz "$r") sine $(hz "$t") sine $(hz "$f") triangle $(hz $((r - 12))) remix - fade h $(calc "$len*0.3") $len $(calc "$len*0.4") gain -16"

    # Bass: the root two octaves down on the first and the middle step.
    local bass
    bass="|sox -R -V1 -n -r $RATE -c 1 -p synth $len pluck $(hz $((r - 24))) pluck $(hz $((r - 24))) delay 0 $(calc "$len/2") remix - trim 0 $len lowpass 600 gain -8"

    # Arpeggio: one channel per note, each delayed to its step, mixed down.
    local voices="" delays="" i=0 s
    for s in "${steps[@]}"; do
        if [ "$s" != "-" ]; then
            local note=${tones[$s]}
            case $style in
            bell) voices+=" sine $(hz $((note + 12)))" ;;
            soft) voices+=" sine $(hz "$note")" ;;
            *) voices+=" pluck $(hz "$note")" ;;
            esac
            delays+=" $(calc "$i*$step")"
        fi
        i=$((i + 1))
    done
    local arp env
    case $style in
    bell) env="fade p 0.005 1.2 1.15 gain -10" ;;
    soft) env="fade h $(calc "$step*0.4") $(calc "$step*1.6") $(calc "$step*1.1") gain -14" ;;
    *) env="fade p 0 1.4 1.2 lowpass 3500 gain -6" ;;
    esac
    if [ -n "$voices" ]; then
        # The envelope is shaped on each note before it is delayed, so every note dies away.
        arp="|sox -R -V1 -n -r $RATE -c 1 -p synth $(if [ "$style" = soft ]; then calc "$step*1.6"; else echo 1.4; fi) $voices $env delay $delays remix - pad 0 $len trim 0 $len"
        "${S[@]}" -m "$pad" "$bass" "$arp" -r "$RATE" -c 1 -b 16 "$file"
    else
        "${S[@]}" -m "$pad" "$bass" -r "$RATE" -c 1 -b 16 "$file"
    fi
}

# A piece: bars given as "LEN|CHORD|PATTERN|STYLE" lines on stdin, joined in order.
piece() {
    local file=$1 k=0 line
    local bars=()
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        IFS='|' read -r len chord pattern style <<<"$line"
        bar "$work/bar$k.wav" "$len" "$chord" "$pattern" "$style"
        bars+=("$work/bar$k.wav")
        k=$((k + 1))
    done
    "${S[@]}" "${bars[@]}" "$file"
}

# The bars of each piece. Chords are MIDI notes: C4 = 60.
score() {
    case $1 in
    menu) # C major, calm: C Am F G, twice, the second time with a busier arpeggio
        for c in "60 64 67" "57 60 64" "53 57 60" "55 59 62"; do echo "4|$c|0 1 2 1 3 1 2 1|pluck"; done
        for c in "60 64 67" "57 60 64" "53 57 60" "55 59 62"; do echo "4|$c|0 2 3 2 4 2 3 2|pluck"; done
        ;;
    surface) # G major, pastoral and a little quicker: G C D G, Em C D G
        for c in "55 59 62" "60 64 67" "62 66 69" "55 59 62" "52 55 59" "60 64 67" "62 66 69" "55 59 62"; do
            echo "3|$c|0 1 2 3 2 1 2 4|pluck"
        done
        ;;
    underground) # A minor, slow and sparse, a music box dripping in a cave
        for c in "57 60 64" "53 57 60" "52 56 59" "57 60 64" "50 53 57" "52 56 59"; do
            echo "5|$c|0 - 2 - - 3 - -|bell"
        done
        ;;
    about) # F major, a gentle music box: F Dm Bb C
        for c in "53 57 60" "50 53 57" "58 62 65" "60 64 67" "53 57 60" "50 53 57" "58 62 65" "60 64 67"; do
            echo "3.5|$c|0 1 2 3 4 3 2 1|bell"
        done
        ;;
    title) # D major, stately: D A Bm G, twice
        for c in "62 66 69" "57 61 64" "59 62 66" "55 59 62" "62 66 69" "57 61 64" "59 62 66" "55 59 62"; do
            echo "3.75|$c|0 1 2 3 4 3 2 1|pluck"
        done
        ;;
    story1) # E minor, a tale beginning: Em C G D
        for c in "52 55 59" "48 52 55" "55 59 62" "50 54 57"; do echo "4|$c|0 2 1 2|soft"; done
        for c in "52 55 59" "48 52 55" "55 59 62" "50 54 57"; do echo "4|$c|0 2 3 2|soft"; done
        ;;
    story2) # D major, hopeful: D G Bm A
        for c in "50 54 57" "55 59 62" "47 50 54" "57 61 64"; do echo "4|$c|0 1 2 1|soft"; done
        ;;
    story3) # G minor, under threat: Gm Eb Bb F
        for c in "55 58 62" "51 55 58" "58 62 65" "53 57 60"; do echo "4|$c|0 2 1 2|soft"; done
        for c in "55 58 62" "51 55 58" "50 54 57" "55 58 62"; do echo "4|$c|0 2 3 2|soft"; done
        ;;
    story4) # C major, homecoming: C G Am F, then F G C
        for c in "48 52 55" "55 59 62" "57 60 64" "53 57 60" "53 57 60" "55 59 62" "48 52 55" "48 52 55"; do
            echo "4|$c|0 1 2 3|soft"
        done
        ;;
    *)
        echo "music.sh: no score for '$1'" >&2
        exit 1
        ;;
    esac
}

# Encodes WAV to OUT as constant-rate MP3, without tags, and moves it into place.
encode() {
    lame --quiet -m m -b 64 --resample 22.05 --noreplaygain --nores "$1" "$out.tmp"
    mv -f "$out.tmp" "$out"
}

case $kind in
music)
    name=$1
    score "$name" | piece "$work/raw.wav"
    len=$(soxi -D "$work/raw.wav")
    # A soft room around it; the loop fades in and out briefly so its restart is clean.
    "${S[@]}" "$work/raw.wav" "$work/mix.wav" reverb 40 60 70 trim 0 "$len" \
        fade q 0.05 "$len" 1.5 norm -3 gain -6
    encode "$work/mix.wav"
    ;;
story)
    n=$1
    seconds=$2
    text=$3
    score "story$n" | piece "$work/raw.wav"
    "${S[@]}" "$work/raw.wav" "$work/loop.wav" reverb 40 60 70
    # The music bed, repeated to the chapter's length.
    looplen=$(soxi -D "$work/loop.wav")
    reps=$(awk -v s="$seconds" -v l="$looplen" 'BEGIN{print int(s/l) + 1}')
    "${S[@]}" "$work/loop.wav" "$work/bed.wav" repeat "$reps" trim 0 "$seconds" norm -3 gain -16
    # The narration: each paragraph of the text spoken unhurried, the paragraphs spread
    # over the chapter with pauses of up to 8 seconds between them. It begins 2.5 seconds
    # after the music and ends before the last 4 seconds, where the music fades out; a
    # text too long for that room is spoken a little faster.
    awk -v dir="$work" 'BEGIN{RS=""} {f=sprintf("%s/para%03d.txt", dir, NR); print > f; close(f)}' "$text"
    paras=()
    for p in "$work"/para*.txt; do
        espeak-ng -v en-us -s 160 -p 40 -a 170 -w "$p.raw.wav" -f "$p"
        "${S[@]}" "$p.raw.wav" -r "$RATE" -c 1 "$p.wav" silence 1 0.01 0.2% reverse silence 1 0.01 0.2% reverse
        paras+=("$p.wav")
    done
    room=$(calc "$seconds - 6.5")
    vlen=0
    for p in "${paras[@]}"; do vlen=$(calc "$vlen + $(soxi -D "$p")"); done
    gap=$(awk -v r="$room" -v v="$vlen" -v n="${#paras[@]}" 'BEGIN{g = n > 1 ? (r - v) / (n - 1) : 0; if (g > 8) g = 8; if (g < 0.8) g = 0.8; printf "%.3f", g}')
    joined=()
    for p in "${paras[@]}"; do
        joined+=("$p")
        [ "$p" != "${paras[-1]}" ] && joined+=("|sox -R -V1 -n -r $RATE -c 1 -p trim 0 $gap")
    done
    "${S[@]}" "${joined[@]}" "$work/voice1.wav" norm -3
    vlen=$(soxi -D "$work/voice1.wav")
    tempo=$(awk -v v="$vlen" -v r="$room" 'BEGIN{ if (v > r) printf "tempo -s %.4f", v/r }')
    # shellcheck disable=SC2086
    "${S[@]}" "$work/voice1.wav" "$work/voice.wav" $tempo pad 2.5 0
    "${S[@]}" -m -v 1 "$work/bed.wav" -v 1 "$work/voice.wav" "$work/mix.wav" \
        trim 0 "$seconds" fade q 0.5 "$seconds" 4 gain -1
    encode "$work/mix.wav"
    ;;
*)
    echo "music.sh: unknown kind '$kind'" >&2
    exit 1
    ;;
esac
