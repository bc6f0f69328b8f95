// language.txt: any file loads within the table's limit, and translating texts with it
// ends (a replacement that contains its own source is applied once, not forever).

#include "presentation/translate.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LanguageTable t;
    t.load(text, [](const std::string&) {});
    if (t.langcount() > LanguageTable::maxpairs) std::abort();
    if (t.langfrom().size() != t.langto().size()) std::abort();
    // Texts the game speaks, and the file's own lines, which hit its sources.
    for (const char* said : {"Game saved.", "You have been disconnected from the server.", "", "5 sticks",
                             "Collect sticks.  Requires 1 minute."})
        t.Translate(said);
    size_t start = 0;
    for (int n = 0; n < 8 && start < text.size(); ++n) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        t.Translate(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
