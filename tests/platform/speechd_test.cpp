// The speech-dispatcher voice against a small stand-in server on a private socket: what
// it sends for each text, and that a server that stops answering never freezes the game.

#include "fixtures.h"
#include "platform/sdl/sdlplatform.h"
#include "platform/speechd/speechd.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

/// Answers the speech protocol well enough for libspeechd: commands are accepted, texts
/// are taken in, and everything received is kept. Like the real server it refuses `CHAR`
/// with nothing after it, and refuses and hangs up on a text that is not UTF-8. With
/// `mute` set it stops answering (but keeps reading); hangup() closes every connection.
class FakeServer {
public:
    explicit FakeServer(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        unlink(path.c_str());
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        {
            std::lock_guard<std::mutex> l(m_);
            for (int c : clients_) shutdown(c, SHUT_RDWR);
        }
        thread_.join();
        for (auto& t : talks_) t.join();
        for (int c : clients_) close(c);
        unlink(path_.c_str());
    }
    /// Everything received from one client (the first by default), in capitals (the
    /// protocol's words may come in either case).
    std::string received(size_t client = 0) {
        std::lock_guard<std::mutex> l(m_);
        return client < logs_.size() ? logs_[client] : std::string();
    }
    size_t count(const std::string& what, size_t client = 0) {
        std::string got = received(client);
        size_t n = 0;
        for (size_t at = got.find(what); at != std::string::npos; at = got.find(what, at + 1)) ++n;
        return n;
    }
    bool waitfor(const std::string& what, double seconds, size_t client = 0) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::duration<double>(seconds), [&] {
            return client < logs_.size() && logs_[client].find(what) != std::string::npos;
        });
    }
    std::atomic<bool> mute{false};
    /// Commands starting with this (in capitals) are refused, as the real server refuses
    /// what it cannot take, keeping the connection.
    std::string refuse;
    void hangup() {
        std::lock_guard<std::mutex> l(m_);
        for (int c : clients_) shutdown(c, SHUT_RDWR);
    }

private:
    static bool isutf8(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            size_t n = tw::utf8length(s, i);
            if (!n) return false;
            i += n;
        }
        return true;
    }
    void serve() {
        for (;;) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::lock_guard<std::mutex> l(m_);
            clients_.push_back(c);
            logs_.emplace_back();
            talks_.emplace_back([this, c, n = logs_.size() - 1] { talk(c, n); });
        }
    }
    void talk(int client_, size_t n) {
        std::string buf;
        bool data = false;
        char c;
        while (!stop_ && read(client_, &c, 1) == 1) {
            buf += c;
            if (buf.size() < 2 || buf.compare(buf.size() - 2, 2, "\r\n") != 0) continue;
            std::string line;
            for (size_t i = 0; i + 2 < buf.size(); ++i) // the words come in either case
                line += char(std::toupper(static_cast<unsigned char>(buf[i])));
            buf.clear();
            {
                std::lock_guard<std::mutex> l(m_);
                logs_[n] += line + "\n";
            }
            cv_.notify_all();
            if (mute) continue;
            std::string reply;
            if (!isutf8(line)) {
                const char* refused = "501 ERR INVALID ENCODING\r\n";
                if (write(client_, refused, std::strlen(refused)) < 0 || data) break;
                continue;
            }
            if (data) {
                if (line == ".") {
                    data = false;
                    reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n";
                }
            } else if (line == "SPEAK") {
                data = true;
                reply = "230 OK RECEIVING DATA\r\n";
            } else if (line == "CHAR" || line.rfind("CHAR  ", 0) == 0) {
                reply = "510 ERR MISSING PARAMETER\r\n";
            } else if (!refuse.empty() && line.rfind(refuse, 0) == 0) {
                reply = "410 ERR REFUSED\r\n";
            } else if (line.rfind("CHAR", 0) == 0 || line.rfind("KEY", 0) == 0) {
                reply = "225-2\r\n225 OK MESSAGE QUEUED\r\n";
            } else {
                reply = "200 OK\r\n";
            }
            if (!reply.empty() && write(client_, reply.data(), reply.size()) < 0) break;
        }
        shutdown(client_, SHUT_RDWR); // hangs up; the number is closed once every thread is done
    }

    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> talks_;
    std::vector<int> clients_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> logs_; ///< one per client, in the order they came
};

class SpeechdTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = twtest::tempfolder("speechd");
        socketpath = folder + "/speechd.sock";
        setenv("SPEECHD_ADDRESS", ("unix_socket:" + socketpath).c_str(), 1);
        std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        unsetenv("SPEECHD_ADDRESS");
        std::filesystem::remove_all(folder);
    }
    std::string folder, socketpath;
};

} // namespace

TEST_F(SpeechdTest, EveryTextCutsOffTheOneBefore) {
    FakeServer server(socketpath);
    tw::SpeechdVoice voice;
    ASSERT_TRUE(voice.open(5));
    voice.setrate(20);
    ASSERT_TRUE(server.waitfor("SET SELF RATE 20", 5)) << server.received();
    EXPECT_TRUE(voice.say("Main menu.", false));
    ASSERT_TRUE(server.waitfor("MAIN MENU.", 5));
    EXPECT_TRUE(voice.say("q", true));
    ASSERT_TRUE(server.waitfor("CHAR Q", 5)) << server.received();
    EXPECT_TRUE(voice.say("", false)); // silence: only cuts off
    std::string got;
    for (int i = 0; i < 500; ++i) { // the voice talks to the server on its own thread
        got = server.received();
        if (got.find("CANCEL SELF", got.find("CHAR Q")) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    size_t said = got.find("MAIN MENU.");
    size_t cancel = got.rfind("CANCEL SELF", said);
    EXPECT_NE(cancel, std::string::npos) << got;
    EXPECT_NE(got.find("SET SELF PRIORITY TEXT"), std::string::npos) << got;
    EXPECT_NE(got.find("CANCEL SELF", got.find("CHAR Q")), std::string::npos) << "the empty text cancels";
    EXPECT_FALSE(voice.lost());
}

TEST_F(SpeechdTest, NoServerMeansNoVoice) {
    // Nothing listens on the socket, and the server is not started for an address the
    // player chose: the connection fails at once.
    tw::SpeechdVoice voice;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(voice.open(2));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_FALSE(voice.say("hello", false));
}

TEST_F(SpeechdTest, AServerThatStopsAnsweringIsGivenUpWithoutFreezingTheGame) {
    FakeServer server(socketpath);
    tw::SpeechdVoice voice;
    ASSERT_TRUE(voice.open(5));
    server.mute = true;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(voice.say("First.", false)); // handed over at once; the server never answers
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    bool given = false;
    for (int i = 0; i < 50 && !given; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        given = voice.lost();
    }
    EXPECT_TRUE(given);
    EXPECT_FALSE(voice.say("Second.", false));
}

TEST_F(SpeechdTest, TheScreenReaderRoutesSpeakWithThePlayersOwnVoiceAndRate) {
    // The game's voice has the game's rate; what a screen reader would say goes through a
    // second connection that never sets a rate, so the player's own settings apply. Each
    // cuts the other off.
    FakeServer server(socketpath);
    setenv("TW_VOICE", "speechd", 1);
    twtest::nosoundcard();
    {
        tw::SdlPlatform platform(TW_SOURCE_DIR);
        ASSERT_TRUE(platform.voiceopen());
        platform.voicerate(5);
        ASSERT_TRUE(server.waitfor("SET SELF RATE 50", 5)) << server.received();
        platform.speakdefault("Grass");
        ASSERT_TRUE(server.waitfor("GRASS", 5, 1)) << server.received(1);
        ASSERT_TRUE(server.waitfor("CANCEL SELF", 5)) << server.received();
        platform.speak("Water");
        ASSERT_TRUE(server.waitfor("WATER", 5)) << server.received();
        ASSERT_TRUE(server.waitfor("GRASS\n.\nCANCEL SELF", 5, 1)) << server.received(1);
        EXPECT_EQ(server.received(1).find("RATE"), std::string::npos) << server.received(1);
        EXPECT_EQ(server.received().find("GRASS"), std::string::npos);
    }
    unsetenv("TW_VOICE");
}

TEST_F(SpeechdTest, TypedCharactersGoInFormsTheServerTakesAndTheVoiceStays) {
    // Each typed character is echoed, then a marker text follows once the echo has gone
    // out: what lies between two markers is what the character became.
    struct Case {
        const char* typed;
        const char* sent; ///< "" when only the cut-off goes out
    } cases[] = {
        {" ", "CHAR SPACE"},     {"\t", "KEY TAB"},     {"\n", "KEY ENTER"}, {"\r", "KEY ENTER"},
        {"\r\n", "KEY ENTER"},   {".", "CHAR ."},        {"\\", "CHAR \\"},  {"\xc3\xa7", "CHAR \xc3\xa7"},
        {"\xe2\x82\xac", "CHAR \xe2\x82\xac"}, {"\xff", "CHAR \xc3\xbf"}, {"\x01", ""}, {"\x7f", ""},
        {"\xc2\x85", ""},
    };
    FakeServer server(socketpath);
    tw::SpeechdVoice voice;
    ASSERT_TRUE(voice.open(5));
    int n = 0;
    for (const Case& c : cases) {
        std::string marker = "MARKER " + std::to_string(++n);
        size_t cancels = server.count("CANCEL SELF");
        ASSERT_TRUE(voice.say(c.typed, true)) << "lost before " << marker << ":\n" << server.received();
        for (int i = 0; i < 500 && server.count("CANCEL SELF") == cancels; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(voice.say("Marker " + std::to_string(n), false));
        ASSERT_TRUE(server.waitfor(marker + "\n", 5)) << server.received();
        std::string got = server.received();
        size_t from = n == 1 ? 0 : got.find("MARKER " + std::to_string(n - 1) + "\n");
        std::string between = got.substr(from, got.find(marker + "\n") - from);
        if (*c.sent) {
            EXPECT_NE(between.find(std::string(c.sent) + "\n"), std::string::npos) << marker << ": " << between;
        } else {
            EXPECT_EQ(between.find("CHAR"), std::string::npos) << marker << ": " << between;
            EXPECT_EQ(between.find("KEY"), std::string::npos) << marker << ": " << between;
        }
    }
    // A text that is not UTF-8 (a byte from an old file or from the network) is mended,
    // not sent as it is: the server would hang up.
    EXPECT_TRUE(voice.say("Caf\xe9 au lait", false));
    ASSERT_TRUE(server.waitfor("CAF\xc3\xa9 AU LAIT\n", 5)) << server.received();
    EXPECT_TRUE(voice.say("Still here", false));
    ASSERT_TRUE(server.waitfor("STILL HERE\n", 5)) << server.received();
    EXPECT_FALSE(voice.lost());
}

TEST_F(SpeechdTest, ARefusedCommandCostsThatTextOnlyAndAClosedConnectionIsLostAtOnce) {
    FakeServer server(socketpath);
    tw::SpeechdVoice voice;
    ASSERT_TRUE(voice.open(5));
    server.refuse = "CHAR";
    EXPECT_TRUE(voice.say("a", true));
    ASSERT_TRUE(server.waitfor("CHAR A\n", 5)) << server.received();
    EXPECT_TRUE(voice.say("Next.", false));
    ASSERT_TRUE(server.waitfor("NEXT.\n", 5)) << server.received();
    EXPECT_FALSE(voice.lost());

    // The server going away is another matter: the next text finds it gone, well before
    // the two seconds a silent server is given.
    server.hangup();
    auto t0 = std::chrono::steady_clock::now();
    voice.say("Gone?", false);
    bool lost = false;
    for (int i = 0; i < 150 && !lost; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lost = voice.lost();
    }
    EXPECT_TRUE(lost);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_FALSE(voice.say("Anyone?", false));
}
