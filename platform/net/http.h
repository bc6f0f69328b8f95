#pragma once
// The account service: blocking GETs below one base address, with libcurl.
//
// One curl handle serves every request of the program, so its cookies (kept in memory
// only) travel from the log-in to the address lookup that follows it. Certificates are
// checked on https://; TW_CA_FILE names a PEM file of the authorities to trust instead of
// the system's (a private service, or a test). A redirect may only stay on the base
// address's scheme. An answer larger than maxbody, an error status or a timeout counts
// as a failed request: the body is then empty.
//
// Also here, for the lines that show the requests and for the command line:
// maskpassword and the check of a base address. (Query values are encoded by the
// caller: urlencode in online/servicetext.)

#include <cstddef>
#include <optional>
#include <string>

namespace tw {

class HttpClient {
public:
    static constexpr long defaulttimeoutms = 10000;
    static constexpr size_t defaultmaxbody = 64 * 1024;

    /// `base` ends in "/" (see normalisebase).
    explicit HttpClient(std::string base);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const std::string& base() const { return base_; }
    /// Another base address for the requests that follow (the player chose another
    /// server). The handle starts afresh: its cookies and connection were the old one's.
    void setbase(std::string base);
    /// GET of base + `path` (query already URL-encoded). The body, or empty when the
    /// request failed; why it failed is in lasterror().
    std::string get(const std::string& path);
    /// Why the last request failed (empty when it did not). Never holds the query.
    const std::string& lasterror() const { return error_; }

    void settimeout(long ms) { timeoutms_ = ms; }
    void setmaxbody(size_t bytes) { maxbody_ = bytes; }

private:
    void* curl_ = nullptr; ///< CURL*, made on the first request
    std::string base_;
    std::string error_;
    long timeoutms_ = defaulttimeoutms;
    size_t maxbody_ = defaultmaxbody;
};

/// The request path with the value of every "pass=" and "new=" field of its query (the
/// password, the new password) shown as "***".
std::string maskpassword(const std::string& path);

/// Checks a base address and makes it end in "/". Only http:// and https:// (any letter
/// case) with a host are taken; otherwise nullopt, with the reason in `error`.
std::optional<std::string> normalisebase(const std::string& url, std::string& error);

} // namespace tw
