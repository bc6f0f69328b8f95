// Hostile and broken clients against the real server: slow senders, endless lines,
// thousands of idle connections and floods. Each is dropped or limited while a real
// player next to it is still answered quickly, and the server's memory stays bounded.

#include "harness.h"

#include "game/items.h"
#include "server/rules/lands.h"
#include "server/net/loop.h"
#include "server/rules/market.h"
#include "server/store/store.h"
#include "server/world/world.h"
#include "smalldisk.h"

#include <sodium.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>

using namespace twtest;
using namespace std::string_literals;

namespace {

struct Hostile : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Server> server;

    void SetUp() override {
        adduser(dir.path, "alice", "apple pie");
        adduser(dir.path, "bob", "b0b&=?");
    }
    void start(std::vector<std::string> extra = {}) { server = std::make_unique<Server>(dir.path, 50, extra); }
};

/// How long a logged-in player waits for the answer to "*PLIST*" (seconds; 99 when
/// none came).
double roundtrip(Game& g) {
    const double t = now();
    g.send("*PLIST*\n");
    return g.expect("PLIST", 5) ? now() - t : 99;
}

/// True once the peer has closed `fd`, within `seconds` (what it sent before is read
/// and thrown away).
bool closedwithin(int fd, double seconds) {
    const double end = now() + seconds;
    do {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, seconds > 0 ? 50 : 0) <= 0) continue;
        char b[4096];
        ssize_t r = recv(fd, b, sizeof b, MSG_DONTWAIT);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    } while (now() < end);
    return false;
}

} // namespace

TEST_F(Hostile, OneByteASecondIsDroppedWhileAPlayerIsServed) {
    start({"--idle-limit", "3"});
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    chain(*alice);
    // Three slow senders: before the greeting, after it (a message that never ends),
    // and on the account service.
    Game early(server->game);
    early.line();
    auto bob = newplayer(*server, "bob", "b0b&=?", "Bobby");
    const int web = connectto(server->service);
    const std::string greeting = "*T2IN*2.7c\ralice\r0\r0\r0\rtoken\r\n";
    const std::string never = "*PLIST" + std::string(64, 'x');
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(64, 'y');

    double worst = 0, earlygone = 0, bobgone = 0, webgone = 0;
    const double start = now();
    for (size_t k = 0; now() - start < 13 && !webgone; ++k) {
        const double t = now() - start;
        if (!earlygone) early.send(std::string(1, greeting[k % greeting.size()]));
        if (!bobgone) bob->send(std::string(1, never[k % never.size()]));
        if (!webgone) (void)::send(web, request.data() + k % request.size(), 1, MSG_NOSIGNAL);
        worst = std::max(worst, roundtrip(*alice));
        if (!earlygone && closedwithin(early.fd(), 0)) earlygone = t;
        if (!bobgone && closedwithin(bob->fd(), 0)) bobgone = t;
        if (!webgone && closedwithin(web, 0)) webgone = t;
        while (now() - start < double(k + 1)) {
            worst = std::max(worst, roundtrip(*alice));
            usleep(200 * 1000);
        }
    }
    close(web);
    EXPECT_GT(earlygone, 0) << "no greeting within the limit";
    EXPECT_LT(earlygone, 6);
    EXPECT_GT(bobgone, 0) << "bytes that never end a message do not keep a player alive";
    EXPECT_LT(bobgone, 6);
    EXPECT_GT(webgone, 9) << "the whole request within 10 s";
    EXPECT_LT(webgone, 13);
    EXPECT_LT(worst, 0.5) << "the player's answers while the slow clients waited";
    EXPECT_TRUE(server->running());
}

TEST_F(Hostile, TenMegabytesWithoutALineFeedAreDroppedAndMemoryStaysBounded) {
    start();
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    chain(*alice);
    const long before = residentkib(server->pid());
    ASSERT_GT(before, 0);
    Game big(server->game);
    big.line();
    const std::string chunk(64 * 1024, 'A');
    size_t sent = 0;
    for (int i = 0; i < 160; ++i) {
        ssize_t w = ::send(big.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) sent += size_t(w);
        else if (w < 0 && errno != EAGAIN) break;
        else usleep(10000);
    }
    EXPECT_TRUE(big.closedby(10));
    const long after = residentkib(server->pid());
    EXPECT_LT(after - before, 4 * 1024 * memoryslack) << "KiB grown; " << sent << " bytes were sent before the drop";
    EXPECT_LT(roundtrip(*alice), 1);
}

