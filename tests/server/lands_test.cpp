// Lands: the rules of server/lands.cpp on plain game states, then the world applying
// them to two players (an attack and a cart are one transaction for both).

#include "harness.h"
#include "outboxes.h"

#include "game/items.h"
#include "game/plotgen.h"
#include "server/rules/lands.h"
#include "server/world/world.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tw;
using namespace tw::server;
using tw::wire::Message;
using tw::wire::parseline;

namespace {

// Quiet ignores every game event, for rule calls whose notifications the tests do not read.
struct Quiet final : GameEvents {};

/// One fresh plot (storehouse at E 5) with no goods, 500 coins.
GameState oneplot(uint64_t seed = 3) {
    GameState s;
    // The seed fixes the generated plot, so the same seed always gives the same starting state.
    Rng rng(seed);
    Quiet q;
    startusout(s, rng, q);
    // Item indexes run from 1 to `s.items`; every amount is zeroed so each test sets only the
    // goods it needs.
    for (int i = 1; i <= s.items; ++i) s.itemamount[i] = 0;
    return s;
}

// put sets an amount rather than adding one: it adds the difference from what is held. With 40
// rocks, `put(s, "ROCK", 25)` adds -15.
void put(GameState& s, const char* code, double n) {
    Quiet q;
    additem(s, q, 1, code, n - hasitem(s, 1, code));
}

// These tile codes are written straight into plot tiles by the tests below.
constexpr int32_t walls = 440, tower = 430, pikecamp = 490, knightcamp = 500, castle = 460, workshop = 330;

} // namespace

TEST(LandRules, DefenseAndTheChanceOfEachUnit) {
    // Each case lists the tiles placed on the target, the attacking unit, and the defense and
    // chance (in percent) expected for that unit.
    struct Case {
        std::vector<int32_t> tiles;
        int action, defense, chance;
    };
    for (const Case& c : {
             Case{{}, Pikeman, 0, 100},
             Case{{}, Saboteur, 0, 100},
             Case{{tower}, Pikeman, 2, 67},
             Case{{walls}, Knight, 3, 70},
             Case{{walls, tower}, Pikeman, 5, 17},
             Case{{walls, walls}, Pikeman, 6, 0},     // two walls stop any pikeman
             Case{{walls, walls}, Knight, 6, 40},
             Case{{castle, walls, knightcamp}, Knight, 10, 0},
             Case{{walls, walls, castle}, Saboteur, 0, 100}, // a saboteur slips past walls
             Case{{pikecamp, knightcamp}, Saboteur, 5, 38},
         }) {
        GameState s = oneplot();
        int x = 1;
        // Tiles go along y = 1 from x = 1, clear of the storehouse at 5, 5.
        for (int32_t t : c.tiles) s.tile[1][x++][1] = TileCode{t};
        EXPECT_EQ(defense(s, 1, c.action), c.defense) << c.action << " against " << c.tiles.size() << " tiles";
        EXPECT_EQ(successchance(c.action, c.defense), c.chance) << c.defense;
    }
    // Forty castles fill x 1..10 and y 1..4; the defense stops at 30 however many more castles are
    // added.
    GameState fort = oneplot();
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 4; ++y) fort.tile[1][x][y] = TileCode{castle};
    EXPECT_EQ(defense(fort, 1, Knight), 30) << "defense is bounded";
}

