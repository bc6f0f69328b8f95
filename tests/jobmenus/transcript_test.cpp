// Headless transcripts of the job, inventory, energy and interest menus: each
// tests/scripts/jobmenus/NAME.script is played by the real program in a fresh program
// folder that holds the saved game "farm" (tests/scripts/jobmenus/farm.game), and what
// it prints must equal NAME.expected line for line.
//
// TW_UPDATE_TRANSCRIPTS=1 rewrites the expected files, and the farm from farm.h, for
// reviewing with git diff.

#include "farm.h"
#include "game/saves.h"

#include "textfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path scriptdir = fs::path(TW_SOURCE_DIR) / "tests" / "scripts" / "jobmenus";

using twtest::readfile;
using twtest::splitlines;

bool updating() { return std::getenv("TW_UPDATE_TRANSCRIPTS") != nullptr; }

/// Gives `folder` the game's sounds: the built ones when the assets are built, else
/// empty stand-ins for every file assets/sounds.list names.
void addsounds(const fs::path& folder) {
    fs::path built = fs::path(TW_BINARY_DIR) / "game" / "sounds";
    if (fs::is_directory(built / "menu")) {
        fs::create_directory_symlink(built, folder / "sounds");
        return;
    }
    for (const std::string& line : splitlines(readfile(fs::path(TW_SOURCE_DIR) / "assets" / "sounds.list"))) {
        if (line.empty() || line[0] == '#') continue;
        std::string path = line.substr(0, line.find('|'));
        while (!path.empty() && path.back() == ' ') path.pop_back();
        if (path.empty()) continue;
        fs::create_directories((folder / path).parent_path());
        std::ofstream(folder / path).put('\0');
    }
}

std::string play(const std::string& name, fs::path& folder) {
    static int counter = 0;
    folder = fs::temp_directory_path() /
             ("tw-jobmenus-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    addsounds(folder);
    fs::copy_file(scriptdir / "farm.game", folder / "farm");
    std::string cmd = std::string("'") + TW_GAME_BIN + "' --headless --script '" +
                      (scriptdir / (name + ".script")).string() + "' --dir '" + folder.string() + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

} // namespace

// The farm the transcripts load is written by the game's own save routine, so it stays
// a file the game can read.
TEST(Farm, SavedGameLoadsBack) {
    const tw::GameState farm = tw::testing::farmworld();
    tw::SaveExtras x;
    x.version = "2.7c";
    if (updating()) std::ofstream(scriptdir / "farm.game", std::ios::binary) << tw::savetext(farm, x);
    tw::GameState loaded;
    tw::SaveExtras lx;
    ASSERT_TRUE(tw::loadtext(readfile(scriptdir / "farm.game"), loaded, lx));
    EXPECT_EQ(loaded.jobs, 9);
    EXPECT_EQ(loaded.tile, farm.tile);
    EXPECT_EQ(loaded.itemcode, farm.itemcode);
    EXPECT_EQ(loaded.requires_, farm.requires_);
}

class JobMenuTranscript : public ::testing::TestWithParam<std::string> {};

TEST_P(JobMenuTranscript, PrintsWhatIsExpected) {
    fs::path folder;
    const std::string output = play(GetParam(), folder);
    const fs::path expected = scriptdir / (GetParam() + ".expected");
    if (updating()) std::ofstream(expected, std::ios::binary) << output;
    std::vector<std::string> got = splitlines(output), want = splitlines(readfile(expected));
    size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(got[i], want[i]) << GetParam() << ": line " << i + 1 << " differs (folder " << folder << ")";
    ASSERT_EQ(got.size(), want.size()) << GetParam() << ": "
                                       << (got.size() > want.size() ? "extra line: " + got[n] : "missing line: " + want[n]);
    fs::remove_all(folder);
}

std::vector<std::string> scripts() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(scriptdir))
        if (e.path().extension() == ".script") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Scripts, JobMenuTranscript, ::testing::ValuesIn(scripts()), [](const auto& info) {
    std::string n = info.param;
    for (auto& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});
