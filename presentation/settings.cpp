/*
 * Turns the player's settings into the text of progress.ini and volumes.ini and reads them back.
 * Writing puts each field on its fixed line. Both readers parse numbers through integerpart and
 * keep a field's earlier value when its line is missing, not a number or out of range; the last
 * two cases add a sentence to `problems`. Neither reader resets its target, so the caller fills in
 * the defaults first.
 */
#include "presentation/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tw {

// std::to_string gives no plus sign, so 5 becomes " 5" and -8 stays "-8".
std::string signednumber(long v) { return v < 0 ? std::to_string(v) : " " + std::to_string(v); }

std::string writeprogress(const Settings& s, const std::string& version) {
    const char* nl = "\r\n";
    std::string t;
    t += signednumber(s.speechmode) + nl;
    t += signednumber(s.sapirate) + nl;
    t += nl;
    t += s.accountname + nl;
    t += signednumber(s.graphics) + nl;
    t += (s.agreed == 1 ? version : signednumber(0)) + nl;
    t += signednumber(s.menuvoice) + nl;
    t += signednumber(s.musicvol) + nl;
    t += signednumber(s.chatchannel) + nl;
    t += signednumber(s.radiomode) + nl;
    return t;
}

// strtod accepts decimals and exponents; trailing characters after the trimmed number reject the
// line, and trunc rounds toward zero ("-2.7" gives -2).
bool integerpart(const std::string& line, long& out) {
    size_t b = line.find_first_not_of(" \t");
    size_t e = line.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    std::string t = line.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    // Keeps the value within a 32-bit int, so the callers' int(v) cannot overflow.
    if (v > 2147483647.0 || v < -2147483648.0) return false;
    out = long(std::trunc(v));
    return true;
}

void readprogress(const std::string& text, const std::string& version, Settings& s,
                  std::vector<std::string>& problems) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits on LF only; dropping the CR reads CR LF lines as written.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // A value out of its range would leave the player without a voice or a menu
    // mode, so it keeps its default like a value that is not a number at all.
    auto number = [&](size_t i, int& into, long lo, long hi) {
        if (i >= lines.size()) return;
        long v;
        if (!integerpart(lines[i], v))
            problems.push_back("progress.ini line " + std::to_string(i + 1) + " is not a number: \"" + lines[i] + "\"");
        else if (v < lo || v > hi)
            problems.push_back("progress.ini line " + std::to_string(i + 1) + " is out of range: \"" + lines[i] + "\"");
        else
            into = int(v);
    };
    number(0, s.speechmode, 0, 3);
    number(1, s.sapirate, 1, 10);
    // Line 3 is kept empty.
    if (lines.size() > 3) s.accountname = lines[3];
    number(4, s.graphics, 0, 3);
    // Only ever sets agreed, never clears it, so a differing line leaves the caller's value.
    if (lines.size() > 5 && lines[5] == version) s.agreed = 1;
    number(6, s.menuvoice, 0, 2);
    number(7, s.musicvol, 1, 100);
    number(8, s.chatchannel, 1, 99);
    number(9, s.radiomode, 0, 5);
}

std::string writevolumes(const Volumes& v) {
    return "# Tidewrack 2: the volumes of the sound effects and the voice, in per cent (1 to 100)\n"
           "sounds=" + std::to_string(v.sounds) + "\n"
           "voice=" + std::to_string(v.voice) + "\n";
}

void readvolumes(const std::string& text, Volumes& v, std::vector<std::string>& problems) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        // The name is not trimmed, so " sounds=5" falls to the unknown-name skip below; a later
        // line of the same name overwrites an earlier one.
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string name = line.substr(0, eq);
        int* into = name == "sounds" ? &v.sounds : name == "voice" ? &v.voice : nullptr;
        if (!into) continue;
        long n;
        std::string value = line.substr(eq + 1);
        // The '.' check refuses "50.5", which integerpart alone would truncate to 50.
        if (!integerpart(value, n) || n < 1 || n > 100 || value.find('.') != std::string::npos)
            problems.push_back("volumes.ini: " + name + " is not a volume from 1 to 100: \"" + value + "\"");
        else
            *into = int(n);
    }
}

} // namespace tw