TEST(LandRules, ARaidOnUndefendedLandTakesAQuarterOfOneGoodAndTheUnitMayComeHome) {
    Rng rng(11);
    Quiet q;
    // Against 200 rocks a quarter would be 50, so the unit's cap decides the haul: 10 for a
    // pikeman, 25 for a knight.
    for (int action : {Pikeman, Knight}) {
        GameState target = oneplot(), attacker = oneplot(5);
        put(target, "ROCK", 200);
        const double coins = target.coins[1];
        AttackOutcome o = strike(target, 1, action, rng, q);
        ASSERT_TRUE(o.success);
        EXPECT_EQ(o.code, "ROCK");
        const double cap = action == Knight ? 25 : 10;
        EXPECT_EQ(o.amount, cap);
        EXPECT_EQ(hasitem(target, 1, "ROCK"), 200 - cap);
        // Taking goods leaves the target's coins as they were.
        EXPECT_EQ(target.coins[1], coins);
        // Whether the unit comes home is left to the rng. The loot arrives either way, and the
        // attacker's unit count is 1 or 0 to match.
        const bool home = bringhome(attacker, 1, action, o, rng, q);
        EXPECT_EQ(hasitem(attacker, 1, "ROCK"), cap);
        EXPECT_EQ(hasitem(attacker, 1, unitof(action)), home ? 1 : 0);
        EXPECT_NE(attackertext(action, "Homestead of Bo", o, home).find("carried back " + std::to_string(int(cap))),
                  std::string::npos);
        EXPECT_EQ(defendertext(action, "Kit", "Homestead", o),
                  "A " + unitname(action) + " sent by Kit raided Homestead and carried off " +
                      std::to_string(int(cap)) + " rocks.");
    }
    // A small stock: a quarter, rounded down; nothing worth taking (under 4): 5 % of the coins.
    GameState small = oneplot();
    // A quarter of 7 rocks, rounded down, is 1.
    put(small, "ROCK", 7);
    EXPECT_EQ(strike(small, 1, Pikeman, rng, q).amount, 1);
    GameState poor = oneplot();
    // With 3 rocks there is nothing worth taking, so the knight takes 5 % of the 500 coins, 25,
    // leaving 475 and the rocks untouched.
    put(poor, "ROCK", 3);
    AttackOutcome o = strike(poor, 1, Knight, rng, q);
    EXPECT_EQ(o.amount, 0);
    EXPECT_EQ(o.coins, 25);
    EXPECT_EQ(poor.coins[1], 475);
    EXPECT_EQ(hasitem(poor, 1, "ROCK"), 3);
}

TEST(LandRules, AFailedAttackChangesNothingOnTheTargetAndTheUnitIsLost) {
    Rng rng(2);
    Quiet q;
    // The attacker uses a different seed, so its plot is not a copy of the target's.
    GameState target = oneplot(), attacker = oneplot(5);
    put(target, "ROCK", 200);
    // Two walls give a pikeman a chance of 0, so this attack fails whatever the rng draws.
    target.tile[1][1][1] = TileCode{walls};
    target.tile[1][2][1] = TileCode{walls};
    // A copy of the target before the strike, used to check that its coins did not change.
    const GameState before = target;
    AttackOutcome o = strike(target, 1, Pikeman, rng, q);
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.chance, 0);
    EXPECT_EQ(hasitem(target, 1, "ROCK"), 200);
    EXPECT_EQ(target.coins[1], before.coins[1]);
    // bringhome returns false after a failed strike and adds no pikeman to the attacker.
    EXPECT_FALSE(bringhome(attacker, 1, Pikeman, o, rng, q));
    EXPECT_EQ(hasitem(attacker, 1, "PIKEMAN"), 0);
    EXPECT_EQ(attackertext(Pikeman, "Fort", o, false),
              "Your pikeman was driven off by the defenses of Fort and taken prisoner.");
    EXPECT_EQ(defendertext(Pikeman, "Kit", "Homestead", o), "A pikeman sent by Kit was driven off by the defenses of Homestead.");
}

TEST(LandRules, ASaboteurRuinsAWorkingBuildingOrBurnsGoodsButSparesHomes) {
    Rng rng(4);
    Quiet q;
    GameState s = oneplot();
    s.tile[1][2][3] = TileCode{workshop};
    // The house and the storehouse at 5, 5 must survive; the saboteur may only pick the workshop.
    s.tile[1][4][4] = TileCode{310}; // a house
    put(s, "LUMBER", 90);
    AttackOutcome o = strike(s, 1, Saboteur, rng, q);
    ASSERT_TRUE(o.success);
    EXPECT_TRUE(o.ruined);
    // The ruined workshop's tile becomes code 130.
    EXPECT_EQ(s.tile[1][2][3].tenths, 130) << "the workshop is wasteland";
    EXPECT_EQ(s.tile[1][4][4].tenths, 310);
    EXPECT_EQ(s.tile[1][5][5].tenths, 300) << "the storehouse stands";
    EXPECT_EQ(hasitem(s, 1, "LUMBER"), 90);
    // The tile at x = 2, y = 3 is named "B 3": the x index as a letter, the y index as a number.
    EXPECT_EQ(defendertext(Saboteur, "Kit", "Homestead", o), "A saboteur sent by Kit ruined your Workshop at B 3 on Homestead.");
    // No building left to ruin: a third of one good burns, at most 30.
    o = strike(s, 1, Saboteur, rng, q);
    ASSERT_TRUE(o.success);
    EXPECT_FALSE(o.ruined);
    EXPECT_EQ(o.amount, 30);
    EXPECT_EQ(hasitem(s, 1, "LUMBER"), 60);
    GameState attacker = oneplot(5);
    // A saboteur brings nothing back: bringhome returns false and the attacker gets no lumber.
    EXPECT_FALSE(bringhome(attacker, 1, Saboteur, o, rng, q)) << "nothing comes back from sabotage";
    EXPECT_EQ(hasitem(attacker, 1, "LUMBER"), 0);
}

