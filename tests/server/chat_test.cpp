// The server's chat: its plain rules (lines, flood gate, commands, friends, clans and
// teams) without a socket, then the limits at protocol level against the real server.

#include "harness.h"

#include "server/rules/chat.h"

#include <gtest/gtest.h>

#include <map>

#include <strings.h>

using namespace tw::server;
using tw::wire::Message;
using namespace twtest;

namespace {

// Control characters are dropped, not replaced: the tab before " there" vanishes and only its
// space stays. So "*SAY*0" survives as plain text once its "\r" is gone. Blanks are trimmed from
// both ends only.
TEST(ChatRules, LinesArePlainTrimmedAndBounded) {
    EXPECT_EQ(plainline("  hi\r\n*SAY*0\rspoof\x07\x7f\t there  "), "hi*SAY*0spoof there");
    EXPECT_EQ(plainline(" \r\n\t "), "");
    // A thousand bytes come out exactly maxchatbytes long.
    EXPECT_EQ(plainline(std::string(1000, 'a')).size(), maxchatbytes);
    // A cut never splits a character: "é" is two bytes, the last one would not fit.
    const std::string text = std::string(maxchatbytes - 1, 'a') + "\xc3\xa9";
    // The input is maxchatbytes + 1 bytes. A cut at maxchatbytes would keep the lead byte 0xC3 of
    // "é" alone, so the whole character goes and the result is one byte under the bound.
    EXPECT_EQ(plainline(text), std::string(maxchatbytes - 1, 'a'));
}

// All calls here pass explicit times, so refills depend only on those numbers and never on a real
// clock.
TEST(ChatRules, FloodGateLetsABurstThenOneLinePerRefill) {
    FloodGate g;
    int passed = 0;
    // All twenty calls share time 100, so nothing refills between them, and only chatburst pass
    // (this needs chatburst below 20).
    for (int i = 0; i < 20; ++i) passed += g.allow(100);
    EXPECT_EQ(passed, chatburst);
    // The first warn after refusals reports them. A second warn before any new refusal stays
    // silent.
    EXPECT_TRUE(g.warn());
    EXPECT_FALSE(g.warn()) << "one warning for one run of refused lines";
    // One tick short of a refill nothing passes. At exactly chatrefill later one line passes, and
    // a second at that same time is refused again.
    EXPECT_FALSE(g.allow(100 + chatrefill - 1));
    EXPECT_TRUE(g.allow(100 + chatrefill));
    EXPECT_FALSE(g.allow(100 + chatrefill));
    EXPECT_TRUE(g.warn()) << "a new run of refused lines is warned again";
    // A long silence fills the bucket, never beyond the burst.
    passed = 0;
    // From 100 + chatrefill to 10000 many refills fit, yet again only chatburst lines pass, so the
    // bucket is capped.
    for (int i = 0; i < 20; ++i) passed += g.allow(10000);
    EXPECT_EQ(passed, chatburst);
}

// Command words match regardless of case. For Friend, Clan and Team, name carries the lower-cased
// subcommand and text its argument in its own case. For Whisper and Reply, name is the first word
// and the rest is kept verbatim, even when it looks like a command.
TEST(ChatRules, CommandsAreReadFromTheStartOfTheLine) {
    struct Case { const char* line; ChatAct act; const char* name; const char* text; };
    for (auto c : {Case{"hello /w you", ChatAct::Channel, "", "hello /w you"},
                   Case{"/me waves", ChatAct::Emote, "", "waves"},
                   Case{"/E bows low", ChatAct::Emote, "", "bows low"},
                   Case{"/w Bob hi there", ChatAct::Whisper, "Bob", "hi there"},
                   Case{"/r Anna thanks", ChatAct::Reply, "Anna", "thanks"},
                   Case{"/r  thanks", ChatAct::Reply, "", "thanks"}, // nobody to reply to
                   Case{"/W Bob /me waves", ChatAct::Whisper, "Bob", "/me waves"},
                   Case{"/fw hi", ChatAct::FriendLine, "", "hi"},
                   Case{"/CW rally", ChatAct::ClanLine, "", "rally"},
                   Case{"/tw go", ChatAct::TeamLine, "", "go"},
                   Case{"/Friend ADD Bob", ChatAct::Friend, "add", "Bob"},
                   Case{"/friends", ChatAct::Friend, "list", ""},
                   Case{"/clan join Wolves", ChatAct::Clan, "join", "Wolves"},
                   Case{"/team leave", ChatAct::Team, "leave", ""},
                   Case{"/WHO", ChatAct::Who, "", ""},
                   Case{"/help", ChatAct::Help, "", ""},
                   Case{"/dance now", ChatAct::Unknown, "/dance", ""},
                   Case{"/", ChatAct::Unknown, "/", ""}}) {
        ChatRequest r = parsechat(c.line);
        EXPECT_EQ(r.act, c.act) << c.line;
        EXPECT_EQ(r.name, c.name) << c.line;
        EXPECT_EQ(r.text, c.text) << c.line;
    }
}

// The second argument is the number online. The names come out sorted, joined with commas and a
// final "and".
TEST(ChatRules, WhoNamesTwentyInOrder) {
    EXPECT_EQ(whotext({"Anna"}, 1), "You are the only player online.");
    EXPECT_EQ(whotext({"Carl", "Anna", "Bob"}, 3), "3 players are online: Anna, Bob and Carl");
    std::vector<std::string> many;
    for (int i = 10; i < 35; ++i) many.push_back("P" + std::to_string(i));
    const std::string t = whotext(many, 25);
    // Twenty-five names P10 to P34 are named up to the twentieth, P29. P30 is left out, and 25 -
    // 20 = 5 are counted in the closing sentence.
    EXPECT_NE(t.find("P29"), std::string::npos);
    EXPECT_EQ(t.find("P30"), std::string::npos);
    EXPECT_NE(t.find("  And 5 more."), std::string::npos);
}

// Answers Roster queries from two containers the test fills itself. named compares with strcasecmp
// and returns 0 when nothing matches, an id no test player has.
struct FakeRoster : Roster {
    std::map<int64_t, std::string> names;
    std::set<int64_t> on;
    // map::at throws for an id the test never named, so such a lookup fails loudly instead of
    // yielding an empty name.
    std::string nameof(int64_t id) const override { return names.at(id); }
    int64_t named(const std::string& name) const override {
        for (auto& [id, n] : names)
            if (strcasecmp(n.c_str(), name.c_str()) == 0) return id;
        return 0;
    }
    bool online(int64_t id) const override { return on.count(id) != 0; }
};

struct SocietyTest : ::testing::Test {
    FakeRoster roster;
    Society s{roster};
    enum : int64_t { anna = 1, bob = 2, carl = 3 };
    void SetUp() override {
        roster.names = {{anna, "Anna"}, {bob, "Bob"}, {carl, "Carl"}};
        roster.on = {anna, bob, carl};
    }
    // Drops the reason listeners writes, for checks that only need who hears a line.
    std::vector<int64_t> hear(int64_t me, ChatAct act) {
        std::string why;
        return s.listeners(me, act, why);
    }
};

// Adding a friend is one-sided and notifies the added player. Friend lines need both sides to have
// added each other, and reach only those online.
TEST_F(SocietyTest, FriendLinesReachOnlyFriendsWhoAddedEachOther) {
    Outcome o = s.friendcmd(anna, "add", "bob");
    EXPECT_EQ(o.answer, "Bob is on your friend list.  Friend lines reach Bob once Bob adds you too.");
    ASSERT_EQ(o.notices.size(), 1u);
    EXPECT_EQ(o.notices[0].to, bob);
    EXPECT_TRUE(hear(anna, ChatAct::FriendLine).empty()) << "not yet mutual";
    EXPECT_EQ(s.friendcmd(bob, "add", "Anna").answer, "Anna and you are friends now.");
    EXPECT_EQ(hear(anna, ChatAct::FriendLine), std::vector<int64_t>{bob});
    EXPECT_EQ(hear(bob, ChatAct::FriendLine), std::vector<int64_t>{anna});
    // With Bob offline the mutual friendship stays, but nobody hears, and why says so.
    roster.on.erase(bob);
    std::string why;
    EXPECT_TRUE(s.listeners(anna, ChatAct::FriendLine, why).empty());
    EXPECT_EQ(why, "None of your friends is online.");
    EXPECT_EQ(s.friendcmd(anna, "list", "").answer, "Your friends: Bob.");
    // Refusals, and what a restart keeps.
    EXPECT_EQ(s.friendcmd(anna, "add", "Anna").answer, "You can not add yourself as a friend.");
    EXPECT_EQ(s.friendcmd(anna, "add", "Zed").answer, "There is no player named Zed.");
    EXPECT_EQ(s.friendcmd(anna, "add", "Bob").answer, "Bob is already on your friend list.");
    // The refusals change nothing, so only the two players whose lists changed are reported.
    EXPECT_EQ(s.takechanged(), (std::set<int64_t>{anna, bob}));
    // A second Society loaded from each side's saved text alone rebuilds the mutual friendship.
    Society again{roster};
    again.loadfriends(anna, s.friendstext(anna));
    again.loadfriends(bob, s.friendstext(bob));
    EXPECT_TRUE(again.mutual(anna, bob));
    // One side removing the other ends mutuality, and the name matches in any case.
    EXPECT_EQ(s.friendcmd(bob, "remove", "anna").answer, "Anna is off your friend list.");
    EXPECT_FALSE(s.mutual(anna, bob));
}

// Clan names are compared without case and must be 3 to 16 letters and digits. Joining needs an
// invitation, and a joiner's arrival is told to the members already in.
TEST_F(SocietyTest, ClansAreJoinedByInvitationAndEndWithTheLastMember) {
    EXPECT_EQ(s.clancmd(anna, "create", "W").answer, "A clan name has 3 to 16 letters and digits, and nothing else.");
    EXPECT_EQ(s.clancmd(anna, "create", "Wolves").answer, "You founded the clan Wolves.  Invite players with /clan invite and a name.");
    EXPECT_EQ(s.clancmd(bob, "create", "wolves").answer, "There is a clan named Wolves already.");
    EXPECT_EQ(s.clancmd(bob, "join", "Wolves").answer, "You need an invitation from a member of Wolves.");
    Outcome inv = s.clancmd(anna, "invite", "Bob");
    ASSERT_EQ(inv.notices.size(), 1u);
    EXPECT_EQ(inv.notices[0].text, "Anna invites you to the clan Wolves.  Type /clan join Wolves to join.");
    Outcome join = s.clancmd(bob, "join", "wolves");
    EXPECT_EQ(join.answer, "You joined the clan Wolves.");
    ASSERT_EQ(join.notices.size(), 1u);
    EXPECT_EQ(join.notices[0].to, anna);
    EXPECT_EQ(hear(anna, ChatAct::ClanLine), std::vector<int64_t>{bob});
    EXPECT_TRUE(hear(carl, ChatAct::ClanLine).empty());
    EXPECT_EQ(s.clancmd(anna, "list", "").answer, "Clan Wolves: Anna (online) and Bob (online).");
    s.clancmd(anna, "leave", "");
    s.clancmd(bob, "leave", "");
    EXPECT_EQ(s.clanof(bob), "");
    // rfind with position 0 only tests a prefix. When both members leave, the clan is gone and its
    // name is free again.
    EXPECT_EQ(s.clancmd(carl, "create", "Wolves").answer.rfind("You founded", 0), 0u) << "the empty clan is gone";
}

// Only an online player can be invited. A join names the team's inviter and needs that inviter's
// invitation.
TEST_F(SocietyTest, TeamsGatherPlayersOnlineByInvitation) {
    roster.on.erase(carl);
    EXPECT_EQ(s.teamcmd(anna, "invite", "Carl").answer, "Nobody named Carl is online.");
    EXPECT_EQ(s.teamcmd(bob, "join", "Anna").answer, "You have no invitation to the team of Anna.");
    s.teamcmd(anna, "invite", "bob");
    EXPECT_TRUE(hear(anna, ChatAct::TeamLine).empty()) << "an invitation is no membership";
    Outcome j = s.teamcmd(bob, "join", "anna");
    EXPECT_EQ(j.answer, "You joined the team of Anna.");
    EXPECT_EQ(hear(bob, ChatAct::TeamLine), std::vector<int64_t>{anna});
    Outcome left = s.teamcmd(bob, "leave", "");
    ASSERT_EQ(left.notices.size(), 1u);
    EXPECT_EQ(left.notices[0].text, "Bob left your team.");
    std::string why;
    EXPECT_TRUE(s.listeners(anna, ChatAct::TeamLine, why).empty());
    // After Bob leaves only Anna remains, and a team of one ends, so Anna is in no team.
    EXPECT_EQ(why, "You are not in a team.") << "a team of one ends";
}

// ---------------------------------------------------------------- at protocol level

struct ChatLive : OnEachStore {
    void SetUp() override {
        OnEachStore::SetUp();
        // A store this machine cannot run skips the test, and nothing is set up.
        if (IsSkipped()) return;
        for (const char* n : {"alice", "bob", "carol"}) adduser(dir.path, n, "pw");
        // A clock of a second a tick: the flood gate refills as on a real server.
        server = std::make_unique<Server>(dir.path, 1000);
    }
    // Greets and logs in with "\r"-separated fields. A new account is asked to SETUP and answers
    // with the nick and three numbers. An empty nick means the account was set up before, so
    // WELCOME comes at once. Either way the player list follows.
    std::unique_ptr<Game> join(const std::string& account, const std::string& nick) {
        auto g = std::make_unique<Game>(server->game);
        EXPECT_EQ(g->line(), "T2heck?");
        g->send("*T2IN*2.7c\r" + account + "\r0\r0\r0\r" + login(*server, account, "pw") + "\r\n");
        auto first = g->expect(nick.empty() ? "WELCOME" : "SETUP");
        EXPECT_TRUE(first);
        if (!nick.empty()) {
            g->send("*SETUP*" + nick + "\r1\r2\r3\r\n");
            EXPECT_TRUE(g->expect("WELCOME"));
        }
        EXPECT_TRUE(g->expect("PLIST"));
        return g;
    }
};

TEST_P(ChatLive, LinesArePlainBoundedAndRateLimited) {
    auto alice = join("alice", "Alice");
    auto bob = join("bob", "Bob");
    auto carol = join("carol", "Carol");

    // A channel line reaches the others (never its sender), stripped of control characters.
    alice->send("*SAY*3\rhello\x07 there\x08\r\n");
    auto heard = bob->expect("SAY");
    ASSERT_TRUE(heard);
    // The fields are the sender's nick, the channel and the text, with BEL and backspace removed.
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Alice", "3", "hello there"}));
    ASSERT_TRUE(carol->expect("SAY"));
    // A whisper reaches only its target, on channel 0, with the command kept and the
    // name taken out.
    alice->send("*SAY*3\r/w bob psst\r\n");
    heard = bob->expect("SAY");
    ASSERT_TRUE(heard);
    // The whisper arrives on channel 0 as "/W" plus the text. The target's name is taken out and
    // the command upper-cased.
    EXPECT_EQ(heard->fields, (std::vector<std::string>{"Alice", "0", "/W psst"}));
    // A line far too long arrives cut to its bound.
    alice->send("*SAY*3\r" + std::string(5000, 'x') + "\r\n");
    heard = bob->expect("SAY");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->fields.at(2), std::string(maxchatbytes, 'x'));
    // Carol heard the channel line before the whisper and the long line after it. Of those, only
    // the long line is still unread.
    EXPECT_TRUE(says(*carol, 0.3).size() == 1u) << "carol hears the long line but not the whisper";
    EXPECT_TRUE(says(*alice, 0.2).empty());

