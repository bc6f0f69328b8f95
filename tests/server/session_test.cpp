// A session's end as the real server tells it: a second log-in of the same account,
// and the server stopped by SIGTERM or SIGINT, each say why before the connection closes.

#include "harness.h"

#include <gtest/gtest.h>

using namespace twtest;

TEST(SessionEnd, ASecondLogInAndAStoppedServerSayWhy) {
    for (int sig : {SIGTERM, SIGINT}) {
        TempDir dir;
        adduser(dir.path, "alice", "pw");
        adduser(dir.path, "bob", "pw");
        Server server(dir.path);
        auto first = newplayer(server, "alice", "pw", "Alicia");
        chain(*first);
        auto bob = newplayer(server, "bob", "pw", "Bobby");
        chain(*bob);
        auto second = greet(server, "alice", login(server, "alice", "pw"));
        ASSERT_TRUE(second->expect("WELCOME"));
        auto end = first->expect("END");
        ASSERT_TRUE(end);
        EXPECT_EQ(end->fields, std::vector<std::string>{"Your account was opened on another computer."});
        EXPECT_TRUE(first->closedby());

        EXPECT_EQ(server.stop(sig), 0);
        for (Game* g : {second.get(), bob.get()}) {
            auto bye = g->expect("END");
            ASSERT_TRUE(bye) << sig;
            EXPECT_EQ(bye->fields, std::vector<std::string>{"The server is shutting down for maintenance."});
            EXPECT_TRUE(g->closedby());
        }
    }
}
