// countwords: how many words count.txt holds, for a translator's price estimate.

#include "devtools/developer.h"
#include "devtools/folder.h"
#include "game/rules.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tw::devtools {

namespace {

// Strips spaces, tabs and CRs from both ends; a string made only of those becomes empty.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

WordCount countwords(const std::string& text) {
    WordCount c;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the CR of a CR LF line ending, so it never sticks to the text of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Every run of characters before a blank is a word; what follows the last blank
        // of the line is not counted.
        size_t from = 0, blank;
        while ((blank = line.find(' ', from)) != std::string::npos) {
            std::string w = trim(line.substr(from, blank - from));
            from = blank + 1;
            // Runs of several blanks give empty pieces, and a lone "=", "&" or quote mark is
            // skipped, so none of these is counted or listed.
            if (w.empty() || w == "=" || w == "&" || w == "\"") continue;
            ++c.words;
            if (w == "a") ++c.as;
            else c.list.push_back(w);
        }
    }
    std::sort(c.list.begin(), c.list.end());
    return c;
}

std::string countmessage(const WordCount& c) {
    // The price is 5 per 125 words: 250 words give $10. The second figure leaves out every "a", so
    // 250 words with 50 "a" give 200 words and $8.
    return numbertext(double(c.words)) + "($" + numbertext(c.words / 125.0 * 5) + ")     a=" + numbertext(double(c.as)) +
           "    so without a = " + numbertext(double(c.words - c.as)) + "($" +
           numbertext((c.words - c.as) / 125.0 * 5) + ")";
}

int countwordsmain(const Args& a) {
    Args args = a;
    std::string folder = programfolder(args);
    std::string path = underfolder(folder, "count.txt"), text;
    // A missing or unreadable count.txt ends the tool with exit code 1 and prints no count.
    if (!readwhole(path, text)) {
        std::fprintf(stderr, "countwords: %s cannot be read\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", countmessage(countwords(text)).c_str());
    return 0;
}

} // namespace tw::devtools
