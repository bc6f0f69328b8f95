// tidewrack: the game. With --headless --script FILE the same program runs with no
// window, sound device or voice, takes its events from FILE and prints every effect.

#include "game/version.h"
#include "platform/headless/headless.h"
#include "platform/net/http.h"
#include "platform/real.h"
#include "platform/sdl/canvas.h"
#include "shell/client.h"
#include "shell/folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Printed by --help, and after an unknown option or an option missing its value.
const char* usage =
    "Usage: tidewrack [options]\n"
    "  --dir DIR              the program folder (sounds, settings, saved games); default: the\n"
    "                         folder of this program, or when installed the game's files in\n"
    "                         PREFIX/share/tidewrack and yours in $XDG_DATA_HOME/tidewrack\n"
    "                         (~/.local/share/tidewrack)\n"
    "  --seed N               fix the random generator (the same seed plays the same game)\n"
    "  --service URL          the account service's address (http:// or https://) for this\n"
    "                         run; default: the environment variable TW_SERVICE, else the\n"
    "                         server chosen in the Multiplayer game menu\n"
    "  --headless --script F  no window, sound or voice: take events from the script F and\n"
    "                         print every effect as a line (see README); the script stands\n"
    "                         in for the servers unless --service or --network is given\n"
    "  --network              with --headless: real requests and connections, to the server\n"
    "                         chosen in the game when --service names none\n"
    "  --version              print the version\n"
    "  --help                 this text\n";

// Reads the program's own path through /proc/self/exe. On failure it gives ".", whose name is
// neither bin nor games, so findfolders treats it as a build folder.
std::string exefolder() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return p.parent_path().string();
}

/// Checks the program folder given with --dir, or makes the player's folder of an
/// installed game, and makes both folders absolute: the exit code when that fails, else 0.
int preparefolders(tw::Folders& folders, bool dirgiven) {
    std::error_code ec;
    if (dirgiven) {
        // A folder given with --dir is never treated as installed, so data and user stay one
        // folder.
        folders.installed = false;
        if (!std::filesystem::is_directory(folders.data, ec)) {
            std::fprintf(stderr, "tidewrack: %s is not a folder\n", folders.data.c_str());
            return 2;
        }
    } else if (folders.installed) {
        // why starts with the reason for an empty user folder; makefolder replaces it when it
        // fails for another reason.
        std::string why = "no home folder (set HOME or XDG_DATA_HOME)";
        if (folders.user.empty() || !tw::makefolder(folders.user, why)) {
            std::fprintf(stderr, "tidewrack: cannot make the folder for your settings and saved games: %s\n",
                         why.c_str());
            return 1;
        }
    }
    // Both folders become absolute only after the checks, so a relative --dir resolves against the
    // current folder. lexically_normal can leave a trailing slash (as for "a/b/"), which is then
    // trimmed.
    for (std::string* f : {&folders.data, &folders.user}) {
        *f = std::filesystem::absolute(*f, ec).lexically_normal().string();
        while (f->size() > 1 && f->back() == '/') f->pop_back();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The folders are found before the options are read, so a --dir anywhere on the line replaces
    // both.
    tw::Folders folders = tw::findfolders(exefolder());
    bool dirgiven = false;
    std::string script;
    std::string service;
    bool headless = false, seeded = false, serviceoption = false, network = false;
    unsigned long long seed = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as this option's value and moves i past it. A missing value ends
        // the program with exit code 2.
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tidewrack: %s needs a value\n%s", what, usage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "--version") {
            std::puts(tw::gameversion);
            return 0;
        } else if (a == "--dir") {
            folders.data = folders.user = value("--dir");
            dirgiven = true;
        } else if (a == "--seed") {
            std::string v = value("--seed");
            char* end = nullptr;
            // Base 10 only; end must reach the end of the string, so "12x" and an empty value are
            // refused.
            seed = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end) {
                std::fprintf(stderr, "tidewrack: --seed takes a whole number\n");
                return 2;
            }
            seeded = true;
        } else if (a == "--service") {
            service = value("--service");
            serviceoption = true;
        } else if (a == "--network") {
            network = true;
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--script") {
            script = value("--script");
        } else {
            std::fprintf(stderr, "tidewrack: unknown option %s\n%s", a.c_str(), usage);
            return 2;
        }
    }
    // The command line, then TW_SERVICE, choose the server for the whole run; without
    // either the player's choice in the Multiplayer game menu does (servers.txt).
    bool pinned = serviceoption;
    // TW_SERVICE is read only when --service was not given, so the command line always wins.
    if (!serviceoption) {
        const char* env = std::getenv("TW_SERVICE");
        if (env && *env) {
            service = env;
            pinned = !headless; // a script run is never changed by the environment
        }
    }
    // base starts as an empty string rather than nothing, so *base can be read below even when no
    // service is named. In that case the empty base is what reaches the platform.
    std::optional<std::string> base = std::string();
    if (!service.empty()) {
        std::string problem;
        // When normalisebase returns nothing, problem is printed and the run stops with exit code
        // 2.
        base = tw::normalisebase(service, problem);
        if (!base) {
            std::fprintf(stderr, "tidewrack: %s: %s\n", service.c_str(), problem.c_str());
            return 2;
        }
    }
    // The folders are prepared only after every option and the service are checked, so a bad
    // option leaves no new folder behind.
    if (int code = preparefolders(folders, dirgiven)) return code;
    const std::string& folder = folders.data;

    // A headless run needs a script; --network and a pinned service only matter from here on.
    if (headless) {
        if (script.empty()) {
            std::fprintf(stderr, "tidewrack: --headless needs --script FILE\n");
            return 2;
        }
        // The whole script is read in binary mode into one string for the headless platform.
        std::ifstream in(script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tidewrack: cannot read the script %s\n", script.c_str());
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        tw::HeadlessPlatform platform(ss.str(), folder, std::cout);
        // Only a service named on the command line is real: a script run is never
        // changed by the environment.
        if (serviceoption || network) platform.useservice(serviceoption ? *base : std::string());
        // The picture is drawn offscreen, as in a 1280 by 1024 window, for "shot FILE".
        tw::SoftCanvas canvas(folder, 1280, 1024);
        // The canvas outlives the client because both live in this block until run returns.
        platform.setcanvas(&canvas);
        tw::Client client(platform, folder, folders.user);
        client.online.servicepinned = serviceoption;
        // A seed reported by the headless platform wins over --seed. With neither, the run is
        // still fixed at seed 0, so a script plays the same every time.
        if (platform.seed()) client.fixseed(*platform.seed());
        else if (seeded) client.fixseed(seed);
        else client.fixseed(0);
        return client.run();
    }

    // The real platform gets the normalised base, which is empty when neither --service nor
    // TW_SERVICE named a server.
    auto platform = tw::makerealplatform(folder, *base);
    tw::Client client(*platform, folder, folders.user);
    // pinned is true for --service, or for TW_SERVICE outside a headless run.
    client.online.servicepinned = pinned;
    // In a windowed run only --seed fixes the seed.
    if (seeded) client.fixseed(seed);
    return client.run();
}
