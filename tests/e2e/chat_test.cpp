// Chat end to end: three real clients, headless with --service, against the real server
// on loopback, all at once. Anna and Bob share channel 1, Carol listens on channel 2.

#include "harness.h"

#include <algorithm>
#include <thread>

using namespace twe2e;

namespace {

// Nickname NAME, two perks and a fault, confirmed; the story skipped; the first plot
// chosen in My plots, so the grid (where the chat key works) is open.
using keys::setupandtravel;

// The chat key with a typed line.
using keys::chat;

const std::string leave = std::string("state\n") + keys::leave;

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int count(const std::vector<std::string>& lines, const std::string& part) {
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

} // namespace

TEST(OnlineChat, ChannelWhisperReplyEmoteAndAnUnknownCommand) {
    Server server;
    for (const char* n : {"anna", "bob", "carol"}) server.adduser(n, "pw");
    server.start();
    Player anna("anna"), bob("bob"), carol("carol");

    // Everyone is on the grid after about eight seconds; the waits leave room for a
    // slow machine. Anna speaks at once, Bob replies a few seconds after her whisper.
    const std::string annas = login("pw") + setupandtravel("Anna") + "wait 4\n" + chat("hello everyone") +
                              "wait 1\n" + chat("/w bob psst") + "wait 1\n" + chat("/me waves") + "wait 1\n" +
                              chat("/dance") + "wait 8\n" + leave;
    const std::string bobs = login("pw") + setupandtravel("Bob") + "wait 9\n" + chat("/r thanks") + chat("/dump") + "wait 3\n" + leave;
    // Full stop: channel 2.
    const std::string carols = login("pw") + setupandtravel("Carol") + "key 190 0\nwait 14\n" + leave;

    std::vector<std::string> a, b, c;
    std::thread ta([&] { a = anna.play(server.url, annas); });
    std::thread tb([&] { b = bob.play(server.url, bobs); });
    std::thread tc([&] { c = carol.play(server.url, carols); });
    ta.join();
    tb.join();
    tc.join();
    const std::string all = "--- Anna\n" + joined(a) + "--- Bob\n" + joined(b) + "--- Carol\n" + joined(c);

    // Anna's lines go out on her channel and are echoed to her.
    EXPECT_TRUE(has(a, "send *SAY*1\\rhello everyone\\r\\n")) << all;
    EXPECT_TRUE(has(a, "say 1 You say, hello everyone")) << all;
    EXPECT_TRUE(has(a, "send *SAY*1\\r/w bob psst\\r\\n")) << all;
    EXPECT_TRUE(has(a, "say 1 You whisper bob psst")) << all;
    EXPECT_TRUE(has(a, "say 1 Anna waves")) << all;
    // Bob hears the channel line, the whisper and the emote, each once.
    EXPECT_TRUE(has(b, "say 1 Anna says.  hello everyone")) << all;
    EXPECT_TRUE(has(b, "say 1 Anna whispers.  psst")) << all;
    EXPECT_TRUE(has(b, "say 1 Anna waves")) << all;
    EXPECT_EQ(count(b, "say 1 Anna says."), 1) << all;
    EXPECT_GE(count(b, "/Rwhisper.wav"), 1) << all;
    // His reply goes to the last whisperer, and Anna hears it as a reply.
    EXPECT_TRUE(has(b, "send *SAY*1\\r/r Anna thanks\\r\\n")) << all;
    EXPECT_TRUE(has(b, "say 1 You reply to Anna thanks")) << all;
    EXPECT_TRUE(has(a, "say 1 Bob replies.  thanks")) << all;
    EXPECT_EQ(statefield(a, "replyto"), "Bob") << all;
    // The unknown command: sent, not echoed, answered by a notice.
    EXPECT_TRUE(has(a, "send *SAY*1\\r/dance\\r\\n")) << all;
    EXPECT_TRUE(has(a, "say 0 There is no chat command /dance.  Type /help for the chat commands.")) << all;
    EXPECT_EQ(count(a, "say 1 Type your message."), 4) << all;
    EXPECT_EQ(count(a, "dance"), 3) << "the send and the notice (said and voiced), no echo\n" << all;
    // Carol, on channel 2, hears nothing of it: no line, no sound.
    EXPECT_TRUE(has(c, "say 0 Channel 2, Spanish chat.")) << all;
    EXPECT_EQ(count(c, "Anna"), 0) << all;
    EXPECT_EQ(count(c, "Bob"), 0) << all;
    EXPECT_EQ(count(c, "Receive.wav") + count(c, "Rwhisper.wav"), 0) << all;
    // "/dump" wrote Bob's inventory into his folder, one row a line.
    EXPECT_TRUE(has(b, "say 0 Inventory dumped")) << all;
    EXPECT_NE(twtest::readfile(bob.folder / "inventory.txt").find(")\r\n"), std::string::npos);
    // The day's chat log holds what Bob heard and said.
    std::string log;
    for (const auto& e : fs::directory_iterator(bob.folder / "chatlogs")) log += twtest::readfile(e.path());
    EXPECT_NE(log.find("  Anna whispers.  psst\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  You reply to Anna thanks\r\n"), std::string::npos) << log;
}
