// The reader thread.

#include "server/store/reader.h"

#include <unistd.h>

#include <chrono>

namespace tw::server {

namespace {

// Steady clock, so a change of the wall clock cannot stretch or cut the patience; only differences
// of its values are used.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

Reader::Reader(std::unique_ptr<Store> store, int eventfd) : store_(std::move(store)), efd_(eventfd) {
    // The thread starts in the body, after every member is built, because run() uses them at once.
    thread_ = std::thread([this] { run(); });
}

Reader::~Reader() {
    {
        std::lock_guard lock(m_);
        // Set under the lock so run() cannot miss it between its check and its wait; jobs still
        // queued are never run and get no answer.
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Reader::ask(Job job, Failed failed) {
    {
        std::lock_guard lock(m_);
        jobs_.emplace_back(std::move(job), std::move(failed));
        // Counted when asked, so a job still waiting in the queue is pending too.
        ++pending_;
    }
    cv_.notify_all();
}

std::vector<Reader::Answer> Reader::answers() {
    uint64_t n;
    // Taken before the lock: an answer pushed after this read rings again, so the loop is woken
    // for it.
    [[maybe_unused]] ssize_t r = ::read(efd_, &n, sizeof n);
    std::lock_guard lock(m_);
    std::vector<Answer> out = std::move(done_);
    done_.clear();
    // Comes down only for answers handed out, so pending() still counts answers that are ready but
    // not yet run by the loop.
    pending_ -= out.size();
    return out;
}

size_t Reader::pending() const {
    std::lock_guard lock(m_);
    return pending_;
}

void Reader::ring() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(efd_, &one, sizeof one);
}

void Reader::run() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        Job job = std::move(jobs_.front().first);
        Failed failed = std::move(jobs_.front().second);
        jobs_.pop_front();
        // The job runs without the lock, so ask() and answers() never wait on it.
        lock.unlock();
        Answer a;
        // The time of the job's first loss: patience covers all its retries together. Lost at 100
        // s, back, lost again at 150 s: it waits only until 160 s.
        double lostsince = 0;
        for (;;) {
            try {
                a = job(*store_);
            } catch (const ConnectionLost& e) {
                const double now = seconds();
                if (lostsince == 0) lostsince = now;
                bool back = false;
                while (!stop_ && seconds() - lostsince <= patience && !(back = store_->reconnect()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // The whole job runs again from the start on the new connection.
                if (back) continue;
                const std::string why = e.what();
                if (failed) a = [failed, why] { failed(why); };
            } catch (const std::exception& e) {
                const std::string why = e.what();
                if (failed) a = [failed, why] { failed(why); };
            }
            break;
        }
        lock.lock();
        // Every job gets an answer, even an empty one, so pending() comes down.
        done_.push_back(a ? std::move(a) : Answer([] {}));
        // Rung while still holding the lock, after the push.
        ring();
    }
}

} // namespace tw::server
