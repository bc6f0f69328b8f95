#pragma once
// A message's fields, for both programs: reading a line into a tag and its fields,
// writing a message, keeping every field to the wire's UTF-8, and reading a field as
// text, a number, a whole number or a tile code.
//
// A message is a tag between two asterisks ("*TT*"), fields each ended by CR, then
// LF. Two client texts are not tagged: the keep-alive "." and empty lines (the perks
// message ends with an extra LF).

#include "game/state.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::wire {

/// A message as read: the tag without its asterisks ("TT"), and its fields. A final
/// field not ended by CR (the perks message's fault) counts as a field too.
struct Message {
    std::string tag;                 ///< "" for the keep-alive and for untagged junk
    std::vector<std::string> fields;
    bool keepalive = false;          ///< the line was "."
    bool junk = false;               ///< a line that is neither a message nor a keep-alive
};

/// Reads one line (without its LF) as a message.
Message parseline(std::string_view line);

/// True when `line` is a message with this tag: it begins "*TAG*".
bool hastag(std::string_view line, std::string_view tag);

/// A field as the wire allows it: CR and LF would end it early, so they become blanks.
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
    /// A number as the game writes numbers (numbertext).
    Out& add(double number);
    Out& add(int number) { return add(double(number)); }
    Out& add(long number) { return add(double(number)); }
    Out& add(long long number) { return add(double(number)); }
    /// A whole number in plain digits, however large.
    Out& whole(long long number);
    std::string done() const { return text_ + "\n"; }
    /// The message without its LF, as the client's send takes it.
    const std::string& line() const { return text_; }

private:
    std::string text_;
};

/// A whole number field: digits with an optional sign and nothing else, within
/// [lo, hi]; anything else is no number.
std::optional<long long> wholefield(std::string_view text, long long lo, long long hi);

/// A whole-number field of a decoded message: no number when the field was missing or
/// was no whole number as wholefield reads one. Encoders take plain numbers.
class Whole {
public:
    Whole() = default;
    Whole(long long v) : v_(v) {}
    /// The field as wholefield reads it; "" is no number.
    static Whole of(std::string_view text);
    /// The number when it lies within [lo, hi].
    std::optional<long long> in(long long lo, long long hi) const;
    std::optional<long long> value() const { return v_; }
    bool operator==(const Whole&) const = default;

private:
    std::optional<long long> v_;
};

/// The next field of a message's remaining text, removed from it with its CR. With no
/// CR left it returns "" and leaves the text as it was.
std::string nextpiece(std::string& tempm);

/// The fields of one received message, read in order. A field that is missing reads as
/// "" (text) or 0 (number), so a short message never stops its handler.
class Fields {
public:
    explicit Fields(std::string rest) : rest_(std::move(rest)) {}
    std::string text();
    /// True while a field ended by CR is left.
    bool more() const { return rest_.find('\r', pos_) != std::string::npos; }
    double number();
    /// A count or a coordinate: the number towards zero, kept within the int range.
    int whole();
    /// A tile code: decimal text, or a whole part with "a", "b" or "c" for .1, .2, .3.
    TileCode tile();

private:
    std::string rest_;
    size_t pos_ = 0; ///< where the next field begins: a read moves on, it never copies the rest
};

/// The whole part of a number towards zero, held within the int range (0 for no number).
int wholepart(double v);

/// "12a" is 12.1, "-6b" is -6.2, "4.1" is 4.1; anything unreadable is 0.
TileCode decodetile(std::string_view text);

} // namespace tw::wire
