#pragma once
// The server's log: one event a line on standard error, each with a level, for a
// terminal, a file, journald or any log collector.
//
// Under systemd (standard error is the journal stream named by $JOURNAL_STREAM) a line
// is "<N>text", N the syslog priority, which journald takes as the entry's priority
// and stamps itself. Anywhere else a line is
//   2026-12-13T10:00:00Z notice dropped 192.0.2.7 (game): ...
// (UTC time, the level's name, the text).
//
// What clients send reaches the log (account names, reasons), so every byte that is
// not printable ASCII is written as \xHH (and a backslash as \\): a line is always one
// line of plain ASCII, whatever a client sent.
//
// A client can make the same event happen thousands of times a second (refused
// log-ins, dropped connections). Each event has a cause (by default its whole text):
// a cause is written at most once a second, and the lines held back meanwhile are
// summed into one line when the second is over ("... 2412 more like it in the last
// 1 s; the last: ..."). Causes that appear for the first time are also limited, to 20
// a second in all, so lines that differ every time (a new name each) are summed too.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tw::server {

/// The syslog priorities.
enum class Level { critical = 2, error = 3, warning = 4, notice = 5, info = 6, debug = 7 };

const char* levelname(Level level);

/// Every byte outside 32..126 as \xHH, and "\" as "\\".
std::string logescape(std::string_view text);

/// The log itself, with its clock and where its lines go given (the tests give their
/// own; the server's is thelog()).
class Log {
public:
    using Sink = std::function<void(Level, const std::string&)>;
    using Clock = std::function<double()>; ///< seconds, monotonic

    Log(Sink sink, Clock clock) : sink_(std::move(sink)), clock_(std::move(clock)) {}

    /// One event. `cause` groups the repeats of one kind ("" for the text itself).
    void write(Level level, std::string_view cause, std::string_view text);
    /// Writes the sums of the causes whose second is over; the server calls it every
    /// turn of its loop, and at the end with `all` to write every sum still held.
    void flush(bool all = false);
    /// Lines below this level (debug by default) are not written.
    void setminimum(Level level);

    static constexpr double window = 1.0;  ///< seconds a cause is written at most once in
    static constexpr int newcauses = 20;   ///< causes new in one window that are written

    struct Cause {
        double written = 0;     ///< when its last line was written
        long held = 0;          ///< lines held back since
        Level level = Level::info;
        std::string last;       ///< the last one held back, escaped
    };

private:
    void sum(const std::string& key, Cause& c);
    void emit(Level level, const std::string& line);

    Sink sink_;
    Clock clock_;
    Level minimum_ = Level::debug;
    std::mutex m_;
    std::map<std::string, Cause> causes_;
    double windowstart_ = -1e300;
    int fresh_ = 0;  ///< new causes written in this window
};

/// The server's log, writing to standard error.
Log& thelog();

/// Writes one line of the given level (info when none) to the server's log; `cause`
/// as in Log::write.
void logline(const std::string& text);
void logline(Level level, const std::string& text);
void logline(Level level, std::string_view cause, const std::string& text);

/// The line of the given level as it goes to standard error: the syslog prefix for
/// journald, else the UTC time and the level's name (`journal` chooses).
std::string logformat(Level level, const std::string& text, bool journal, int64_t unixtime);

} // namespace tw::server
