// The game in a browser tab: the page's runtime has mounted the player's folder and laid
// out the game's files before the client starts; the rest is the same client as the
// window's.

#include "platform/web/webplatform.h"
#include "shell/client.h"

#include <emscripten.h>

// A seed given in the page's address (?seed=N) plays the same game every time, as
// --seed does for the window.
EM_JS(double, tw_seed, (), { return TW.seed(); });


int main() {
    tw::webprepare();
    tw::WebPlatform platform;
    tw::Client client(platform, tw::webdatafolder, tw::webuserfolder);
    // The page speaks to the server it was loaded from, and to no other.
    client.online.servicepinned = true;
    if (double seed = tw_seed(); seed >= 0) client.fixseed(uint64_t(seed));
    return client.run();
}