TEST_F(Hostile, FiveThousandIdleConnectionsAreClosedAndAPlayerIsServedMeanwhile) {
    constexpr int count = 5000;
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < rlim_t(count + 200))
        GTEST_SKIP() << "the descriptor limit is " << rl.rlim_max << ", lower than " << count + 200;
    const rlim_t old = rl.rlim_cur;
    rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? rlim_t(count + 200) : std::min(rl.rlim_max, rlim_t(count + 1000));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
    start({"--idle-limit", "6"});
    const long before = residentkib(server->pid());

    std::vector<int> idle;
    idle.reserve(count);
    const double opening = now();
    for (int i = 0; i < count; ++i) idle.push_back(connectto(server->game));
    const double opened = now() - opening;
    // A real player logs in and plays while they are all open.
    const double t = now();
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    chain(*alice);
    const double login = now() - t;
    const long during = residentkib(server->pid());
    EXPECT_LT(login, 3) << "seconds for the log-in and its chain";
    EXPECT_LT(during - before, 40 * 1024 * memoryslack) << "KiB for " << count << " connections";

    // Not one of them greeted: each is closed once the (shortened) limit passes,
    // while the player, who keeps talking, stays.
    size_t closed = 0;
    const double end = now() + 6 + 6;
    std::vector<bool> gone(idle.size(), false);
    while (closed < idle.size() && now() < end) {
        EXPECT_LT(roundtrip(*alice), 1);
        for (size_t i = 0; i < idle.size(); ++i)
            if (!gone[i] && closedwithin(idle[i], 0)) {
                gone[i] = true;
                ++closed;
            }
        usleep(100 * 1000);
    }
    for (int fd : idle) close(fd);
    EXPECT_EQ(closed, idle.size());
    EXPECT_LT(roundtrip(*alice), 1);
    RecordProperty("open_seconds", std::to_string(opened));
    RecordProperty("grown_kib", std::to_string(during - before));
    std::printf("%d connections opened in %.2f s; server memory %ld KiB -> %ld KiB; log-in with them open %.3f s\n",
                count, opened, before, during, login);
    rl.rlim_cur = old;
    setrlimit(RLIMIT_NOFILE, &rl);
}

// A flood of any one message, known or not: the sender is dropped, the player next
// to it hardly notices. An unknown tag (chat and the marketplace are not here yet)
// must be as cheap as any other.
TEST_F(Hostile, AFloodOfAnyMessageDropsItsSenderAndOthersAreServed) {
    start();
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    Plot p = chain(*alice);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(p, {"0", "0.1", "2", "4.1"}, x, y));
    newplayer(*server, "bob", "b0b&=?", "Bobby");
    const std::vector<std::string> floods = {
        "*TT*Collect sticks\r" + at(x, y),
        "*SAY*hello everybody\r",
        "*BUY*1\rAPPLE\r1\r",
        "*EAT*APPLE\r1\r",
        "*NOSUCHTAG*" + std::string(200, 'z') + "\r",
        "*PLIST*",
        ".",
    };
    for (const std::string& one : floods) {
        auto bob = greet(*server, "bob", login(*server, "bob", "b0b&=?"));
        ASSERT_TRUE(bob->expect("WELCOME")) << one;
        bob->send("*TRAVEL*Homestead\r\n");
        ASSERT_TRUE(bob->expect("PLOT")) << one;
        std::string lines;
        for (int i = 0; i < 5000; ++i) lines += one + "\n";
        bob->send(lines);
        EXPECT_TRUE(bob->closedby(5)) << one;
        EXPECT_LT(roundtrip(*alice), 1) << one;
    }
    // A burst of what a quick player sends at once is fine.
    auto bob = greet(*server, "bob", login(*server, "bob", "b0b&=?"));
    ASSERT_TRUE(bob->expect("WELCOME"));
    std::string burst;
    for (int i = 0; i < 150; ++i) burst += "*PLIST*\n";
    bob->send(burst);
    int answers = 0;
    while (answers < 150 && bob->expect("PLIST", 3)) ++answers;
    EXPECT_EQ(answers, 150);
    EXPECT_TRUE(server->running());
}

