// Frame time of a full repaint: drawscreen in the detailed mode on a 1920 by 1080
// window, with a full inventory (two columns) and 20 running tasks. Target: under 4 ms.
//
//   xvfb-run -a build/bench/drawscreen_bench   (or with SDL_VIDEODRIVER=dummy)
//
// Uses the game's tile sheet when the build has made it (build/game/pictures/tiles.png),
// else a sheet of plain cells made here; the cost is the same.

#include "game/jobs.h"
#include "game/state.h"
#include "platform/sdl/canvas.h"
#include "platform/sdl/screen.h"
#include "presentation/graphics.h"
#include "ui/describe.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tw;

namespace {

const char* itemcodes[] = {
    "APPLE", "ARMOR", "ARROWS", "AXE", "B.POTATO", "BACON", "BARLEY", "BARREL", "BARREL.R", "BASKET", "BEER", "BEET",
    "BOAT", "BOIL", "BOOK", "BOW", "BREAD", "BRICK", "BRONZE", "BUCKET", "C.CHICKEN", "C.CORN", "C.EGG", "C.FISH",
    "C.MUTTON", "C.ORE", "C.SEED", "C.STEAK", "CAKE", "CALCIUM", "CALF", "CANDLE", "CART", "CHEESE", "CLAY", "CLAYPOT",
    "CLOTH", "COAL", "COPPER", "CORN", "COTTON", "DIAMOND", "DRESS", "EGG", "EMERALD", "F.FISH", "FEATHER", "FIREWOOD",
    "FISHPOLE", "FLOUR", "FLOWERS", "FOSSIL", "FUR", "G.DUST", "GEAR", "GLASS", "GOLD", "GRAPES", "GREASE", "H.SEED",
    "HEMP", "HIDE", "HONEY", "HORSE", "I.ORE", "IRON", "KNIGHT", "L.ARMOR", "LAMB", "LEATHER", "LIMESTONE", "LOG",
    "LUMBER", "MANURE", "MILK", "MUSHROOM", "MYCELIUM", "NET", "OIL", "OLIVES", "P.WHEEL", "PAN", "PAPER", "PICKAXE",
    "PIGLET", "PIKE", "PIKEMAN", "PLOW", "POT", "POTATO", "PULP", "R.CHICKEN", "R.FISH", "R.MUTTON", "R.PORK",
    "R.STEAK", "ROBE", "ROCK", "ROPE", "RUBY", "S.AXE", "S.HAMMER", "S.HOE", "S.KNIFE", "S.ORE", "SALT", "SAND",
    "SAPHIRE", "SAW", "SHINGLES", "SILVER", "ST.SAW", "ST.SHOVEL", "STEEL", "STEW", "STICK", "STRAW", "SUGAR", "SUIT",
    "SWORD", "T.ORE", "TIN", "TOPAZ", "TWINE", "W.SHOVEL", "WAX", "WHEAT", "WINE", "WOOL"};

struct Scene {
    fs::path folder;
    GameState s;
    Scene() {
        folder = fs::temp_directory_path() / ("tw-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "pictures");
        fs::path built = fs::path(TW_BINARY_DIR) / "game" / "pictures" / "tiles.png";
        if (fs::exists(built)) {
            fs::copy_file(built, folder / "pictures" / "tiles.png", fs::copy_options::overwrite_existing);
        } else {
            SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 6 * 72, 19 * 72, 32, SDL_PIXELFORMAT_RGB888);
            for (int r = 0; r < 19; ++r)
                for (int c = 0; c < 6; ++c) {
                    SDL_Rect cell{c * 72, r * 72, 72, 72};
                    SDL_FillRect(sheet, &cell, SDL_MapRGB(sheet->format, Uint8(c * 40), Uint8(r * 13), 120));
                }
            IMG_SavePNG(sheet, (folder / "pictures" / "tiles.png").c_str());
            SDL_FreeSurface(sheet);
        }
        s.players = 1;
        s.growplayers(1);
        s.plots = 1;
        s.growplots(1);
        const double codes[] = {0, 0.1, 1, 2, 3, 4.1, 5, 6, 7, 8.1, 9, 10.3, 12, 16.2, 19.3, 22, 30, 31, 36, 46};
        int k = 0;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                s.tile[1][size_t(x)][size_t(y)] = TileCode::of(codes[k++ % std::size(codes)]);
                s.dirt[1][size_t(x)][size_t(y)] = TileCode::of(k % 3 ? -4 : 3);
            }
        for (const char* c : itemcodes) {
            s.items += 1;
            s.growitems(s.items);
            s.itemcode[size_t(s.items)] = c;
            s.itemamount[size_t(s.items)] = s.items * 3;
            s.itemplot[size_t(s.items)] = 1;
        }
        jobslist(s);
        for (int t = 1; t <= 20; ++t) {
            s.tasks = t;
            s.growtasks(t);
            s.taskjob[size_t(t)] = t * 11;
            s.taskplot[size_t(t)] = 1;
            s.tasktime[size_t(t)] = t * 97;
        }
        s.curplot = 1;
        s.curx = s.cury = 5;
        s.curlayer = 1;
    }
    ~Scene() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void repaint(benchmark::State& state, int layer) {
    Scene scene;
    scene.s.curlayer = layer;
    SoftCanvas canvas(scene.folder.string(), 1920, 1080);
    GraphicsView v;
    v.graphics = 2;
    v.lastsaid = "Cut down tree.  You will gain between 4 and 6 logs.";
    v.saytime2 = &saytime2;
    for (auto _ : state) {
        drawscreen(canvas, scene.s, v);
        benchmark::DoNotOptimize(canvas.pixel(960, 540));
    }
}

void BM_DrawscreenDetailed1080p(benchmark::State& state) { repaint(state, 1); }
void BM_DrawscreenDetailedUnderground1080p(benchmark::State& state) { repaint(state, 2); }

/// The parts of a repaint, to see where its time goes.
void BM_Part(benchmark::State& state) {
    Scene scene;
    SoftCanvas canvas(scene.folder.string(), 1920, 1080);
    GraphicsView v;
    v.graphics = 2;
    v.saytime2 = &saytime2;
    v.lastsaid = "Cut down tree.  You will gain between 4 and 6 logs.";
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: canvas.clear(); break;
        case 1: drawstrip(canvas, v.lastsaid); break;
        case 2:
            for (int x = 1; x <= 10; ++x)
                for (int y = 1; y <= 10; ++y) drawtile(canvas, scene.s, v, 1, x, y);
            break;
        case 3: drawitems(canvas, scene.s, v); break;
        case 4: drawtasks(canvas, scene.s, v); break;
        case 5:
            for (int i = 0; i < 100; ++i) canvas.cell(i % 6, i % 13, 440 + (i % 10) * 104, 40 + (i / 10) * 104, 104, 104);
            break;
        case 6:
            for (int i = 0; i < 100; ++i) canvas.text(440 + (i % 10) * 104, 40 + (i / 10) * 104, "Tall grass", blackcolour, 12);
            break;
        case 7:
            for (int i = 0; i < 100; ++i) canvas.box(440 + (i % 10) * 104, 40 + (i / 10) * 104, 543 + (i % 10) * 104, 143 + (i / 10) * 104, blackcolour);
            break;
        }
    }
}
BENCHMARK(BM_Part)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);

