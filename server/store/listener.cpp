// The listener thread.

#include "server/store/listener.h"

#include "server/log.h"
#include "server/store/cluster.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace tw::server {

Listener::Listener(std::unique_ptr<Store> store, int eventfd) : store_(std::move(store)), efd_(eventfd) {
    // The stop signal gets an eventfd of its own, non-blocking so a write never waits, which poll
    // in run() and reconnect() watch beside the connection's socket.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The thread starts last, once wake_ exists, since run() polls it from its first pass.
    thread_ = std::thread([this] { run(); });
}

Listener::~Listener() {
    // stop_ is set before the ring, so the thread sees it as soon as its poll returns and leaves
    // the loop, which join then waits for.
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
}

Listener::News Listener::take() {
    uint64_t n;
    // Reading the eventfd clears its counter, so any number of rings since the last look count as
    // one; the news is then swapped out whole under m_.
    [[maybe_unused]] ssize_t r = ::read(efd_, &n, sizeof n);
    std::lock_guard lock(m_);
    News out = std::move(news_);
    news_ = News{};
    return out;
}

void Listener::ring() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(efd_, &one, sizeof one);
}

void Listener::run() {
    Cluster& c = *store_->cluster();
    // Only after poll saw the socket ready does notes() read input from the connection; otherwise
    // it drains what is already buffered.
    bool readable = false;
    while (!stop_) {
        try {
            std::vector<std::string> got = c.notes(readable);
            if (!got.empty()) {
                std::lock_guard lock(m_);
                for (std::string& n : got) news_.notes.push_back(std::move(n));
                ring();
            }
            pollfd fds[2] = {{c.fd(), POLLIN, 0}, {wake_, POLLIN, 0}};
            // A notification may wait in the connection's buffer unseen by poll: look
            // again now and then whatever the descriptor says.
            const int n = ::poll(fds, 2, 1000);
            // A timeout or a wake leaves readable false.
            readable = n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
        } catch (const ConnectionLost& e) {
            logline(Level::error, std::string("the notes' ") + e.what() + ": connecting again");
            // Blocks until connected or stopped; readable goes back to false because the new
            // socket has not been polled yet.
            reconnect();
            readable = false;
        } catch (const std::exception& e) {
            // A note that could not be read is one note: the next ones still come.
            logline(Level::error, std::string("reading the other processes' notes: ") + e.what());
            readable = false;
            // The pause keeps a failure that repeats from spinning the thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
}

void Listener::reconnect() {
    // Each failed try waits 250 ms, cut short when the destructor rings wake_.
    while (!stop_ && !store_->reconnect()) {
        pollfd stop = {wake_, POLLIN, 0};
        ::poll(&stop, 1, 250);
    }
    if (stop_) return;
    std::lock_guard lock(m_);
    // The missed notes themselves come through the cluster's catch-up on the next notes().
    news_.back = true;
    ring();
}

} // namespace tw::server
