// The real client logs in over HTTPS to the real server, which holds a throw-away
// certificate that the client trusts through TW_CA_FILE.

#include "harness.h"

#include <cstdlib>

using namespace twe2e;

TEST(Https, TheClientLogsInOverTlsWithAThrowAwayCertificate) {
    fs::path certs = tempfolder("certs");
    const std::string cert = (certs / "cert.pem").string(), key = (certs / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                             "-keyout '" + key + "' -out '" + cert +
                             "' -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "the openssl program is missing (scripts/setup.sh installs it)";
    Server server;
    server.adduser("anna", "correct horse");
    server.options = {"--cert", cert, "--key", key};
    server.start();
    const std::string https = "https://" + server.url.substr(std::string("http://").size());

    setenv("TW_CA_FILE", cert.c_str(), 1);
    Player anna("anna");
    auto lines = anna.play(https, login("correct horse") + "wait 3\nkey 27 0\nwait 1\n");
    unsetenv("TW_CA_FILE");
    const std::string all = joined(lines);
    EXPECT_GE(find(lines, "http ssl/gamein2.php?user=anna&pass=***"), 0) << all;
    EXPECT_GE(find(lines, "send *T2IN*2.7c\\ranna\\r"), 0) << "the game greeted with the token\n" << all;
    EXPECT_GE(find(lines, "say 2 Because this is your first time"), 0) << all;

    // Over plain HTTP the same server takes no password, and the player hears why.
    Player plain("anna");
    auto refused = plain.play(server.url, login("correct horse") + "wait 2\n");
    const std::string all2 = joined(refused);
    EXPECT_LT(find(refused, "send *T2IN*"), 0) << all2;
    EXPECT_NE(all2.find("This server takes passwords only over a secure connection."), std::string::npos) << all2;
    fs::remove_all(certs);
}
