/*
 * Turns received bytes into messages and builds messages to send. LineReader keeps one buffer with
 * pos_ (the first line not yet handed out) and scan_ (where the LF search resumes). feed appends
 * bytes, next cuts off each LF-ended line, and a line longer than maxline_ breaks the reader for
 * good. parseline splits a line into a tag and CR-ended fields, mendfields forces each field to
 * valid UTF-8, Out writes a tagged message, and wholefield reads a whole number within a range.
 */
#include "wire/protocol.h"

#include "game/rules.h"

#include <charconv>

namespace tw::wire {

Message parseline(std::string_view line) {
    Message m;
    // The keep-alive carries no tag and no fields.
    if (line == ".") {
        m.keepalive = true;
        return m;
    }
    if (line.size() < 3 || line[0] != '*') {
        m.junk = true;
        return m;
    }
    size_t close = line.find('*', 1);
    // "**x" has an empty tag and is junk.
    if (close == std::string_view::npos || close == 1) {
        m.junk = true;
        return m;
    }
    m.tag = std::string(line.substr(1, close - 1));
    for (char c : m.tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            m.tag.clear();
            m.junk = true;
            return m;
        }
    std::string_view rest = line.substr(close + 1);
    // Each CR ends a field, and an unended tail is one more field. "*TT*a\rb" gives a and b.
    while (!rest.empty()) {
        size_t cr = rest.find('\r');
        m.fields.emplace_back(rest.substr(0, cr));
        if (cr == std::string_view::npos) break;
        rest.remove_prefix(cr + 1);
    }
    return m;
}

bool LineReader::feed(std::string_view bytes) {
    if (broken_) return false;
    // Drop what was handed out before growing, so the buffer holds at most one
    // partial line plus what just came.
    if (pos_ > 0 && (pos_ == buf_.size() || pos_ > 4096)) {
        buf_.erase(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
    }
    buf_.append(bytes);
    // The limit applies to a line still without its LF: complete lines are handed out
    // by next() before more is read.
    size_t lf = buf_.find('\n', scan_);
    size_t partial = lf == std::string::npos ? buf_.size() - pos_ : lf - pos_;
    if (partial > maxline_) {
        // Once broken_ is set, feed and next refuse everything that follows.
        broken_ = true;
        buf_.clear();
        buf_.shrink_to_fit();
        pos_ = scan_ = 0;
        return false;
    }
    return true;
}

std::optional<std::string> LineReader::next() {
    if (broken_) return std::nullopt;
    size_t lf = buf_.find('\n', scan_);
    if (lf == std::string::npos) {
        // Recording the scanned end means the next call searches only newly fed bytes.
        scan_ = buf_.size();
        if (buf_.size() - pos_ > maxline_) {
            broken_ = true;
            buf_.clear();
            pos_ = scan_ = 0;
        }
        return std::nullopt;
    }
    // feed measures only the first pending line, so the later lines of a large chunk are measured
    // here.
    if (lf - pos_ > maxline_) {
        broken_ = true;
        buf_.clear();
        pos_ = scan_ = 0;
        return std::nullopt;
    }
    std::string line = buf_.substr(pos_, lf - pos_);
    // The LF is consumed, and a CR before it stays in the line as the end of the last field.
    pos_ = scan_ = lf + 1;
    return line;
}

std::string cleanfield(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

namespace {

/// The length of the valid UTF-8 sequence at `at`, 0 when none starts there.
size_t utf8length(std::string_view t, size_t at) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
    const unsigned char c = b(at);
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;
    // lo and hi bound the second byte, which refuses overlong forms, surrogates and code points
    // above U+10FFFF. C0, C1 and F5 upward return 0.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F; // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (at + n > t.size()) return 0;
    if (b(at + 1) < lo || b(at + 1) > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(at + i) < 0x80 || b(at + i) > 0xBF) return 0;
    return n;
}

} // namespace

bool wiretextok(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8length(text, i);
        // NUL is a valid one-byte sequence, so it is refused on its own.
        if (n == 0 || text[i] == '\0') return false;
        i += n;
    }
    return true;
}

std::string wiretext(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8length(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Only the failing lead byte is converted, and the following bytes are examined afresh. E9
        // becomes C3 A9.
        if (n == 0) {
            // Latin-1: the byte is the code point U+0080..U+00FF.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
            ++i;
        } else if (c == 0) {
            // Never a character of a name or a line: the replacement character keeps
            // the text from meaning what it would mean without it.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool mendfields(Message& m) {
    bool mended = false;
    for (std::string& f : m.fields)
        if (!wiretextok(f)) {
            f = wiretext(f);
            mended = true;
        }
    return mended;
}

Out::Out(std::string_view tag) : text_("*") {
    text_ += tag;
    text_ += '*';
}

Out& Out::add(std::string_view text) {
    // CR and LF become blanks so they cannot end the field or the line.
    for (char c : text) text_ += (c == '\r' || c == '\n') ? ' ' : c;
    text_ += '\r';
    return *this;
}

Out& Out::add(double number) {
    text_ += numbertext(number);
    text_ += '\r';
    return *this;
}

std::optional<long long> wholefield(std::string_view text, long long lo, long long hi) {
    // Nineteen characters hold every positive long long.
    if (text.empty() || text.size() > 19) return std::nullopt;
    long long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars takes no leading plus, so it is skipped here.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    // Trailing text or an overflowing value gives no number.
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

} // namespace tw::wire
