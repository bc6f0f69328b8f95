#pragma once
// A fresh program folder for a test: the game's sounds (the build's generated ones when
// they exist, else empty stand-ins for every file assets/sounds.list names; the headless
// backend only asks whether a file is there), removed again when the test ends.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace twtest {

namespace fs = std::filesystem;

inline void addsounds(const fs::path& folder) {
    fs::path built = fs::path(TW_BINARY_DIR) / "game" / "sounds";
    if (fs::is_directory(built / "menu")) {
        fs::create_directory_symlink(built, folder / "sounds");
        return;
    }
    std::ifstream list(fs::path(TW_SOURCE_DIR) / "assets" / "sounds.list");
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string path = line.substr(0, line.find('|'));
        while (!path.empty() && (path.back() == ' ' || path.back() == '\r')) path.pop_back();
        if (path.empty()) continue;
        fs::create_directories((folder / path).parent_path());
        std::ofstream(folder / path).put('\0');
    }
}

struct ProgramFolder {
    fs::path path;
    ProgramFolder() {
        static int counter = 0;
        path = fs::temp_directory_path() / ("tw-ui-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
        addsounds(path);
    }
    ~ProgramFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
};

} // namespace twtest
