#pragma once
// The web client's files under /play: which requested paths name a file of the web
// folder, what type each is sent as, and where an installed server finds the folder.
// Pure code but for findwebfolder(); the loop sends the files (server/net/webside.cpp).
//
// A requested path is served only when it is clean as asked: no "..", no hidden part
// (one starting with '.'), no empty part, no backslash, NUL or other control byte, no
// slash written as %2F, at most `maxwebpath` bytes and `maxwebdepth` parts. Links inside
// the folder are followed (the build may make data/ of links to the game's files).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::server {

inline constexpr size_t maxwebpath = 512;
inline constexpr int maxwebdepth = 12;
inline constexpr size_t webchunk = 64 * 1024; ///< bytes of a file read at a time
inline constexpr int filesperaddress = 16;    ///< files larger than a chunk being sent to one address
inline constexpr int filesinall = 256;        ///< and to everyone

/// What a request target means under /play.
struct WebTarget {
    enum class Kind { None, Socket, File, Refused } kind = Kind::None;
    std::string file; ///< for File: the path below the web folder ("index.html" for /play/)
};

/// Reads a request target (path and maybe a query): None when it is not under /play.
WebTarget webtarget(std::string_view target);

/// The Content-Type a file is sent with, by its name's ending.
std::string_view contenttype(std::string_view name);

/// The ETag of a file of `size` bytes changed at `mtimens` (quoted).
std::string webetag(uint64_t size, int64_t mtimens);

/// True when an Accept-Encoding header takes gzip: "gzip" (or "x-gzip") with a weight
/// above zero, or "*" above zero when gzip is not named. A weight that does not read as
/// one ("q=abc") counts as zero.
bool acceptsgzip(std::string_view header);

/// The tag of a file's compressed copy: the copy's own tag, marked so it never equals
/// a plain file's.
std::string gzipetag(uint64_t size, int64_t mtimens);

/// True when an If-None-Match header names `etag` (or "*").
bool etagmatches(std::string_view header, std::string_view etag);

/// The web folder of an installed server whose program lies in `exefolder`:
/// PREFIX/share/tidewrack/web beside PREFIX/bin, or PREFIX/share/games/tidewrack/web
/// beside PREFIX/games (Debian's layout); it must hold index.html. Nothing otherwise.
std::optional<std::string> installedweb(const std::string& exefolder);

/// The folder of the running program (from /proc/self/exe), "" when unknown.
std::string programfolder();

/// The page /play shows when the server has no web folder.
std::string notinstalledpage();

} // namespace tw::server
