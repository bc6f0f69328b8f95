#pragma once
// The game protocol as bytes: splitting what a client sends into messages, and
// writing the server's messages. Pure code, tested without a socket.
//
// A message is a tag between two asterisks ("*TT*"), fields each ended by CR, then
// LF. Two client texts are not tagged: the keep-alive "." and empty lines (the perks
// message ends with an extra LF). The parser keeps a partial message between calls
// and never holds more than `maxline` bytes of one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::wire {

/// A client message as read: the tag without its asterisks ("TT"), and its fields.
/// A final field not ended by CR (the perks message's fault) counts as a field too.
struct Message {
    std::string tag;                 ///< "" for the keep-alive and for untagged junk
    std::vector<std::string> fields;
    bool keepalive = false;          ///< the line was "."
    bool junk = false;               ///< a line that is neither a message nor a keep-alive
};

/// Reads one line (without its LF) as a message.
Message parseline(std::string_view line);

/// Splits a byte stream into lines. feed() appends what arrived; next() hands out
/// each complete line in order. A line longer than `maxline` without its LF makes
/// the stream broken for good (the caller drops the client).
class LineReader {
public:
    explicit LineReader(size_t maxline) : maxline_(maxline) {}
    /// False when the stream is now over its limit.
    bool feed(std::string_view bytes);
    /// The next complete line, without LF (a CR before the LF is kept: it ends a field).
    std::optional<std::string> next();
    bool broken() const { return broken_; }
    size_t pending() const { return buf_.size() - pos_; }

private:
    size_t maxline_;
    std::string buf_;
    size_t pos_ = 0;  ///< start of the first line not handed out
    size_t scan_ = 0; ///< where the search for the next LF goes on
    bool broken_ = false;
};

/// A field as the wire allows it: CR and LF become blanks.
std::string cleanfield(std::string_view text);

/// The wire's text is UTF-8. True when `text` is valid UTF-8 (shortest forms, no
/// surrogates, nothing above U+10FFFF) without NUL.
bool wiretextok(std::string_view text);
/// What a client sent, mended to the wire's text: valid UTF-8 stays as it is, a byte
/// that starts no valid sequence is read as Latin-1 (an older client's "caf\xE9" is
/// "café"), and NUL becomes U+FFFD. Other control characters stay: each handler
/// refuses or strips them as its own rule says.
std::string wiretext(std::string_view text);
/// The message with every field mended; false when nothing needed it.
bool mendfields(Message& m);

/// Writes "*TAG*" + each field + CR, then LF.
class Out {
public:
    explicit Out(std::string_view tag);
    Out& add(std::string_view text);
    Out& add(const char* text) { return add(std::string_view(text)); }
    Out& add(const std::string& text) { return add(std::string_view(text)); }
    Out& add(double number);
    Out& add(int number) { return add(double(number)); }
    Out& add(long number) { return add(double(number)); }
    Out& add(long long number) { return add(double(number)); }
    std::string done() const { return text_ + "\n"; }

private:
    std::string text_;
};

/// A whole number field: digits with an optional sign and nothing else, within
/// [lo, hi]; anything else is no number.
std::optional<long long> wholefield(std::string_view text, long long lo, long long hi);

} // namespace tw::wire
