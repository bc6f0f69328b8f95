// The game in a browser's way in, as a stranger's bytes: the WebSocket frame reader, the
// upgrade's checks and the /play paths.
//
// Input: byte 0 says where the frame bytes are cut into arrivals; byte 1 how the rest is
// split between the frames (first part), a request head for the upgrade and a /play
// target (second part).
//
// What must hold:
// - The frames read the same however they arrive: whole, or cut into arrivals of any
//   length (the same data, pings and close code).
// - Nothing comes out of nothing: the data read is never longer than the bytes given,
//   and nothing is read once a close is set.
// - A /play target that names a file is clean: no "..", no hidden part, no empty part, no
//   backslash or control byte, within the length and depth limits.
// - An upgrade the checks let through answers 101 with an accept key.

#include "server/net/http.h"
#include "server/net/webfiles.h"
#include "server/net/websocket.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tw::server;

namespace {

WsReader::Out readall(std::string_view bytes, size_t cut) {
    WsReader r;
    WsReader::Out out;
    if (cut == 0) {
        r.feed(bytes, out);
        return out;
    }
    for (size_t at = 0; at < bytes.size(); at += cut) {
        const size_t before = out.data.size();
        const bool closed = out.close != 0;
        r.feed(bytes.substr(at, cut), out);
        if (closed && out.data.size() != before) std::abort(); // read on after a close
    }
    return out;
}

void checkframes(std::string_view bytes, size_t cut) {
    const WsReader::Out whole = readall(bytes, 0);
    const WsReader::Out pieces = readall(bytes, cut);
    if (whole.data.size() > bytes.size()) std::abort();
    if (whole.data != pieces.data || whole.pings != pieces.pings || whole.close != pieces.close ||
        whole.failed != pieces.failed)
        std::abort(); // the cut changed what was read
}

void checktarget(std::string_view target) {
    const WebTarget t = webtarget(target);
    if (t.kind != WebTarget::Kind::File) return;
    const std::string& f = t.file;
    if (f.empty() || f.size() > maxwebpath || f.front() == '/' || f.back() == '/') std::abort();
    int parts = 0;
    size_t start = 0;
    while (start <= f.size()) {
        size_t end = f.find('/', start);
        if (end == std::string::npos) end = f.size();
        const std::string_view part(f.data() + start, end - start);
        if (part.empty() || part.front() == '.') std::abort();
        ++parts;
        start = end + 1;
    }
    if (parts > maxwebdepth) std::abort();
    for (unsigned char c : f)
        if (c < 0x20 || c == 0x7F || c == '\\') std::abort();
    (void)contenttype(f);
}

void checkupgrade(std::string_view head) {
    HttpReader reader;
    if (reader.feed(head) != HttpState::Done) return;
    const HttpRequest& req = reader.request();
    (void)acceptsgzip(req.acceptencoding);
    for (bool secure : {false, true}) {
        const WsVerdict v = tw::server::checkupgrade(req, secure, {"https://play.example.org"});
        if (v.status != 0 && v.status != 400 && v.status != 403 && v.status != 426) std::abort();
        if (v.status == 0 && wsswitch(req.wskey).find("101") == std::string::npos) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t cut = data[0] % 17 + 1;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t split = rest.empty() ? 0 : size_t(data[1]) * rest.size() / 256;
    const std::string_view frames = rest.substr(0, split), other = rest.substr(split);
    checkframes(frames, cut);
    const size_t mid = other.size() / 2;
    checkupgrade(other.substr(0, mid));
    checktarget(other.substr(mid));
    checktarget(other);
    return 0;
}
