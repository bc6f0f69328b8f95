// The real program, headless: "click X Y" moves the cursor and "shot FILE" writes the
// frame as a PNG, with no display.

#include "picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string run(const fs::path& folder, const std::string& script) {
    fs::path file = folder / "test.script";
    std::ofstream(file) << script;
    std::string cmd = std::string(TW_GAME_BIN) + " --headless --script " + file.string() + " --dir " + folder.string();
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// New game, the perks and the fault chosen, Begin game, the story skipped: the grid.
const char* newgame = R"(seed 7
key 32 0
key 40 0
key 40 0
key 13 0
key 13 0
key 13 0
key 40 0
key 39 0
key 37 0
key 40 0
key 40 0
key 13 0
key 38 0
key 37 0
key 37 0
key 40 0
key 13 0
tick 2
key 32 0
)";

} // namespace

TEST(Script, ClicksAndShotsThroughTheProgram) {
    twtest::PictureFolder folder(true);
    const fs::path a = folder.path / "detailed.png", b = folder.path / "after-click.png";
    std::string out = run(folder.path, std::string(newgame) + "shot " + a.string() +
                                           "\n"
                                           "click 300 500\n"           // column B (the grid starts at 148), row 5
                                           "state\n"
                                           "click 700 10\n"            // on the strip: column F, the row stays 5
                                           "state\n"
                                           "shot " + b.string() + "\n"
                                           "shot /nonexistent-folder/x.png\n");
    ASSERT_NE(out.find("Game has begun"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsay 2 B 5 "), std::string::npos) << out;
    EXPECT_NE(out.find("\"curx\":2,\"cury\":5"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsay 2 F 5 "), std::string::npos) << out;
    EXPECT_NE(out.find("\"curx\":6,\"cury\":5"), std::string::npos) << out;
    EXPECT_NE(out.find("\nshot failed /nonexistent-folder/x.png\n"), std::string::npos) << out;
    for (const fs::path& f : {a, b}) {
        SDL_Surface* s = IMG_Load(f.c_str());
        ASSERT_NE(s, nullptr) << f;
        EXPECT_EQ(s->w, 1280);
        EXPECT_EQ(s->h, 1024);
        SDL_FreeSurface(s);
    }
    // The two frames differ: the cursor moved.
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::stringstream sa, sb;
    sa << fa.rdbuf();
    sb << fb.rdbuf();
    EXPECT_NE(sa.str(), sb.str());
}
