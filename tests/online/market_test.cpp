// The marketplace and land lists as the server pages them, where a transcript would be
// thousands of lines long: the bounds of both tables, pages that would never end, and
// the plain rules of the store and lands menus.

#include "connected.h"

#include "ui/market.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::testing::Connected;
using tw::testing::Recorder;

namespace {

struct Market : Connected<Recorder> {
    void SetUp() override {
        Connected::SetUp();
        withplot();
    }
};

/// A "*MALL*" or "*LAND*" page of n rows named from `first` on, then the flag.
std::string page(const std::string& tag, int first, int n, int flag) {
    std::string m = tag + std::to_string(n) + "\r";
    for (int i = first; i < first + n; ++i) m += "R" + std::to_string(i) + "\r" + std::to_string(i % 2) + "\r";
    return m + std::to_string(flag) + "\r\n";
}

} // namespace

TEST_F(Market, OffersStopAtTheirBoundAndTheFullTableAsksNoMore) {
    arrive(page("*MALL*", 1, 600, 1));
    EXPECT_EQ(client.sent, std::vector<std::string>{"*MALL*600\r"});
    EXPECT_EQ(client.menunum, 0);
    // The second page goes past 999: the rest is ignored and the menu opens at once.
    arrive(page("*MALL*", 601, 600, 1));
    EXPECT_EQ(client.mallcount, Ui::maxoffers);
    EXPECT_EQ(client.mallitem[999], "R999");
    EXPECT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.menunum, 17);
    EXPECT_EQ(client.List7.size(), 999u);
    EXPECT_EQ(client.List7.back(), "999");
}

TEST_F(Market, LandsStopAtTheirBoundAcrossPages) {
    for (int first = 1; first <= 9001; first += 1000) arrive(page("*LAND*", first, 1000, 1));
    EXPECT_EQ(client.landcount, Ui::maxlands);
    // Nine pages asked for the next; the tenth filled the table and opened the menu.
    ASSERT_EQ(client.sent.size(), 9u);
    EXPECT_EQ(client.sent.back(), "*LAND*9000\r");
    EXPECT_EQ(client.menunum, 18);
    EXPECT_EQ(client.List2.size(), 9999u);
}

TEST_F(Market, APageThatBringsNothingOrLiesAboutItsCountEndsTheList) {
    // "More to come" with nothing in it would be asked for forever.
    arrive(page("*MALL*", 1, 2, 1) + "*MALL*0\r1\r\n");
    EXPECT_EQ(client.sent, std::vector<std::string>{"*MALL*2\r"});
    EXPECT_EQ(client.menunum, 17);
    EXPECT_EQ(client.mallcount, 2);
    // A count of two thousand million with one row: read what is there and stop.
    client.landcount = 0;
    arrive("*LAND*2000000000\rAlone\r0\r0\r\n");
    EXPECT_EQ(client.landcount, 2);
    EXPECT_EQ(client.menunum, 18);
}

TEST(MarketRules, TheFeeIsFivePercentRoundedAndAtLeastOneCoin) {
    struct Case { long long price, fee; };
    for (auto c : {Case{2, 1}, Case{19, 1}, Case{30, 2}, Case{35, 2}, Case{49, 2}, Case{50, 3}, Case{100, 5},
                   Case{1000000, 50000}})
        EXPECT_EQ(kingdomfee(c.price), c.fee) << c.price;
}

TEST(MarketRules, OnlyWholeNumbersAreAnswers) {
    struct Case { const char* text; bool ok; long long v; };
    for (auto c : {Case{"35", true, 35}, Case{"  7 ", true, 7}, Case{"+3", true, 3}, Case{"-4", true, -4},
                   Case{"0", true, 0}, Case{"99999999999999999999999", true, 9223372036854775807LL},
                   Case{"", false, 0}, Case{"   ", false, 0}, Case{"2.5", false, 0}, Case{"1e3", false, 0},
                   Case{"12 coins", false, 0}, Case{"-", false, 0}, Case{"3,000", false, 0}}) {
        long long v = 0;
        EXPECT_EQ(wholeanswer(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
}

TEST(MarketRules, LandsSortIgnoringCaseAndKeepTheirStatus) {
    // A status of more than one digit stays whole and with its own land.
    std::vector<std::string> names{"", "delta", "!Home", "Bravo", "alpha", "Charlie", "bravo"};
    std::vector<int> status{0, 1, 0, 12, 0, 1, 0};
    sortlands(names, status, 6);
    EXPECT_EQ(names, (std::vector<std::string>{"", "!Home", "alpha", "Bravo", "bravo", "Charlie", "delta"}));
    EXPECT_EQ(status, (std::vector<int>{0, 0, 0, 12, 0, 1, 1}));
}

TEST_F(Market, TheStoreIsSavedOnlyWhenCompleteAndOnline) {
    struct Case { const char* item; double price, stock; int connected; const char* said; };
    for (auto c : {Case{"STICK", 35, 5, 2, "Store settings saved."},
                   Case{"", 35, 5, 2, "Choose an item before saving the store settings."},
                   Case{"STICK", 0, 5, 2, "Set a price before saving the store settings."},
                   Case{"STICK", 35, 0, 2, "Set an amount before saving the store settings."},
                   Case{"STICK", 35, 5, 0, "Not connected to the server.  The store settings were not saved."}}) {
        client.sent.clear();
        out.str("");
        client.world.connected = c.connected;
        client.stores = 0;
        client.checkstore(3, 4);
        client.storeitem[1] = c.item;
        client.storeprice[1] = c.price;
        client.storestock[1] = c.stock;
        client.menupos = 4;
        client.menus(13, 0);
        EXPECT_NE(out.str().find(std::string("say 0 ") + c.said + "\n"), std::string::npos) << c.said;
        const bool saved = std::string(c.said) == "Store settings saved.";
        EXPECT_EQ(client.sent, saved ? std::vector<std::string>{"*STORE*STICK\r3\r4\r35\r5\r"} : std::vector<std::string>{})
            << c.said;
    }
}
