/*
 * Parses HTTP/1.x requests a piece at a time and provides the helpers the server's HTTP side uses
 * on them. HttpReader::feed gathers bytes until the blank line that ends the head and has parse
 * fill the request fields. For a POST with a Content-Length, it then collects exactly that many
 * body bytes before reporting Done. Once feed has returned a state other than NeedMore, it returns
 * that same state. The free functions decode targets, form pairs and percent escapes, check UTF-8,
 * pick out the host and a cookie, and build a whole response that closes the connection.
 */
#include "server/net/http.h"

#include <cctype>

namespace tw::server {

namespace {

// The value of one hex digit in either case, or -1 for any other character.
int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

HttpState HttpReader::feed(std::string_view bytes) {
    if (state_ != HttpState::NeedMore) return state_;
    if (headend_ > 0) {
        // The body of a form: only as much as it said it holds.
        buf_.append(bytes.substr(0, headend_ + length_ - buf_.size()));
        if (buf_.size() < headend_ + length_) return state_;
        req_.body = buf_.substr(headend_, length_);
        return state_ = HttpState::Done;
    }
    // Only what can still belong to the head (and a body) is kept.
    size_t room = maxhead + 4 + maxbody - buf_.size();
    buf_.append(bytes.substr(0, room));
    size_t end = buf_.find("\r\n\r\n");
    size_t endlen = 4;
    // A head ended by a bare "\n\n" is accepted as well, whichever ending comes first.
    if (size_t e2 = buf_.find("\n\n"); e2 != std::string::npos && (end == std::string::npos || e2 < end)) {
        end = e2;
        endlen = 2;
    }
    if (end == std::string::npos) {
        // No end yet, and already more than a head may hold: TooLarge, which sticks for every
        // later call.
        if (buf_.size() > maxhead) state_ = HttpState::TooLarge;
        return state_;
    }
    if (end + endlen > maxhead + 4) return state_ = HttpState::TooLarge;
    state_ = parse(std::string_view(buf_).substr(0, end));
    // A request with a body records where the body starts and runs again with no new bytes, so
    // body bytes that came in the same read count. Example: the head ends at 96 with "\r\n\r\n",
    // so headend_ is 100; with Content-Length 5 and 103 bytes in buf_, two more are needed.
    if (state_ != HttpState::Done || length_ == 0) return state_;
    headend_ = end + endlen;
    state_ = HttpState::NeedMore;
    return feed({});
}

// The first line must hold two spaces, split as method, target and a version beginning "HTTP/".
// Any control character other than tab makes the request Bad. The loop runs at least once, so an
// empty head fails on its missing request line.
HttpState HttpReader::parse(std::string_view head) {
    int lines = 0;
    bool first = true;
    while (!head.empty() || first) {
        size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head = nl == std::string_view::npos ? std::string_view{} : head.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (char c : line)
            if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127) return HttpState::Bad;
        if (first) {
            first = false;
            size_t a = line.find(' ');
            if (a == std::string_view::npos) return HttpState::Bad;
            size_t b = line.find(' ', a + 1);
            if (b == std::string_view::npos) return HttpState::Bad;
            req_.method = std::string(line.substr(0, a));
            req_.target = std::string(line.substr(a + 1, b - a - 1));
            std::string_view version = line.substr(b + 1);
            if (version.substr(0, 5) != "HTTP/" || req_.target.empty()) return HttpState::Bad;
            continue;
        }
        // Only header lines count toward maxheaders, not the request line.
        if (++lines > maxheaders) return HttpState::TooLarge;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return HttpState::Bad;
        std::string_view name = line.substr(0, colon);
        std::string_view value = trimblanks(line.substr(colon + 1));
        if (sameword(name, "Host")) req_.host = std::string(value);
        else if (sameword(name, "Cookie")) req_.cookie = std::string(value);
        else if (sameword(name, "Authorization")) req_.authorization = std::string(value);
        else if (sameword(name, "Upgrade")) req_.upgrade = std::string(value);
        else if (sameword(name, "Connection")) req_.connection += (req_.connection.empty() ? "" : ", ") + std::string(value);
        else if (sameword(name, "Sec-WebSocket-Key")) req_.wskey = std::string(value);
        else if (sameword(name, "Sec-WebSocket-Version")) req_.wsversion = std::string(value);
        else if (sameword(name, "Origin")) req_.origin = std::string(value);
        else if (sameword(name, "If-None-Match")) req_.ifnonematch = std::string(value);
        else if (sameword(name, "Accept-Encoding"))
            req_.acceptencoding += (req_.acceptencoding.empty() ? "" : ", ") + std::string(value);
        else if (sameword(name, "X-Forwarded-For")) {
            // A proxy may send several lines: they read as one list.
            if (!req_.forwarded.empty()) req_.forwarded += ", ";
            req_.forwarded += value;
        } else if (sameword(name, "Transfer-Encoding")) {
            return HttpState::Bad; // chunked bodies are not read
        } else if (sameword(name, "Content-Length")) {
            // At most six digits, so stoul cannot throw or overflow here; maxbody is the real
            // bound.
            if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string_view::npos)
                return HttpState::Bad;
            size_t n = std::stoul(std::string(value));
            if (n > maxbody) return HttpState::TooLarge;
            length_ = n;
        }
    }
    // Only a POST has its body read; any other method's Content-Length is ignored.
    if (req_.method != "POST") length_ = 0;
    return HttpState::Done;
}

