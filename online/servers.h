#pragma once
// The servers a player can choose in the multiplayer menu, and the account service's
// short answers: plain text functions with no connection behind them.
//
// An address is typed as "host", "host:port" or a whole "http://" or "https://" address;
// the account service's usual port is added when none is given. The player's choices
// are kept in servers.txt in their folder: the chosen server, then the ones used
// before, newest first.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

/// The account service's usual port.
constexpr int serviceport = 8720;
/// How many servers the list keeps.
constexpr size_t maxservers = 5;

/// The base address ("http://host:port/", always ending in "/") for an address as the
/// player typed it; nullopt with the reason (one sentence for the player) in `problem`.
std::optional<std::string> serveraddress(std::string_view typed, std::string& problem);

/// The server as the player hears it: "game.example.org" for
/// "http://game.example.org:8720/", "game.example.org:9000" for another port,
/// "https://game.example.org" when the service uses TLS. Empty for no server.
std::string servername(const std::string& base);

/// The chosen server and the list of servers used, newest first.
struct ServerList {
    std::string chosen;               ///< a base address, or empty
    std::vector<std::string> used;    ///< base addresses, at most maxservers
    /// `base` becomes the chosen server and the newest in the list.
    void use(const std::string& base);
};

/// servers.txt: "chosen=BASE" and one BASE a line; lines that hold no address the game
/// accepts are left out, each with a line for the debug log in `problems`.
ServerList readservers(std::string_view text, std::vector<std::string>& problems);
std::string writeservers(const ServerList& list);

/// An account-service answer: its code (the first character of the first line, "" when
/// there was no answer) and the sentence on its second line, made safe to speak
/// (printable, at most 300 bytes).
struct ServiceAnswer {
    std::string code;
    std::string text;
};
ServiceAnswer serviceanswer(std::string_view body);

/// How long to wait, for the player: "45 seconds", "1 minute", "15 minutes" (rounded up
/// to whole minutes from a minute on).
std::string waittext(long long seconds);

/// An account name as the service takes it: 1 to 64 visible ASCII characters without
/// blanks. "" when it is one, else why not.
std::string accountnameproblem(std::string_view name);

} // namespace tw
