/*
 * Paints the strip: background band first, then white text over it.
 */
#include "platform/canvas.h"

namespace tw {

void drawstrip(Canvas& c, const std::string& text) {
    c.fill(0, 0, c.width(), 40, backcolour);
    c.text(5, 0, text, whitecolour, 24);
}

} // namespace tw
