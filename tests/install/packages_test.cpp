// The two Debian packages made from this build (packaging/debs.sh): lintian finds
// nothing in either; the server's package needs none of the game's sound, window,
// speech or braille libraries, installs its unit without starting it, and its postinst,
// run in a throw-away root with the system's tools stood in for, makes the system user
// and the world's folder 0700; the game runs from /usr/games and finds its sounds; and
// the server, unpacked with the game, offers the game in a browser at /play by itself.

#include "textfiles.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

/// The whole answer to a GET of `target` on 127.0.0.1:`port` (status line, headers, body).
std::string get(int port, const std::string& target, const std::string& extra = "") {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval t{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    std::string all;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
        [[maybe_unused]] ssize_t w = write(fd, req.data(), req.size());
        char buf[65536];
        for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;) all.append(buf, size_t(r));
    }
    close(fd);
    return all;
}

/// Both packages unpacked into one root: the server, started from /usr/games with no
/// option about the web, offers the game in a browser at /play, its sounds included.
void serveroffersthegameinabrowser(const Debs& d) {
    const fs::path root = d.folder / "both-root";
    run("dpkg-deb -x " + q(d.game) + " " + q(root) + " && dpkg-deb -x " + q(d.server) + " " + q(root));
    ASSERT_TRUE(fs::is_regular_file(root / "usr/share/games/tidewrack/web/tidewrack.wasm"))
        << "the web client is built by scripts/web.sh before the packages";
    fs::create_directories(d.folder / "world");
    FILE* p = popen(("echo $$; exec " + q(root / "usr/games/tidewrack-server") + " --data " + q(d.folder / "world") +
                     " --host 127.0.0.1 --service-port 0 --game-port 0 --quick-hash 2>/dev/null")
                        .c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    int pid = 0, port = 0;
    if (fgets(line, sizeof line, p)) pid = std::atoi(line);
    if (fgets(line, sizeof line, p)) std::sscanf(line, "listening service 127.0.0.1:%d", &port);
    EXPECT_GT(port, 0) << line;
    if (port > 0) {
        const std::string page = get(port, "/play/");
        EXPECT_TRUE(has(page, "HTTP/1.1 200") && has(page, "role=\"application\"")) << page.substr(0, 300);
        EXPECT_TRUE(has(get(port, "/play/tidewrack.wasm"), "Content-Type: application/wasm"));
        // Its compressed copy came through the package as new as the program itself.
        EXPECT_TRUE(has(get(port, "/play/tidewrack.wasm", "Accept-Encoding: gzip\r\n"), "Content-Encoding: gzip"));
        EXPECT_TRUE(has(get(port, "/play/data/sounds/menu/arrowH.wav"), "HTTP/1.1 200"));
        EXPECT_TRUE(has(get(port, "/play/data/manifest.txt"), "sounds/menu/arrowH.wav"));
    }
    if (pid > 0) kill(pid, SIGKILL);
    pclose(p);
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
    {
        SCOPED_TRACE("TheInstalledServerOffersTheGameInABrowser");
        serveroffersthegameinabrowser(d);
    }
}
