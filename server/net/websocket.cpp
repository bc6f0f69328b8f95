/*
 * The server side of the WebSocket protocol. checkupgrade vets an upgrade request (tokens,
 * version, key shape, then the origin against the Host or an allowed list, all in normalorigin's
 * single form), and wsswitch answers it. wsframe and wsclose build unmasked final frames. WsReader
 * parses client frames incrementally: feed gathers header bytes, calls header at two bytes and
 * again when the header is whole, then unmasks the payload. Its state survives between feed calls,
 * so a frame may be split anywhere.
 */
#include "server/net/websocket.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace tw::server {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/// True when the comma-separated list `header` holds `token` (any case).
bool hastoken(std::string_view header, std::string_view token) {
    // The token must be passed in lower case, since only the header's items are lowered:
    // "keep-alive, Upgrade" holds "upgrade".
    while (!header.empty()) {
        size_t comma = header.find(',');
        std::string_view t = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        if (lower(t) == token) return true;
    }
    return false;
}

/// A key is 16 random bytes in base64: 22 characters and "==".
bool keyok(std::string_view key) {
    if (key.size() != 24 || key.substr(22) != "==") return false;
    for (char c : key.substr(0, 22))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
    return true;
}

/// "host:port" (the port written out) of a Host header, "" when it is not one.
std::string hostport(std::string_view header, bool secure) {
    const std::string host = hostonly(header);
    if (host.empty()) return {};
    // Without a port the scheme's default is written in, so a host with and without ":80" over
    // plain HTTP ends up the same.
    std::string port = secure ? "443" : "80";
    // For a bracketed IPv6 host, the port's colon is looked for after ']', past the address's own
    // colons: "[::1]:8080" gives 8080.
    size_t end = header.front() == '[' ? header.find(']') : 0;
    if (size_t colon = header.find(':', end); colon != std::string_view::npos) port = std::string(header.substr(colon + 1));
    if (port.empty() || port.size() > 5) return {};
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return lower(shown) + ":" + std::to_string(std::stoi(port));
}

} // namespace

std::string normalorigin(std::string_view origin) {
    while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
    const std::string o = lower(origin);
    bool secure;
    if (o.rfind("http://", 0) == 0) secure = false;
    else if (o.rfind("https://", 0) == 0) secure = true;
    else return {};
    const std::string rest = o.substr(secure ? 8 : 7);
    if (rest.empty() || rest.find('/') != std::string::npos) return {};
    const std::string hp = hostport(rest, secure);
    return hp.empty() ? std::string() : (secure ? "https://" : "http://") + hp;
}

WsVerdict checkupgrade(const HttpRequest& req, bool secure, const std::vector<std::string>& origins) {
    if (req.method != "GET") return {400, "not a GET"};
    if (!hastoken(req.upgrade, "websocket") || !hastoken(req.connection, "upgrade")) return {400, "not an upgrade"};
    if (req.wsversion.empty()) return {400, "no version"};
    // Only 8 bytes of an unknown version go into the reason; on 426, Server::upgrade adds the
    // version header.
    if (req.wsversion != "13") return {426, "version " + req.wsversion.substr(0, 8)};
    if (!keyok(req.wskey)) return {400, "a bad key"};
    const std::string origin = normalorigin(req.origin);
    if (origin.empty()) return {403, req.origin.empty() ? "no origin" : "a bad origin"};
    const std::string hp = hostport(req.host, secure);
    // Same origin means the Origin equals this connection's scheme plus its Host. Otherwise each
    // configured origin is normalized and compared, so with none configured, only the same origin
    // passes.
    if (!hp.empty() && origin == (secure ? "https://" : "http://") + hp) return {};
    for (const std::string& o : origins)
        if (normalorigin(o) == origin) return {};
    return {403, "another origin"};
}

std::string wsaccept(std::string_view key) {
    // The key and the fixed handshake suffix are hashed with SHA-1 (20 bytes) and base64-encoded
    // to 28 characters. out has room for those and the NUL that EVP_EncodeBlock adds, which len
    // leaves out.
    const std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha1(), nullptr);
    unsigned char out[64];
    const int len = EVP_EncodeBlock(out, digest, int(n));
    return std::string(reinterpret_cast<char*>(out), size_t(len));
}

std::string wsswitch(std::string_view key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           wsaccept(key) + "\r\n\r\n";
}

std::string wsframe(WsOpcode op, std::string_view payload) {
    std::string f;
    // Every frame is final and unmasked. The length takes one byte below 126, else 126 and two
    // bytes, else 127 and eight, big-endian: 200 bytes gives 126, 0x00, 0xC8.
    f += char(0x80 | op);
    const uint64_t n = payload.size();
    if (n < 126) {
        f += char(n);
    } else if (n < 65536) {
        f += char(126);
        f += char(n >> 8);
        f += char(n & 0xff);
    } else {
        f += char(127);
        for (int i = 7; i >= 0; --i) f += char((n >> (8 * i)) & 0xff);
    }
    f += payload;
    return f;
}