/// What a cursor step costs: the old and the new tile.
void BM_CursorStep(benchmark::State& state) {
    Scene scene;
    SoftCanvas canvas(scene.folder.string(), 1920, 1080);
    GraphicsView v;
    v.graphics = 2;
    drawscreen(canvas, scene.s, v);
    for (auto _ : state) {
        scene.s.curx = scene.s.curx % 10 + 1;
        drawtile(canvas, scene.s, v, 1, scene.s.curx == 1 ? 10 : scene.s.curx - 1, scene.s.cury);
        drawtile(canvas, scene.s, v, 1, scene.s.curx, scene.s.cury);
    }
}

/// The scene in the player's window: the picture at the window's size, shown there.
/// Needs a display (the window takes the size of the screen: run under
/// `xvfb-run -s "-screen 0 1920x1080x24"` for 1080p); under Xvfb the renderer is SDL's
/// software one, so these are the slow end.
struct WindowScene {
    Scene scene;
    Screen screen{scene.folder.string()};
    std::unique_ptr<SoftCanvas> canvas;
    GraphicsView v;
    bool open() {
        if (!screen.open("Tidewrack 2")) return false;
        canvas = std::make_unique<SoftCanvas>(scene.folder.string(), screen.width(), screen.height());
        screen.setpicture(canvas.get());
        v.graphics = 2;
        v.lastsaid = "Cut down tree.  You will gain between 4 and 6 logs.";
        v.saytime2 = &saytime2;
        return true;
    }
};

/// The whole frame: the repaint, the upload of the picture to the window's texture and
/// the present.
void BM_FrameInTheWindow(benchmark::State& state) {
    WindowScene w;
    if (!w.open()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        drawscreen(*w.canvas, w.scene.s, w.v);
        w.screen.render();
    }
    state.counters["width"] = w.screen.width();
    state.counters["height"] = w.screen.height();
}

/// A cursor step as the window shows it: the two tiles drawn again, only they uploaded,
/// and the present.
void BM_CursorStepInTheWindow(benchmark::State& state) {
    WindowScene w;
    if (!w.open()) {
        state.SkipWithError("no display");
        return;
    }
    GameState& s = w.scene.s;
    drawscreen(*w.canvas, s, w.v);
    w.screen.render();
    for (auto _ : state) {
        s.curx = s.curx % 10 + 1;
        drawtile(*w.canvas, s, w.v, 1, s.curx == 1 ? 10 : s.curx - 1, s.cury);
        drawtile(*w.canvas, s, w.v, 1, s.curx, s.cury);
        w.screen.render();
    }
}

} // namespace

BENCHMARK(BM_CursorStepInTheWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameInTheWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawscreenDetailed1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawscreenDetailedUnderground1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorStep)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
