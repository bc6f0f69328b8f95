// Headless transcripts: each tests/scripts/NAME.script is played by the real program in a
// fresh program folder, and what it prints must equal NAME.expected line for line.
//
// Beside a script:
//   NAME.ini       copied in as progress.ini before the run (an earlier run's settings)
//   NAME.progress  what progress.ini must hold after the run
//   NAME.servers   copied in as servers.txt (the servers chosen in an earlier run)
//   NAME.serversafter  what servers.txt must hold after the run
//
// The program folder gets the game's sounds: the build's game/sounds when the assets are
// built, else empty stand-ins for every file assets/sounds.list names (the headless
// backend only asks whether a file exists). TW_UPDATE_TRANSCRIPTS=1 rewrites the expected
// files from what the program printed, for reviewing with git diff.

#include "folder.h"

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

using twtest::readfile;
using twtest::splitlines;

struct Played {
    std::string output;
    fs::path folder;
};

Played play(const fs::path& script, const fs::path& ini) {
    static int counter = 0;
    Played r;
    r.folder = fs::temp_directory_path() /
               ("tw-transcript-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(r.folder);
    fs::create_directories(r.folder);
    twtest::addsounds(r.folder);
    if (fs::exists(ini)) fs::copy_file(ini, r.folder / "progress.ini");
    if (fs::path servers = fs::path(ini).replace_extension(".servers"); fs::exists(servers))
        fs::copy_file(servers, r.folder / "servers.txt");
    std::string cmd = std::string("'") + TW_GAME_BIN + "' --headless --script '" + script.string() + "' --dir '" +
                      r.folder.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    pclose(p);
    return r;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, PrintsWhatIsExpected) {
    fs::path dir = fs::path(TW_SOURCE_DIR) / "tests" / "scripts";
    fs::path script = dir / (GetParam() + ".script");
    fs::path expected = dir / (GetParam() + ".expected");
    fs::path progress = dir / (GetParam() + ".progress");
    Played r = play(script, dir / (GetParam() + ".ini"));
    bool update = std::getenv("TW_UPDATE_TRANSCRIPTS") != nullptr;
    if (update) {
        std::ofstream(expected, std::ios::binary) << r.output;
        if (fs::exists(progress)) fs::copy_file(r.folder / "progress.ini", progress, fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> got = splitlines(r.output), want = splitlines(readfile(expected));
    size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i], want[i]) << GetParam() << ": line " << i + 1 << " differs (folder " << r.folder << ")";
    }
    ASSERT_EQ(got.size(), want.size()) << GetParam() << ": "
                                       << (got.size() > want.size() ? "extra line: " + got[n] : "missing line: " + want[n]);
    if (fs::exists(progress)) {
        EXPECT_EQ(readfile(r.folder / "progress.ini"), readfile(progress)) << "progress.ini";
    }
    if (fs::path servers = dir / (GetParam() + ".serversafter"); fs::exists(servers)) {
        if (update) fs::copy_file(r.folder / "servers.txt", servers, fs::copy_options::overwrite_existing);
        EXPECT_EQ(readfile(r.folder / "servers.txt"), readfile(servers)) << "servers.txt";
    }
    fs::remove_all(r.folder);
}

std::vector<std::string> scripts() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(fs::path(TW_SOURCE_DIR) / "tests" / "scripts"))
        if (e.path().extension() == ".script") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Transcript, ::testing::ValuesIn(scripts()),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (auto& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

} // namespace
