// fixfile: a text file written with bare line feeds (or bare CRs) made into the
// game's own CR LF lines, dropping empty lines.

#include "devtools/developer.h"
#include "devtools/folder.h"

#include <cstdio>

namespace tw::devtools {

std::string fixlines(const std::string& text) {
    std::string o, piece;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!piece.empty()) o += piece + "\r\n";
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) o += piece + "\r\n";
    return o;
}

int fixfilemain(const Args& a) {
    Args args = a;
    std::string folder = programfolder(args);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tidewrack-devtools fixfile [--dir DIR] FILE\n");
        return 2;
    }
    std::string path = underfolder(folder, args[0]), text;
    if (!readwhole(path, text)) {
        std::fprintf(stderr, "fixfile: %s cannot be read\n", path.c_str());
        return 1;
    }
    // Replaced in one step: a failure leaves the file as it was.
    if (!writewhole(path, fixlines(text))) {
        std::fprintf(stderr, "fixfile: cannot rewrite %s; it is left as it was\n", path.c_str());
        return 1;
    }
    return 0;
}

} // namespace tw::devtools
