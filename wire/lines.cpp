#include "wire/lines.h"

namespace tw::wire {

bool LineReader::feed(std::string_view bytes) {
    if (broken_) return false;
    // Drop what was handed out before growing, so the buffer holds at most one
    // partial line plus what just came. Nothing points into it: a reader nested in a
    // handler that waits takes the next lines from pos_ afresh.
    if (pos_ > 0 && (pos_ == buf_.size() || pos_ > 4096)) {
        buf_.erase(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
    }
    buf_.append(bytes);
    // The limit applies to a line still without its LF: complete lines are handed out
    // by next() before more is read.
    const size_t lf = buf_.find('\n', scan_);
    const size_t partial = lf == std::string::npos ? buf_.size() - pos_ : lf - pos_;
    if (partial > maxline_) {
        breakoff();
        return false;
    }
    return true;
}

bool LineReader::next(std::string& line) {
    if (broken_) return false;
    const size_t lf = buf_.find('\n', scan_);
    if (lf == std::string::npos) {
        scan_ = buf_.size();
        if (buf_.size() - pos_ > maxline_) breakoff();
        return false;
    }
    if (lf - pos_ > maxline_) {
        breakoff();
        return false;
    }
    line.assign(buf_, pos_, lf - pos_);
    pos_ = scan_ = lf + 1;
    return true;
}

std::optional<std::string> LineReader::next() {
    std::string line;
    if (!next(line)) return std::nullopt;
    return line;
}

void LineReader::clear() {
    buf_.clear();
    pos_ = scan_ = 0;
}

void LineReader::breakoff() {
    broken_ = true;
    buf_.clear();
    buf_.shrink_to_fit();
    pos_ = scan_ = 0;
}

} // namespace tw::wire
