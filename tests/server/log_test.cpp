// The server's log: every byte a client sends arrives escaped, a flood of one event
// becomes a line a second with the count of the rest, and each line has its level
// (as journald reads it when standard error is the journal).

#include "harness.h"

#include "server/log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

using namespace twtest;
using tw::server::Level;
using tw::server::Log;

namespace {

struct Captured {
    Level level;
    std::string line;
};

/// A log with a clock the test moves and the lines it wrote.
struct TestLog {
    double clock = 100;
    std::vector<Captured> lines;
    Log log{[this](Level l, const std::string& s) { lines.push_back({l, s}); }, [this] { return clock; }};
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> linesof(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

} // namespace

TEST(Log, EscapesEveryByteThatIsNotPrintableAscii) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : {Case{"log-in for alice", "log-in for alice"}, Case{"caf\xe9", "caf\\xe9"},
                          Case{"caf\xc3\xa9", "caf\\xc3\\xa9"}, Case{"a\nb\rc", "a\\x0ab\\x0dc"},
                          Case{std::string("x\0y", 3), "x\\x00y"}, Case{"\x1b[31mred", "\\x1b[31mred"},
                          Case{"\x7f", "\\x7f"}, Case{"\\x41", "\\\\x41"}})
        EXPECT_EQ(tw::server::logescape(c.in), c.out) << c.out;
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    for (unsigned char c : tw::server::logescape(all)) EXPECT_TRUE(c >= 32 && c < 127) << int(c);
}

TEST(Log, RepeatsOfOneCauseAreSummedIntoALineASecond) {
    TestLog t;
    // One cause, 1000 times in half a second: the first is written, the rest held.
    for (int i = 0; i < 1000; ++i) {
        t.log.write(Level::notice, "refused", "refused 192.0.2." + std::to_string(i % 250));
        t.clock += 0.0005;
    }
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_EQ(t.lines[0].line, "refused 192.0.2.0");
    // Another cause is not held back by the first.
    t.log.write(Level::error, "", "database slow");
    ASSERT_EQ(t.lines.size(), 2u);
    t.log.flush();
    EXPECT_EQ(t.lines.size(), 2u) << "the second is not over";
    t.clock += 0.6;
    t.log.flush();
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_EQ(t.lines[2].level, Level::notice);
    EXPECT_EQ(t.lines[2].line, "999 more like this in the last 1.1 s: refused 192.0.2.249");
    // Quiet again: the next one is written at once.
    t.clock += 1;
    t.log.write(Level::notice, "refused", "refused 198.51.100.1");
    EXPECT_EQ(t.lines.back().line, "refused 198.51.100.1");
    // The held ones of the last window are summed before the new line; flush(true)
    // writes what is still held at the end.
    t.log.write(Level::notice, "refused", "refused 198.51.100.2");
    t.log.write(Level::warning, "refused", "refused 198.51.100.3");
    t.log.flush(true);
    EXPECT_EQ(t.lines.back().line, "2 more like this in the last 0.0 s: refused 198.51.100.3");
    EXPECT_EQ(t.lines.back().level, Level::warning) << "the sum has the level of the gravest";
}

TEST(Log, LinesThatDifferEveryTimeAreSummedToo) {
    TestLog t;
    // A new name in every line: each is its own cause, and new causes are limited.
    for (int i = 0; i < 500; ++i) t.log.write(Level::info, "", "account u" + std::to_string(i) + " logged in again");
    EXPECT_EQ(t.lines.size(), size_t(Log::newcauses) + 1);
    t.clock += 1;
    t.log.flush();
    ASSERT_EQ(t.lines.size(), size_t(Log::newcauses) + 2);
    EXPECT_EQ(t.lines.back().line, std::to_string(500 - Log::newcauses - 1) +
                                       " more lines of other kinds in the last 1.0 s; the last: account u499 "
                                       "logged in again");
}

TEST(Log, EachLineHasItsLevelForATerminalOrForJournald) {
    EXPECT_EQ(tw::server::logformat(Level::warning, "refused", false, 86400 + 61),
              "1970-01-02T00:01:01Z warning refused\n");
    EXPECT_EQ(tw::server::logformat(Level::warning, "refused", true, 86400), "<4>refused\n");
    EXPECT_EQ(tw::server::logformat(Level::critical, "stopping", true, 0), "<2>stopping\n");
    EXPECT_EQ(tw::server::logformat(Level::debug, "x", false, 0), "1970-01-01T00:00:00Z debug x\n");
}

