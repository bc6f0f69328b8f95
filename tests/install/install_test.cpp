// The game installed as a Linux program: `cmake --install` into a temporary prefix puts
// every file in its place, and the installed program, run headless, reads its sounds
// from PREFIX/share/tidewrack and keeps the player's files in the XDG data folder (or
// the folder given with --dir), writing nothing under the prefix.

#include "shell/folders.h"
#include "textfiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using twtest::readfile;

namespace {

/// A fresh folder for one test, removed when the test ends.
struct TempDir {
    fs::path path;
    TempDir() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("tw-install-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

/// Runs a shell command and returns what it printed (standard error too).
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

bool install(const fs::path& prefix, std::string& output) {
    output = run(std::string("'") + TW_CMAKE_COMMAND + "' --install '" + TW_BINARY_DIR + "' --prefix " +
                 quoted(prefix) + " && echo INSTALLED");
    return output.find("INSTALLED") != std::string::npos;
}

std::set<std::string> filesunder(const fs::path& root) {
    std::set<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root)) files.insert(fs::relative(e.path(), root).string());
    return files;
}

/// Skips the title, changes a setting (End: the menu voice, stored at once), loads the
/// saved game "farm" and saves it again as "my farm".
const char* script = "seed 1\n"
                     "key 32 0\n"
                     "key 35 0\n"
                     "key 40 0\nkey 40 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer farm\n"
                     "key 27 0\nkey 40 0\nkey 40 0\nkey 13 0\nanswer my farm\n";

/// What the player brings: a saved game and a language file.
void playerfiles(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(fs::path(TW_SOURCE_DIR) / "tests/scripts/jobmenus/farm.game", folder / "farm");
    std::ofstream(folder / "language.txt") << "Test\nGame saved.\nThe game is saved.\n";
}

} // namespace

TEST(Folders, InstalledOnlyInABinFolderWithTheGamesFilesBeside) {
    TempDir t;
    fs::create_directories(t.path / "usr/bin");
    fs::create_directories(t.path / "usr/share/tidewrack/sounds");
    fs::create_directories(t.path / "opt/bin");
    fs::create_directories(t.path / "build/game/sounds");
    fs::create_directories(t.path / "deb/usr/games");
    fs::create_directories(t.path / "deb/usr/share/games/tidewrack/sounds");
    EXPECT_EQ(tw::installeddata((t.path / "usr/bin").string()), (t.path / "usr/share/tidewrack").string());
    EXPECT_EQ(tw::installeddata((t.path / "deb/usr/games").string()), (t.path / "deb/usr/share/games/tidewrack").string());
    EXPECT_EQ(tw::installeddata((t.path / "usr/games").string()), std::nullopt); // no share/games/tidewrack
    EXPECT_EQ(tw::installeddata((t.path / "usr/bin/").string()), (t.path / "usr/share/tidewrack").string());
    EXPECT_EQ(tw::installeddata((t.path / "opt/bin").string()), std::nullopt); // no share/tidewrack
    EXPECT_EQ(tw::installeddata((t.path / "build/game").string()), std::nullopt);

    tw::Folders build = tw::findfolders((t.path / "build/game").string());
    EXPECT_FALSE(build.installed);
    EXPECT_EQ(build.user, build.data);
}

TEST(Folders, PlayersFolderFollowsXdgDataHome) {
    struct Case {
        const char *xdg, *home, *want;
    };
    for (auto c : {Case{"/x/data", "/home/ann", "/x/data/tidewrack"}, Case{"/x/data/", "/home/ann", "/x/data/tidewrack"},
                   Case{nullptr, "/home/ann", "/home/ann/.local/share/tidewrack"},
                   Case{"", "/home/ann/", "/home/ann/.local/share/tidewrack"},
                   // A relative XDG_DATA_HOME is not to be used.
                   Case{"rel/data", "/home/ann", "/home/ann/.local/share/tidewrack"}})
        EXPECT_EQ(tw::xdguserfolder(c.xdg, c.home), c.want) << (c.xdg ? c.xdg : "(unset)");
    // Without HOME the account's own home folder stands in.
    EXPECT_NE(tw::xdguserfolder(nullptr, nullptr), "");
}

