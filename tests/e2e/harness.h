#pragma once
// The real client against the real server on loopback: a server process on free ports
// with its own data folder, accounts made with its adduser command, and headless clients
// run with --service, each in a program folder of its own. Everything stops by itself:
// the clients have a time limit, and the server is stopped (or killed) by the test.

#include "../server/loopback.h"
#include "../textfiles.h"
#include "../ui/folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace twe2e {

namespace fs = std::filesystem;

inline fs::path tempfolder(const std::string& what) {
    static int counter = 0;
    fs::path p = fs::temp_directory_path() /
                 ("tw-e2e-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p);
    return p;
}

/// Runs a command with `input` on its standard input; its exit status.
inline int runwith(const std::string& cmd, const std::string& input) {
    FILE* p = popen(cmd.c_str(), "w");
    if (!p) return -1;
    fwrite(input.data(), 1, input.size(), p);
    return pclose(p);
}

class Server {
public:
    explicit Server(int tickms = 20) : data(tempfolder("server")), tickms_(tickms) {}
    ~Server() {
        stop();
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    void adduser(const std::string& name, const std::string& password) {
        std::string cmd = std::string("'") + TW_SERVER_BIN + "' adduser " + name + " --data '" + data.string() +
                          "' --quick-hash >/dev/null 2>&1";
        ASSERT_EQ(runwith(cmd, password + "\n"), 0) << cmd;
    }

    /// Starts the server on free loopback ports and waits for the line naming them;
    /// `sameports` starts it on the ports of its last start (a restart clients find again).
    void start(bool sameports = false) {
        const int service = sameports ? serviceport_ : 0, game = sameports ? gameport_ : 0;
        std::vector<std::string> args = {"--data",  data.string(), "--service-port", std::to_string(service),
                                         "--game-port", std::to_string(game), "--host", "127.0.0.1", "--tick-ms",
                                         std::to_string(tickms_), "--quick-hash", "--seed", "7"};
        args.insert(args.end(), options.begin(), options.end());
        const twtest::Started s = twtest::startserver(std::move(args), "");
        pid_ = s.pid;
        ASSERT_NE(s.game, 0) << s.line;
        serviceport_ = s.service;
        gameport_ = s.game;
        url = "http://127.0.0.1:" + std::to_string(s.service) + "/";
    }

    void kill9() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill9();
    }

    /// `count` new one-use invite codes from the server's invite command (server stopped).
    std::vector<std::string> invite(int count) {
        std::vector<std::string> codes;
        std::string cmd = std::string("'") + TW_SERVER_BIN + "' invite " + std::to_string(count) + " --data '" +
                          data.string() + "' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return codes;
        char buf[256];
        while (fgets(buf, sizeof buf, p)) {
            std::string l(buf);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            if (!l.empty()) codes.push_back(l);
        }
        pclose(p);
        return codes;
    }

    fs::path data;
    std::string url;
    std::vector<std::string> options; ///< more options for the server (--signup invite)

private:
    int tickms_;
    pid_t pid_ = -1;
    int serviceport_ = 0, gameport_ = 0;
};

/// One player's copy of the game: a program folder with the sounds and a settings file
/// that has accepted the agreement under the account name.
class Player {
public:
    explicit Player(const std::string& account) : folder(tempfolder("client")) {
        twtest::addsounds(folder);
        // speech route 0, rate 7, account, graphics 0, the agreement, synthesised menus.
        std::ofstream(folder / "progress.ini", std::ios::binary)
            << " 0\r\n 7\r\n\r\n" << account << "\r\n 0\r\n2.7c\r\n 2\r\n 85\r\n 1\r\n 0\r\n";
    }
    ~Player() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    /// Plays `script` against the server at `url`; every printed line. `onLine` sees the
    /// lines as they come (to act in the middle of a run); it may return false to stop
    /// reading early (the client is then ended).
    template <class F>
    std::vector<std::string> play(const std::string& url, const std::string& script, F onLine, int limit = 90) {
        fs::path file = folder / "e2e.script";
        std::ofstream(file, std::ios::binary) << script;
        std::string cmd = "timeout " + std::to_string(limit) + " '" + TW_GAME_BIN + "' --headless --script '" +
                          file.string() + "' --dir '" + folder.string() + "' " +
                          (network ? std::string("--network") : "--service '" + url + "'") + " 2>&1";
        std::vector<std::string> lines;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return lines;
        char buf[65536];
        while (fgets(buf, sizeof buf, p)) {
            std::string l(buf);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            lines.push_back(l);
            if (!onLine(l)) break;
        }
        pclose(p);
        return lines;
    }
    std::vector<std::string> play(const std::string& url, const std::string& script) {
        return play(url, script, [](const std::string&) { return true; });
    }

    fs::path folder;
    /// Real connections to the server chosen in the game, rather than one given by --service.
    bool network = false;
};

/// The keys from the title to an answered password box: Enter skips the title, then
/// Multiplayer game, Connect, the password.
inline std::string login(const std::string& password) {
    return "seed 1\nkey 13 0\nkey 40 0\nkey 13 0\nkey 38 0\nkey 40 0\nkey 13 0\nanswer " + password + "\n";
}

/// Pieces of scripts the tests share, as the game reads its keys.
namespace keys {

/// A new player's set-up from its first item: the nickname, then two perks and a fault
/// (Right on each line), each saved with Shift+Enter, and the whole set-up confirmed
/// with Shift+Enter on its third item.
inline std::string setup(const std::string& nick) {
    return "key 40 0\nkey 13 0\nanswer " + nick +
           "\nkey 40 0\nkey 13 0\n"
           "key 40 0\nkey 39 0\nkey 40 0\nkey 39 0\nkey 40 0\nkey 39 0\nkey 40 0\nkey 13 1\n"
           "key 40 0\nkey 40 0\nkey 13 1\n";
}

/// The story skipped, the first plot chosen in My plots; the log-in chain runs by itself.
inline constexpr const char* travel = "wait 3\nkey 32 0\nwait 1\nkey 40 0\nkey 13 0\nwait 3\n";

/// A new player from the log-in to the grid (where the chat key works): the set-up
/// once the server has asked for it, then the story and the first plot.
inline std::string setupandtravel(const std::string& nick) { return "wait 3\n" + setup(nick) + travel; }

/// The chat key with a typed line.
inline std::string chat(const std::string& line) { return "key 191 0\nanswer " + line + "\n"; }

/// From the storehouse one step left onto open grass, the jobs there narrowed to the one
/// with "rocks" in its name, and that job taken.
inline constexpr const char* digrocks =
    "key 37 0\nkey 13 0\nkey 82 0\nkey 79 0\nkey 67 0\nkey 75 0\nkey 83 0\nkey 40 0\nkey 13 0\n";

/// Escape to the main menu, up to Exit, Enter: "*END*" goes to the server.
inline constexpr const char* leave = "key 27 0\nkey 38 0\nkey 13 0\nwait 1\n";

} // namespace keys

/// Index of the first line at or after `from` that begins with `start`; -1 when none.
inline int find(const std::vector<std::string>& lines, const std::string& start, int from = 0) {
    for (int i = std::max(from, 0); i < int(lines.size()); ++i)
        if (lines[size_t(i)].rfind(start, 0) == 0) return i;
    return -1;
}

/// The last "state" line's value of a text field.
inline std::string statefield(const std::vector<std::string>& lines, const std::string& field) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->rfind("state ", 0) != 0) continue;
        std::string key = "\"" + field + "\":";
        size_t at = it->find(key);
        if (at == std::string::npos) return "";
        at += key.size();
        if ((*it)[at] == '"') {
            size_t end = it->find('"', at + 1);
            return it->substr(at + 1, end - at - 1);
        }
        size_t end = it->find_first_of(",}", at);
        return it->substr(at, end - at);
    }
    return "";
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string r;
    for (auto& l : lines) r += l + "\n";
    return r;
}

} // namespace twe2e