/// Lines of the log that tell of `what` one by one, and the count in its sums.
struct Told {
    int written = 0, counted = 0, lines = 0;
};
Told told(const std::string& log, const std::string& what) {
    Told t;
    const std::regex sum("^\\S+ \\S+ (\\d+) more like this in the last [0-9.]+ s: (.*)$");
    for (const std::string& l : linesof(log)) {
        std::smatch m;
        if (std::regex_match(l, m, sum)) {
            if (m[2].str().find(what) == std::string::npos) continue;
            t.counted += std::stoi(m[1]);
            ++t.lines;
        } else if (l.find(what) != std::string::npos) {
            ++t.written;
            ++t.lines;
        }
    }
    return t;
}

// The real server under floods that each log a line per event: refused log-ins (names
// that are no account, no rate limit to stop them first) and 400 connections dropped
// at once. Its log grows by a line or two a second for each, and the lines held back
// are counted. A player's report, with bytes of other scripts and control characters,
// arrives escaped.
TEST(Log, FloodsWriteALineASecondAndCountTheRest) {
    TempDir dir;
    adduser(dir.path, "alice", "apple pie");
    Server server(dir.path, 50, {"--logins-per-minute", "0", "--idle-limit", "2"});
    auto alice = greet(server, "alice", login(server, "alice", "apple pie"));
    ASSERT_TRUE(alice->expect("SETUP"));
    alice->send("*SETUP*Alicia\r1\r2\r3\r\n");
    ASSERT_TRUE(alice->expect("PLIST"));
    alice->send("*REPORT*caf\xc3\xa9 \xe2\x80\x94 \x1b[31mred\x7f\n");

    const double start = now();
    std::vector<int> idle;
    for (int i = 0; i < 400; ++i) idle.push_back(connectto(server.game));
    int refused = 0;
    for (int i = 0; i < 300; ++i)
        refused += httpget(server.service, "/ssl/gamein2.php?user=ghost" + std::to_string(i) + "&pass=x").body == "0";
    EXPECT_GT(refused, 0);
    alice->send("*PLIST*\n"); // keeps her connection alive meanwhile
    usleep(3500 * 1000);       // the idle ones are dropped, and the sums of the second after go out
    const double took = now() - start;
    for (int fd : idle) close(fd);
    EXPECT_EQ(server.stop(SIGTERM), 0);

    const std::string log = slurp(dir.path + "/server.log");
    for (unsigned char c : log) ASSERT_TRUE(c == '\n' || (c >= 32 && c < 127)) << "byte " << int(c) << " in\n" << log;
    EXPECT_NE(log.find("report from alice: caf\\xc3\\xa9 \\xe2\\x80\\x94 "), std::string::npos) << log;
    EXPECT_NE(log.find("red\\x7f"), std::string::npos) << log;
    const Told logins = told(log, "log-in refused for ghost");
    EXPECT_EQ(logins.written + logins.counted, refused) << log;
    EXPECT_LE(logins.lines, int(took) + 2) << refused << " refusals:\n" << log;
    const Told drops = told(log, "(game): no accepted greeting within 2 s");
    EXPECT_EQ(drops.written + drops.counted, 400) << log;
    EXPECT_LE(drops.lines, int(took) + 2) << log;
}

// Under systemd the lines carry the syslog priority instead of a time.
TEST(Log, ToTheJournalEachLineCarriesItsPriority) {
    TempDir dir;
    const std::string logfile = dir.path + "/server.log";
    std::ofstream(logfile).close();
    struct stat st {};
    ASSERT_EQ(stat(logfile.c_str(), &st), 0);
    const std::string stream = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    setenv("JOURNAL_STREAM", stream.c_str(), 1);
    {
        Server server(dir.path, 50);
        EXPECT_EQ(server.stop(SIGTERM), 0);
    }
    unsetenv("JOURNAL_STREAM");
    const std::vector<std::string> lines = linesof(slurp(logfile));
    ASSERT_GE(lines.size(), 2u);
    for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, std::regex("<[2-7]>[ -~]+"))) << l;
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("<5>tidewrack-server started: ", 0) == 0; }),
              lines.end());
    EXPECT_EQ(lines.back(), "<5>tidewrack-server stopped");
}
