// The server and the account, from the multiplayer menu: choosing the server by its
// address (and stepping through the ones used before), making an account on it and
// changing its password. Each request is one blocking GET, as the log-in's are, and
// every refusal is spoken with the reason the service gives.

#include "online/servers.h"
#include "online/session.h"
#include "platform/keys.h"

namespace tw {

namespace {

// Spoken by needserver when the platform has no service base.
const char* noservertext = "No server is chosen.  Go to the Server item of this menu, press Enter and type the "
                           "address of the server you want to play on.";

} // namespace

// Derived from the base the platform uses now, not from servers.chosen, so while the server is
// pinned the two can differ.
std::string Online::currentserver() const { return servername(ui.platform.servicebase()); }

// Replaces the whole list. Problems in the text only reach the debug log, and the chosen server
// takes effect unless the run is pinned.
void Online::readserverlist(const std::string& text) {
    std::vector<std::string> problems;
    servers = readservers(text, problems);
    for (auto& p : problems) ui.debuglog(p);
    if (!servicepinned && !servers.chosen.empty()) ui.platform.setservice(servers.chosen);
}

void Online::saveserverlist() { ui.saveuserfile("servers.txt", writeservers(servers)); }

// True when the platform has a service base; otherwise speaks noservertext and returns false.
bool Online::needserver() {
    if (!ui.platform.servicebase().empty()) return true;
    ui.sayit(noservertext, 1);
    return false;
}

// The list is saved before the pinned test, so the choice is kept even when this run cannot
// switch.
void Online::chooseserver(const std::string& base) {
    servers.chosen = base;
    saveserverlist();
    if (servicepinned) {
        // The command line or TW_SERVICE chose the server of this run; the choice is
        // kept for the next one.
        ui.sayit("Server " + servername(base) + " chosen for the next time.  This time the game stays with " +
                     currentserver() + ", which it was started with.",
                 1);
        return;
    }
    ui.platform.setservice(base);
    ui.sayit("Server " + servername(base) + ".", 1);
}

// Enter types a new address, Left and Right step through servers.used, and any other key speaks
// the current server.
void Online::serveritem(int KeyCode) {
    const bool enter = KeyCode == key::enter;
    // While connected the server stays: Enter, Left and Right only say so.
    if ((enter || KeyCode == key::left || KeyCode == key::right) && ui.world.connected != 0) {
        ui.sayit("Connected to server " + currentserver() + ".  Disconnect from the main menu to choose another.", 1);
        return;
    }
    if (enter) {
        std::string answer = ui.askfor("Enter the address of the server, such as game.example.org or "
                                       "game.example.org:8720, or leave blank to cancel.",
                                       "Server address");
        if (trimmed(answer).empty()) {
            ui.sayit("Canceled.", 1);
            return;
        }
        std::string problem;
        auto base = serveraddress(answer, problem);
        if (!base) {
            ui.sayit("That address cannot be used.  " + problem, 1);
            return;
        }
        // The address is passed to servers.use before chooseserver saves the list, so it is in the
        // saved file.
        servers.use(*base);
        chooseserver(*base);
        return;
    }
    if (KeyCode == key::left || KeyCode == key::right) {
        if (servers.used.empty()) {
            ui.sayit("No servers used yet.  Press Enter and type the address of a server.", 1);
            return;
        }
        // With 3 servers used and the chosen one absent (at = -1), Right gives 0 and Left gives 2
        // with no wrap sound. From index 2, Right gives 3, which wraps to 0. From index 0, Left
        // gives -1, which wraps to (-1 + 3) % 3 = 2; both wraps play wrapH.
        const int n = int(servers.used.size());
        int at = -1;
        for (int i = 0; i < n; ++i)
            if (servers.used[size_t(i)] == servers.chosen) at = i;
        ui.playsound("/sounds/menu/arrowH.wav");
        if (KeyCode == key::right) at = at + 1;
        else at = at < 0 ? n - 1 : at - 1;
        if (at < 0 || at >= n) {
            at = (at + n) % n;
            ui.playsound("/sounds/menu/wrapH.wav");
        }
        chooseserver(servers.used[size_t(at)]);
        return;
    }
    const std::string name = currentserver();
    if (name.empty()) ui.sayit("No server chosen.  Press Enter and type the address of the server you want to play on.", 1);
    else
        ui.sayit("Server " + name + ".  Press Enter to type another address, or Left and Right for the servers used "
                 "before.",
                 1);
}

// Speaks the prompt first only when speechmode is 0.
std::string Online::askpassword(const std::string& prompt, const std::string& title) {
    if (ui.settings.speechmode == 0) ui.sayit(prompt, 1);
    return ui.inputbox(prompt, title, true);
}

// On success, password holds the typed value and the caller must clear it. On a blank entry it is
// already empty; on a mismatch both copies are overwritten with zeros. `nothing` is the sentence
// added after a mismatch.
bool Online::asknewpassword(std::string& password, const char* title, const char* nothing) {
    password = askpassword("Type the new password, or leave blank to cancel.", title);
    if (password.empty()) {
        ui.sayit("Canceled.", 1);
        return false;
    }
    std::string again = askpassword("Type the new password again.", title);
    const bool same = again == password;
    // The second copy is zeroed before the result is acted on, so no branch keeps it.
    for (char& c : again) c = 0;
    if (!same) {
        for (char& c : password) c = 0;
        password.clear();
        ui.sayit(std::string("The two passwords are not the same.  ") + nothing, 1);
        return false;
    }
    return true;
}

// An empty answer code is treated as the server being unreachable, with the platform's HTTP error
// if there is one. Code "0" with text gives the service's own words; anything else gives no
// reason.
void Online::refused(const std::string& what, const std::string& body) {
    const std::string name = currentserver();
    const ServiceAnswer a = serviceanswer(body);
    if (a.code.empty()) {
        const std::string why = ui.platform.httperror();
        ui.sayit(what + "  The server " + name + " could not be reached" + (why.empty() ? "." : ": " + why + "."), 1);
    } else if (a.code == "0" && !a.text.empty()) {
        ui.sayit(what + "  " + name + " says: " + a.text, 1);
    } else {
        ui.sayit(what + "  " + name + " gave no reason.", 1);
    }
}

void Online::signupitem(int KeyCode) {
    if (KeyCode != key::enter) {
        ui.sayit("Create account.  Press Enter to make a new account on the server.", 1);
        return;
    }
    if (ui.world.connected != 0) {
        ui.sayit("Connected to server.  Disconnect from the main menu to make another account.", 1);
        return;
    }
    if (!needserver()) return;
    std::string name = trimmed(ui.askfor("Enter the account name you want on " + currentserver() +
                                             ", or leave blank to cancel.",
                                         "New account name"));
    if (name.empty()) {
        ui.sayit("Canceled.", 1);
        return;
    }
    // The name is checked locally before any password is asked for, so a bad name costs no
    // request.
    if (std::string problem = accountnameproblem(name); !problem.empty()) {
        ui.sayit(problem + "  Nothing was created.", 1);
        return;
    }
    std::string password;
    if (!asknewpassword(password, "New password", "Nothing was created.")) return;
    // Asked every time: the service's refusal is a sentence for the player, so the game
    // cannot tell that a code was what it missed; on an open server the box is left empty.
    const std::string code = trimmed(ui.askfor("Enter the invite code the server's host gave you, or leave blank "
                                               "if this server needs none.",
                                               "Invite code"));
    // Each value is URL-encoded, so characters such as '&', '=' or spaces cannot split the query.
    const std::string body = ui.platform.httpget("signup.php?user=" + urlencode(name) + "&pass=" + urlencode(password) +
                                                 "&code=" + urlencode(code));
    // Cleared right after the request, before the answer is checked, so both outcomes leave it
    // empty.
    for (char& c : password) c = 0;
    password.clear();
    // Only code "1" counts as success; every other answer goes to refused.
    if (serviceanswer(body).code != "1") {
        refused("The account was not created.", body);
        return;
    }
    // The new name becomes the account name, and saveprogress stores it.
    ui.settings.accountname = name;
    ui.saveprogress();
    ui.sayit("Account " + name + " created on " + currentserver() +
                 ".  It is now your account name: accept the user agreement and choose Connect to log in.",
             1);
}

void Online::passworditem(int KeyCode) {
    if (KeyCode != key::enter) {
        ui.sayit("Change password.  Press Enter to change the password of your account.", 1);
        return;
    }
    if (ui.world.connected != 0) {
        ui.sayit("Connected to server.  Disconnect from the main menu to change your password.", 1);
        return;
    }
    if (!needserver()) return;
    const std::string name = trimmed(ui.settings.accountname);
    if (name.empty()) {
        ui.sayit("No accountname.  Press Enter on the first item of this menu and type your account name first.", 1);
        return;
    }
    std::string old = askpassword("Your Username is " + name + ".  Enter your current password, or leave blank to "
                                  "cancel.",
                                  "Current password");
    if (old.empty()) {
        ui.sayit("Canceled.", 1);
        return;
    }
    std::string password;
    if (!asknewpassword(password, "New password", "Nothing was changed.")) {
        // asknewpassword has already cleared the new password on failure; only the old one is left
        // to zero here.
        for (char& c : old) c = 0;
        return;
    }
    const std::string body = ui.platform.httpget("password.php?user=" + urlencode(name) + "&pass=" + urlencode(old) +
                                                 "&new=" + urlencode(password));
    // Both passwords are zeroed after the request, whatever the server answered.
    for (char& c : old) c = 0;
    for (char& c : password) c = 0;
    if (serviceanswer(body).code != "1") {
        refused("The password was not changed.", body);
        return;
    }
    ui.sayit("Password changed.  Use the new one when you connect.", 1);
}

} // namespace tw