TEST(LandRules, CartChecksAsTheClientCountsThem) {
    GameState s = oneplot();
    put(s, "ROCK", 40);
    struct Case {
        const char* code;
        long long amount;
        double carts, horses;
        int onroad;
        std::string problem;
    };
    // The same state serves every case: rocks stay at 40 while carts and horses are reset each
    // time. ROCK allows 1..40; HORSE with 3 held allows only 2, one being left to pull; CART is
    // never sendable; two carts allow one more on the road but not a third; goods not held and
    // COIN are refused.
    for (const Case& c : {
             Case{"ROCK", 40, 1, 1, 0, ""},
             Case{"ROCK", 41, 1, 1, 0, "Invalid amount.  The amount must be between 1 and 40."},
             Case{"ROCK", 0, 1, 1, 0, "Invalid amount.  The amount must be between 1 and 40."},
             Case{"ROCK", -5, 1, 1, 0, "Invalid amount.  The amount must be between 1 and 40."},
             Case{"HORSE", 2, 1, 3, 0, ""},
             Case{"HORSE", 3, 1, 3, 0, "Invalid amount.  The amount must be between 1 and 2."},
             Case{"CART", 1, 2, 1, 0, "Carts may not send other carts."},
             Case{"ROCK", 1, 0, 1, 0, "You need a cart to send supplies."},
             Case{"ROCK", 1, 1, 0, 0, "You need a horse to pull the cart."},
             Case{"ROCK", 1, 2, 1, 1, ""},
             Case{"ROCK", 1, 2, 1, 2, "All your carts are on the road.  Wait for one to come back."},
             Case{"GOLD", 1, 1, 1, 0, "You have none of that to send."},
             Case{"COIN", 1, 1, 1, 0, "You have none of that to send."},
         }) {
        // Carts and horses must be reset before each call, or one case's counts would carry into
        // the next.
        put(s, "CART", c.carts);
        put(s, "HORSE", c.horses);
        EXPECT_EQ(cartproblem(s, 1, c.code, c.amount, c.onroad), c.problem) << c.code << " " << c.amount;
    }
}

TEST(LandRules, PlotNamesForSettling) {
    // Names from 5 to 12 characters pass; "ABCDEFGHIJKL" is exactly 12.
    for (const char* ok : {"Riverside", "Oak12", "ABCDEFGHIJKL"}) EXPECT_EQ(settlenameproblem(ok), "") << ok;
    const std::string length = "Plot names must be between 5 and 12 characters long.";
    const std::string letters = "Plot names may only contain letters and digits.";
    for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
             {"Oak", length},
             {"ABCDEFGHIJKLM", length},
             {"River side", letters},
             {"River\rside", letters},
             {std::string("River\0side", 10), letters},
             {"Riv\x1b[2Jer", letters},
             {"River!", letters},
             {"Caf\xc3\xa9s", letters},
         })
        EXPECT_EQ(settlenameproblem(name), why) << name;
    // Only "Homestead" takes the owner's nickname; other plot names stand alone. Names compare
    // without regard to letter case.
    EXPECT_EQ(landname("Homestead", "Kit"), "Homestead of Kit");
    EXPECT_EQ(landname("Riverside", "Kit"), "Riverside");
    EXPECT_TRUE(samename("RIVERSIDE", "riverside"));
}