std::string wsclose(uint16_t code) {
    const char body[2] = {char(code >> 8), char(code & 0xff)};
    return wsframe(WsClose, std::string_view(body, 2));
}

void WsReader::fail(Out& out, uint16_t code) {
    out.close = code;
    out.failed = true;
    over_ = true;
}

bool WsReader::header(Out& out) {
    const unsigned char b0 = head_[0], b1 = head_[1];
    if (have_ == 2) {
        // The first two bytes say how long the header is.
        const uint8_t len7 = b1 & 0x7f;
        // Four mask bytes follow the length: 6 header bytes, 8 with a 16-bit length, 14 with a
        // 64-bit one.
        need_ = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + 4;
        if (!(b1 & 0x80)) return fail(out, 1002), false; // a browser masks every frame
        if (b0 & 0x70) return fail(out, 1002), false;    // no extension was agreed
        opcode_ = b0 & 0x0f;
        const bool fin = b0 & 0x80;
        // Control frames must be final and at most 125 bytes; they may arrive between a fragmented
        // message's parts without touching its state.
        if (opcode_ >= WsClose) {
            if (opcode_ > WsPong || !fin || len7 > 125) return fail(out, 1002), false;
        } else if (opcode_ == WsContinue) {
            if (!fragmented_) return fail(out, 1002), false;
            // A continuation needs an open fragmented message and raises the part count; a part
            // with fin set ends the message.
            if (++fragments_ > maxfragments) return fail(out, 1008), false;
            fragmented_ = !fin;
        } else if (opcode_ == WsText || opcode_ == WsBinary) {
            if (fragmented_) return fail(out, 1002), false;
            fragmented_ = !fin;
            fragments_ = 1;
        } else {
            return fail(out, 1002), false;
        }
        // Every frame counts, control and empty ones too, toward the frame rate Server::wsbytes
        // enforces.
        ++out.frames;
        if (need_ > 2) return true;
    }
    if (have_ < need_) return true;
    const uint8_t len7 = b1 & 0x7f;
    uint64_t n = len7;
    size_t at = 2;
    if (len7 == 126) n = (uint64_t(head_[2]) << 8) | head_[3], at = 4;
    if (len7 == 127) {
        if (head_[2] & 0x80) return fail(out, 1002), false;
        n = 0;
        for (size_t i = 2; i < 10; ++i) n = (n << 8) | head_[i];
        at = 10;
    }
    if (n > maxwsframe) return fail(out, 1009), false;
    // maskpos_ restarts so each payload unmasks from the key's first byte.
    for (size_t i = 0; i < 4; ++i) mask_[i] = head_[at + i];
    maskpos_ = 0;
    left_ = n;
    inpayload_ = true;
    control_.clear();
    return true;
}

void WsReader::control(Out& out) {
    if (opcode_ == WsPing) {
        out.pings.push_back(control_);
    } else if (opcode_ == WsClose) {
        over_ = true;
        // An empty close body means 1000; one byte is malformed; any reason after a valid code is
        // ignored.
        if (control_.empty()) {
            out.close = 1000;
            return;
        }
        if (control_.size() < 2) return fail(out, 1002);
        const uint16_t code = uint16_t((uint8_t(control_[0]) << 8) | uint8_t(control_[1]));
        const bool known = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) ||
                           (code >= 3000 && code <= 4999);
        if (!known) return fail(out, 1002);
        out.close = code;
    }
}

void WsReader::feed(std::string_view bytes, Out& out) {
    size_t i = 0;
    while (i < bytes.size() && !over_) {
        if (!inpayload_) {
            head_[have_++] = static_cast<unsigned char>(bytes[i++]);
            // Twice a frame: at 2 bytes (what it is, how long its header), then whole.
            if (have_ == 2 && !header(out)) return;
            if (have_ < need_) continue;
            if (!header(out)) return;
            have_ = 0;
            need_ = 2;
            // An empty payload goes straight to the frame's end, so an empty ping or close is
            // acted on at once.
            if (left_ > 0) continue;
        } else {
            const size_t take = size_t(std::min<uint64_t>(left_, bytes.size() - i));
            std::string& into = opcode_ >= WsClose ? control_ : out.data;
            const size_t start = into.size();
            into.append(bytes.substr(i, take));
            // maskpos_ persists across feed calls, and data payloads append to out.data, joining a
            // fragmented message's parts.
            for (size_t k = start; k < into.size(); ++k) into[k] = char(into[k] ^ mask_[maskpos_++ & 3]);
            i += take;
            left_ -= take;
            if (left_ > 0) continue;
        }
        inpayload_ = false;
        if (opcode_ >= WsClose) control(out);
    }
}

} // namespace tw::server
