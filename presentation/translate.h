#pragma once
// The translation table read from language.txt: a language name, then pairs of lines
// (a text as the game has it, or part of one, and its replacement). Sources are kept
// longest first, and among sources of equal length the one read later comes first;
// replacements are applied in that order, each over the result of the ones before.

#include <functional>
#include <string>
#include <vector>

namespace tw {

class LanguageTable {
public:
    static constexpr int maxpairs = 6000;
    /// The longest text a translation makes (or the original's length, when longer):
    /// replacements that would go past it are left out, with those after them.
    static constexpr size_t maxtranslated = 64 * 1024;

    /// Fills the table from the file's text. `log` receives the debug-log lines.
    void load(const std::string& text, const std::function<void(const std::string&)>& log);
    /// The text with every replacement applied; unchanged when the table is empty.
    std::string Translate(const std::string& tempm) const;

    int langcount() const { return int(langfrom_.size()); }
    const std::string& langname() const { return langname_; }
    const std::vector<std::string>& langfrom() const { return langfrom_; }
    const std::vector<std::string>& langto() const { return langto_; }

private:
    std::string langname_;
    std::vector<std::string> langfrom_;
    std::vector<std::string> langto_;
};

} // namespace tw