namespace {

/// A player as the store holds it, as text, so two moments can be compared.
std::string dump(const tw::server::PlayerRecord& r) {
    auto oneline = [](std::string t) {
        std::replace(t.begin(), t.end(), '\n', ';');
        return t;
    };
    std::string s = r.account + " " + r.nickname + " perks " + std::to_string(r.perk1) + " " + std::to_string(r.perk2) +
                    " " + std::to_string(r.fault) + " coins " + std::to_string(r.coins) + " score " +
                    std::to_string(r.score) + " stage " + std::to_string(r.stage) + " pafday " +
                    std::to_string(r.pafday) + "\nquests " + oneline(r.quests) + "\neaten " + oneline(r.eaten) + "\n";
    for (const auto& p : r.plots)
        s += "plot " + p.name + " " + std::to_string(p.kind) + " " + std::to_string(p.protectedflag) + " " + p.tiles +
             " / " + p.dirt + " workers " + std::to_string(p.workers) + " " + std::to_string(p.maxworkers) + " " +
             std::to_string(p.freeworkers) + " " + std::to_string(p.extra) + " " + std::to_string(p.treescleared) +
             " energy " + std::to_string(p.energy) + "\n";
    for (const auto& i : r.items) s += "item " + std::to_string(i.plot) + " " + i.code + " " + std::to_string(i.amount) + "\n";
    for (const auto& t : r.tasks)
        s += "task " + std::to_string(t.slot) + " " + t.job + " " + std::to_string(t.plot) + " " + std::to_string(t.x) +
             " " + std::to_string(t.y) + " " + std::to_string(t.layer) + " " + std::to_string(t.endtick) + "\n";
    return s;
}

std::map<std::string, std::string> storecontents(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& r : tw::server::opensqlite(dir)->loadall()) out[r.account] = dump(r);
    return out;
}

} // namespace

