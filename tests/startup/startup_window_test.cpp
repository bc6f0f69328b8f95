// The real program in its window, met as a player meets it: it opens its window, plays
// the title music, Space ends the wait and the welcome appears in the top strip, and
// closing the window ends it cleanly. The sound goes to SDL's disk driver, so the test
// reads what was played; the voice is espeak-ng, so no speech server is started.
//
// Runs under the test suite's X display (xvfb-run) and is skipped without one. It types
// into the display, so ctest runs it alone.

#include <gtest/gtest.h>

#include "xsession.h"

#include <chrono>
#include <csignal>
#include <cstdint>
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

/// The height of the strip of large text at the top of the window.
constexpr int stripheight = 40;

/// Polls `done` every 50 ms for up to `seconds`.
bool within(double seconds, const std::function<bool()>& done) {
    auto end = clk::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (clk::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

double since(clk::time_point t) { return std::chrono::duration<double>(clk::now() - t).count(); }

/// The game on a program folder of its own (its sounds, pictures and texts, no settings
/// file), playing into a file.
class Game {
public:
    Game() {
        fs::path src = fs::path(TW_GAME_BIN).parent_path();
        folder_ = fs::temp_directory_path() / ("tw-startup-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* sub : {"sounds", "pictures", "texts"})
            if (fs::exists(src / sub)) fs::create_directory_symlink(src / sub, folder_ / sub);
        sound_ = (folder_ / "sound.raw").string();
        std::string err = (folder_ / "stderr.txt").string();
        std::string dir = folder_.string();
        pid_ = fork();
        if (pid_ == 0) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", sound_.c_str(), 1);
            setenv("TW_VOICE", "espeak", 1);
            unsetenv("SDL_VIDEODRIVER");
            if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(126);
            execl(TW_GAME_BIN, TW_GAME_BIN, "--dir", dir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Game() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    pid_t pid() const { return pid_; }
    bool hastitlemusic() const { return fs::exists(folder_ / "sounds/menu/title.mp3"); }
    bool running() { return pid_ > 0 && status_ < 0 && !reaped(); }

    /// The exit status once the program has ended, or -1 while it runs.
    int status() {
        reaped();
        return status_;
    }

    /// Whether the sound written since the last call holds anything but silence (16-bit
    /// stereo samples: the format the program opens its output in).
    bool soundsince() {
        std::ifstream in(sound_, std::ios::binary);
        in.seekg(std::streamoff(readto_));
        std::vector<char> buf(1 << 16);
        bool heard = false;
        while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount() > 0) {
            size_t n = size_t(in.gcount()) & ~size_t(1);
            readto_ += n;
            for (size_t i = 0; i < n && !heard; i += 2) {
                int16_t s = int16_t(uint8_t(buf[i]) | (uint8_t(buf[i + 1]) << 8));
                if (s > 300 || s < -300) heard = true;
            }
            if (n == 0) break;
        }
        return heard;
    }

    /// What the program wrote to standard error, for failure messages.
    std::string said() const {
        std::ifstream in(folder_ / "stderr.txt");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    bool reaped() {
        if (pid_ <= 0 || status_ >= 0) return status_ >= 0;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid_ = -1;
        return true;
    }

    fs::path folder_;
    std::string sound_;
    pid_t pid_ = -1;
    int status_ = -1;
    size_t readto_ = 0;
};

class StartupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
        x = std::make_unique<twtest::XSession>();
        if (!x->ok()) GTEST_SKIP() << "no X display with the XTEST extension";
        game = std::make_unique<Game>();
        // Generous: two cores shared with a parallel build.
        bool shown = within(30, [&] {
            window = x->windowof(game->pid());
            return window != 0 || !game->running();
        });
        ASSERT_TRUE(shown && window) << "no window appeared; the program said:\n" << game->said();
        appeared = clk::now();
    }

    int strip() { return x->lightpixels(window, 0, 0, 100000, stripheight); }

    /// Closes the window and expects the program to end by itself, without an error.
    void closeandexpectexit() {
        x->close(window);
        ASSERT_TRUE(within(20, [&] { return game->status() >= 0; }))
            << "the program did not end when its window was closed";
        EXPECT_EQ(game->status(), 0) << game->said();
    }

    std::unique_ptr<twtest::XSession> x;
    std::unique_ptr<Game> game;
    Window window = 0;
    clk::time_point appeared;
};

} // namespace

TEST_F(StartupWindow, TitleMusicUntilSpaceThenTheWelcomeInTheStripAndClosesCleanly) {
    EXPECT_EQ(x->title(window), "Tidewrack 2");

    // The title music plays while the game waits; the strip is still empty.
    if (game->hastitlemusic()) {
        ASSERT_TRUE(within(20, [&] { return game->soundsince(); }))
            << "the title music was not heard; the program said:\n" << game->said();
    }
    int before = -2;
    ASSERT_TRUE(within(10, [&] { return (before = strip()) == 0; }))
        << "the strip holds text before the wait ended: " << before << " light pixels in it, "
        << x->lightpixels(window, 0, 0, 100000, 100000) << " in the whole window; the program said:\n"
        << game->said();
    ASSERT_TRUE(game->running());

    // Space ends the wait: the welcome is drawn in the strip, long before the wait's
    // own 30 seconds would have run out.
    x->tap(window, "space");
    EXPECT_TRUE(within(20, [&] { return strip() > 100; })) << "no text appeared in the strip after Space";
    EXPECT_LT(since(appeared), 25) << "too slow to tell Space from the end of the wait";
    // Only the strip: the welcome is one line of large text at the top.
    EXPECT_EQ(x->lightpixels(window, 0, stripheight, 100000, 100000), 0);

    // The menu music follows.
    game->soundsince();
    EXPECT_TRUE(within(20, [&] { return game->soundsince(); })) << "no music after the welcome";

    closeandexpectexit();
}

TEST_F(StartupWindow, ClosingTheWindowDuringTheTitleWaitEndsTheProgram) {
    if (game->hastitlemusic()) {
        ASSERT_TRUE(within(20, [&] { return game->soundsince(); }))
            << "the title music was not heard; the program said:\n" << game->said();
    }
    closeandexpectexit();
}
