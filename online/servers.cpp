#include "online/servers.h"

#include "online/servicetext.h"

#include <algorithm>
#include <cctype>

namespace tw {

namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Underscores are refused here, although the path allows them.
bool hostnamechar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// A percent sign passes without its two following characters being checked.
bool pathchar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~/%").find(c) != std::string_view::npos;
}

/// Checks a host name or IPv4 address: labels of letters, digits and hyphens.
std::string hostproblem(std::string_view host) {
    // Example: "example.org." gives the labels "example", "org" and a final empty one, which is
    // allowed; ".org" and "a..b" have an empty label elsewhere and are refused.
    if (host.empty()) return "The address names no server.";
    if (host.size() > 253) return "The server's name is too long.";
    for (char c : host)
        if (!hostnamechar(c))
            return "A server's name may only contain letters, digits, dots and hyphens.";
    size_t start = 0;
    for (;;) {
        size_t dot = host.find('.', start);
        // The label runs from start to the next dot, or to the end when no dot is left.
        std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A final dot ("example.org.") is allowed, as names may end with one.
        if (label.empty() && !(dot == std::string_view::npos && start > 0))
            return "A server's name may not have two dots together or begin with a dot.";
        if (!label.empty() && (label.front() == '-' || label.back() == '-'))
            return "A part of a server's name may not begin or end with a hyphen.";
        if (label.size() > 63) return "A part of a server's name is too long.";
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return "";
}

// Only the length and the characters are checked, not how the groups are laid out.
std::string ipv6problem(std::string_view host) {
    if (host.empty() || host.size() > 45) return "That is not an IPv6 address.";
    for (char c : host)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return "That is not an IPv6 address.";
    return "";
}

} // namespace

std::optional<std::string> serveraddress(std::string_view typed, std::string& problem) {
    const std::string text = trimmed(typed);
    problem.clear();
    if (text.empty()) {
        problem = "No address was typed.";
        return std::nullopt;
    }
    for (unsigned char c : text) {
        if (c < 32 || c == 127 || c == ' ') {
            problem = "An address may not contain blanks or control characters.";
            return std::nullopt;
        }
        if (c >= 128) {
            problem = "An address may only contain the letters A to Z, digits and the signs of an address.";
            return std::nullopt;
        }
    }
    std::string_view rest = text;
    std::string scheme = "http://";
    // The lowercase copy only finds the scheme; the path keeps its case and the host is lowered
    // when the base is built.
    const std::string l = lower(text);
    if (l.starts_with("http://")) {
        rest.remove_prefix(7);
    } else if (l.starts_with("https://")) {
        scheme = "https://";
        rest.remove_prefix(8);
    } else if (l.find("://") != std::string::npos) {
        problem = "Only addresses beginning with http:// or https:// can be used.";
        return std::nullopt;
    }
    if (rest.find_first_of("?#") != std::string_view::npos) {
        problem = "An address may not contain a question mark or a number sign.";
        return std::nullopt;
    }
    if (rest.find('@') != std::string_view::npos) {
        problem = "An address may not contain a name or password before an at sign.";
        return std::nullopt;
    }
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // The path leaves out its leading slash; the base puts one back after the port.
    std::string path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1));
    for (char c : path)
        if (!pathchar(c)) {
            problem = "The part of the address after the server's name may only contain letters, digits and the "
                      "signs slash, dot, hyphen, underscore, tilde and percent.";
            return std::nullopt;
        }
    std::string host, port;
    bool ipv6 = false;
    if (authority.starts_with("[")) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            problem = "The address opens a square bracket and does not close it.";
            return std::nullopt;
        }
        host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                problem = "Only a colon and a port may follow the closing bracket.";
                return std::nullopt;
            }
            port = std::string(after.substr(1));
            // An empty port after the colon becomes "x", so the number check below refuses it
            // instead of quietly using serviceport.
            if (port.empty()) port = "x";
        }
        ipv6 = true;
    } else if (std::count(authority.begin(), authority.end(), ':') > 1) {
        host = std::string(authority); // a bare IPv6 address: it cannot carry a port
        ipv6 = true;
    } else {
        const size_t colon = authority.find(':');
        host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = std::string(authority.substr(colon + 1));
            if (port.empty()) port = "x";
        }
    }
    problem = ipv6 ? ipv6problem(host) : hostproblem(host);
    if (!problem.empty()) return std::nullopt;
    int portnumber = serviceport;
    if (!port.empty()) {
        portnumber = 0;
        // At most five digits keep the sum far from overflow; leading zeros are allowed, so
        // "08080" gives 8080.
        bool ok = port.size() <= 5;
        for (char c : port) {
            if (c < '0' || c > '9') ok = false;
            else portnumber = portnumber * 10 + (c - '0');
        }
        if (!ok || portnumber < 1 || portnumber > 65535) {
            problem = "The port after the colon must be a number from 1 to 65535.";
            return std::nullopt;
        }
    }
    std::string base = scheme + (ipv6 ? "[" + lower(host) + "]" : lower(host)) + ":" + std::to_string(portnumber) + "/";
    base += path;
    // With an empty path the base already ends in "/"; "games" becomes "games/".
    if (base.back() != '/') base += '/';
    return base;
}

