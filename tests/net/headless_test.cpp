// The headless runner's network lines: the script standing in for both servers, the
// real connection with "wait", and the --service option of the real program.

#include "loopback.h"

#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tw::Event;
using tw::EventKind;

namespace {

// Asks the platform for its next event through waitevent with true as the flag, and returns that
// one event so the tests can step through what the script's lines produce, in order.
Event next(tw::HeadlessPlatform& p) {
    Event e;
    p.waitevent(e, true);
    return e;
}

// The script's lines are used up in order: a reply answers the next httpget, answer gives the
// preset answer, a line starting with # is skipped, refuse ends the next netopen, net delivers
// data, close ends the connection, and a reply still unused at the end is logged as "unused".
TEST(HeadlessNet, TheScriptStandsInForBothServers) {
    std::ostringstream out;
    tw::HeadlessPlatform p("reply first\\r\\nline\n"
                           "answer typed\n"
                           "# the log-in\n"
                           "reply 1\n"
                           "refuse\n"
                           "refuse Network is unreachable\n"
                           "net *T*1\\r\\n\n"
                           "close\n"
                           "reply too late\n",
                           "/tmp", out);
    // No useservice call was made, so this is the base address the platform reports on its own.
    EXPECT_EQ(p.servicebase(), "http://localhost:8720/");
    EXPECT_EQ(p.httpget("zovazeduro/tidewrack2.txt"), "first\r\nline");
    EXPECT_EQ(p.presetanswer(), "typed");
    EXPECT_EQ(p.httpget("ssl/gamein2.php?user=ann%20b&pass=hunter2"), "1");
    // The next script line is "refuse", not "reply", so this request gets no answer and fails with
    // an empty body.
    EXPECT_EQ(p.httpget("zovazedurophp/ip.php"), ""); // no reply line: a failed request

    std::string error;
    // No netopen has happened yet, so the send is refused with this exact text.
    EXPECT_FALSE(p.netsend("early", error));
    EXPECT_EQ(error, "not connected");
    // The first refuse line has no text of its own, so the NetClose carries code 1 and the text
    // "Connection refused"; the second refuse supplies its own text.
    p.netopen("game.example.org", 8721);
    Event e = next(p);
    EXPECT_EQ(e.kind, EventKind::NetClose);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.text, "Connection refused");
    p.netopen("game.example.org", 8721);
    e = next(p);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.text, "Network is unreachable");

    // The next line is "net", so this open succeeds, and the sends below are written to the log.
    p.netopen("::1", 8721);
    EXPECT_TRUE(p.netsend("*T2IN*2.7c\rann\r0\r\n", error));
    EXPECT_TRUE(p.netsend("back\\slash", error));
    e = next(p);
    EXPECT_EQ(e.kind, EventKind::NetData);
    EXPECT_EQ(e.text, "*T*1\r\n");
    // The script's close line gives NetClose with code 0, after which sends fail again.
    e = next(p);
    EXPECT_EQ(e.kind, EventKind::NetClose);
    EXPECT_EQ(e.code, 0);
    EXPECT_FALSE(p.netsend("after", error));
    p.netclose(); // nothing open: nothing to say

    p.netopen("::1", 8721);
    p.netclose();
    // Once the script runs out, the next event is Quit.
    EXPECT_EQ(next(p).kind, EventKind::Quit);

    // By the time Quit has been returned, the leftover reply has already been logged as unused.
    EXPECT_EQ(out.str(), "http zovazeduro/tidewrack2.txt\n"
                         "http ssl/gamein2.php?user=ann%20b&pass=***\n"
                         "http zovazedurophp/ip.php\n"
                         "netopen game.example.org 8721\n"
                         "netopen game.example.org 8721\n"
                         "netopen ::1 8721\n"
                         "send *T2IN*2.7c\\rann\\r0\\r\\n\n"
                         "send back\\\\slash\n"
                         "netopen ::1 8721\n"
                         "netclose\n"
                         "unused reply too late\n");
    EXPECT_EQ(out.str().find("hunter2"), std::string::npos);
}

