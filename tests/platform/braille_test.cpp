// Braille through a real BRLTTY, started by the test with its TTY driver writing to a
// pseudo-terminal the test reads: every shown window appears there as text (and as
// braille cells), and keys typed into the terminal are the display's keys (the arrows
// pan). No braille hardware is needed.

#include "fixtures.h"
#include "platform/brlapi/braille.h"
#include "platform/sdl/sdlplatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using tw::BrailleDisplay;

namespace {

constexpr const char* brlttybinary = "/usr/sbin/brltty";

/// BRLTTY on a display of `columns` cells, its API on a host of its own with no
/// authorisation; ends with the object.
class Brltty {
public:
    explicit Brltty(int columns, int number) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        std::string slave = ptsname(master_);
        // A local socket as root; otherwise BrlAPI over loopback TCP (port 4101 + N).
        host_ = (geteuid() == 0 ? ":" : "127.0.0.1:") + std::to_string(number);
        dir_ = fs::temp_directory_path() / ("tw-brltty-" + std::to_string(getpid()) + "-" + std::to_string(number));
        fs::create_directories(dir_);
        std::string api = "host=" + host_ + ",auth=none";
        std::string params = "lines=1,columns=" + std::to_string(columns) + ",term=vt100";
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            execl(brlttybinary, "brltty", "-n", "-q", "-b", "tt", "-d", slave.c_str(), "-x", "no", "-s", "no", "-A",
                  api.c_str(), "-B", params.c_str(), "-f", "/dev/null", "-P", (dir_ / "pid").c_str(), "-W",
                  dir_.c_str(), "-U", dir_.c_str(), (char*)nullptr);
            _exit(127);
        }
    }
    ~Brltty() {
        stop();
        if (master_ >= 0) close(master_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    bool started() const { return pid_ > 0; }
    std::string host() const { return host_; }
    /// Reads what the display shows until `text` appears in it (true), or 10 s pass.
    /// What was read up to and including it is dropped, so the next wait sees only what
    /// came later.
    bool waitfor(const std::string& text) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            size_t at = seen_.find(text);
            if (at != std::string::npos) {
                seen_.erase(0, at + text.size());
                return true;
            }
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) seen_.append(buf, size_t(n));
            }
        }
        return false;
    }
    /// Presses a key of the display: the TTY driver reads the terminal's keys.
    void press(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    const std::string& seen() const { return seen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string host_;
    fs::path dir_;
    std::string seen_;
};

const std::string right = "\x1bOC", left = "\x1bOD"; // the arrows in the terminal's keypad mode

/// The BrlAPI host number for the test's `k`th BRLTTY (0..3): tests run side by side as
/// processes of their own, so the number comes from the process.
int apinumber(int k = 0) { return 100 + int(getpid() % 1000) * 4 + k; }

} // namespace

TEST(Braille, WindowsEndAtWordsAndSkipTheBlanksBetween) {
    struct Case {
        const char* text;
        size_t width;
        std::vector<size_t> starts;
    };
    for (auto c : {Case{"", 20, {0}}, Case{"Short text", 20, {0}}, Case{"exactly twenty chars", 20, {0}},
                   Case{"Welcome to Tidewrack 2, version 2.7c", 20, {0, 21}},
                   // A word longer than the display is cut where the display ends.
                   Case{"abcdefghijklmnopqrstuvwxyz end", 10, {0, 10, 20}},
                   Case{"one  two   three", 5, {0, 5, 11}}}) {
        EXPECT_EQ(tw::braillewindows(tw::codepoints(c.text), c.width), c.starts) << c.text;
    }
    EXPECT_EQ(tw::codepoints("Café ⠁"), std::u32string(U"Café ⠁"));
}

