// The client's online paths a transcript does not walk, as one table: each case puts a
// connected client in a state, presses keys or lets messages arrive, and reads what was
// said, sent and shown.

#include "../shell/fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tw;
using tw::testing::ProgramFolder;
using tw::testing::ScriptedClient;

namespace {

// One row of the table below. The loop at the end gives each row a fresh folder and client, runs
// online() and then act, and checks printed, never and check in that order.
struct Case {
    const char* name;
    const char* script;                ///< answers for the input boxes
    // When false, the loop leaves the platform's connection unopened, so a send fails; the "not
    // connected" box row relies on this.
    bool open;                         ///< the connection stands open (sends succeed)
    std::function<void(Client&)> act;  ///< after the world below is set up
    std::vector<std::string> printed;  ///< lines that must be printed, in this order
    std::vector<std::string> never;    ///< lines that must not be printed
    // Defaults to a check that does nothing, for rows that only test what was printed.
    std::function<void(Client&)> check = [](Client&) {};
};

// The shift argument defaults to 0 and is passed to the form unchanged.
void key(Client& c, int code, int shift = 0) { c.Form_KeyDown(code, shift); }
void arrive(Client& c, const std::string& data) { c.online.Winsock1_DataArrival(data); }

/// A client on the grid of one plot, online, with apples and a store of apples.
void online(Client& c) {
    GameState& w = c.world;
    w.growplots(1);
    w.growplayers(1);
    w.plots = 1;
    w.curplot = 1;
    w.curx = w.cury = 5;
    w.connected = 2;
    // Perks 1 and 2 with fault 3 are the values the first perk row expects to be sent back when
    // the perks are not moved.
    w.perk1[1] = 1;
    w.perk2[1] = 2;
    w.fault[1] = 3;
    w.items = 1;
    w.growitems(1);
    w.itemplot[1] = 1;
    w.itemcode[1] = "APPLE";
    w.itemamount[1] = 5;
    c.growstores(2);
    c.stores = 2;
    // Two stores sell the same item on neighbouring squares, (5,5) and (6,5), so the sale row can
    // tell whether a sale is matched by square and not by item alone.
    c.storeitem[1] = "APPLE", c.storex[1] = 5, c.storey[1] = 5, c.storeprice[1] = 4, c.storestock[1] = 10;
    c.storeitem[2] = "APPLE", c.storex[2] = 6, c.storey[2] = 5, c.storeprice[2] = 4, c.storestock[2] = 10;
    c.settings.menuvoice = 2;
    c.menunum = 0;
    c.menupos = 0;
}

// Looks for want as a subsequence of lines: each wanted line must come after the previous match,
// so a line wanted twice must be printed twice. On failure, missing names the first line not
// found; an empty want always passes.
bool printedinorder(const std::vector<std::string>& lines, const std::vector<std::string>& want, std::string& missing) {
    size_t at = 0;
    for (const auto& w : want) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) {
            missing = w;
            return false;
        }
        ++at;
    }
    return true;
}

} // namespace

