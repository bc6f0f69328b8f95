#pragma once
// Online play as the client sees it: the one connection to the game server, the
// receive loop with its table of message handlers, the keep-alive and the report
// sequence check, the log-in through the account service, and the handlers that bring
// the player's world onto the client and keep it up to date.
//
// The shell owns one Online beside the Ui. The handlers act on the Ui's world and
// menus with the same rules and menus single-player uses; the Ui reaches back through
// its send, login and disconnect hooks, which the shell forwards here.

#include "online/servers.h"
#include "online/servicetext.h"
#include "wire/fields.h"
#include "wire/lines.h"
#include "ui/ui.h"

#include <string>

namespace tw {

class Online {
public:
    explicit Online(Ui& ui) : ui(ui) {}
    Online(const Online&) = delete;
    Online& operator=(const Online&) = delete;

    Ui& ui;

    // ----- the connection -----
    std::string ipreply;  ///< the address lookup's answer, sent back in the greeting
    int tseq = 0;         ///< the number of the last report number (tag::seq) received
    int pingticks = 0;    ///< clock ticks since the last keep-alive

    /// Sends one message with its closing LF; nothing while offline. A refused send
    /// shows its reason in a message box.
    void winsock1senddata(const std::string& tempm);
    /// Data from the server: complete messages are handled in order, an incomplete
    /// tail waits for the next arrival.
    void Winsock1_DataArrival(const std::string& data);
    /// The connection ended (`code` as the platform's NetClose) or could not be opened.
    void Winsock1_Close(int code, const std::string& why);
    /// Every tick of the one-second clock, whatever else the clock is doing.
    void tick();
    /// Enter on Connect: the account service, then the connection.
    void login();
    /// "Disconnect from server" in the main menu: the connection closes.
    void disconnect();
    std::string gamehost; ///< the game server of the last log-in
    int gameport = 0;

    // ----- reconnecting after a lost connection (online/reconnect.cpp) -----
    /// Tries after the loss, and the pause before each, in seconds.
    static constexpr int reconnecttries = 5;
    static constexpr int reconnectpause[reconnecttries] = {1, 2, 4, 8, 16};
    /// From the lost connection until the player is back on the plot, or gives up.
    bool reconnecting() const { return reconnecting_; }
    /// The pause before the next try ran out (the platform's Reconnect event).
    void reconnecttimer();
    /// A key while reconnecting: Escape gives up, Ctrl cuts the voice off, any other
    /// key says what is going on.
    void reconnectkey(int KeyCode, int Shift);

    // ----- the server and the account (online/account.cpp) -----
    ServerList servers;          ///< the chosen server and the ones used before
    bool servicepinned = false;  ///< --service or TW_SERVICE chose the server of this run
    /// servers.txt as read at start: the chosen server becomes the service's address.
    void readserverlist(const std::string& text);
    /// The current server as the player hears it; empty when none is chosen.
    std::string currentserver() const;
    /// The multiplayer menu's Server, Create account and Change password items.
    void serveritem(int KeyCode);
    void signupitem(int KeyCode);
    void passworditem(int KeyCode);

    // ----- what the server's messages keep -----
    std::string syncplot;      ///< the plot last received, asked for again by a Sync
    int oldplots = 0;          ///< plots before a resynchronisation
    int checkervar = 0;        ///< the server's consistency counter
    std::string checkersource; ///< the message kind that set it last
    int missedmsgs = 0;        ///< messages kept while away, received this log-in
    std::string welcometext;
    double onlinestage = 0;    ///< the story stage as the server counts it (5.5 is a stage too)
    int questbase = 0;         ///< the job table's size before the quest rows

    // ----- chat (online/chat.cpp) -----
    std::string replyto;       ///< whose whisper was spoken last: the target of "/R "
    /// A typed line: "/dump", or sent on the chat channel and echoed.
    void saysomething(const std::string& tempm);
    /// The echo of a sent line: spoken, kept in the chat history and the day's log.
    void processchat(const std::string& tempm);
    /// A line from `tempname` (a player, or "The server"): its sound, the history, the
    /// radio filter, the speech and the day's log.
    /// A received chat line; `server` for the server's own lines, which the radio filter
    /// (meant for players' chat) never silences.
    void hearsomething(const std::string& tempname, const std::string& tempm, bool server = false);

    /// The longest message kept while waiting for its LF; past it the message is dropped.
    static constexpr size_t maxmessage = 1 << 20;

