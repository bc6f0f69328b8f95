// Chat: sending a typed line, echoing it, hearing the lines of others and the server's,
// the 30-line chat history, the day's chat log file and the inventory list of "/dump".

#include "online/chat.h"

#include "game/names/itemname.h"
#include "game/rules.h"
#include "online/session.h"
#include "platform/files.h"
#include "wire/toserver.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tw {

namespace {

// Pairs a prefix a received line may begin with and the kind it marks; the blank belongs to the
// prefix, so "/Wx" matches no entry.
struct Command {
    const char* text;
    ChatKind kind;
};

// The kinds a received line can carry in front, first match only.
constexpr Command heardcommands[] = {
    {"/W ", ChatKind::Whisper}, {"/R ", ChatKind::Reply}, {"/FW ", ChatKind::Friend},
    {"/CW ", ChatKind::Clan},   {"/TW ", ChatKind::Team},
};

// Works on its own copy and turns each underscore into a blank, e.g. "bob_smith hi" becomes "bob
// smith hi"; only the whisper and reply echoes use it.
std::string underscoresasblanks(std::string text) {
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

} // namespace

// Drops each byte below 32 and 127; bytes from 128 up pass, since the test is on the unsigned
// value, so UTF-8 text survives.
std::string chatclean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
    return out;
}

// A line shorter than the command never matches; an empty command always does. The unsigned char
// casts keep toupper away from negative values.
bool chatcommand(std::string_view line, std::string_view command) {
    if (line.size() < command.size()) return false;
    for (size_t i = 0; i < command.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != std::toupper(static_cast<unsigned char>(command[i])))
            return false;
    return true;
}

// Example: "/R thanks" with replyto "ann" gives "/r ann thanks"; the match ignores case, so "/r
// thanks" is rewritten too.
std::string chatoutgoing(const std::string& line, const std::string& replyto) {
    if (chatcommand(line, "/R ")) return "/r " + replyto + " " + line.substr(3);
    return line;
}

// The first matching command wins, e.g. "/me waves" with nickname "Kim" gives "Kim waves"; any
// line not starting with "/" is plain speech.
std::string chatecho(const std::string& line, const std::string& nickname, const std::string& replyto) {
    if (line.empty() || line[0] != '/') return "You say, " + line;
    if (chatcommand(line, "/E ")) return nickname + " " + line.substr(3);
    if (chatcommand(line, "/ME ")) return nickname + " " + line.substr(4);
    if (chatcommand(line, "/W ")) return "You whisper " + underscoresasblanks(line.substr(3));
    if (chatcommand(line, "/R ")) return "You reply to " + replyto + " " + underscoresasblanks(line.substr(3));
    if (chatcommand(line, "/CW ")) return "You clan whisper " + line.substr(4);
    if (chatcommand(line, "/FW ")) return "You friend whisper " + line.substr(4);
    if (chatcommand(line, "/TW ")) return "You team whisper " + line.substr(4);
    return "";
}

// One kind prefix is taken off first, then an emote may follow it: "/FW /me waves" from Bo gives
// "Friend Bo waves", while "/W hi" gives "Bo whispers.  hi".
HeardLine chatheard(const std::string& speaker, const std::string& line) {
    HeardLine h;
    std::string rest = line;
    for (const Command& c : heardcommands)
        if (chatcommand(rest, c.text)) {
            h.kind = c.kind;
            rest.erase(0, std::string_view(c.text).size());
            break;
        }
    // The length of the emote command to cut off, 3 or 4; 0 means the line is no emote.
    size_t emote = 0;
    if (chatcommand(rest, "/E ")) emote = 3;
    else if (chatcommand(rest, "/ME ")) emote = 4;
    if (emote != 0) {
        const char* front = "";
        switch (h.kind) {
        case ChatKind::Whisper:
        case ChatKind::Reply: front = "Privately "; break;
        case ChatKind::Friend: front = "Friend "; break;
        case ChatKind::Clan: front = "Clanmate "; break;
        case ChatKind::Team: front = "Teammate "; break;
        case ChatKind::Plain: break;
        }
        h.text = front + speaker + " " + rest.substr(emote);
        return h;
    }
    switch (h.kind) {
    case ChatKind::Plain: h.text = speaker + " says.  " + rest; break;
    case ChatKind::Whisper: h.text = speaker + " whispers.  " + rest; break;
    case ChatKind::Reply: h.text = speaker + " replies.  " + rest; break;
    case ChatKind::Friend: h.text = "Friend " + speaker + " says.  " + rest; break;
    case ChatKind::Clan: h.text = "Clanmate " + speaker + " says.  " + rest; break;
    case ChatKind::Team: h.text = "Teammate " + speaker + " says.  " + rest; break;
    }
    return h;
}

// Each mode from 0 to 4 lets fewer kinds through, and whispers and replies pass all of them; 5 and
// any value outside 0 to 4 let nothing through.
bool radiolets(int radiomode, ChatKind kind) {
    const bool whisper = kind == ChatKind::Whisper || kind == ChatKind::Reply;
    switch (radiomode) {
    case 0: return true;
    case 1: return kind != ChatKind::Plain;
    case 2: return whisper || kind == ChatKind::Clan || kind == ChatKind::Team;
    case 3: return whisper || kind == ChatKind::Friend;
    case 4: return whisper;
    default: return false;
    }
}