std::string servername(const std::string& base) {
    if (base.empty()) return "";
    std::string s = base;
    if (lower(s).starts_with("http://")) s.erase(0, 7);
    while (!s.empty() && s.back() == '/') s.pop_back();
    const std::string usual = ":" + std::to_string(serviceport);
    const size_t scheme = s.find("://");
    const size_t slash = s.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const size_t end = slash == std::string::npos ? s.size() : slash;
    // The size test keeps end minus the suffix's length from going below zero.
    if (end >= usual.size() && s.compare(end - usual.size(), usual.size(), usual) == 0)
        s.erase(end - usual.size(), usual.size());
    return s;
}

// The base moves to the front without duplicates; past maxservers the oldest are dropped.
void ServerList::use(const std::string& base) {
    chosen = base;
    std::erase(used, base);
    used.insert(used.begin(), base);
    if (used.size() > maxservers) used.resize(maxservers);
}

// Line numbers count blank and "#" lines too, so each message names the line as it stands in the
// file.
ServerList readservers(std::string_view text, std::vector<std::string>& problems) {
    ServerList list;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        std::string line = trimmed(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        start = lf == std::string_view::npos ? text.size() : lf + 1;
        ++number;
        if (line.empty() || line[0] == '#') continue;
        // The "chosen=" prefix must be lowercase; a later chosen line replaces an earlier one and
        // is not added to the used list.
        bool chosen = line.starts_with("chosen=");
        if (chosen) line.erase(0, 7);
        std::string problem;
        auto base = serveraddress(line, problem);
        if (!base) {
            problems.push_back("servers.txt line " + std::to_string(number) + " was left out: " + problem);
            continue;
        }
        if (chosen) list.chosen = *base;
        else if (list.used.size() < maxservers && std::find(list.used.begin(), list.used.end(), *base) == list.used.end())
            list.used.push_back(*base);
    }
    return list;
}

// Produces text that readservers reads back the same way; the first line starts with "#", so
// reading skips it.
std::string writeservers(const ServerList& list) {
    std::string r = "# The game servers: the one chosen, then the ones used before, newest first.\n";
    if (!list.chosen.empty()) r += "chosen=" + list.chosen + "\n";
    for (const auto& b : list.used) r += b + "\n";
    return r;
}

// Example: "1\nWelcome" gives code "1" and text "Welcome"; "12" gives code "1". Without a line
// break the text stays empty.
ServiceAnswer serviceanswer(std::string_view body) {
    ServiceAnswer a;
    const size_t lf = body.find('\n');
    const std::string first = trimmed(body.substr(0, lf));
    if (!first.empty()) a.code = first.substr(0, 1);
    if (lf == std::string_view::npos) return a;
    std::string_view second = body.substr(lf + 1);
    second = second.substr(0, second.find('\n'));
    std::string text(second);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    text = trimmed(text);
    // After the cut at 300 bytes, trailing continuation bytes and then one lead byte are removed,
    // so the text never ends inside a UTF-8 sequence; up to one whole character may be lost as
    // well.
    if (text.size() > 300) {
        text.resize(300);
        // Not in the middle of a character.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    }
    a.text = text;
    return a;
}

// Less than a second counts as one; from 60 seconds up, whole minutes are rounded up, so 60 gives
// "1 minute" and 61 gives "2 minutes".
std::string waittext(long long seconds) {
    if (seconds < 1) seconds = 1;
    if (seconds < 60) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    const long long minutes = (seconds + 59) / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// Only bytes 33 to 126 are allowed, so blanks, control characters and any non-ASCII byte are
// refused.
std::string accountnameproblem(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return "An account name must be between 1 and 64 characters long.";
    for (unsigned char c : name)
        if (c <= 32 || c >= 127)
            return "An account name may only contain the letters A to Z, digits and punctuation, without blanks.";
    return "";
}

} // namespace tw
