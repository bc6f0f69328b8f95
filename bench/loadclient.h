#pragma once
// What the server's benchmarks share: the loopback player client (the server process,
// the account service's log-in and game connections, from tests/server/loopback.h),
// a load run's player on its way in, the world made in a store before the server
// starts (or runs in the benchmark's own process), and the measurements: percentiles, CPU use and resident memory, the wall
// clock and the kernel's receive times. Every run talks to loopback only.

#include "game/version.h"
#include "../tests/server/loopback.h"
#include "../tests/server/outboxes.h"

#include "server/net/loop.h"
#include "server/store/store.h"
#include "server/world/world.h"
#include "wire/toserver.h"

#include <sys/epoll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace twbench {

using namespace twtest;

// ----------------------------------------------------------------- the world before the run

/// A world on a SQLite store in a folder of its own under the system's temporary
/// folder, removed with the object: the fixture of the benchmarks that run the world in
/// their own process. `Out` receives what the world sends; `tokens` checks greetings.
template <class Out = Quiet>
struct WorldOnDisk {
    std::string dir;
    std::unique_ptr<tw::server::Store> store;
    Out out;
    std::unique_ptr<tw::server::World> world;

    WorldOnDisk(const std::string& name, tw::server::TokenCheck tokens)
        : dir(std::filesystem::temp_directory_path().string() + "/tw-" + name + "-bench-" + std::to_string(getpid())) {
        std::filesystem::remove_all(dir);
        store = tw::server::opensqlite(dir);
        world = std::make_unique<tw::server::World>(*store, out, std::move(tokens), 1);
    }
    ~WorldOnDisk() {
        world.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }
    WorldOnDisk(const WorldOnDisk&) = delete;
    WorldOnDisk& operator=(const WorldOnDisk&) = delete;
};

/// Gives each of `accounts` the password "password" (made when missing, cheapest hash).
template <class Names>
void setpasswords(tw::server::Store& store, const Names& accounts) {
    const std::string hash = tw::server::hashpassword("password", true);
    for (const std::string& a : accounts) store.setpassword(a, hash);
}

/// "prefix0" to "prefix(count-1)".
inline std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// ----------------------------------------------------------------- players on the game port

/// A player's way in as the client goes: the log-in through the account service, the
/// greeting, the set-up when `nick` is given (a new player), the home plot, and with
/// `chain` the rest of the client's log-in chain. Waits up to `seconds` for each answer.
/// The PLOT message; nullopt when the server refused or did not answer.
inline std::optional<Message> enter(const Server& server, std::unique_ptr<Game>& game, const std::string& account,
                                    const std::string& nick = "", bool chain = true, double seconds = 5) {
    const std::string token = login(server, account, "password");
    if (token.empty()) return std::nullopt;
    game = std::make_unique<Game>(server.game);
    if (game->line() != "T2heck?") return std::nullopt;
    game->send(tw::wire::Login{tw::gameversion, account, token}.encode() + "\n");
    if (!nick.empty()) {
        if (!game->expect(std::string(tw::wire::tag::setup), seconds)) return std::nullopt;
        game->send(tw::wire::Setup{nick, 1, 2, 3}.encode() + "\n");
    }
    if (!game->expect(std::string(tw::wire::tag::plist), seconds)) return std::nullopt;
    game->send(tw::wire::Travel{"Homestead"}.encode() + "\n");
    auto plot = game->expect(std::string(tw::wire::tag::plot), seconds);
    if (!plot) return std::nullopt;
    for (const char* tag : {"ITEMS", "TASKS", "SALES", "QUESTS", "MSGS"}) {
        if (!chain) break;
        game->send(tw::wire::ask(tag) + "\n");
        if (!game->expect(tag, seconds)) return std::nullopt;
    }
    game->seen.clear();
    return plot;
}

/// A load run's player that takes a job on its grass every 3 s (one at a time) and sends
/// the keep-alive every 15 s, timing the answers.
struct Digger {
    std::unique_ptr<Game> game;
    std::vector<std::pair<int, int>> grass;
    size_t next = 0;
    double nexttt = 0, nextping = 0, sent = 0;
    bool waiting = false;
    std::string buf;

    /// The first job within 3 s of `start` and the first keep-alive within 15 s, at random.
    void schedule(double start, std::mt19937& rng) {
        nexttt = start + std::uniform_real_distribution<double>(0, 3)(rng);
        nextping = start + std::uniform_real_distribution<double>(0, 15)(rng);
    }
    /// What is due at `t` goes out; true when a job was asked for.
    bool step(double t) {
        if (t >= nextping) {
            game->send(".\n");
            nextping += 15;
        }
        if (t < nexttt || waiting || grass.empty()) return false;
        auto [x, y] = grass[next++ % grass.size()];
        game->send(tw::wire::TakeJob{"Dig for rocks", x, y, 1}.encode() + "\n");
        sent = now();
        waiting = true;
        nexttt += 3;
        return true;
    }
    /// A line that arrived at `arrived`: the answer to the job (TS, or the refusal
    /// notice) puts its time in `all`, and in `started` when the job started.
    void answer(const std::string& line, double arrived, std::vector<double>& all, std::vector<double>& started) {
        const bool ts = tw::wire::hastag(line, tw::wire::tag::taskstarted);
        const bool refused = tw::wire::hastag(line, tw::wire::tag::ssays);
        if ((ts || refused) && waiting) {
            const double ms = (arrived - sent) * 1000;
            all.push_back(ms);
            if (ts) started.push_back(ms);
            waiting = false;
        }
    }
};