TEST(LandRules, ProtectionLastsADayAndComesBackOnlyAfterItsCoolDown) {
    GameState s = oneplot();
    ASSERT_EQ(s.plotprotected[1], 1) << "a new kingdom starts protected";
    // From empty text at tick 1000, a new state gets the newcomer shield, which covers every tick
    // up to but not including `1000 + newcomershield`.
    Lands l = landsof("", s, 1000);
    EXPECT_TRUE(isprotected(l, 1, 1000 + newcomershield - 1));
    EXPECT_FALSE(isprotected(l, 1, 1000 + newcomershield));

    // Dropped early: the cool-down starts at once.
    int64_t now = 5000;
    EXPECT_EQ(toggleprotection(l, s, 1, now), "This plot is no longer protected.  It can be protected again in 24 hours.");
    EXPECT_EQ(s.plotprotected[1], 0);
    // With the 24-hour cool-down the first message names, 5 × 3600 + 180 = 18180 seconds later
    // 68220 remain, shown as 18 hours 57 minutes.
    EXPECT_EQ(toggleprotection(l, s, 1, now + 3600 * 5 + 180),
              "This plot is not protected.  It can be protected again in 18 hours 57 minutes.");
    // With under a minute left, the wait is given in seconds, and the plot is still unprotected.
    EXPECT_EQ(toggleprotection(l, s, 1, now + shieldcooldown - 40),
              "This plot is not protected.  It can be protected again in 40 seconds.");
    EXPECT_FALSE(isprotected(l, 1, now + shieldcooldown - 40));
    now += shieldcooldown;
    // Once the full cool-down has passed, the toggle protects the plot again.
    EXPECT_EQ(toggleprotection(l, s, 1, now).rfind("This plot is now protected for 24 hours", 0), 0u);
    EXPECT_EQ(s.plotprotected[1], 1);
    // It runs out by itself a day later, and the next day is the cool-down.
    EXPECT_FALSE(expireshields(l, s, now + shieldticks - 1));
    EXPECT_TRUE(expireshields(l, s, now + shieldticks));
    EXPECT_EQ(s.plotprotected[1], 0);
    // Ten seconds into the cool-down, 23 hours 59 minutes 50 seconds remain and are shown as 23
    // hours 59 minutes.
    EXPECT_NE(toggleprotection(l, s, 1, now + shieldticks + 10).find("again in 23 hours 59 minutes"), std::string::npos);

    // Sending an attack ends every protection of the attacker.
    now += shieldticks + shieldcooldown;
    // After the shield and its cool-down have both passed, the toggle turns protection on again,
    // and dropprotection then ends it seven ticks later.
    toggleprotection(l, s, 1, now);
    dropprotection(l, s, now + 7);
    EXPECT_FALSE(isprotected(l, 1, now + 7));
    EXPECT_EQ(s.plotprotected[1], 0);

    // Kept as text with the carts on the road.
    l.carts.push_back({900, 1, 42, 2, "ROCK", 12.5});
    GameState again = oneplot();
    // The text from landstext is read back into a fresh state. The stored shield replaces the
    // newcomer protection that oneplot would give, so the plot comes back unprotected.
    Lands back = landsof(landstext(l), again, now + 8);
    ASSERT_EQ(back.carts.size(), 1u);
    EXPECT_EQ(back.carts[0].code, "ROCK");
    EXPECT_EQ(back.carts[0].amount, 12.5);
    EXPECT_EQ(back.carts[0].to, 42);
    EXPECT_EQ(back.shields[1].ready, l.shields[1].ready);
    EXPECT_EQ(again.plotprotected[1], 0) << "the stored shield wins over the newcomer's";
}

TEST(LandRules, TheLandListComesInPagesAndStopsAtItsBound) {
    std::vector<LandEntry> all;
    // 120 lands whose flags alternate 0, 1.
    for (int i = 0; i < 120; ++i) all.push_back({"Land" + std::to_string(i), i % 2});
    // The last character, the line end of the message, is cut off before parsing.
    auto page = [&](long long offset) { return parseline(landsmsg(all, offset).substr(0, landsmsg(all, offset).size() - 1)); };
    Message first = page(0);
    EXPECT_EQ(first.tag, "LAND");
    // A page holds at most 50 lands of two fields each: fields[1] is "Land0", fields[4] is Land1's
    // flag 1, and the last field says more follow.
    EXPECT_EQ(first.fields.front(), "50");
    EXPECT_EQ(first.fields[1], "Land0");
    EXPECT_EQ(first.fields[4], "1");
    EXPECT_EQ(first.fields.back(), "1");
    Message last = page(100);
    // From offset 100, 20 lands remain and nothing follows.
    EXPECT_EQ(last.fields.front(), "20");
    EXPECT_EQ(last.fields.back(), "0");
    for (long long beyond : {120LL, 5000LL, -3LL}) {
        Message m = page(beyond);
        // Offsets at or past the end report no more. A negative offset reports more, so a client
        // can still page forward.
        EXPECT_EQ(m.fields.back(), beyond < 0 ? "1" : "0") << beyond;
    }
    // With 10050 lands, the page at 9990 holds only 9 and reports no more: nothing from index 9999
    // on is ever served.
    all.resize(10050, {"Far", 0});
    Message end = page(9990);
    EXPECT_EQ(end.fields.front(), "9");
    EXPECT_EQ(end.fields.back(), "0");
}

// ---------------------------------------------------------------- in the world

