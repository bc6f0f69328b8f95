// Typing into the game's input boxes with the real speech-dispatcher as its voice. The
// test starts a speech server of its own on a private socket, with its own configuration,
// log and home folders and espeak-ng playing into libao's null output (no sound card
// needed), then drives the real program through the X display: it types a line with
// blanks and other awkward characters into the account name box and reads in the
// server's log that every echo was taken and that the game still speaks through the
// server afterwards, not with its built-in voice.
//
// Runs under the test suite's X display (xvfb-run) and is skipped without one or without
// speech-dispatcher. It types into the display, so ctest runs it alone.

#include <gtest/gtest.h>

#include "xsession.h"

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

namespace {

const char* speechdbin = "/usr/bin/speech-dispatcher";

bool within(double seconds, const std::function<bool()>& done) {
    auto end = clk::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (clk::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string readfile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writefile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

/// Ends a child process (and everything in its process group) and waits for it: asked
/// first, then forced.
void endgroup(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 60; ++i) {
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || r < 0) { // ended now, or reaped already
            kill(-pid, SIGKILL); // its output modules, should any be left
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

/// speech-dispatcher on a socket of its own in `folder`, logging everything it is sent.
class SpeechServer {
public:
    explicit SpeechServer(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder / "conf/modules");
        fs::create_directories(folder / "log");
        fs::create_directories(folder / "home");
        // Level 5 logs every line a client sends. The synthesis comes back to the server,
        // which plays it through libao; libao's null driver plays into nothing.
        writefile(folder / "conf/speechd.conf", "LogLevel 5\n"
                                                "AudioOutputMethod \"libao\"\n"
                                                "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                                                "DefaultModule espeak-ng\n");
        writefile(folder / "conf/modules/espeak-ng.conf", "EspeakIndexing 1\n");
        writefile(folder / "home/.libao", "default_driver=null\nquiet\n");
        socket_ = (folder / "sock").string();
        std::string conf = (folder / "conf").string(), log = (folder / "log").string();
        std::string pidfile = (folder / "pid").string(), out = (folder / "out.txt").string();
        std::string home = (folder / "home").string();
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(out.c_str(), "a", stderr)) _exit(126);
            // -t: it ends by itself a while after its last client, should this test die.
            execl(speechdbin, speechdbin, "-s", "-t", "60", "-l", "5", "-C", conf.c_str(), "-L", log.c_str(), "-c",
                  "unix_socket", "-S", socket_.c_str(), "-P", pidfile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid_, pid_);
    }
    ~SpeechServer() { endgroup(pid_); }
    SpeechServer(const SpeechServer&) = delete;
    SpeechServer& operator=(const SpeechServer&) = delete;

    bool ready(double seconds) {
        return within(seconds, [&] { return fs::exists(socket_); });
    }
    std::string address() const { return "unix_socket:" + socket_; }
    std::string log() const { return readfile(folder_ / "log/speech-dispatcher.log"); }
    std::string output() const { return readfile(folder_ / "out.txt"); }

private:
    fs::path folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

/// Settings with the menus spoken by the voice (not recorded clips).
const char* synthmenus = " 0\r\n 5\r\n\r\n\r\n 2\r\n 0\r\n 2\r\n 85\r\n 2\r\n 0\r\n";
/// Settings with the recorded menu clips.
const char* voicedmenus = " 0\r\n 5\r\n\r\n\r\n 2\r\n 0\r\n 0\r\n 85\r\n 2\r\n 0\r\n";

/// The game on a program folder of its own, speaking through the given speech server.
class Game {
public:
    Game(const fs::path& folder, const std::string& speechd, const char* progress = synthmenus,
         const char* audiodriver = "dummy")
        : folder_(folder) {
        fs::path src = fs::path(TW_GAME_BIN).parent_path();
        fs::create_directories(folder);
        for (const char* sub : {"sounds", "pictures", "texts"})
            if (fs::exists(src / sub)) fs::create_directory_symlink(src / sub, folder / sub);
        writefile(folder / "progress.ini", progress);
        std::string err = (folder / "stderr.txt").string(), dir = folder.string();
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            setenv("SPEECHD_ADDRESS", speechd.c_str(), 1);
            setenv("SDL_AUDIODRIVER", audiodriver, 1);
            setenv("TW_BRAILLE", "none", 1);
            unsetenv("TW_VOICE");
            unsetenv("SDL_VIDEODRIVER");
            if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(126);
            execl(TW_GAME_BIN, TW_GAME_BIN, "--dir", dir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid_, pid_);
    }
    ~Game() { endgroup(pid_); }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    pid_t pid() const { return pid_; }
    std::string said() const { return readfile(folder_ / "stderr.txt"); }

private:
    fs::path folder_;
    pid_t pid_ = -1;
};

class SpeechdTyping : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
        if (access(speechdbin, X_OK) != 0) GTEST_SKIP() << "speech-dispatcher is not installed";
        x = std::make_unique<twtest::XSession>();
        if (!x->ok()) GTEST_SKIP() << "no X display with the XTEST extension";
        folder = fs::temp_directory_path() / ("tw-speechd-" + std::to_string(getpid()));
        fs::remove_all(folder);
        server = std::make_unique<SpeechServer>(folder / "speechd");
        ASSERT_TRUE(server->ready(20)) << "speech-dispatcher did not start:\n" << server->output();
    }
    void TearDown() override {
        game.reset();
        server.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    /// The server's log from `from` on.
    std::string logsince(size_t from) {
        std::string l = server->log();
        return from < l.size() ? l.substr(from) : std::string();
    }
    /// Waits until the log holds `what` after `from`.
    bool heard(size_t from, const std::string& what, double seconds = 10) {
        return within(seconds, [&] { return logsince(from).find(what) != std::string::npos; });
    }
    /// Presses a key and waits until the game has said something new through the server
    /// (the server's answer to a whole text).
    bool press(const char* key, const std::string& expect = "OK MESSAGE QUEUED") {
        size_t from = server->log().size();
        x->tap(window, key);
        return heard(from, expect);
    }
    std::string context() { return "\nthe game said:\n" + game->said() + "\nthe server's log:\n" + lastlines(); }
    std::string lastlines() {
        std::string l = server->log();
        std::string out;
        size_t at = 0;
        while ((at = l.find("DATA:|", at)) != std::string::npos) {
            size_t end = l.find('|', at + 6);
            out += l.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
            at += 6;
        }
        return out.size() > 3000 ? out.substr(out.size() - 3000) : out;
    }

    std::unique_ptr<twtest::XSession> x;
    fs::path folder;
    std::unique_ptr<SpeechServer> server;
    std::unique_ptr<Game> game;
    Window window = 0;
};

} // namespace

TEST_F(SpeechdTyping, BlanksAndOtherAwkwardCharactersKeepTheSpeechServerAsTheVoice) {
    // The menus spoken by the voice, so that every step shows in the server's log.
    game = std::make_unique<Game>(folder / "game", server->address());
    ASSERT_TRUE(within(30, [&] { return (window = x->windowof(game->pid())) != 0; }))
        << "no window appeared" << context();

    // Space ends the title wait (a Space that comes before the wait listens is tried again).
    bool welcomed = false;
    for (int i = 0; i < 6 && !welcomed; ++i) welcomed = press("space", "DATA:|Welcome to Tidewrack 2");
    ASSERT_TRUE(welcomed) << "no welcome through speech-dispatcher" << context();

    // Main menu: Enter goes to "Multiplayer game", Enter opens it; Down until the account
    // name item, whose Enter opens its input box.
    ASSERT_TRUE(press("Return", "DATA:|Multiplayer game")) << context();
    ASSERT_TRUE(press("Return")) << context();
    bool found = false;
    for (int i = 0; i < 10 && !found; ++i) {
        size_t from = server->log().size();
        x->tap(window, "Down");
        if (!heard(from, "OK MESSAGE QUEUED")) continue;
        std::string l = logsince(from);
        found = l.find("DATA:|Account name") != std::string::npos || l.find("DATA:|No accountname") != std::string::npos;
    }
    ASSERT_TRUE(found) << "no account name item in the multiplayer menu" << context();
    ASSERT_TRUE(press("Return")) << "the input box was not announced" << context();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The line: each character's echo must reach the server in a form it takes.
    struct Typed {
        KeySym key;
        const char* echo; ///< as the server's log shows the command
    } line[] = {
        {XK_a, "CHAR a"},      {XK_space, "CHAR space"}, {XK_b, "CHAR b"},       {XK_period, "CHAR ."},
        {XK_space, "CHAR space"}, {XK_backslash, "CHAR \\"}, {XK_ccedilla, "CHAR \xc3\xa7"},
        {XK_EuroSign, "CHAR \xe2\x82\xac"}, {XK_space, "CHAR space"}, {XK_c, "CHAR c"},
    };
    for (const Typed& t : line) {
        size_t from = server->log().size();
        ASSERT_TRUE(x->type(window, t.key)) << "no key for " << t.echo;
        EXPECT_TRUE(heard(from, std::string("DATA:|") + t.echo + "\r\n", 10))
            << "the echo \"" << t.echo << "\" did not reach the server" << context();
    }
    x->giveback();
    // Deleting the last character names it.
    ASSERT_TRUE(press("BackSpace", "DATA:|CHAR c\r\n")) << context();

    // After the line, the game still speaks through the server: the answer's reply and
    // the next menu item are texts the server receives.
    size_t after = server->log().size();
    x->tap(window, "Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(press("Down")) << "the game no longer speaks through speech-dispatcher" << context();
    EXPECT_NE(logsince(after).find("230 OK RECEIVING DATA"), std::string::npos) << context();
    EXPECT_EQ(game->said().find("the connection is lost"), std::string::npos) << game->said();
    EXPECT_EQ(game->said().find("refused"), std::string::npos) << game->said();

    x->close(window);
    EXPECT_TRUE(within(20, [&] { return waitpid(game->pid(), nullptr, WNOHANG) == game->pid(); }))
        << "the program did not end when its window was closed";
}

TEST_F(SpeechdTyping, WithNoSoundOutputThePlayerHearsWhyAndTheVoiceGoesOn) {
    // An audio driver that cannot open: the player hears what is missing, with SDL's
    // reason, and plays on by the voice, whose speech server plays itself. Under voiced
    // menus too: the clips cannot play, so the voice says the items.
    game = std::make_unique<Game>(folder / "game", server->address(), voicedmenus, "nosuchdriver");
    ASSERT_TRUE(within(30, [&] { return (window = x->windowof(game->pid())) != 0; }))
        << "no window appeared" << context();
    ASSERT_TRUE(heard(0, "DATA:|No audio output could be opened (", 20)) << context();
    std::string l = server->log();
    size_t at = l.find("DATA:|No audio output could be opened (") + 39;
    std::string why = l.substr(at, l.find(")", at) - at);
    EXPECT_NE(why.find("nosuchdriver"), std::string::npos) << "SDL's reason: " << why;
    EXPECT_EQ(l.find("rigtest"), std::string::npos);

    // Enter closes the message; no silent title wait: the welcome follows at once.
    ASSERT_TRUE(press("Return", "DATA:|Welcome to Tidewrack 2")) << context();
    ASSERT_TRUE(press("Down", "DATA:|Multiplayer game")) << context();
    ASSERT_TRUE(press("Down", "DATA:|New game")) << context();

    x->close(window);
    EXPECT_TRUE(within(20, [&] { return waitpid(game->pid(), nullptr, WNOHANG) == game->pid(); }))
        << "the program did not end when its window was closed";
}
