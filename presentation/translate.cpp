#include "presentation/translate.h"

#include <algorithm>
#include <sstream>

namespace tw {

void LanguageTable::load(const std::string& text, const std::function<void(const std::string&)>& log) {
    langname_.clear();
    langfrom_.clear();
    langto_.clear();
    std::istringstream in(text);
    std::string line;
    auto nextline = [&](std::string& out, bool skipblank) {
        while (std::getline(in, out)) {
            if (!out.empty() && out.back() == '\r') out.pop_back();
            if (!skipblank || !out.empty()) return true;
        }
        return false;
    };
    if (!nextline(langname_, false)) return;
    log("Language set to " + langname_);
    bool overflow = false;
    std::string from, to;
    while (nextline(from, true)) {
        // A source on the last line with no replacement after it is dropped.
        if (!nextline(to, true)) break;
        if (langcount() >= maxpairs) {
            overflow = true;
            continue;
        }
        size_t place = 0;
        while (place < langfrom_.size() && langfrom_[place].size() > from.size()) ++place;
        langfrom_.insert(langfrom_.begin() + long(place), from);
        langto_.insert(langto_.begin() + long(place), to);
    }
    if (overflow)
        log("ERROR in LOADLANGUAGEFILE: more than " + std::to_string(maxpairs) +
            " pairs; the pairs after the first " + std::to_string(maxpairs) + " are ignored");
}

std::string LanguageTable::Translate(const std::string& tempm) const {
    std::string text = tempm;
    // Each replacement works on the result of the ones before, so a file whose
    // replacements contain their own sources ("s" to "ss", many times over) would double
    // a text again and again. Past the limit the rest of the table is not applied.
    const size_t limit = std::max(maxtranslated, tempm.size());
    for (size_t i = 0; i < langfrom_.size(); ++i) {
        const std::string& from = langfrom_[i];
        if (from.empty()) continue;
        std::string out;
        size_t pos = 0, hit;
        bool any = false;
        while ((hit = text.find(from, pos)) != std::string::npos) {
            out.append(text, pos, hit - pos);
            out += langto_[i];
            pos = hit + from.size();
            any = true;
            if (out.size() > limit) return text;
        }
        if (!any) continue;
        if (out.size() + (text.size() - pos) > limit) return text;
        out.append(text, pos, std::string::npos);
        text = std::move(out);
    }
    return text;
}

} // namespace tw
