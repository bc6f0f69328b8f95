#pragma once
// The window's picture as an offscreen software surface (SDL2): fills and outlines,
// text in Liberation Sans (the stand-in for the window's Arial), cells of the tile sheet
// scaled with SDL2_image's pictures, PNG output. The real window uploads it to the
// screen when it has changed; the headless runner keeps it offscreen for "shot FILE".
// It needs no display and no video subsystem.
//
// Pictures, under the program folder: "pictures/tiles.png" (the tile sheet, cells of
// 72 by 72 pixels) and "pictures/background.png" (the window's background, stretched
// to the window). Either may be missing: cells are then not drawn (the game draws its
// coloured boxes instead) and the background is its plain colour.

#include "platform/canvas.h"

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Surface;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;
struct _TTF_Font;

namespace tw {

class SoftCanvas : public Canvas {
public:
    /// `folder` is the program folder the pictures are read from.
    SoftCanvas(const std::string& folder, int w, int h);
    ~SoftCanvas() override;
    SoftCanvas(const SoftCanvas&) = delete;
    SoftCanvas& operator=(const SoftCanvas&) = delete;

    int width() const override { return w_; }
    int height() const override { return h_; }
    void resize(int w, int h) override;
    void clear() override;
    void fill(int x1, int y1, int x2, int y2, Colour c) override;
    void box(int x1, int y1, int x2, int y2, Colour c) override;
    void text(int x, int y, const std::string& text, Colour c, int points, bool bold = false) override;
    int textwidth(const std::string& text, int points, bool bold = false) override;
    bool hassheet() const override { return sheet_ != nullptr; }
    void cell(int col, int row, int x, int y, int w, int h) override;
    Colour pixel(int x, int y) const override;
    bool savepng(const std::string& path) override;

    /// The pixels, 32 bits each (SDL_PIXELFORMAT_RGB888: 0x00RRGGBB), for the window
    /// to upload; `pitch` bytes a row.
    const void* pixels() const;
    int pitch() const;
    /// False when no font could be opened (text is then not drawn).
    bool hasfont() const { return fontfile_.size() > 0; }
    /// The part of the picture drawn on since the last call (empty when none), so the
    /// window uploads only that: a cursor step changes two tiles, not the whole picture.
    SDL_Rect takedamage();

private:
    struct TextKey {
        std::string text;
        uint32_t style; ///< points, bold and colour packed
        friend bool operator==(const TextKey&, const TextKey&) = default;
    };
    struct TextKeyHash {
        size_t operator()(const TextKey& k) const;
    };
    /// A text as drawn once: how much each pixel is covered (0 to 255), and the first
    /// and last covered column of each row (first > last for an empty row).
    struct TextMask {
        int w = 0, h = 0;
        std::vector<uint8_t> cover;
        std::vector<int16_t> first, last;
    };
    _TTF_Font* font(int points, bool bold);
    const TextMask* rendered(const std::string& text, int points, bool bold);
    void scalebackground();
    /// Marks the rectangle from (x1, y1) to (x2, y2), inclusive, as drawn on.
    void touched(int x1, int y1, int x2, int y2);

    std::string folder_;
    int w_ = 0, h_ = 0;
    int damage_[4] = {0, 0, -1, -1}; ///< x1, y1, x2, y2; empty while x2 < x1
    SDL_Surface* surface_ = nullptr;
    SDL_Surface* sheet_ = nullptr;
    SDL_Surface* background_ = nullptr; ///< as loaded
    SDL_Surface* backscaled_ = nullptr; ///< stretched to the canvas
    bool ttf_ = false;
    std::string fontfile_, boldfile_;
    std::unordered_map<uint32_t, _TTF_Font*> fonts_;
    /// Texts already drawn once, kept so a repaint does not lay out glyphs again.
    std::unordered_map<TextKey, TextMask, TextKeyHash> texts_;
    /// Scaled cells of the sheet for the current tile size, by (col, row, w, h).
    std::unordered_map<uint64_t, SDL_Surface*> cells_;
};

/// Brings the window's texture `tex` up to date with the picture: made again when the
/// picture's size changed, filled when the picture changed. False when there is no
/// texture to show.
bool uploadcanvas(SDL_Renderer* renderer, SoftCanvas& picture, SDL_Texture*& tex);

} // namespace tw
