// The account service's query handling: a few HTTP requests per input, each read by
// the bounded request reader (in two arrivals, cut where its first byte says) and
// answered by the service, log-ins checked against a known account. Every answer is a
// whole HTTP response, and a token the address lookup hands out is good once, for the
// account that logged in, and for no other.
//
// Input: requests separated by the byte 0xFF.

#include "server/net/http.h"
#include "server/net/service.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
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
    // Accounts made by sign-ups exist but have no password anyone can match: only anna
    // can ever log in.
    std::set<std::string> made;
    Accounts accounts;
    accounts.hashof = [](const std::string& a) { return foldname(a) == "anna" ? std::string("hash-anna") : ""; };
    accounts.create = [&](const std::string& name, const std::string&, const std::string&) {
        const std::string f = foldname(name);
        if (f == "anna" || !made.insert(f).second) return NewAccount::Taken;
        return NewAccount::Made;
    };
    accounts.sethash = [](const std::string&, const std::string&) {};
    Service service(std::move(accounts), [&](void* p, size_t n) { std::memset(p, ++counter, n); }, "dummy");
    service.setsignup(SignupMode::Open);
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

        ServiceAnswer a = service.handle(reader.request(), Client{"127.0.0.1", false}, "127.0.0.1", 8721, now);
        if (a.pending()) {
            // What the hashing thread would fill in.
            PasswordWork& w = a.work;
            if (w.kind == PasswordWork::Kind::Signup) w.ok = true;
            else w.ok = w.known && w.hash == "hash-anna" && w.password == "secret";
            if (!w.newpassword.empty()) w.newhash = "hash-" + w.newpassword;
            a.response = service.finish(w, now);
        }
        if (a.response.rfind("HTTP/1.1 ", 0) != 0) std::abort();
        const std::string b = body(a.response);
        Target t;
        if (reader.request().method == "GET" && splittarget(reader.request().target, t) &&
            t.path == "/zovazedurophp/ip.php" && a.response.rfind("HTTP/1.1 200", 0) == 0 && b != "none") {
            // The token is good once, for anna (the only one who can log in).
            if (!service.usetoken(b, "anna", now)) std::abort();
            if (service.usetoken(b, "anna", now)) std::abort();
        }
    }
    return 0;
}
