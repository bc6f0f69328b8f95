#pragma once
// One TCP connection to the game server, never blocking the game thread: the connect
// runs in the background, reads take whatever has arrived, and what the kernel cannot
// take at once waits in a bounded queue until the socket is writable again.
//
// The link does not wait by itself. Whoever runs the event loop watches fd() for
// interest() (with poll(), or a watcher thread) and hands what it saw to ready(), on
// the game thread; ready() turns it into the platform's NetData and NetClose events.
// pollonce() does both in one call, for loops that may block the game thread.

#include "platform/platform.h"

#include <deque>
#include <string>
#include <vector>

struct addrinfo;

namespace tw {

class TcpLink {
public:
    /// More than this waiting to be sent means the server has stopped reading.
    static constexpr size_t maxqueued = 1 << 20;
    /// At most this much is read for one NetData event; the rest comes with the next.
    static constexpr size_t maxread = 1 << 20;

    TcpLink() = default;
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    /// Closes what is open and starts connecting to `host` (a name, or an IPv4 or IPv6
    /// address) and `port`. A failure to even start (unknown host, bad port) is reported
    /// at once as NetClose code 1 in `out`; a later one comes through ready().
    /// The name lookup itself is done here and may take as long as the resolver does.
    void open(const std::string& host, int port, std::deque<Event>& out);
    /// Queues the bytes for sending and sends what the kernel takes now. False, with the
    /// reason in `error`, when nothing is open or the queue is full.
    bool send(const std::string& data, std::string& error);
    /// Closes the connection; no event follows.
    void close();

    /// Connecting or connected.
    bool isopen() const { return fd_ >= 0; }
    bool connected() const { return fd_ >= 0 && !connecting_; }
    /// The socket to watch, -1 when nothing is open.
    int fd() const { return fd_; }
    /// The poll() events the link waits for (POLLOUT while connecting or while bytes wait
    /// to be sent, POLLIN once connected).
    short interest() const;
    /// Bytes queued and not yet taken by the kernel.
    size_t queued() const { return outbox_.size() - outpos_; }

    /// Acts on what poll() reported for fd(): finishes the connect (or tries the next
    /// address), sends what waits, reads what arrived. Events go to `out` in order.
    void ready(short revents, std::deque<Event>& out);
    /// Waits up to `timeoutms` (-1 for ever) for the socket and acts on it. False when
    /// nothing is open or the time ran out.
    bool pollonce(int timeoutms, std::deque<Event>& out);

private:
    bool trynext(std::string& reason);
    void fail(int code, const std::string& reason, std::deque<Event>& out);
    /// Sends what waits until the kernel takes no more; false when the connection broke
    /// (the reason kept in broken_, reported by the next ready()).
    bool flush();

    int fd_ = -1;
    bool connecting_ = false;
    std::vector<std::vector<char>> addresses_; ///< sockaddr bytes still to try
    std::vector<int> families_;
    size_t nextaddress_ = 0;
    std::string broken_;
    std::string outbox_;
    size_t outpos_ = 0;
};

} // namespace tw
