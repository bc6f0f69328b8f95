#include "shell/client.h"

#include "game/version.h"
#include "platform/files.h"
#include "ui/keyhelp.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tw {

Client::Client(Platform& p, std::string f, std::string u) : Ui(p, std::move(f), std::move(u)) {}

bool Client::Form_Load() {
    // 1. Random numbers from the time of day, unless a seed was fixed.
    if (seeded_) {
        rng.reseed(seed_);
    } else {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        rng.reseed(uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    // 2 and 3. Version and defaults.
    version = gameversion;
    settings = Settings{};
    world.connected = 0;
    reviewpos = 0;
    for (auto& r : review) r.clear();
    // 4. Speech engines.
    sapiok = 0;
    setupsapi();
    settings.sapirate = 2;
    if (sapiok == 1) platform.voicerate(2);
    loadjaws();
    // 5. Translation.
    loadlanguagefile();
    // 6. Sound device and its slots.
    if (debugmode) msgbox("Debug mode is on: no sound effects will play.");
    nosound = !platform.audioopen();
    if (nosound) {
        // The game can still be played by its voice (speech-dispatcher plays itself):
        // the player hears what is missing and why, and goes on.
        std::string why = platform.audioerror();
        std::string text = "No audio output could be opened";
        if (!why.empty()) text += " (" + why + ")";
        text += ".  The game goes on without sound effects or music.";
        debuglog(text);
        msgbox(text);
    }
    nextslot = 0;
    for (int z = 0; z <= maxslot; ++z) setsound(z, folder + "\\sounds\\menu\\arrowH.wav");
    volumes = Volumes{};
    loadvolumes();
    // 7.
    settings.graphics = 2;
    settings.accountname.clear();
    // The servers the player chose (a file of our own beside the settings).
    if (std::string servers = userfolder + "/servers.txt"; fileexists(servers)) {
        std::ifstream sin(resolvepath(servers), std::ios::binary);
        std::stringstream text;
        text << sin.rdbuf();
        online.readserverlist(text.str());
    }
    // 8. The settings file.
    std::string path = userfolder + "/progress.ini";
    firststart = !fileexists(path);
    if (firststart) return true;
    std::ifstream in(resolvepath(path), std::ios::binary);
    if (!in) {
        debuglog("progress.ini could not be read; the default settings are used");
        return true;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> problems;
    readprogress(ss.str(), version, settings, problems);
    for (auto& p : problems) debuglog(p);
    if (sapiok == 1) platform.voicerate(settings.sapirate);
    // There is no JAWS here: a settings file that chose it would leave the player in
    // silence, so the voice takes over, as it does when the route is chosen by key.
    if (settings.speechmode == 3 && jawsok != 1) settings.speechmode = 0;
    return true;
}

void Client::Form_Activate() {
    platform.present();
    newsong("/../menu/title.mp3", 100);
    // The wait is for the title music: with no sound it would only be silence.
    waitcount = nosound ? 0 : 30;
    while (waitcount > 0) waitevents();
    newsong("menu.mp3", -1);
    menunum = 1;
    menupos = 0;
    menumode = 0;
    const std::string welcome = "Welcome to Tidewrack 2, version " + version + ", by Veltrane.  Main menu.";
    // A new player (no settings file yet) hears the welcome whatever the menu voice, and
    // where to find the keys, rather than silence after the title music.
    if (firststart) sayit(welcome + "  " + firststarthelp, 1);
    else sayit(welcome, 2);
}

void Client::saveprogress() { writeuserfile("progress.ini", writeprogress(settings, version)); }

void Client::savevolumes() { writeuserfile("volumes.ini", writevolumes(volumes)); }

void Client::loadvolumes() {
    std::string path = userfolder + "/volumes.ini";
    if (fileexists(path)) {
        std::ifstream in(resolvepath(path), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::vector<std::string> problems;
        if (!in) problems.push_back("volumes.ini could not be read; the full volumes are used");
        else readvolumes(ss.str(), volumes, problems);
        for (auto& p : problems) debuglog(p);
    }
    applyvolumes();
}

void Client::writeuserfile(const std::string& name, const std::string& text) {
    // Written whole or not at all: a full disk or a read-only folder leaves the old
    // file as it was.
    std::string path = resolvepath(userfolder + "/" + name);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            debuglog(name + " could not be written; the settings stay as they were on disk");
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        debuglog(name + " could not be written; the settings stay as they were on disk");
    }
}

void Client::handle(const Event& e) {
    switch (e.kind) {
    case EventKind::NetData: online.Winsock1_DataArrival(e.text); break;
    case EventKind::NetClose: online.Winsock1_Close(e.code, e.text); break;
    case EventKind::Reconnect: online.reconnecttimer(); break;
    case EventKind::Key:
        // While reconnecting the keys are the reconnection's: the game waits for it.
        if (online.reconnecting()) online.reconnectkey(e.code, e.mask);
        else Ui::handle(e);
        break;
    default: Ui::handle(e); break;
    }
}

void Client::dumpstate(JsonOut& j) {
    Ui::dumpstate(j);
    // Offline the dump stays as it always was; the online fields come with a connection.
    if (world.connected != 0) online.dumpstate(j);
}

int Client::run() {
    try {
        if (!Form_Load()) {
            platform.ended();
            return 1;
        }
        Form_Activate();
        for (;;) waitevents();
    } catch (const ProgramEnd&) {
    }
    platform.ended();
    return 0;
}

} // namespace tw
