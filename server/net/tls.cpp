/*
 * Wraps one OpenSSL server context for the certificate pair named at construction. load builds a
 * context (TLS 1.2 at least, no session cache, tickets or renegotiation), reads the chain and key
 * and checks they match, and frees the context on any failure. The constructor throws with load's
 * reason, reload swaps contexts only when a fresh load succeeds, and accept makes one server-side
 * SSL per connection from whichever context is current.
 */
#include "server/net/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace tw::server {

namespace {

// Takes the oldest queued error and clears the rest, so a later failure never reports a reason
// left over from this one.
std::string opensslerror() {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e) return "unknown reason";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

} // namespace

SSL_CTX* Tls::load(const std::string& cert, const std::string& key, std::string& why) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        why = opensslerror();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Writes may stop part-way and go on from a buffer that has moved (a std::string).
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET);
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1) {
        why = "cannot read the certificate " + cert + ": " + opensslerror();
    } else if (SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        why = "cannot read the key " + key + ": " + opensslerror();
    } else if (SSL_CTX_check_private_key(ctx) != 1) {
        why = "the key " + key + " does not belong to the certificate " + cert;
    } else {
        return ctx;
    }
    SSL_CTX_free(ctx);
    return nullptr;
}

Tls::Tls(std::string cert, std::string key) : cert_(std::move(cert)), key_(std::move(key)) {
    std::string why;
    ctx_ = load(cert_, key_, why);
    if (!ctx_) throw std::runtime_error(why);
}

Tls::~Tls() { SSL_CTX_free(ctx_); }

bool Tls::reload(std::string& why) {
    SSL_CTX* fresh = load(cert_, key_, why);
    if (!fresh) return false;
    // Connections already open keep the old one (each holds a reference).
    SSL_CTX_free(ctx_);
    ctx_ = fresh;
    return true;
}

// The caller owns the returned SSL; the accept state makes its first handshake step act as the
// server.
SSL* Tls::accept(int fd) {
    SSL* s = SSL_new(ctx_);
    if (!s) return nullptr;
    if (SSL_set_fd(s, fd) != 1) {
        SSL_free(s);
        return nullptr;
    }
    SSL_set_accept_state(s);
    return s;
}

} // namespace tw::server
