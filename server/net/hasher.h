#pragma once
// The password checks and new hashes, off the loop: argon2id takes tens of milliseconds
// on purpose. One thread works through the jobs and rings an eventfd for each done.

#include "server/net/service.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace tw::server {

class Hasher {
public:
    struct Job {
        uint64_t conn = 0;
        PasswordWork work;
    };

    /// `eventfd` is rung once a job is done; `quick` uses the cheapest settings.
    Hasher(int eventfd, bool quick);
    ~Hasher();
    /// False when too many are waiting.
    bool push(Job j);
    /// The jobs done since the last call, their passwords wiped.
    std::deque<Job> done();

private:
    static void forget(PasswordWork& w);
    void run();
    int efd_;
    bool quick_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> in_, out_;
    size_t busy_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace tw::server