TEST(Braille, ShowsTextsAndPansThroughLongOnesOnARealBrltty) {
    if (access(brlttybinary, X_OK) != 0) GTEST_SKIP() << "BRLTTY is not installed (Debian package brltty)";
    Brltty brltty(20, apinumber());
    ASSERT_TRUE(brltty.started());
    BrailleDisplay display({brltty.host(), "none", 0.1});
    display.show("Welcome to Tidewrack 2, version 2.7c, by Veltrane.  Main menu.");
    ASSERT_TRUE(brltty.waitfor("Welcome to")) << brltty.seen();
    EXPECT_TRUE(display.connected());
    // The next window begins with the next word, the one after it likewise, and the
    // previous window comes back with Left.
    brltty.press(right);
    ASSERT_TRUE(brltty.waitfor("version 2.7c, by")) << brltty.seen();
    brltty.press(right);
    ASSERT_TRUE(brltty.waitfor("Veltrane.  Main")) << brltty.seen();
    brltty.press(right);
    ASSERT_TRUE(brltty.waitfor("menu.")) << brltty.seen();
    brltty.press(left);
    ASSERT_TRUE(brltty.waitfor("Veltrane.  Main")) << brltty.seen();
    // A new text starts at its beginning.
    display.show("New game");
    ASSERT_TRUE(brltty.waitfor("New game")) << brltty.seen();
    brltty.press(right); // nothing further: the display stays as it is
    display.show("C 5 Grass.");
    ASSERT_TRUE(brltty.waitfor("C 5 Grass.")) << brltty.seen();
}

// With no BRLTTY nothing is shown and nothing waits; a BRLTTY that starts later is
// found, and one that goes away and comes back is found again.
TEST(Braille, FindsBrlttyWhenItComesAndAgainAfterItWent) {
    if (access(brlttybinary, X_OK) != 0) GTEST_SKIP() << "BRLTTY is not installed (Debian package brltty)";
    int number = apinumber(1);
    std::string host = (geteuid() == 0 ? ":" : "127.0.0.1:") + std::to_string(number);
    BrailleDisplay display({host, "none", 0.1});
    for (int i = 0; i < 1000; ++i) display.show("Nobody reads this " + std::to_string(i));
    EXPECT_FALSE(display.connected());
    {
        Brltty brltty(40, number);
        display.show("Available jobs");
        ASSERT_TRUE(brltty.waitfor("Available jobs")) << brltty.seen();
        brltty.stop();
        for (int i = 0; i < 100 && display.connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(display.connected());
    }
    Brltty again(40, number);
    display.show("Inventory");
    EXPECT_TRUE(again.waitfor("Inventory")) << again.seen();
}

// TW_BRAILLE=none turns braille off: no connection is even tried.
TEST(Braille, TurnedOffByTheEnvironment) {
    if (access(brlttybinary, X_OK) != 0) GTEST_SKIP() << "BRLTTY is not installed (Debian package brltty)";
    Brltty brltty(20, apinumber(2));
    setenv("TW_BRAILLE", "none", 1);
    {
        BrailleDisplay display({brltty.host(), "none", 0.1});
        display.show("Hidden");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(display.connected());
    }
    unsetenv("TW_BRAILLE");
    EXPECT_EQ(brltty.seen().find("Hidden"), std::string::npos);
}

// The game's platform shows on the display what it shows in its top strip (whatever was
// spoken or not), message boxes and what is typed into an input box; cutting the voice
// off leaves the last text. It finds BRLTTY as any BrlAPI program does (BRLAPI_HOST).
TEST(Braille, TheGameShowsItsStripBoxesAndTypingOnTheDisplay) {
    if (access(brlttybinary, X_OK) != 0) GTEST_SKIP() << "BRLTTY is not installed (Debian package brltty)";
    Brltty brltty(40, apinumber(3));
    setenv("BRLAPI_HOST", brltty.host().c_str(), 1);
    setenv("BRLAPI_AUTH", "none", 1);
    twtest::nosoundcard();
    {
        tw::SdlPlatform platform(TW_SOURCE_DIR);
        platform.showstrip("Welcome to Tidewrack 2", 2);
        ASSERT_TRUE(brltty.waitfor("Welcome to Tidewrack 2")) << brltty.seen();
        platform.showstrip("", 1);
        platform.msgbox("Hold shift and press enter");
        ASSERT_TRUE(brltty.waitfor("Hold shift and press enter")) << brltty.seen();
        platform.showinputbox("Enter the file name to save", "Save game", "");
        ASSERT_TRUE(brltty.waitfor("Enter the file name to save")) << brltty.seen();
        platform.showinputbox("Enter the file name to save", "Save game", "my f");
        ASSERT_TRUE(brltty.waitfor("my f")) << brltty.seen();
    }
    unsetenv("BRLAPI_HOST");
    unsetenv("BRLAPI_AUTH");
}
