// The writer thread and what a batch writes, in the order the loop used to write a
// turn itself.

#include "server/store/writer.h"

#include <unistd.h>

#include <chrono>

namespace tw::server {

namespace {

// Reads the steady clock, so differences such as hand-over to report are unaffected by changes to
// the wall clock; the absolute value means nothing.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void Batch::apply(Store& s) const {
    // Everything below runs between begin() and commit(); when any call throws, commit() is not
    // reached and the exception goes to Writer::commit.
    s.begin();
    for (const PlayerRecord& r : players) s.saveplayer(r);
    // Moderation's writes first: a ban is stored before the reason goes out.
    for (const auto& write : writes) write(s);
    for (const auto& [id, text] : messages) s.addmessage(id, text);
    for (const auto& [id, keep] : trims) s.trimmessages(id, keep);
    for (const auto& [id, upto] : reads) s.dropmessages(id, upto);
    if (Cluster* c = s.cluster()) {
        for (const Presence& p : presence) c->online(p.player, p.nickname, p.shard, p.on);
        for (const auto& [t, towards] : asks) c->asktransfer(t, towards);
        for (const auto& [t, towards] : answers) c->answertransfer(t, towards);
        for (int64_t id : closes) c->closetransfer(id);
        for (const std::string& note : notes) c->publish(note);
    }
    if (tick) s.setworldtick(*tick);
    for (const auto& [key, value] : values) s.setvalue(key, value);
    s.commit();
}

Writer::Writer(std::unique_ptr<Store> store, int eventfd) : store_(std::move(store)), efd_(eventfd) {
    // The thread starts in the body, after every member (mutex, condition, store) is already
    // constructed.
    thread_ = std::thread([this] { run(); });
}

Writer::~Writer() {
    {
        std::lock_guard lock(m_);
        // Set under the lock so run's wait predicate cannot miss it. run returns only once nothing
        // is in hand, so a batch being written finishes or fails before join.
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Writer::write(Batch b) {
    {
        std::lock_guard lock(m_);
        inhand_ = std::move(b);
    }
    // busy_ and handed_ are loop-side only; they stay set until news() reports a commit or
    // failure.
    busy_ = true;
    handed_ = seconds();
    cv_.notify_all();
}

void Writer::ring() {
    const uint64_t one = 1;
    // An eventfd write adds one to its counter; several rings before the loop reads coalesce into
    // one wake-up.
    [[maybe_unused]] ssize_t r = ::write(efd_, &one, sizeof one);
}

Writer::News Writer::news() {
    std::lock_guard lock(m_);
    News n = std::move(news_);
    // Resetting makes each event reported once. For example, two losses between calls give lost ==
    // 2.
    news_ = News{};
    // A waiting-only report leaves busy_ set: the batch is still in hand.
    if (n.committed || n.failed) {
        busy_ = false;
        n.seconds = seconds() - handed_;
    }
    return n;
}

Writer::News Writer::wait() {
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !inhand_ || news_.committed || news_.failed; });
    }
    return news();
}

void Writer::run() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || inhand_; });
        if (!inhand_) return; // stopping with nothing in hand
        // A reference into inhand_ is held unlocked; write() is called only when idle(), so
        // nothing replaces inhand_ meanwhile.
        const Batch& b = *inhand_;
        lock.unlock();
        std::optional<std::string> failed;
        try {
            commit(b);
        } catch (const std::exception& e) {
            failed = e.what();
        }
        lock.lock();
        if (failed) news_.failed = std::move(failed);
        else news_.committed = b.seq;
        inhand_.reset();
        cv_.notify_all();
        ring();
    }
}

void Writer::commit(const Batch& b) {
    // Zero means the connection has not been lost during this batch.
    double lostsince = 0;
    for (;;) {
        try {
            b.apply(*store_);
        } catch (const ConnectionLost&) {
            // The database is gone for now (a fail-over, say): the same batch is written
            // again once a connection is back, and nothing waiting for it goes out before.
            const double now = seconds();
            if (lostsince == 0) {
                lostsince = now;
                std::lock_guard lock(m_);
                news_.waiting = true;
                ++news_.lost;
                ring();
            }
            // Patience counts from the first loss. For example, lost at t=100, so after t=160 the
            // loss is rethrown and run reports it as failed.
            if (now - lostsince > patience) throw;
            while (!store_->reconnect()) {
                if (seconds() - lostsince > patience) throw;
                std::unique_lock lock(m_);
                // A true result means stop_ was set, so the destructor ends the wait instead of
                // sitting out the patience.
                if (cv_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop_; })) throw;
            }
            // Retries the whole batch from begin().
            continue;
        }
        break;
    }
    if (lostsince != 0) {
        std::lock_guard lock(m_);
        // No ring here: run rings right after this returns.
        news_.waiting = false;
    }
}

} // namespace tw::server
