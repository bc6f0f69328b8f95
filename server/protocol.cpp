/*
 * Reads and writes the line protocol, where a line is "*TAG*" followed by fields that each end
 * with a carriage return, or a lone "." as a keepalive. LineReader gathers socket bytes into
 * LF-ended lines and bounds the length of an unfinished line. parseline splits one line into its
 * tag and fields. Out builds a line in the same shape. After feed(), complete lines are taken with
 * next() until it yields nothing, because feed only limits the unfinished line.
 */
#include "server/protocol.h"

#include "game/rules.h"

#include <charconv>

namespace tw::server {

Message parseline(std::string_view line) {
    Message m;
    if (line == ".") {
        m.keepalive = true;
        return m;
    }
    // The shortest accepted line is three bytes, such as "*A*". Anything that does not open with
    // '*' is junk.
    if (line.size() < 3 || line[0] != '*') {
        m.junk = true;
        return m;
    }
    size_t close = line.find('*', 1);
    // close == 1 means the tag is empty, as in "**...".
    if (close == std::string_view::npos || close == 1) {
        m.junk = true;
        return m;
    }
    m.tag = std::string(line.substr(1, close - 1));
    // Tags hold only upper-case ASCII letters and digits, and one other byte makes the whole line
    // junk.
    for (char c : m.tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            m.tag.clear();
            m.junk = true;
            return m;
        }
    std::string_view rest = line.substr(close + 1);
    // Each field ends at a CR, and a trailing CR adds no empty field: "*AB*x\ry\r" gives "x" and
    // "y", "*AB*\r" gives one empty field, and "*AB*" gives none.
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
    // Searching from scan_ skips bytes already searched, and a miss moves scan_ to the end so the
    // next call looks only at new bytes.
    size_t lf = buf_.find('\n', scan_);
    if (lf == std::string::npos) {
        scan_ = buf_.size();
        if (buf_.size() - pos_ > maxline_) {
            broken_ = true;
            buf_.clear();
            pos_ = scan_ = 0;
        }
        return std::nullopt;
    }
    if (lf - pos_ > maxline_) {
        broken_ = true;
        buf_.clear();
        pos_ = scan_ = 0;
        return std::nullopt;
    }
    std::string line = buf_.substr(pos_, lf - pos_);
    // The LF is dropped from the returned line, but a CR before it stays, since that CR ends the
    // last field.
    pos_ = scan_ = lf + 1;
    return line;
}

std::string cleanfield(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

Out::Out(std::string_view tag) : text_("*") {
    text_ += tag;
    text_ += '*';
}

Out& Out::add(std::string_view text) {
    // CR and LF in field text become blanks, because they would otherwise split fields or lines.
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
    // Text longer than 19 characters is refused before parsing. A leading '+' is skipped because
    // from_chars does not accept it.
    if (text.empty() || text.size() > 19) return std::nullopt;
    long long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    // The whole text must be the number, so "12x" fails because ptr stops short of e.
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

} // namespace tw::server
