#pragma once
// The chat's rules as plain text functions: what a typed line sends, how it is echoed,
// how a received line is worded and which radio setting lets it be spoken. The Online
// methods saysomething, processchat and hearsomething (online/chat.cpp) play the
// sounds, speak, keep the history and write the day's log around them.

#include <string>
#include <string_view>

namespace tw {

/// What kind of line was heard; the radio setting chooses among them.
enum class ChatKind { Plain, Whisper, Reply, Friend, Clan, Team };

/// The text without any control character (LF and tab too, not only CR, backspace and
/// delete): a pasted line can never end a message early on the wire.
std::string chatclean(std::string_view text);

/// True when `line` begins with `command` ("/W "), letters compared in any case.
bool chatcommand(std::string_view line, std::string_view command);

/// What goes to the server for a typed (cleaned) line: the line itself, except that a
/// leading reply command becomes "/r ", the name replied to and a blank. Only the
/// command at the start is replaced; the same letters later in the line stay.
std::string chatoutgoing(const std::string& line, const std::string& replyto);

/// The echo of a sent line ("You say, hello"); "" for a line that begins with "/" and
/// none of the known commands (it has no echo, history line or log line).
std::string chatecho(const std::string& line, const std::string& nickname, const std::string& replyto);

/// A received line as it is spoken and kept, with its kind.
struct HeardLine {
    ChatKind kind = ChatKind::Plain;
    std::string text;
};
HeardLine chatheard(const std::string& speaker, const std::string& line);

/// True when the radio setting (0 "Radio on" to 5 "Radio off") lets a kind be spoken.
bool radiolets(int radiomode, ChatKind kind);

/// The day's chat log file name for a short date such as "3/14/25":
/// "Chatlog3-14-25.txt".
std::string chatlogname(std::string_view shortdate);

} // namespace tw
