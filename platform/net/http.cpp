// Blocking GETs with libcurl on one reused handle (its connection, TLS session and
// in-memory cookies carry over from one request to the next).

#include "platform/net/http.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace tw {

namespace {

struct Body {
    std::string text;
    size_t max = 0;
    bool toolarge = false;
};

// Write callback for each chunk of size times count bytes. Returning fewer bytes than offered
// makes curl abort with a write error, so get() checks toolarge before curl's result and reports
// the size instead. With max 65536 and 65000 bytes held, a 1000-byte chunk is refused and none of
// it is kept.
size_t takebody(char* data, size_t size, size_t count, void* user) {
    auto* b = static_cast<Body*>(user);
    size_t n = size * count;
    if (b->text.size() + n > b->max) {
        b->toolarge = true;
        return 0; // stops the transfer
    }
    b->text.append(data, n);
    return n;
}

/// The host of a base address, without user, port or brackets.
std::string servicehost(const std::string& base) {
    size_t s = base.find("://");
    if (s == std::string::npos) return "";
    std::string rest = base.substr(s + 3);
    rest = rest.substr(0, rest.find('/'));
    if (size_t at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
    if (rest.starts_with("[")) {
        size_t close = rest.find(']');
        return close == std::string::npos ? "" : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find(':'));
}

std::string lower(std::string s) {
    // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

HttpClient::HttpClient(std::string base) : base_(std::move(base)) {}

HttpClient::~HttpClient() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void HttpClient::setbase(std::string base) {
    // Dropping the handle drops its cookies and connection; the next get() builds a new one for
    // the new base.
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
    base_ = std::move(base);
    error_.clear();
}

std::string HttpClient::get(const std::string& path) {
    error_.clear();
    if (!curl_) {
        static std::once_flag once;
        // The global curl setup runs once for the whole program, before the first handle of any
        // HttpClient.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        curl_ = curl_easy_init();
        if (!curl_) {
            error_ = "the HTTP library could not start";
            return "";
        }
        CURL* c = static_cast<CURL*>(curl_);
        bool https = lower(base_.substr(0, 8)) == "https://";
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
        // A redirect from an https base may not fall back to plain http, and an http base stays on
        // http.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http");
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const char* ca = std::getenv("TW_CA_FILE"); ca && *ca) curl_easy_setopt(c, CURLOPT_CAINFO, ca);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Tidewrack 2.7c");
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, takebody);
    }
    CURL* c = static_cast<CURL*>(curl_);
    Body body;
    body.max = maxbody_;
    char errbuf[CURL_ERROR_SIZE] = "";
    std::string url = base_ + (path.starts_with("/") ? path.substr(1) : path);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutms_);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutms_);
    // Lets curl refuse at once when the server announces a larger body; takebody catches bodies
    // whose size was not announced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxbody_));
    CURLcode r = curl_easy_perform(c);
    // body and errbuf live on this stack frame while the handle outlives the call, so the handle's
    // pointers to them are cleared.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    long status = 0;
    // status stays 0 when no response came; the transport error is checked first, so that case
    // reports curl's reason.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (body.toolarge || r == CURLE_FILESIZE_EXCEEDED) {
        error_ = "the answer is larger than " + std::to_string(maxbody_) + " bytes";
        return "";
    }
    if (r != CURLE_OK) {
        error_ = *errbuf ? errbuf : curl_easy_strerror(r);
        return "";
    }
    // Only 2xx counts; after followed redirects this is the last response's status.
    if (status < 200 || status > 299) {
        error_ = "the service answered with status " + std::to_string(status);
        return "";
    }
    return body.text;
}

// Example: "login?user=a&pass=x&new=y" gives "login?user=a&pass=***&new=***"; a path without "?"
// comes back unchanged.
std::string maskpassword(const std::string& path) {
    size_t q = path.find('?');
    if (q == std::string::npos) return path;
    std::string r = path.substr(0, q + 1);
    size_t i = q + 1;
    // The bound is <= so the field after the last "&" is copied too; amp is then the size and no
    // "&" is added after it.
    while (i <= path.size()) {
        size_t amp = path.find('&', i);
        if (amp == std::string::npos) amp = path.size();
        std::string field = path.substr(i, amp - i);
        if (field.starts_with("pass=")) field = "pass=***";
        if (field.starts_with("new=")) field = "new=***";
        r += field;
        if (amp < path.size()) r += '&';
        i = amp + 1;
    }
    return r;
}

std::optional<std::string> normalisebase(const std::string& url, std::string& error) {
    std::string l = lower(url);
    size_t hoststart = l.starts_with("http://") ? 7 : l.starts_with("https://") ? 8 : 0;
    if (hoststart == 0) {
        error = "the service address must begin with http:// or https://";
        return std::nullopt;
    }
    for (unsigned char c : url) {
        if (c <= ' ' || c == 127 || c == '?' || c == '#') {
            error = "the service address may not hold blanks, control characters, \"?\" or \"#\"";
            return std::nullopt;
        }
    }
    if (servicehost(url).empty()) {
        error = "the service address names no host";
        return std::nullopt;
    }
    std::string r = url;
    // url cannot be empty here, since it passed the scheme check, so back() is defined.
    if (r.back() != '/') r += '/';
    return r;
}

} // namespace tw
