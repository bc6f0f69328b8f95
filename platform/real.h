#pragma once
// The real platform: an SDL2 window with keys and drawing, SDL2_mixer sound and music,
// and speech-dispatcher (or espeak-ng when it cannot be reached) for the voice.

#include "platform/platform.h"

#include <memory>
#include <string>

namespace tw {

/// `folder` is the program folder (for fonts, pictures and sounds that the window needs);
/// `service` the account service's base address, ending in "/".
std::unique_ptr<Platform> makerealplatform(const std::string& folder,
                                           const std::string& service = "http://localhost:8720/");

} // namespace tw