// Every field a client can bend, bent: each request is refused, and what the store
// holds afterwards differs from before only by the one honest meal of the sender.
TEST_F(Hostile, FieldsOutOfRangeChangeNothing) {
    // A clock that does not tick during the test: only the messages change things.
    server = std::make_unique<Server>(dir.path, 3600000);
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    chain(*alice);
    auto bob = newplayer(*server, "bob", "b0b&=?", "Bobby");
    std::map<std::string, double> items;
    Plot p = chain(*bob, &items);
    int grass = 0, gy = 0, sticks = 0, sy = 0;
    ASSERT_TRUE(findtile(p, {"0", "0.1"}, grass, gy));
    ASSERT_TRUE(findtile(p, {"2"}, sticks, sy));
    std::string food;
    for (const char* f : {"APPLE", "MUSHROOM", "OLIVES", "GRAPES"})
        if (items.count(f) && items[f] >= 1) food = f;
    std::string notheld;
    for (const char* f : {"BREAD", "APPLE", "MUSHROOM", "OLIVES", "GRAPES"})
        if (!items.count(f) || items[f] == 0) notheld = f;
    ASSERT_FALSE(notheld.empty());
    bob->send("*END*\n");
    alice->send("*END*\n");
    ASSERT_TRUE(bob->closedby());
    ASSERT_EQ(server->stop(SIGTERM), 0);
    const auto before = storecontents(dir.path);

    server = std::make_unique<Server>(dir.path, 3600000);
    bob = greet(*server, "bob", login(*server, "bob", "b0b&=?"));
    ASSERT_TRUE(bob->expect("WELCOME"));
    bob->send("*TRAVEL*Homestead\r\n");
    ASSERT_TRUE(bob->expect("PLOT"));
    const std::vector<std::string> refused = {
        "*EAT*" + (food.empty() ? "APPLE" : food) + "\r-5\r",
        "*EAT*" + (food.empty() ? "APPLE" : food) + "\r0\r",
        "*EAT*" + (food.empty() ? "APPLE" : food) + "\r1.5\r",
        "*EAT*" + (food.empty() ? "APPLE" : food) + "\r99999999999999\r",
        "*EAT*" + notheld + "\r1\r",
        "*EAT*ROCK\r1\r",
        "*TT*Collect sticks\r0\r" + std::to_string(sy) + "\r1\r",
        "*TT*Collect sticks\r11\r" + std::to_string(sy) + "\r1\r",
        "*TT*Collect sticks\r" + std::to_string(sticks) + "\r-1\r1\r",
        "*TT*Collect sticks\r" + std::to_string(sticks) + "\r" + std::to_string(sy) + "\r3\r",
        "*TT*Collect sticks\r" + std::to_string(sticks) + "e0\r" + std::to_string(sy) + "\r1\r",
        "*TT*Collect sticks\r" + std::to_string(sticks) + "\r",
        "*TT*Pick apples\r" + at(grass, gy),
        "*TT*Dig for rocks\r" + at(sticks, sy),
        "*TT*No such work\r" + at(grass, gy),
        "*TT*Quest: Stones for the wall\r" + at(grass, gy),
    };
    for (const std::string& m : refused) {
        bob->send(m + "\n");
        auto no = bob->expect("SSAYS");
        ASSERT_TRUE(no) << m;
        auto upd = bob->expect("UPD");
        ASSERT_TRUE(upd) << m;
    }
    // Another player's plot, under any name, and messages that do not belong here.
    for (const std::string& m : {std::string("*TRAVEL*Alicia's Homestead\r"), std::string("*SYNC*..\r"),
                                 std::string("*TRAVEL*\r")}) {
        bob->send(m + "\n");
        EXPECT_TRUE(bob->expect("SSAYS")) << m;
    }
    bob->send("*PAF*1\r1\r3\r\n");
    EXPECT_TRUE(bob->expect("PAF"));
    bob->send("*PAF*0\r15\r10\r\n");
    EXPECT_TRUE(bob->expect("PAF"));
    bob->send("*SETUP*Evil\r1\r2\r3\r\n*T2IN*2.7c\ralice\r0\r0\r0\rx\r\n");
    bob->send("*TRAVEL*Homestead\r\n");
    ASSERT_TRUE(bob->expect("PLOT"));
    for (const Message& m : bob->seen) EXPECT_NE(m.tag, "TS") << "a refused job was started";
    // And one honest meal.
    if (!food.empty()) {
        bob->send("*EAT*" + food + "\r1\r\n");
        auto add = bob->expect("ADD");
        ASSERT_TRUE(add);
        EXPECT_EQ(add->fields.at(0), food);
        EXPECT_EQ(add->fields.at(1), "-1");
    }
    bob->send("*END*\n");
    ASSERT_TRUE(bob->closedby());
    ASSERT_EQ(server->stop(SIGTERM), 0);
    const auto after = storecontents(dir.path);

    EXPECT_EQ(after.at("alice"), before.at("alice"));
    if (food.empty()) {
        EXPECT_EQ(after.at("bob"), before.at("bob"));
    } else {
        // Only the food, the energy it gave and the count of today's meals may differ.
        auto strip = [&](std::string s) {
            std::string out;
            size_t pos = 0;
            while (pos < s.size()) {
                size_t lf = s.find('\n', pos);
                std::string line = s.substr(pos, lf - pos);
                pos = lf == std::string::npos ? s.size() : lf + 1;
                if (line.rfind("eaten", 0) == 0) continue;
                if (line.rfind("item ", 0) == 0 && line.find(" " + food + " ") != std::string::npos) continue;
                if (line.rfind("plot ", 0) == 0) line.resize(line.find(" energy "));
                out += line + "\n";
            }
            return out;
        };
        EXPECT_EQ(strip(after.at("bob")), strip(before.at("bob")));
        EXPECT_NE(after.at("bob"), before.at("bob")) << "the meal was kept";
    }
}

