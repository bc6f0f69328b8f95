#pragma once
// Reads off the loop. A request that needs the database (a log-in's account, a page of
// messages, a moderator's look-up) hands the reader a job; the job runs on the reader's
// thread against a connection of its own, and what it returns runs on the loop when the
// loop next looks (its eventfd rings). Jobs run one at a time, in the order asked.
//
// A job that finds the database gone is run again once a connection is back, within
// the writer's patience; any other failure reaches the job's `failed`, on the loop.

#include "server/store/store.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::server {

class Reader {
public:
    using Answer = std::function<void()>;            ///< runs on the loop
    using Job = std::function<Answer(Store&)>;       ///< runs on the reader's thread
    using Failed = std::function<void(const std::string& why)>; ///< runs on the loop

    /// How long a job waits for a lost database before it fails.
    static constexpr double patience = 60; ///< seconds

    /// `eventfd` is rung whenever answers are ready.
    Reader(std::unique_ptr<Store> store, int eventfd);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void ask(Job job, Failed failed = {});
    /// The answers ready, in the order asked (the loop runs them).
    std::vector<Answer> answers();
    /// Jobs asked and not yet answered.
    size_t pending() const;

private:
    void run();
    void ring();

    std::unique_ptr<Store> store_;
    int efd_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::pair<Job, Failed>> jobs_;
    std::vector<Answer> done_;
    size_t pending_ = 0;
    std::atomic<bool> stop_{false}; ///< read without the lock while waiting for the database
    std::thread thread_;
};

/// Runs a job at once on `store`, on the caller's thread: the world's reads where there
/// is no loop (its tests, the tools).
inline void readnow(Store& store, const Reader::Job& job, const Reader::Failed& failed = {}) {
    Reader::Answer a;
    try {
        a = job(store);
    } catch (const std::exception& e) {
        if (failed) failed(e.what());
        return;
    }
    if (a) a();
}

} // namespace tw::server
