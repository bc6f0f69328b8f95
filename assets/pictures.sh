#!/usr/bin/env bash
# Draws the pictures of the graphical view with ImageMagick.
#
#   pictures.sh tiles OUT CONVERT        the tile sheet: 6 x 19 cells of 72 x 72 pixels
#   pictures.sh background OUT CONVERT   the window's background picture
#
# The tile sheet is drawn from a list of shapes (ImageMagick's vector format, MVG)
# that this script writes cell by cell; the cell numbers are the ones the drawing
# code uses: surface rows 0 to 12, underground rows 13 to 18. The PNG is written
# without time stamps, so the same script always gives the same bytes.
set -euo pipefail

what=$1
out=$2
convert=${3:-convert}
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "${TMPDIR:-/tmp}/twpics.XXXXXX")
trap 'rm -rf "$work"' EXIT
png=(-define png:exclude-chunks=date,time,tIME -define png:compression-level=9 -strip)

# ---- drawing primitives, in the coordinates of the current cell (0..71)
OX=0
OY=0
cell() { OX=$(($1 * 72)); OY=$(($2 * 72)); }
P() { echo "$@" >>"$work/sheet.mvg"; }
# rect X1 Y1 X2 Y2 COLOUR
rect() { P "fill $5 stroke none rectangle $(($1 + OX)),$(($2 + OY)) $(($3 + OX)),$(($4 + OY))"; }
# circ CX CY R COLOUR
circ() { P "fill $4 stroke none circle $(($1 + OX)),$(($2 + OY)) $(($1 + OX + $3)),$(($2 + OY))"; }
# ell CX CY RX RY COLOUR
ell() { P "fill $5 stroke none ellipse $(($1 + OX)),$(($2 + OY)) $3,$4 0,360"; }
# line X1 Y1 X2 Y2 COLOUR WIDTH
line() { P "fill none stroke $5 stroke-width $6 line $(($1 + OX)),$(($2 + OY)) $(($3 + OX)),$(($4 + OY))"; }
# poly COLOUR X,Y X,Y ...
poly() {
    local c=$1 pts="" xy
    shift
    for xy in "$@"; do pts+=" $((${xy%,*} + OX)),$((${xy#*,} + OY))"; done
    P "fill $c stroke none polygon$pts"
}
bg() { rect 0 0 71 71 "$1"; }

