// Two server processes on one PostgreSQL database are one world: one clock that a
// process started late or stopped a while catches up with, one turn of the week for
// all with the same final standings on both, and (the directory of players) who is
// online, friends, clans and teams whatever process each player is on.

#include "outboxes.h"
#include "twoprocesses.h"

#include "server/net/loop.h"
#include "server/rules/standings.h"
#include "server/store/store.h"
#include "server/world/world.h"

#include <sodium.h>
#include <csignal>

#include <gtest/gtest.h>

using namespace twtest;

namespace {

constexpr int64_t monday = 1797206400; // Monday 14 December 2026, 00:00 UTC

struct OneWorld : TwoProcesses {
    static std::vector<std::string> args(int k, int64_t clock = 0) {
        return shard(k, clock != 0 ? std::vector<std::string>{"--clock", std::to_string(clock)}
                                   : std::vector<std::string>{});
    }
    std::string value(const std::string& sql) { return backend.schema->value(sql); }
    int64_t tickof(int k) {
        // The first process keeps the key of a world of one process.
        const std::string key = k == 1 ? "tick" : "tick." + std::to_string(k);
        return std::atoll(value("SELECT value FROM " + backend.schema->name + ".meta WHERE key = '" + key + "'").c_str());
    }
    /// The first answer of `tag` whose text holds `part`, within `seconds` ("" for none).
    static std::string heard(Game& g, const char* tag, const std::string& part, double seconds = 5) {
        for (double end = now() + seconds; now() < end;)
            if (auto m = g.expect(tag, end - now()); m && !m->fields.empty() &&
                                                   m->fields.back().find(part) != std::string::npos)
                return m->fields.back();
        return "";
    }
};

/// The players, with scores, as a world before the processes start (accounts 1 and 3
/// belong to the first process, 2 and 4 to the second).
void prepare(const std::vector<std::pair<std::string, double>>& scores, int64_t clock) {
    ASSERT_GE(sodium_init(), 0);
    auto store = tw::server::openpostgres(database());
    Quiet quiet;
    tw::server::World w(*store, quiet, nullptr, 3);
    w.setclock([clock] { return clock; });
    w.tick();
    int n = 0;
    for (const auto& [nick, score] : scores) {
        const std::string account = "player" + std::to_string(++n);
        w.makeplayer(account, nick, 1, 2, 3).s.score[1] = score;
    }
    w.persist();
    for (int i = 1; i <= n; ++i) store->setpassword("player" + std::to_string(i), tw::server::hashpassword("pw", true));
}

/// Last week's table of the public page, "" when it has none.
std::string lastweek(const Server& s) {
    const std::string page = httpget(s.service, "/").body;
    const size_t at = page.find("<h2>Last week</h2>");
    return at == std::string::npos ? "" : page.substr(at, page.find("</table>", at) - at);
}

} // namespace

TEST_F(OneWorld, OneClockAndTheWeekTurnsOnceForBoth) {
    // Three seconds before Monday, by the first process's clock.
    prepare({{"Anna", 500}, {"Bobby", 700}, {"Carl", 0}}, monday - 100);
    one = std::make_unique<Server>(dir1.path, 50, args(1, monday - 3));
    for (double end = now() + 5; now() < end && tickof(1) < 20;) usleep(20000);
    ASSERT_GE(tickof(1), 20);
    // Started a second later, by a clock a second behind: the second process takes up
    // the world's tick, and turns the week when the first does, not by its own clock.
    two = std::make_unique<Server>(dir2.path, 50, args(2, monday - 3));
    auto anna = enter(*one, "player1");
    auto bobby = enter(*two, "player2");
    for (double end = now() + 3; now() < end && tickof(2) == 0;) usleep(20000);
    EXPECT_LE(std::abs(tickof(1) - tickof(2)), 3) << "one clock for the world";

    // A process stopped a while (as a long stall does) catches up: it does not replay
    // more than a few ticks of its own, the other's tick tells it where the world is.
    kill(two->pid(), SIGSTOP);
    usleep(1200000);
    kill(two->pid(), SIGCONT);
    for (double end = now() + 3; now() < end;) {
        if (std::abs(tickof(1) - tickof(2)) <= 3) break;
        usleep(50000);
    }
    EXPECT_LE(std::abs(tickof(1) - tickof(2)), 3) << tickof(1) << " and " << tickof(2);

    EXPECT_EQ(heard(*anna, "SSAYS2", "The week is over", 6),
              "The week is over.  You finished in place 2 with 500 points.  Every score starts again from 0 for the new week.");
    EXPECT_EQ(heard(*bobby, "SSAYS2", "The week is over", 3),
              "The week is over.  You finished in place 1 with 700 points.  Every score starts again from 0 for the new week.");
    EXPECT_EQ(heard(*bobby, "SSAYS2", "The week is over", 1.5), "") << "told once";
    const std::string& db = backend.schema->name;
    EXPECT_EQ(value("SELECT count(*) FROM " + db + ".weeks"), "1");
    EXPECT_EQ(value("SELECT week FROM " + db + ".weeks"), std::to_string(tw::server::weekof(monday)));
    const std::string first = lastweek(*one);
    EXPECT_NE(first.find("<td>1</td><th scope=\"row\">Bobby</th><td>700</td>"), std::string::npos) << first;
    EXPECT_NE(first.find("<td>2</td><th scope=\"row\">Anna</th><td>500</td>"), std::string::npos) << first;
    EXPECT_EQ(lastweek(*two), first) << "the same standings on either process";
    // Both stored the new week with their cleared scores.
    one.reset();
    two.reset();
    EXPECT_EQ(value("SELECT sum(score) FROM " + db + ".players"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM " + db + ".worldvalues WHERE key LIKE 'standings.week.%' AND value = '" +
                    std::to_string(tw::server::weekof(monday)) + "'"),
              "2");
}

