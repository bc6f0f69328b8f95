// The account service requests against a small HTTP server on loopback (and openssl's
// test server for https), and the helpers that build and show the requests.

#include "loopback.h"

#include "platform/net/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

/// Answers one request per connection, by its path:
///   /echo...        200, the request target and its Cookie header
///   /login          200 "1", and sets a cookie
///   /missing        404 with an error page
///   /big            200 with 100 KiB
///   /slow           200 after 1.5 s
///   /toftp          302 to an ftp:// address
///   /hop            302 to /echo/hopped
class MiniHttp {
public:
    // Members are built in the order they are declared, so listener_ and stop_ exist before
    // thread_ starts run on them.
    MiniHttp() : thread_([this] { run(); }) {}
    // run checks stop_ every 50 ms and the /slow wait checks it too, so join does not wait for a
    // full slow answer.
    ~MiniHttp() {
        stop_ = true;
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_.port()) + "/"; }

private:
    // Serves one request per connection: it reads until the blank line that ends the headers,
    // ignores any body, answers, then closes.
    void run() {
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(listener_.fd(), nullptr, nullptr);
            if (c < 0) continue;
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                // Takes whatever arrives, up to 4096 bytes, waiting at most 2 s; an empty result
                // means the client closed or went quiet, and the partial head is answered as it
                // is.
                std::string more = twtest::readsome(c, 1, 2000);
                if (more.empty()) break;
                head += more;
            }
            answer(c, head);
            close(c);
        }
    }
    void answer(int c, const std::string& head) {
        // Skips a three-letter method and its space, so "GET /echo/one HTTP/1.1" gives
        // "/echo/one".
        std::string target = head.substr(4, head.find(' ', 4) - 4);
        std::string cookie;
        // 10 is the length of "\r\nCookie: ", so "\r\nCookie: tw=abc123\r\n" gives "tw=abc123".
        if (size_t k = head.find("\r\nCookie: "); k != std::string::npos)
            cookie = head.substr(k + 10, head.find("\r\n", k + 10) - k - 10);
        // Each extra header must end in its own CRLF; the CRLF here ends the header block before
        // the body.
        auto reply = [&](const std::string& status, const std::string& extra, const std::string& body) {
            twtest::sendall(c, "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body);
        };
        // The echo body is the target and the cookie joined by |, which is what the test cases
        // compare against.
        if (target.starts_with("/echo")) reply("200 OK", "", target + "|" + cookie);
        else if (target == "/login") reply("200 OK", "Set-Cookie: tw=abc123; Path=/\r\n", "1");
        else if (target == "/missing") reply("404 Not Found", "", "<html>gone</html>");
        else if (target == "/big") reply("200 OK", "", std::string(100 * 1024, 'x'));
        else if (target == "/slow") {
            // 30 pauses of 50 ms make the 1.5 s delay, cut short when the server is stopping.
            for (int i = 0; i < 30 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reply("200 OK", "", "late");
        } else if (target == "/toftp") reply("302 Found", "Location: ftp://127.0.0.1/x\r\n", "");
        else if (target == "/hop") reply("302 Found", "Location: /echo/hopped\r\n", "");
        else reply("404 Not Found", "", "");
    }

    twtest::Listener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(HttpClient, AnswersFailuresAndTheCookieOfTheLogIn) {
    MiniHttp server;
    tw::HttpClient http(server.base());
    struct Case {
        std::string path, body;
    };
    // Paths as the game asks them, below the base address; any failure is empty.
    for (const Case& c : {Case{"echo/zovazeduro/tidewrack2.txt", "/echo/zovazeduro/tidewrack2.txt|"},
                          Case{"/echo/one", "/echo/one|"},
                          Case{"echo?user=a%20b&pass=%26%3F", "/echo?user=a%20b&pass=%26%3F|"},
                          Case{"missing", ""}, Case{"big", ""}, Case{"toftp", ""},
                          Case{"hop", "/echo/hopped|"}}) {
        EXPECT_EQ(http.get(c.path), c.body) << c.path;
        // lasterror is empty exactly when a body came back; the cases whose expected body is empty
        // are failures, even big, which answers 200.
        EXPECT_EQ(http.lasterror().empty(), !c.body.empty()) << c.path << ": " << http.lasterror();
    }
    EXPECT_EQ(http.get("missing"), "");
    EXPECT_EQ(http.lasterror(), "the service answered with status 404");
    EXPECT_EQ(http.get("big"), "");
    // /big sends 100 KiB, which is 102400 bytes and so over this limit.
    EXPECT_EQ(http.lasterror(), "the answer is larger than 65536 bytes");

    // The log-in's cookie goes with the address lookup that follows it.
    EXPECT_EQ(http.get("login"), "1");
    // The client sends back only the cookie's name and value, not its Path attribute.
    EXPECT_EQ(http.get("echo/ip"), "/echo/ip|tw=abc123");
}

TEST(HttpClient, GivesUpAfterItsTimeout) {
    MiniHttp server;
    tw::HttpClient http(server.base());
    http.settimeout(300);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.get("slow"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_FALSE(http.lasterror().empty());

    // Nothing listening at all is a failure too, not a wait.
    tw::HttpClient nobody("http://127.0.0.1:" + std::to_string(twtest::closedport()) + "/");
    // A refused connection ends at once with an empty body.
    EXPECT_EQ(nobody.get("x"), "");
}

/// openssl's test server on loopback, serving the files of `folder` over TLS.
class TlsServer {
public:
    // The port is one just freed on loopback. The child serves the folder's files as its working
    // directory, and the parent tries to connect every 50 ms, 100 times at most.
    TlsServer(const fs::path& folder, const fs::path& cert, const fs::path& key) {
        port_ = twtest::closedport();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDWR);
            // Sends openssl's input and output to /dev/null so it stays out of the test output.
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            std::string port = std::to_string(port_);
            execlp("openssl", "openssl", "s_server", "-quiet", "-accept", port.c_str(), "-cert", cert.c_str(),
                   "-key", key.c_str(), "-WWW", static_cast<char*>(nullptr));
            // If exec fails, the child leaves here instead of going on with the parent's test
            // code; the parent then never gets ready.
            _exit(127);
        }
        // Ready once it accepts a connection (at most 5 s).
        for (int i = 0; i < 100 && !ready_; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port_));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ready_ = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(fd);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~TlsServer() {
        if (pid_ > 0) {
            // SIGTERM stops openssl, and waitpid reaps it so no zombie is left behind.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    // The host name localhost matches the certificate's name, so only trust decides whether the
    // request succeeds.
    std::string base() const { return "https://localhost:" + std::to_string(port_) + "/"; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

TEST(HttpClient, HttpsChecksTheCertificate) {
    fs::path dir = fs::temp_directory_path() / ("tw-https-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                      "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
    std::ofstream(dir / "tidewrack2.txt") << "127.0.0.1\r\n8721\r\n";
    TlsServer server(dir, dir / "cert.pem", dir / "key.pem");
    ASSERT_TRUE(server.ready());

    // With no CA file, the self-signed certificate is not trusted and the request must fail with
    // an error.
    unsetenv("TW_CA_FILE");
    tw::HttpClient untrusted(server.base());
    EXPECT_EQ(untrusted.get("tidewrack2.txt"), "");
    EXPECT_FALSE(untrusted.lasterror().empty());

    setenv("TW_CA_FILE", (dir / "cert.pem").c_str(), 1);
    tw::HttpClient trusted(server.base());
    EXPECT_EQ(trusted.get("tidewrack2.txt"), "127.0.0.1\r\n8721\r\n") << trusted.lasterror();
    unsetenv("TW_CA_FILE");
    fs::remove_all(dir);
}

TEST(ServiceText, PasswordMaskAndBaseAddress) {
    // Only the values of pass and new after the ? are replaced, even when empty; bypass, renew and
    // news are left alone, and text with no ? is unchanged.
    std::map<std::string, std::string> masked = {
        {"ssl/gamein2.php?user=ann&pass=secret", "ssl/gamein2.php?user=ann&pass=***"},
        {"ssl/gamein2.php?pass=s%26x&user=ann", "ssl/gamein2.php?pass=***&user=ann"},
        {"ssl/gamein2.php?user=ann&pass=", "ssl/gamein2.php?user=ann&pass=***"},
        {"x?bypass=1&pass=a&pass=b", "x?bypass=1&pass=***&pass=***"},
        // Changing the password: the old one and the new one are both hidden.
        {"password.php?user=ann&pass=old&new=n%26ew", "password.php?user=ann&pass=***&new=***"},
        {"x?renew=1&news=2", "x?renew=1&news=2"},
        {"zovazedurophp/ip.php", "zovazedurophp/ip.php"},
        {"pass=nothing-before-a-query", "pass=nothing-before-a-query"},
    };
    for (auto& [in, out] : masked) EXPECT_EQ(tw::maskpassword(in), out);

    struct Base {
        std::string in, out; // out empty: refused
    };
    // normalisebase adds a missing trailing slash and keeps the scheme's case. It refuses other
    // schemes, a missing scheme, an empty host, a space and a query.
    for (const Base& b : {Base{"http://localhost:8720", "http://localhost:8720/"},
                          Base{"HTTPS://play.example.org/tw/", "HTTPS://play.example.org/tw/"},
                          Base{"http://[::1]:8720", "http://[::1]:8720/"}, Base{"ftp://example.org/", ""},
                          Base{"localhost:8720", ""}, Base{"http://", ""}, Base{"http:///x", ""},
                          Base{"http://a b/", ""}, Base{"http://host/?q=1", ""}}) {
        std::string error;
        auto r = tw::normalisebase(b.in, error);
        EXPECT_EQ(r.value_or(""), b.out) << b.in;
        EXPECT_EQ(error.empty(), !b.out.empty()) << b.in;
    }
}

} // namespace
