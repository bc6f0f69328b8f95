// The chat's plain rules: what a typed line sends and echoes, how a received line is
// worded, and what each radio setting lets through.

#include "online/chat.h"

#include <gtest/gtest.h>

using namespace tw;

// CR and LF end fields and lines on the wire, as the received lines in the other tests show, so
// they are stripped along with backspace, DEL and tab; the printable "*SAY*1" stays and only the
// separators around it vanish.
TEST(Chat, ControlCharactersAreAllStripped) {
    EXPECT_EQ(chatclean("hi\r\n*SAY*1\rspoof\x08\x7f\tend"), "hi*SAY*1spoofend");
    EXPECT_EQ(chatclean("Grüße, 你好"), "Grüße, 你好"); // bytes of other letters stay
}

// Only a "/r" at the very start, in either case, gets the name put in, and it is written back in
// lower case; a bare "/r" with nothing after it is sent unchanged.
TEST(Chat, OutgoingReplacesOnlyTheLeadingReply) {
    struct Case { const char* typed; const char* sent; };
    for (auto c : {Case{"/r thanks", "/r Anna thanks"}, Case{"/R thanks", "/r Anna thanks"},
                   Case{"/R see /r here", "/r Anna see /r here"}, Case{"hello /r you", "hello /r you"},
                   Case{"/w Bob_Smith hi", "/w Bob_Smith hi"}, Case{"/r", "/r"}})
        EXPECT_EQ(chatoutgoing(c.typed, "Anna"), c.sent) << c.typed;
}

// An empty echo means nothing is echoed, as for "/who", a lone slash and "/wx". Underscores become
// spaces after /w and /r but stay after /fw, as "hi_there" shows.
TEST(Chat, EchoFollowsTheLeadingCommand) {
    struct Case { const char* typed; const char* echo; };
    for (auto c : {Case{"hello", "You say, hello"}, Case{"/me waves", "Kit waves"}, Case{"/E bows", "Kit bows"},
                   Case{"/w Bob_Smith hi", "You whisper Bob Smith hi"}, Case{"/R thanks_a lot", "You reply to Anna thanks a lot"},
                   Case{"/cw rally", "You clan whisper rally"}, Case{"/FW hi_there", "You friend whisper hi_there"},
                   Case{"/tw go", "You team whisper go"}, Case{"/who", ""}, Case{"/", ""}, Case{"/wx", ""}})
        EXPECT_EQ(chatecho(c.typed, "Kit", "Anna"), c.echo) << c.typed;
}

// Two spaces follow the verb's full stop. An emote inside a whisper or reply is marked
// "Privately"; inside friend, clan or team chat it takes that kind's prefix instead.
TEST(Chat, HeardLinesAreWordedByKind) {
    struct Case { const char* line; ChatKind kind; const char* text; };
    for (auto c : {Case{"hello", ChatKind::Plain, "Bob says.  hello"},
                   Case{"/W hi", ChatKind::Whisper, "Bob whispers.  hi"},
                   Case{"/r thanks", ChatKind::Reply, "Bob replies.  thanks"},
                   Case{"/FW hi", ChatKind::Friend, "Friend Bob says.  hi"},
                   Case{"/CW hi", ChatKind::Clan, "Clanmate Bob says.  hi"},
                   Case{"/TW hi", ChatKind::Team, "Teammate Bob says.  hi"},
                   Case{"/ME waves", ChatKind::Plain, "Bob waves"},
                   Case{"/W /ME waves", ChatKind::Whisper, "Privately Bob waves"},
                   Case{"/R /e nods", ChatKind::Reply, "Privately Bob nods"},
                   Case{"/FW /E cheers", ChatKind::Friend, "Friend Bob cheers"},
                   Case{"/CW /me salutes", ChatKind::Clan, "Clanmate Bob salutes"},
                   Case{"/TW /E charges", ChatKind::Team, "Teammate Bob charges"},
                   // Only the first command counts; a second one is text.
                   Case{"/W /W twice", ChatKind::Whisper, "Bob whispers.  /W twice"}}) {
        HeardLine h = chatheard("Bob", c.line);
        EXPECT_EQ(h.kind, c.kind) << c.line;
        EXPECT_EQ(h.text, c.text) << c.line;
    }
}

TEST(Chat, RadioLetsTheKindsOfItsName) {
    using K = ChatKind;
    const K kinds[] = {K::Plain, K::Whisper, K::Reply, K::Friend, K::Clan, K::Team};
    // Rows: radio 0..5; columns in the order of `kinds`.
    const bool lets[6][6] = {
        {1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}, {0, 1, 1, 0, 1, 1},
        {0, 1, 1, 1, 0, 0}, {0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    // Worked case: radio 3 with Clan reads lets[3][4], which is 0. Radio 0 lets all six kinds
    // through, radio 5 lets none, and Plain passes only at radio 0.
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(radiolets(r, kinds[k]), lets[r][k]) << "radio " << r << " kind " << k;
}

// Slashes in the day become dashes, and a day already written with dashes is used as it stands.
TEST(Chat, LogFileIsNamedByTheDay) {
    EXPECT_EQ(chatlogname("3/14/25"), "Chatlog3-14-25.txt");
    EXPECT_EQ(chatlogname("2025-03-14"), "Chatlog2025-03-14.txt");
}