// The listener is real, so the platform's waits report the socket's own data and close, and the
// log shows netopen and send but no netclose.
TEST(HeadlessNet, WithAServiceTheConnectionIsRealAndWaitEndsWithIt) {
    twtest::Listener server;
    std::ostringstream out;
    tw::HeadlessPlatform p("wait 5\nwait 5\nwait 30\n", "/tmp", out);
    p.useservice("http://127.0.0.1:" + std::to_string(twtest::closedport()) + "/");
    auto start = std::chrono::steady_clock::now();
    p.netopen("127.0.0.1", server.port());
    // accept gives up after its default 5 s and returns -1, which the ASSERT catches.
    int peer = server.accept();
    ASSERT_GE(peer, 0);
    twtest::sendall(peer, "T2heck?");
    Event e = next(p);
    ASSERT_EQ(e.kind, EventKind::NetData);
    EXPECT_EQ(e.text, "T2heck?");
    std::string error;
    EXPECT_TRUE(p.netsend("*T2IN*\r\n", error)) << error;
    EXPECT_EQ(twtest::readsome(peer, 8), "*T2IN*\r\n");
    // Closing the peer's end is what the platform reports as NetClose with code 0.
    close(peer);
    e = next(p);
    EXPECT_EQ(e.kind, EventKind::NetClose);
    EXPECT_EQ(e.code, 0);
    // The remaining waits find nothing open and end at once.
    EXPECT_EQ(next(p).kind, EventKind::Quit);
    // Staying under 4 s shows the waits ended with the connection instead of running their full
    // lengths.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // Nothing listens at the service: a failed request, shown with its path.
    EXPECT_EQ(p.httpget("zovazeduro/tidewrack2.txt"), "");
    EXPECT_EQ(out.str(), "netopen 127.0.0.1 " + std::to_string(server.port()) +
                             "\nsend *T2IN*\\r\\n\nhttp zovazeduro/tidewrack2.txt\n");
}

// status stays -1 when popen fails or the program did not exit normally.
struct Played {
    int status = -1;
    std::string output;
};

// Runs the game binary through the shell, with env as a variable assignment for that one command,
// stderr merged into stdout, and all output read until EOF. args are pasted in unquoted, so
// callers quote their own paths.
Played game(const std::string& args, const std::string& env = "") {
    Played r;
    std::string cmd = env + " '" + std::string(TW_GAME_BIN) + "' " + args + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) r.output.append(buf.data(), n);
    int st = pclose(f);
    // A program killed by a signal has no exit status, and that case is reported as -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(HeadlessNet, TheProgramTakesOnlyHttpServiceAddresses) {
    // Naming the folder after the process id keeps runs that happen at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("tw-netrun-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Nothing can be waited on and nothing asks for a reply, so the program must report "unused
    // reply stray" on its way out.
    std::ofstream(dir / "s.script") << "wait 30\nreply stray\n";
    std::string script = "--headless --script '" + (dir / "s.script").string() + "' --dir '" + dir.string() + "'";

    // One address has the wrong scheme and the other has none; both must end with exit status 2
    // and the message.
    for (const char* bad : {"--service ftp://example.org/", "--service localhost:8720"}) {
        Played r = game(std::string(bad) + " " + script);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.output.find("must begin with http:// or https://"), std::string::npos) << r.output;
    }
    // A bad TW_SERVICE is refused in the same way when no --service is given.
    Played r = game(script, "TW_SERVICE=gopher://x");
    EXPECT_EQ(r.status, 2);
    // The option wins over the environment; with no connection open "wait" ends at once.
    auto start = std::chrono::steady_clock::now();
    // A valid --service makes the program run, even though TW_SERVICE is still bad.
    r = game("--service http://127.0.0.1:1 " + script, "TW_SERVICE=gopher://x");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(r.output.find("\nunused reply stray\n"), std::string::npos) << r.output;
    EXPECT_NE(game("--help").output.find("--service URL"), std::string::npos);
    fs::remove_all(dir);
}

TEST(HeadlessNet, TheLogInShowsItsRequestsAndMessagesButNeverThePassword) {
    fs::path dir = fs::temp_directory_path() / ("tw-netlogin-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Agreed, account "anna", every menu line spoken.
    std::ofstream(dir / "progress.ini", std::ios::binary) << " 0\n 7\n\nanna\n 0\n2.7c\n 2\n 85\n 1\n 0\n";
    const std::string script = dir.string() + ".script"; // outside the program folder
    // The replies answer, in order, the address file, the log-in and the address lookup; tok-7,
    // the body of the third reply, turns up in the expected send line.
    std::ofstream(script) << "seed 1\nkey 13 0\nkey 40 0\nkey 13 0\nkey 38 0\nkey 40 0\nkey 13 0\n"
                                       "reply 127.0.0.1\\r\\n8721\\r\\n\n"
                                       "answer hunter2 & more\n"
                                       "reply 1\n"
                                       "reply tok-7\\r\\n\n"
                                       "net T2heck?\\n\n"
                                       "close\n";
    Played r = game("--headless --script '" + script + "' --dir '" + dir.string() + "'");
    EXPECT_EQ(r.status, 0);
    for (const char* line : {"\nhttp zovazeduro/tidewrack2.txt\n", "\nhttp ssl/gamein2.php?user=anna&pass=***\n",
                             "\nhttp zovazedurophp/ip.php\n", "\nnetopen 127.0.0.1 8721\n",
                             "\nsend *T2IN*2.7c\\ranna\\r0\\r0\\r0\\rtok-7\\r\\n\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos);
    // Every file the program wrote under its folder is read as raw bytes and must not contain the
    // password.
    for (auto& f : fs::recursive_directory_iterator(dir)) {
        std::ifstream in(f.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << f.path();
    }
    fs::remove_all(dir);
    // The script sits outside the folder, so removing the folder does not remove it.
    fs::remove(script);
}

} // namespace