// A full disk: the turn that cannot be stored is never told; every player hears why
// the server stops and is sent away; what was stored before is all there after.
TEST_F(Hostile, AFullDiskStopsTheServerCleanlyAndLosesNothingStored) {
    SmallDisk disk(dir.path + "/disk", "8m");
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    adduser(disk.path, "alice", "apple pie");
    adduser(disk.path, "bob", "b0b&=?");
    server = std::make_unique<Server>(disk.path, 50);
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    std::map<std::string, double> items;
    Plot p = chain(*alice, &items);
    auto bob = newplayer(*server, "bob", "b0b&=?", "Bobby");
    chain(*bob);
    int x = 0, y = 0;
    ASSERT_TRUE(findtile(p, {"0", "0.1"}, x, y));
    ASSERT_GT(disk.fill(), 0u);
    // Whatever comes now is what alice was told; the server must fail to store soon
    // (the clock writes every tick) and then say so.
    alice->send("*TT*Dig for rocks\r" + at(x, y) + "\n");
    std::optional<Message> notice;
    for (double end = now() + 10; !notice && now() < end;) {
        auto m = alice->expect("SSAYS", end - now());
        if (m && m->fields.at(0).find("can not save") != std::string::npos) notice = m;
    }
    ASSERT_TRUE(notice) << "no notice on a full disk";
    for (const Message& m : alice->seen)
        if (m.tag == "ADD") items[m.fields.at(0)] += std::stod(m.fields.at(1));
    EXPECT_TRUE(alice->expect("END"));
    EXPECT_TRUE(alice->closedby());
    EXPECT_TRUE(bob->expect("END")) << "every player is told";
    EXPECT_EQ(server->stop(SIGTERM), 1) << "the server stopped by itself, with status 1";

    disk.unfill();
    server = std::make_unique<Server>(disk.path, 50);
    auto again = greet(*server, "alice", login(*server, "alice", "apple pie"));
    ASSERT_TRUE(again->expect("WELCOME"));
    again->send("*TRAVEL*Homestead\r\n*ITEMS*\n");
    auto it = again->expect("ITEMS");
    ASSERT_TRUE(it);
    EXPECT_EQ(itemsof(*it), items);
}

// Guessing passwords of many accounts from one address (the per-account limit is
// tested beside the other log-in tests).
TEST_F(Hostile, GuessingAcrossAccountsFromOneAddressIsLimited) {
    start();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=user" + std::to_string(i) + "&pass=guess").body, "0")
            << i;
    EXPECT_EQ(httpget(server->service, "/ssl/gamein2.php?user=alice&pass=" + urlencode("apple pie")).body.substr(0, 3),
              "2\r\n"); // then the seconds to wait
    EXPECT_TRUE(server->running());
}

