#pragma once
// How fast a player may do something (chat, buy): a bucket of `burst` turns that
// refills by one every `refill` ticks of the world's clock.

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tw::server {

template <int burst, int refill>
class Gate {
public:
    /// True when one more may go at world tick `now`; false refuses it.
    bool allow(int64_t now) {
        if (!started_) {
            started_ = true;
            last_ = now;
        }
        if (now > last_) {
            const int64_t gained = (now - last_) / refill;
            if (gained > 0) {
                tokens_ = int(std::min<int64_t>(burst, tokens_ + gained));
                last_ = tokens_ == burst ? now : last_ + gained * refill;
            }
        }
        if (tokens_ == 0) return false;
        --tokens_;
        warned_ = false;
        return true;
    }
    /// True for the first refusal of a run only, so the warning is said once.
    bool warn() { return !std::exchange(warned_, true); }

private:
    int tokens_ = burst;
    int64_t last_ = 0; ///< the tick the bucket was last filled up to
    bool started_ = false;
    bool warned_ = false;
};

} // namespace tw::server