namespace {

struct Recorder final : twtest::Recorder {
    /// The text fields of `tag` messages sent to `id` since the last call.
    std::vector<std::string> texts(SessionId id, const std::string& tag) {
        std::vector<std::string> out;
        for (auto& m : got[id])
            if (m.tag == tag && !m.fields.empty()) out.push_back(m.fields[0]);
        got[id].clear();
        return out;
    }
};

struct LandsWorld : ::testing::Test {
    twtest::TempDir dir;
    std::unique_ptr<Store> store = opensqlite(dir.path);
    Recorder out;
    // The world is made after `store` and `out` because members are set up in the order they are
    // declared and `make` uses both.
    std::unique_ptr<World> world = make();

    std::unique_ptr<World> make() {
        // Only the token "good" passes the login check, and every login in these tests uses it.
        return std::make_unique<World>(*store, out, [](const std::string& t, const std::string&) { return t == "good"; },
                                       7);
    }
    /// A player whose first plot is unprotected, with no goods; logged in on `id`
    /// unless it is 0.
    Player& player(const std::string& account, SessionId id) {
        Player& p = world->makeplayer(account, account + "x", 1, 2, 3);
        // Goods are zeroed and both the stored shield and the plot's protected flag are cleared,
        // so the plot starts open to attacks.
        for (int i = 1; i <= p.s.items; ++i) p.s.itemamount[i] = 0;
        p.lands.shields[1] = {};
        p.s.plotprotected[1] = 0;
        if (id != 0) {
            world->opensession(id);
            // The player logs in, oversees the first plot and sends the usual opening requests;
            // the replies are then cleared so tests read only what their own requests cause.
            world->receive(id, parseline("*T2IN*2.7c\r" + account + "\r0\r0\r0\rgood\r"));
            world->receive(id, parseline("*TRAVEL*Homestead\r"));
            for (const char* tag : {"*ITEMS*", "*TASKS*", "*SALES*", "*QUESTS*", "*MSGS*"})
                world->receive(id, parseline(tag));
            out.got[id].clear();
        }
        return p;
    }
    // put here works on plot `t` of a player, setting the amount the same way as the free put
    // above.
    static void put(Player& p, const char* code, double n, int t = 1) {
        Quiet q;
        additem(p.s, q, t, code, n - hasitem(p.s, t, code));
    }
    /// The player as the store has it after a restart.
    Player& reloaded(const std::string& account) {
        // Everything is persisted and a new world is built over the same store, so what it holds
        // is only what was stored. Tests look players up again through the new world.
        world->persist();
        world = make();
        return *world->player(account);
    }
};

} // namespace

TEST_F(LandsWorld, ARaidOnAnUndefendedLandMovesGoodsBetweenBothPlayersAtOnce) {
    Player& alice = player("alice", 100);
    Player& bob = player("bob", 0); // away: he reads of it at his next log-in
    put(alice, "KNIGHT", 1);
    put(bob, "ROCK", 200);
    // The fields after the target name are the unit (2 a knight, 1 a pikeman), x 5 and y 5 (the
    // storehouse) and plot 1.
    world->receive(100, parseline("*ATTACK*Homestead of bobx\r2\r5\r5\r1\r"));
    auto said = out.texts(100, "SSAYS2");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Your knight raided Homestead of bobx and carried back 25 rocks.", 0), 0u) << said[0];
    const double knights = hasitem(alice.s, 1, "KNIGHT");
    // The knight count must match the report: 1 if the text says the knight came home, 0
    // otherwise.
    EXPECT_EQ(knights, said[0].find("The knight has come home.") != std::string::npos ? 1 : 0) << said[0];

    Player& a2 = reloaded("alice");
    Player& b2 = *world->player("bob");
    EXPECT_EQ(hasitem(a2.s, 1, "ROCK"), 25);
    EXPECT_EQ(hasitem(a2.s, 1, "KNIGHT"), knights);
    // After the restart both sides of the raid are stored: 25 rocks with Alice and 175 left with
    // Bob.
    EXPECT_EQ(hasitem(b2.s, 1, "ROCK"), 175);
    // Bob was away, so the notice waits in the store for his next log-in.
    auto kept = store->messages(b2.id, 10);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, "A knight sent by alicex raided Homestead and carried off 25 rocks.");
}

