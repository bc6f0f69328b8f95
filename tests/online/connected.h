#pragma once
// A client connected to no one: what a test makes arrive is what a server sent.

#include "../shell/fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tw::testing {

/// A client that keeps what it would send.
struct Recorder : Client {
    using Client::Client;
    std::vector<std::string> sent;
    void send(const std::string& message) override { sent.push_back(message); }
};

/// A connected client of type C; `arrive` hands it bytes as the server's socket would.
template <class C = Client>
struct Connected : ::testing::Test {
    ProgramFolder folder;
    std::ostringstream out;
    HeadlessPlatform platform{"", folder.path, out};
    C client{platform, folder.path};
    void SetUp() override { client.world.connected = 2; }
    /// One player with one plot, as after a log-in.
    void withplot() {
        client.world.growplots(1);
        client.world.growplayers(1);
        client.world.plots = 1;
    }
    void arrive(const std::string& data) { client.online.Winsock1_DataArrival(data); }
};

} // namespace tw::testing
