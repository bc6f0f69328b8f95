// The picture of the plot: the tables, the geometry, the pixels that matter, the
// screenshots of the four modes, and clicks on the grid.

#include "picture.h"

#include "platform/headless/headless.h"
#include "platform/sdl/canvas.h"
#include "presentation/graphics.h"
#include "shell/client.h"
#include "ui/describe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace tw;
using twtest::PictureFolder;
namespace fs = std::filesystem;

namespace {

constexpr int W = 1280, H = 1024;

struct Centre {
    int x, y;
};
Centre centre(int graphics, int x, int y, int w = W, int h = H) {
    Geometry g = geometry(w, h, graphics);
    return {int(g.left(x) + g.tw / 2), int(g.tiletop(y) + g.th / 2)};
}

/// Counts the pixels of colour `c` in the rectangle.
int count(const Canvas& cv, int x1, int y1, int x2, int y2, Colour c) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (cv.pixel(x, y) == c) ++n;
    return n;
}

/// Counts the pixels that are nearly white (text drawn in white, with its soft edges).
int whites(const Canvas& cv, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            Colour p = cv.pixel(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
        }
    return n;
}

GraphicsView view(int graphics) {
    GraphicsView v;
    v.graphics = graphics;
    v.lastsaid = "Game has begun on a random plot of land.";
    v.saytime2 = &saytime2;
    return v;
}

} // namespace

TEST(Geometry, TilesFollowTheModeAndClicksMapBack) {
    // Modes 1 and 3 stretch the tiles over the width; mode 2 keeps them square and centred.
    for (int mode : {1, 3}) {
        Geometry g = geometry(W, H, mode);
        EXPECT_DOUBLE_EQ(g.tw, 128);
        EXPECT_DOUBLE_EQ(g.th, 98.4);
        EXPECT_DOUBLE_EQ(g.offset, 0);
    }
    Geometry g = geometry(W, H, 2);
    EXPECT_DOUBLE_EQ(g.tw, g.th);
    EXPECT_DOUBLE_EQ(g.offset, 148);

    struct Case {
        int mode, px, py, x, y;
    };
    for (auto c : {Case{1, 0, 40, 1, 1}, Case{1, 1279, 1023, 10, 10}, Case{1, 300, 500, 3, 5},
                   Case{1, 300, 20, 3, 0},   // on the strip: the row stays as it was
                   Case{2, 100, 500, 0, 5},  // in the inventory margin: the column stays
                   Case{2, 148, 40, 1, 1}, Case{2, 1131, 1023, 10, 10},
                   Case{2, 1140, 300, 0, 3}, // in the task margin
                   Case{3, 1200, 139, 10, 2}})
        EXPECT_EQ((std::pair{tileat(W, H, c.mode, c.px, c.py).x, tileat(W, H, c.mode, c.px, c.py).y}),
                  (std::pair{c.x, c.y}))
            << c.mode << " " << c.px << "," << c.py;
}

TEST(Tiles, SurfaceTableWithLaterRowsWinning) {
    struct Case {
        double code;
        Colour fill;
        int col, row;
        const char* label;
    };
    for (auto c : {Case{0, {80, 220, 80}, 0, 0, "Grass"}, Case{0.1, {80, 220, 80}, 1, 0, "Tall grass"},
                   Case{4, {120, 50, 20}, 5, 0, "Apple tree"}, Case{7.1, {180, 180, 0}, 3, 1, "Beehive"},
                   Case{10.2, {200, 200, 200}, 1, 3, "Cotton"}, Case{16, {50, 50, 70}, 0, 2, "Barley"},
                   Case{17, {50, 50, 70}, 1, 2, "Grapes"},     // the grapes' own first stage
                   Case{21.3, {220, 220, 0}, 5, 6, "Corn"}, Case{24.2, {200, 120, 120}, 2, 8, "Pig"},
                   Case{43, {255, 140, 90}, 1, 12, "Guard tower"}, Case{48, {200, 180, 100}, 0, 9, "Tudor house"}}) {
        TileLook l = surfacelook(TileCode::of(c.code));
        EXPECT_TRUE(l.matched) << c.code;
        EXPECT_EQ(l.fill, c.fill) << c.code;
        EXPECT_EQ((std::pair{l.col, l.row}), (std::pair{c.col, c.row})) << c.code;
        EXPECT_EQ(l.label, c.label) << c.code;
    }
    // Codes with no row keep the colour of the tile drawn before them, and show nothing.
    for (double code : {27.0, 22.1, 51.0}) {
        TileLook l = surfacelook(TileCode::of(code));
        EXPECT_FALSE(l.matched) << code;
        EXPECT_EQ(l.label, "") << code;
        EXPECT_EQ(l.col, -1) << code;
    }
}

