// The game in a browser, the server's side: the web client's files at /play (types, tags,
// a large file whole, hostile paths, a server without them), and the game over a
// WebSocket at /play/socket, played as over the game port beside a native client, with
// hostile handshakes and frames.

#include "harness.h"
#include "webclient.h"

#include "server/net/webfiles.h"
#include "server/net/websocket.h"

#include <sys/stat.h>

using namespace twtest;
using namespace std::string_literals;

namespace {

/// Greets over a WebSocket as greet() does over the game port.
std::unique_ptr<WebGame> webgreet(int service, const std::string& account, const std::string& token) {
    // The default origin and headers make the handshake a browser's own, so anything but 101 here
    // means the socket endpoint itself failed, not the greeting.
    auto g = std::make_unique<WebGame>(service);
    EXPECT_EQ(g->status, 101);
    EXPECT_EQ(g->line(), "T2heck?");
    // The fields are separated by carriage returns and the line ends in CR LF; the token from
    // login() is the last field.
    g->send("*T2IN*2.7c\r" + account + "\r0\r0\r0\r" + token + "\r\n");
    return g;
}

// Seconds from a PLIST request to its answer, or 99 when none comes within 5 seconds, so a check
// such as `< 3` fails on a stalled server instead of hanging the test.
double roundtrip(Game& g) {
    const double t = now();
    g.send("*PLIST*\n");
    return g.expect("PLIST", 5) ? now() - t : 99;
}

/// A whole HTTP answer, head and body, to `request` sent as it is.
std::string rawhttp(int port, const std::string& request, int rcvbuf = 0) {
    // No Content-Length is parsed: bytes are gathered until the server closes or 10 seconds pass,
    // so the answer is whole only when the server closes after it. A positive `rcvbuf` is set
    // before connect, so it bounds the window the connection opens with.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string all;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        [[maybe_unused]] ssize_t w = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // Polling every 100 ms lets the 10-second deadline be checked even while nothing arrives;
        // a timeout or a poll error only tries again.
        for (double end = now() + 10; now() < end;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[65536];
            const ssize_t r = recv(fd, buf, sizeof buf, 0);
            // A recv of 0 is the server's close and ends the answer; an error ends it the same
            // way.
            if (r <= 0) break;
            all.append(buf, size_t(r));
        }
    }
    // Reached on a failed connect too, which then returns an empty answer.
    close(fd);
    return all;
}

// Only Host is sent besides `extra`, whose every header must end in CR LF; the final CR LF ends
// the head. There is never a body, which is all GET, HEAD and DELETE need here.
std::string get(int port, const std::string& target, const std::string& extra = "", const std::string& method = "GET") {
    return rawhttp(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
}

// The match is case-sensitive, takes exactly one space after the colon and finds only the first
// such header. For "HTTP/1.1 200 OK\r\nETag: x\r\n\r\n" and "ETag", `at` is 15 and `from` is 15 +
// 4 + 4 = 23, skipping CR LF, the name and ": ". A match past the blank line is body, not head,
// and gives "", which the tests read as an absent header.
std::string header(const std::string& answer, const std::string& name) {
    const size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "";
    const size_t from = at + name.size() + 4;
    return answer.substr(from, answer.find("\r\n", from) - from);
}

// Everything after the first blank line; "" when the head never ended, as after a refused
// connection.
std::string body(const std::string& answer) {
    const size_t e = answer.find("\r\n\r\n");
    return e == std::string::npos ? "" : answer.substr(e + 4);
}

// Parent folders are made first; an existing file is truncated, and binary mode keeps NUL bytes in
// `bytes`.
void writefile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Accounts go into the data folder before any test starts a Server, and only after the base SetUp
// has decided the store is available.
struct WebLive : OnEachStore {
    void SetUp() override {
        OnEachStore::SetUp();
        if (IsSkipped()) return;
        adduser(dir.path, "alice", "pw");
        adduser(dir.path, "bob", "pw");
    }
};

TW_ON_BOTH_STORES(WebLive);

} // namespace

