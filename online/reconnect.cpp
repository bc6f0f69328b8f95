// Reconnecting by itself: when the connection to a game the player was in is lost (the
// server died, the network broke), the client says so, tries again a few times with
// growing pauses, logs in with the kept session, and puts the player back on the plot
// they were on. Escape gives up, which ends the game as a lost connection always did.
// An END the server sent on purpose never comes here: it has ended the game already.
//
// Each try asks the account service for a greeting token with the log-in's cookie; a
// restarted server has forgotten that log-in and answers "none", and the kept password
// logs in again first. The log-in chain then runs as after Connect, except that the
// story is not played again and the plot is chosen without the menu (online/sync.cpp).

#include "online/session.h"

#include "platform/keys.h"

namespace tw {

namespace {

constexpr const char* escapetext = "Press Escape to give up.";

} // namespace

void Online::lostconnection(const std::string& why) {
    ui.debuglog("The connection to the game server was lost" + (why.empty() ? std::string() : ": " + why));
    GameState& w = ui.world;
    keptplot_ = w.plots > 0 ? syncplot : std::string();
    keptx_ = w.curx;
    kepty_ = w.cury;
    keptlayer_ = w.curlayer;
    ui.platform.netclose();
    inbuf_.clear();
    skipping_ = false;
    // Still online for the rest of the game (its clock, its menus) while the tries run;
    // the keys are the reconnection's (reconnectkey).
    w.connected = 1;
    reconnecting_ = true;
    tries_ = 0;
    ui.sayit("The connection to the server was lost.  Reconnecting in " + waittext(reconnectpause[0]) + ".  " +
                 escapetext,
             0);
    ui.platform.setreconnect(reconnectpause[0]);
}

void Online::reconnecttimer() {
    if (reconnecting_) reconnectonce();
}

void Online::reconnectonce() {
    ++tries_;
    const std::string site = servername(ui.platform.servicebase());
    ui.sayit("Reconnecting, try " + std::to_string(tries_) + " of " + std::to_string(reconnecttries) + ".", 0);
    std::string token = asktoken();
    if (token == "none" && !keptpassword_.empty()) {
        // The service has forgotten the log-in (a restarted server): log in again.
        const ServiceAnswer reply = serviceanswer(ui.platform.httpget(
            "ssl/gamein2.php?user=" + urlencode(ui.settings.accountname) + "&pass=" + urlencode(keptpassword_)));
        if (!reconnecting_) return; // Escape while the request ran
        if (reply.code == "0") {
            // The password was changed meanwhile: trying again cannot help.
            endgame("Log-in Failed.  The server " + site + " no longer takes the password this game logged in with.");
            return;
        }
        if (reply.code != "1") {
            tryagain(reply.code == "3" && !reply.text.empty() ? site + " refused the log-in: " + reply.text
                                                                : "The server " + site + " could not be reached.");
            return;
        }
        token = asktoken();
    }
    if (!reconnecting_) return;
    if (token.empty() || token == "none") {
        tryagain("The server " + site + " could not be reached.");
        return;
    }
    connect(token);
}

void Online::tryagain(const std::string& why) {
    if (!reconnecting_) return;
    inbuf_.clear();
    if (tries_ >= reconnecttries) {
        endgame(why + "  Reconnecting was given up after " + std::to_string(reconnecttries) + " tries.");
        return;
    }
    const int pause = reconnectpause[tries_];
    // Not online while waiting: nothing is read or sent until the next try connects.
    ui.sayit(why + "  Trying again in " + waittext(pause) + ".  " + escapetext, 0);
    ui.platform.setreconnect(pause);
}

void Online::reconnected(const std::string& where) {
    stopreconnecting();
    ui.sayit("Reconnected.  " + where, 0);
}

void Online::reconnectkey(int KeyCode, int) {
    if (KeyCode == key::ctrl) {
        ui.sayit("", 1);
        return;
    }
    if (KeyCode == key::escape) {
        // Given up: the game ends as a lost connection always ended it.
        ui.platform.netclose();
        endgame();
        return;
    }
    ui.sayit(std::string("Reconnecting to the server.  ") + escapetext, 1);
}

void Online::stopreconnecting() {
    reconnecting_ = false;
    tries_ = 0;
    ui.platform.setreconnect(0);
}

void Online::forgetsession() {
    for (char& c : keptpassword_) c = 0;
    keptpassword_.clear();
    keptplot_.clear();
}

} // namespace tw
