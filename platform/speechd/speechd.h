#pragma once
// The system voice: speech-dispatcher through libspeechd, one connection for the life of
// the program. Every text cuts off whatever this program's voice is still saying.

#include <memory>
#include <string>

namespace tw {

class SpeechdVoice {
public:
    SpeechdVoice();
    ~SpeechdVoice();
    SpeechdVoice(const SpeechdVoice&) = delete;
    SpeechdVoice& operator=(const SpeechdVoice&) = delete;

    /// Connects (starting the speech server when it is not running), giving up after
    /// `timeoutseconds` so that a server that does not answer cannot hang the start.
    bool open(double timeoutseconds);
    bool isopen() const { return conn_ != nullptr; }
    /// -100..100.
    bool setrate(int rate);
    /// False when the server is gone (the connection is then closed).
    bool say(const std::string& text);
    /// Echoes one typed character by its name; a longer text is said as it stands.
    bool saycharacter(const std::string& text);
    bool cancel();

private:
    struct Pending;
    bool lost();
    void* conn_ = nullptr; ///< SPDConnection*
};

} // namespace tw
