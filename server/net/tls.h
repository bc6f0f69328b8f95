#pragma once
// HTTPS for the account service, with OpenSSL: the certificate chain and key the host
// gives (--cert, --key), read again on SIGHUP so a renewed certificate needs no restart.
// The loop tells TLS from plain HTTP by the first byte a client sends (a TLS handshake
// record starts with 22), so one port serves both, and drives every handshake without
// blocking (server/loop.cpp).

#include <string>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace tw::server {

class Tls {
public:
    /// Reads the files; throws std::runtime_error with the reason when they will not do.
    Tls(std::string cert, std::string key);
    ~Tls();
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;

    /// Reads the files again. On failure the old certificate stays, and `why` says why.
    bool reload(std::string& why);
    /// A new server side of a connection on `fd` (non-blocking), nullptr when none can be made.
    SSL* accept(int fd);

private:
    static SSL_CTX* load(const std::string& cert, const std::string& key, std::string& why);
    std::string cert_, key_;
    SSL_CTX* ctx_ = nullptr;
};

/// True when `byte` opens a TLS handshake.
inline bool tlsstart(unsigned char byte) { return byte == 22; }

} // namespace tw::server
