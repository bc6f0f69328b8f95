#pragma once
// A small, bounded HTTP/1.1 request reader for the account service: the request line
// and headers, and the body of a form sent by POST. Pure code, tested without a socket.
//
// Limits: the request head (request line and headers) at most `maxhead` bytes and
// `maxheaders` header lines; a body only with a Content-Length of at most `maxbody`
// bytes (no chunked bodies); anything larger is refused, never buffered further.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tw::server {

inline constexpr size_t maxhead = 8192;
inline constexpr int maxheaders = 32;
inline constexpr size_t maxbody = 4096;

struct HttpRequest {
    std::string method;
    std::string target; ///< as sent: path and query
    std::string host;   ///< the Host header, "" when none
    std::string cookie; ///< the Cookie header, "" when none
    std::string forwarded; ///< the X-Forwarded-For header, "" when none
    std::string authorization; ///< the Authorization header, "" when none
    std::string body;   ///< a POST's body ("" for other methods)
    // A WebSocket upgrade's headers, and a cached file's tag ("" when absent):
    std::string upgrade, connection, wskey, wsversion, origin;
    std::string ifnonematch;
    std::string acceptencoding; ///< Accept-Encoding, several lines read as one list
};

enum class HttpState { NeedMore, Done, Bad, TooLarge };

class HttpReader {
public:
    /// Adds bytes; Done once the head is complete (bytes after it are ignored).
    HttpState feed(std::string_view bytes);
    const HttpRequest& request() const { return req_; }

private:
    HttpState parse(std::string_view head);
    std::string buf_;
    size_t headend_ = 0;  ///< where the body starts, once the head is read
    size_t length_ = 0;   ///< the body's length
    HttpState state_ = HttpState::NeedMore;
    HttpRequest req_;
};

/// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
/// U+10FFFF).
bool wellformedutf8(std::string_view s);

/// True when the two words are equal but for the case of ASCII letters (header names,
/// tokens).
bool sameword(std::string_view a, std::string_view b);
/// `s` without the blanks and tabs around it (a header's value, a list's item).
std::string_view trimblanks(std::string_view s);

/// %XX and '+' decoded; false for a broken escape.
bool urldecode(std::string_view in, std::string& out);

/// A request target split into its path and its decoded query values (the first
/// of a repeated name wins). False when an escape is broken. splitform() reads a form
/// body ("a=1&b=2") into the same query.
struct Target {
    std::string path;
    std::map<std::string, std::string> query;
};
bool splittarget(std::string_view target, Target& out);
bool splitform(std::string_view body, Target& out);

/// The host of a Host header without its port, when it holds only host characters
/// (letters, digits, '.', '-'; or an IPv6 address in brackets, given back without
/// them); "" otherwise.
std::string hostonly(std::string_view header);

/// The value of cookie `name` in a Cookie header, "" when absent.
std::string cookievalue(std::string_view header, std::string_view name);

/// A complete response, a plain-text body unless `type` says otherwise; `extra` holds
/// further header lines, each ended by CR LF.
std::string httpresponse(int status, std::string_view body, std::string_view extra = {},
                         std::string_view type = "text/plain; charset=us-ascii");

} // namespace tw::server
