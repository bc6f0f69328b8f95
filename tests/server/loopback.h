#pragma once
// A small client of our own for the server's tests and benchmarks: starts the real
// tidewrack-server on loopback with free ports and a fast clock, makes accounts, speaks
// HTTP to the account service and the game protocol to the game port. Every wait is
// bounded. Nothing here checks anything: the tests' checks are in harness.h.

#include "wire/fields.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace twtest {

using tw::wire::Message;
using tw::wire::parseline;

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// A fresh folder under the build tree, removed with the object.
struct TempDir {
    std::string path;
    TempDir() {
        std::random_device rd;
        path = std::string(TW_BINARY_DIR) + "/tmp-server-" + std::to_string(getpid()) + "-" + std::to_string(rd());
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

/// Where the servers of the running test keep their world: "" for SQLite in their data
/// folder, else a postgresql:// address (set by UseBackend).
inline std::string& database() {
    static std::string d;
    return d;
}

inline std::vector<std::string> databaseargs() {
    if (database().empty()) return {};
    return {"--database", database()};
}

/// A schema of its own in the throw-away PostgreSQL cluster that the test command
/// starts (TW_PG_URL), dropped with the object. ok() is false, with `why`, when no
/// cluster is reachable.
class PgSchema {
public:
    PgSchema() {
        const char* base = std::getenv("TW_PG_URL");
        if (!base || !*base) {
            why = "no PostgreSQL cluster: TW_PG_URL is not set (scripts/test.sh starts one)";
            return;
        }
        conn_ = PQconnectdb(base);
        if (PQstatus(conn_) != CONNECTION_OK) {
            why = std::string("no PostgreSQL cluster at ") + base + ": " + PQerrorMessage(conn_);
            return;
        }
        exec("SET client_min_messages = warning");
        std::random_device rd;
        name = "t" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
        if (!exec("CREATE SCHEMA " + name)) {
            why = "cannot make a schema: " + std::string(PQerrorMessage(conn_));
            return;
        }
        const std::string b = base;
        // The schema's name also names the connections, so a test can find its server's.
        url = b + (b.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name +
              "&application_name=" + name;
    }
    ~PgSchema() {
        if (!url.empty()) exec("DROP SCHEMA " + name + " CASCADE");
        PQfinish(conn_);
    }
    PgSchema(const PgSchema&) = delete;
    PgSchema& operator=(const PgSchema&) = delete;

    bool ok() const { return !url.empty(); }
    /// Runs SQL on a connection of the test's own; false when it fails.
    bool exec(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        const bool good = r && (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
        PQclear(r);
        return good;
    }
    /// The first value of a query's first row, "" when there is none.
    std::string value(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        std::string v = r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return v;
    }

    std::string url, why, name;

private:
    PGconn* conn_ = nullptr;
};

/// The two stores the server tests run against.
enum class Backend { SQLite, PostgreSQL };

/// Points database() at a fresh place of the backend for one test; start() is false,
/// with `why`, when PostgreSQL cannot be reached (the test then skips).
class UseBackend {
public:
    bool start(Backend b) {
        database().clear();
        if (b == Backend::SQLite) return true;
        schema = std::make_unique<PgSchema>();
        if (!schema->ok()) {
            why = schema->why;
            return false;
        }
        database() = schema->url;
        return true;
    }
    ~UseBackend() { database().clear(); }

    std::unique_ptr<PgSchema> schema;
    std::string why;
};

/// Runs tidewrack-server with `args`, feeds `input` to its standard input, and waits
/// up to 30 s for it to end. Returns its exit status.
inline int runtool(const std::vector<std::string>& args, const std::string& input) {
    int in[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        std::vector<char*> argv{const_cast<char*>(TW_SERVER_BIN)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TW_SERVER_BIN, argv.data());
        _exit(127);
    }
    close(in[0]);
    [[maybe_unused]] ssize_t w = write(in[1], input.data(), input.size());
    close(in[1]);
    for (double end = now() + 30; now() < end;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

inline void adduser(const std::string& dir, const std::string& name, const std::string& password) {
    std::vector<std::string> args{"adduser", name, "--data", dir, "--quick-hash"};
    for (const std::string& a : databaseargs()) args.push_back(a);
    if (runtool(args, password + "\n") != 0)
        throw std::runtime_error("adduser failed");
}

/// A server process as startserver() left it: its id, and its ports (0 when it did not
/// start) from the first line it printed.
struct Started {
    pid_t pid = -1;
    int service = 0, game = 0;
    std::string line;
};

/// Runs tidewrack-server with `args`, its standard error appended to `errfile` (thrown
/// away for ""), and waits up to 20 s for the line that names its loopback ports.
inline Started startserver(std::vector<std::string> args, const std::string& errfile) {
    Started s;
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    s.pid = fork();
    if (s.pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        int err = errfile.empty() ? open("/dev/null", O_WRONLY) : open(errfile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(TW_SERVER_BIN)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(TW_SERVER_BIN, argv.data());
        _exit(127);
    }
    close(out[1]);
    for (double end = now() + 20; now() < end && s.line.find('\n') == std::string::npos;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[256];
            ssize_t r = read(out[0], buf, sizeof buf);
            if (r <= 0) break;
            s.line.append(buf, size_t(r));
        }
    }
    close(out[0]);
    if (std::sscanf(s.line.c_str(), "listening service 127.0.0.1:%d game 127.0.0.1:%d", &s.service, &s.game) != 2)
        s.service = s.game = 0;
    return s;
}

/// The server process; killed (SIGKILL) when the object goes, if still running.
class Server {
public:
    explicit Server(const std::string& dir, int tickms = 50, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--data", dir, "--host", "127.0.0.1", "--service-port", "0",
                                      "--game-port", "0", "--tick-ms", std::to_string(tickms), "--quick-hash"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const std::string& a : databaseargs()) args.push_back(a);
        const Started s = startserver(std::move(args), dir + "/server.log");
        pid_ = s.pid;
        service = s.service;
        game = s.game;
        if (game == 0) throw std::runtime_error("the server did not start: " + s.line);
    }
    ~Server() {
        if (pid_ > 0) stop(SIGKILL);
    }
    /// Sends a signal and waits (up to 20 s) for the end; the exit status, -1 for a signal.
    int stop(int sig) {
        kill(pid_, sig);
        int status = 0;
        for (double end = now() + 20; now() < end;) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(5000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -2;
    }
    bool running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    pid_t pid() const { return pid_; }

    int service = 0, game = 0;

private:
    pid_t pid_ = -1;
};

inline int connectto(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        throw std::runtime_error("cannot connect");
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

struct HttpAnswer {
    int status = 0;
    std::string body, setcookie;
};

/// The status, the body and the log-in cookie of a whole answer.
inline HttpAnswer parseanswer(const std::string& all) {
    HttpAnswer a;
    std::sscanf(all.c_str(), "HTTP/1.1 %d", &a.status);
    size_t body = all.find("\r\n\r\n");
    if (body != std::string::npos) a.body = all.substr(body + 4);
    size_t c = all.find("Set-Cookie: twlogin=");
    if (c != std::string::npos) a.setcookie = all.substr(c + 20, all.find(';', c) - c - 20);
    return a;
}

/// Sends `request` on the connection `fd`, reads until the server closes it (10 s at
/// most), and closes it: the answer.
inline HttpAnswer httpexchange(int fd, const std::string& request) {
    [[maybe_unused]] ssize_t w = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    for (double end = now() + 10; now() < end;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        all.append(buf, size_t(r));
    }
    close(fd);
    return parseanswer(all);
}

/// One GET with raw `extra` header lines; the connection closes after the answer.
inline HttpAnswer httpget(int port, const std::string& target, const std::string& extra = "Host: 127.0.0.1\r\n") {
    return httpexchange(connectto(port), "GET " + target + " HTTP/1.1\r\n" + extra + "Connection: close\r\n\r\n");
}

inline std::string urlencode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += char(c);
        else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    return out;
}

/// The client's log-in at the service port: check the password, then ask for the token
/// with the cookie.
inline std::string login(int service, const std::string& name, const std::string& password) {
    HttpAnswer a = httpget(service, "/ssl/gamein2.php?user=" + urlencode(name) + "&pass=" + urlencode(password));
    if (a.body != "1") return "";
    HttpAnswer t = httpget(service, "/zovazedurophp/ip.php", "Host: 127.0.0.1\r\nCookie: twlogin=" + a.setcookie + "\r\n");
    return t.body;
}
inline std::string login(const Server& s, const std::string& name, const std::string& password) {
    return login(s.service, name, password);
}

/// A game connection that reads the server's lines.
class Game {
public:
    explicit Game(int port) : fd_(connectto(port)) {}
    ~Game() {
        if (fd_ >= 0) close(fd_);
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void send(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t w = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (w <= 0) return;
            off += size_t(w);
        }
    }
    /// The next line within `seconds`; nullopt on timeout or a closed connection.
    std::optional<std::string> line(double seconds = 5) {
        for (double end = now() + seconds;;) {
            size_t lf = buf_.find('\n');
            if (lf != std::string::npos) {
                std::string l = buf_.substr(0, lf);
                buf_.erase(0, lf + 1);
                return l;
            }
            if (closed_ || now() >= end) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char b[65536];
            ssize_t r = recv(fd_, b, sizeof b, 0);
            if (r <= 0) closed_ = true;
            else buf_.append(b, size_t(r));
        }
    }
    /// Reads messages until one with `tag` arrives (within `seconds`); the others are
    /// kept in `seen`. nullopt when none came.
    std::optional<Message> expect(const std::string& tag, double seconds = 5) {
        for (double end = now() + seconds; now() < end;) {
            auto l = line(end - now());
            if (!l) return std::nullopt;
            Message m = parseline(*l);
            seen.push_back(m);
            if (m.tag == tag) return m;
        }
        return std::nullopt;
    }
    /// True once the server has closed the connection (within `seconds`).
    bool closedby(double seconds = 5) {
        for (double end = now() + seconds; now() < end;)
            if (!line(end - now()) && closed_) return true;
        return closed_;
    }
    int fd() const { return fd_; }
    std::vector<Message> seen;

private:
    int fd_;
    std::string buf_;
    bool closed_ = false;
};

struct Plot {
    std::string name;
    std::string surface[11][11];
};

inline Plot readplot(const Message& m) {
    Plot p;
    p.name = m.fields.at(0);
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) p.surface[x][y] = m.fields.at(size_t(2 + ((x - 1) * 10 + (y - 1)) * 2));
    return p;
}

/// A tile with one of `codes` and no goblins beside it.
inline bool findtile(const Plot& p, std::initializer_list<const char*> codes, int& x, int& y) {
    auto goblins = [&](int a, int b) { return a >= 1 && a <= 10 && b >= 1 && b <= 10 && p.surface[a][b] == "15"; };
    for (x = 1; x <= 10; ++x)
        for (y = 1; y <= 10; ++y)
            for (const char* c : codes)
                if (p.surface[x][y] == c && !goblins(x - 1, y) && !goblins(x + 1, y) && !goblins(x, y - 1) &&
                    !goblins(x, y + 1))
                    return true;
    return false;
}

inline std::string at(int x, int y) { return std::to_string(x) + "\r" + std::to_string(y) + "\r1\r"; }

/// The items of an "*ITEMS*" answer, summed by code.
inline std::map<std::string, double> itemsof(const Message& m) {
    std::map<std::string, double> items;
    for (size_t i = 1; i + 1 < m.fields.size(); i += 2) items[m.fields[i]] += std::stod(m.fields[i + 1]);
    return items;
}

/// Memory bounds in tests are this many times looser when the checkers are built in:
/// AddressSanitizer keeps freed memory aside for a while and pads every block.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long memoryslack = 8;
#else
inline constexpr long memoryslack = 1;
#endif

/// The resident memory of a process in KiB, from /proc; -1 when it cannot be read.
inline long residentkib(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

} // namespace twtest
