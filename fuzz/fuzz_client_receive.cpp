// The client's receive handler: a client on the headless platform, logged in and
// overseeing a plot, is fed arbitrary arrivals from the game server, several per
// input, with a few keys and clock ticks between them. Handlers that wait (the story
// music, input boxes, holds) take the next arrivals while they wait, exactly as the
// real event loop delivers them; when the input is used up the script ends and so
// does the program, so every wait ends.
//
// Input: pieces separated by the byte 0xFF. A piece starting with 0xFE is a key (the
// next byte picks one of a few), one starting with 0xFD is N clock ticks (the next
// byte), any other is data from the server, cut exactly there.

#include "game/jobs.h"
#include "platform/headless/headless.h"
#include "shell/client.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

using namespace tw;

namespace {

struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

/// The log-in as a real server gives it: the greeting, the welcome with its story
/// (Space ends it), the plot list, "My plots" and the plot with its chain.
const char* const login =
    "net T2heck?\\n\n"
    "net *WELCOME*Anna\\rWelcome back.\\r150\\r1\\r2\\r3\\r0\\r0\\r2\\r672\\r2\\rRiverside\\rHilltop\\r\\n\n"
    "net *PLIST*2\\rRiverside\\rHilltop\\r\\n\n"
    "key 32 0\n"
    "key 13 0\n"
    "net *PLOT*Riverside\\r0\\r2\\r"
    "-6b\\r12a\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6\\r0\\r"
    "-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6b\\r0\\r-6\\r0\\r"
    "-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r"
    "-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r30\\r"
    "-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r"
    "-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r"
    "-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r"
    "-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r"
    "-6b\\r0\\r-6\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r-6b\\r0\\r-6\\r0\\r"
    "-6b\\r3\\r5\\r3\\r0\\r20\\rThe river is high today.\\r\\n\n"
    "net *ITEMS*3\\rAPPLE\\r5\\rS.AXE\\r1\\rSTICK\\r10\\r\\n\n"
    "net *TASKS*2\\rCollect sticks\\r2\\r3\\r1\\r30\\rNo such job\\r4\\r4\\r1\\r10\\r\\n\n"
    "net *SALES*1\\rAPPLE\\r5\\r5\\r4\\r10\\r\\n\n"
    "net *QUESTS*Quest: Gather sticks\\rBring in sticks.\\r[T=0][TIMEx1]\\r[STICKx5]\\rSticks gathered.\\r"
    "Quest: Pick apples\\rPick.\\r[T=0][TIMEx1]\\r[APPLEx2]\\rDone.\\rQuest: Dig\\rDig.\\r[T=0][TIMEx1]\\r"
    "[ROCKx1]\\rDug.\\r7\\r\\n\n"
    "net *MSGS*1\\rA goblin was seen.\\r0\\r\\n\n";

// Space, Escape, Enter, Shift+Enter, Up, Down, Left, Right, P, Shift+P, S, Shift+S (the
// standings, whose donations spend coins the server sent).
const int keys[][2] = {{32, 0}, {27, 0}, {13, 0}, {13, 1}, {38, 0}, {40, 0},
                       {37, 0}, {39, 0}, {80, 0}, {80, 1}, {83, 0}, {83, 1}};

std::string script(const uint8_t* data, size_t size) {
    std::string s = "seed 1\n";
    s += login;
    size_t start = 0;
    for (int pieces = 0; start <= size && pieces < 64; ++pieces) {
        size_t end = start;
        while (end < size && data[end] != 0xFF) ++end;
        const std::string piece(reinterpret_cast<const char*>(data) + start, end - start);
        if (!piece.empty() && uint8_t(piece[0]) == 0xFE) {
            const auto& k = keys[piece.size() > 1 ? uint8_t(piece[1]) % std::size(keys) : 0];
            s += "key " + std::to_string(k[0]) + " " + std::to_string(k[1]) + "\n";
        } else if (!piece.empty() && uint8_t(piece[0]) == 0xFD) {
            s += "tick " + std::to_string(piece.size() > 1 ? uint8_t(piece[1]) % 40 + 1 : 1) + "\n";
        } else if (!piece.empty()) {
            s += "net " + escapeline(piece) + "\n";
        }
        start = end + 1;
    }
    return s;
}

std::string folder() {
    char tmpl[] = "/tmp/tidewrack-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = folder();
    static NullBuf nullbuf;
    static std::ostream nowhere(&nullbuf);
    std::remove((dir + "/debuglog.txt").c_str()); // the log of one input only

    HeadlessPlatform platform(script(data, size), dir, nowhere);
    Client client(platform, dir);
    client.fixseed(1);
    try {
        if (!client.Form_Load()) std::abort();
        // As Connect leaves it once the account service said yes (online/login.cpp).
        client.world = GameState{};
        jobslist(client.world);
        client.online.questbase = client.world.jobs;
        client.online.ipreply = "tok-42";
        client.settings.accountname = "anna";
        client.world.connected = 1;
        client.menunum = 0;
        platform.netopen("game.example", 8721);
        for (;;) client.waitevents();
    } catch (const ProgramEnd&) {
    }
    return 0;
}
