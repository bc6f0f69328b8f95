/*
 * Reads and writes the game's wire messages. parseline splits a line into a tag and CR-ended
 * fields, mendfields rewrites each field that is not valid UTF-8 through wiretext, and Out builds
 * an outgoing line field by field. Received field text is then read in order by Fields, or one
 * piece at a time by nextpiece, and turned into numbers by wholefield, wholepart and decodetile.
 * These map bad input to no value or to zero rather than failing.
 */
#include "wire/fields.h"

#include "game/joblang.h"
#include "game/rules.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tw::wire {

Message parseline(std::string_view line) {
    Message m;
    // The keep-alive carries no tag and no fields, and it is not junk.
    if (line == ".") {
        m.keepalive = true;
        return m;
    }
    // Fewer than three bytes cannot hold two asterisks and a tag character.
    if (line.size() < 3 || line[0] != '*') {
        m.junk = true;
        return m;
    }
    size_t close = line.find('*', 1);
    // close == 1 is an empty tag, as in "**x".
    if (close == std::string_view::npos || close == 1) {
        m.junk = true;
        return m;
    }
    m.tag = std::string(line.substr(1, close - 1));
    // Only capitals and digits make a tag, so "*tt*" is junk. The tag is emptied so that junk
    // never carries one.
    for (char c : m.tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            m.tag.clear();
            m.junk = true;
            return m;
        }
    std::string_view rest = line.substr(close + 1);
    // Each CR ends a field, and a tail after the last CR becomes one more field. A trailing CR
    // adds no empty field: "*TT*a\rb" and "*TT*a\rb\r" both give a and b, and "*TT*" gives none.
    while (!rest.empty()) {
        size_t cr = rest.find('\r');
        m.fields.emplace_back(rest.substr(0, cr));
        if (cr == std::string_view::npos) break;
        rest.remove_prefix(cr + 1);
    }
    return m;
}

bool hastag(std::string_view line, std::string_view tag) {
    // The size check comes first so that line[tag.size() + 1] is in range. "*TT*x" matches tag TT,
    // and "*TTX*" does not.
    return line.size() >= tag.size() + 2 && line[0] == '*' && line.substr(1, tag.size()) == tag &&
           line[tag.size() + 1] == '*';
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
    // lo and hi bound only the second byte. Narrowing them for E0, ED, F0 and F4 refuses overlong
    // forms, surrogates and code points above U+10FFFF. C0, C1 and F5 upward fall through to
    // return 0.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F; // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    // A sequence cut off by the end of the text is invalid, so no byte past the end is read.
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
        // NUL is a valid one-byte sequence, so it has to be refused on its own.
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
        // A lead byte whose continuation bytes fail also lands here. Only that byte is converted,
        // and the bytes after it are examined afresh. For example, E9 becomes C3 A9:
        // 0xC0|(0xE9>>6) = C3 and 0x80|(0xE9&0x3F) = A9.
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
    // cleanfield stops a CR or LF inside the text from ending the field or the message early.
    text_ += cleanfield(text);
    text_ += '\r';
    return *this;
}

Out& Out::add(double number) {
    text_ += numbertext(number);
    text_ += '\r';
    return *this;
}

std::optional<long long> wholefield(std::string_view text, long long lo, long long hi) {
    // Nineteen characters hold every positive long long, so longer text is refused before parsing.
    if (text.empty() || text.size() > 19) return std::nullopt;
    long long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars takes a leading minus but not a plus, so the plus is stepped over here. "+" alone
    // leaves nothing and fails to parse.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    // Trailing text such as "12x", or a value beyond long long (result_out_of_range), gives no
    // number.
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

Out& Out::whole(long long number) {
    // to_string writes every digit, whereas add(double) goes through numbertext.
    text_ += std::to_string(number);
    text_ += '\r';
    return *this;
}

Whole Whole::of(std::string_view text) {
    if (auto v = wholefield(text, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()))
        return Whole(*v);
    return Whole();
}

std::optional<long long> Whole::in(long long lo, long long hi) const {
    // An empty Whole lies outside every range.
    if (!v_ || *v_ < lo || *v_ > hi) return std::nullopt;
    return v_;
}

std::string nextpiece(std::string& tempm) {
    const size_t cr = tempm.find('\r');
    if (cr == std::string::npos) return "";
    std::string piece = tempm.substr(0, cr);
    tempm.erase(0, cr + 1);
    return piece;
}

std::string Fields::text() {
    const size_t cr = rest_.find('\r', pos_);
    if (cr == std::string::npos) {
        pos_ = rest_.size(); // an unended tail is no field: later reads need not search it again
        return "";
    }
    std::string piece = rest_.substr(pos_, cr - pos_);
    pos_ = cr + 1;
    return piece;
}

double Fields::number() {
    const double v = val(text());
    // A non-finite result from val counts as 0, so a field never carries infinity or NaN into the
    // game.
    return std::isfinite(v) ? v : 0;
}

int Fields::whole() { return wholepart(number()); }

TileCode Fields::tile() { return decodetile(text()); }

int wholepart(double v) {
    if (!std::isfinite(v)) return 0;
    // The value is truncated towards zero and then clamped to the int bounds: -3.7 gives -3 and
    // 1e12 gives INT_MAX. This keeps the int cast from overflowing.
    v = std::trunc(v);
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

TileCode decodetile(std::string_view text) {
    std::string t(text);
    if (!t.empty()) {
        const char last = t.back();
        // Only the last character is rewritten, so val reads "12a" as "12.1". A letter anywhere
        // else is left for val.
        if (last == 'a' || last == 'b' || last == 'c') {
            t.pop_back();
            t += last == 'a' ? ".1" : last == 'b' ? ".2" : ".3";
        }
    }
    const double v = val(t);
    // A tile code is a few hundred at most; a wild number is no code at all.
    if (!std::isfinite(v) || std::fabs(v) > 100000) return TileCode{};
    return TileCode::of(v);
}

} // namespace tw::wire