namespace {

/// A chat line typed by the player, at a pace the flood gate lets through (one line
/// every two ticks) even on a busy machine.
void type(Game& g, const std::string& line) {
    usleep(110000);
    g.send("*SAY*1\r" + line + "\r\n");
}

/// A chat line typed, and the answer it gets (its text, "" for none).
std::string ask(Game& g, const std::string& line) {
    for (int tries = 0;; ++tries) {
        type(g, line);
        auto m = g.expect("SSAYS");
        if (!m || tries == 3 || m->fields.at(0) != "You are chatting too fast.  Wait a moment, then go on.")
            return m ? m->fields.at(0) : "";
        usleep(300000);
    }
}

std::string notice(Game& g) {
    auto m = g.expect("SSAYS3");
    return m ? m->fields.at(0) : "";
}

/// The chat line heard next, as "speaker: text".
std::string line(Game& g) {
    auto m = g.expect("SAY");
    return m ? m->fields.at(0) + ": " + m->fields.at(2) : "";
}

/// Asks "/who" until the answer is `want` (the others' news may take a moment).
std::string who(Game& g, const std::string& want) {
    std::string got;
    for (double end = now() + 5; now() < end && got != want; usleep(150000)) {
        g.send("*WHOO*\n");
        auto m = g.expect("SSAYS");
        got = m ? m->fields.at(0) : "";
    }
    return got;
}

} // namespace

