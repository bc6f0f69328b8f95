// The log-in: the account service's server-information document, the password check,
// the address lookup, then the connection to the game server. It runs inside the Enter
// key press on Connect, waiting on each request, as the game always has.

#include "game/jobs.h"
#include "online/session.h"


namespace tw {

void Online::login() {
    Settings& st = ui.settings;
    // A failed attempt says why and leaves the player on Connect, ready to try again,
    // rather than on an empty grid where no key answers.
    auto failed = [this](const std::string& why) {
        ui.sayit(why, 1);
        ui.menunum = 5;
        ui.menupos = 2;
    };
    if (!needserver()) return;
    // Blanks around the name are never part of it (a name saved with one still logs in).
    st.accountname = trimmed(st.accountname);
    ui.menunum = 0;
    const std::string site = servername(ui.platform.servicebase());
    const std::string document = ui.platform.httpget("zovazeduro/tidewrack2.txt");
    ui.doevents();
    std::string host;
    int port = 0;
    if (trimmed(document).empty() || document[0] == '<' || !serverinfo(document, host, port)) {
        // When the request failed outright, why it did (no such host, refused, timed out).
        const std::string why = ui.platform.httperror();
        failed("The " + site +
               " website does not seem to be responding.  If this problem persists, please make sure your "
               "firewall is not preventing Tidewrack 2 from accessing the internet." +
               (why.empty() ? std::string() : "  " + site + " could not be reached: " + why + "."));
        return;
    }
    if (st.menuvoice <= 1) {
        ui.playsound("/sounds/menu/Mpassword.wav");
        ui.hold(0.5);
    }
    const std::string prompt = "Your Username is " + st.accountname + ".  Enter your gamer password";
    if (st.speechmode == 0) ui.sayit(prompt, 1);
    std::string password = ui.inputbox(prompt, "Gamer password", true);
    const ServiceAnswer reply =
        serviceanswer(ui.platform.httpget("ssl/gamein2.php?user=" + urlencode(st.accountname) + "&pass=" + urlencode(password)));
    // The password is kept, in memory only, while the online game lasts: a lost
    // connection logs in again with it without asking (a restarted server has forgotten
    // the log-in). forgetsession() wipes it when the game ends.
    forgetsession();
    if (reply.code == "1") keptpassword_ = password;
    for (char& c : password) c = 0;
    password.clear();
    const std::string& answer = reply.code;
    if (answer == "0") {
        failed("Log-in Failed.  Please check your account name and password to be sure both are correct.  The "
               "server " + site + " refused them.");
        return;
    }
    if (answer == "2") {
        // Too many wrong passwords: the service says how many seconds to wait.
        long long seconds = 0;
        bool number = !reply.text.empty() && reply.text.size() <= 9;
        for (char c : reply.text) {
            if (c < '0' || c > '9') number = false;
            else seconds = seconds * 10 + (c - '0');
        }
        failed("Log-in Failed.  Too many wrong passwords were tried for this account.  " +
               (number ? "Please wait " + waittext(seconds) + " and try again."
                       : std::string("Please wait a while and try again.")));
        return;
    }
    if (answer == "3") {
        failed("Log-in Failed.  " + site + " refused it" + (reply.text.empty() ? "." : ": " + reply.text));
        return;
    }
    if (answer.empty()) {
        if (!trimmed(ui.platform.httpget("")).empty())
            failed("Log-in Failed.  Your IE settings are not allowing Tidewrack 2 to securely connect to the server "
                     "for log-in.  In Internet Explorer, open Internet Options.  Go to the Advanced tab and select Reset "
                     "to return Internet Explorer to its default settings.  This should allow Tidewrack 2 to connect "
                     "properly.");
        else
            failed("Log-in Failed.  Tidewrack 2 does not seem to be able to access the internet.  Please check your "
                     "firewall and anti-virus settings to be sure Tidewrack 2 is not being blocked.  The server " +
                   site + " could not be reached.");
        return;
    }
    if (answer != "1") {
        failed("Log-in Failed.  The " + site +
                     " website does not seem to be responding at the moment.  Please wait a moment and try again.  If "
                     "this problem persists, please bring it to Veltrane's attention.");
        return;
    }
    if (st.menuvoice <= 1) ui.playsound("/sounds/Menu/Pconnecting.wav");
    ui.sayit("Connecting to server.", 2);
    const std::string lookup = asktoken();

    ui.menunum = 0;
    ui.menupos = 0;
    // A fresh world for the server to fill: nothing of a closed single-player game may
    // stay in the tables the server's messages only partly overwrite.
    ui.world = GameState{};
    jobslist(ui.world);
    questbase = ui.world.jobs;
    ui.stores = 0;
    checkervar = 0;
    checkersource.clear();
    syncplot.clear();
    gamehost = host;
    gameport = port;
    // A server that took the log-in joins the front of the ones used before.
    if (!servicepinned && ui.platform.servicebase() == servers.chosen) {
        servers.use(servers.chosen);
        saveserverlist();
    }
    connect(lookup);
    ui.playsound("/sounds/menu/connect.wav");
}

std::string Online::asktoken() {
    std::string lookup = ui.platform.httpget("zovazedurophp/ip.php");
    if (auto lt = lookup.find('<'); lt != std::string::npos) lookup.erase(lt);
    // The answer goes back in the greeting as one field: no line breaks may reach it.
    lookup = trimmed(lookup);
    for (char& c : lookup)
        if (c == '\r' || c == '\n') c = ' ';
    return lookup;
}

void Online::connect(const std::string& token) {
    ui.world.connected = 1;
    ipreply = token;
    refusal_.clear();
    tseq = 0;
    pingticks = 0;
    inbuf_.clear();
    skipping_ = false;
    ui.platform.netopen(gamehost, gameport);
}

} // namespace tw
