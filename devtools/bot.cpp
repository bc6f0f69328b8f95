#include "devtools/tools.h"

#include <cstdio>

namespace tw::devtools {

int botmain(const Args&) {
    std::fprintf(stderr, "bot: not built yet\n");
    return 1;
}

} // namespace tw::devtools