// A slash would split the name into folders, so each becomes a hyphen; other characters of the
// date stay as they are.
std::string chatlogname(std::string_view shortdate) {
    std::string date(shortdate);
    for (char& c : date)
        if (c == '/') c = '-';
    return "Chatlog" + date + ".txt";
}

// ---------------------------------------------------------------- the routines

void Online::saysomething(const std::string& typed) {
    // Cleaned first, so a stray control character neither stops "/DUMP" from matching nor reaches
    // the wire. "/DUMP" counts only as exactly five characters; "/dump x" is sent as chat.
    const std::string tempm = chatclean(typed);
    try {
        if (tempm.size() == 5 && chatcommand(tempm, "/DUMP")) {
            dumpinventory();
            ui.sayit("Inventory dumped", 0);
            return;
        }
        if (tempm.empty()) return; // nothing but control characters was typed
        // Only "/W " gets the whisper sound; "/R " sounds like plain chat.
        ui.playsound(chatcommand(tempm, "/W ") ? "/sounds/Menu/Swhisper.wav" : "/sounds/Menu/Send.wav");
        ui.send(wire::Say{ui.settings.chatchannel, chatoutgoing(tempm, replyto)}.encode());
        ui.doevents();
        processchat(tempm);
    } catch (const std::exception& e) {
        ui.debuglog(std::string("error in saysomething: ") + e.what());
    }
}

// An unknown slash command has already been sent but gets no echo, history line or log line.
void Online::processchat(const std::string& tempm) {
    const std::string echo = chatecho(tempm, ui.nickname, replyto);
    if (echo.empty()) return;
    ui.sayit(echo, 1);
    intochatlog(echo);
    appendchatlogfile(echo);
}

void Online::hearsomething(const std::string& tempname, const std::string& tempm, bool server) {
    try {
        // History and log file take every heard line; only speaking it depends on the radio and
        // the server flag.
        const HeardLine h = chatheard(tempname, chatclean(tempm));
        const bool whisper = h.kind == ChatKind::Whisper || h.kind == ChatKind::Reply;
        ui.playsound(whisper ? "/sounds/Menu/Rwhisper.wav" : "/sounds/Menu/Receive.wav");
        intochatlog(h.text);
        // The radio filter is for the players' chat; the server's own lines (achievements,
        // friend and clan notices) are always heard.
        if (server || radiolets(ui.settings.radiomode, h.kind)) {
            // Under radio mode 5 a player's whisper is not spoken and does not change whom "/R "
            // answers.
            if (whisper) replyto = tempname;
            ui.sayit(h.text, 1);
        }
        appendchatlogfile(h.text);
    } catch (const std::exception& e) {
        ui.debuglog(std::string("error in hearsomething: ") + e.what());
    }
}

void Online::onSAY(wire::Fields& f) {
    // The fields are read in wire order: speaker, channel, text. Channel 0 is heard whatever
    // channel is set.
    const std::string speaker = chatclean(f.text());
    const int channel = f.whole();
    const std::string text = f.text();
    if (channel == 0 || channel == ui.settings.chatchannel) hearsomething(speaker, text);
}

// Slot 0 is never used; slots 1 to 30 hold the newest line first, and slot 30's line falls out.
// Extra slots of a longer vector are left alone.
void Online::intochatlog(const std::string& text) {
    std::vector<std::string>& log = ui.chatlog;
    if (log.size() < 31) log.resize(31);
    // Runs from the end toward the front, so each slot is copied before it is overwritten.
    for (size_t i = 30; i >= 2; --i) log[i] = log[i - 1];
    log[1] = text;
}

void Online::appendchatlogfile(const std::string& text) {
    // The file name follows the locale's date, so a new file starts each day: "03/14/25" gives
    // "Chatlog03-14-25.txt".
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64] = "", clock[64] = "";
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(clock, sizeof clock, "%X", &local);
    namespace fs = std::filesystem;
    const std::string dir = resolvepath(ui.userfolder + "/chatlogs");
    std::error_code ec;
    // A folder that cannot be made is not reported here; the open below fails and throws instead.
    if (!fs::is_directory(dir, ec)) fs::create_directories(dir, ec);
    std::ofstream out(resolvepath(dir + "/" + chatlogname(date)), std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("the chat log in " + dir + " cannot be written");
    // Each line ends in CR LF; binary mode keeps that on every platform.
    out << clock << "  " << text << "\r\n";
    if (!out.flush()) throw std::runtime_error("the chat log in " + dir + " cannot be written");
}

// Item slots run from 1 to items and only positive amounts are listed; the file is rewritten each
// time, empty when nothing is held.
void Online::dumpinventory() {
    const GameState& w = ui.world;
    std::string text;
    for (int i = 1; i <= w.items; ++i) {
        const double amount = w.itemamount[size_t(i)];
        if (amount > 0) text += itemname(w.itemcode[size_t(i)], amount) + " (" + numbertext(amount) + ")\r\n";
    }
    const std::string path = resolvepath(ui.userfolder + "/inventory.txt");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("inventory.txt cannot be written");
}

} // namespace tw
