#pragma once
// Splitting a byte stream into lines, for both programs: the server reads its clients'
// messages with it, the client the server's. A line ends with LF; a CR before the LF
// is kept, as it ends the line's last field.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tw::wire {

/// feed() appends what arrived; next() hands out each complete line in order. Taking a
/// line costs its own length, not that of what is left behind it, so an arrival of a
/// megabyte of short lines is handled in one pass, and a line that comes in pieces is
/// searched once. With a `maxline`, a line longer than that without its LF breaks the
/// stream for good (the server then drops the client).
class LineReader {
public:
    explicit LineReader(size_t maxline = std::numeric_limits<size_t>::max()) : maxline_(maxline) {}
    /// False when the stream is now over its limit.
    bool feed(std::string_view bytes);
    /// The next complete line, without LF; nothing while no LF has come.
    std::optional<std::string> next();
    /// The same into `line`; false while no LF has come.
    bool next(std::string& line);
    bool broken() const { return broken_; }
    /// The bytes not yet taken: an incomplete line once no line is left.
    size_t pending() const { return buf_.size() - pos_; }
    /// Forgets everything not yet taken (a broken stream stays broken).
    void clear();

private:
    void breakoff();

    size_t maxline_;
    std::string buf_;
    size_t pos_ = 0;  ///< start of the first line not handed out
    size_t scan_ = 0; ///< no LF before this: where the search for the next LF goes on
    bool broken_ = false;
};

} // namespace tw::wire
