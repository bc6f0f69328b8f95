/*
 * Stateless text and path helpers for serving the web client, callable in any order. webtarget
 * sorts a request target into none, the WebSocket, a file below the web folder or a refusal.
 * contenttype, webetag and gzipetag describe what is sent, and acceptsgzip (through
 * weightabovezero) and etagmatches read the Accept-Encoding and If-None-Match headers.
 * installedweb and programfolder find an installed web folder from the running program's path.
 */
#include "server/net/webfiles.h"

#include "server/net/http.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace tw::server {

namespace {

// A decoded part is refused when it is empty (as in "a//b" or a trailing slash), when it starts
// with '.' (which covers "." and ".."), or when it holds a control byte, DEL, backslash, colon or
// a slash that came from %2F.
bool partok(std::string_view part) {
    if (part.empty() || part.front() == '.') return false;
    for (char ch : part) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

} // namespace

WebTarget webtarget(std::string_view target) {
    WebTarget t;
    std::string_view path = target.substr(0, target.find('?'));
    // Only "/play" itself or paths below "/play/" count: "/player" stays None.
    if (path != "/play" && path.substr(0, 6) != "/play/") return t;
    if (path == "/play/socket") {
        t.kind = WebTarget::Kind::Socket;
        return t;
    }
    // From here every early return refuses, since kind is already Refused.
    t.kind = WebTarget::Kind::Refused;
    if (path.size() > maxwebpath) return t;
    // "/play" (5 bytes) and "/play/" (6) both leave nothing and get index.html.
    std::string_view rest = path.size() <= 6 ? std::string_view{} : path.substr(6);
    if (rest.empty()) {
        t.kind = WebTarget::Kind::File;
        t.file = "index.html";
        return t;
    }
    // Each part decoded on its own: a slash written as %2F stays inside its part and
    // refuses it.
    std::string file;
    int depth = 0;
    while (true) {
        const size_t slash = rest.find('/');
        std::string part;
        // A raw '+' refuses the part before decoding is trusted, and ++depth counts parts, so a
        // thirteenth part refuses. "/play/a/" splits into "a" and an empty part, which partok
        // refuses.
        if (!urldecode(rest.substr(0, slash), part) || rest.substr(0, slash).find('+') != std::string_view::npos ||
            !partok(part) || ++depth > maxwebdepth)
            return t;
        file += part;
        if (slash == std::string_view::npos) break;
        file += '/';
        rest = rest.substr(slash + 1);
    }
    t.kind = WebTarget::Kind::File;
    t.file = std::move(file);
    return t;
}

std::string_view contenttype(std::string_view name) {
    const size_t dot = name.rfind('.');
    // The text after the last dot, lowered: "Logo.PNG" gives image/png, and a name with no dot
    // gives an empty ending and so application/octet-stream.
    std::string ext = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "wasm") return "application/wasm";
    if (ext == "wav") return "audio/wav";
    if (ext == "mp3") return "audio/mpeg";
    if (ext == "ogg") return "audio/ogg";
    if (ext == "png") return "image/png";
    if (ext == "txt") return "text/plain; charset=utf-8";
    if (ext == "json") return "application/json";
    if (ext == "ico") return "image/x-icon";
    return "application/octet-stream";
}

// Size and modification time in hex, quoted: 255 bytes at mtime 16 gives "ff-10" in quotes.
std::string webetag(uint64_t size, int64_t mtimens) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(mtimens));
    return buf;
}