TEST(Tiles, TunnelPictureFollowsTheOpenNeighbours) {
    GameState s = twtest::sampleworld();
    struct Case {
        int x, y, col, row;
        const char* shape;
    };
    for (auto c : {Case{2, 2, 4, 14, "tunnel north, exit east"}, Case{2, 1, 1, 14, "south only, border north"},
                   Case{4, 3, 1, 14, "the exit south"}, Case{5, 4, 0, 15, "west and east"},
                   Case{6, 4, 3, 13, "crossing"}, Case{6, 5, 1, 15, "north and south"},
                   Case{7, 4, 2, 14, "dead end, west"}, Case{6, 7, 0, 14, "hidden tunnel south is closed"},
                   Case{9, 9, -1, -1, "isolated: no picture"}}) {
        TileLook l = undergroundlook(s, 1, c.x, c.y, true);
        EXPECT_EQ(l.label, "Tunnel") << c.shape;
        EXPECT_EQ(l.fill, (Colour{200, 140, 80})) << c.shape;
        EXPECT_EQ((std::pair{l.col, l.row}), (std::pair{c.col, c.row})) << c.shape;
    }
    // Basic graphics never use the tunnel pictures.
    EXPECT_EQ(undergroundlook(s, 1, 6, 4, false).col, -1);
    // Hidden ground is black and unknown whatever lies beneath; found ore by its whole part.
    TileLook hidden = undergroundlook(s, 1, 9, 2, true);
    EXPECT_EQ(hidden.fill, blackcolour);
    EXPECT_EQ(hidden.label, "Unknown");
    EXPECT_EQ(hidden.col, -1);
    TileLook gems = undergroundlook(s, 1, 1, 10, true);
    EXPECT_EQ(gems.label, "Diamond");
    EXPECT_EQ((std::pair{gems.col, gems.row}), (std::pair{1, 18}));
    TileLook zero = undergroundlook(s, 1, 6, 10, true);
    EXPECT_EQ(zero.label, "Unknown");
    EXPECT_EQ((std::pair{zero.col, zero.row}), (std::pair{0, 13}));
}

TEST(Picture, CursorLabelIsTheInverseColourAndHiddenGroundIsBlack) {
    PictureFolder folder(true);
    SoftCanvas cv(folder.path.string(), W, H);
    ASSERT_TRUE(cv.hassheet());
    ASSERT_TRUE(cv.hasfont());
    GameState s = twtest::sampleworld();
    s.curx = 6; // grass at (6, 5)
    GraphicsView v = view(1);
    drawscreen(cv, s, v);
    Geometry g = geometry(W, H, 1);
    const Colour grass{80, 220, 80};
    int l = int(g.left(6)), t = int(g.tiletop(5));
    // The label of the cursor tile is white minus the grass colour; its neighbour's black.
    EXPECT_GT(count(cv, l + 2, t + 2, l + 60, t + 17, inverse(grass)), 10);
    int nl = int(g.left(8));
    EXPECT_EQ(count(cv, nl + 2, t + 2, nl + 60, t + 17, inverse(grass)), 0);
    EXPECT_GT(count(cv, nl + 2, t + 2, nl + 60, t + 17, blackcolour), 10);
    EXPECT_EQ(cv.pixel(centre(1, 6, 5).x, centre(1, 6, 5).y), grass);

    // Underground in the detailed mode: hidden copper is a black box, found copper its picture.
    s.curlayer = 2;
    s.curx = 9;
    s.cury = 2;
    v = view(2);
    drawscreen(cv, s, v);
    g = geometry(W, H, 2);
    Centre hid = centre(2, 9, 2);
    EXPECT_EQ(cv.pixel(hid.x, hid.y), blackcolour);
    EXPECT_EQ(cv.pixel(int(g.left(9) + g.tw) - 6, int(g.tiletop(2) + g.th) - 6), blackcolour);
    // In the pictures the cursor's label is white: "Unknown" shows on the black.
    EXPECT_GT(whites(cv, int(g.left(9)) + 2, int(g.tiletop(2)) + 2, int(g.left(9)) + 60, int(g.tiletop(2)) + 17), 10);
    Centre ore = centre(2, 9, 3);
    EXPECT_EQ(cv.pixel(ore.x, ore.y), twtest::cellcolour(3, 16));
    // The tunnel with a tunnel north and an exit east shows cell (4, 14); the isolated one
    // is a plain box in the tunnel colour.
    EXPECT_EQ(cv.pixel(int(g.left(2) + g.tw) - 6, int(g.tiletop(2) + g.th) - 6), twtest::cellcolour(4, 14));
    Centre lone = centre(2, 9, 9);
    EXPECT_EQ(cv.pixel(lone.x, lone.y), (Colour{200, 140, 80}));
}

