#pragma once
// The system voice: speech-dispatcher through libspeechd, one connection for the life of
// the program. Every text cuts off whatever this program's voice is still saying.
//
// The conversation with the speech server runs on a thread of its own, so a server that
// is slow or stops answering can never hold up or freeze the game: the newest text
// waits there (older ones that were never sent are dropped, as they would have been cut
// off anyway), and a server that has not answered for two seconds, or has gone away,
// counts as lost, so the caller can turn to another voice. A command the server refuses
// costs only that text: the connection stays.

#include <memory>
#include <string>
#include <thread>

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
    /// -100..100.
    void setrate(int rate);
    /// -100..100 (100 the speech server's default).
    void setvolume(int volume);
    /// Says `text` (an empty text only cuts off); `character` echoes one typed character
    /// by its name (a blank as "space", Tab and line breaks as keys; a control character
    /// only cuts off). Texts that are not well-formed UTF-8 are mended first. False when
    /// the server is lost: nothing more will be said here.
    bool say(const std::string& text, bool character);
    bool lost() const;

private:
    struct Shared; ///< kept alive by the thread too, which may outlive this object
    static void run(std::shared_ptr<Shared> s);

    std::shared_ptr<Shared> s_;
    std::thread thread_;
};

} // namespace tw
