#pragma once
// Every tag of the game's messages, once. A message on the wire is the tag between two
// asterisks ("*TT*"); these are the tags without them, as `Message::tag` holds them.
// Some tags go both ways with a meaning of their own in each direction.

#include <string_view>

namespace tw::wire {

/// The server's question when a game connection opens, answered by `tag::login`.
inline constexpr std::string_view question = "T2heck?";
/// The client's keep-alive: a line of its own, no tag.
inline constexpr std::string_view keepalive = ".";

namespace tag {

// Both ways.
inline constexpr std::string_view seq = "T";          ///< to the client: a report's number; back: resend it
inline constexpr std::string_view setup = "SETUP";    ///< to the client: choose a nickname; back: the choice
inline constexpr std::string_view end = "END";        ///< the session ends (from the server, with its reason)
inline constexpr std::string_view plist = "PLIST";    ///< the plot list, and the request for it
inline constexpr std::string_view items = "ITEMS";
inline constexpr std::string_view items2 = "ITEMS2";
inline constexpr std::string_view tasks = "TASKS";
inline constexpr std::string_view tasks2 = "TASKS2";
inline constexpr std::string_view sales = "SALES";
inline constexpr std::string_view quests = "QUESTS";
inline constexpr std::string_view msgs = "MSGS";
inline constexpr std::string_view mall = "MALL";
inline constexpr std::string_view land = "LAND";
inline constexpr std::string_view paf = "PAF";        ///< perks and fault
inline constexpr std::string_view score = "SCORE";
inline constexpr std::string_view achlist = "ACHLIST";
inline constexpr std::string_view say = "SAY";

// From the client.
inline constexpr std::string_view login = "T2IN";
inline constexpr std::string_view travel = "TRAVEL";
inline constexpr std::string_view sync = "SYNC";
inline constexpr std::string_view store = "STORE";
inline constexpr std::string_view buy = "BUY";
inline constexpr std::string_view takejob = "TT";
inline constexpr std::string_view eat = "EAT";
inline constexpr std::string_view prot = "PROT";
inline constexpr std::string_view attack = "ATTACK";
inline constexpr std::string_view cart = "CART";
inline constexpr std::string_view settle = "SETTLE";
inline constexpr std::string_view donate = "DON";
inline constexpr std::string_view whoo = "WHOO";
inline constexpr std::string_view report = "REPORT";

// From the server.
inline constexpr std::string_view err = "ERR";
inline constexpr std::string_view welcome = "WELCOME";
inline constexpr std::string_view plist2 = "PLIST2";
inline constexpr std::string_view plot = "PLOT";
inline constexpr std::string_view plot2 = "PLOT2";
inline constexpr std::string_view sale = "SALE";
inline constexpr std::string_view taskstarted = "TS";
inline constexpr std::string_view upd = "UPD";
inline constexpr std::string_view add = "ADD";
inline constexpr std::string_view tile = "TILE";
inline constexpr std::string_view story = "STORY";
inline constexpr std::string_view perform = "PERFORM";
inline constexpr std::string_view ach = "ACH";
inline constexpr std::string_view ssays = "SSAYS";
inline constexpr std::string_view ssays2 = "SSAYS2";
inline constexpr std::string_view ssays3 = "SSAYS3";
inline constexpr std::string_view ssays4 = "SSAYS4";

} // namespace tag
} // namespace tw::wire
