// The client's messages: the bytes each encoder writes (the bytes the game has always
// sent), and what the server's decoder reads back from them and from hostile lines.

#include "wire/lines.h"
#include "wire/toserver.h"

#include <gtest/gtest.h>

using namespace tw::wire;
using namespace std::string_literals;

namespace {

/// The encoded message as the server reads it: sent with its LF, split into lines.
Message received(const std::string& encoded) {
    LineReader r(1 << 16);
    EXPECT_TRUE(r.feed(encoded + "\n"));
    auto line = r.next();
    EXPECT_TRUE(line) << encoded;
    return parseline(line.value_or(""));
}

} // namespace

TEST(ToServer, EncodersWriteTheGamesBytes) {
    struct Case {
        std::string encoded, bytes;
    };
    for (const auto& c : {
             Case{ask(tag::plist), "*PLIST*"},
             Case{Login{"2.7c", "bob", "tok"}.encode(), "*T2IN*2.7c\rbob\r0\r0\r0\rtok\r"},
             Case{tw::wire::Setup{"Bobby", 1, 2, 3}.encode(), "*SETUP*Bobby\r1\r2\r3\r"},
             Case{Travel{"Homestead"}.encode(), "*TRAVEL*Homestead\r"},
             Case{Sync{"Homestead"}.encode(), "*SYNC*Homestead\r"},
             Case{Report{"Inventory fail= 3/4"}.encode(), "*REPORT*Inventory fail= 3/4\r"},
             Case{Resend{19}.encode(), "*T*19\r"},
             Case{TakeJob{"Collect sticks", 2, 7, 1}.encode(), "*TT*Collect sticks\r2\r7\r1\r"},
             Case{Eat{"FISH", 4}.encode(), "*EAT*FISH\r4\r"},
             Case{Perks{1, 2, 3}.encode(), "*PAF*1\r2\r3\n"}, // the fault ends with LF
             Case{Store{"ROCK", 1, 1, 1000000000, 5}.encode(), "*STORE*ROCK\r1\r1\r1000000000\r5\r"},
             Case{Mall{50}.encode(), "*MALL*50\r"},
             Case{Land{0}.encode(), "*LAND*0\r"},
             Case{Buy{"ROCK", 7}.encode(), "*BUY*ROCK\r7\r"},
             Case{Attack{"Homestead of bob", 2, 5, 5, 1}.encode(), "*ATTACK*Homestead of bob\r2\r5\r5\r1\r"},
             Case{Cart{"North", "ROCK", -3, 4, 5, 2}.encode(), "*CART*North\rROCK\r-3\r4\r5\r2\r"},
             Case{Settle{"North", 4, 5, 2}.encode(), "*SETTLE*North\r4\r5\r2\r"},
             Case{Donate{1500}.encode(), "*DON*1500\r"},
             Case{Say{1, "/w bob hi"}.encode(), "*SAY*1\r/w bob hi\r"},
             // A line break in a text would end the field early: it goes as a blank.
             Case{Say{12, "a\rb\nc"}.encode(), "*SAY*12\ra b c\r"},
         })
        EXPECT_EQ(c.encoded, c.bytes);
}

TEST(ToServer, DecodersReadBackWhatWasEncoded) {
    const TakeJob tj{"Collect sticks", 2, 7, 1};
    auto t = TakeJob::decode(received(tj.encode()));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->job, tj.job);
    EXPECT_EQ(t->x, tj.x);
    EXPECT_EQ(t->y, tj.y);
    EXPECT_EQ(t->layer, tj.layer);

    auto l = Login::decode(received(Login{"2.7c", "bob", "tok"}.encode()));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->account, "bob");
    EXPECT_EQ(l->token, "tok");

    const Perks p = Perks::decode(received(Perks{14, 2, 9}.encode()));
    EXPECT_EQ(p.perk1.in(1, 14), 14);
    EXPECT_EQ(p.fault.in(1, 9), 9);

    auto c = Cart::decode(received(Cart{"North", "ROCK", -3, 4, 5, 2}.encode()));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->land, "North");
    EXPECT_EQ(c->item, "ROCK");
    EXPECT_EQ(c->amount.value(), -3);
    EXPECT_EQ(c->layer.in(1, 2), 2);

    auto s = Store::decode(received(Store{"ROCK", 1, 10, 25, 5}.encode()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->y.in(1, 10), 10);
    EXPECT_EQ(s->price.value(), 25);

    const Say say = Say::decode(received(Say{99, "hello"}.encode()));
    EXPECT_EQ(say.channel.in(1, 99), 99);
    EXPECT_EQ(say.line, "hello");
    EXPECT_EQ(tw::wire::Setup::decode(received(tw::wire::Setup{"Bobby", 1, 2, 3}.encode())).nickname, "Bobby");
    EXPECT_EQ(Mall::decode(received(Mall{50}.encode())).offset.value(), 50);
    EXPECT_EQ(Donate::decode(received(Donate{1500}.encode())).coins.value(), 1500);
}