namespace {

/// The CPU seconds a process has used (user and system).
double cpuseconds(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buf[1024] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const char* p = std::strrchr(buf, ')');
    if (!p || n == 0) return -1;
    unsigned long utime = 0, stime = 0;
    // After the name: state and eleven more fields, then utime and stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

// Out of descriptors (here the limit is lowered under the running server): the
// connections it cannot take are refused at once instead of waking the loop again
// and again, and the player already in is served.
TEST_F(Hostile, OutOfDescriptorsRefusesNewConnectionsWithoutSpinning) {
    start();
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    chain(*alice);
    rlimit old{};
    if (prlimit(server->pid(), RLIMIT_NOFILE, nullptr, &old) != 0) GTEST_SKIP() << std::strerror(errno);
    // Only the soft limit: raising it back needs no privilege.
    rlimit low{64, old.rlim_max};
    if (prlimit(server->pid(), RLIMIT_NOFILE, &low, nullptr) != 0)
        GTEST_SKIP() << "cannot change the server's descriptor limit: " << std::strerror(errno);
    std::vector<int> many;
    for (int i = 0; i < 100; ++i) many.push_back(connectto(server->game));
    usleep(300 * 1000);
    const double cpu = cpuseconds(server->pid());
    usleep(1000 * 1000);
    const double used = cpuseconds(server->pid()) - cpu;
    EXPECT_LT(used, 0.3) << "CPU seconds in one second with connections waiting";
    size_t refused = 0;
    for (int fd : many)
        if (closedwithin(fd, 0.05)) ++refused;
    EXPECT_GT(refused, 0u);
    EXPECT_LT(roundtrip(*alice), 1);
    for (int fd : many) close(fd);
    // With descriptors again, new players come in.
    ASSERT_EQ(prlimit(server->pid(), RLIMIT_NOFILE, &old, nullptr), 0) << std::strerror(errno);
    usleep(200 * 1000);
    auto bob = newplayer(*server, "bob", "b0b&=?", "Bobby");
    EXPECT_TRUE(server->running());
    if (HasFailure()) {
        std::ifstream log(dir.path + "/server.log");
        std::cout << log.rdbuf();
    }
}

// ---------------------------------------------------------------- text that is not UTF-8

namespace {

struct HostileText : OnEachStore {
    void SetUp() override {
        OnEachStore::SetUp();
        if (IsSkipped()) return;
        adduser(dir.path, "alice", "pw");
        adduser(dir.path, "bob", "pw");
        adduser(dir.path, "carol", "pw");
    }
};

} // namespace

TEST_P(HostileText, BytesThatAreNotUtf8InAnyFieldAreMendedAndOnlyThatRequestIsTouched) {
    Server server(dir.path);
    // Log-in names: refused, and nothing else happens.
    for (const char* user : {"%FF", "alice%00", "%E2%84%AAelvin", "caf%E9", "%C0%80", "%ED%A0%80"}) {
        HttpAnswer a = httpget(server.service, std::string("/ssl/gamein2.php?user=") + user + "&pass=pw");
        EXPECT_NE(a.body, "1") << user;
        ASSERT_TRUE(server.running()) << user;
    }
    auto alice = newplayer(server, "alice", "pw", "Alicia");
    chain(*alice);
    auto bob = newplayer(server, "bob", "pw", "Bobby");
    chain(*bob);
    // A nickname with such bytes is refused with its reason, and a good one follows.
    auto carol = greet(server, "carol", login(server, "carol", "pw"));
    ASSERT_TRUE(carol->expect("SETUP"));
    for (const char* nick : {"Caf\xE9", "Ca\xC3", "A\xFF\xFE", "A\x01"}) {
        carol->send(std::string("*SETUP*") + nick + "\r1\r2\r3\r\n");
        auto err = carol->expect("ERR");
        ASSERT_TRUE(err) << nick;
        EXPECT_FALSE(err->fields.at(0).empty());
        ASSERT_TRUE(carol->expect("SETUP")) << nick;
    }
    carol->send("*SETUP*Carla\r1\r2\r3\r\n");
    ASSERT_TRUE(carol->expect("WELCOME"));

    const std::vector<std::string> table = {
        "*SAY*1\r/w Caf\xE9 hello\r",    "*SAY*1\r/clan create Caf\xE9s\r", "*SAY*1\r/friend add Caf\xE9\r",
        "*SAY*\xFF\rhello\r",            "*WHOO*\xFF\r",                    "*REPORT*caf\xE9 \xC0\x80\xED\xA0\x80\r",
        "*STORE*caf\xE9\r1\r1\r5\r1\r",  "*BUY*caf\xE9\r5\r",               "*MALL*\xFF\r",
        "*LAND*\xFF\r",                  "*SETTLE*Caf\xE9\r1\r1\r1\r",      "*ATTACK*Caf\xE9\r1\r1\r1\r1\r",
        "*CART*Caf\xE9\rSTICK\r1\r1\r1\r1\r",   "*TRAVEL*Caf\xE9\r",               "*SYNC*\xF4\x90\x80\x80\r",
        "*TT*Caf\xE9\r1\r1\r1\r",        "*EAT*caf\xE9\r1\r",               "*PAF*\xFF\r2\r3\r",
        "*DON*\xFF\r",                   "*T*\xFF\r",                       "*SALES*\xE9\r",
        "*ITEMS*\x00\xFF\r"s,             "*SCORE*\xFF\r",                   "*ACHLIST*\xFF\r",
    };
    for (const std::string& m : table) {
        bob->send(m + "\n");
        ASSERT_LT(roundtrip(*bob), 3) << m;
        ASSERT_LT(roundtrip(*alice), 3) << m;
        ASSERT_TRUE(server.running()) << m;
        usleep(120000); // the chat's own pace
    }
    // An older client's Latin-1 line reaches the others as UTF-8.
    bob->send("*SAY*1\rcaf\xE9 au lait\r\n");
    auto line = alice->expect("SAY");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fields.at(2), "caf\xC3\xA9 au lait");
    EXPECT_EQ(server.stop(SIGTERM), 0) << "every turn's commit went through";
    if (HasFailure()) {
        std::ifstream log(dir.path + "/server.log");
        std::cout << log.rdbuf();
    }
}

TW_ON_BOTH_STORES(HostileText);

// ---------------------------------------------------------------- marketplace and land floods

TEST_F(Hostile, StoreMallAndLandFloodsDoNotHoldUpAnotherPlayer) {
    // The most the limits allow: 1,000 sellers of 99 stores each, and 9,999 lands.
    {
        auto store = tw::server::opensqlite(dir.path);
        struct : tw::server::Outbox {
            void send(tw::server::SessionId, const std::string&) override {}
            void end(tw::server::SessionId) override {}
            void log(const std::string&) override {}
        } quiet;
        tw::server::World w(*store, quiet, nullptr, 3);
        tw::GameEvents none;
        const char* goods[] = {"ROCK", "STICK", "LOG", "CLAY"};
        int64_t since = 1;
        for (int i = 0; i < 1000; ++i) {
            tw::server::Player& p = w.makeplayer("s" + std::to_string(i), "Seller" + std::to_string(i), 1, 2, 3);
            for (const char* g : goods) tw::additem(p.s, none, 1, g, 1000);
            for (int k = 0; k < tw::server::maxstores; ++k) {
                p.s.tile[1][k / 10 + 1][k % 10 + 1] = tw::server::storetile;
                p.stores.push_back({1, k / 10 + 1, k % 10 + 1, goods[k % 4], 2 + int64_t(i) * 99 + k, 1000, since++});
            }
            p.s.growplots(10);
            for (int t = 2; t <= 10; ++t) {
                p.s.plotname[t] = "Field" + std::to_string(t);
                p.s.plotowner[t] = 1;
            }
            p.s.plots = 10;
            p.dirty = true;
        }
        // Bob, who floods, runs a store of his own that he sets up again and again.
        tw::server::Player& bob = w.makeplayer("bob", "Bobby", 1, 2, 3);
        bob.s.tile[1][1][1] = tw::server::storetile;
        tw::additem(bob.s, none, 1, "ROCK", 10);
        bob.dirty = true;
        w.persist();
        ASSERT_GE(sodium_init(), 0);
        store->setpassword("bob", tw::server::hashpassword("b0b&=?", true));
    }
    start();
    auto alice = newplayer(*server, "alice", "apple pie", "Alicia");
    chain(*alice);
    auto bob = greet(*server, "bob", login(*server, "bob", "b0b&=?"));
    ASSERT_TRUE(bob->expect("WELCOME"));
    chain(*bob);
    bob->send("*STORE*ROCK\r1\r1\r7\r5\r\n");
    ASSERT_TRUE(bob->expect("SALE")) << "Bob's store is set up";
    for (const char* what : {"mall", "land"}) {
        std::vector<double> waits;
        long sent = 0;
        const double end = now() + 3;
        double nextflood = now(), nextask = now();
        while (now() < end) {
            if (now() >= nextflood) {
                nextflood += 1.0 / 45;
                const std::string page = std::to_string(sent * 50 % 1000);
                bob->send(std::string(what) == "land" ? "*LAND*" + page + "\r\n"
                          : sent % 2 ? "*MALL*" + page + "\r\n"
                                     : "*STORE*ROCK\r1\r1\r7\r5\r\n");
                ++sent;
                char b[65536];
                while (recv(bob->fd(), b, sizeof b, MSG_DONTWAIT) > 0) {
                }
            }
            if (now() >= nextask) {
                waits.push_back(roundtrip(*alice));
                nextask = now() + 0.1;
            }
            usleep(2000);
        }
        std::sort(waits.begin(), waits.end());
        const double p99 = waits[std::min(waits.size() - 1, size_t(double(waits.size()) * 0.99))];
        std::cout << what << " flood: " << sent << " messages, another player's answers: n " << waits.size()
                  << " p99 " << p99 * 1000 << " ms, max " << waits.back() * 1000 << " ms\n";
        EXPECT_LT(p99, 0.25) << what;
        ASSERT_TRUE(server->running());
    }
}
