/*
 * Builds one JSON object as text. Each field overload renders its value (quoted text, number,
 * boolean or an array of quoted strings) and hands it to rawfield, which appends it to the body
 * shared by all calls. str() wraps that body in braces. Calls chain because each returns the
 * writer, and keys are not checked, so giving the same key twice writes it twice.
 */
#pragma once
// A small writer for the one-line state dump of the headless runner.

#include <cstdio>
#include <string>
#include <vector>

namespace tw {

class JsonOut {
public:
    JsonOut& field(const std::string& key, const std::string& v) { return rawfield(key, quote(v)); }
    JsonOut& field(const std::string& key, const char* v) { return rawfield(key, quote(v)); }
    JsonOut& field(const std::string& key, int v) { return rawfield(key, std::to_string(v)); }
    JsonOut& field(const std::string& key, long v) { return rawfield(key, std::to_string(v)); }
    JsonOut& field(const std::string& key, bool v) { return rawfield(key, v ? "true" : "false"); }
    JsonOut& field(const std::string& key, double v) { return rawfield(key, number(v)); }
    JsonOut& field(const std::string& key, const std::vector<std::string>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + quote(v[i]);
        return rawfield(key, s + "]");
    }
    /// `json` must already be valid JSON (an object or array built by the caller).
    JsonOut& rawfield(const std::string& key, const std::string& json) {
        // A comma goes before every field except the first, so field("a", 1) then field("b", true)
        // gives {"a":1,"b":true}.
        body_ += (body_.empty() ? "" : ",") + quote(key) + ":" + json;
        return *this;
    }
    std::string str() const { return "{" + body_ + "}"; }

    static std::string number(double v) {
        char buf[64];
        // %.15g keeps up to 15 significant digits and drops trailing zeros, so 3.0 is written as 3
        // and 0.25 as 0.25.
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return buf;
    }
    static std::string quote(const std::string& s) {
        std::string r = "\"";
        for (unsigned char c : s) {
            switch (c) {
            case '"': r += "\\\""; break;
            case '\\': r += "\\\\"; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case '\t': r += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    r += buf;
                } else {
                    r += char(c);
                }
            }
        }
        return r + "\"";
    }

private:
    std::string body_;
};

} // namespace tw
