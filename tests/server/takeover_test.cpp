// A standby process: a second server started for a part of the world that another one
// runs waits, with no port open, and takes over the moment the first is killed. The
// player comes back by logging in again at the same address, and finds what it was told.

#include "harness.h"
#include "net/loopback.h"
#include "textfiles.h"

#include <gtest/gtest.h>

using namespace twtest;

namespace {

/// A server process for part 1 of 2 on the given ports, its output and log in files;
/// killed when the object goes.
class Process {
public:
    Process(const std::string& dir, const std::string& name, int service, int game)
        : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".log") {
        std::vector<std::string> args{"--data", dir + "/" + name, "--host", "127.0.0.1", "--service-port",
                                      std::to_string(service), "--game-port", std::to_string(game), "--tick-ms",
                                      "50", "--quick-hash", "--shard", "1/2"};
        for (const std::string& a : databaseargs()) args.push_back(a);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            std::vector<char*> argv{const_cast<char*>(TW_SERVER_BIN)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(TW_SERVER_BIN, argv.data());
            _exit(127);
        }
    }
    ~Process() {
        if (pid_ > 0) stop(SIGKILL);
    }
    /// True once its standard output or its log holds `text` (within `seconds`).
    bool says(const std::string& text, double seconds, bool log = false) const {
        for (double end = now() + seconds;; usleep(10000)) {
            if (readfile(log ? err_ : out_).find(text) != std::string::npos) return true;
            if (now() >= end) return false;
        }
    }
    /// Sends a signal and waits (up to 5 s) for the end: the exit status, -1 for a signal.
    int stop(int sig) {
        kill(pid_, sig);
        int status = 0;
        for (double end = now() + 5; now() < end; usleep(5000))
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -2;
    }
    pid_t pid() const { return pid_; }
    std::string log() const { return readfile(err_); }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
};

struct Standby : ::testing::Test {
    TempDir dir;
    UseBackend backend;
    void SetUp() override {
        if (!backend.start(Backend::PostgreSQL)) GTEST_SKIP() << backend.why;
    }
};

/// Logs in and goes to the homestead: the plot, or nullopt when the server is not there (yet).
std::optional<Message> enter(int service, int game, std::unique_ptr<Game>& g) {
    try {
        const std::string token = login(service, "alice", "pw");
        if (token.empty()) return std::nullopt;
        g = greet(game, "alice", token);
        if (!g->expect("WELCOME", 2)) return std::nullopt;
        g->send("*TRAVEL*Homestead\r\n");
        return g->expect("PLOT", 2);
    } catch (const std::exception&) {
        return std::nullopt; // nobody listens yet
    }
}

} // namespace

TEST_F(Standby, TheSecondProcessOfAPartTakesOverWhenTheFirstIsKilled) {
    adduser(dir.path, "alice", "pw");
    const int service = closedport(), game = closedport();
    const std::string ports = "service 127.0.0.1:" + std::to_string(service) + " game 127.0.0.1:" + std::to_string(game);
    auto first = std::make_unique<Process>(dir.path, "first", service, game);
    ASSERT_TRUE(first->says("listening " + ports, 20)) << first->log();
    Process second(dir.path, "second", service, game);
    ASSERT_TRUE(second.says("standing by: another process runs part 1 of the world", 10, true)) << second.log();

    // Alice plays on the first and starts a job: what she was told is stored.
    auto g = greet(game, "alice", login(service, "alice", "pw"));
    ASSERT_TRUE(g->expect("SETUP"));
    g->send("*SETUP*Alice\r1\r2\r3\r\n");
    ASSERT_TRUE(g->expect("PLIST"));
    const Plot plot = chain(*g);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(plot, {"0"}, x, y));
    g->send("*TT*Dig for rocks\r" + at(x, y) + "\n");
    ASSERT_TRUE(g->expect("TS"));
    EXPECT_FALSE(second.says("listening", 0.2)) << "the standby opened no port";

    // Killed: her connection goes, and she logs in again at the same address until she
    // is back on her plot.
    const double killed = now();
    ASSERT_EQ(first->stop(SIGKILL), -1);
    EXPECT_TRUE(g->closedby(2));
    std::optional<Message> back;
    while (!back && now() < killed + 15) {
        back = enter(service, game, g);
        if (!back) usleep(20000);
    }
    const double away = now() - killed;
    ASSERT_TRUE(back) << second.log();
    std::printf("standby take-over: the player was without a server for %.2f s (kill -9 to back on the plot)\n",
                away);
    EXPECT_LT(away, 10);
    EXPECT_EQ(readplot(*back).name, plot.name);
    EXPECT_TRUE(second.says("listening " + ports, 0)) << "the same ports";
    g->send("*TASKS*\n");
    auto tasks = g->expect("TASKS");
    ASSERT_TRUE(tasks);
    bool found = false;
    for (size_t i = 1; i + 4 < tasks->fields.size(); i += 5)
        found = found || (tasks->fields[i] == "Dig for rocks" && tasks->fields[i + 1] == std::to_string(x) &&
                          tasks->fields[i + 2] == std::to_string(y));
    EXPECT_TRUE(found) << "the job she was told of is there";

    // A standby stopped while it waits ends at once, cleanly, having opened nothing.
    first = std::make_unique<Process>(dir.path, "third", service, game);
    ASSERT_TRUE(first->says("standing by", 10, true)) << first->log();
    EXPECT_EQ(first->stop(SIGTERM), 0);
    EXPECT_FALSE(first->says("listening", 0));
}
