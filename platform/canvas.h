#pragma once
// The picture of the window that the game draws on: boxes, lines, text in the window's
// font, and scaled copies of cells of the tile sheet. The real window shows it; the
// headless runner keeps it offscreen and writes it as a PNG on "shot FILE".
//
// Coordinates are pixels from the top left. Rectangles are given by two corners and
// include both (x1, y1) and (x2, y2), the way the game's box drawing counts them.
// Everything outside the canvas is clipped; no call ever fails towards the caller.

#include <cstdint>
#include <string>

namespace tw {

/// The smallest window the game is drawn for; the window cannot be made smaller.
inline constexpr int smallestwidth = 800, smallestheight = 600;

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Colour, Colour) = default;
};

/// White minus a colour: the label colour of the cursor tile.
constexpr Colour inverse(Colour c) { return Colour{uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)}; }

inline constexpr Colour blackcolour{0, 0, 0};
inline constexpr Colour whitecolour{255, 255, 255};
/// The window's background colour.
inline constexpr Colour backcolour{6, 6, 6};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    /// The window changed size: the picture is made again at the new size, cleared.
    virtual void resize(int w, int h) = 0;

    /// Clears the whole picture to the window's background picture (its colour where
    /// there is no picture).
    virtual void clear() = 0;
    /// Fills the rectangle with a colour.
    virtual void fill(int x1, int y1, int x2, int y2, Colour c) = 0;
    /// The outline of the rectangle, one pixel wide.
    virtual void box(int x1, int y1, int x2, int y2, Colour c) = 0;
    /// Text with its top left corner at (x, y), in the window's font at `points`.
    virtual void text(int x, int y, const std::string& text, Colour c, int points, bool bold = false) = 0;
    /// How wide `text` would be drawn, in pixels.
    virtual int textwidth(const std::string& text, int points, bool bold = false) = 0;

    /// True when the tile sheet could be loaded.
    virtual bool hassheet() const = 0;
    /// Copies the 72 by 72 cell (col, row) of the tile sheet into the rectangle at (x, y),
    /// w by h pixels, scaled. Does nothing without a sheet.
    virtual void cell(int col, int row, int x, int y, int w, int h) = 0;

    /// The colour of one pixel (black outside the picture); for tests and checks.
    virtual Colour pixel(int x, int y) const = 0;
    /// Writes the picture as a PNG file; false when it cannot be written.
    virtual bool savepng(const std::string& path) = 0;

    /// Set by every drawing call; the window clears it when it has shown the picture.
    bool changed = true;
};

/// A canvas that draws nothing, for platforms without a picture (unit tests, scripts
/// without a display). It still has the size of the headless window.
class NullCanvas : public Canvas {
public:
    int width() const override { return w_; }
    int height() const override { return h_; }
    void resize(int w, int h) override {
        w_ = w;
        h_ = h;
    }
    void clear() override {}
    void fill(int, int, int, int, Colour) override {}
    void box(int, int, int, int, Colour) override {}
    void text(int, int, const std::string&, Colour, int, bool) override {}
    int textwidth(const std::string& t, int points, bool) override { return int(t.size()) * points / 2; }
    bool hassheet() const override { return false; }
    void cell(int, int, int, int, int, int) override {}
    Colour pixel(int, int) const override { return blackcolour; }
    bool savepng(const std::string&) override { return false; }

private:
    int w_ = 1280, h_ = 1024;
};

/// The strip of large text at the top of the window: 40 pixels of background colour,
/// then the text in white at (5, 0) in size 24. Drawn by every sayit and every repaint.
void drawstrip(Canvas& c, const std::string& text);

} // namespace tw
