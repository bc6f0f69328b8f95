// The game in a browser, the server's side: the web client's files under /play, sent a
// chunk at a time as the socket drains, and the WebSocket at /play/socket, which becomes
// a game connection like any other once upgraded: the same session, the same limits,
// the same lines, carried in frames both ways.

#include "server/net/server.h"

#include "server/log.h"
#include "server/net/sockets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace tw::server {

namespace {

/// A file of the web folder, open, and what it is.
struct WebFile {
    int fd = -1;
    struct stat st {};
};

/// Opens `path` when it is a regular file. Not blocking on the open: a named pipe put in
/// the folder holds nobody up.
WebFile openregular(const std::string& path) {
    WebFile f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f.fd >= 0 && (fstat(f.fd, &f.st) != 0 || !S_ISREG(f.st.st_mode))) {
        ::close(f.fd);
        f.fd = -1;
    }
    return f;
}

int64_t mtimens(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

} // namespace

void Server::startweb() {
    origins_ = o_.weborigins;
    for (const std::string& o : origins_)
        if (normalorigin(o).empty()) throw std::runtime_error("--web-origin needs http://HOST[:PORT] or https://...: " + o);
    if (!o_.web.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o_.web, ec)) throw std::runtime_error("--web: " + o_.web + " is not a folder");
        web_ = std::filesystem::absolute(o_.web, ec).lexically_normal().string();
    } else if (auto found = installedweb(programfolder())) {
        web_ = *found;
    }
    while (web_.size() > 1 && web_.back() == '/') web_.pop_back();
    if (web_.empty()) logline(Level::notice, "the game in a browser is not served: no web folder (--web DIR)");
    else logline(Level::notice, "the game in a browser is served at /play from " + web_);
}

void Server::webanswer(Conn& c, const HttpRequest& req, std::string response) {
    if (req.method == "HEAD") response.resize(response.find("\r\n\r\n") + 4);
    send(c.id, response);
    c.closing = true;
}

void Server::play(Conn& c, const HttpRequest& req, const Client& from, const WebTarget& t) {
    auto answer = [&](std::string response) { webanswer(c, req, std::move(response)); };
    if (t.kind == WebTarget::Kind::Socket) return upgrade(c, req, from);
    if (req.method != "GET" && req.method != "HEAD") return answer(httpresponse(405, "Only GET is served here.\r\n"));
    if (t.kind != WebTarget::Kind::File) return answer(httpresponse(404, "Not found.\r\n"));
    if (web_.empty()) {
        if (t.file == "index.html") return answer(httpresponse(200, notinstalledpage(), {}, "text/html; charset=utf-8"));
        return answer(httpresponse(404, "Not found.\r\n"));
    }
    sendfile(c, req, from, t.file);
}

void Server::sendfile(Conn& c, const HttpRequest& req, const Client& from, const std::string& file) {
    auto answer = [&](int status, std::string_view body) { webanswer(c, req, httpresponse(status, body)); };
    WebFile f = openregular(web_ + "/" + file);
    if (f.fd < 0) return answer(404, "Not found.\r\n");
    // The build leaves X.gz beside the larger files: sent as it is to a browser that takes
    // gzip, unless it is older than X (left over from an earlier build). A request for
    // X.gz itself gets that file as any other.
    bool vary = false, gzip = false;
    if (!file.ends_with(".gz")) {
        WebFile z = openregular(web_ + "/" + file + ".gz");
        if (z.fd >= 0 && mtimens(z.st) >= mtimens(f.st)) {
            vary = true;
            if (acceptsgzip(req.acceptencoding)) {
                std::swap(f, z);
                gzip = true;
            }
        }
        if (z.fd >= 0) ::close(z.fd);
    }
    const int fd = f.fd;
    const struct stat& st = f.st;
    const std::string etag = gzip ? gzipetag(uint64_t(st.st_size), mtimens(st)) : webetag(uint64_t(st.st_size), mtimens(st));
    const std::string tail = "ETag: " + etag + "\r\n" + (vary ? "Vary: Accept-Encoding\r\n" : "") +
                             "Cache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    if (etagmatches(req.ifnonematch, etag)) {
        ::close(fd);
        send(c.id, "HTTP/1.1 304 Not Modified\r\n" + tail);
        c.closing = true;
        return;
    }
    const std::string key = addresskey(from.address, true);
    if (req.method == "GET" && st.st_size > 0) {
        // What fits in one chunk is not held for long: only larger files are counted.
        const bool large = uint64_t(st.st_size) > webchunk;
        if (large && (files_ >= filesinall || (!key.empty() && filesby_[key] >= filesperaddress))) {
            ::close(fd);
            if (!key.empty() && filesby_[key] == 0) filesby_.erase(key);
            return answer(503, "Too many files are being sent just now. Please try again in a moment.\r\n");
        }
        c.file = fd;
        c.fileleft = uint64_t(st.st_size);
        c.filecounted = large;
        c.filekey = key;
        if (large) {
            ++files_;
            if (!key.empty()) ++filesby_[key];
        }
    } else {
        ::close(fd);
    }
    send(c.id, "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contenttype(file)) +
                   "\r\nContent-Length: " + std::to_string(st.st_size) + "\r\n" +
                   (gzip ? "Content-Encoding: gzip\r\n" : "") + tail);
    c.closing = true;
}

