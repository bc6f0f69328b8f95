#pragma once
// A throw-away program folder with empty stand-ins for the files the tests ask for, and
// a client on the headless platform whose printed lines the test can read.

#include "platform/headless/headless.h"
#include "shell/client.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tw::testing {

class ProgramFolder {
public:
    explicit ProgramFolder(const std::vector<std::string>& files = defaults()) {
        char tmpl[] = "/tmp/tidewrack-test-XXXXXX";
        path = mkdtemp(tmpl);
        for (auto& f : files) write(f, "");
    }
    ~ProgramFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& rel, const std::string& text) const {
        auto p = std::filesystem::path(path) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(std::filesystem::path(path) / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(std::filesystem::path(path) / rel); }
    static std::vector<std::string> defaults() {
        return {"sounds/menu/arrowH.wav", "sounds/menu/pmenu.wav", "sounds/finish/general.wav",
                "sounds/Music/menu.mp3", "sounds/Music/surface.mp3", "sounds/menu/title.mp3"};
    }
    std::string path;
};

/// A client driven by a script, with its printed lines at hand.
struct ScriptedClient {
    ScriptedClient(const ProgramFolder& folder, const std::string& script)
        : platform(script, folder.path, out), client(platform, folder.path) {
        client.fixseed(1);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> r;
        std::istringstream in(out.str());
        std::string l;
        while (std::getline(in, l)) r.push_back(l);
        return r;
    }
    std::ostringstream out;
    HeadlessPlatform platform;
    Client client;
};

} // namespace tw::testing
