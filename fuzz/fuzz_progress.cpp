// progress.ini and volumes.ini: any text gives settings within their ranges, and the
// settings written back read back the same.

#include "game/version.h"
#include "presentation/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string version = tw::gameversion;
    Settings s;
    std::vector<std::string> problems;
    readprogress(text, version, s, problems);
    const std::string written = writeprogress(s, version);
    Settings again;
    std::vector<std::string> none;
    readprogress(written, version, again, none);
    if (writeprogress(again, version) != written) std::abort(); // the file must read back as written

    Volumes v;
    readvolumes(text, v, problems);
    if (v.sounds < 1 || v.sounds > 100 || v.voice < 1 || v.voice > 100) std::abort();
    Volumes w;
    readvolumes(writevolumes(v), w, none);
    if (w.sounds != v.sounds || w.voice != v.voice) std::abort();
    return 0;
}
