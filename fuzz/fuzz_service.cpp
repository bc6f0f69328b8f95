// The account service's query handling: a few HTTP requests per input, each read by
// the bounded request reader (in two arrivals, cut where its first byte says) and
// answered by the service, log-ins checked against a known account. Every answer is a
// whole HTTP response, and a token the address lookup hands out is good once, for the
// account that logged in, and for no other.
//
// Input: requests separated by the byte 0xFF.

#include "server/http.h"
#include "server/service.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tw::server;

namespace {

std::string body(const std::string& response) {
    const size_t p = response.find("\r\n\r\n");
    if (p == std::string::npos) std::abort(); // not a response
    std::string b = response.substr(p + 4);
    while (!b.empty() && (b.back() == '\n' || b.back() == '\r')) b.pop_back();
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t counter = 0;
    Service service([](const std::string& a) { return a == "anna" || a == "ANNA" ? std::string("hash-anna") : ""; },
                    [&](void* p, size_t n) { std::memset(p, ++counter, n); }, "dummy");
    double now = 1000;
    size_t start = 0;
    for (int n = 0; start <= size && n < 16; ++n, now += 7) {
        size_t end = start;
        while (end < size && data[end] != 0xFF) ++end;
        const std::string_view piece(reinterpret_cast<const char*>(data) + start, end - start);
        start = end + 1;

        HttpReader reader;
        const size_t cut = piece.empty() ? 0 : uint8_t(piece[0]) % (piece.size() + 1);
        HttpState st = reader.feed(piece.substr(0, cut));
        if (st == HttpState::NeedMore) st = reader.feed(piece.substr(cut));
        if (st != HttpState::Done) continue;

        ServiceAnswer a = service.handle(reader.request(), "127.0.0.1", "127.0.0.1", 8721, now);
        if (a.pending) {
            const bool ok = a.hash == "hash-anna" && a.password == "secret";
            a.response = service.finishlogin(a.account, "127.0.0.1", ok, now);
        }
        if (a.response.rfind("HTTP/1.1 ", 0) != 0) std::abort();
        const std::string b = body(a.response);
        Target t;
        if (reader.request().method == "GET" && splittarget(reader.request().target, t) &&
            t.path == "/zovazedurophp/ip.php" && b != "none") {
            // The token is good once, for anna (the only one who can log in).
            if (!service.usetoken(b, "anna", now)) std::abort();
            if (service.usetoken(b, "anna", now)) std::abort();
        }
    }
    return 0;
}
