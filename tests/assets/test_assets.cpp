// The generated files in the program folder: every sound, music file, picture and
// text the program can ask for exists, and what is there is usable (a wave file that
// holds audible sound, story tracks as long as the waits that play them, a tile sheet
// of the right size, about topics that begin as the menu says).

#include "game/jobtable.h"
#include "textfiles.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string gamedir = std::string(TW_BINARY_DIR) + "/game";
const std::string sourcedir = TW_SOURCE_DIR;

using twtest::readfile;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool endswith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

/// The string literals of a C++ source, with their escapes undone.
std::vector<std::string> literals(const std::string& code) {
    std::vector<std::string> out;
    static const std::regex lit(R"re("((?:[^"\\\n]|\\.)*)")re");
    for (std::sregex_iterator it(code.begin(), code.end(), lit), end; it != end; ++it) {
        std::string raw = (*it)[1], s;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            s += raw[i];
        }
        out.push_back(s);
    }
    return out;
}

/// What a literal names under the program folder: a file ("sounds/menu/enter.wav"), a
/// folder ("sounds/take/"), the start of a family of names ("sounds/terrain/tcrop"), or
/// a wave file in any folder under sounds ("sounds/*/grass.wav"); empty when it names
/// nothing under sounds.
std::string soundpath(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    std::string l = lower(s);
    size_t at = l.find("sounds/");
    if (at != std::string::npos) return s.substr(at);
    // Music is named relative to the music folder; tile sounds relative to sounds/.
    if (endswith(l, ".mp3") && l.size() > 4 && l[0] != '.' && l.find(' ') == std::string::npos)
        return "sounds/Music/" + s;
    if (l.rfind("terrain/", 0) == 0) return "sounds/" + s;
    // A bare wave name ("grass.wav") is joined to its folder elsewhere in the code:
    // it must exist in some folder under sounds.
    if (endswith(l, ".wav") && l.size() > 4 && l[0] != '.' && l.find('/') == std::string::npos &&
        l.find(' ') == std::string::npos)
        return "sounds/*/" + s;
    return "";
}

struct Wanted {
    std::string path;  ///< under the program folder, as the program writes it
    std::string where; ///< where it is named
};

/// Every file the program can ask for: the sound and music paths in the code, the
/// sounds of the job table, and the list the assets are made from.
std::vector<Wanted> wantedfiles() {
    std::vector<Wanted> out;
    for (const char* dir : {"shell", "ui", "presentation", "game", "online"}) {
        fs::path root = fs::path(sourcedir) / dir;
        if (!fs::exists(root)) continue;
        for (auto& e : fs::recursive_directory_iterator(root)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            for (const std::string& lit : literals(readfile(e.path().string()))) {
                std::string p = soundpath(lit);
                if (!p.empty()) out.push_back({p, fs::relative(e.path(), sourcedir).string()});
            }
        }
    }
    for (const tw::JobDef& j : tw::jobdefs) {
        if (!j.sound || !*j.sound) continue;
        for (const char* kind : {"take", "finish"})
            out.push_back({std::string("sounds/") + kind + "/" + j.sound + ".wav", std::string("job ") + j.name});
    }
    std::istringstream list(readfile(sourcedir + "/assets/sounds.list"));
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#' || line.find('|') == std::string::npos) continue;
        std::string p = line.substr(0, line.find('|'));
        p.erase(p.find_last_not_of(" \t") + 1);
        out.push_back({p, "assets/sounds.list"});
    }
    return out;
}

/// True when `path` (a file, a folder ending in "/", or the start of a file name)
/// exists under the program folder, each part matched without regard to case.
bool present(const std::string& path) {
    if (path.rfind("sounds/*/", 0) == 0) {
        std::string name = lower(path.substr(9));
        for (auto& e : fs::recursive_directory_iterator(gamedir + "/sounds"))
            if (lower(e.path().filename().string()) == name) return true;
        return false;
    }
    std::string full = gamedir + "/" + path;
    if (endswith(path, "/")) return fs::is_directory(tw::resolvepath(full));
    if (endswith(path, ".wav") || endswith(path, ".mp3") || endswith(path, ".png") || endswith(path, ".txt"))
        return tw::fileexists(full);
    // The start of a family of names, such as "terrain/tcrop" followed by a digit.
    fs::path dir = tw::resolvepath(fs::path(full).parent_path().string());
    std::string stem = lower(fs::path(full).filename().string());
    if (!fs::is_directory(dir)) return false;
    for (auto& e : fs::directory_iterator(dir))
        if (lower(e.path().filename().string()).rfind(stem, 0) == 0) return true;
    return false;
}

TEST(Assets, EveryFileTheProgramCanAskForIsBuilt) {
    std::vector<Wanted> wanted = wantedfiles();
    ASSERT_GT(wanted.size(), 300u) << "the job table or the asset list was not read";
    std::set<std::string> missing;
    for (const Wanted& w : wanted)
        if (!present(w.path)) missing.insert(w.path + "  (" + w.where + ")");
    std::string all;
    for (const std::string& m : missing) all += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " files missing under " << gamedir << ":" << all;
    // Four of each crop sound, since the game picks one of them at random.
    for (const char* crop : {"tcrop", "fcrop"})
        for (int d = 1; d <= 4; ++d)
            EXPECT_TRUE(tw::fileexists(gamedir + "/sounds/terrain/" + crop + std::to_string(d) + ".wav")) << crop << d;
}

// ---- wave files

struct Wave {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

bool readwave(const std::string& path, Wave& w) {
    std::string d = readfile(path);
    if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) return false;
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    for (size_t at = 12; at + 8 <= d.size();) {
        std::string id = d.substr(at, 4);
        uint32_t len = u32(at + 4);
        if (id == "fmt ") {
            if (u16(at + 8) != 1) return false; // PCM only
            w.channels = u16(at + 10);
            w.rate = int(u32(at + 12));
            w.bits = u16(at + 22);
        } else if (id == "data") {
            if (w.bits != 16) return false;
            size_t n = std::min<size_t>(len, d.size() - at - 8) / 2;
            w.samples.resize(n);
            for (size_t i = 0; i < n; ++i) w.samples[i] = int16_t(u16(at + 8 + 2 * i));
            return w.channels > 0 && w.rate > 0;
        }
        at += 8 + len + (len & 1);
    }
    return false;
}

TEST(Assets, EveryWaveIsAudiblePcmAndNoTwoCuesAreTheSame) {
    // The cues, tile sounds and voiced clips must each sound different; the job sounds
    // come in families and may repeat within one.
    std::set<std::string> listed;
    for (const Wanted& w : wantedfiles())
        if (w.where == "assets/sounds.list") listed.insert(lower(w.path));
    std::map<std::string, std::string> seen; // content -> first file
    int waves = 0;
    for (auto& e : fs::recursive_directory_iterator(gamedir + "/sounds")) {
        if (!e.is_regular_file() || !endswith(e.path().string(), ".wav")) continue;
        ++waves;
        std::string rel = fs::relative(e.path(), gamedir).string();
        Wave w;
        ASSERT_TRUE(readwave(e.path().string(), w)) << rel << " is not a 16-bit PCM wave file";
        double seconds = double(w.samples.size()) / w.channels / w.rate;
        int peak = 0;
        for (int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GE(seconds, 0.03) << rel;
        EXPECT_LE(seconds, 30.0) << rel;
        // Audible: the loudest sample is within 30 dB of full scale.
        EXPECT_GT(peak, 32767 / 32) << rel << " is nearly silent";
        if (!listed.count(lower(rel))) continue;
        auto [it, fresh] = seen.emplace(readfile(e.path().string()), rel);
        EXPECT_TRUE(fresh) << rel << " is the same sound as " << it->second;
    }
    EXPECT_GT(waves, 300);
    EXPECT_GT(seen.size(), 140u);
    // A job's take and finish sounds differ, so the ear can tell starting from finishing.
    for (const tw::JobDef& j : tw::jobdefs) {
        if (!j.sound || !*j.sound) continue;
        std::string take = tw::resolvepath(gamedir + "/sounds/take/" + j.sound + ".wav");
        std::string finish = tw::resolvepath(gamedir + "/sounds/finish/" + j.sound + ".wav");
        EXPECT_NE(readfile(take), readfile(finish)) << j.sound;
    }
}

// ---- music: MPEG audio frames counted to get the length

double mp3seconds(const std::string& path) {
    std::string d = readfile(path);
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    static const int kbps1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kbps2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    size_t at = 0;
    if (d.compare(0, 3, "ID3") == 0 && d.size() > 10)
        at = 10 + ((uint8_t(d[6]) << 21) | (uint8_t(d[7]) << 14) | (uint8_t(d[8]) << 7) | uint8_t(d[9]));
    double seconds = 0;
    bool first = true;
    while (at + 4 <= d.size()) {
        uint8_t b1 = d[at + 1], b2 = d[at + 2];
        if (uint8_t(d[at]) != 0xFF || (b1 & 0xE0) != 0xE0 || ((b1 >> 1) & 3) != 1) break; // layer III
        int version = (b1 >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        int v = version == 3 ? 0 : version == 2 ? 1 : 2;
        int ri = (b2 >> 2) & 3, bi = b2 >> 4;
        if (ri == 3 || bi == 0 || bi == 15) break;
        int rate = rates[v][ri], kbps = v == 0 ? kbps1[bi] : kbps2[bi];
        int samples = v == 0 ? 1152 : 576;
        size_t len = size_t(samples / 8 * kbps * 1000 / rate + ((b2 >> 1) & 1));
        // The first frame of a lame file is its info header, not audio.
        if (!(first && (d.find("Xing", at) < at + 64 || d.find("Info", at) < at + 64))) seconds += double(samples) / rate;
        first = false;
        at += len;
    }
    return seconds;
}

TEST(Assets, StoryAndTitleTracksLastAsLongAsTheirWaits) {
    struct Case { const char* file; double seconds; };
    for (auto c : {Case{"sounds/menu/title.mp3", 30}, Case{"sounds/menu/story1.mp3", 265},
                   Case{"sounds/menu/story2.mp3", 56}, Case{"sounds/menu/story3.mp3", 99},
                   Case{"sounds/menu/story4.mp3", 135}})
        EXPECT_NEAR(mp3seconds(tw::resolvepath(gamedir + "/" + c.file)), c.seconds, 0.5) << c.file;
    for (const char* loop : {"menu.mp3", "surface.mp3", "underground.mp3", "about.mp3"}) {
        double s = mp3seconds(tw::resolvepath(gamedir + "/sounds/Music/" + loop));
        EXPECT_GT(s, 15.0) << loop;
        EXPECT_LT(s, 120.0) << loop;
    }
}

// ---- pictures and texts

TEST(Assets, TileSheetHoldsSixByNineteenCellsOf72Pixels) {
    std::string d = readfile(tw::resolvepath(gamedir + "/pictures/tiles.png"));
    ASSERT_GT(d.size(), 24u);
    ASSERT_EQ(d.substr(1, 3), "PNG");
    ASSERT_EQ(d.substr(12, 4), "IHDR");
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 | uint8_t(d[at + 3]);
    };
    EXPECT_EQ(be32(16), 6u * 72u);
    EXPECT_EQ(be32(20), 19u * 72u);
    EXPECT_TRUE(tw::fileexists(gamedir + "/pictures/background.png"));
}

/// The pieces of an about topic as the menu reads them: blocks of lines separated by
/// blank lines.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line, piece;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += piece.empty() ? line : " " + line;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

TEST(Assets, AboutTopicsBeginAsTheMenuSaysWithTheirNumberOfPieces) {
    struct Case { int topic; size_t pieces; const char* begins; };
    const Case cases[] = {
        {1, 1, "Tidewrack 2 is primarilly about managing plots of land where you complete tasks to collect resources."},
        {2, 1, "Your plot of land is a 10 by 10 grid of tiles, which you can move through using the arrow keys or number row."},
        {3, 1, "One of the first goals you should set for yourself, is to increase how many workers you have."},
        {4, 1, "Tidewrack 2 has a long list of foods, so things are kept simple with a single thing called food energy."},
        {5, 1, "From time to time you are going to need more coins to purchase things from the kingdom."},
        {6, 1, "Eventually you will have mined everything valuable out of the ground, built up a large collection of buildings, and tilled large areas of farmland."},
        {7, 1, "Goblins still occupy these lands, though their numbers are rather small following the war."},
        {8, 1, "When playing multiplayer, the game server runs a 1 week cycle from Sunday morning until Saturday night."},
        {9, 2, "To players who have not played through Tidewrack 1, or who played too long ago to remember, here is a very short summary of the story."},
        {10, 17, "Tidewrack 1 ends with the following story (spoiler alert)..."},
    };
    for (const Case& c : cases) {
        std::string path = gamedir + "/texts/about" + std::to_string(c.topic) + ".txt";
        ASSERT_TRUE(tw::fileexists(path)) << path;
        std::vector<std::string> p = pieces(readfile(tw::resolvepath(path)));
        EXPECT_EQ(p.size(), c.pieces) << "topic " << c.topic;
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p[0].rfind(c.begins, 0), 0u) << "topic " << c.topic << " begins: " << p[0].substr(0, 80);
    }
}

} // namespace
