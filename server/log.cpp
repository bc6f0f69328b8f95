// The server's log (log.h): levels, escaping, and repeats summed per cause.

#include "server/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tw::server {

namespace {

// A stamp so far in the past that a new cause's first line always passes the window check in
// write().
constexpr double never = -1e300;
constexpr size_t maxcauses = 4096;     ///< causes remembered at once; the rest count as "other"
constexpr double forget = 60;          ///< seconds after which a quiet cause is forgotten
// The shared key for lines past the cause budgets; sum() compares against it to word its summary
// differently.
const std::string othercause = std::string(1, '\0') + "other";

Log::Cause fresh() {
    Log::Cause c;
    c.written = never;
    return c;
}

/// True when standard error is the journal's stream (systemd sets JOURNAL_STREAM to
/// "DEVICE:INODE" of the stream it gave the service).
bool journalstream() {
    const char* js = std::getenv("JOURNAL_STREAM");
    if (!js || !*js) return false;
    unsigned long long dev = 0, ino = 0;
    // Both numbers must parse, or standard error is not taken to be the journal.
    if (std::sscanf(js, "%llu:%llu", &dev, &ino) != 2) return false;
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0) return false;
    // Only a matching device and inode mean standard error is still the stream journald handed
    // over, not one redirected elsewhere.
    return st.st_dev == dev && st.st_ino == ino;
}

void writeall(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        // Writes may be partial, so the loop resumes at the offset until the whole line is out.
        ssize_t w = ::write(fd, s.data() + off, s.size() - off);
        if (w > 0) off += size_t(w);
        else if (w < 0 && errno == EINTR) continue;
        else return; // a log that cannot be written does not stop the server
    }
}

double monotonicnow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

const char* levelname(Level level) {
    switch (level) {
    case Level::critical: return "critical";
    case Level::error: return "error";
    case Level::warning: return "warning";
    case Level::notice: return "notice";
    case Level::info: return "info";
    case Level::debug: return "debug";
    }
    // Reached only for a value outside the enum's cases.
    return "info";
}

std::string logescape(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // The backslash is doubled so that an escaped "\x41" in the output can never be mistaken
        // for a byte the client really sent.
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string logformat(Level level, const std::string& text, bool journal, int64_t unixtime) {
    // Journald reads "<6>" as priority info and adds its own time, so no stamp is written here.
    if (journal) return "<" + std::to_string(int(level)) + ">" + text + "\n";
    char stamp[32];
    std::time_t t = std::time_t(unixtime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(stamp) + " " + levelname(level) + " " + text + "\n";
}

void Log::setminimum(Level level) {
    std::lock_guard lock(m_);
    minimum_ = level;
}

void Log::emit(Level level, const std::string& line) { sink_(level, line); }

void Log::sum(const std::string& key, Cause& c) {
    const double now = clock_();
    char span[32];
    // The span runs from the cause's last written line to now, e.g. written at 100.0 and summed at
    // 101.3 gives "1.3".
    std::snprintf(span, sizeof span, "%.1f", std::max(0.0, now - c.written));
    if (key == othercause)
        emit(c.level, std::to_string(c.held) + " more lines of other kinds in the last " + span + " s; the last: " +
                          c.last);
    else
        emit(c.level, std::to_string(c.held) + " more like this in the last " + span + " s: " + c.last);
    c.held = 0;
    c.last.clear();
    c.written = now;
}

void Log::write(Level level, std::string_view cause, std::string_view text) {
    std::lock_guard lock(m_);
    if (int(level) > int(minimum_)) return;
    const double now = clock_();
    // The budget of new causes resets once per window, counted from the first write after the
    // previous window ended.
    if (now - windowstart_ >= window) {
        windowstart_ = now;
        fresh_ = 0;
    }
    std::string key(cause.empty() ? text : cause);
    auto it = causes_.find(key);
    if (it == causes_.end()) {
        // A new cause past either budget folds into the single "other" entry instead of getting
        // its own.
        if (fresh_ >= newcauses || causes_.size() >= maxcauses) {
            key = othercause;
            it = causes_.try_emplace(key, fresh()).first;
        } else {
            ++fresh_;
            it = causes_.emplace(key, fresh()).first;
        }
    }
    Cause& c = it->second;
    std::string line = logescape(text);
    // The first line of a cause, or one a full window after its last, is written at once; any held
    // lines are summed first so the summary comes before it.
    if (now - c.written >= window) {
        if (c.held > 0) sum(key, c);
        emit(level, line);
        c.written = now;
        return;
    }
    // The summary takes the most severe level held (lower numbers are more severe): a warning then
    // an error held gives error.
    c.level = c.held == 0 || int(level) < int(c.level) ? level : c.level;
    ++c.held;
    c.last = std::move(line);
}

void Log::flush(bool all) {
    std::lock_guard lock(m_);
    const double now = clock_();
    for (auto it = causes_.begin(); it != causes_.end();) {
        Cause& c = it->second;
        // With all set, every held summary is written regardless of the window, as at shutdown.
        if (c.held > 0 && (all || now - c.written >= window)) sum(it->first, c);
        // A cause is forgotten only once nothing is held and it has been quiet for more than
        // forget seconds, which bounds causes_.
        if (c.held == 0 && now - c.written > forget) it = causes_.erase(it);
        else ++it;
    }
}

Log& thelog() {
    // Whether standard error is the journal is decided once, at the first call.
    static const bool journal = journalstream();
    static Log log(
        [](Level level, const std::string& line) {
            writeall(STDERR_FILENO, logformat(level, line, journal, int64_t(std::time(nullptr))));
        },
        monotonicnow);
    return log;
}

// An empty cause makes the whole text the cause, so only identical lines are summed together.
void logline(const std::string& text) { thelog().write(Level::info, {}, text); }
void logline(Level level, const std::string& text) { thelog().write(level, {}, text); }
void logline(Level level, std::string_view cause, const std::string& text) { thelog().write(level, cause, text); }

} // namespace tw::server
