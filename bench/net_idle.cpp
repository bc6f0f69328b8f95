// The real platform's event loop with the game server's connection open: the CPU it
// uses while nothing arrives (the game sleeping in SDL with the socket watched by its
// small thread), and how soon an arrival from the server comes out of waitevent.
// The server is a silent listener on 127.0.0.1 in this process. The window is opened
// (SDL waits on it without polling only then), so it needs an X display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/net_idle
//
// cpu_percent is the whole process's CPU time (game thread and watcher thread) over
// the wall time, for 10 s of idling with the one-second clock ticking.

#include "platform/sdl/sdlplatform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

double cpuseconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Silent {
    int listener = -1, peer = -1, port = 0;
    Silent() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 4);
        socklen_t n = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    void take() {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 5000) > 0) peer = accept(listener, nullptr, nullptr);
    }
    ~Silent() {
        if (peer >= 0) close(peer);
        close(listener);
    }
};

/// The platform with its window open, as the game has it.
bool openwindow(benchmark::State& state, tw::SdlPlatform& p) {
    if (p.openwindow()) return true;
    state.SkipWithError("no window can be opened (run under xvfb-run)");
    return false;
}

void idle(benchmark::State& state, bool connected) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    tw::SdlPlatform p(TW_SOURCE_DIR);
    if (!openwindow(state, p)) return;
    Silent server;
    if (connected) {
        p.netopen("127.0.0.1", server.port);
        server.take();
    }
    for (auto _ : state) {
        double cpu0 = cpuseconds();
        auto t0 = std::chrono::steady_clock::now();
        int ticks = 0;
        tw::Event e;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
            p.waitevent(e, true);
            if (e.kind == tw::EventKind::Tick) ++ticks;
            if (e.kind == tw::EventKind::NetClose) state.SkipWithError("the connection closed");
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100 * (cpuseconds() - cpu0) / wall;
        state.counters["ticks"] = ticks;
    }
}

void BM_IdleNoConnection(benchmark::State& state) { idle(state, false); }
void BM_IdleConnectionOpen(benchmark::State& state) { idle(state, true); }
BENCHMARK(BM_IdleNoConnection)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleConnectionOpen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// One byte from the server until it comes out of waitevent as NetData.
void BM_ArrivalToEvent(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    tw::SdlPlatform p(TW_SOURCE_DIR);
    if (!openwindow(state, p)) return;
    Silent server;
    p.netopen("127.0.0.1", server.port);
    server.take();
    tw::Event e;
    for (auto _ : state) {
        if (send(server.peer, "x", 1, MSG_NOSIGNAL) != 1) state.SkipWithError("send failed");
        do p.waitevent(e, true);
        while (e.kind != tw::EventKind::NetData && e.kind != tw::EventKind::NetClose);
    }
}
BENCHMARK(BM_ArrivalToEvent)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