TEST(ToServer, ShortAndHostileMessagesReadAsTheHandlersExpect) {
    // Too few fields: nothing, where the handler refuses the message as not understood.
    EXPECT_FALSE(TakeJob::decode(parseline("*TT*Collect sticks\r2\r7\r")));
    EXPECT_FALSE(Login::decode(parseline("*T2IN*2.7c\rbob\r")));
    EXPECT_FALSE(Store::decode(parseline("*STORE*ROCK\r1\r1\r5\r")));
    EXPECT_FALSE(Cart::decode(parseline("*CART*")));
    EXPECT_FALSE(Attack::decode(parseline("*ATTACK*a\r1\r1\r1\r")));
    EXPECT_FALSE(Settle::decode(parseline("*SETTLE*a\r1\r1\r")));
    EXPECT_FALSE(Eat::decode(parseline("*EAT*FISH\r")));
    EXPECT_FALSE(Buy::decode(parseline("*BUY*")));
    // Elsewhere a missing text is "" and a missing number is none, an offset 0.
    EXPECT_EQ(Travel::decode(parseline("*TRAVEL*")).plot, "");
    EXPECT_EQ(Say::decode(parseline("*SAY*")).channel, Whole());
    EXPECT_EQ(Say::decode(parseline("*SAY*3\r")).line, "");
    EXPECT_EQ(tw::wire::Setup::decode(parseline("*SETUP*Bob\r1\r")).fault, Whole());
    EXPECT_EQ(Mall::decode(parseline("*MALL*")).offset.value(), 0);
    EXPECT_EQ(Land::decode(parseline("*LAND*")).offset.value(), 0);
    EXPECT_EQ(Resend::decode(parseline("*T*")).number, Whole());

    // Numbers: digits with a sign and nothing else; out of range is the handler's call.
    struct Case {
        std::string field;
        std::optional<long long> whole, in1to10;
    };
    for (const auto& c : {
             Case{"7", 7, 7}, Case{"+7", 7, 7}, Case{"-7", -7, std::nullopt}, Case{"0", 0, std::nullopt},
             Case{"11", 11, std::nullopt}, Case{"7.5", std::nullopt, std::nullopt},
             Case{" 7", std::nullopt, std::nullopt}, Case{"7\0"s, std::nullopt, std::nullopt},
             Case{"\xff", std::nullopt, std::nullopt}, Case{"", std::nullopt, std::nullopt},
             Case{"9223372036854775807", 9223372036854775807LL, std::nullopt},
             Case{"99999999999999999999", std::nullopt, std::nullopt},
             Case{"-99999999999999999999", std::nullopt, std::nullopt},
         }) {
        auto t = TakeJob::decode(parseline("*TT*Dig\r" + c.field + "\r1\r1\r"));
        ASSERT_TRUE(t) << c.field;
        EXPECT_EQ(t->x.value(), c.whole) << c.field;
        EXPECT_EQ(t->x.in(1, 10), c.in1to10) << c.field;
    }

    // Texts come as they were sent; the server mends them to UTF-8 before decoding.
    Message m = parseline("*TRAVEL*caf\xe9\0x\r"s);
    EXPECT_EQ(Travel::decode(m).plot, "caf\xe9\0x"s);
    EXPECT_TRUE(mendfields(m));
    EXPECT_EQ(Travel::decode(m).plot, "caf\xc3\xa9\xef\xbf\xbdx");
}
