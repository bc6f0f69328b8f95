// The two Debian packages made from this build (packaging/debs.sh): lintian finds
// nothing in either; the server's package needs none of the game's sound, window,
// speech or braille libraries, installs its unit without starting it, and its postinst,
// run in a throw-away root with the system's tools stood in for, makes the system user
// and the world's folder 0700; the game runs from /usr/games and finds its sounds.

#include "textfiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using twtest::readfile;

namespace {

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

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// The two packages, made in a folder removed at the end.
struct Debs {
    fs::path folder, game, server;
    std::string output;
    Debs() {
        folder = fs::temp_directory_path() / ("tw-debs-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        output = run("bash " + q(fs::path(TW_SOURCE_DIR) / "packaging/debs.sh") + " " + q(TW_BINARY_DIR) + " " +
                     q(folder / "out"));
        std::error_code ec;
        for (auto& e : fs::directory_iterator(folder / "out", ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("tidewrack-server_", 0) == 0) server = e.path();
            else if (name.rfind("tidewrack_", 0) == 0) game = e.path();
        }
    }
    ~Debs() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void lintianfindsnothing(const Debs& d) {
    ASSERT_EQ(::system("command -v lintian >/dev/null"), 0) << "lintian is missing: scripts/setup.sh installs it";
    // As root (CI runs so) lintian says it had better not be, unless told it may.
    const std::string out = run(std::string("lintian ") + (::geteuid() == 0 ? "--allow-root " : "") + q(d.game) + " " +
                                q(d.server));
    EXPECT_EQ(out, "");
}

void serverlinksnoneofthegames(const Debs& d) {
    const std::string depends = run("dpkg-deb -f " + q(d.server) + " Depends");
    EXPECT_TRUE(has(depends, "libsqlite3")) << depends;
    EXPECT_TRUE(has(depends, "adduser")) << depends;
    const fs::path root = d.folder / "server-root";
    run("dpkg-deb -x " + q(d.server) + " " + q(root));
    const std::string linked = run("readelf -d " + q(root / "usr/games/tidewrack-server") + " | grep NEEDED");
    EXPECT_TRUE(has(linked, "libsqlite3")) << linked;
    for (const char* lib : {"SDL", "speechd", "espeak", "brlapi", "asound", "pulse", "X11", "curl"}) {
        EXPECT_FALSE(has(depends, lib)) << lib << " in " << depends;
        EXPECT_FALSE(has(linked, lib)) << lib << " in " << linked;
    }
    const std::string gamedepends = run("dpkg-deb -f " + q(d.game) + " Depends");
    EXPECT_TRUE(has(gamedepends, "libsdl2")) << gamedepends;
}

void serverunit(const Debs& d) {
    const std::string files = run("dpkg-deb -c " + q(d.server));
    for (const char* f : {"./usr/games/tidewrack-server", "./lib/systemd/system/tidewrack-server.service",
                          "./usr/share/man/man6/tidewrack-server.6.gz", "./usr/share/doc/tidewrack-server/copyright",
                          "./usr/share/doc/tidewrack-server/changelog.gz"})
        EXPECT_TRUE(has(files, std::string(f) + "\n")) << f << " missing from\n" << files;
    EXPECT_FALSE(has(files, "./var/")) << "the world's folder is made by the postinst, for the server's user";

    const fs::path root = d.folder / "unit-root";
    run("dpkg-deb -x " + q(d.server) + " " + q(root));
    const std::string unit = readfile(root / "lib/systemd/system/tidewrack-server.service");
    for (const char* line : {"\nExecStart=/usr/games/tidewrack-server --data /var/lib/tidewrack-server\n",
                             "\nUser=tidewrack-server\n", "\nStateDirectory=tidewrack-server\n",
                             "\nStateDirectoryMode=0700\n", "\nNoNewPrivileges=yes\n", "\nProtectSystem=strict\n",
                             "\nProtectHome=yes\n", "\nPrivateTmp=yes\n", "\nPrivateDevices=yes\n",
                             "\nCapabilityBoundingSet=\n", "\nSystemCallFilter=@system-service\n",
                             "\nRestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n", "\nWantedBy=multi-user.target\n"})
        EXPECT_TRUE(has(unit, line)) << line;

    const fs::path control = d.folder / "control";
    run("dpkg-deb -e " + q(d.server) + " " + q(control));
    // Its commands, without the comments (which tell the host how to start it).
    std::string code;
    std::istringstream postinst(readfile(control / "postinst"));
    for (std::string l; std::getline(postinst, l);)
        if (l.find_first_not_of(' ') == std::string::npos || l[l.find_first_not_of(' ')] != '#') code += l + "\n";
    EXPECT_FALSE(has(code, "enable")) << code;
    EXPECT_FALSE(has(code, "start")) << code;
}

// The postinst in a throw-away root ($DPKG_ROOT, as dpkg --root gives it), with
// getent, adduser, chown and systemctl stood in for by scripts that write down how
// they were called.
void serverpostinst(const Debs& d) {
    const fs::path control = d.folder / "control-postinst";
    run("dpkg-deb -e " + q(d.server) + " " + q(control));
    const fs::path root = d.folder / "root", bin = d.folder / "stubs", calls = d.folder / "calls";
    fs::create_directories(root);
    fs::create_directories(bin);
    auto stub = [&](const char* name, const std::string& body) {
        std::ofstream(bin / name) << "#!/bin/sh\necho \"" << name << " $*\" >>" << q(calls) << "\n" << body << "\n";
        fs::permissions(bin / name, fs::perms::owner_all);
    };
    stub("getent", "[ -f " + q(d.folder / "user-made") + " ]");
    stub("adduser", "touch " + q(d.folder / "user-made"));
    stub("chown", "");
    stub("systemctl", "");
    const std::string env = "env DPKG_ROOT=" + q(root) + " PATH=" + q(bin) + ":/usr/bin:/bin ";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first install" : "upgrade");
        fs::remove(calls);
        const std::string out = run(env + "sh " + q(control / "postinst") + " configure && echo CONFIGURED");
        ASSERT_TRUE(has(out, "CONFIGURED")) << out;
        const std::string said = readfile(calls);
        EXPECT_EQ(has(said, "adduser --system --group"), round == 0) << said;
        EXPECT_TRUE(has(said, "tidewrack-server\n")) << said;
        EXPECT_TRUE(has(said, "chown tidewrack-server:tidewrack-server " + (root / "var/lib/tidewrack-server").string()))
            << said;
        struct stat st {};
        ASSERT_EQ(::stat((root / "var/lib/tidewrack-server").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(has(said, "enable")) << said;
        EXPECT_FALSE(has(said, " start")) << said;
    }
}

// Unpacked, the game runs from /usr/games and plays its sounds from
// /usr/share/games/tidewrack, with the player's files in the XDG folder.
void gamerunsfromusrgames(const Debs& d) {
    const std::string files = run("dpkg-deb -c " + q(d.game));
    for (const char* f : {"./usr/games/tidewrack", "./usr/share/games/tidewrack/sounds/menu/arrowH.wav",
                          "./usr/share/man/man6/tidewrack.6.gz", "./usr/share/doc/tidewrack/copyright",
                          "./usr/share/applications/tidewrack.desktop"})
        EXPECT_TRUE(has(files, std::string(f) + "\n")) << f;
    const fs::path root = d.folder / "game-root";
    run("dpkg-deb -x " + q(d.game) + " " + q(root));
    std::ofstream(d.folder / "quit.script") << "seed 1\nkey 32 0\n";
    const std::string out = run("env HOME=" + q(d.folder / "home") + " XDG_DATA_HOME= " + q(root / "usr/games/tidewrack") +
                                " --headless --script " + q(d.folder / "quit.script"));
    EXPECT_TRUE(has(out, "\nmusic sounds/Music/menu.mp3 ")) << out;
    EXPECT_FALSE(has(out, "File is missing")) << out;
    EXPECT_TRUE(fs::is_directory(d.folder / "home/.local/share/tidewrack")) << out;
}

} // namespace

// Making the packages takes a while: one test makes them and looks at every side.
TEST(Packages, BothAsDebianShipsAGameWithItsServer) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the packages are made from the normal build";
#endif
    Debs d;
    ASSERT_TRUE(fs::is_regular_file(d.game)) << d.output;
    ASSERT_TRUE(fs::is_regular_file(d.server)) << d.output;
    {
        SCOPED_TRACE("LintianFindsNothing");
        lintianfindsnothing(d);
    }
    {
        SCOPED_TRACE("TheServersPackageNeedsNoneOfTheGamesLibraries");
        serverlinksnoneofthegames(d);
    }
    {
        SCOPED_TRACE("TheServersUnitRunsAsItsOwnUserAndIsNotStartedByTheInstall");
        serverunit(d);
    }
    {
        SCOPED_TRACE("ThePostinstMakesTheUserAndTheWorldsFolder");
        serverpostinst(d);
    }
    {
        SCOPED_TRACE("TheGameRunsFromUsrGames");
        gamerunsfromusrgames(d);
    }
}