TEST_F(LandsWorld, AnAttackOnADefendedLandFailsAndBothHearIt) {
    Player& alice = player("alice", 100);
    Player& bob = player("bob", 200);
    put(alice, "PIKEMAN", 1);
    put(bob, "ROCK", 200);
    bob.s.tile[1][1][1] = TileCode{walls};
    bob.s.tile[1][1][2] = TileCode{walls};
    // The target is matched whatever its letter case.
    world->receive(100, parseline("*ATTACK*homestead OF BOBX\r1\r5\r5\r1\r"));
    EXPECT_EQ(out.texts(100, "SSAYS2"),
              std::vector<std::string>{"Your pikeman was driven off by the defenses of Homestead of bobx and taken prisoner."});
    EXPECT_EQ(out.texts(200, "SSAYS2"),
              std::vector<std::string>{"A pikeman sent by alicex was driven off by the defenses of Homestead."});
    EXPECT_EQ(hasitem(alice.s, 1, "PIKEMAN"), 0);
    EXPECT_EQ(hasitem(bob.s, 1, "ROCK"), 200);
}

TEST_F(LandsWorld, RefusedAttacksChangeNothing) {
    Player& alice = player("alice", 100);
    Player& bob = player("bob", 0);
    Player& carol = player("carol", 0);
    put(alice, "KNIGHT", 1);
    put(bob, "ROCK", 200);
    // This shield makes Carol's land protected, so attacking it is refused.
    carol.lands.shields[1] = {1 << 30, 0};
    struct Case {
        std::string request, why;
    };
    for (const Case& c : {
             Case{"*ATTACK*Homestead of nobody\r2\r5\r5\r1\r", "There is no land of that name."},
             Case{"*ATTACK*\r2\r5\r5\r1\r", "There is no land of that name."},
             Case{"*ATTACK*!Homestead of alicex\r2\r5\r5\r1\r", "You can not attack your own land."},
             Case{"*ATTACK*Homestead of carolx\r2\r5\r5\r1\r", "That land is protected from attacks."},
             Case{"*ATTACK*Homestead of bobx\r3\r5\r5\r1\r", "That attack was not understood."},
             Case{"*ATTACK*Homestead of bobx\r-2\r5\r5\r1\r", "That attack was not understood."},
             Case{"*ATTACK*Homestead of bobx\r2\r11\r5\r1\r", "That place is not on your plot."},
             Case{"*ATTACK*Homestead of bobx\r2\r5\r5\r", "That attack was not understood."},
             Case{"*ATTACK*Homestead of bobx\r1\r5\r5\r1\r", "An attack needs a storehouse to leave from and 1 pikeman."},
             Case{"*ATTACK*Homestead of bobx\r2\r5\r4\r1\r", "An attack needs a storehouse to leave from and 1 knight."},
         }) {
        world->receive(100, parseline(c.request));
        EXPECT_EQ(out.texts(100, "SSAYS"), std::vector<std::string>{c.why}) << c.request;
    }
    // After all the refusals, Alice keeps her knight and Bob his 200 rocks.
    EXPECT_EQ(hasitem(alice.s, 1, "KNIGHT"), 1);
    EXPECT_EQ(hasitem(bob.s, 1, "ROCK"), 200);
}

