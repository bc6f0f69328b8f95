// The server's messages: the bytes each encoder writes, where a message is not just a
// tag and its fields (numbers as the game writes them, the plot's empty last field,
// the welcome's two unused zeros, a bare end, the greeting without a tag).

#include "wire/toclient.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::wire;

TEST(ToClient, EncodersWriteTheGamesBytes) {
    const std::vector<std::string> plots{"Homestead", "Riverside"};
    Welcome w;
    w.nickname = "Ann";
    w.text = "Hello\nthere";
    w.coins = 500;
    w.perk1 = 1, w.perk2 = 2, w.fault = 3, w.stage = 2, w.donation = 1.5;
    w.plotnames = &plots;
    Grid tile{}, dirt{};
    tile[1][1] = TileCode{25};
    PlotView v{"Homestead", 1, &tile, &dirt, 2, 3, 1, 0, 150};
    std::string grid = "2.5\r0\r";
    for (int k = 1; k < 100; ++k) grid += "0\r0\r";
    struct Case {
        std::string encoded, bytes;
    };
    for (const auto& c : {
             Case{greeting(), "T2heck?\n"},
             Case{endsession(), "*END*\n"},
             Case{endsession("Bye."), "*END*Bye.\r\n"},
             Case{setupasked(), "*SETUP*\n"},
             Case{says("a\rb"), "*SSAYS*a b\r\n"},
             Case{reportnumber(7) + report("Done."), "*T*7\r\n*SSAYS2*Done.\r\n"},
             Case{welcome(w), "*WELCOME*Ann\rHello there\r500\r1\r2\r3\r0\r0\r2\r1.5\r2\rHomestead\rRiverside\r\n"},
             Case{plotlist(plots, true), "*PLIST2*2\rHomestead\rRiverside\r\n"},
             Case{plot(v, false), "*PLOT*Homestead\r1\r" + grid + "2\r3\r1\r0\r150\r\r\n"},
             Case{plot(v, true), "*PLOT2*Homestead\r1\r" + grid + "2\r3\r1\r0\r150\r\n"},
             Case{tasks({{"Dig", 1, 2, 1, 30}}, true), "*TASKS2*1\rDig\r1\r2\r1\r30\r\n"},
             Case{itemchange("R.FISH", -0.5, 12), "*ADD*R.FISH\r-0.5\r12\r\n"},
             Case{tilechange(TileCode{-61}, 3, 4, 2, 13), "*TILE*-6.1\r3\r4\r2\r13\r\n"},
             Case{quests({{}, {"Q", "d", "r", "g", "c"}}, 5), "*QUESTS*\r\r\r\r\rQ\rd\rr\rg\rc\r5\r\n"},
             Case{messages({"x", "y"}, true), "*MSGS*2\rx\ry\r1\r\n"},
             Case{mall({{"R.FISH", 12}}, false), "*MALL*1\rR.FISH\r12\r0\r\n"},
             Case{chatline("Ann", 0, "/W hi"), "*SAY*Ann\r0\r/W hi\r\n"},
         })
        EXPECT_EQ(c.encoded, c.bytes);
}