    /// Adds the online fields to the state dump.
    void dumpstate(JsonOut& j) const;

private:
    using Handler = void (Online::*)(wire::Fields&);
    struct Tag {
        std::string_view tag;
        Handler handler;
    };
    static const Tag tags[];

    wire::LineReader inbuf_;           ///< received text not yet handled
    int nested_ = 0;         ///< receive calls running inside each other (a handler waiting)
    static constexpr int maxnesting = 16;
    bool skipping_ = false;  ///< dropping an overlong message up to its LF

    void handleline(const std::string& line);
    /// The address lookup: the one-time token for the greeting, "none" when the service
    /// no longer knows this session, empty when the request failed.
    std::string asktoken();
    /// The connection to the game server, for a log-in or a reconnection with `token`.
    void connect(const std::string& token);

    // What a reconnection needs to log in again and find the player's place: kept from
    // the log-in in memory only, and forgotten when the online game ends.
    bool reconnecting_ = false;
    int tries_ = 0;               ///< tries made since the connection was lost
    std::string keptpassword_;    ///< wiped by forgetsession()
    std::string keptplot_;        ///< the plot overseen when the connection was lost
    std::string refusal_;         ///< why the server refused a try's greeting, if it said
    int keptx_ = 5, kepty_ = 5, keptlayer_ = 1;
    /// The connection of a game the player was in was lost: said, and the tries begin.
    void lostconnection(const std::string& why);
    /// One try: a token (logging in again with the kept password when the service has
    /// forgotten the session), then the connection.
    void reconnectonce();
    /// A try failed for `why`: the next one after its pause, or the end after the last.
    void tryagain(const std::string& why);
    /// The log-in chain of a reconnection brought the player back: said, and done.
    void reconnected(const std::string& where);
    void stopreconnecting();
    void forgetsession();
    /// The end of the online game, as an END message and a lost connection leave it; `why`, when
    /// the server gave it, is said first in the same breath.
    void endgame(const std::string& why = {});
    // Helpers of the account items.
    void saveserverlist();
    void chooseserver(const std::string& base);
    bool needserver();
    std::string askpassword(const std::string& prompt, const std::string& title);
    bool asknewpassword(std::string& password, const char* title, const char* nothing);
    void refused(const std::string& what, const std::string& body);
    /// The story chapter for a stage, and the wait while it plays.
    void stagemusic(double stage);
    void storymusic(const char* file, int seconds);
    int jobnamed(const std::string& name) const;

    // Handlers: the log-in chain (online/sync.cpp).
    void onT(wire::Fields& f);
    void onSETUP(wire::Fields& f);
    void onERR(wire::Fields& f);
    void onWELCOME(wire::Fields& f);
    void onPLIST(wire::Fields& f);
    void onPLIST2(wire::Fields& f);
    void onPLOT(wire::Fields& f);
    void onPLOT2(wire::Fields& f);
    void onITEMS(wire::Fields& f);
    void onITEMS2(wire::Fields& f);
    void onTASKS(wire::Fields& f);
    void onTASKS2(wire::Fields& f);
    void onSALES(wire::Fields& f);
    void onQUESTS(wire::Fields& f);
    void onMSGS(wire::Fields& f);
    void onPAF(wire::Fields& f);
    // Play updates and notices (online/updates.cpp).
    void onSALE(wire::Fields& f);
    void onTS(wire::Fields& f);
    void onUPD(wire::Fields& f);
    void onADD(wire::Fields& f);
    void onTILE(wire::Fields& f);
    void onSTORY(wire::Fields& f);
    void onEND(wire::Fields& f);
    void onPERFORM(wire::Fields& f);
    void onSSAYS(wire::Fields& f);
    void onSSAYS2(wire::Fields& f);
    void onSSAYS3(wire::Fields& f);
    void onSSAYS4(wire::Fields& f);
    // Chat (online/chat.cpp).
    void onSAY(wire::Fields& f);
    void intochatlog(const std::string& text);
    void appendchatlogfile(const std::string& text);
    void dumpinventory();
    // The marketplace and the lands: their lists come in pages (online/market.cpp).
    void onMALL(wire::Fields& f);
    void onLAND(wire::Fields& f);
    // Standings and achievements (online/standings.cpp).
    void onSCORE(wire::Fields& f);
    void onACHLIST(wire::Fields& f);
    void onACH(wire::Fields& f);

    // Shared readers of the log-in chain.
    void readplot(wire::Fields& f);
    void readplotlist(wire::Fields& f);
    void readitems(wire::Fields& f);
    void readtasks(wire::Fields& f);
};

} // namespace tw
