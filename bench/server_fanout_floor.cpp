// What a channel line to every listener costs the kernel alone: one chat line written
// to each of N loopback TCP connections (N = 5,000, a process's half of the 10,000
// players of server_cluster_load), with nothing of the server around it. The time of
// a line's last listener in that load run cannot be below this on the same machine.
//
//   build/bench/server_fanout_floor [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

void BM_FanoutToLoopbackListeners(benchmark::State& state) {
    const int n = int(state.range(0));
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < rlim_t(2 * n + 16)) return state.SkipWithError("too few file descriptors");
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1024) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return state.SkipWithError("no loopback listener");
    std::vector<int> listeners, server;
    for (int i = 0; i < n; ++i) {
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return state.SkipWithError("connect");
        const int s = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        listeners.push_back(c);
        server.push_back(s);
    }
    const std::string line = "*SAY*Load17\r1\rc123 a line on the channel for everyone\r\n";
    char b[512];
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int s : server) send(s, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        for (int c : listeners) recv(c, b, sizeof b, 0);
    }
    state.counters["per_listener"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    for (int fd : listeners) close(fd);
    for (int fd : server) close(fd);
    close(l);
}
BENCHMARK(BM_FanoutToLoopbackListeners)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
