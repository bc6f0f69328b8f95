#pragma once
// WebSocket (RFC 6455, version 13) for the game in a browser: the opening handshake's
// checks, the frames the server writes, and a bounded reader of the browser's frames.
// Pure code, tested without a socket; the loop joins an upgraded connection to the game
// (server/net/webside.cpp).
//
// What a browser's frames may be: masked; text or binary (both are only bytes to us);
// a message in fragments with continuation frames, at most `maxfragments` of them; each
// frame at most `maxwsframe` bytes, its length checked before any of it is kept. Ping
// is answered with pong, close with close. Anything else ends the connection with a close
// code: 1002 for a broken frame, 1009 for one too long, 1008 for too many fragments.

#include "server/net/http.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::server {

inline constexpr size_t maxwsframe = 64 * 1024 + 4096; ///< a game line and some room
inline constexpr int maxfragments = 256;               ///< frames in one message

enum WsOpcode : uint8_t { WsContinue = 0, WsText = 1, WsBinary = 2, WsClose = 8, WsPing = 9, WsPong = 10 };

/// The handshake's verdict: status 0 when the upgrade may go on, else the HTTP status
/// to answer (400, 403 or 426) and why, for the log.
struct WsVerdict {
    int status = 0;
    std::string why;
};

/// Checks an upgrade request that came over TLS (`secure`) or not: the headers of
/// version 13, and an Origin that is the page's own (scheme, host and port of Host) or
/// one of `origins`.
WsVerdict checkupgrade(const HttpRequest& req, bool secure, const std::vector<std::string>& origins);

/// "scheme://host:port" in lower case with the scheme's port written out; "" when
/// `origin` is not an http or https origin.
std::string normalorigin(std::string_view origin);

/// The Sec-WebSocket-Accept value for a client's key.
std::string wsaccept(std::string_view key);

/// The 101 answer that completes the handshake.
std::string wsswitch(std::string_view key);

/// One unmasked, final frame.
std::string wsframe(WsOpcode op, std::string_view payload);
/// A close frame with `code`.
std::string wsclose(uint16_t code);

/// Reads a browser's frames as they arrive, keeping at most a frame header and a
/// control frame's payload: the data frames' bytes are unmasked straight into `data`.
class WsReader {
public:
    struct Out {
        std::string data;               ///< the payload of data frames, in order
        std::vector<std::string> pings; ///< payloads to answer with pong
        int frames = 0;                 ///< frames begun
        uint16_t close = 0;             ///< the close code to answer with; not 0 ends the connection
        bool failed = false;            ///< `close` is for a broken or refused frame
    };
    /// Reads `bytes` into `out`; once a close is set, nothing more is read.
    void feed(std::string_view bytes, Out& out);
    bool over() const { return over_; }

private:
    /// Checks the header just read; false (with `out.close`) when it is refused.
    bool header(Out& out);
    void control(Out& out);
    void fail(Out& out, uint16_t code);

    unsigned char head_[14] = {};
    size_t have_ = 0;       ///< header bytes read
    size_t need_ = 2;       ///< header bytes wanted
    bool inpayload_ = false;
    uint8_t opcode_ = 0;
    uint64_t left_ = 0;     ///< payload bytes still to come
    unsigned char mask_[4] = {};
    size_t maskpos_ = 0;
    std::string control_;   ///< a control frame's payload, at most 125 bytes
    bool fragmented_ = false; ///< a data message waits for its continuation
    int fragments_ = 0;
    bool over_ = false;
};

} // namespace tw::server