TEST_F(OneWorld, WhoFriendsClansAndTeamsReachAcrossProcesses) {
    // Accounts 1 and 3 play on the first process, 2 and 4 on the second.
    for (const char* n : {"player1", "player2", "player3", "player4"}) adduser(dir1.path, n, "pw");
    one = std::make_unique<Server>(dir1.path, 50, args(1));
    two = std::make_unique<Server>(dir2.path, 50, args(2));
    auto alice = newplayer(*one, "player1", "pw", "Alice");
    auto bobby = newplayer(*two, "player2", "pw", "Bobby");
    auto carol = newplayer(*one, "player3", "pw", "Carol");
    auto dave = newplayer(*two, "player4", "pw", "Dave");
    for (Game* g : {alice.get(), bobby.get(), carol.get(), dave.get()}) chain(*g);
    const std::string everyone = "4 players are online: Alice, Bobby, Carol and Dave";
    EXPECT_EQ(who(*alice, everyone), everyone) << "WHOO";
    EXPECT_EQ(ask(*bobby, "/who"), everyone);

    // Friends: each adds the other across, and friend lines cross.
    EXPECT_EQ(ask(*alice, "/friend add bobby"),
              "Bobby is on your friend list.  Friend lines reach Bobby once Bobby adds you too.");
    EXPECT_EQ(notice(*bobby), "Alice added you as a friend.  Type /friend add Alice to be friends.");
    EXPECT_EQ(ask(*bobby, "/friend add Alice"), "Alice and you are friends now.");
    EXPECT_EQ(notice(*alice), "Bobby added you back.  Bobby and you are friends now.");
    EXPECT_EQ(ask(*alice, "/friend list"), "Your friends: Bobby (online).");
    type(*bobby, "/fw fair winds");
    EXPECT_EQ(line(*alice), "Bobby: /FW fair winds");

    // A clan founded on the first process is known on the second, and joined from there.
    EXPECT_EQ(ask(*alice, "/clan create Tide"), "You founded the clan Tide.  Invite players with /clan invite and a name.");
    EXPECT_EQ(ask(*alice, "/clan invite Bobby"), "You invited Bobby to the clan Tide.");
    EXPECT_EQ(notice(*bobby), "Alice invites you to the clan Tide.  Type /clan join Tide to join.");
    EXPECT_EQ(ask(*dave, "/clan create tide"), "There is a clan named Tide already.");
    EXPECT_EQ(ask(*dave, "/clan join Tide"), "You need an invitation from a member of Tide.");
    EXPECT_EQ(ask(*bobby, "/clan join Tide"), "You joined the clan Tide.");
    EXPECT_EQ(notice(*alice), "Bobby joined the clan Tide.");
    EXPECT_EQ(ask(*bobby, "/clan list"), "Clan Tide: Alice (online) and Bobby (online).");
    type(*alice, "/cw muster at dawn");
    EXPECT_EQ(line(*bobby), "Alice: /CW muster at dawn");

    // A team gathered across the processes, its lines, and its end.
    EXPECT_EQ(ask(*bobby, "/team invite Carol"), "You invited Carol to your team.");
    EXPECT_EQ(notice(*carol), "Bobby invites you to a team.  Type /team join Bobby to join.");
    EXPECT_EQ(ask(*carol, "/team join Bobby"), "You joined the team of Bobby.");
    EXPECT_EQ(notice(*bobby), "Carol joined your team.");
    type(*carol, "/tw here");
    EXPECT_EQ(line(*bobby), "Carol: /TW here");
    EXPECT_EQ(ask(*bobby, "/team list"), "Your team: Bobby (online) and Carol (online).");
    EXPECT_EQ(ask(*carol, "/team leave"), "You left your team.");
    EXPECT_EQ(notice(*bobby), "Carol left your team.");
    EXPECT_EQ(ask(*bobby, "/tw anyone?"), "You are not in a team.");
    EXPECT_TRUE(says(*dave, 0.3).empty()) << "nobody else heard a line";

    EXPECT_EQ(ask(*alice, "/team invite Bobby"), "You invited Bobby to your team.");
    EXPECT_EQ(notice(*bobby), "Alice invites you to a team.  Type /team join Alice to join.");
    EXPECT_EQ(ask(*bobby, "/team join Alice"), "You joined the team of Alice.");

    // Stored: a restarted process knows the clan and the friends made across; a team
    // ends with the restart of a member's process, on the other process too.
    bobby.reset();
    EXPECT_EQ(who(*alice, "3 players are online: Alice, Carol and Dave"), "3 players are online: Alice, Carol and Dave");
    dave.reset();
    two.reset();
    two = std::make_unique<Server>(dir2.path, 50, args(2));
    bobby = greet(*two, "player2", login(*two, "player2", "pw"));
    ASSERT_TRUE(bobby->expect("WELCOME"));
    chain(*bobby);
    EXPECT_EQ(ask(*bobby, "/clan list"), "Clan Tide: Alice (online) and Bobby (online).");
    EXPECT_EQ(ask(*bobby, "/friend list"), "Your friends: Alice (online).");
    EXPECT_EQ(ask(*alice, "/team list"), "You are not in a team.  Invite a player who is online with /team invite and a name.");
}

TEST_F(OneWorld, AWeekTurnKeptByAProcessKilledBeforeItClearedIsClearedOnceAfter) {
    auto store = tw::server::openpostgres(database(), 1);
    Quiet quiet;
    const tw::server::Shard first{1, 2};
    int64_t t = monday - 10;
    {
        tw::server::World w(*store, quiet, nullptr, 3, first);
        w.setclock([&] { return t; });
        w.tick();
        w.makeplayer("player1", "Anna", 1, 2, 3).s.score[1] = 500;
        w.persist();
        // Monday: this process offers the turn, and it is stored; killed before the next turn.
        t = monday + 5;
        w.tick();
        w.persist();
    }
    const std::string& db = backend.schema->name;
    EXPECT_EQ(value("SELECT count(*) FROM " + db + ".weeks"), "1");
    EXPECT_EQ(value("SELECT score FROM " + db + ".players WHERE id = 1"), "500") << "not cleared yet";
    for (int run = 0; run < 2; ++run) {
        tw::server::World w(*store, quiet, nullptr, 3, first);
        w.setclock([&] { return t; });
        w.tick();
        w.persist();
    }
    EXPECT_EQ(value("SELECT score FROM " + db + ".players WHERE id = 1"), "0");
    const auto kept = store->messages(1, 0, 10);
    ASSERT_EQ(kept.size(), 1u) << "told once";
    EXPECT_EQ(kept[0].second,
              "The week is over.  You finished in place 1 with 500 points.  Every score starts again from 0 for the new week.");
}