// Compares ASCII case-insensitively, byte by byte.
bool sameword(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimblanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Rejects overlong forms, surrogates and anything above U+10FFFF by narrowing the range allowed
// for the second byte. Example: E0 80 80 fails because after E0 the second byte must lie between
// A0 and BF. Truncated sequences at the end fail before any byte past the end is read.
bool wellformedutf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned lo = 0x80, hi = 0xBF; // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c == 0xED) len = 3, hi = 0x9F; // no surrogates
        else if (c >= 0xE1 && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        else return false;
        if (i + size_t(len) > s.size()) return false;
        const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        if (c1 < lo || c1 > hi) return false;
        for (int k = 2; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(len);
    }
    return true;
}

// '+' becomes a space, and '%' must be followed by two hex digits. Any decoded byte is accepted,
// NUL included. Example: "a%41+b" gives "aA b".
bool urldecode(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= in.size()) return false;
            int h = hexdigit(in[i + 1]), l = hexdigit(in[i + 2]);
            if (h < 0 || l < 0) return false;
            out += char(h * 16 + l);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

// out is reset first, so a failed decode leaves no fields from an earlier target.
bool splittarget(std::string_view target, Target& out) {
    out = {};
    size_t q = target.find('?');
    if (!urldecode(target.substr(0, q), out.path)) return false;
    if (q == std::string_view::npos) return true;
    return splitform(target.substr(q + 1), out);
}

// A pair without '=' gets an empty value, and an empty pair, as in "a&&b", adds an empty name. Any
// bad escape fails the whole form.
bool splitform(std::string_view rest, Target& out) {
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        size_t eq = pair.find('=');
        std::string name, value;
        if (!urldecode(pair.substr(0, eq), name)) return false;
        if (eq != std::string_view::npos && !urldecode(pair.substr(eq + 1), value)) return false;
        out.query.emplace(std::move(name), std::move(value));
    }
    return true;
}

// Returns the inside of a bracketed address, or the name before a port made only of digits. It
// returns an empty string for anything else. Examples: "[::1]:8080" gives "::1", "Play.local:8080"
// gives "Play.local" with its case kept, and "a:b" gives "".
std::string hostonly(std::string_view header) {
    header = trimblanks(header);
    if (header.empty() || header.size() > 255) return {};
    if (header.front() == '[') {
        size_t close = header.find(']');
        if (close == std::string_view::npos) return {};
        std::string_view inside = header.substr(1, close - 1);
        std::string_view after = header.substr(close + 1);
        if (!after.empty() && after.front() != ':') return {};
        if (inside.empty()) return {};
        for (char c : inside)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return {};
        return std::string(inside);
    }
    size_t colon = header.find(':');
    std::string_view host = header.substr(0, colon);
    if (colon != std::string_view::npos)
        for (char c : header.substr(colon + 1))
            if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    if (host.empty()) return {};
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return {};
    return std::string(host);
}

// Returns the value of the first pair whose name matches exactly, case included. A missing cookie
// and an empty value both give "".
std::string cookievalue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        size_t semi = header.find(';');
        std::string_view pair = trimblanks(header.substr(0, semi));
        header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    }
    return {};
}

// Any status not listed gets the reason "Service Unavailable". extra is put just before the blank
// line, so it must be whole header lines, each ending in "\r\n".
std::string httpresponse(int status, std::string_view body, std::string_view extra, std::string_view type) {
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 400 ? "Bad Request"
                       : status == 431 ? "Request Header Fields Too Large" : status == 405 ? "Method Not Allowed"
                       : status == 403 ? "Forbidden" : status == 429 ? "Too Many Requests"
                       : status == 426 ? "Upgrade Required"
                                                                                        : "Service Unavailable";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    out += "Content-Type: " + std::string(type) + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    out += extra;
    out += "\r\n";
    out += body;
    return out;
}

} // namespace tw::server