/// The grass tiles (x, y) of a PLOT message.
inline std::vector<std::pair<int, int>> grassof(const Message& plot) {
    std::vector<std::pair<int, int>> out;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y)
            if (plot.fields.at(size_t(2 + ((x - 1) * 10 + (y - 1)) * 2)) == "0") out.emplace_back(x, y);
    return out;
}

/// An epoll set of the games' sockets, made non-blocking; an event's u64 is the index.
template <class Sims, class Fd>
int watchall(const Sims& sims, Fd fdof) {
    int ep = epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = 0; i < sims.size(); ++i) {
        const int fd = fdof(sims[i]);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    return ep;
}

/// Reads what waits on a non-blocking `fd` into `buf`; false once the connection is
/// closed or broken.
inline bool readwaiting(int fd, std::string& buf) {
    char b[65536];
    ssize_t r;
    while ((r = recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0) buf.append(b, size_t(r));
    return !(r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK));
}

/// Complete lines that arrived on `fd`, appended to `buf` and taken off it.
inline std::vector<std::string> takelines(int fd, std::string& buf) {
    readwaiting(fd, buf);
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t lf; (lf = buf.find('\n', start)) != std::string::npos; start = lf + 1) out.push_back(buf.substr(start, lf - start));
    buf.erase(0, start);
    return out;
}

/// Fields of a line after its tag, split at CR.
inline std::vector<std::string> fieldsof(const std::string& line, size_t tagend) {
    std::vector<std::string> f;
    size_t start = tagend;
    for (size_t cr; (cr = line.find('\r', start)) != std::string::npos; start = cr + 1) f.push_back(line.substr(start, cr - start));
    return f;
}

/// The wall clock, which the kernel's receive timestamps also use.
inline double wall() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/// Reads what waits on `fd` (with SO_TIMESTAMPNS on) into `buf`; the time the kernel
/// received the last of it (the wall clock now when the kernel gives none). So the time
/// a line reached a listener does not include the time a one-threaded driver took to
/// get to it.
inline double readstamped(int fd, std::string& buf) {
    double stamp = 0;
    char b[65536];
    for (;;) {
        iovec iov{b, sizeof b};
        alignas(cmsghdr) char control[256];
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        ssize_t r = recvmsg(fd, &mh, 0);
        if (r <= 0) break;
        buf.append(b, size_t(r));
        for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts{};
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                stamp = std::max(stamp, double(ts.tv_sec) + double(ts.tv_nsec) / 1e9);
            }
        if (size_t(r) < sizeof b) break;
    }
    return stamp > 0 ? stamp : wall();
}

// ----------------------------------------------------------------- measurements

/// The value below which a share `p` (0 to 1) of `v` lies; 0 for none.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

/// "what  n  p50  p99  max" in milliseconds, one line.
inline void show(const char* what, const std::vector<double>& v) {
    std::printf("%-22s n %6zu  p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms\n", what, v.size(), percentile(v, 0.5),
                percentile(v, 0.99), percentile(v, 1.0));
}

/// The fields of /proc/PID/stat after the command's name (the state is field 3); ""
/// when the process is gone.
inline std::string procstat(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t paren = all.rfind(')');
    return paren == std::string::npos ? std::string() : all.substr(paren + 2);
}

/// CPU seconds a process has used: its own, and with `children` those of its ended
/// children too; 0 when it is gone.
inline double cputime(pid_t pid, bool children = false) {
    std::istringstream in(procstat(pid));
    std::string v;
    double ticks = 0;
    for (int i = 3; i <= (children ? 17 : 15) && in >> v; ++i)
        if (i >= 14) ticks += std::stod(v);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

/// The parent of a process, 0 when it is gone.
inline pid_t parentof(pid_t pid) {
    std::istringstream in(procstat(pid));
    std::string state;
    long ppid = 0;
    in >> state >> ppid;
    return pid_t(ppid);
}

/// The resident memory of a process in KiB.
inline long rsskb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

/// CPU seconds this process has used.
inline double selfcpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// The machine's load average over the last minute: other work competes for the cores.
inline std::string loadavg() {
    std::ifstream f("/proc/loadavg");
    std::string one;
    f >> one;
    return one;
}

/// Raises this process's descriptor limit to the most allowed; the limit then.
inline rlim_t raisefiles() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    return rl.rlim_cur;
}

} // namespace twbench