TEST(OnlinePaths, EachIsSpokenSentOrShownAsThePlayerNeeds) {
    const std::vector<Case> cases = {
        {"the server's error is spoken", "", true,
         [](Client& c) { arrive(c, "*ERR*That nickname is already taken.  Please choose another one.\r\n"); },
         {"say 0 That nickname is already taken.  Please choose another one."},
         {}},
        {"eating online asks the server", "answer 2\n", true,
         [](Client& c) {
             c.menunum = 14;
             key(c, 40);
             key(c, 13);
         },
         {"inputbox How many would you like to convert into energy?  Leave blank to cancel.|Convert food",
          "send *EAT*APPLE\\r2\\r\\n"},
         {},
         [](Client& c) { EXPECT_EQ(c.world.itemamount[1], 5); }}, // the server's "*ADD*" will say what is left
        {"perks saved online: asked, sent with its two line ends, confirmed", "", true,
         [](Client& c) {
             c.menunum = 4;
             c.menupos = 3;
             key(c, 40);
             key(c, 13, 1);
             arrive(c, "*PAF*1\r2\r3\r\n");
         },
         {"say 1 Requesting change, one moment.", "send *PAF*1\\r2\\r3\\n\\n", "say 0 Perks and fault settings saved."},
         {}},
        {"perks refused online: the old values are taken in silence, the reason spoken", "", true,
         [](Client& c) {
             c.menunum = 4;
             c.menupos = 1;
             key(c, 39); // perk 1 becomes 3 (2 is taken by perk 2)
             key(c, 40);
             key(c, 40);
             key(c, 40);
             key(c, 13, 1);
             // The server answers with the old values 1, 2 and 3 and then the reason, so the check
             // finds perk 1 back at 1, and the never list holds out the confirmation.
             arrive(c, "*PAF*1\r2\r3\r\n*SSAYS*You may change your perks and fault once a day.  Your choices stay as "
                       "they were.\r\n");
         },
         {"send *PAF*3\\r2\\r3\\n\\n",
          "say 0 You may change your perks and fault once a day.  Your choices stay as they were."},
         {"say 0 Perks and fault settings saved."},
         [](Client& c) { EXPECT_EQ(c.world.perk1[1], 1); }},
        {"perks the player never asked for are taken in silence", "", true,
         [](Client& c) { arrive(c, "*PAF*4\r5\r6\r\n"); },
         {},
         {"say 0 Perks and fault settings saved."},
         [](Client& c) { EXPECT_EQ(c.world.fault[1], 6); }},
        {"disconnect from the main menu", "", true,
         [](Client& c) {
             c.menunum = 1;
             key(c, 40);
             key(c, 13, 1);
         },
         {"say 2 Disconnect from server", "say 0 You have been disconnected from the server.", "netclose", "say 2 Main menu"},
         {},
         [](Client& c) {
             EXPECT_EQ(c.world.connected, 0);
             EXPECT_EQ(c.world.plots, 0);
         }},
        {"a send the connection refuses shows why", "", false, [](Client& c) { key(c, 80, 1); },
         {"msgbox not connected"},
         {}},
        {"a sale sets the stock of that store only", "", true,
         [](Client& c) { arrive(c, "*SALE*APPLE\r5\r5\r7\r\n*SALE*PEAR\r6\r5\r1\r\n"); },
         {},
         {},
         [](Client& c) {
             // Only the first sale names APPLE at (5,5), store 1's square. The PEAR sale at (6,5)
             // matches store 2's square but not its item, so store 2 keeps 10.
             EXPECT_EQ(c.storestock[1], 7);
             EXPECT_EQ(c.storestock[2], 10);
         }},
        {"connect with no server chosen says how to choose one", "", false,
         [](Client& c) {
             c.world.connected = 0;
             c.world.plots = 0;
             c.settings.agreed = 1;
             // With an empty service, the never list holds out the http request and the check
             // finds the menu still at 5.
             c.platform.setservice("");
             c.menunum = 5;
             c.menupos = 2;
             key(c, 13);
         },
         {"say 1 No server is chosen.  Go to the Server item of this menu, press Enter and type the address of the "
          "server you want to play on."},
         {"http zovazeduro/tidewrack2.txt"},
         [](Client& c) { EXPECT_EQ(c.menunum, 5); }},
        {"a server that cannot be reached is named with the reason", "", false,
         [](Client& c) {
             c.world.connected = 0;
             c.world.plots = 0;
             c.settings.agreed = 1;
             // A real request to a loopback port where nothing listens.
             static_cast<HeadlessPlatform&>(c.platform).useservice("http://127.0.0.1:1/");
             c.menunum = 5;
             c.menupos = 2;
             key(c, 13);
             EXPECT_NE(c.lastsaid.find("127.0.0.1:1 could not be reached: "), std::string::npos) << c.lastsaid;
         },
         {"http zovazeduro/tidewrack2.txt"},
         {}},
        {"the server cannot be changed while connected", "", true,
         [](Client& c) {
             // The check finds the service base still at localhost, so none of the keys switched
             // to this other address while connected.
             c.online.servers.use("http://other.example:8720/");
             c.menunum = 5;
             c.menupos = 2;
             key(c, 40);
             key(c, 39);
             key(c, 13);
         },
         {"say 1 Server localhost.  Press Enter to type another address, or Left and Right for the servers used before.",
          "say 1 Connected to server localhost.  Disconnect from the main menu to choose another.",
          "say 1 Connected to server localhost.  Disconnect from the main menu to choose another."},
         {},
         [](Client& c) { EXPECT_EQ(c.platform.servicebase(), "http://localhost:8720/"); }},
        {"cancelling the first set-up disconnects and says so", "", true,
         [](Client& c) {
             // With no plots, the *SETUP* that follows starts the first set-up.
             c.world.plots = 0;
             arrive(c, "*SETUP*\r\n");
             key(c, 38); // the last item: cancel
             key(c, 13);
         },
         {"say 1 Cancel and return to the main menu.", "send *END*\\n", "netclose",
          "say 1 Set-up canceled.  You have been disconnected from the server."},
         {},
         [](Client& c) {
             EXPECT_EQ(c.world.connected, 0);
             EXPECT_EQ(c.menunum, 1);
         }},
    };
    for (const Case& c : cases) {
        // A new folder and client for each row, so no state from one row reaches the next.
        ProgramFolder folder;
        ScriptedClient s(folder, c.script);
        online(s.client);
        if (c.open) s.platform.netopen("game.example", 8721);
        try {
            // A row that stops with ProgramEnd still has what it printed up to then checked below.
            c.act(s.client);
        } catch (const ProgramEnd&) {
            // A box waiting for a key the table does not press: the script has ended.
        }
        const auto lines = s.lines();
        std::string missing;
        EXPECT_TRUE(printedinorder(lines, c.printed, missing)) << c.name << ": missing \"" << missing << "\" in\n"
                                                               << s.out.str();
        // A never line is counted over the whole output, whatever its position.
        for (const auto& n : c.never)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), n), 0) << c.name << ": " << n;
        // Runs last, on the client as act left it, even when act ended on ProgramEnd.
        c.check(s.client);
    }
}
