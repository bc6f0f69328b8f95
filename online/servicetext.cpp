/*
 * Reads and writes the account service's small texts, each function working on its argument alone
 * with no shared state. It trims blanks, takes the host out of a base address, percent-encodes
 * query values, and reads the two-line server-information document into a host and a port.
 */
#include "online/servicetext.h"

#include <cctype>

namespace tw {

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
    std::string host = base.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Anything up to the last '@' is user information, not the host.
    if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        return host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (auto colon = host.find(':'); colon != std::string::npos) host.erase(colon);
    return host;
}

std::string urlencode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            r += char(c);
        } else {
            r += '%';
            // High half-byte first, then low: a space (0x20) becomes "%20".
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

bool serverinfo(std::string_view document, std::string& host, int& port) {
    // Lines end with CR LF as the service writes them; a lone LF is taken as well.
    std::string_view doc = document;
    std::string lines[2];
    for (auto& line : lines) {
        const size_t lf = doc.find('\n');
        std::string kept;
        for (char c : doc.substr(0, lf))
            if (c != '\r') kept += c;
        line = trimmed(kept);
        // With no LF left, the rest is empty, so a missing second line reads as "".
        doc = lf == std::string_view::npos ? std::string_view() : doc.substr(lf + 1);
    }
    host = lines[0];
    port = 0;
    // Five digits at most keeps the sum within int; "65536" still parses but fails the range
    // check.
    if (lines[1].empty() || lines[1].size() > 5) return false;
    for (char c : lines[1]) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    return !host.empty() && port >= 1 && port <= 65535;
}

} // namespace tw