TEST(Folders, MakesTheMissingFoldersForItsOwnerOnly) {
    TempDir t;
    std::string error;
    ASSERT_TRUE(tw::makefolder((t.path / "a/b/tidewrack").string(), error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat((t.path / "a/b/tidewrack").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(tw::makefolder((t.path / "a/b/tidewrack").string(), error)); // already there
    std::ofstream(t.path / "file") << "x";
    EXPECT_FALSE(tw::makefolder((t.path / "file/tidewrack").string(), error));
    EXPECT_NE(error.find("file"), std::string::npos) << error;
}

TEST(Install, PutsEachFileInItsPlace) {
    TempDir t;
    std::string output;
    ASSERT_TRUE(install(t.path / "prefix", output)) << output;
    const fs::path p = t.path / "prefix";
    for (const char* f : {"bin/tidewrack", "share/tidewrack/sounds/menu/arrowH.wav",
                          "share/tidewrack/sounds/Music/menu.mp3", "share/tidewrack/sounds/menu/title.mp3",
                          "share/tidewrack/pictures/tiles.png", "share/tidewrack/texts/about1.txt",
                          "share/tidewrack/user agreement.txt",
                          "share/applications/tidewrack.desktop", "share/icons/hicolor/scalable/apps/tidewrack.svg",
                          "share/metainfo/tidewrack.metainfo.xml", "share/doc/tidewrack/copyright"})
        EXPECT_TRUE(fs::is_regular_file(p / f)) << f;
    EXPECT_EQ(::access((p / "bin/tidewrack").c_str(), X_OK), 0);
    // Nothing the player writes comes with the game.
    for (const char* f : {"progress.ini", "debuglog.txt", "language.txt"})
        EXPECT_FALSE(fs::exists(p / "share/tidewrack" / f)) << f;

    std::string desktop = readfile(p / "share/applications/tidewrack.desktop");
    for (const char* line : {"[Desktop Entry]", "\nType=Application\n", "\nExec=tidewrack\n", "\nIcon=tidewrack\n",
                             "\nTerminal=false\n", "\nCategories=Game;"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;

    // The server and its example unit come with it once the server is built.
    if (fs::exists(fs::path(TW_BINARY_DIR) / "server/tidewrack-server")) {
        EXPECT_TRUE(fs::is_regular_file(p / "bin/tidewrack-server"));
        std::string unit = readfile(p / "share/doc/tidewrack/examples/tidewrack-server.service");
        EXPECT_NE(unit.find("ExecStart=" + fs::absolute(p / "bin/tidewrack-server").string()), std::string::npos)
            << unit;
    }
}

TEST(Install, InstalledGameKeepsThePlayersFilesInTheXdgFolder) {
    TempDir t;
    std::string output;
    ASSERT_TRUE(install(t.path / "prefix", output)) << output;
    const fs::path prefix = t.path / "prefix";
    const std::set<std::string> installed = filesunder(prefix);
    std::ofstream(t.path / "play.script") << script;

    struct Case {
        const char* name;
        std::string env;     ///< the environment of the run
        std::string options; ///< options after the script
        fs::path folder;     ///< where the player's files must land
    };
    const fs::path home = t.path / "home", xdg = t.path / "xdg", dir = t.path / "dir";
    for (const Case& c :
         {Case{"HOME only", "env -u XDG_DATA_HOME HOME=" + quoted(home), "", home / ".local/share/tidewrack"},
          Case{"XDG_DATA_HOME", "env HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(xdg), "", xdg / "tidewrack"},
          // --dir is the whole program folder: the game's files and the player's.
          Case{"--dir", "env HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(xdg),
               " --dir " + quoted(dir), dir}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::remove_all(xdg);
        fs::remove_all(dir);
        // The player's folder is made on the first start; the files are put in for the run.
        if (c.options.empty()) {
            std::string first = run(c.env + " " + quoted(prefix / "bin/tidewrack") + " --headless --script /dev/null");
            ASSERT_TRUE(fs::is_directory(c.folder)) << first;
            struct stat st {};
            ::stat(c.folder.c_str(), &st);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            fs::create_directories(dir);
            fs::create_directory_symlink(prefix / "share/tidewrack/sounds", dir / "sounds");
        }
        playerfiles(c.folder);

        std::string out = run("cd " + quoted(t.path) + " && " + c.env + " " + quoted(prefix / "bin/tidewrack") +
                              " --headless --script play.script" + c.options);
        // The sounds came from the installed game: the menu's clips and music were found.
        EXPECT_NE(out.find("\nmusic sounds/Music/menu.mp3 "), std::string::npos) << out;
        EXPECT_EQ(out.find("File is missing"), std::string::npos) << out;
        // The language file was the player's, and the game was saved in the player's folder.
        EXPECT_NE(out.find("say 0 The game is saved."), std::string::npos) << out;
        EXPECT_TRUE(fs::is_regular_file(c.folder / "my farm")) << out;
        EXPECT_NE(readfile(c.folder / "progress.ini").find("\r\n"), std::string::npos);
        EXPECT_NE(readfile(c.folder / "debuglog.txt").find("Loading language file"), std::string::npos);
        // Nothing was written under the prefix, nor in the folder the program was run from.
        EXPECT_EQ(filesunder(prefix), installed);
        EXPECT_FALSE(fs::exists(t.path / "progress.ini"));
    }
    // The last run, with --dir, made neither of the other folders.
    EXPECT_FALSE(fs::exists(xdg));
    EXPECT_FALSE(fs::exists(home));
}

// Run from where it was built (no share/tidewrack beside it), the program keeps the
// player's files beside itself, as it always has.
TEST(Install, BuiltGameKeepsThePlayersFilesBesideIt) {
    TempDir t;
    fs::create_directories(t.path / "game");
    fs::copy_file(TW_GAME_BIN, t.path / "game/tidewrack");
    fs::permissions(t.path / "game/tidewrack", fs::perms::owner_all, fs::perm_options::add);
    fs::create_directory_symlink(fs::path(TW_BINARY_DIR) / "game/sounds", t.path / "game/sounds");
    playerfiles(t.path / "game");
    std::ofstream(t.path / "play.script") << script;
    std::string out = run("env HOME=" + quoted(t.path / "home") + " XDG_DATA_HOME=" + quoted(t.path / "xdg") + " " +
                          quoted(t.path / "game/tidewrack") + " --headless --script " + quoted(t.path / "play.script"));
    EXPECT_NE(out.find("say 0 The game is saved."), std::string::npos) << out;
    for (const char* f : {"my farm", "progress.ini", "debuglog.txt"})
        EXPECT_TRUE(fs::is_regular_file(t.path / "game" / f)) << f;
    EXPECT_FALSE(fs::exists(t.path / "home"));
    EXPECT_FALSE(fs::exists(t.path / "xdg"));
}