// The stream holds eight frames: a final binary line, a fragment opening "*B*", a ping, the
// closing continuation, a 301-byte frame that needs the 16-bit length, an empty frame, a close
// with code 1000, and "after".
TEST(WebSocketFrames, AReaderSeesTheSameWhetherBytesComeAllAtOnceOrOneByOne) {
    // A short frame, a ping between the fragments of a message, a frame with a 16-bit
    // length, an empty frame, then a close.
    const std::string line(300, 'x');
    const std::string stream = wsframe("*A*1\r\n") + wsframe("*B*", 0x02) + wsframe("hi", 0x89) + wsframe("2\r\n", 0x80) +
                               wsframe(line + "\n") + wsframe("") + wsframe("\x03\xe8"s, 0x88) + wsframe("after");
    // A step of 1 or 3 cuts lengths, masks and payloads at every possible place; the whole stream
    // at once is the baseline.
    for (size_t step : {stream.size(), size_t(1), size_t(3)}) {
        tw::server::WsReader r;
        tw::server::WsReader::Out out;
        // The last piece is shorter when the size is not a multiple of the step, since
        // string_view::substr clamps at the end.
        for (size_t i = 0; i < stream.size(); i += step) r.feed(std::string_view(stream).substr(i, step), out);
        // The fragments "*B*" and "2\r\n" join with nothing between them, and the ping's payload
        // never enters the data.
        EXPECT_EQ(out.data, "*A*1\r\n*B*2\r\n" + line + "\n") << step;
        EXPECT_EQ(out.pings, std::vector<std::string>{"hi"}) << step;
        EXPECT_EQ(out.close, 1000) << step;
        EXPECT_FALSE(out.failed) << step;
        EXPECT_EQ(out.frames, 7) << step << ": nothing is read after the close";
    }
}