    // A flood: 30 lines at once. A burst gets through (and one more if the clock
    // refills meanwhile); the rest is dropped, and the sender is warned once.
    std::string flood;
    // All thirty lines go in one send, so the server reads them nearly at once.
    for (int i = 0; i < 30; ++i) flood += "*SAY*3\rspam " + std::to_string(i) + "\r\n";
    bob->send(flood);
    const auto got = says(*alice, 1.0);
    EXPECT_GE(got.size(), size_t(chatburst));
    // The clock ticks once a second, so at most one refill can fall while the lines are read.
    EXPECT_LE(got.size(), size_t(chatburst + 1));
    int warnings = 0;
    // Half a second of "too fast" notices is counted: one run of refusals gives one warning.
    for (double end = now() + 0.5; now() < end;)
        if (auto m = bob->expect("SSAYS", end - now()); m && m->fields.at(0).find("too fast") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    // Carol, who kept quiet, still speaks freely.
    carol->send("*SAY*3\rstill here\r\n");
    EXPECT_TRUE(alice->expect("SAY"));
}

TEST_P(ChatLive, FriendsAndClansOutliveARestart) {
    {
        auto alice = join("alice", "Alice");
        auto bob = join("bob", "Bob");
        alice->send("*SAY*1\r/friend add bob\r\n");
        // The added player hears a notice telling how to make the friendship mutual.
        auto note = bob->expect("SSAYS3");
        ASSERT_TRUE(note);
        EXPECT_EQ(note->fields.at(0), "Alice added you as a friend.  Type /friend add Alice to be friends.");
        bob->send("*SAY*1\r/friend add alice\r\n");
        ASSERT_TRUE(alice->expect("SSAYS3"));
        alice->send("*SAY*1\r/clan create Otters\r\n");
        ASSERT_TRUE(alice->expect("SSAYS"));
        alice->send("*SAY*1\r/fw hi friend\r\n");
        auto fw = bob->expect("SAY");
        ASSERT_TRUE(fw);
        EXPECT_EQ(fw->fields, (std::vector<std::string>{"Alice", "0", "/FW hi friend"}));
    }
    // SIGTERM lets the server stop itself, with exit status 0, before a new one opens the same
    // directory.
    ASSERT_EQ(server->stop(SIGTERM), 0);
    server = std::make_unique<Server>(dir.path, 1000);
    // Alice was set up before the restart, so the join waits for WELCOME straight after login.
    auto alice = join("alice", "");
    alice->send("*SAY*1\r/friends\r\n");
    auto list = alice->expect("SSAYS");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->fields.at(0), "Your friends: Bob.");
    alice->send("*SAY*1\r/clan\r\n");
    list = alice->expect("SSAYS");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->fields.at(0), "Clan Otters: Alice (online).");
    // Bob is away: a whisper to him, an unknown command and an empty emote are answered
    // by notices, and nothing goes out as a chat line.
    for (auto [line, notice] : {std::pair{"/w bob are you there", "Nobody named bob is online."},
                                std::pair{"/dance", "There is no chat command /dance.  Type /help for the chat commands."},
                                std::pair{"/me", "Type what you do after /E or /ME."}}) {
        // Each refused line is answered to Alice alone as a notice, so nobody else gets a SAY.
        alice->send(std::string("*SAY*1\r") + line + "\r\n");
        auto answer = alice->expect("SSAYS");
        ASSERT_TRUE(answer) << line;
        EXPECT_EQ(answer->fields.at(0), notice) << line;
    }
}

} // namespace

TW_ON_BOTH_STORES(ChatLive);
