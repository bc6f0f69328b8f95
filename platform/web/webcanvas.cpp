/*
 * Implements Canvas by forwarding each call to the page's TW.draw object through EM_JS bridges,
 * packing colours into 0xRRGGBB integers and turning two inclusive corners into a top-left
 * rectangle. Every call that resizes, clears or draws sets the `changed` flag, while size, text
 * width and tile-sheet queries simply return the page's answer. Nothing is drawn or kept on this
 * side.
 */
#include "platform/web/webcanvas.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string>

// clang-format off
EM_JS(int, tw_cwidth, (), { return TW.draw.width(); });
EM_JS(int, tw_cheight, (), { return TW.draw.height(); });
EM_JS(void, tw_cresize, (int w, int h), { TW.draw.resize(w, h); });
EM_JS(void, tw_cclear, (), { TW.draw.clear(); });
EM_JS(void, tw_crect, (int fill, int x, int y, int w, int h, int rgb), { TW.draw.rect(fill, x, y, w, h, rgb); });
// Texts cross as UTF-8 pointers that UTF8ToString reads during the call, so the std::string only
// has to outlive the call itself.
EM_JS(void, tw_ctext, (int x, int y, const char* t, int rgb, int points, int bold),
      { TW.draw.text(x, y, UTF8ToString(t), rgb, points, bold); });
EM_JS(int, tw_cmeasure, (const char* t, int points, int bold), { return TW.draw.measure(UTF8ToString(t), points, bold); });
EM_JS(int, tw_chassheet, (), { return TW.draw.hassheet(); });
EM_JS(void, tw_ccell, (int col, int row, int x, int y, int w, int h), { TW.draw.cell(col, row, x, y, w, h); });
// clang-format on

namespace tw {

namespace {

// With 8-bit channels, {200, 180, 100} packs to 0xC8B464.
int rgb(Colour c) { return (c.r << 16) | (c.g << 8) | c.b; }

class WebCanvas : public Canvas {
public:
    int width() const override { return tw_cwidth(); }
    int height() const override { return tw_cheight(); }
    void resize(int w, int h) override {
        tw_cresize(w, h);
        changed = true;
    }
    void clear() override {
        tw_cclear();
        changed = true;
    }
    void fill(int x1, int y1, int x2, int y2, Colour c) override {
        // Corners may come in either order, and both are inclusive: (5,8) to (2,3) becomes x 2, y
        // 3, width 4, height 6. The leading 1 asks for a fill, while box() passes 0 for an
        // outline.
        tw_crect(1, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1, rgb(c));
        changed = true;
    }
    void box(int x1, int y1, int x2, int y2, Colour c) override {
        tw_crect(0, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1, rgb(c));
        changed = true;
    }
    void text(int x, int y, const std::string& t, Colour c, int points, bool bold) override {
        tw_ctext(x, y, t.c_str(), rgb(c), points, bold);
        changed = true;
    }
    int textwidth(const std::string& t, int points, bool bold) override { return tw_cmeasure(t.c_str(), points, bold); }
    bool hassheet() const override { return tw_chassheet() != 0; }
    void cell(int col, int row, int x, int y, int w, int h) override {
        tw_ccell(col, row, x, y, w, h);
        changed = true;
    }
    // The page's pixels are not read back: nothing in the game needs them, and reading
    // a canvas back stalls the browser's drawing.
    Colour pixel(int, int) const override { return blackcolour; }
    bool savepng(const std::string&) override { return false; }
};

} // namespace

std::unique_ptr<Canvas> makewebcanvas() { return std::make_unique<WebCanvas>(); }

} // namespace tw
