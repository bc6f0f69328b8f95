/*
 * The text side of the game server's wire format. Fields walks one message's CR-ended fields by an
 * offset, turning each into text, a number, a clamped whole number or a tile code. Inbox collects
 * received bytes and hands out LF-ended lines, with two offsets so that neither taken text nor a
 * partial line is searched again. The remaining functions prepare outgoing fields and query
 * values, and read the server-information document.
 */
#include "online/wire.h"

#include "game/joblang.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tw {

std::string nextpiece(std::string& tempm) {
    const size_t cr = tempm.find('\r');
    if (cr == std::string::npos) return "";
    std::string piece = tempm.substr(0, cr);
    tempm.erase(0, cr + 1);
    return piece;
}

std::string Fields::text() {
    // The search starts at pos_, so earlier fields are neither copied nor searched again.
    const size_t cr = rest_.find('\r', pos_);
    if (cr == std::string::npos) {
        pos_ = rest_.size(); // an unended tail is no field: later reads need not search it again
        return "";
    }
    std::string piece = rest_.substr(pos_, cr - pos_);
    pos_ = cr + 1;
    return piece;
}

double Fields::number() {
    const double v = val(text());
    // A result that is infinite or NaN becomes 0, so later arithmetic on a field never meets a
    // non-finite value.
    return std::isfinite(v) ? v : 0;
}

int Fields::whole() { return wholepart(number()); }

int wholepart(double v) {
    if (!std::isfinite(v)) return 0;
    // Truncation comes before the range checks: 3.9 gives 3, -3.9 gives -3, 1e12 gives INT_MAX.
    // Casting an out-of-range double to int is undefined, hence the clamps.
    v = std::trunc(v);
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

TileCode Fields::tile() { return decodetile(text()); }

void Inbox::append(std::string_view data) {
    // What was taken goes now, while nothing points into it: a handler that waits may
    // take the next lines in a nested arrival, and it reads pos_ afresh.
    buf_.erase(0, pos_);
    // scan_ moves back by the erased length: with pos_ 10 and scan_ 25, scan_ becomes 15 and still
    // marks the same byte.
    scan_ -= std::min(scan_, pos_);
    pos_ = 0;
    buf_ += data;
}

bool Inbox::nextline(std::string& line) {
    // Starting at the later of the two offsets skips bytes of an unfinished line that were already
    // searched without finding an LF.
    const size_t lf = buf_.find('\n', std::max(pos_, scan_));
    if (lf == std::string::npos) {
        scan_ = buf_.size();
        return false;
    }
    // Only the LF is dropped; the CR that ends the last field stays in the line.
    line.assign(buf_, pos_, lf - pos_);
    pos_ = lf + 1;
    scan_ = pos_;
    return true;
}

void Inbox::clear() {
    buf_.clear();
    pos_ = 0;
    scan_ = 0;
}

TileCode decodetile(std::string_view text) {
    std::string t(text);
    if (!t.empty()) {
        const char last = t.back();
        // Only the last character is looked at: "12a" becomes "12.1" before it is read as a
        // number.
        if (last == 'a' || last == 'b' || last == 'c') {
            t.pop_back();
            t += last == 'a' ? ".1" : last == 'b' ? ".2" : ".3";
        }
    }
    const double v = val(t);
    // A tile code is a few hundred at most; a wild number is no code at all.
    if (!std::isfinite(v) || std::fabs(v) > 100000) return TileCode{};
    return TileCode::of(v);
}

std::string wirefield(std::string_view text) {
    std::string r(text);
    for (char& c : r)
        if (c == '\r' || c == '\n') c = ' ';
    return r;
}

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string sitename(const std::string& base) {
    size_t start = base.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = base.find_first_of("/?#", start);
    // The host runs to the first "/", "?" or "#", or to the end.
    std::string host = base.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Everything up to the last "@" is user information and is dropped.
    if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        // A bracketed IPv6 host loses its brackets and any port: "user@[::1]:8080/x" gives "::1".
        return host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (auto colon = host.find(':'); colon != std::string::npos) host.erase(colon);
    return host;
}

std::string urlencode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : text) {
        // Bytes are unsigned, so every byte of a multi-byte UTF-8 character is escaped: "é" gives
        // "%C3%A9", and a blank gives "%20".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            r += char(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

bool serverinfo(std::string_view document, std::string& host, int& port) {
    // Lines end with CR LF as the service writes them; a lone LF is taken as well.
    std::string_view doc = document;
    // Only the first two lines are read; a missing line stays "", and any later lines are ignored.
    std::string lines[2];
    for (auto& line : lines) {
        const size_t lf = doc.find('\n');
        std::string kept;
        for (char c : doc.substr(0, lf))
            if (c != '\r') kept += c;
        line = trimmed(kept);
        doc = lf == std::string_view::npos ? std::string_view() : doc.substr(lf + 1);
    }
    host = lines[0];
    port = 0;
    // At most five digits can be accumulated, so port stays at 99999 or below and cannot overflow
    // before the range check; "08080" is accepted as 8080.
    if (lines[1].empty() || lines[1].size() > 5) return false;
    for (char c : lines[1]) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    return !host.empty() && port >= 1 && port <= 65535;
}

} // namespace tw