bool Server::refill(Conn& c) {
    if (c.file < 0 || c.dead || !c.holds.empty() || c.outpos < c.ready) return false;
    compact(c);
    const size_t at = c.out.size(), want = size_t(std::min<uint64_t>(c.fileleft, webchunk));
    c.out.resize(at + want);
    const ssize_t r = ::read(c.file, c.out.data() + at, want);
    if (r <= 0) {
        // The file shrank or broke under us: the answer cannot be completed.
        c.out.resize(at);
        closefile(c);
        logline(Level::warning, "a file of the web client could not be read", "a file of the web client could not be read");
        kill(c);
        return false;
    }
    c.out.resize(at + size_t(r));
    c.ready = c.out.size();
    c.fileleft -= uint64_t(r);
    c.lastin = monotonic();
    if (c.fileleft == 0) closefile(c);
    return true;
}

void Server::closefile(Conn& c) {
    if (c.file < 0) return;
    ::close(c.file);
    c.file = -1;
    if (!c.filecounted) return;
    --files_;
    if (!c.filekey.empty()) {
        auto it = filesby_.find(c.filekey);
        if (it != filesby_.end() && --it->second <= 0) filesby_.erase(it);
    }
}

void Server::upgrade(Conn& c, const HttpRequest& req, const Client& from) {
    const WsVerdict v = checkupgrade(req, c.secure, origins_);
    if (v.status != 0) {
        if (o_.verbose) logline(Level::info, "", "WebSocket refused for " + from.address + ": " + v.why);
        send(c.id, httpresponse(v.status, "This is the game's WebSocket.\r\n",
                                v.status == 426 ? "Sec-WebSocket-Version: 13\r\n" : ""));
        c.closing = true;
        return;
    }
    // Through a trusted proxy, the player's own address counts from now on, as a game
    // connection's does.
    if (c.addrkey.empty() && from.address != c.remote) {
        std::string key = addresskey(from.address, o_.caploopback);
        if (!limits_.opened(key)) {
            send(c.id, httpresponse(503, "Too many connections from your address.\r\n"));
            c.closing = true;
            return;
        }
        c.addrkey = std::move(key);
    }
    put(c, wsswitch(req.wskey));
    c.ws = true;
    c.kind = Conn::Kind::Game;
    c.remote = from.address;
    c.opened = c.lastin = c.tokenstamp = c.fstamp = monotonic();
    world_->opensession(c.id);
}

void Server::wsbytes(Conn& c, std::string_view bytes) {
    if (c.wsdone) return;
    WsReader::Out o;
    c.frames.feed(bytes, o);
    // Frames cost nothing to send empty: they have a rate of their own.
    const double t = monotonic();
    c.ftokens = std::min(4 * maxburst, c.ftokens + (t - c.fstamp) * 4 * maxmessagerate);
    c.fstamp = t;
    c.ftokens -= o.frames;
    if (c.ftokens < 0) return drop(c, "more than " + std::to_string(int(4 * maxmessagerate)) + " frames a second");
    if (!o.data.empty()) gamebytes(c, o.data);
    if (c.dead || c.wsdone) return;
    for (const std::string& p : o.pings) put(c, wsframe(WsPong, p));
    if (c.out.size() - c.outpos > maxoutput) return drop(c, "more than 1 MiB of output waiting");
    if (o.failed) return drop(c, "a broken WebSocket frame (close " + std::to_string(o.close) + ")", o.close);
    if (o.close) wsfinish(c, o.close);
}

void Server::wsfinish(Conn& c, uint16_t code) {
    if (c.wsdone || c.dead) return;
    // Nothing may follow the close frame: what waited for a commit is not said.
    c.out.resize(c.ready);
    c.holds.clear();
    put(c, wsclose(code));
    c.wsdone = true;
    c.closing = true;
    c.closeby = monotonic() + 5;
}

} // namespace tw::server
