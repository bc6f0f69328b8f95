// The real program in its window, measured from outside as a player meets it: the CPU
// it uses while idle at the main menu (music playing, nothing pressed), and how fast a
// key is answered by the voice and by a sound. Needs an X display: run it under
// `xvfb-run -a -s "-screen 0 1280x1024x24"`. Sound goes to SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise; the voice is espeak-ng unless TW_VOICE says otherwise.
//
// The game is build/game/tidewrack (or TW_GAME_BIN), run on a copy of its program
// folder, so the settings it writes do not touch the build.

#include "xdriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string gamebinary() {
    if (const char* e = std::getenv("TW_GAME_BIN")) return e;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (fs::path p : {self / "../game/tidewrack", self / "game/tidewrack"})
        if (fs::exists(p, ec)) return fs::canonical(p, ec).string();
#ifdef TW_BINARY_DIR
    if (fs::exists(TW_BINARY_DIR "/game/tidewrack", ec)) return TW_BINARY_DIR "/game/tidewrack";
#endif
    return "";
}

/// A program folder beside the real one: its sounds, pictures and texts, and a fresh
/// settings file (`menuvoice` 2: every menu line is spoken by the voice).
std::string programfolder(const std::string& game) {
    fs::path src = fs::path(game).parent_path();
    fs::path dir = fs::temp_directory_path() / ("tw-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* sub : {"sounds", "pictures", "texts"})
        if (fs::exists(src / sub)) fs::create_directory_symlink(src / sub, dir / sub);
    std::ofstream(dir / "progress.ini", std::ios::binary) << " 0\r\n 2\r\n\r\n\r\n 2\r\n0\r\n 2\r\n 85\r\n 1\r\n 0\r\n";
    return dir.string();
}

/// User and system CPU time, in seconds, of a /proc stat file (a process's or a thread's).
double statcpu(const std::string& file) {
    std::ifstream in(file);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(s.substr(close + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> f; ++i) {
        if (i == 14) utime = std::stoul(f);
        if (i == 15) stime = std::stoul(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

class Game {
public:
    explicit Game(const std::string& binary) {
        folder_ = programfolder(binary);
        errfile_ = folder_ + "/stderr.txt";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
            setenv("TW_VOICE", "espeak", 0);
            setenv("TW_LATENCY", "1", 1);
            if (!std::freopen(errfile_.c_str(), "w", stderr)) _exit(126);
            if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
            execl(binary.c_str(), binary.c_str(), "--dir", folder_.c_str(), (char*)nullptr);
            _exit(127);
        }
    }
    ~Game() {
        stop();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    /// CPU time used so far (user and system), in seconds.
    double cputime() const { return statcpu("/proc/" + std::to_string(pid_) + "/stat"); }
    /// CPU time used so far by each thread, in seconds, by the thread's name (threads of
    /// one name added up: SDLAudioP2 is SDL's mixer, tidewrack the game's own thread).
    std::map<std::string, double> threadtimes() const {
        std::map<std::string, double> r;
        std::error_code ec;
        for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream comm(t.path() / "comm");
            std::string name;
            std::getline(comm, name);
            r[name] += statcpu((t.path() / "stat").string());
        }
        return r;
    }
    /// Ends the program as closing its window would, and returns what it wrote.
    std::string stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        std::ifstream in(errfile_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    pid_t pid_ = -1;
    std::string folder_, errfile_;
};

void sleepms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/// Starts the game and brings it to the main menu: waits for its window, then ends the
/// title music's wait with Space.
bool tomainmenu(benchmark::State& state, xdriver::X& x, Game& game) {
    for (int i = 0; i < 100; ++i) {
        for (auto& n : x.windownames())
            if (n == "Tidewrack 2") {
                sleepms(1000);
                x.tap("space");
                sleepms(2000);
                return true;
            }
        if (!game.running()) break;
        sleepms(100);
    }
    state.SkipWithError("the game's window did not appear");
    return false;
}

/// The figures of one "latency NAME: n=.. mean=.. median=.. p95=.. max=.. ms" line.
std::map<std::string, double> figures(const std::string& report, const std::string& name) {
    std::map<std::string, double> r;
    size_t at = report.find("latency " + name + ":");
    if (at == std::string::npos) return r;
    std::istringstream line(report.substr(at, report.find('\n', at) - at));
    std::string word;
    while (line >> word) {
        size_t eq = word.find('=');
        if (eq != std::string::npos) r[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    }
    return r;
}

bool ready(benchmark::State& state, xdriver::X& x, std::string& binary) {
    binary = gamebinary();
    if (binary.empty()) {
        state.SkipWithError("the game is not built (or set TW_GAME_BIN)");
        return false;
    }
    if (!x.ok()) {
        state.SkipWithError("no X display with XTEST: run under xvfb-run");
        return false;
    }
    return true;
}

} // namespace

/// CPU used by the game over 20 idle seconds at the main menu (TW_IDLE_SECONDS to
/// change it), with the menu music playing, in percent of one core: the whole game, and
/// each thread by its name ("cpu_percent_SDLAudioP2" is the mixer's thread). The clock
/// counts in hundredths of a second, so a short run cannot tell tenths of a percent.
static void BM_IdleCpu(benchmark::State& state) {
    xdriver::X x;
    std::string binary;
    if (!ready(state, x, binary)) return;
    int seconds = 20;
    if (const char* e = std::getenv("TW_IDLE_SECONDS")) seconds = std::max(1, std::atoi(e));
    for (auto _ : state) {
        Game game(binary);
        if (!tomainmenu(state, x, game)) return;
        double before = game.cputime();
        const std::map<std::string, double> threads = game.threadtimes();
        auto t0 = std::chrono::steady_clock::now();
        sleepms(seconds * 1000);
        double used = game.cputime() - before;
        const std::map<std::string, double> after = game.threadtimes();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_core"] = 100.0 * used / wall;
        for (const auto& [name, cpu] : after) {
            auto b = threads.find(name);
            const double d = cpu - (b == threads.end() ? 0 : b->second);
            if (d > 0) state.counters["cpu_percent_" + name] = 100.0 * d / wall;
        }
    }
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/// Two hundred menu moves, one every 150 ms, each answered by the voice and a sound: the
/// time from the key's arrival in the program to the voice call and to the first mixed
/// sample of the sound, measured inside the program (TW_LATENCY=1). Enough keys that the
/// 95th percentile is not two unlucky ones.
static void BM_KeyLatency(benchmark::State& state) {
    xdriver::X x;
    std::string binary;
    if (!ready(state, x, binary)) return;
    for (auto _ : state) {
        Game game(binary);
        if (!tomainmenu(state, x, game)) return;
        for (int i = 0; i < 200; ++i) {
            x.tap(i % 2 ? "Up" : "Down");
            sleepms(150);
        }
        std::string report = game.stop();
        auto voice = figures(report, "key-to-voice-call");
        auto sound = figures(report, "key-to-first-sound-sample");
        auto sample = figures(report, "key-to-first-voice-sample");
        auto soundcall = figures(report, "key-to-sound-call");
        if (voice["n"] == 0 && sound["n"] == 0) {
            state.SkipWithError(("no key was answered; the game said: " + report).c_str());
            return;
        }
        state.counters["voice_call_n"] = voice["n"];
        state.counters["voice_call_mean_ms"] = voice["mean"];
        state.counters["voice_call_p95_ms"] = voice["p95"];
        state.counters["sound_call_mean_ms"] = soundcall["mean"];
        state.counters["sound_call_p95_ms"] = soundcall["p95"];
        state.counters["sound_sample_n"] = sound["n"];
        state.counters["sound_sample_mean_ms"] = sound["mean"];
        state.counters["sound_sample_median_ms"] = sound["median"];
        state.counters["sound_sample_p95_ms"] = sound["p95"];
        if (sample["n"] > 0) {
            state.counters["voice_sample_mean_ms"] = sample["mean"];
            state.counters["voice_sample_p95_ms"] = sample["p95"];
        }
    }
}
BENCHMARK(BM_KeyLatency)->Iterations(1)->Unit(benchmark::kSecond);

/// The sound output over ten minutes (TW_BENCH_SECONDS to change it) of menu music with
/// a menu move every 250 ms, each a sound and a sentence of the voice: how many mixes
/// came after the device would have played everything it held (underruns on a sound
/// card), counted inside the program. Run it with the machine as busy as it usually is.
static void BM_Underruns(benchmark::State& state) {
    xdriver::X x;
    std::string binary;
    if (!ready(state, x, binary)) return;
    int seconds = 600;
    if (const char* e = std::getenv("TW_BENCH_SECONDS")) seconds = std::max(1, std::atoi(e));
    for (auto _ : state) {
        Game game(binary);
        if (!tomainmenu(state, x, game)) return;
        for (int i = 0; i < seconds * 4; ++i) {
            x.tap(i % 2 ? "Up" : "Down");
            sleepms(250);
        }
        std::string report = game.stop();
        size_t at = report.find("audio: buffer=");
        if (at == std::string::npos) {
            state.SkipWithError(("the game gave no sound output figures: " + report).c_str());
            return;
        }
        std::istringstream line(report.substr(at + 14));
        long frames = 0, mixes = 0, late = 0;
        std::string skip;
        line >> frames >> skip;
        for (std::string word; line >> word;) {
            if (word.rfind("mixes=", 0) == 0) mixes = std::atol(word.c_str() + 6);
            if (word.rfind("late=", 0) == 0) late = std::atol(word.c_str() + 5);
        }
        state.counters["buffer_frames"] = double(frames);
        state.counters["mixes"] = double(mixes);
        state.counters["late_mixes"] = double(late);
    }
}
BENCHMARK(BM_Underruns)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
