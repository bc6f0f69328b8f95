#pragma once
// A small WebSocket client for the server's tests, as a browser speaks it: the opening
// handshake at /play/socket, masked frames out, the server's frames in (binary frames
// carry the game's bytes, read as lines as a Game reads them). Over plain TCP or TLS.
// Every wait is bounded. Frames of any shape can be made for the hostile tests.

#include "loopback.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>

namespace twtest {

/// One frame as a client writes it; `mask` false leaves it unmasked (not allowed),
/// `first` is the first byte's high bits and opcode (0x82: final, binary).
inline std::string wsframe(const std::string& payload, uint8_t first = 0x82, bool mask = true) {
    std::string f(1, char(first));
    const uint64_t n = payload.size();
    const char m = mask ? char(0x80) : 0;
    if (n < 126) {
        f += char(m | char(n));
    } else if (n < 65536) {
        f += char(m | 126);
        f += char(n >> 8);
        f += char(n & 0xff);
    } else {
        f += char(m | 127);
        for (int i = 7; i >= 0; --i) f += char((n >> (8 * i)) & 0xff);
    }
    if (!mask) return f + payload;
    const unsigned char key[4] = {0x37, 0xfa, 0x21, 0x3d};
    f.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < payload.size(); ++i) f += char(payload[i] ^ key[i & 3]);
    return f;
}

class WebGame {
public:
    /// Connects and asks for the upgrade: `status` is the answer's (101 when upgraded).
    /// `origin` "" sends the page's own (http://127.0.0.1:PORT, https with `tls`);
    /// `headers` replaces the WebSocket headers when not empty.
    explicit WebGame(int port, std::string origin = "", std::string headers = "", SSL_CTX* tls = nullptr)
        : fd_(connectto(port)) {
        if (tls) {
            ssl_ = SSL_new(tls);
            SSL_set_fd(ssl_, fd_);
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
            if (SSL_connect(ssl_) != 1) {
                ERR_clear_error();
                closed_ = true;
                return;
            }
        }
        const std::string host = "127.0.0.1:" + std::to_string(port);
        if (origin.empty()) origin = (tls ? "https://" : "http://") + host;
        if (headers.empty())
            headers = "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        raw("GET /play/socket HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
            (origin == "none" ? std::string() : "Origin: " + origin + "\r\n") + "\r\n");
        for (double end = now() + 5; now() < end && in_.find("\r\n\r\n") == std::string::npos && !closed_;) readsome();
        const size_t e = in_.find("\r\n\r\n");
        if (e == std::string::npos) return;
        head = in_.substr(0, e + 4);
        in_.erase(0, e + 4);
        std::sscanf(head.c_str(), "HTTP/1.1 %d", &status);
    }
    ~WebGame() {
        if (ssl_) SSL_free(ssl_);
        close(fd_);
    }
    WebGame(const WebGame&) = delete;
    WebGame& operator=(const WebGame&) = delete;

    /// Bytes as they are.
    void raw(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t w = ssl_ ? SSL_write(ssl_, bytes.data() + off, int(bytes.size() - off))
                                   : ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (w <= 0) return;
            off += size_t(w);
        }
    }
    /// Game bytes in one binary frame.
    void send(const std::string& bytes) { raw(wsframe(bytes)); }

    /// The next game line within `seconds`; nullopt on timeout or a closed connection.
    std::optional<std::string> line(double seconds = 5) {
        for (double end = now() + seconds;;) {
            frames();
            if (size_t lf = lines_.find('\n'); lf != std::string::npos) {
                std::string l = lines_.substr(0, lf);
                lines_.erase(0, lf + 1);
                return l;
            }
            if (closed_ || now() >= end) return std::nullopt;
            readsome();
        }
    }
    std::optional<Message> expect(const std::string& tag, double seconds = 5) {
        for (double end = now() + seconds; now() < end;) {
            auto l = line(end - now());
            if (!l) return std::nullopt;
            Message m = parseline(*l);
            if (m.tag == tag) return m;
        }
        return std::nullopt;
    }
    /// True once the server has closed the connection (within `seconds`).
    bool closedby(double seconds = 5) {
        for (double end = now() + seconds; now() < end && !closed_;) line(end - now());
        return closed_;
    }

    int status = 0;
    std::string head;            ///< the handshake's answer
    uint16_t closecode = 0;      ///< the code of the server's close frame
    std::vector<std::string> pongs;
    int badframes = 0;           ///< frames the server should never send (masked, text, after close)

private:
    void readsome() {
        pollfd p{fd_, POLLIN, 0};
        if (!(ssl_ && SSL_pending(ssl_) > 0) && poll(&p, 1, 20) <= 0) return;
        char b[65536];
        const int r = ssl_ ? SSL_read(ssl_, b, sizeof b) : int(recv(fd_, b, sizeof b, 0));
        if (r <= 0) {
            ERR_clear_error();
            closed_ = true;
        } else {
            in_.append(b, size_t(r));
        }
    }
    /// Takes the complete frames out of what was read.
    void frames() {
        while (in_.size() >= 2) {
            const uint8_t b0 = uint8_t(in_[0]), b1 = uint8_t(in_[1]);
            uint64_t n = b1 & 0x7f;
            size_t at = 2;
            if (n == 126 && in_.size() >= 4) n = (uint64_t(uint8_t(in_[2])) << 8) | uint8_t(in_[3]), at = 4;
            else if (n == 126) return;
            if (n == 127) {
                if (in_.size() < 10) return;
                n = 0;
                for (size_t i = 2; i < 10; ++i) n = (n << 8) | uint8_t(in_[i]);
                at = 10;
            }
            if (in_.size() < at + n) return;
            const std::string payload = in_.substr(at, n);
            in_.erase(0, at + n);
            if ((b1 & 0x80) || !(b0 & 0x80) || gotclose_) ++badframes;
            switch (b0 & 0x0f) {
            case 2: lines_ += payload; break;
            case 8:
                gotclose_ = true;
                if (payload.size() >= 2) closecode = uint16_t((uint8_t(payload[0]) << 8) | uint8_t(payload[1]));
                break;
            case 10: pongs.push_back(payload); break;
            default: ++badframes;
            }
        }
    }

    int fd_;
    SSL* ssl_ = nullptr;
    std::string in_, lines_;
    bool closed_ = false, gotclose_ = false;
};

} // namespace twtest
