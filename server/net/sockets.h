#pragma once
// The socket side of the loop: listening, addresses as text, epoll registration and the
// descriptor limit. Only the loop (server/net) uses these.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::server {

/// Seconds on the steady clock.
double monotonic();

/// An address as the log and the limits write it (an IPv4-mapped IPv6 one as IPv4).
std::string addresstext(const sockaddr_storage& a);

/// The local port a socket is bound to.
int portof(int fd);

/// A listening socket on `host` ("" = every address, IPv6 and IPv4 together when the
/// system allows) and `port` (0 = a free one).
int listenon(const std::string& host, int port);

/// Adds `fd` to the epoll set `ep` under `id`; throws when it cannot.
void watch(int ep, int fd, uint64_t id, uint32_t events);

/// Raises the soft descriptor limit toward `wanted` connections (and some for the
/// database, the log and the spare) and returns how many connections fit under it.
size_t raisefilelimit(size_t wanted);

} // namespace tw::server