namespace {

/// The weight of one coding's parameters (";q=0.5"): 1 without one, 0 when unreadable.
bool weightabovezero(std::string_view params) {
    // Only the q parameter matters, and when it repeats, the last one read decides. "1", "1." and
    // "1.000" are above zero; "0", "0." and "0.000" are not; "0.001" is; "1.5", "2", "0.0001" and
    // "abc" return false.
    bool above = true;
    while (!params.empty()) {
        const size_t semi = params.find(';');
        const std::string_view p = trimblanks(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
        const size_t eq = p.find('=');
        if (eq == std::string_view::npos || !sameword(trimblanks(p.substr(0, eq)), "q")) continue;
        // qvalue = "0" [ "." 0*3DIGIT ] / "1" [ "." 0*3("0") ]
        const std::string_view q = trimblanks(p.substr(eq + 1));
        if (q.empty() || q.size() > 5 || (q[0] != '0' && q[0] != '1') || (q.size() > 1 && q[1] != '.'))
            return false;
        if (q.size() > 2 && q.substr(2).find_first_not_of("0123456789") != std::string_view::npos) return false;
        if (q[0] == '1') above = q.size() <= 2 || q.substr(2).find_first_not_of('0') == std::string_view::npos;
        else above = q.size() > 2 && q.substr(2).find_first_not_of('0') != std::string_view::npos;
    }
    return above;
}

} // namespace

bool acceptsgzip(std::string_view header) {
    int gzip = -1, star = -1; // -1 not named, 0 refused, 1 taken
    while (!header.empty()) {
        const size_t comma = header.find(',');
        const std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        const size_t semi = item.find(';');
        const std::string_view coding = trimblanks(item.substr(0, semi));
        const int w = weightabovezero(semi == std::string_view::npos ? std::string_view{} : item.substr(semi + 1));
        // Named twice, the lower weight holds.
        if (sameword(coding, "gzip") || sameword(coding, "x-gzip")) gzip = gzip < 0 ? w : std::min(gzip, w);
        else if (coding == "*") star = star < 0 ? w : std::min(star, w);
    }
    // A named gzip decides alone, even when refused; otherwise "*" decides. An empty header leaves
    // both at -1 and answers false, and "gzip;q=1, gzip;q=0" keeps 0 and answers false.
    return gzip >= 0 ? gzip == 1 : star == 1;
}

std::string gzipetag(uint64_t size, int64_t mtimens) {
    std::string tag = webetag(size, mtimens);
    // "ff-10" becomes "ff-10-gz" (inside the quotes). Plain tags hold only hex digits and one
    // dash, so they never contain "gz".
    tag.insert(tag.size() - 1, "-gz");
    return tag;
}

bool etagmatches(std::string_view header, std::string_view etag) {
    while (!header.empty()) {
        const size_t comma = header.find(',');
        std::string_view t = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        // Trimming only spaces and dropping "W/" makes the comparison weak: W/"ff-10" matches
        // "ff-10".
        if (t.substr(0, 2) == "W/") t.remove_prefix(2);
        if (t == "*" || t == etag) return true;
    }
    return false;
}

std::optional<std::string> installedweb(const std::string& exefolder) {
    fs::path bin = fs::path(exefolder);
    // A trailing slash leaves an empty file name, so "/usr/bin/" is taken as "/usr/bin", giving
    // "/usr/share/tidewrack/web".
    if (bin.filename().empty()) bin = bin.parent_path();
    fs::path web;
    if (bin.filename() == "bin") web = bin.parent_path() / "share" / "tidewrack" / "web";
    else if (bin.filename() == "games") web = bin.parent_path() / "share" / "games" / "tidewrack" / "web";
    else return std::nullopt;
    std::error_code ec;
    // The error_code form makes a missing or unreadable folder yield nothing instead of throwing.
    if (!fs::is_regular_file(web / "index.html", ec)) return std::nullopt;
    return web.lexically_normal().string();
}

std::string programfolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Where /proc is absent this is "", which installedweb rejects because its file name is
    // neither "bin" nor "games".
    return ec ? std::string() : exe.parent_path().string();
}

std::string notinstalledpage() {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Tidewrack 2 in a browser</title>\n</head>\n<body>\n<main>\n<h1>Tidewrack 2 in a browser</h1>\n"
           "<p>The game in a browser is not installed on this server.</p>\n</main>\n</body>\n</html>\n";
}

} // namespace tw::server