TEST_F(LandsWorld, ACartLeavesAtOnceAndArrivesLaterOnTheOtherLand) {
    Player& alice = player("alice", 100);
    Player& bob = player("bob", 200);
    put(alice, "CART", 1);
    put(alice, "HORSE", 1);
    put(alice, "ROCK", 50);
    // Bob is protected for the first cases, then his shield is cleared for the rest.
    bob.lands.shields[1] = {1 << 30, 0};
    struct Case {
        std::string request, why;
    };
    for (const Case& c : {
             Case{"*CART*Homestead of bobx\rROCK\r10\r5\r5\r1\r",
                  "That land cannot receive transports while it has protected status."},
             Case{"*CART*!Homestead of alicex\rROCK\r10\r5\r5\r1\r", "The goods are already on this plot."},
             Case{"*CART*Nowhere\rROCK\r10\r5\r5\r1\r", "There is no land of that name."},
         }) {
        world->receive(100, parseline(c.request));
        EXPECT_EQ(out.texts(100, "SSAYS"), std::vector<std::string>{c.why}) << c.request;
    }
    bob.lands.shields[1] = {};
    for (const Case& c : {
             Case{"*CART*Homestead of bobx\rROCK\r-10\r5\r5\r1\r", "Invalid amount.  The amount must be between 1 and 50."},
             Case{"*CART*Homestead of bobx\rROCK\rten\r5\r5\r1\r", "Invalid amount.  The amount must be between 1 and 50."},
             Case{"*CART*Homestead of bobx\rHORSE\r1\r5\r5\r1\r", "Invalid amount.  The amount must be between 1 and 0."},
             Case{"*CART*Homestead of bobx\rROCK\r10\r5\r4\r1\r", "Carts leave from a storehouse."},
         }) {
        world->receive(100, parseline(c.request));
        EXPECT_EQ(out.texts(100, "SSAYS"), std::vector<std::string>{c.why}) << c.request;
    }
    EXPECT_EQ(hasitem(alice.s, 1, "ROCK"), 50);

    // Land name and good code are both matched without regard to letter case.
    world->receive(100, parseline("*CART*Homestead of BOBX\rrock\r10\r5\r5\r1\r"));
    EXPECT_EQ(hasitem(alice.s, 1, "ROCK"), 40);
    // Only the goods leave; the cart and the horse stay counted at 1 while the cart is on the
    // road.
    EXPECT_EQ(hasitem(alice.s, 1, "CART"), 1) << "the cart itself is never sent";
    EXPECT_EQ(hasitem(alice.s, 1, "HORSE"), 1);
    auto adds = out.got[100];
    EXPECT_TRUE(std::any_of(adds.begin(), adds.end(),
                            [](const Message& m) { return m.tag == "ADD" && m.fields[0] == "ROCK" && m.fields[1] == "-10"; }));
    // One cart carries one load at a time.
    out.got[100].clear();
    // The only cart is on the road, so a second load is refused.
    world->receive(100, parseline("*CART*Homestead of bobx\rROCK\r5\r5\r5\r1\r"));
    EXPECT_EQ(out.texts(100, "SSAYS"), std::vector<std::string>{"All your carts are on the road.  Wait for one to come back."});

    // On the road the goods are nowhere but in the cart, also across a restart.
    Player& a2 = reloaded("alice");
    // After the restart the 10 rocks are neither with Alice nor with Bob, only in the cart stored
    // with Alice's lands.
    EXPECT_EQ(hasitem(a2.s, 1, "ROCK"), 40);
    EXPECT_EQ(hasitem(world->player("bob")->s, 1, "ROCK"), 0);
    ASSERT_EQ(a2.lands.carts.size(), 1u);
    // Bob logs in on session 300 so the arrival notice reaches him live.
    world->opensession(300);
    world->receive(300, parseline("*T2IN*2.7c\rbob\r0\r0\r0\rgood\r"));
    world->receive(300, parseline("*TRAVEL*Homestead\r"));
    for (const char* tag : {"*ITEMS*", "*TASKS*", "*SALES*", "*QUESTS*", "*MSGS*"}) world->receive(300, parseline(tag));
    out.got[300].clear();
    // carttravel + 1 ticks bring the cart to Bob.
    for (int i = 0; i < carttravel + 1; ++i) world->tick();
    EXPECT_EQ(hasitem(world->player("bob")->s, 1, "ROCK"), 10);
    EXPECT_EQ(out.texts(300, "SSAYS2"), std::vector<std::string>{"A cart from alicex has arrived at Homestead with 10 rocks."});
    EXPECT_TRUE(world->player("alice")->lands.carts.empty());
    Player& b3 = reloaded("bob");
    EXPECT_EQ(hasitem(b3.s, 1, "ROCK"), 10);
    // After Bob's reload Alice has no cart left, so the arrival was stored together with Bob's
    // goods. Alice's notice waits in the store.
    EXPECT_TRUE(world->player("alice")->lands.carts.empty()) << "the cart's arrival was stored with the goods";
    auto kept = store->messages(world->player("alice")->id, 10);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, "Your cart has reached Homestead of bobx with 10 rocks.");
}

