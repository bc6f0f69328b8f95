#pragma once
// The game server's wire format, as plain text functions with no connection behind
// them: a message is a tag between asterisks, its fields each ended by CR, then LF.

#include "game/state.h"

#include <string>
#include <string_view>

namespace tw {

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

/// Received text waiting to be handled, taken off one line at a time. Taking a line
/// costs its own length, not that of what is left behind it, so an arrival of a
/// megabyte of short messages is handled in one pass.
class Inbox {
public:
    void append(std::string_view data);
    /// The next whole line, without its LF; false while no LF has come.
    bool nextline(std::string& line);
    /// The bytes not yet taken: an incomplete message once no line is left.
    size_t size() const { return buf_.size() - pos_; }
    void clear();

private:
    std::string buf_;
    size_t pos_ = 0;  ///< the start of what is not yet taken
    size_t scan_ = 0; ///< no LF before this: a message that comes in pieces is searched once
};

/// The whole part of a number towards zero, held within the int range (0 for no number).
int wholepart(double v);

/// "12a" is 12.1, "-6b" is -6.2, "4.1" is 4.1; anything unreadable is 0.
TileCode decodetile(std::string_view text);

/// One field on the wire: CR and LF would end it early, so they become blanks.
std::string wirefield(std::string_view text);

/// The text without blanks, tabs and line breaks at either end.
std::string trimmed(std::string_view s);

/// The host of a base address, as the spoken failures name the site:
/// "https://games.example.org:8443/tw/" gives "games.example.org".
std::string sitename(const std::string& base);

/// A query value with every byte but letters, digits and "-_.~" written as %XX.
std::string urlencode(std::string_view text);

/// Reads the server-information document: the game server's host on the first line,
/// its port on the second. False when either is missing or the port is no port.
bool serverinfo(std::string_view document, std::string& host, int& port);

} // namespace tw
