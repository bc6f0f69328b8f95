#pragma once
// The running program: one Client owns everything (the platform it was given, the
// settings, the speech and sound state, the world, the menus). There are no globals, so
// a test can make as many clients as it likes.

#include "online/session.h"
#include "ui/ui.h"

namespace tw {

class Client : public Ui {
public:
    /// The two folders as for the Presenter: the game's files, and the player's.
    Client(Platform& platform, std::string folder, std::string userfolder = {});

    /// Silent start: random numbers, defaults, speech, language, sound, settings file.
    /// False when the program must end (no sound device).
    bool Form_Load();
    /// The title, the skippable wait, the menu music, the welcome, the main menu.
    void Form_Activate();
    /// Starts the program and runs it until it ends; returns the exit status.
    int run();
    /// Sets the seed instead of the time of day (the --seed option and scripts).
    void fixseed(uint64_t seed) {
        seed_ = seed;
        seeded_ = true;
    }

    void saveprogress() override;
    void savevolumes() override;

private:
    /// Reads volumes.ini, when there is one, and applies the volumes.
    void loadvolumes();
    /// Replaces the player's file `name` with `text` whole, or leaves it as it was.
    void writeuserfile(const std::string& name, const std::string& text);

public:

    /// Online play: the connection, the log-in and the server's messages.
    Online online{*this};

    void handle(const Event& e) override;
    void dumpstate(JsonOut& j) override;
    void send(const std::string& message) override { online.winsock1senddata(message); }
    void login() override { online.login(); }
    void disconnect() override { online.disconnect(); }
    void multiitem(int item, int KeyCode) override {
        if (item == 3) online.serveritem(KeyCode);
        else if (item == 4) online.signupitem(KeyCode);
        else if (item == 5) online.passworditem(KeyCode);
    }
    void saveuserfile(const std::string& name, const std::string& text) override { writeuserfile(name, text); }
    void onlinetick() override { online.tick(); }
    void saysomething(const std::string& tempm) override { online.saysomething(tempm); }

    /// No settings file was found at start: the player is new here.
    bool firststart = false;

private:
    uint64_t seed_ = 0;
    bool seeded_ = false;
};

} // namespace tw
