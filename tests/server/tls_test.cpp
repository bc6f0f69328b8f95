// HTTPS on the account service with a throw-away certificate made by the openssl program:
// a log-in over TLS, passwords over plain HTTP refused with the reason, a stalled handshake
// that holds nobody up, a renewed certificate read on SIGHUP, and the game over WSS.

#include "harness.h"
#include "webclient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

using namespace twtest;

namespace {

/// A self-signed certificate for 127.0.0.1 and its key, written to `cert` and `key`.
bool makecert(const std::string& cert, const std::string& key, const std::string& name) {
    const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -keyout '" +
                            key + "' -out '" + cert + "' -subj '/CN=" + name +
                            "' -addext 'subjectAltName=IP:127.0.0.1' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

/// One GET over TLS that trusts only `ca`; status 0 when the handshake or the check fails.
HttpAnswer httpsget(int port, const std::string& ca, const std::string& target, const std::string& extra = "") {
    HttpAnswer a;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr) != 1) {
        SSL_CTX_free(ctx);
        return a;
    }
    int fd = connectto(port);
    SSL* s = SSL_new(ctx);
    SSL_set_fd(s, fd);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s), "127.0.0.1");
    std::string all;
    if (SSL_connect(s) == 1) {
        const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
        SSL_write(s, req.data(), int(req.size()));
        char buf[4096];
        for (int r; (r = SSL_read(s, buf, sizeof buf)) > 0;) all.append(buf, size_t(r));
    }
    ERR_clear_error();
    SSL_free(s);
    SSL_CTX_free(ctx);
    close(fd);
    return parseanswer(all);
}

} // namespace

TEST(Tls, LogInOverHttpsPlainHttpRefusedWithItsReasonAndARenewedCertificateOnSighup) {
    TempDir dir;
    const std::string cert = dir.path + "/cert.pem", key = dir.path + "/key.pem", old = dir.path + "/old.pem";
    if (!makecert(cert, key, "first")) GTEST_SKIP() << "the openssl program is missing (scripts/setup.sh installs it)";
    std::filesystem::copy_file(cert, old);
    adduser(dir.path, "alice", "apple pie");
    Server s(dir.path, 50, {"--cert", cert, "--key", key, "--signup", "open"});

    // A client that starts a handshake and stops holds nobody up.
    int stalled = connectto(s.service);
    [[maybe_unused]] ssize_t w = send(stalled, "\x16\x03\x01\x02\x00\x01", 6, MSG_NOSIGNAL);

    HttpAnswer ok = httpsget(s.service, cert, "/ssl/gamein2.php?user=alice&pass=apple+pie");
    ASSERT_EQ(ok.body, "1");
    const std::string token = httpsget(s.service, cert, "/zovazedurophp/ip.php", "Cookie: twlogin=" + ok.setcookie + "\r\n").body;
    ASSERT_EQ(token.size(), 32u);
    auto g = greet(s, "alice", token);
    EXPECT_TRUE(g->expect("SETUP"));
    close(stalled);

    // Plain HTTP on the same port: no password is taken, and the player hears why.
    const std::string why =
        "This server takes passwords only over a secure connection. Please use its address beginning with https.";
    EXPECT_EQ(httpget(s.service, "/ssl/gamein2.php?user=alice&pass=apple+pie").body, "3\r\n" + why);
    EXPECT_EQ(httpget(s.service, "/signup.php?user=newbie&pass=seaside1").body, "0\r\n" + why);
    EXPECT_EQ(httpget(s.service, "/password.php?user=alice&pass=apple+pie&new=seaside1").body, "0\r\n" + why);
    EXPECT_EQ(httpget(s.service, "/").status, 200) << "what holds no password is still served";
    EXPECT_EQ(httpsget(s.service, cert, "/signup.php?user=newbie&pass=seaside1").body, "1");

    // A renewed certificate in the same files, read on SIGHUP without a restart.
    ASSERT_TRUE(makecert(cert, key, "second"));
    kill(s.pid(), SIGHUP);
    std::string seen;
    for (double end = now() + 5; now() < end && seen != "1"; usleep(50000))
        seen = httpsget(s.service, cert, "/ssl/gamein2.php?user=newbie&pass=seaside1").body;
    EXPECT_EQ(seen, "1");
    EXPECT_EQ(httpsget(s.service, old, "/").status, 0) << "the old certificate is no longer served";
    EXPECT_TRUE(s.running());
}

TEST(Tls, TheGameInABrowserPlaysOverWssOnTheSamePort) {
    TempDir dir;
    const std::string cert = dir.path + "/cert.pem", key = dir.path + "/key.pem";
    if (!makecert(cert, key, "web")) GTEST_SKIP() << "the openssl program is missing (scripts/setup.sh installs it)";
    adduser(dir.path, "alice", "apple pie");
    // A file of several chunks comes whole over TLS too.
    std::string big(300 * 1024, 'w');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    std::filesystem::create_directories(dir.path + "/web");
    std::ofstream(dir.path + "/web/index.html") << big;
    Server s(dir.path, 50, {"--cert", cert, "--key", key, "--web", dir.path + "/web"});
    EXPECT_TRUE(httpsget(s.service, cert, "/play/").body == big);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    ASSERT_EQ(SSL_CTX_load_verify_locations(ctx, cert.c_str(), nullptr), 1);

    // The page's origin is https: a page over plain http may not open it.
    EXPECT_EQ(WebGame(s.service, "http://127.0.0.1:" + std::to_string(s.service), "", ctx).status, 403);
    HttpAnswer ok = httpsget(s.service, cert, "/ssl/gamein2.php?user=alice&pass=apple+pie");
    ASSERT_EQ(ok.body, "1");
    const std::string token = httpsget(s.service, cert, "/zovazedurophp/ip.php", "Cookie: twlogin=" + ok.setcookie + "\r\n").body;
    {
        WebGame g(s.service, "", "", ctx);
        ASSERT_EQ(g.status, 101);
        EXPECT_EQ(g.line(), "T2heck?");
        g.send("*T2IN*2.7c\ralice\r0\r0\r0\r" + token + "\r\n");
        EXPECT_TRUE(g.expect("SETUP"));
        g.raw(wsframe("over TLS", 0x89));
        g.send("*SETUP*Alicia\r1\r2\r3\r\n");
        EXPECT_TRUE(g.expect("WELCOME"));
        EXPECT_EQ(g.pongs, std::vector<std::string>{"over TLS"});
        EXPECT_EQ(g.badframes, 0);
    }
    SSL_CTX_free(ctx);
    EXPECT_TRUE(s.running());
}