TEST(Picture, TaskBarsScaleWithTheTimeLeft) {
    PictureFolder folder(false);
    SoftCanvas cv(folder.path.string(), W, H);
    GameState s = twtest::sampleworld();
    twtest::addtask(s, "Cut down tree", 450);
    twtest::addtask(s, "Dig for clay", 900);
    twtest::addtask(s, "Build a castle", 5000);
    twtest::addtask(s, "Elsewhere", 450, 2); // another plot's task is not listed here
    s.growplots(2);
    s.plots = 2;
    GraphicsView v = view(2);
    drawscreen(cv, s, v);
    Geometry g = geometry(W, H, 2);
    int start = int(std::lround(W - g.offset + 0.15 * g.offset));
    auto barlength = [&](int step) {
        int y = step + 100; // the bar's last row, below the time text
        int x = start;
        while (cv.pixel(x, y) == barcolour) ++x;
        return x - start;
    };
    int half = barlength(0), full = barlength(60), capped = barlength(120);
    EXPECT_NEAR(full, 0.7 * g.offset, 1.5);
    EXPECT_NEAR(half, full / 2.0, 1.5);
    EXPECT_EQ(capped, full);
    EXPECT_EQ(barlength(180), 0);
    EXPECT_EQ(cv.pixel(start - 1, 90), backcolour);
}

TEST(Picture, InventoryTakesTwoColumnsWhenTheLinesReachTheBottom) {
    PictureFolder folder(false);
    SoftCanvas cv(folder.path.string(), W, H);
    Geometry g = geometry(W, H, 2);
    // Codes with no name keep the lines short: " (1)".
    auto picture = [&](int n) {
        GameState s = twtest::sampleworld();
        for (int i = 0; i < n; ++i) twtest::additemrow(s, "ZZ" + std::to_string(100 + i), 1);
        twtest::additemrow(s, "ZZEMPTY", 0);    // nothing left: not listed
        twtest::additemrow(s, "ZZOTHER", 5, 2); // another plot's
        GraphicsView v = view(2);
        drawscreen(cv, s, v);
    };
    // 48 lines: 20 x 48 + 60 = 1020 is below the height, one column at a quarter.
    picture(48);
    int quarter = int(0.25 * g.offset);
    EXPECT_GT(whites(cv, quarter, 60, quarter + 30, 78), 0);
    EXPECT_EQ(whites(cv, 0, 41, quarter - 2, H - 1), 0);
    EXPECT_EQ(whites(cv, int(0.55 * g.offset), 41, int(g.offset) - 1, H - 1), 0);
    EXPECT_GT(whites(cv, quarter, 1000, quarter + 30, 1018), 0); // the 48th line
    // 49 lines reach the height: two columns, the second beginning again at the top.
    picture(49);
    int first = int(0.05 * g.offset), second = int(0.55 * g.offset);
    EXPECT_GT(whites(cv, first, 60, first + 30, 78), 0);
    EXPECT_GT(whites(cv, second, 60, second + 30, 78), 0);
    EXPECT_EQ(whites(cv, second, 82, int(g.offset) - 1, H - 1), 0); // only the 49th is there
    EXPECT_EQ(whites(cv, first + 32, 41, second - 2, H - 1), 0);
}