TEST_F(LandsWorld, SettlingUsesUpTheJobsRequirementsAndFoundsANamedPlot) {
    Player& alice = player("alice", 100);
    player("bob", 200);
    GameState& s = alice.s;
    const std::map<std::string, double> needs{{"LUMBER", 4}, {"BRICK", 2}, {"CART", 1}, {"HORSE", 1},
                                              {"S.HAMMER", 2}, {"SHINGLES", 2}};
    // One more of each requirement is given, so exactly 1 of each must remain after settling.
    for (const auto& [code, n] : needs) put(alice, code.c_str(), n + 1);
    s.energy[1] = 80;
    // Two workers: settling moves one of them to the new plot.
    s.workers[1] = s.maxworkers[1] = s.freeworkers[1] = 2;
    // Bob holds none of the requirements, so his attempt names what settling needs.
    world->receive(200, parseline("*SETTLE*Riverside\r5\r5\r1\r"));
    EXPECT_EQ(out.texts(200, "SSAYS").at(0).rfind("Settling needs a storehouse to leave from, 50 food energy, 4 lumber", 0), 0u);
    struct Case {
        std::string name, why;
    };
    for (const Case& c : {
             Case{"Homestead", "That name is already taken by another land.  Please choose another one."},
             Case{"HOMESTEAD", "That name is already taken by another land.  Please choose another one."},
             Case{"River\x01side", "Plot names may only contain letters and digits."},
             Case{"Rive", "Plot names must be between 5 and 12 characters long."},
         }) {
        world->receive(100, parseline("*SETTLE*" + c.name + "\r5\r5\r1\r"));
        EXPECT_EQ(out.texts(100, "SSAYS"), std::vector<std::string>{c.why}) << c.name;
    }
    // y 4 is not the storehouse, so settling is refused and the plot count stays 1.
    world->receive(100, parseline("*SETTLE*Riverside\r5\r4\r1\r"));
    EXPECT_EQ(out.texts(100, "SSAYS").at(0).rfind("Settling needs", 0), 0u) << "away from the storehouse";
    EXPECT_EQ(s.plots, 1);

    // The valid request succeeds; the checks below show 50 of the 80 energy used, one worker moved
    // and the new plot created unprotected with its storehouse at 5, 5.
    world->receive(100, parseline("*SETTLE*Riverside\r5\r5\r1\r"));
    ASSERT_EQ(s.plots, 2);
    auto& got = out.got[100];
    auto plist = std::find_if(got.begin(), got.end(), [](const Message& m) { return m.tag == "PLIST2"; });
    ASSERT_NE(plist, got.end());
    EXPECT_EQ(plist->fields, (std::vector<std::string>{"2", "Homestead", "Riverside"}));
    for (const auto& [code, n] : needs) EXPECT_EQ(hasitem(s, 1, code), 1) << code;
    EXPECT_EQ(s.energy[1], 30);
    EXPECT_EQ(s.workers[1], 1);
    EXPECT_EQ(s.freeworkers[1], 1);
    EXPECT_EQ(s.workers[2], 1);
    EXPECT_EQ(s.tile[2][5][5].tenths, 300) << "the new plot has its storehouse";
    EXPECT_EQ(s.plotprotected[2], 0);
    out.got[100].clear();

    // The name is now taken for everyone, whatever the letter case; and the lands list it.
    world->receive(200, parseline("*SETTLE*riverSIDE\r5\r5\r1\r"));
    EXPECT_EQ(out.texts(200, "SSAYS"),
              std::vector<std::string>{"That name is already taken by another land.  Please choose another one."});
    world->receive(200, parseline("*LAND*0\r"));
    auto land = out.got[200].at(0);
    // Alice's plots come first, with her new plot under its own name; Bob's own land carries "!";
    // the final 0 means no more pages.
    EXPECT_EQ(land.fields, (std::vector<std::string>{"3", "Homestead of alicex", "0", "Riverside", "0",
                                                     "!Homestead of bobx", "0", "0"}));
    EXPECT_EQ(reloaded("alice").s.plotname[2], "Riverside");
}

TEST_F(LandsWorld, ProtectionIsToggledOnTheOverseenPlotAndListed) {
    player("alice", 100);
    player("bob", 200);
    // PROT toggles protection on Bob's overseen plot, and the land list then shows his flag as 1.
    world->receive(200, parseline("*PROT*"));
    EXPECT_EQ(out.texts(200, "SSAYS").at(0).rfind("This plot is now protected for 24 hours", 0), 0u);
    world->receive(100, parseline("*LAND*0\r"));
    EXPECT_EQ(out.got[100].at(0).fields,
              (std::vector<std::string>{"2", "!Homestead of alicex", "0", "Homestead of bobx", "1", "0"}));
    out.got[100].clear();
    // Dropping protection starts the cool-down at once, so a second toggle is refused with the
    // full 24 hours still to wait.
    world->receive(200, parseline("*PROT*"));
    EXPECT_EQ(out.texts(200, "SSAYS"),
              std::vector<std::string>{"This plot is no longer protected.  It can be protected again in 24 hours."});
    world->receive(200, parseline("*PROT*"));
    EXPECT_EQ(out.texts(200, "SSAYS"),
              std::vector<std::string>{"This plot is not protected.  It can be protected again in 24 hours."});
    // The cool-down end survives a restart as `worldtick() + shieldcooldown`.
    EXPECT_EQ(reloaded("bob").lands.shields[1].ready, world->worldtick() + shieldcooldown);
}