TEST_P(WebLive, ABrowserPlaysOverTheWebSocketAsANativeClientDoesAndTheyHearEachOther) {
    server = std::make_unique<Server>(dir.path);
    auto bob = newplayer(*server, "bob", "pw", "Bobby");

    WebGame alice(server->service);
    ASSERT_EQ(alice.status, 101) << alice.head;
    EXPECT_EQ(header(alice.head, "Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") << "RFC 6455's own example";
    EXPECT_EQ(alice.line(), "T2heck?");
    // The greeting in a message of three fragments, the first text: lines may be cut
    // anywhere, and the kind of frame does not matter.
    const std::string greeting = "*T2IN*2.7c\ralice\r0\r0\r0\r" + login(*server, "alice", "pw") + "\r\n";
    // Cut at 5 and at 14, the fragments are "*T2IN", then "*2.7c\rali", then the rest, so both the
    // tag and the account name are split. The opcodes are text non-final, continuation non-final
    // and continuation final.
    alice.raw(wsframe(greeting.substr(0, 5), 0x01) + wsframe(greeting.substr(5, 9), 0x00) +
              wsframe(greeting.substr(14), 0x80));
    ASSERT_TRUE(alice.expect("SETUP"));
    // Two lines in one frame.
    alice.send("*SETUP*Alicia\r1\r2\r3\r\n*TRAVEL*Homestead\r\n");
    ASSERT_TRUE(alice.expect("WELCOME"));
    auto plot = alice.expect("PLOT");
    ASSERT_TRUE(plot);
    int x = 0, y = 0;
    // findtile fills `x` and `y` with a tile whose value is one of the three listed.
    ASSERT_TRUE(findtile(readplot(*plot), {"2", "4.1", "14.3"}, x, y)) << "a plot has trees";
    // A ping sent mid-game; its pong is gathered by WebGame's frame reader while the TS line is
    // awaited.
    alice.raw(wsframe("are you there", 0x89));
    alice.send("*TT*Collect sticks\r" + at(x, y) + "\n");
    auto ts = alice.expect("TS");
    ASSERT_TRUE(ts) << "a job taken over the WebSocket is answered as over the game port";
    EXPECT_EQ(ts->fields.at(1), std::to_string(x));
    EXPECT_EQ(alice.pongs, std::vector<std::string>{"are you there"});

    // Chat both ways; a Latin-1 line and a NUL are met as on the game port.
    alice.send("*SAY*3\rcaf\xE9 from the browser\r\n");
    auto heard = bob->expect("SAY");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Alicia", "3", "caf\xC3\xA9 from the browser"}));
    bob->send("*SAY*3\rhello, browser\r\n");
    heard = alice.expect("SAY");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Bobby", "3", "hello, browser"}));
    // The `s` literal keeps the NUL and the byte after it; without it the string would end at
    // "*ITEMS*".
    alice.send("*ITEMS*\x00\xFF\r\n"s);
    alice.send("*PLIST*\n");
    EXPECT_TRUE(alice.expect("PLIST")) << "still played after a NUL";

    // A close is answered with a close, and the connection ends.
    alice.raw(wsframe("\x03\xe8"s, 0x88));
    EXPECT_TRUE(alice.closedby());
    EXPECT_EQ(alice.closecode, 1000);
    EXPECT_EQ(alice.badframes, 0) << "every frame binary or control, unmasked, none after the close";
    // The native player's connection is unaffected by the browser leaving.
    EXPECT_LT(roundtrip(*bob), 3);
    EXPECT_EQ(server->stop(SIGTERM), 0);
}

TEST_P(WebLive, HostileHandshakesAndFramesAreRefusedAndNobodyElseNotices) {
    // The allowed origin is given on the command line; the page's own origin is accepted as well,
    // as the rows with `self` reach the header checks.
    server = std::make_unique<Server>(dir.path, 50, std::vector<std::string>{"--web-origin", "https://games.example.org"});
    auto bob = newplayer(*server, "bob", "pw", "Bobby");
    const int port = server->service;
    const std::string self = "http://127.0.0.1:" + std::to_string(port);
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const std::string up = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    // An empty `headers` makes WebGame send its usual upgrade headers, so those rows test the
    // origin alone; origin "none" leaves the Origin header out. The last row expects an upgrade
    // for the allowed origin with its host in capitals and a trailing slash.
    struct Handshake {
        const char* what;
        std::string origin, headers;
        int status;
    } handshakes[] = {
        {"another site", "http://evil.example", "", 403},
        {"no origin", "none", "", 403},
        {"the page's host on another port", "http://127.0.0.1:1", "", 403},
        {"https for a plain connection", "https://127.0.0.1:" + std::to_string(port), "", 403},
        {"a wrong version", self, up + key + "Sec-WebSocket-Version: 8\r\n", 426},
        {"no key", self, up + "Sec-WebSocket-Version: 13\r\n", 400},
        {"no version", self, up + key, 400},
        {"a short key", self, up + "Sec-WebSocket-Key: c2hvcnQ=\r\nSec-WebSocket-Version: 13\r\n", 400},
        {"not an upgrade", self, "Connection: close\r\n" + key + "Sec-WebSocket-Version: 13\r\n", 400},
        {"a look-alike letter (Cyrillic e) in the allowed name", "https://games.\xd0\xb5xample.org", "", 403},
        {"bytes that are not UTF-8 in the origin", "http://127.0.0.1\xff:" + std::to_string(port), "", 403},
        {"a port beyond any number", "http://127.0.0.1:99999999999999999999" + std::to_string(port), "", 403},
        {"a negative port", "http://127.0.0.1:-" + std::to_string(port), "", 403},
        {"a huge version", self, up + key + "Sec-WebSocket-Version: 99999999999999999999\r\n", 426},
        {"a negative version", self, up + key + "Sec-WebSocket-Version: -13\r\n", 426},
        {"an origin the host allowed", "https://GAMES.example.org/", "", 101},
    };
    for (const Handshake& h : handshakes) {
        WebGame g(port, h.origin, h.headers);
        EXPECT_EQ(g.status, h.status) << h.what;
        // A 426 must tell the client which version to speak.
        if (h.status == 426) {
            EXPECT_EQ(header(g.head, "Sec-WebSocket-Version"), "13");
        }
    }

    // One non-final binary frame and 300 continuations that never finish the message.
    std::string flood = wsframe("a", 0x02);
    for (int i = 0; i < 300; ++i) flood += wsframe("a", 0x00);
    std::string longline;
    // Twenty final frames of 4000 bytes with no newline: one line of 80000 bytes, beyond 64 KiB,
    // hence 1009.
    for (int i = 0; i < 20; ++i) longline += wsframe(std::string(4000, 'a'));
    std::string empties;
    for (int i = 0; i < 2000; ++i) empties += wsframe("");
    std::string messages;
    // 1000 short lines of 8 bytes each, all sent in one frame.
    for (int i = 0; i < 1000; ++i) messages += "*PLIST*\n";
    // The mask key for hand-built headers, which carry no payload: the server must refuse them
    // from the header alone.
    const std::string mask = "\x01\x02\x03\x04";
    struct Frames {
        const char* what;
        std::string bytes;
        uint16_t code;
    } frames[] = {
        {"unmasked", wsframe("*PLIST*\n", 0x82, false), 1002},
        {"a reserved bit", wsframe("*PLIST*\n", 0xc2), 1002},
        {"an unknown opcode", wsframe("*PLIST*\n", 0x83), 1002},
        {"a continuation of nothing", wsframe("*PLIST*\n", 0x80), 1002},
        {"a new message inside a fragmented one", wsframe("*PL", 0x02) + wsframe("IST*\n"), 1002},
        {"a length of a mebibyte", "\x82\xff\x00\x00\x00\x00\x00\x10\x00\x00"s + mask, 1009},
        {"a 64-bit length with the top bit", "\x82\xff\x80\x00\x00\x00\x00\x00\x00\x05"s + mask, 1002},
        {"a ping of 200 bytes", wsframe(std::string(200, 'p'), 0x89), 1002},
        {"a ping in fragments", wsframe("p", 0x09), 1002},
        {"a close code no one may send", wsframe("\x03\xed"s, 0x88), 1002},
        {"300 fragments", flood, 1008},
        {"2000 empty frames", empties, 1008},
        {"a line over 64 KiB across frames", longline, 1009},
        {"1000 messages at once", wsframe(messages), 1008},
    };
    // Each hostile case gets a fresh connection; after each, the server must still run and still
    // answer the native player within 3 seconds.
    for (const Frames& f : frames) {
        WebGame g(port);
        ASSERT_EQ(g.status, 101) << f.what;
        ASSERT_EQ(g.line(), "T2heck?") << f.what;
        g.raw(f.bytes);
        EXPECT_TRUE(g.closedby()) << f.what;
        EXPECT_EQ(g.closecode, f.code) << f.what;
        ASSERT_TRUE(server->running()) << f.what;
        EXPECT_LT(roundtrip(*bob), 3) << f.what;
    }
    // A player whose frames were fine all along is still served.
    auto alice = webgreet(port, "alice", login(*server, "alice", "pw"));
    EXPECT_TRUE(alice->expect("SETUP"));
    // The server's log is shown only when something failed, to tell why.
    if (HasFailure()) {
        std::ifstream log(dir.path + "/server.log");
        std::cout << log.rdbuf();
    }
}

namespace {

/// A server with a web folder: an index, a nested sound, a large program, a hidden file,
/// and music behind a link to a folder outside it.
struct WebFiles : ::testing::Test {
    // `dir` is declared before `web`, so `dir.path` is ready when `web` is built from it; `wasm`
    // starts empty.
    TempDir dir;
    std::string web = dir.path + "/web", wasm;
    std::unique_ptr<Server> server;

    void SetUp() override {
        writefile(web + "/index.html", "<!DOCTYPE html>\n<title>Tidewrack 2</title>\n");
        // The `s` literal keeps the NUL bytes of this fake WAV header.
        writefile(web + "/data/sounds/step.wav", "RIFF\x10\0\0\0WAVE"s);
        writefile(web + "/.hidden", "not for anyone");
        writefile(dir.path + "/outside/song.ogg", "OggS music");
        writefile(dir.path + "/secret.txt", "the host's secret");
        // A link from data/music to a folder outside the web folder: the test expects song.ogg
        // through it to be served, while "../../secret.txt" through it is refused.
        std::filesystem::create_directory_symlink(dir.path + "/outside", web + "/data/music");
        // A FIFO is not a regular file; its request must get 404, and answering it must not block
        // the server.
        mkfifo((web + "/pipe.js").c_str(), 0600);
        // A fixed seed makes the 8 MiB (8 << 20 = 8388608 bytes) of content the same on every run.
        std::mt19937 rng(7);
        wasm.resize(8 << 20);
        for (char& c : wasm) c = char(rng());
        writefile(web + "/tidewrack.wasm", wasm);
        // Started only after every file exists, with the folder named by --web.
        server = std::make_unique<Server>(dir.path, 50, std::vector<std::string>{"--web", web});
    }
};

} // namespace

TEST_F(WebFiles, TheWebClientsFilesComeWithTheirTypesTagsAndWhole) {
    const int port = server->service;
    struct Case {
        std::string target, type, body;
    } cases[] = {
        {"/play", "text/html; charset=utf-8", "<!DOCTYPE html>\n<title>Tidewrack 2</title>\n"},
        {"/play/", "text/html; charset=utf-8", "<!DOCTYPE html>\n<title>Tidewrack 2</title>\n"},
        {"/play/?from=menu", "text/html; charset=utf-8", "<!DOCTYPE html>\n<title>Tidewrack 2</title>\n"},
        {"/play/data/sounds/step.wav", "audio/wav", "RIFF\x10\0\0\0WAVE"s},
        {"/play/data/music/song.ogg", "audio/ogg", "OggS music"},
        {"/play/tidewrack.wasm", "application/wasm", wasm},
    };
    for (const Case& c : cases) {
        const std::string a = get(port, c.target);
        EXPECT_EQ(a.substr(0, 15), "HTTP/1.1 200 OK") << c.target;
        EXPECT_EQ(header(a, "Content-Type"), c.type) << c.target;
        EXPECT_EQ(header(a, "Cache-Control"), "no-cache") << c.target;
        // Compared with == so that a mismatch on the 8 MiB file prints only the two sizes, not the
        // bytes.
        EXPECT_TRUE(body(a) == c.body) << c.target << ": " << body(a).size() << " bytes of " << c.body.size();
    }
    // The tag: unchanged, 304 and nothing more; changed, the file again.
    const std::string first = get(port, "/play/data/sounds/step.wav");
    const std::string tag = header(first, "ETag");
    ASSERT_FALSE(tag.empty());
    const std::string again = get(port, "/play/data/sounds/step.wav", "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(again.substr(0, 12), "HTTP/1.1 304");
    EXPECT_EQ(header(again, "ETag"), tag);
    EXPECT_EQ(body(again), "");
    // New content and a new length; the old tag must then fail to match and give the file again.
    writefile(web + "/data/sounds/step.wav", "RIFF\x11\0\0\0WAVEx"s);
    EXPECT_EQ(get(port, "/play/data/sounds/step.wav", "If-None-Match: " + tag + "\r\n").substr(0, 12), "HTTP/1.1 200");
    // HEAD: the head alone.
    const std::string head = get(port, "/play/tidewrack.wasm", "", "HEAD");
    // HEAD still names the full length of the body it leaves out.
    EXPECT_EQ(header(head, "Content-Length"), std::to_string(wasm.size()));
    EXPECT_EQ(body(head), "");
    EXPECT_EQ(get(port, "/play/", "", "DELETE").substr(0, 12), "HTTP/1.1 405");
    // The standings page leads to the game.
    EXPECT_NE(get(port, "/").find("<a href=\"/play/\">Play in your browser</a>"), std::string::npos);
}

TEST_F(WebFiles, OnlyCleanPathsToRegularFilesBelowTheFolderAreServed) {
    const char* refused[] = {
        "/play/../secret.txt",          "/play/data/../../secret.txt", "/play/%2e%2e/secret.txt",
        "/play/%2E%2E%2Fsecret.txt",    "/play/data%2fsounds%2fstep.wav", "/play/data/sounds/./step.wav",
        "/play/.hidden",                "/play/%2ehidden",             "/play/data\\sounds\\step.wav",
        "/play/index.html%00.png",      "/play/data//sounds/step.wav", "/play/data/sounds/",
        "/play/data",                   "/play/nosuch.js",             "/play/pipe.js",
        "/play/%zz",                    "/playground",                 "/play/data/music/../../secret.txt",
        // bytes that are not UTF-8, and a look-alike letter (Cyrillic i) for a real name
        "/play/\xff\xfe.html",          "/play/%FF%FE.html",           "/play/\xd1\x96ndex.html",
        "/play/%D1%96ndex.html",
    };
    for (const char* t : refused) {
        const std::string a = get(server->service, t);
        EXPECT_EQ(a.substr(0, 12), "HTTP/1.1 404") << t;
        EXPECT_EQ(a.find("secret"), std::string::npos) << t;
    }
    EXPECT_EQ(get(server->service, "/play/" + std::string(600, 'a')).substr(0, 12), "HTTP/1.1 404");
    EXPECT_TRUE(server->running());
}

// Each reader gets a 4 KiB receive buffer set before connect and never reads, so its 8 MiB answer
// stays in flight.
TEST_F(WebFiles, FilesInFlightAreCappedPerAddressAndSentAsTheyDrain) {
    const int port = server->service;
    const long before = residentkib(server->pid());
    // Readers that take nothing: each holds a file answer open.
    std::vector<int> slow;
    for (int i = 0; i < tw::server::filesperaddress; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::string req = "GET /play/tidewrack.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(send(fd, req.data(), req.size(), MSG_NOSIGNAL), ssize_t(req.size()));
        slow.push_back(fd);
    }
    // Time for the server to fill those buffers before memory is measured.
    usleep(300000);
    const long during = residentkib(server->pid());
    EXPECT_EQ(get(port, "/play/tidewrack.wasm").substr(0, 12), "HTTP/1.1 503");
    EXPECT_EQ(get(port, "/play/").substr(0, 12), "HTTP/1.1 200") << "what is small is not counted";
    // The bound is 4 * 1024 KiB, i.e. 4 MiB, times memoryslack, well below one 8 MiB file for each
    // reader.
    EXPECT_LT(during - before, 4 * 1024 * memoryslack) << "KiB for " << slow.size() << " large files in flight";
    for (int fd : slow) close(fd);
    std::string a;
    // Slots free up only as the server notices the closed readers, so the request is retried every
    // 50 ms for up to 5 seconds.
    for (double end = now() + 5; now() < end && a.substr(0, 12) != "HTTP/1.1 200"; usleep(50000))
        a = get(port, "/play/tidewrack.wasm");
    EXPECT_TRUE(body(a) == wasm) << "whole, once the others are gone";
}

// Cases worth noting: a weight of 0.001 counts but 0.0001 does not, 2 and "abc" are refused, an
// explicit gzip;q=0 beats "*" in either order, "gzipped" and "gzip2" are not gzip, and empty items
// are passed over.
TEST(WebGzip, AcceptEncodingTakesGzipOnlyWithAWeightAboveZero) {
    struct Case {
        const char* header;
        bool gzip;
    } cases[] = {
        {"", false},
        {"gzip", true},
        {"deflate, gzip, br", true},
        {"GZip", true},
        {"x-gzip", true},
        {"br;q=1.0, gzip ; q=0.5", true},
        {"gzip;q=0.001", true},
        {"gzip;q=1.000", true},
        {"*", true},
        {"br, *;q=0.1", true},
        {"gzip;q=0", false},
        {"gzip; Q=0.000", false},
        {"*, gzip;q=0", false},
        {"gzip;q=0, *", false},
        {"*;q=0", false},
        {"identity", false},
        {"deflate, br", false},
        {"gzipped, gzip2", false},
        {"gzip;q=abc", false},
        {"gzip;q=2", false},
        {"gzip;q=0.0001", false},
        {", ; ;;q=, gzip", true},
    };
    for (const Case& c : cases) EXPECT_EQ(tw::server::acceptsgzip(c.header), c.gzip) << "\"" << c.header << "\"";
}

TEST_F(WebFiles, ABrowserThatTakesGzipGetsTheCompressedCopyWhenItIsFresh) {
    const int port = server->service;
    // `jsgz` opens as a gzip stream does but is not real compressed data; the test expects its
    // bytes to be sent as they stand.
    const std::string js = "function tidewrack() { return 'the game'; }\n", jsgz = "\x1f\x8b\x08\0compressed js"s;
    writefile(web + "/tidewrack.js", js);
    writefile(web + "/tidewrack.js.gz", jsgz);
    struct Case {
        std::string asked;
        bool gzip;
    } cases[] = {
        {"", false},
        {"Accept-Encoding: gzip, deflate, br\r\n", true},
        {"Accept-Encoding: *\r\n", true},
        {"Accept-Encoding: br\r\naccept-encoding: gzip\r\n", true},
        {"Accept-Encoding: gzip;q=0\r\n", false},
        {"Accept-Encoding: identity\r\n", false},
    };
    // Indexed by the bool `gzip`: [0] holds the plain copy's tag and [1] the compressed copy's,
    // each taken from the first answer of its kind.
    std::string tags[2];
    for (const Case& c : cases) {
        const std::string a = get(port, "/play/tidewrack.js", c.asked);
        EXPECT_EQ(a.substr(0, 15), "HTTP/1.1 200 OK") << c.asked;
        EXPECT_TRUE(body(a) == (c.gzip ? jsgz : js)) << c.asked;
        EXPECT_EQ(header(a, "Content-Encoding"), c.gzip ? "gzip" : "") << c.asked;
        EXPECT_EQ(header(a, "Content-Length"), std::to_string((c.gzip ? jsgz : js).size())) << c.asked;
        EXPECT_EQ(header(a, "Content-Type"), "text/javascript") << c.asked;
        EXPECT_EQ(header(a, "Vary"), "Accept-Encoding") << c.asked << ": a cache keeps both";
        std::string& tag = tags[c.gzip];
        if (tag.empty()) tag = header(a, "ETag");
        EXPECT_EQ(header(a, "ETag"), tag) << c.asked;
        // Its own tag gives 304, the other copy's the file again; HEAD the same head.
        const std::string same = get(port, "/play/tidewrack.js", c.asked + "If-None-Match: " + tag + "\r\n");
        EXPECT_EQ(same.substr(0, 12), "HTTP/1.1 304") << c.asked;
        EXPECT_EQ(header(same, "ETag"), tag) << c.asked;
        EXPECT_EQ(body(same), "") << c.asked;
        // Once both tags are known, the other copy's tag must not give 304 for this copy.
        const std::string& other = tags[!c.gzip];
        if (!other.empty()) {
            EXPECT_EQ(get(port, "/play/tidewrack.js", c.asked + "If-None-Match: " + other + "\r\n").substr(0, 12),
                      "HTTP/1.1 200")
                << c.asked;
        }
        const std::string head = get(port, "/play/tidewrack.js", c.asked, "HEAD");
        EXPECT_EQ(head.substr(0, head.find("\r\n\r\n")), a.substr(0, a.find("\r\n\r\n"))) << c.asked;
        EXPECT_EQ(body(head), "") << c.asked;
    }
    EXPECT_NE(tags[0], tags[1]);
    // The compressed copy asked for by name is a file like any other.
    const std::string byname = get(port, "/play/tidewrack.js.gz", "Accept-Encoding: gzip\r\n");
    EXPECT_TRUE(body(byname) == jsgz);
    EXPECT_EQ(header(byname, "Content-Encoding"), "");
    EXPECT_EQ(header(byname, "Content-Type"), "application/octet-stream");
    // A copy older than the file is left over from an earlier build: the file is sent.
    // A copy that is not a regular file is not one.
    const std::string big = "\x1f\x8b\x08\0compressed wasm"s;
    writefile(web + "/tidewrack.wasm.gz", big);
    const auto wasmtime = std::filesystem::last_write_time(web + "/tidewrack.wasm");
    // The copy is made 10 seconds older than the file, so it is stale.
    std::filesystem::last_write_time(web + "/tidewrack.wasm.gz", wasmtime - std::chrono::seconds(10));
    // A folder named like a compressed index must be passed over.
    std::filesystem::create_directory(web + "/index.html.gz");
    for (const char* target : {"/play/tidewrack.wasm", "/play/"}) {
        const std::string stale = get(port, target, "Accept-Encoding: gzip\r\n");
        EXPECT_EQ(header(stale, "Content-Encoding"), "") << target;
        EXPECT_EQ(header(stale, "Vary"), "") << target;
        EXPECT_EQ(header(stale, "Content-Type"), target == "/play/"s ? "text/html; charset=utf-8" : "application/wasm");
    }
    EXPECT_TRUE(body(get(port, "/play/tidewrack.wasm", "Accept-Encoding: gzip\r\n")) == wasm);
    // With equal times the copy counts as fresh and is sent.
    std::filesystem::last_write_time(web + "/tidewrack.wasm.gz", wasmtime);
    EXPECT_TRUE(body(get(port, "/play/tidewrack.wasm", "Accept-Encoding: gzip\r\n")) == big) << "as new as the file";
}

TEST(WebNone, AnInstalledServerFindsItsWebFolderBesideItsProgramAndABuildTreeDoesNot) {
    TempDir dir;
    const std::string usr = dir.path + "/usr";
    writefile(usr + "/share/tidewrack/web/index.html", "x");
    writefile(usr + "/share/games/tidewrack/web/index.html", "x");
    std::filesystem::create_directories(dir.path + "/opt/share/tidewrack/web");
    // From a bin folder the web folder is found under share/tidewrack/web; from games/, trailing
    // slash and all, under share/games/tidewrack/web.
    EXPECT_EQ(tw::server::installedweb(usr + "/bin"), usr + "/share/tidewrack/web");
    EXPECT_EQ(tw::server::installedweb(usr + "/games/"), usr + "/share/games/tidewrack/web");
    // The folder exists but has no index.html, so it is not taken.
    EXPECT_EQ(tw::server::installedweb(dir.path + "/opt/bin"), std::nullopt) << "a folder without index.html";
    EXPECT_EQ(tw::server::installedweb(usr + "/build/server"), std::nullopt);
}

// No --web is given, and nothing is installed beside the test's own server.
TEST(WebNone, WithoutAWebFolderPlaySaysSoAndTheServerRuns) {
    TempDir dir;
    Server server(dir.path);
    const std::string a = get(server.service, "/play");
    EXPECT_EQ(a.substr(0, 15), "HTTP/1.1 200 OK");
    // /play still answers 200, with a page saying so, while every file under it is 404.
    EXPECT_NE(body(a).find("The game in a browser is not installed on this server."), std::string::npos);
    EXPECT_EQ(get(server.service, "/play/tidewrack.js").substr(0, 12), "HTTP/1.1 404");
    EXPECT_EQ(get(server.service, "/").find("Play in your browser"), std::string::npos);
    std::ifstream log(dir.path + "/server.log");
    std::stringstream text;
    text << log.rdbuf();
    // The log records at start that the web client is not served.
    EXPECT_NE(text.str().find("the game in a browser is not served"), std::string::npos);
}