TEST(Picture, GraphicsOffDrawsOnlyTheStrip) {
    PictureFolder folder(true);
    SoftCanvas cv(folder.path.string(), W, H);
    GameState s = twtest::sampleworld();
    twtest::addtask(s, "Cut down tree", 450);
    GraphicsView v = view(0);
    drawscreen(cv, s, v);
    int drawn = 0;
    for (int y = 41; y < H; y += 7)
        for (int x = 0; x < W; x += 7) drawn += cv.pixel(x, y) != backcolour;
    EXPECT_EQ(drawn, 0);
    EXPECT_GT(whites(cv, 0, 0, 400, 40), 50);
}

TEST(Screenshots, FourModes) {
    // The pictures go to a known folder of the build, for people to look at.
    const fs::path out = fs::path(TW_BINARY_DIR) / "screenshots";
    fs::create_directories(out);
    // The game's own tile sheet when the build has made it, else the test sheet.
    PictureFolder folder(true);
    const fs::path built = fs::path(TW_BINARY_DIR) / "game" / "pictures" / "tiles.png";
    if (fs::exists(built)) fs::copy_file(built, folder.path / "pictures" / "tiles.png", fs::copy_options::overwrite_existing);
    SoftCanvas cv(folder.path.string(), W, H);
    GameState s = twtest::sampleworld();
    const char* codes[] = {"APPLE", "BREAD", "C.FISH", "CLAY", "FIREWOOD", "LOG", "MILK", "ROCK", "S.AXE", "STICK", "WHEAT"};
    double amount = 1;
    for (const char* c : codes) twtest::additemrow(s, c, amount++);
    twtest::addtask(s, "Cut down tree", 450);
    twtest::addtask(s, "Dig for clay", 900);
    twtest::addtask(s, "Build a castle", 3725);
    twtest::addtask(s, "Pick apples", 61);
    struct Shot {
        int mode, layer;
        const char* file;
    };
    for (auto p : {Shot{0, 1, "mode0-off.png"}, Shot{1, 1, "mode1-basic-surface.png"},
                   Shot{1, 2, "mode1-basic-underground.png"}, Shot{2, 1, "mode2-detailed-surface.png"},
                   Shot{2, 2, "mode2-detailed-underground.png"}, Shot{3, 1, "mode3-stretched-surface.png"},
                   Shot{3, 2, "mode3-stretched-underground.png"}}) {
        s.curlayer = p.layer;
        GraphicsView v = view(p.mode);
        drawscreen(cv, s, v);
        fs::path file = out / p.file;
        fs::remove(file);
        ASSERT_TRUE(cv.savepng(file.string())) << file;
        SDL_Surface* back = IMG_Load(file.c_str());
        ASSERT_NE(back, nullptr) << file;
        EXPECT_EQ(back->w, W);
        EXPECT_EQ(back->h, H);
        SDL_FreeSurface(back);
    }
}

TEST(Screenshots, LongNamesStayReadableInTheSmallestWindow) {
    // Long task and item names at the smallest window: wrapped inside their margins,
    // never cut at the window's edge nor written over the grid.
    const int w = smallestwidth, h = smallestheight;
    PictureFolder folder(true);
    SoftCanvas cv(folder.path.string(), w, h);
    GameState s = twtest::sampleworld();
    s.curx = 5;
    s.cury = 5;
    twtest::additemrow(s, "RANDOMCASH", 3);
    twtest::additemrow(s, "MAXPOP", 12);
    twtest::addtask(s, "Construct protective walls", 3725);
    twtest::addtask(s, "Tunnel into the dirt", 61);
    GraphicsView v = view(2);
    drawscreen(cv, s, v);
    const fs::path out = fs::path(TW_BINARY_DIR) / "screenshots";
    fs::create_directories(out);
    EXPECT_TRUE(cv.savepng((out / "mode2-smallest-window.png").string()));
    Geometry g = geometry(w, h, 2);
    EXPECT_EQ(whites(cv, w - 3, 41, w - 1, h - 1), 0) << "text reaches the right edge";
    EXPECT_EQ(whites(cv, int(g.offset), 41, int(g.offset + g.tw / 2), h - 1), 0) << "the inventory runs into the grid";
    // Both names are there, each on more than one line.
    const int namex = int(w - g.offset + 0.07 * g.offset);
    EXPECT_GT(whites(cv, namex, 60, w - 1, 78), 0);
    EXPECT_GT(whites(cv, namex, 80, w - 1, 98), 0);
    EXPECT_GT(whites(cv, int(0.25 * g.offset), 80, int(g.offset) - 1, 98), 0);
}

