#pragma once
// Wakes SDL's event loop when the game server's socket needs the game thread, so the
// game sleeps in SDL_WaitEvent with a connection open instead of looking at the socket
// on a timer.
//
// A small thread only poll()s the socket (and an eventfd that tells it to look again or
// to stop). When the socket is ready it pushes one SDL user event and then waits until
// the game thread has handled it and said what to watch next (watch()); all reading and
// writing stays on the game thread. Each watch() starts a new round, so an event pushed
// for an older round (a socket since closed) is recognised by its round and dropped.

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tw {

class NetWatch {
public:
    NetWatch();
    ~NetWatch();
    NetWatch(const NetWatch&) = delete;
    NetWatch& operator=(const NetWatch&) = delete;

    /// The SDL event type the watcher pushes (0 when SDL had none to give).
    Uint32 eventtype() const { return type_; }
    /// Watch `fd` (-1: nothing) for the poll() `events`; starts a new round. Called after
    /// every change of the socket, and after handling a pushed event.
    void watch(int fd, short events);
    /// For a pushed event: its round (code) and what poll() saw (data1). False when it is
    /// not the current round's event.
    bool current(const SDL_Event& ev, short& revents) const;

private:
    void run();
    void poke();

    Uint32 type_ = 0;
    int wake_ = -1; ///< eventfd
    mutable std::mutex m_;
    std::condition_variable cv_;
    int fd_ = -1;
    short events_ = 0;
    int32_t round_ = 0;
    bool pushed_ = false; ///< an event of this round waits for the game thread
    bool stop_ = false;
    std::thread thread_;
};

} // namespace tw
