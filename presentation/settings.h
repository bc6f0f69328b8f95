#pragma once
// The player's settings and their file, progress.ini: ten lines, one value each,
// numbers with a blank where a minus sign would stand, lines ending in CR LF.

#include <string>
#include <vector>

namespace tw {

struct Settings {
    int speechmode = 0;       ///< 0 system voice, 1 NVDA, 2 Window-Eyes, 3 JAWS (title and API routes)
    int sapirate = 2;         ///< voice rate 1..10
    std::string accountname;  ///< remembered for the online log-in
    int graphics = 2;         ///< 0 off, 1 basic, 2 detailed, 3 stretched detailed
    int agreed = 0;           ///< 1 once the user agreement of this version was accepted
    int menuvoice = 0;        ///< 0 voiced menus, 1 voice and synth menus, 2 synth menus
    int musicvol = 85;        ///< percent, 1..100
    int chatchannel = 1;      ///< 1..99
    int radiomode = 0;        ///< 0 radio on .. 5 radio off
};

/// The sound effects' and the voice's volumes, in per cent like the music's. They are
/// kept in a file of their own, volumes.ini beside progress.ini, whose ten lines stay
/// as they are: "name=value" lines, so later settings can be added beside them.
struct Volumes {
    int sounds = 100; ///< sound effects, 1..100
    int voice = 100;  ///< the voice, 1..100
};

/// The whole text of volumes.ini.
std::string writevolumes(const Volumes& v);

/// Reads volumes.ini's text over `v`: a missing line keeps its value; a value that is no
/// whole number from 1 to 100 keeps it too and adds a sentence to `problems`; lines of
/// other names are left alone.
void readvolumes(const std::string& text, Volumes& v, std::vector<std::string>& problems);

/// A number as the settings file and saved games write it: a blank in place of the sign
/// of a non-negative number (" 5", "-8").
std::string signednumber(long v);

/// The whole text of progress.ini for `s`.
std::string writeprogress(const Settings& s, const std::string& version);

/// Reads progress.ini's text over `s` (which holds the defaults): values present are
/// used, a file cut short keeps the rest. A line that should hold a number and does not
/// keeps its default and adds a sentence to `problems`.
void readprogress(const std::string& text, const std::string& version, Settings& s,
                  std::vector<std::string>& problems);

/// The integer part of a number written in a line, ignoring blanks around it ("  2.7" is
/// 2); false when the line holds no number.
bool integerpart(const std::string& line, long& out);

} // namespace tw
