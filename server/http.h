#pragma once
// A small, bounded HTTP/1.1 request reader for the account service: GET only, the
// request line and headers, no body. Pure code, tested without a socket.
//
// Limits: the request head (request line and headers) at most `maxhead` bytes and
// `maxheaders` header lines; anything larger is refused, never buffered further.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tw::server {

inline constexpr size_t maxhead = 8192;
inline constexpr int maxheaders = 32;

struct HttpRequest {
    std::string method;
    std::string target; ///< as sent: path and query
    std::string host;   ///< the Host header, "" when none
    std::string cookie; ///< the Cookie header, "" when none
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
    HttpState state_ = HttpState::NeedMore;
    HttpRequest req_;
};

/// %XX and '+' decoded; false for a broken escape.
bool urldecode(std::string_view in, std::string& out);

/// A request target split into its path and its decoded query values (the first
/// of a repeated name wins). False when an escape is broken.
struct Target {
    std::string path;
    std::map<std::string, std::string> query;
};
bool splittarget(std::string_view target, Target& out);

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