# ---- common pieces of scenery
GRASS='rgb(70,160,60)'
SOIL='rgb(110,75,45)'
DIRT='rgb(90,62,38)'
grassbg() {
    bg "$GRASS"
    local xy
    for xy in 8,12 30,8 55,14 18,40 44,34 62,46 10,62 36,60 58,66; do
        line "${xy%,*}" "${xy#*,}" $((${xy%,*} - 2)) $((${xy#*,} - 6)) 'rgb(40,120,40)' 2
        line "${xy%,*}" "${xy#*,}" $((${xy%,*} + 2)) $((${xy#*,} - 6)) 'rgb(40,120,40)' 2
    done
}
furrows() {
    bg "$SOIL"
    local y
    for y in 10 24 38 52 66; do line 0 $y 71 $y 'rgb(80,52,30)' 3; done
}
tree() { # CX BASEY SIZE LEAFCOLOUR
    local x=$1 y=$2 s=$3
    rect $((x - s / 5)) $((y - s)) $((x + s / 5)) "$y" 'rgb(100,65,30)'
    circ "$x" $((y - s - s / 3)) $((s * 2 / 3)) "${4:-rgb(30,110,40)}"
}
house() { # X1 Y1 X2 Y2 WALL ROOF
    local x1=$1 y1=$2 x2=$3 y2=$4
    rect "$x1" "$y1" "$x2" "$y2" "$5"
    poly "$6" $((x1 - 4)),"$y1" $(((x1 + x2) / 2)),$((y1 - (x2 - x1) / 2)) $((x2 + 4)),"$y1"
}
door() { rect $(($1 - 5)) $(($2 - 14)) $(($1 + 5)) "$2" 'rgb(90,55,25)'; }
window() { rect "$1" "$2" $(($1 + 7)) $(($2 + 7)) 'rgb(250,230,140)'; }
gem() { # COLOUR LIGHT
    bg 'rgb(55,50,48)'
    poly "$1" 20,28 30,16 42,16 52,28 36,56
    poly "$2" 30,16 42,16 36,28
    poly "$2" 20,28 30,28 36,56
    line 20 28 52 28 "$2" 1
}
flecks() { # BACKGROUND COLOUR
    bg "$1"
    local xy
    for xy in 12,14 40,10 60,22 24,34 50,44 14,56 36,62 62,60 32,24; do
        ell "${xy%,*}" "${xy#*,}" 5 3 "$2"
    done
}
tunnel() { # open sides among N S W E
    bg "$DIRT"
    local floor='rgb(200,150,95)'
    rect 24 24 47 47 "$floor"
    case $1 in *N*) rect 24 0 47 24 "$floor" ;; esac
    case $1 in *S*) rect 24 47 47 71 "$floor" ;; esac
    case $1 in *W*) rect 0 24 24 47 "$floor" ;; esac
    case $1 in *E*) rect 47 24 71 47 "$floor" ;; esac
}
crop() { # STAGE(1-3) STEM HEAD: rows of plants growing with the stage
    furrows
    local s=$1 x y h=$((6 + $1 * 6))
    for y in 24 52 70; do
        for x in 10 26 42 58; do
            line "$x" "$y" "$x" $((y - h)) "$2" 3
            if [ "$s" = 3 ]; then ell "$x" $((y - h)) 4 5 "$3"; fi
        done
    done
}
bushes() { # STAGE COLOUR FRUIT
    furrows
    local s=$1 x y r=$((3 + $1 * 3))
    for y in 18 46 66; do
        for x in 14 36 58; do
            circ "$x" $((y - r / 2)) "$r" "$2"
            if [ "$s" = 3 ]; then circ $((x + 3)) $((y - 2)) 3 "$3"; fi
        done
    done
}

tiles() {
    : >"$work/sheet.mvg"
    # row 0: grass, tall grass, water, trees, stone, apple tree
    cell 0 0; grassbg
    cell 1 0; bg "$GRASS"
    for x in 6 14 22 30 38 46 54 62; do
        line $x 70 $((x - 3)) 20 'rgb(110,190,60)' 3
        line $((x + 4)) 70 $((x + 6)) 28 'rgb(50,130,40)' 3
    done
    cell 2 0; bg 'rgb(40,80,200)'
    for y in 14 32 50 66; do
        line 4 $y 18 $((y - 5)) 'rgb(140,180,250)' 2; line 18 $((y - 5)) 32 $y 'rgb(140,180,250)' 2
        line 38 $y 52 $((y - 5)) 'rgb(140,180,250)' 2; line 52 $((y - 5)) 66 $y 'rgb(140,180,250)' 2
    done
    cell 3 0; grassbg; tree 18 40 18; tree 50 34 16 'rgb(20,95,35)'; tree 34 68 18
    cell 4 0; grassbg; ell 24 44 18 12 'rgb(120,120,120)'; ell 50 30 14 10 'rgb(150,150,150)'; ell 48 58 12 8 'rgb(100,100,100)'
    cell 5 0; grassbg; tree 36 68 28
    # row 1: apple tree with apples, mine, farmland, beehive, cow, coop
    cell 0 1; grassbg; tree 36 68 28
    for xy in 24,30 40,22 50,36 30,44 44,48 36,34; do circ "${xy%,*}" "${xy#*,}" 4 'rgb(220,30,30)'; done
    cell 1 1; grassbg; ell 36 44 28 24 'rgb(120,110,100)'; ell 36 48 18 18 'rgb(10,10,10)'; rect 18 50 54 71 'rgb(10,10,10)'
    rect 14 40 20 71 'rgb(110,70,30)'; rect 52 40 58 71 'rgb(110,70,30)'; rect 14 34 58 40 'rgb(110,70,30)'
    cell 2 1; furrows
    cell 3 1; grassbg; ell 36 46 20 22 'rgb(220,180,40)'; rect 14 62 58 68 'rgb(120,80,30)'
    for y in 34 44 54; do line 18 $y 54 $y 'rgb(160,120,20)' 2; done
    ell 36 58 4 5 'rgb(40,30,10)'
    for xy in 12,14 60,18 56,8 18,24; do circ "${xy%,*}" "${xy#*,}" 2 'rgb(20,20,20)'; done
    cell 4 1; grassbg; ell 34 40 22 13 'rgb(245,245,245)'; circ 58 32 8 'rgb(245,245,245)'
    ell 28 36 6 5 'rgb(30,30,30)'; ell 42 44 5 4 'rgb(30,30,30)'
    for x in 18 26 42 50; do rect $x 50 $((x + 3)) 62 'rgb(60,60,60)'; done
    circ 62 30 1 'rgb(0,0,0)'; ell 64 36 3 2 'rgb(240,170,170)'
    cell 5 1; grassbg; house 10 26 44 52 'rgb(170,60,40)' 'rgb(110,40,30)'; door 27 52
    for xy in 52,54 62,62 50,66; do ell "${xy%,*}" "${xy#*,}" 6 5 'rgb(250,250,250)'; circ $((${xy%,*} + 5)) $((${xy#*,} - 5)) 3 'rgb(250,250,250)'; done
    # row 2: shared planted crop, planted grapes, sheep, wasteland, goblins
    cell 0 2; furrows
    for y in 20 48 66; do for x in 10 26 42 58; do line $x $y $((x - 3)) $((y - 5)) 'rgb(90,200,70)' 2; line $x $y $((x + 3)) $((y - 5)) 'rgb(90,200,70)' 2; done; done
    cell 1 2; furrows
    for x in 12 36 60; do rect $((x - 2)) 14 $((x + 2)) 70 'rgb(150,110,60)'; done; line 10 20 62 20 'rgb(150,110,60)' 2
    for x in 24 48; do line $x 68 $x 60 'rgb(90,200,70)' 2; done
    cell 2 2; grassbg
    for xy in 24,38 34,32 44,38 30,46 40,46 20,44 48,44; do circ "${xy%,*}" "${xy#*,}" 9 'rgb(240,240,230)'; done
    ell 58 34 7 9 'rgb(40,40,40)'; for x in 24 30 40 46; do rect $x 52 $((x + 3)) 62 'rgb(40,40,40)'; done
    cell 3 2; bg 'rgb(130,100,70)'
    line 6 20 30 30 'rgb(80,55,35)' 2; line 30 30 40 22 'rgb(80,55,35)' 2; line 20 56 44 50 'rgb(80,55,35)' 2; line 44 50 66 60 'rgb(80,55,35)' 2
    line 54 40 54 24 'rgb(90,70,50)' 2; line 54 30 46 22 'rgb(90,70,50)' 2; line 54 28 62 20 'rgb(90,70,50)' 2
    cell 4 2; grassbg
    for gx in 22 50; do
        gy=$((gx == 22 ? 36 : 44))
        poly 'rgb(60,140,50)' $((gx - 16)),$((gy - 10)) $((gx - 8)),$((gy - 2)) $((gx - 10)),$((gy + 2))
        poly 'rgb(60,140,50)' $((gx + 16)),$((gy - 10)) $((gx + 8)),$((gy - 2)) $((gx + 10)),$((gy + 2))
        circ $gx $gy 11 'rgb(70,150,60)'
        circ $((gx - 4)) $((gy - 2)) 2 'rgb(230,20,20)'; circ $((gx + 4)) $((gy - 2)) 2 'rgb(230,20,20)'
        line $((gx - 5)) $((gy + 5)) $((gx + 5)) $((gy + 5)) 'rgb(20,20,20)' 2
        rect $((gx - 7)) $((gy + 11)) $((gx + 7)) $((gy + 24)) 'rgb(100,70,40)'
    done
    # rows 3 to 7: crop stages 1 to 3
    for s in 1 2 3; do
        cell $((s - 1)) 3; bushes $s 'rgb(60,150,60)' 'rgb(250,250,250)'           # cotton
        cell $((s + 2)) 3; crop $s 'rgb(40,130,50)' 'rgb(70,170,60)'             # hemp
        cell $((s - 1)) 4; crop $s 'rgb(150,170,60)' 'rgb(220,190,90)'           # barley
        cell $((s + 2)) 4; furrows                                               # grapes
        for x in 12 36 60; do rect $((x - 2)) 14 $((x + 2)) 70 'rgb(150,110,60)'; done
        line 10 20 62 20 'rgb(150,110,60)' 2
        for x in 24 48; do line $x 68 $x $((64 - s * 14)) 'rgb(60,140,50)' 3; circ $x $((64 - s * 14)) $((2 + s * 2)) 'rgb(60,150,50)'; done
        if [ $s = 3 ]; then for x in 18 30 44 54; do circ $x 34 5 'rgb(110,40,120)'; circ $((x + 2)) 41 4 'rgb(110,40,120)'; done; fi
        cell $((s - 1)) 5; bushes $s 'rgb(50,150,60)' 'rgb(170,20,60)'           # beets
        cell $((s + 2)) 5; crop $s 'rgb(170,170,60)' 'rgb(240,200,60)'           # wheat
        cell $((s - 1)) 6; bushes $s 'rgb(70,140,50)' 'rgb(170,130,80)'          # potatoes
        cell $((s + 2)) 6; crop $((s + 1 > 3 ? 3 : s)) 'rgb(60,160,50)' 'rgb(250,220,40)' # corn
        if [ $s -lt 3 ]; then :; else for y in 14 42; do for x in 13 29 45 61; do ell $x $((y + 10)) 3 6 'rgb(250,220,40)'; done; done; fi
        cell $((s - 1)) 7; grassbg                                               # olives
        tree 36 68 $((8 + s * 6)) 'rgb(110,140,90)'
        if [ $s = 3 ]; then for xy in 28,36 40,30 46,42 32,46 38,40; do circ "${xy%,*}" "${xy#*,}" 3 'rgb(40,50,30)'; done; fi
    done
    # row 8: sand, swamp, pig
    cell 0 8; bg 'rgb(225,200,130)'
    for xy in 10,10 30,16 52,8 64,30 20,34 42,40 10,56 34,62 58,58; do circ "${xy%,*}" "${xy#*,}" 1 'rgb(180,150,90)'; done
    line 6 26 30 22 'rgb(200,175,110)' 2; line 36 52 66 48 'rgb(200,175,110)' 2
    cell 1 8; bg 'rgb(85,95,50)'; ell 24 30 16 8 'rgb(60,80,70)'; ell 48 54 18 9 'rgb(60,80,70)'
    for x in 56 60 64; do line $x 36 $((x - 2)) 10 'rgb(60,110,40)' 2; ell $((x - 2)) 14 2 5 'rgb(100,70,40)'; done
    cell 2 8; grassbg; ell 34 40 22 14 'rgb(240,160,170)'; circ 56 36 10 'rgb(240,160,170)'
    ell 64 38 4 5 'rgb(220,120,140)'; circ 63 37 1 'rgb(90,40,50)'; circ 65 39 1 'rgb(90,40,50)'
    poly 'rgb(220,130,150)' 50,26 54,20 56,28
    for x in 20 28 40 48; do rect $x 50 $((x + 4)) 62 'rgb(230,150,160)'; done
    # row 9: tudor house, pikeman camp, knight camp
    cell 0 9; grassbg; house 12 30 60 66 'rgb(240,235,215)' 'rgb(120,70,40)'
    for x in 12 28 44 58; do rect $x 30 $((x + 2)) 66 'rgb(70,45,25)'; done
    line 12 46 60 46 'rgb(70,45,25)' 3; line 12 30 28 46 'rgb(70,45,25)' 2; line 44 46 60 30 'rgb(70,45,25)' 2; door 36 66
    cell 1 9; grassbg; poly 'rgb(200,190,150)' 6,64 24,30 42,64; poly 'rgb(180,170,130)' 34,64 50,36 66,64
    for x in 10 60; do line $x 66 $((x + 4)) 6 'rgb(120,90,50)' 2; poly 'rgb(190,190,200)' $((x + 1)),10 $((x + 4)),2 $((x + 7)),10; done
    cell 2 9; grassbg; poly 'rgb(200,40,40)' 10,66 34,22 58,66; poly 'rgb(240,240,240)' 30,66 34,40 38,66
    line 34 22 34 6 'rgb(90,60,30)' 2; poly 'rgb(40,60,200)' 34,6 50,10 34,14
    poly 'rgb(190,190,200)' 50,44 66,44 66,56 58,66 50,56
    # row 10: storehouse, house, store, workshop, windmill, bakery
    cell 0 10; grassbg; house 8 30 64 68 'rgb(150,45,35)' 'rgb(90,50,35)'; rect 24 42 48 68 'rgb(240,230,210)'
    line 24 42 48 68 'rgb(150,45,35)' 3; line 48 42 24 68 'rgb(150,45,35)' 3
    cell 1 10; grassbg; house 14 34 58 66 'rgb(220,200,160)' 'rgb(170,50,40)'; door 36 66; window 20 42; window 45 42
    cell 2 10; grassbg; house 10 32 62 66 'rgb(220,200,160)' 'rgb(60,90,160)'
    for x in 10 22 34 46 58; do poly "$([ $((x % 24)) = 10 ] && echo 'rgb(220,40,40)' || echo 'rgb(250,250,250)')" $x,38 $((x + 12)),38 $((x + 12)),44 $x,44; done
    door 36 66; rect 14 48 28 58 'rgb(250,230,140)'; rect 44 48 58 58 'rgb(250,230,140)'
    cell 3 10; grassbg; house 8 30 64 66 'rgb(180,140,90)' 'rgb(100,70,50)'; door 24 66
    circ 48 48 10 'rgb(120,120,130)'; circ 48 48 4 'rgb(180,140,90)'
    for a in 38,48 58,48 48,38 48,58; do circ "${a%,*}" "${a#*,}" 3 'rgb(120,120,130)'; done
    cell 4 10; grassbg; poly 'rgb(220,210,190)' 24,70 30,30 42,30 48,70; poly 'rgb(120,70,40)' 26,30 36,20 46,30; door 36 70
    line 36 26 12 4 'rgb(110,80,50)' 5; line 36 26 62 10 'rgb(110,80,50)' 5; line 36 26 14 44 'rgb(110,80,50)' 5; line 36 26 58 48 'rgb(110,80,50)' 5
    circ 36 26 3 'rgb(60,40,20)'
    cell 5 10; grassbg; house 10 32 58 66 'rgb(230,200,150)' 'rgb(160,80,40)'; rect 46 8 54 24 'rgb(120,60,40)'
    circ 52 4 4 'rgb(200,200,200)'; circ 58 2 3 'rgb(220,220,220)'; door 22 66; ell 42 50 9 6 'rgb(200,140,60)'
    # row 11: smeltery, forge, textile mill, church, tavern, barracks
    cell 0 11; grassbg; poly 'rgb(110,90,80)' 14,68 22,14 50,14 58,68; ell 36 54 12 10 'rgb(250,140,20)'; ell 36 56 6 5 'rgb(255,230,80)'
    circ 40 8 5 'rgb(120,120,120)'
    cell 1 11; bg 'rgb(60,50,45)'; poly 'rgb(70,70,80)' 10,30 62,30 56,40 16,40; rect 28 40 44 56 'rgb(70,70,80)'; rect 18 56 54 64 'rgb(70,70,80)'
    poly 'rgb(70,70,80)' 62,30 70,32 62,36; for xy in 40,20 46,14 34,16; do circ "${xy%,*}" "${xy#*,}" 2 'rgb(255,180,40)'; done
    cell 2 11; grassbg; house 6 30 66 68 'rgb(200,170,130)' 'rgb(110,80,60)'
    for x in 20 36 52; do rect $((x - 5)) 44 $((x + 5)) 58 'rgb(240,240,240)'; rect $((x - 7)) 42 $((x + 7)) 45 'rgb(120,80,40)'; rect $((x - 7)) 57 $((x + 7)) 60 'rgb(120,80,40)'; done
    cell 3 11; grassbg; house 12 40 52 68 'rgb(235,235,225)' 'rgb(90,90,110)'; rect 40 16 54 40 'rgb(235,235,225)'; poly 'rgb(90,90,110)' 38,16 47,0 56,16
    line 47 2 47 0 'rgb(220,190,40)' 1; door 26 68; window 42 22
    cell 4 11; grassbg; house 10 34 62 66 'rgb(170,120,70)' 'rgb(120,60,40)'; door 24 66; window 44 40
    rect 40 52 54 64 'rgb(230,190,60)'; rect 54 55 58 61 'rgb(230,190,60)'; rect 40 50 54 53 'rgb(250,250,250)'
    cell 5 11; grassbg; house 4 36 68 66 'rgb(150,130,110)' 'rgb(90,80,70)'
    for x in 12 28 44 58; do window $x 44; done; line 36 18 36 2 'rgb(80,60,40)' 2; poly 'rgb(200,30,30)' 36,2 54,6 36,10
    # row 12: stable, guard tower, walls, factory, castle, city
    cell 0 12; grassbg; house 8 34 64 66 'rgb(140,90,50)' 'rgb(90,60,40)'; rect 16 44 56 66 'rgb(60,40,25)'
    ell 36 46 8 6 'rgb(150,100,60)'; ell 42 54 4 8 'rgb(150,100,60)'
    cell 1 12; grassbg; rect 24 16 48 70 'rgb(150,150,150)'
    for x in 22 32 42; do rect $x 8 $((x + 7)) 16 'rgb(150,150,150)'; done; rect 32 28 39 40 'rgb(30,30,30)'; door 36 70
    cell 2 12; grassbg; rect 0 26 71 62 'rgb(145,140,130)'
    for x in 0 16 32 48 64; do rect $x 16 $((x + 8)) 26 'rgb(145,140,130)'; done
    for y in 36 48; do line 0 $y 71 $y 'rgb(100,95,90)' 1; done; for x in 12 36 60; do line $x 26 $x 36 'rgb(100,95,90)' 1; line $((x - 12)) 36 $((x - 12)) 48 'rgb(100,95,90)' 1; done
    cell 3 12; grassbg; rect 4 34 68 68 'rgb(130,60,45)'; rect 12 10 20 34 'rgb(90,90,90)'; rect 30 16 38 34 'rgb(90,90,90)'
    circ 18 5 5 'rgb(170,170,170)'; circ 36 10 5 'rgb(170,170,170)'; poly 'rgb(110,50,40)' 40,34 52,24 52,34; poly 'rgb(110,50,40)' 52,34 64,24 64,34
    for x in 10 26 42 56; do window $x 46; done
    cell 4 12; grassbg; rect 6 20 22 68 'rgb(170,170,165)'; rect 50 20 66 68 'rgb(170,170,165)'; rect 20 34 52 68 'rgb(150,150,145)'
    for x in 6 16 50 60; do rect $x 12 $((x + 6)) 20 'rgb(170,170,165)'; done
    ell 36 58 8 10 'rgb(60,40,25)'; rect 28 58 44 68 'rgb(60,40,25)'; line 14 12 14 2 'rgb(80,60,40)' 1; poly 'rgb(40,60,200)' 14,2 24,5 14,8
    cell 5 12; grassbg; house 4 40 26 68 'rgb(220,200,160)' 'rgb(170,50,40)'; house 44 36 68 68 'rgb(200,180,140)' 'rgb(90,90,140)'
    rect 26 22 44 68 'rgb(230,225,210)'; poly 'rgb(90,90,110)' 24,22 35,6 46,22; for y in 28 42 54; do window 32 $y; done
    window 10 48; window 50 44
    # row 13: unknown, dirt, mine exit, tunnel open on all sides, tunnels S+E and S+W
    cell 0 13; bg 'rgb(20,20,22)'; circ 36 36 14 'rgb(35,35,38)'; circ 36 36 6 'rgb(20,20,22)'
    cell 1 13; bg "$DIRT"; for xy in 12,14 40,10 60,26 24,36 50,46 14,58 38,62 62,62; do circ "${xy%,*}" "${xy#*,}" 3 'rgb(70,48,30)'; done
    cell 2 13; bg "$DIRT"; rect 22 4 50 22 'rgb(250,220,140)'
    for x in 26 44; do line $x 4 $x 70 'rgb(160,110,60)' 3; done; for y in 14 26 38 50 62; do line 26 $y 44 $y 'rgb(160,110,60)' 3; done
    cell 3 13; tunnel NSWE
    cell 4 13; tunnel SE
    cell 5 13; tunnel SW
    # rows 14 and 15: the other tunnel shapes
    cell 0 14; tunnel N
    cell 1 14; tunnel S
    cell 2 14; tunnel W
    cell 3 14; tunnel E
    cell 4 14; tunnel NE
    cell 5 14; tunnel NW
    cell 0 15; tunnel WE
    cell 1 15; tunnel NS
    cell 2 15; tunnel NWE
    cell 3 15; tunnel SWE
    cell 4 15; tunnel NSW
    cell 5 15; tunnel NSE
    # row 16: stone, limestone, coal, copper, tin, iron
    cell 0 16; bg 'rgb(95,95,95)'; for xy in 16,18 46,14 30,40 58,44 14,58 44,62; do ell "${xy%,*}" "${xy#*,}" 10 6 'rgb(125,125,125)'; done
    cell 1 16; bg 'rgb(200,215,190)'; for xy in 16,18 46,14 30,40 58,44 14,58 44,62; do ell "${xy%,*}" "${xy#*,}" 9 5 'rgb(230,235,220)'; done
    cell 2 16; flecks 'rgb(60,55,50)' 'rgb(15,15,15)'
    cell 3 16; flecks 'rgb(80,70,62)' 'rgb(210,120,60)'
    cell 4 16; flecks 'rgb(80,76,72)' 'rgb(150,160,185)'
    cell 5 16; flecks 'rgb(75,72,70)' 'rgb(150,70,50)'
    # row 17: silver, gold, salt, ruby, emerald, topaz
    cell 0 17; flecks 'rgb(70,70,75)' 'rgb(225,225,235)'
    cell 1 17; flecks 'rgb(90,75,50)' 'rgb(255,215,40)'
    cell 2 17; bg 'rgb(180,180,180)'; for xy in 14,16 40,12 60,30 24,40 48,52 14,60; do rect $((${xy%,*} - 5)) $((${xy#*,} - 5)) $((${xy%,*} + 5)) $((${xy#*,} + 5)) 'rgb(250,250,250)'; done
    cell 3 17; gem 'rgb(210,20,40)' 'rgb(255,120,130)'
    cell 4 17; gem 'rgb(20,170,60)' 'rgb(120,240,150)'
    cell 5 17; gem 'rgb(240,190,30)' 'rgb(255,240,140)'
    # row 18: saphire, diamond, storage cache
    cell 0 18; gem 'rgb(30,60,210)' 'rgb(130,160,255)'
    cell 1 18; gem 'rgb(200,240,250)' 'rgb(255,255,255)'
    cell 2 18; bg "$DIRT"; rect 12 28 60 62 'rgb(140,90,45)'; rect 12 22 60 32 'rgb(120,75,35)'
    for x in 12 34 56; do rect $x 22 $((x + 4)) 62 'rgb(80,80,85)'; done; rect 33 36 39 44 'rgb(220,190,60)'

    "$convert" -size 432x1368 xc:'rgb(6,6,6)' -draw "$(cat "$work/sheet.mvg")" "${png[@]}" "PNG24:$work/out.png"
    mv -f "$work/out.png" "$out"
}

background() {
    # Deep sea at night, with faint lines of surf: dark enough for white text on top.
    : >"$work/sheet.mvg"
    OX=0
    OY=0
    local y x
    for y in 180 400 620 840; do
        for x in 0 320 640 960; do
            P "fill none stroke rgb(22,34,52) stroke-width 3 path 'M $x,$y Q $((x + 80)),$((y - 30)) $((x + 160)),$y T $((x + 320)),$y'"
        done
    done
    "$convert" -size 1280x1024 gradient:'rgb(10,16,28)-rgb(4,6,10)' -draw "$(cat "$work/sheet.mvg")" "${png[@]}" "PNG24:$work/out.png"
    mv -f "$work/out.png" "$out"
}

case $what in
tiles) tiles ;;
background) background ;;
*)
    echo "pictures.sh: unknown picture '$what'" >&2
    exit 1
    ;;
esac