namespace {

/// A client on the headless platform with a real canvas, in a game on the sample plot.
struct ClickClient {
    explicit ClickClient(int graphics) : folder(false), platform("", folder.path.string(), out),
                                         canvas(folder.path.string(), W, H), client(platform, folder.path.string()) {
        platform.setcanvas(&canvas);
        client.world = twtest::sampleworld();
        client.menunum = 0;
        client.settings.graphics = graphics;
        client.settings.menuvoice = 0;
        client.sapiok = 1;
    }
    void click(int x, int y) {
        Event e;
        e.kind = EventKind::Click;
        e.x = x;
        e.y = y;
        client.dispatch(e);
    }
    std::string said() {
        std::string all = out.str();
        out.str("");
        return all;
    }
    PictureFolder folder;
    std::ostringstream out;
    HeadlessPlatform platform;
    SoftCanvas canvas;
    Client client;
};

} // namespace

TEST(Mouse, ClickMovesTheCursorAndNamesTheTile) {
    ClickClient c(1);
    c.client.drawscreen();
    c.said();
    // (7, 5) holds goblins; the tile is shown in the strip, not spoken, under voiced menus.
    Centre p = centre(1, 7, 5);
    c.click(p.x, p.y);
    EXPECT_EQ(c.said(), "say 2 G 5 Goblins.\n");
    EXPECT_EQ(c.client.world.curx, 7);
    EXPECT_EQ(c.client.world.cury, 5);
    // The new cursor tile is drawn with the inverse label, the old one with black again.
    Geometry g = geometry(W, H, 1);
    Colour goblins{180, 20, 20};
    EXPECT_GT(count(c.canvas, int(g.left(7)) + 2, int(g.tiletop(5)) + 2, int(g.left(7)) + 60,
                    int(g.tiletop(5)) + 17, inverse(goblins)),
              10);
    Colour store{200, 180, 100};
    EXPECT_EQ(count(c.canvas, int(g.left(5)) + 2, int(g.tiletop(5)) + 2, int(g.left(5)) + 60,
                    int(g.tiletop(5)) + 17, inverse(store)),
              0);

    // A click on the strip moves only the column: the row stays.
    c.click(int(g.left(2)) + 10, 20);
    EXPECT_EQ(c.client.world.curx, 2);
    EXPECT_EQ(c.client.world.cury, 5);
    EXPECT_EQ(c.said(), "say 2 B 5 Grass.\n");

    // With synthesised menus the tile is spoken too.
    c.client.settings.menuvoice = 2;
    p = centre(1, 4, 4);
    c.click(p.x, p.y);
    EXPECT_EQ(c.said(), "say 2 D 4 Mine entrance.\nvoice D 4 Mine entrance.\n");
}

TEST(Mouse, ClicksDoNothingWithAMenuOpenOrGraphicsOff) {
    for (int graphics : {0, 2}) {
        ClickClient c(graphics);
        if (graphics == 2) c.client.menunum = 1;
        Centre p = centre(1, 2, 2);
        c.click(p.x, p.y);
        EXPECT_EQ(c.client.world.curx, 5) << graphics;
        EXPECT_EQ(c.client.world.cury, 5) << graphics;
        EXPECT_EQ(c.said(), "") << graphics;
    }
    // In the detailed mode a click in a side list moves nothing of the column.
    ClickClient c(2);
    c.click(60, int(geometry(W, H, 2).tiletop(8)) + 5);
    EXPECT_EQ(c.client.world.curx, 5);
    EXPECT_EQ(c.client.world.cury, 8);
    EXPECT_EQ(c.said(), "say 2 E 8 Grass.\n");
}
