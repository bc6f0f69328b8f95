// Moderation: the rules as tables (commands, who may act on whom, hostile text), then
// the world on each store with sessions fed by hand: roles, mutes, kicks, bans,
// reports, ignores, the audit table and the shell commands on a running world.

#include "harness.h"
#include "outboxes.h"

#include "server/rules/moderation.h"
#include "server/world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <thread>

using namespace tw;
using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;

namespace {

// ---------------------------------------------------------------- the rules

TEST(ModerationRules, CommandsAreReadAndRefusedByRole) {
    // One row per command line: the sender's role, the action parsemod should read, the fields it
    // should fill, and the expected start of its refusal.
    struct Case {
        const char* line;
        Role role;
        ModAct act;
        const char* name;
        int64_t minutes, days;
        const char* text;
        const char* problem; ///< "" when accepted
    };
    // Short role aliases keep each table row on one line.
    const Role P = Role::Player, M = Role::Moderator, A = Role::Admin;
    for (auto c : std::initializer_list<Case>{
             {"hello", P, ModAct::None, "", 0, 0, "", ""},
             {"/who", M, ModAct::None, "", 0, 0, "", ""},
             {"/kickme", M, ModAct::None, "", 0, 0, "", ""},
             {"/kick Bob", M, ModAct::Kick, "Bob", 0, 0, "", ""},
             {"/KICK  Bob   spamming  the channel ", M, ModAct::Kick, "Bob", 0, 0, "spamming  the channel", ""},
             {"/kick Bob", P, ModAct::Kick, "", 0, 0, "", "Only moderators can use /kick."},
             {"/ban Bob", P, ModAct::Ban, "", 0, 0, "", "Only moderators can use /ban."},
             {"/kick", M, ModAct::Kick, "", 0, 0, "", "Type a name after /kick."},
             {"/mute Bob 10", M, ModAct::Mute, "Bob", 10, 0, "", ""},
             {"/mute Bob 10 shouting", A, ModAct::Mute, "Bob", 10, 0, "shouting", ""},
             {"/mute Bob", M, ModAct::Mute, "Bob", 0, 0, "", "Type how many minutes after the name"},
             {"/mute Bob -5", M, ModAct::Mute, "Bob", 0, 0, "", "A mute lasts from 1 to 43200 minutes"},
             {"/mute Bob 0", M, ModAct::Mute, "Bob", 0, 0, "", "A mute lasts from 1 to 43200 minutes"},
             {"/mute Bob 43201", M, ModAct::Mute, "Bob", 0, 0, "", "A mute lasts"},
             {"/mute Bob 99999999999999999999999", M, ModAct::Mute, "Bob", 0, 0, "", "A mute lasts"},
             {"/mute Bob 2.5", M, ModAct::Mute, "Bob", 0, 0, "", "A mute lasts"},
             {"/mute Bob ten", M, ModAct::Mute, "Bob", 0, 0, "", "A mute lasts"},
             {"/ban Bob", M, ModAct::Ban, "Bob", 0, 0, "", ""},
             {"/ban Bob 3", M, ModAct::Ban, "Bob", 0, 3, "", ""},
             {"/ban Bob 3 cheating again", M, ModAct::Ban, "Bob", 0, 3, "cheating again", ""},
             {"/ban Bob cheating", M, ModAct::Ban, "Bob", 0, 0, "cheating", ""},
             {"/ban Bob 2nd warning", M, ModAct::Ban, "Bob", 0, 0, "2nd warning", ""},
             {"/ban Bob -3 x", M, ModAct::Ban, "Bob", 0, 0, "", "A ban lasts from 1 to 3650 whole days"},
             {"/ban Bob 0", M, ModAct::Ban, "Bob", 0, 0, "", "A ban lasts"},
             {"/ban Bob 3651", M, ModAct::Ban, "Bob", 0, 0, "", "A ban lasts"},
             {"/ban Bob 18446744073709551617", M, ModAct::Ban, "Bob", 0, 0, "", "A ban lasts"},
             {"/ban Bob 1,5", M, ModAct::Ban, "Bob", 0, 0, "", "A ban lasts"},
             {"/unban bob", M, ModAct::Unban, "bob", 0, 0, "", ""},
             {"/unmute bob", M, ModAct::Unmute, "bob", 0, 0, "", ""},
             {"/announce Restart at noon", A, ModAct::Announce, "", 0, 0, "Restart at noon", ""},
             {"/announce Restart", M, ModAct::Announce, "", 0, 0, "", "Only admins can use /announce."},
             {"/announce Restart", P, ModAct::Announce, "", 0, 0, "", "Only admins can use /announce."},
             {"/announce   ", A, ModAct::Announce, "", 0, 0, "", "Type the announcement after /announce."},
             {"/report Bob spams", P, ModAct::Report, "Bob", 0, 0, "spams", ""},
             {"/report Bob", P, ModAct::Report, "Bob", 0, 0, "", "Say what happened after the name"},
             {"/ignore Bob", P, ModAct::Ignore, "Bob", 0, 0, "", ""},
             {"/ignore", P, ModAct::Ignore, "", 0, 0, "", ""},
             {"/unignore Bob", P, ModAct::Unignore, "Bob", 0, 0, "", ""},
             {"/unignore", P, ModAct::Unignore, "", 0, 0, "", "Type a name after /unignore."},
         }) {
        // The role goes in with the line, so refusals by rank come from the parser itself, before
        // any target is looked up.
        const ModCommand r = parsemod(c.line, c.role);
        EXPECT_EQ(r.act, c.act) << c.line;
        // rfind with position 0 can only match at the start, so this holds just when the refusal
        // begins with the row's text; a row may give only the opening of a long message, as "A
        // mute lasts" does.
        EXPECT_EQ(r.problem.rfind(c.problem, 0), 0u) << c.line << " -> " << r.problem;
        // A refused row stops here, because the table leaves the name, times and text of refusals
        // at zero or empty and does not check them.
        if (*c.problem) continue;
        EXPECT_EQ(r.name, c.name) << c.line;
        // Minutes and days stay 0 when the command takes none, so "/ban Bob cheating" reads as no
        // days with the whole rest as the reason.
        EXPECT_EQ(r.minutes, c.minutes) << c.line;
        EXPECT_EQ(r.days, c.days) << c.line;
        EXPECT_EQ(r.text, c.text) << c.line;
    }
}

// Names with bytes outside printable ASCII, and free text with broken or control bytes, go through
// parsemod, modname and safetext.
TEST(ModerationRules, HostileNamesAndTextAreRefusedOrRepaired) {
    // Names outside printable ASCII are nobody's, and the refusal repeats them safely.
    for (const std::string& name : {std::string("al\xff"), std::string("\xe2\x84\xaa" "arl"), std::string("a\x01z")}) {
        // Each hostile name is still read as a kick; the refusal comes from the name not matching
        // a player.
        const ModCommand c = parsemod("/kick " + name, Role::Moderator);
        EXPECT_EQ(c.act, ModAct::Kick);
        EXPECT_EQ(c.problem.rfind("There is no player named ", 0), 0u) << c.problem;
        // Running safetext over the refusal with a 1000-byte limit must change nothing, so the
        // name echoed in it has already been made into valid, printable text.
        EXPECT_EQ(safetext(c.problem, 1000), c.problem) << "the refusal itself is valid UTF-8";
    }
    // The string is built with an explicit length of 4 so the trailing NUL is part of it rather
    // than ending it.
    EXPECT_FALSE(modname(std::string("bob\0", 4)));
    EXPECT_FALSE(modname(std::string(65, 'a')));
    // 64 bytes is the longest name modname accepts; 65 is refused.
    EXPECT_TRUE(modname(std::string(64, 'a')));

    // Each case pairs a raw input with what safetext(…, 100) must return.
    struct Case { std::string in, out; };
    for (const Case& c : {Case{"caf\xe9 au lait", "caf? au lait"},                   // Latin-1
                          Case{"caf\xc3\xa9", "caf\xc3\xa9"},                        // UTF-8 kept
                          Case{"a\xc0\xaf" "b", "a??b"},                             // over-long "/"
                          Case{"a\xed\xa0\x80" "b", "a???b"},                        // a surrogate
                          Case{"\xf4\x90\x80\x80", "????"},                          // past U+10FFFF
                          Case{"x\xe2\x82", "x??"},                                  // cut short
                          Case{std::string("n\0ul\r\n\x1b[2Jl", 11), "nul[2Jl"},     // control characters
                          Case{"a\xc2\x85" "b", "ab"},                               // a C1 control
                          Case{"  spaced  ", "spaced"}}) {
        // The 100-byte limit exceeds every input, so only repair is tested here, never cutting.
        EXPECT_EQ(safetext(c.in, 100), c.out) << c.in;
    }
    // A cut never splits a character.
    EXPECT_EQ(safetext(std::string(199, 'a') + "\xc3\xa9", maxreasonbytes), std::string(199, 'a'));
}

TEST(ModerationRules, WhoMayActOnWhom) {
    // self marks the actor acting on their own account; the target's name in every refusal is
    // "Bob".
    struct Case { ModAct act; Role actor, target; bool self; const char* problem; };
    const Role P = Role::Player, M = Role::Moderator, A = Role::Admin;
    // An empty return from mayact means allowed. The rows show moderators cannot touch moderators
    // or admins, and admins can act on moderators but not on admins. Unban ignores the target's
    // role, a player may report or ignore anyone, and kick, report and ignore are refused on
    // oneself.
    for (auto c : std::initializer_list<Case>{
             {ModAct::Kick, M, P, false, ""},
             {ModAct::Ban, A, M, false, ""},
             {ModAct::Ban, M, M, false, "You can not ban Bob, who is a moderator."},
             {ModAct::Mute, M, A, false, "You can not mute Bob, who is an admin."},
             {ModAct::Kick, A, A, false, "You can not kick Bob, who is an admin."},
             {ModAct::Kick, M, M, true, "You can not kick yourself."},
             {ModAct::Unban, M, A, false, ""},
             {ModAct::Kick, P, P, false, "Only moderators can use /kick."},
             {ModAct::Report, P, M, false, ""},
             {ModAct::Report, P, P, true, "You can not report yourself."},
             {ModAct::Ignore, P, A, false, ""},
             {ModAct::Ignore, P, P, true, "You can not ignore yourself."},
         })
        EXPECT_EQ(mayact(c.act, c.actor, c.target, c.self, "Bob"), c.problem) << modcommandname(c.act);
}

TEST(ModerationRules, TimesLeftAndTheEndReasons) {
    // timeleft picks days, hours or minutes by size and rounds up.
    EXPECT_EQ(timeleft(3 * 86400), "3 more days");
    // Two days and one second is 172801 seconds, which is over 2 days, so it rounds up to 3.
    EXPECT_EQ(timeleft(2 * 86400 + 1), "3 more days") << "rounded up";
    EXPECT_EQ(timeleft(86400), "1 more day");
    // 86399 seconds is just under a day, so hours are used: 86399/3600 ≈ 23.997, rounded up to 24.
    EXPECT_EQ(timeleft(86399), "24 more hours");
    EXPECT_EQ(timeleft(3601), "2 more hours");
    // 3599 seconds is under an hour: 59.98 minutes, rounded up to 60.
    EXPECT_EQ(timeleft(3599), "60 more minutes");
    EXPECT_EQ(timeleft(60), "1 more minute");
    // A negative remainder still reads as one minute.
    EXPECT_EQ(timeleft(-5), "1 more minute") << "never nothing left while in force";
    EXPECT_EQ(kicktext(""), "A moderator removed you from the server.");
    EXPECT_EQ(kicktext("spam"), "A moderator removed you from the server. Reason: spam.");
    // bantext takes the end time and the current time: 1000 + 259200 − 1000 = 259200 seconds, or 3
    // days. A reason already ending in '!' gets no extra full stop, while kicktext adds one after
    // "spam".
    EXPECT_EQ(bantext(1000 + 3 * 86400, 1000, "cheating!"),
              "You are banned from this server for 3 more days. Reason: cheating!");
    // An end time of 0 is a ban without end.
    EXPECT_EQ(bantext(0, 1000, ""), "You are banned from this server for good.");
    // 600 seconds left reads as 10 minutes.
    EXPECT_EQ(mutedtext(1000 + 600, 1000, ""), "You are muted for 10 more minutes: nobody hears your chat lines.");
    // A zero end is in force; equal end and current times are already not.
    EXPECT_TRUE(inforce(0, 5));
    EXPECT_FALSE(inforce(5, 5));
    EXPECT_EQ(roleof("Moderator"), Role::Moderator);
    EXPECT_EQ(roleof("root"), std::nullopt);
    // /announce appears only in the admin's help, matching parsemod's admin-only refusal.
    EXPECT_EQ(modhelp(Role::Moderator).find("/announce"), std::string::npos);
    EXPECT_NE(modhelp(Role::Admin).find("/announce"), std::string::npos);
}

// ---------------------------------------------------------------- the world

struct Recorder final : twtest::Recorder {
    /// Every text field of the session's messages with `tag`, taken off its list.
    std::vector<std::string> take(SessionId id, const std::string& tag) {
        // Only the last field of each message is kept, or "" for a message with no fields.
        std::vector<std::string> out;
        for (const Message& m : twtest::Recorder::take(id, tag)) out.push_back(m.fields.empty() ? "" : m.fields.back());
        return out;
    }
    // heard goes through take, so it removes every message of that tag for the session, matched or
    // not. Later checks only see what arrived after it.
    bool heard(SessionId id, const std::string& tag, const std::string& part) {
        for (const std::string& t : take(id, tag))
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

// Turns a raw protocol line, fields separated by '\r', into a Message the world can receive.
Message msg(const std::string& line) { return parseline(line); }

// The members are initialised in the order they are declared, and each depends on the ones above
// it. store needs dir and usable, and world's make() needs store, out and clock. Reordering them
// would use members not yet built.
struct ModWorld : ::testing::TestWithParam<twtest::Backend> {
    twtest::TempDir dir;
    twtest::UseBackend backend;
    // The backend is started during construction so the store can be opened in its initialiser.
    // When this fails, store and world stay null and SetUp skips the test.
    const bool usable = backend.start(GetParam());
    std::unique_ptr<Store> store = usable ? openstore(twtest::database(), dir.path) : nullptr;
    Recorder out;
    // Wall-clock seconds when the fixture was built. clock starts here and tests move it by hand,
    // so audit times can be compared with start exactly.
    const int64_t start = int64_t(std::time(nullptr));
    int64_t clock = start;
    std::unique_ptr<World> world = store ? make() : nullptr;

    void SetUp() override {
        // GTEST_SKIP in SetUp stops the test body from running against the null world.
        if (!usable) GTEST_SKIP() << backend.why;
    }
    // Builds a world on the fixture's store and recorder, with the clock hooked to the fixture's
    // clock. It is called again after world.reset() to restart on the same store. The clock lambda
    // captures this, so the world must not outlive the fixture.
    std::unique_ptr<World> make() {
        // The password check ignores its second argument and accepts only the text "good", which
        // is what login() sends.
        auto w = std::make_unique<World>(*store, out, [](const std::string& t, const std::string&) { return t == "good"; }, 7);
        w->setclock([this] { return clock; });
        return w;
    }
    /// A player (account NAME, nickname Name) made once, with a role.
    void make(const std::string& account, const char* role = "") {
        // The nickname is the account name with its first letter in upper case, so "mona" plays as
        // "Mona".
        Player& p = world->makeplayer(account, std::string(1, char(std::toupper(account[0]))) + account.substr(1), 1, 2, 3);
        // The player is persisted before setrole, which writes the role to the store under p.id.
        world->persist();
        // An empty role leaves the player with no role set in the store.
        if (*role) store->setrole(p.id, role);
    }
    /// Logs `account` in on session `id` through the log-in chain; the messages kept
    /// for it (the *MSGS* texts) are returned, everything else is cleared.
    std::vector<std::string> login(SessionId id, const std::string& account) {
        // The greeting, the travel and the messages request run in this order, as a client would
        // send them. The kept texts are the MSGS texts gathered after all three.
        world->opensession(id);
        // The greeting carries the account and the password "good" that the fixture's check
        // accepts.
        world->receive(id, msg("*T2IN*2.7c\r" + account + "\r0\r0\r0\rgood\r"));
        world->receive(id, msg("*TRAVEL*Homestead\r"));
        world->receive(id, msg("*MSGS*"));
        std::vector<std::string> kept;
        // Field 0 and the last field of each MSGS message are skipped; only the fields between
        // them are returned.
        for (const Message& m : out.got[id])
            if (m.tag == "MSGS")
                for (size_t i = 1; i + 1 < m.fields.size(); ++i) kept.push_back(m.fields[i]);
        // An "*END*" stays for the test to read.
        std::erase_if(out.got[id], [](const Message& m) { return m.tag != "END"; });
        return kept;
    }
    void say(SessionId id, const std::string& line) {
        // The chat's flood gate lets a line through every other tick.
        world->tick();
        world->tick();
        // After the line the world is persisted, as make() does after creating a player.
        world->receive(id, msg("*SAY*1\r" + line + "\r"));
        world->persist();
    }
    // Session ids are not reused within a test, so any entry for the id in the recorder's ended
    // list means that session was ended.
    bool ended(SessionId id) { return std::count(out.ended.begin(), out.ended.end(), id) > 0; }
};

// True when any text holds part as a substring; used on the texts login() returns.
bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST_P(ModWorld, AModeratorMutesKicksAndBansAPlayerWhoHearsEach) {
    make("mona", "moderator");
    make("bob");
    make("anna");
    login(1, "mona");
    login(2, "bob");
    login(3, "anna");

    // A mute: Bob hears why and for how long; his lines reach nobody until it runs out.
    say(1, "/mute bob 10 shouting");
    // The moderator's confirmation comes as SSAYS and the target's notice as SSAYS2, with the
    // reason given last.
    EXPECT_TRUE(out.heard(1, "SSAYS", "Bob is muted for 10 minutes."));
    EXPECT_TRUE(out.heard(2, "SSAYS2", "A moderator muted you for 10 minutes: nobody hears your chat lines. Reason: shouting."));
    say(2, "can you hear me");
    EXPECT_TRUE(out.heard(2, "SSAYS", "You are muted for 10 more minutes"));
    say(2, "/w Anna psst");
    // Both the channel line and the whisper are kept back, so Anna's SAY list stays empty.
    EXPECT_TRUE(out.take(3, "SAY").empty()) << "neither the channel line nor the whisper";
    say(2, "/who");
    EXPECT_FALSE(out.take(2, "SSAYS").empty()) << "commands other than lines still work";
    // Moving 601 seconds past the 600-second mute ends it without /unmute.
    clock += 601;
    say(2, "back again");
    // Anna hears exactly the one line sent after the mute ran out.
    EXPECT_EQ(out.take(3, "SAY"), std::vector<std::string>{"back again"});

    // A kick ends the session with the reason; Bob may come back.
    say(1, "/kick Bob calm down");
    // A kick reaches the target as a single END carrying the reason.
    EXPECT_EQ(out.take(2, "END"), std::vector<std::string>{"A moderator removed you from the server. Reason: calm down."});
    EXPECT_TRUE(ended(2));
    EXPECT_TRUE(out.heard(1, "SSAYS", "You removed Bob from the server."));
    // The world only asks for the session to end, so the test closes it itself before Bob logs in
    // again.
    world->closesession(2);
    // Bob has no open session now, so this kick is refused and, as the audit check below shows,
    // not recorded.
    say(1, "/kick bob");
    EXPECT_TRUE(out.heard(1, "SSAYS", "Bob is not online."));
    login(4, "bob");
    EXPECT_FALSE(ended(4));

    // A ban ends the session and refuses the next greeting, with the time left.
    say(1, "/ban bob 3 cheating");
    // The ban reaches Bob's open session 4 at once.
    EXPECT_EQ(out.take(4, "END"), std::vector<std::string>{"You are banned from this server for 3 more days. Reason: cheating."});
    world->closesession(4);
    // The ban ends at its making time plus 259200 seconds. A day later 172800 seconds remain, so
    // it reads "2 more days".
    clock += 86400;
    login(5, "bob");
    EXPECT_TRUE(ended(5));
    // Only the greeting is sent here, so the refusal can be read straight from the END list.
    world->opensession(6);
    world->receive(6, msg("*T2IN*2.7c\rbob\r0\r0\r0\rgood\r"));
    EXPECT_EQ(out.take(6, "END"), std::vector<std::string>{"You are banned from this server for 2 more days. Reason: cheating."});

    // Every action is in the audit table: who, whom, what, why and when.
    const std::vector<AuditRecord> a = store->auditlog(10);
    ASSERT_EQ(a.size(), 3u) << "a kick of nobody online is no action";
    // Both parties are written as "Nickname (account)".
    EXPECT_EQ(a[0].who, "Mona (mona)");
    EXPECT_EQ(a[0].whom, "Bob (bob)");
    EXPECT_EQ(a[0].what, "mute");
    // why joins the length and the reason with ": ".
    EXPECT_EQ(a[0].why, "10 minutes: shouting");
    // The mute was made before the clock moved, so its time equals start.
    EXPECT_EQ(a[0].at, start);
    EXPECT_EQ(a[1].what, "kick");
    EXPECT_EQ(a[1].why, "calm down");
    EXPECT_EQ(a[2].what, "ban");
    EXPECT_EQ(a[2].why, "3 days: cheating");
}

TEST_P(ModWorld, BansAndMutesSurviveARestartAndEndOnTime) {
    make("mona", "admin");
    make("bob");
    make("carl");
    login(1, "mona");
    // Both are made at start: a ban of 86400 seconds and a mute of 7200.
    say(1, "/ban bob 1 spam");
    say(1, "/mute carl 120");
    EXPECT_TRUE(out.heard(1, "SSAYS", "Bob is banned for 1 day."));
    // The old world is destroyed and a new one is built on the same store, so only what the store
    // kept can carry the ban and the mute over.
    world.reset();
    world = make();
    // An hour later the ban has 82800 seconds left, shown as 23 hours, and the mute 3600, shown as
    // 1 hour.
    clock += 3600;
    login(2, "bob");
    EXPECT_TRUE(ended(2));
    EXPECT_TRUE(out.heard(2, "END", "You are banned from this server for 23 more hours. Reason: spam."));
    // Carl hears his mute with the log-in's messages, and at his first line.
    EXPECT_TRUE(contains(login(3, "carl"), "You are muted for 1 more hour"));
    say(3, "hi");
    EXPECT_TRUE(out.heard(3, "SSAYS", "You are muted for 1 more hour"));

    // /unmute and /unban lift them early.
    login(5, "mona");
    // The target is matched whatever case it is typed in: "Carl" finds account carl.
    say(5, "/unmute Carl");
    EXPECT_TRUE(out.heard(5, "SSAYS", "Carl may chat again."));
    EXPECT_TRUE(out.heard(3, "SSAYS2", "A moderator lifted your mute"));
    say(3, "free");
    // No SSAYS means the line went through without a mute refusal.
    EXPECT_TRUE(out.take(3, "SSAYS").empty());
    say(5, "/ban carl");
    say(5, "/unban carl");
    EXPECT_TRUE(out.heard(5, "SSAYS", "Carl is no longer banned."));
    // A second /unban of the same player gets its own refusal.
    say(5, "/unban carl");
    EXPECT_TRUE(out.heard(5, "SSAYS", "Carl is not banned."));
    // A ban that ran out lets the player in.
    clock += 86400;
    login(4, "bob");
    EXPECT_FALSE(ended(4));
}

TEST_P(ModWorld, PlayersCanNotModerateAndModeratorsCanNotTouchTheirPeers) {
    make("mona", "moderator");
    make("max", "moderator");
    make("ada", "admin");
    make("bob");
    login(1, "mona");
    login(2, "bob");
    login(3, "ada");
    // who is the sending session; answer is the text its SSAYS must hold.
    struct Case { SessionId who; std::string line; const char* answer; };
    for (auto c : std::initializer_list<Case>{
             {2, "/kick Mona", "Only moderators can use /kick."},
             {2, "/ban mona 3", "Only moderators can use /ban."},
             {2, "/announce free coins", "Only admins can use /announce."},
             {1, "/announce hi", "Only admins can use /announce."},
             {1, "/ban Max", "You can not ban Max, who is a moderator."},
             {1, "/mute ada 5", "You can not mute Ada, who is an admin."},
             {1, "/kick mona", "You can not kick yourself."},
             {1, "/kick nobody", "There is no player named nobody."},
             {1, "/kick bob\xff", "There is no player named bob\xc3\xbf."}, // read as Latin-1
             {1, "/kick b\xe2\x84\xaaob", "There is no player named b\xe2\x84\xaaob."},
             {1, "/mute bob -10", "A mute lasts from 1 to 43200 minutes"},
             {1, "/ban bob 99999999999", "A ban lasts from 1 to 3650 whole days"},
             {3, "/mute Max 5 being rude", "Max is muted for 5 minutes."},
         }) {
        // Each line goes through say(), so refusals are checked on the full chat path and not just
        // the parser.
        say(c.who, c.line);
        EXPECT_TRUE(out.heard(c.who, "SSAYS", c.answer)) << c.line;
    }
    // No refusal ends anyone's session.
    EXPECT_FALSE(ended(1));
    EXPECT_FALSE(ended(2));
    // Of all the cases, only Ada's mute of Max is carried out.
    EXPECT_EQ(store->auditlog(10).size(), 1u) << "refused commands are not actions";
    say(1, "/help");
    EXPECT_TRUE(out.heard(1, "SSAYS", "Moderator commands: /kick"));
    say(2, "/help");
    EXPECT_FALSE(out.heard(2, "SSAYS", "Moderator commands")) << "a player's help names none";
    // A role set from the shell is read at the next log-in.
    store->setrole(world->player("bob")->id, "moderator");
    world->closesession(2);
    login(4, "bob");
    say(4, "/kick mona");
    EXPECT_TRUE(out.heard(4, "SSAYS", "You can not kick Mona, who is a moderator."));
}

TEST_P(ModWorld, AnAnnouncementReachesEveryoneAndWaitsForThoseAway) {
    make("ada", "admin");
    make("bob");
    make("carl");
    login(1, "ada");
    login(2, "bob");
    say(1, "/announce The server restarts at noon.");
    // Other players get the announcement as SSAYS3; the admin gets a separate confirmation.
    EXPECT_TRUE(out.heard(2, "SSAYS3", "Announcement: The server restarts at noon."));
    EXPECT_TRUE(out.heard(1, "SSAYS", "Your announcement went out."));
    // Carl was offline, so the announcement waits and comes with his log-in messages under a
    // different prefix.
    EXPECT_TRUE(contains(login(3, "carl"), "Announcement from the server: The server restarts at noon."));
    EXPECT_EQ(store->auditlog(5).at(0).what, "announce");
}

TEST_P(ModWorld, AReportReachesTheModeratorsOnlineOrWaitsForTheNextOne) {
    make("mona", "moderator");
    make("max", "moderator");
    make("bob");
    make("anna");
    login(2, "bob");
    say(2, "/report anna spams the channel");
    // With no moderator online, the reply says the report is kept.
    EXPECT_TRUE(out.heard(2, "SSAYS", "Your report about Anna is kept for the next moderator who comes online."));
    say(2, "/report nobody x");
    EXPECT_TRUE(out.heard(2, "SSAYS", "There is no player named nobody."));
    say(2, "/report bob x");
    EXPECT_TRUE(out.heard(2, "SSAYS", "You can not report yourself."));
    // The first moderator to log in hears it with the log-in's messages; the next does not.
    EXPECT_TRUE(contains(login(1, "mona"), "Report from Bob about Anna: spams the channel"));
    EXPECT_FALSE(contains(login(3, "max"), "Report from"));
    // With moderators online it reaches each of them at once.
    say(2, "/report Anna again");
    // Once moderators are online, each gets the report at once as SSAYS2.
    EXPECT_TRUE(out.heard(1, "SSAYS2", "Report from Bob about Anna: again"));
    EXPECT_TRUE(out.heard(3, "SSAYS2", "Report from Bob about Anna: again"));
    EXPECT_TRUE(out.heard(2, "SSAYS", "reached the moderators"));
}

TEST_P(ModWorld, IgnoringHidesOnePlayersLinesFromOneListenerOnly) {
    make("anna");
    make("bob");
    make("carl");
    login(1, "anna");
    login(2, "bob");
    login(3, "carl");
    // The name is matched whatever its case; "BOB" finds bob.
    say(1, "/ignore BOB");
    EXPECT_TRUE(out.heard(1, "SSAYS", "You no longer hear Bob."));
    say(2, "hello all");
    say(2, "/w anna psst");
    // Ignoring hides whispers as well as channel lines, for Anna only.
    EXPECT_TRUE(out.take(1, "SAY").empty()) << "Anna hears neither line";
    EXPECT_EQ(out.take(3, "SAY"), std::vector<std::string>{"hello all"}) << "Carl still hears Bob";
    say(1, "hi bob");
    EXPECT_EQ(out.take(2, "SAY"), std::vector<std::string>{"hi bob"}) << "Bob still hears Anna";
    // With no name, /ignore lists who is ignored, by account name in lower case.
    say(1, "/ignore");
    EXPECT_TRUE(out.heard(1, "SSAYS", "You ignore bob."));
    say(1, "/ignore anna");
    EXPECT_TRUE(out.heard(1, "SSAYS", "You can not ignore yourself."));
    say(1, "/help");
    EXPECT_TRUE(out.heard(1, "SSAYS", "/ignore and a name stops you hearing that player")) << "players learn it in /help";

    // Kept across log-ins, and undone with /unignore.
    world->closesession(1);
    // A new session for Anna still ignores Bob, so the list is kept with the account, not the
    // session.
    login(4, "anna");
    say(2, "still there?");
    EXPECT_TRUE(out.take(4, "SAY").empty());
    say(4, "/unignore bob");
    EXPECT_TRUE(out.heard(4, "SSAYS", "You hear Bob again."));
    say(2, "now?");
    EXPECT_EQ(out.take(4, "SAY"), std::vector<std::string>{"now?"});
}

/// Runs the server program with `args` (and the test's store); its standard output.
std::string tool(std::vector<std::string> args, int* status = nullptr) {
    // The program path and each argument are wrapped in single quotes so the shell passes them as
    // words. The store's own arguments are added after the caller's.
    std::string cmd = std::string("'") + TW_SERVER_BIN + "'";
    for (const std::string& a : twtest::databaseargs()) args.push_back(a);
    for (const std::string& a : args) cmd += " '" + a + "'";
    // Error output is discarded, so the return value holds standard output only.
    cmd += " 2>/dev/null";
    std::string output;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    // A failed popen gives status -1, as does a program that did not exit normally.
    const int s = p ? pclose(p) : -1;
    // WEXITSTATUS is only read when WIFEXITED says the process exited.
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return output;
}

TEST_P(ModWorld, TheShellBansMutesAndSetsRolesOfARunningWorld) {
    make("mona");
    make("bob");
    make("carl");
    login(1, "bob");
    login(2, "carl");
    int status = 0;
    // The account is matched whatever its case; the reply names the nickname "Bob".
    EXPECT_EQ(tool({"ban", "BOB", "2", "griefing", "--data", dir.path}, &status), "Bob is banned for 2 days.\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tool({"mute", "Carl", "15", "--data", dir.path}, &status), "Carl is muted for 15 minutes.\n");
    EXPECT_EQ(tool({"role", "mona", "moderator", "--data", dir.path}, &status), "Mona is a moderator now.\n");
    // Hostile or wrong command lines change nothing.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"ban", "nobody"}, {"ban", "bob", "-4"}, {"mute", "bob", "0"},
          {"mute", "bob", "999999999999999999999"}, {"role", "bob", "root"}, {"role", "b\xc3\xb6" "b", "admin"},
          {"ban"}, {"audit", "extra"}}) {
        // Each bad command line gets the same --data directory, so a wrong change would show up in
        // this store.
        std::vector<std::string> args = bad;
        args.insert(args.end(), {"--data", dir.path});
        tool(args, &status);
        // A refusal shows only in the exit status, since its output is not checked.
        EXPECT_NE(status, 0) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
    }

    // The running world acts on them at its next tick.
    world->tick();
    world->persist();
    EXPECT_EQ(out.take(1, "END"), std::vector<std::string>{"You are banned from this server for 2 more days. Reason: griefing."});
    EXPECT_TRUE(out.heard(2, "SSAYS2", "A moderator muted you for 15 minutes"));
    login(3, "mona");
    // The role set from the shell is read at this log-in, so Mona may now kick.
    say(3, "/kick carl");
    EXPECT_TRUE(out.heard(3, "SSAYS", "You removed Carl from the server."));

    // The audit command prints one record per line with tab-separated fields. Shell actions name
    // "host" as the actor, and a kick with no reason ends in an empty field.
    const std::string audit = tool({"audit", "--data", dir.path}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(audit.find("\thost\tban\tBob (bob)\t2 days: griefing\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("\thost\tmute\tCarl (carl)\t15 minutes\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("\thost\trole\tMona (mona)\tmoderator\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("\tMona (mona)\tkick\tCarl (carl)\t\n"), std::string::npos) << audit;
    EXPECT_EQ(tool({"unban", "bob", "--data", dir.path}), "Bob is no longer banned.\n");
    // A second unban answers differently but is not checked for its exit status.
    EXPECT_EQ(tool({"unban", "bob", "--data", dir.path}), "Bob was not banned.\n");
}

// TEST_P tests only run once the suite is instantiated, which this line does for the fixture.
TW_ON_BOTH_STORES(ModWorld);

} // namespace

// ---------------------------------------------------------------- two processes

namespace {

/// The first text field of the next message with `tag` that holds `part`, "" when none
/// came within `seconds`.
std::string await(twtest::Game& g, const std::string& tag, const std::string& part, double seconds = 5) {
    // Each wait gets only the time left before the shared deadline, so skipping messages that do
    // not match never extends the whole wait past seconds.
    for (double end = twtest::now() + seconds; twtest::now() < end;) {
        auto m = g.expect(tag, end - twtest::now());
        if (!m) return "";
        // Unlike the recorder, which reads a message's last field, this matches on the first.
        if (!m->fields.empty() && m->fields[0].find(part) != std::string::npos) return m->fields[0];
    }
    return "";
}

} // namespace

TEST(ModerationAcrossProcesses, AMuteAKickABanAndAReportReachThePlayersOfTheOtherProcess) {
    twtest::TempDir dir1, dir2;
    twtest::UseBackend backend;
    // Two processes need one shared store, so this test runs on PostgreSQL only.
    if (!backend.start(twtest::Backend::PostgreSQL)) GTEST_SKIP() << backend.why;
    // Account numbers 1 and 3 belong to the first process, 2 and 4 to the second.
    for (const char* n : {"mona", "bob", "carl", "dave"}) twtest::adduser(dir1.path, n, "pw");
    // Before any player exists, the reply names "mona" in lower case, where after makeplayer it
    // read "Mona".
    ASSERT_EQ(tool({"role", "mona", "moderator", "--data", dir1.path}), "mona is a moderator now.\n");
    // Each server gets its own directory and half of the shard split, so Mona is served by the
    // first process and Bob and Dave by the second.
    twtest::Server one(dir1.path, 50, {"--shard", "1/2"}), two(dir2.path, 50, {"--shard", "2/2"});
    auto mona = twtest::newplayer(one, "mona", "pw", "Mona");
    // Bob plays as "Bobby", and the moderator commands below name him by that nickname.
    auto bob = twtest::newplayer(two, "bob", "pw", "Bobby");
    auto dave = twtest::newplayer(two, "dave", "pw", "Dave");

    mona->send("*SAY*1\r/mute bobby 5 too loud\r\n");
    EXPECT_NE(await(*mona, "SSAYS", "Bobby is muted for 5 minutes."), "");
    // The notice is made on the first process but must reach Bob on the second.
    EXPECT_NE(await(*bob, "SSAYS2", "A moderator muted you for 5 minutes"), "") << "told by the other process";
    bob->send("*SAY*1\rcan you hear me\r\n");
    EXPECT_NE(await(*bob, "SSAYS", "You are muted for 5 more minutes"), "");

    mona->send("*SAY*1\r/kick Bobby bye\r\n");
    EXPECT_EQ(await(*bob, "END", ""), "A moderator removed you from the server. Reason: bye.");
    EXPECT_TRUE(bob->closedby());
    mona->send("*SAY*1\r/ban dave 2 cheating\r\n");
    EXPECT_EQ(await(*dave, "END", ""), "You are banned from this server for 2 more days. Reason: cheating.");
    EXPECT_TRUE(dave->closedby());
    // A fresh log-in on the second process is refused with the same time left.
    auto again = twtest::greet(two, "dave", twtest::login(two, "dave", "pw"));
    EXPECT_EQ(await(*again, "END", ""), "You are banned from this server for 2 more days. Reason: cheating.");

    // A report made on the second process with no moderator online there waits; Mona,
    // back on the first, finds it at her log-in.
    mona.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto bob2 = twtest::greet(two, "bob", twtest::login(two, "bob", "pw"));
    ASSERT_TRUE(bob2->expect("WELCOME"));
    bob2->send("*SAY*1\r/report dave he spams\r\n");
    EXPECT_NE(await(*bob2, "SSAYS", "is kept for the next moderator"), "");
    auto mona2 = twtest::greet(one, "mona", twtest::login(one, "mona", "pw"));
    ASSERT_TRUE(mona2->expect("WELCOME"));
    mona2->send("*MSGS*\n");
    auto msgs = mona2->expect("MSGS");
    ASSERT_TRUE(msgs);
    // The fields are joined with '|' so one substring search covers them all, and a failure prints
    // the whole list.
    const std::string all = [&] {
        std::string r;
        for (const std::string& f : msgs->fields) r += f + "|";
        return r;
    }();
    EXPECT_NE(all.find("Report from Bobby about Dave: he spams"), std::string::npos) << all;
    // Both servers must exit with status 0 on SIGTERM.
    EXPECT_EQ(one.stop(SIGTERM), 0);
    EXPECT_EQ(two.stop(SIGTERM), 0);
}
