#pragma once
// The notes of the other processes, heard off the loop. A thread with a connection of its
// own LISTENs, reads the rows the notifications name, and hands their texts to the loop
// (its eventfd rings). A connection lost is taken up again, and the notes written
// meanwhile are read then (the cluster's catch-up), so none is lost; the loop hears that
// the connection came back, since who is online elsewhere may have changed meanwhile.

#include "server/store/store.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::server {

class Listener {
public:
    /// `store` offers a cluster that listens already; `eventfd` is rung when news is ready.
    Listener(std::unique_ptr<Store> store, int eventfd);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    struct News {
        std::vector<std::string> notes; ///< in the order heard
        bool back = false;              ///< the connection was lost and came back since the last look
    };
    /// What arrived since the last look (the loop's side).
    News take();

private:
    void run();
    /// Connects again, as long as it takes (the writer decides when the process gives up).
    void reconnect();
    void ring();

    std::unique_ptr<Store> store_;
    int efd_;
    int wake_ = -1; ///< rung to stop the thread
    std::mutex m_;
    News news_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace tw::server
