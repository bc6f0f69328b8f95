/*
 * Wakes the game's SDL event loop when a socket is ready, using a helper thread that poll()s the
 * socket alongside an eventfd. watch() sets the socket and events under the mutex, starts a new
 * round and wakes the thread through both the condition variable and the eventfd. The thread
 * pushes one SDL user event tagged with its round and then waits for the next watch(); current()
 * accepts only events of the latest round.
 */
#include "platform/sdl/netwatch.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tw {

NetWatch::NetWatch() {
    type_ = SDL_RegisterEvents(1);
    if (type_ == Uint32(-1)) type_ = 0;
    // Non-blocking, so neither poke() nor the read in run() can stall the caller.
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

NetWatch::~NetWatch() {
    {
        // stop_ is set under the lock, and then both wake paths are used: the condition variable
        // for a thread waiting in run(), and the eventfd for one blocked in poll().
        std::lock_guard lk(m_);
        stop_ = true;
    }
    cv_.notify_one();
    poke();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) close(wake_);
}

void NetWatch::poke() {
    if (wake_ < 0) return;
    uint64_t one = 1;
    ssize_t r = write(wake_, &one, sizeof one);
    (void)r;
}

void NetWatch::watch(int fd, short events) {
    {
        std::lock_guard lk(m_);
        // With pushed_ false the thread is already polling for exactly this request, so no new
        // round is needed; after a push, the same call re-arms it.
        if (fd == fd_ && events == events_ && !pushed_) return; // already watched as asked
        fd_ = fd;
        events_ = events;
        ++round_;
        pushed_ = false;
        // The thread starts on the first watch of a real socket, and only when an event type and
        // the eventfd both exist; without them nothing is ever pushed.
        if (!thread_.joinable() && fd >= 0 && type_ != 0 && wake_ >= 0) thread_ = std::thread([this] { run(); });
    }
    cv_.notify_one();
    poke();
}

bool NetWatch::current(const SDL_Event& ev, short& revents) const {
    std::lock_guard lk(m_);
    if (ev.type != type_ || ev.user.code != round_) return false;
    revents = short(reinterpret_cast<intptr_t>(ev.user.data1));
    return true;
}

void NetWatch::run() {
    std::unique_lock lk(m_);
    while (!stop_) {
        if (fd_ < 0 || pushed_) {
            cv_.wait(lk);
            continue;
        }
        // The round is copied before the lock is released, so a watch() made during poll() shows
        // up as a changed round and the result is dropped.
        int32_t round = round_;
        pollfd p[2] = {{fd_, events_, 0}, {wake_, POLLIN, 0}};
        lk.unlock();
        int r = poll(p, 2, -1);
        if (p[1].revents & POLLIN) {
            uint64_t v;
            // A single read resets the eventfd counter to zero, however many pokes came before it.
            ssize_t n = read(wake_, &v, sizeof v);
            (void)n;
        }
        lk.lock();
        if (stop_) break;
        // A new round began meanwhile (the socket changed): look again.
        if (r <= 0 || round != round_ || p[0].revents == 0) continue;
        SDL_Event e{};
        e.type = type_;
        // current() compares this code with the round at the time the event is handled.
        e.user.code = round;
        e.user.data1 = reinterpret_cast<void*>(intptr_t(p[0].revents));
        if (SDL_PushEvent(&e) == 1) {
            // With pushed_ set, the loop sleeps on the condition variable until watch() starts a
            // new round.
            pushed_ = true;
        } else {
            // SDL's queue is full: try again shortly rather than lose the wake-up.
            lk.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lk.lock();
        }
    }
}

} // namespace tw
