// The offscreen picture of the window: an SDL2 software surface, SDL2_ttf text and
// SDL2_image pictures. Implements every canvas operation; nothing is drawn on the GPU
// here (the window uploads the finished picture).

#include "platform/sdl/canvas.h"

#include "platform/files.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace tw {

namespace {

// Each tile on the sheet is a square of this many pixels, so tile (col, row) starts at pixel (col
// * 72, row * 72).
constexpr int cellsize = 72;
// rendered() empties the whole cache when it reaches this size, which destroys every mask it held,
// so a pointer it returned is only good until its next call.
constexpr size_t maxtexts = 4096; ///< cached text pictures before the cache starts again
// cell() frees every scaled tile once the cache holds more than this many, checked only when a
// tile is not yet cached.
constexpr size_t maxcells = 1024;

/// Liberation Sans has Arial's metrics, so labels fit the tiles as the artist meant.
std::string findfont(const std::string& folder, const char* name) {
    // Tried in this order, the program folder first; the first file that exists is used.
    const std::string places[] = {
        folder + "/fonts/" + name,
        std::string("/usr/share/fonts/truetype/liberation/") + name,
        std::string("/usr/share/fonts/truetype/liberation2/") + name,
        std::string("/usr/share/fonts/liberation/") + name,
    };
    for (auto& p : places)
        if (fileexists(p)) return resolvepath(p);
    // An empty name means no font: the constructor reports it and font() then returns null, so no
    // text is drawn.
    return "";
}

// A missing file gives null without a message, an unreadable one with a message. The result is
// converted to the canvas's own format so copyrows can copy it directly, and with blending off a
// scaled blit from it copies rather than mixes.
SDL_Surface* loadpicture(const std::string& path) {
    if (!fileexists(path)) return nullptr;
    SDL_Surface* raw = IMG_Load(resolvepath(path).c_str());
    if (!raw) {
        std::fprintf(stderr, "tidewrack: cannot read %s: %s\n", path.c_str(), IMG_GetError());
        return nullptr;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(raw);
    if (s) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    return s;
}

// Packs a colour as 0x00RRGGBB, the RGB888 layout: (255, 128, 0) gives 0xFF8000.
uint32_t rgb(Colour c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

/// The part of a w by h picture at (x, y) that falls inside `dst`, as source offsets.
struct Clip {
    int sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};
// For x = -10, w = 72 on a 100-wide surface: sx = 10, dx = 0, w = min(62, 100) = 62; for x = 90:
// sx = 0, dx = 90, w = min(72, 10) = 10. A picture wholly off the right or bottom gives w or h of
// 0 or less, which callers must check.
Clip clip(const SDL_Surface* dst, int x, int y, int w, int h) {
    Clip c;
    c.sx = x < 0 ? -x : 0;
    c.sy = y < 0 ? -y : 0;
    c.dx = x + c.sx;
    c.dy = y + c.sy;
    c.w = std::min(w - c.sx, dst->w - c.dx);
    c.h = std::min(h - c.sy, dst->h - c.dy);
    return c;
}

/// Copies a picture of the canvas's own format row by row: SDL's general blit costs
/// many times more for the hundred tiles of a repaint.
void copyrows(const SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    // Both surfaces must be 4 bytes a pixel; nothing here converts formats.
    Clip c = clip(dst, x, y, src->w, src->h);
    if (c.w <= 0 || c.h <= 0) return;
    for (int r = 0; r < c.h; ++r) {
        auto from = static_cast<const uint8_t*>(src->pixels) + size_t(c.sy + r) * src->pitch + size_t(c.sx) * 4;
        auto to = static_cast<uint8_t*>(dst->pixels) + size_t(c.dy + r) * dst->pitch + size_t(c.dx) * 4;
        std::memcpy(to, from, size_t(c.w) * 4);
    }
}

/// x / 255, rounded, for x up to 255 * 255.
inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

} // namespace

// The style is multiplied before the xor so that the same text in two styles hashes differently.
size_t SoftCanvas::TextKeyHash::operator()(const TextKey& k) const {
    return std::hash<std::string>()(k.text) ^ (size_t(k.style) * 0x9E3779B97F4A7C15ull);
}

// If TTF_Init fails ttf_ stays false and every text call draws nothing; bold falls back to the
// regular file. A missing tile sheet makes cell() draw nothing, and a missing background makes
// clear() fill with backcolour.
SoftCanvas::SoftCanvas(const std::string& folder, int w, int h) : folder_(folder) {
    if (TTF_Init() == 0) ttf_ = true;
    else std::fprintf(stderr, "tidewrack: no fonts: %s\n", TTF_GetError());
    if (ttf_) {
        fontfile_ = findfont(folder_, "LiberationSans-Regular.ttf");
        boldfile_ = findfont(folder_, "LiberationSans-Bold.ttf");
        if (boldfile_.empty()) boldfile_ = fontfile_;
        if (fontfile_.empty()) std::fprintf(stderr, "tidewrack: Liberation Sans is not installed; no text is drawn\n");
    }
    sheet_ = loadpicture(folder_ + "/pictures/tiles.png");
    background_ = loadpicture(folder_ + "/pictures/background.png");
    resize(w, h);
}

SoftCanvas::~SoftCanvas() {
    for (auto& [k, s] : cells_) SDL_FreeSurface(s);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    SDL_FreeSurface(surface_);
    SDL_FreeSurface(sheet_);
    SDL_FreeSurface(background_);
    SDL_FreeSurface(backscaled_);
    if (ttf_) TTF_Quit();
}

// Sizes below 1 become 1. At the same size only the picture is cleared; if the new surface cannot
// be made, the old surface and size stay. The scaled tiles are dropped and the background is
// stretched again to the new size.
void SoftCanvas::resize(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (surface_ && w == w_ && h == h_) {
        clear();
        return;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!s) return; // out of memory: keep the old picture
    SDL_FreeSurface(surface_);
    surface_ = s;
    w_ = w;
    h_ = h;
    for (auto& [k, c] : cells_) SDL_FreeSurface(c);
    cells_.clear();
    scalebackground();
    clear();
}

// The background is stretched once per size so that clear() is a plain row copy; if it cannot be
// made, backscaled_ stays null and clear() fills with backcolour.
void SoftCanvas::scalebackground() {
    SDL_FreeSurface(backscaled_);
    backscaled_ = nullptr;
    if (!background_) return;
    backscaled_ = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_RGB888);
    if (!backscaled_) return;
    SDL_SetSurfaceBlendMode(backscaled_, SDL_BLENDMODE_NONE);
    if (SDL_BlitScaled(background_, nullptr, backscaled_, nullptr) != 0) {
        SDL_FreeSurface(backscaled_);
        backscaled_ = nullptr;
    }
}

// The damage is empty when its right edge is left of its left edge (as takedamage leaves it: 0, 0,
// -1, -1); the first touch sets it, later ones widen it to the box around them all.
void SoftCanvas::touched(int x1, int y1, int x2, int y2) {
    changed = true;
    if (damage_[2] < damage_[0]) {
        damage_[0] = x1, damage_[1] = y1, damage_[2] = x2, damage_[3] = y2;
        return;
    }
    damage_[0] = std::min(damage_[0], x1);
    damage_[1] = std::min(damage_[1], y1);
    damage_[2] = std::max(damage_[2], x2);
    damage_[3] = std::max(damage_[3], y2);
}

// Clamps the damage to the canvas and leaves it empty. On an 800 by 600 canvas, damage from (-5,
// 10) to (2000, 20) gives {0, 10, 800, 11}; damage wholly outside gives a rectangle of zero size.
SDL_Rect SoftCanvas::takedamage() {
    int x1 = std::max(damage_[0], 0), y1 = std::max(damage_[1], 0);
    int x2 = std::min(damage_[2], w_ - 1), y2 = std::min(damage_[3], h_ - 1);
    damage_[0] = damage_[1] = 0;
    damage_[2] = damage_[3] = -1;
    if (x2 < x1 || y2 < y1) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{x1, y1, x2 - x1 + 1, y2 - y1 + 1};
}

// The whole canvas counts as changed even when there is no surface.
void SoftCanvas::clear() {
    touched(0, 0, w_ - 1, h_ - 1);
    if (!surface_) return;
    if (backscaled_) copyrows(backscaled_, surface_, 0, 0);
    else SDL_FillRect(surface_, nullptr, rgb(backcolour));
}

// Both corners are inclusive and may come in either order: (10, 5) to (3, 5) fills x = 3, width 8,
// height 1.
void SoftCanvas::fill(int x1, int y1, int x2, int y2, Colour c) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    touched(x1, y1, x2, y2);
    if (!surface_) return;
    SDL_Rect r{x1, y1, x2 - x1 + 1, y2 - y1 + 1};
    SDL_FillRect(surface_, &r, rgb(c));
}

// Four one-pixel-wide fills along the edges; the corners are filled twice.
void SoftCanvas::box(int x1, int y1, int x2, int y2, Colour c) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    fill(x1, y1, x2, y1, c);
    fill(x1, y2, x2, y2, c);
    fill(x1, y1, x1, y2, c);
    fill(x2, y1, x2, y2, c);
}

// A font that fails to open is stored as null too, so it is not tried again for that size and
// weight.
_TTF_Font* SoftCanvas::font(int points, bool bold) {
    if (!ttf_ || fontfile_.empty() || points <= 0) return nullptr;
    uint32_t key = uint32_t(points) * 2 + (bold ? 1 : 0);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    // Sizes are the window's points at 96 dots an inch: size 12 is 16 pixels high.
    TTF_Font* f = TTF_OpenFontDPI((bold ? boldfile_ : fontfile_).c_str(), points, 96, 96);
    if (!f) std::fprintf(stderr, "tidewrack: cannot open the font: %s\n", TTF_GetError());
    fonts_[key] = f;
    return f;
}

const SoftCanvas::TextMask* SoftCanvas::rendered(const std::string& text, int points, bool bold) {
    // The style holds the size in its upper bits and bold in the lowest bit.
    TextKey key{text, (uint32_t(points & 0x7F) << 1) | (bold ? 1u : 0u)};
    auto it = texts_.find(key);
    if (it != texts_.end()) return &it->second;
    TTF_Font* f = font(points, bold);
    if (!f) return nullptr;
    if (texts_.size() >= maxtexts) texts_.clear();
    // Rendered in white so that only the alpha matters: it is kept as coverage and the colour is
    // applied when drawing, so one mask serves every colour.
    SDL_Surface* raw = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!raw) return nullptr;
    // In ARGB8888 the alpha is the top byte of each pixel, read below.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return nullptr;
    TextMask m;
    m.w = s->w;
    m.h = s->h;
    m.cover.resize(size_t(m.w) * size_t(m.h));
    // first starts at the width and last at -1, so a row with no covered pixel has first > last
    // and text() skips it.
    m.first.assign(size_t(m.h), int16_t(m.w));
    m.last.assign(size_t(m.h), -1);
    for (int y = 0; y < m.h; ++y) {
        auto row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch);
        for (int x = 0; x < m.w; ++x) {
            uint8_t a = uint8_t(row[x] >> 24);
            m.cover[size_t(y) * size_t(m.w) + size_t(x)] = a;
            if (a) {
                if (m.first[size_t(y)] > x) m.first[size_t(y)] = int16_t(x);
                m.last[size_t(y)] = int16_t(x);
            }
        }
    }
    SDL_FreeSurface(s);
    return &texts_.emplace(std::move(key), std::move(m)).first->second;
}

void SoftCanvas::text(int x, int y, const std::string& t, Colour c, int points, bool bold) {
    // Marked changed before any check, even when nothing ends up drawn.
    changed = true;
    if (!surface_ || t.empty()) return;
    const TextMask* m = rendered(t, points, bold);
    if (!m) return;
    touched(x, y, x + m->w - 1, y + m->h - 1);
    // Only the covered part of each row is touched, without a branch per pixel.
    for (int r = 0; r < m->h; ++r) {
        int dy = y + r;
        if (dy < 0 || dy >= h_) continue;
        // The mask's covered span is cut at the canvas's left edge (-x) and right edge; row points
        // at the text's origin, so i indexes both mask and canvas.
        int from = std::max<int>(m->first[size_t(r)], -x), to = std::min<int>(m->last[size_t(r)], w_ - 1 - x);
        if (from > to) continue;
        const uint8_t* cover = m->cover.data() + size_t(r) * size_t(m->w);
        auto row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface_->pixels) + size_t(dy) * surface_->pitch) + x;
        for (int i = from; i <= to; ++i) {
            // Each channel becomes (c * a + d * (255 - a)) / 255: a = 255 gives the text colour, a
            // = 0 keeps the pixel.
            uint32_t a = cover[i], na = 255 - a, d = row[i];
            uint32_t rr = div255(c.r * a + ((d >> 16) & 0xFF) * na);
            uint32_t gg = div255(c.g * a + ((d >> 8) & 0xFF) * na);
            uint32_t bb = div255(c.b * a + (d & 0xFF) * na);
            row[i] = (rr << 16) | (gg << 8) | bb;
        }
    }
}

// 0 when there is no font, no text, or measuring fails.
int SoftCanvas::textwidth(const std::string& t, int points, bool bold) {
    TTF_Font* f = font(points, bold);
    if (!f || t.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, t.c_str(), &w, &h) != 0) return 0;
    return w;
}

void SoftCanvas::cell(int col, int row, int x, int y, int w, int h) {
    touched(x, y, x + w - 1, y + h - 1);
    // The 4096 limit keeps w and h inside their fields of the cache key built below.
    if (!surface_ || !sheet_ || w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
    if (col < 0 || row < 0 || (col + 1) * cellsize > sheet_->w || (row + 1) * cellsize > sheet_->h) return;
    uint64_t key = (uint64_t(col) << 56) | (uint64_t(row) << 48) | (uint64_t(w) << 24) | uint64_t(h);
    // operator[] inserts a null entry first, so the size already counts this tile; over the limit
    // every tile is freed and the call repeats once on an empty cache.
    SDL_Surface*& scaled = cells_[key];
    if (!scaled) {
        if (cells_.size() > maxcells) {
            for (auto& [k, s] : cells_)
                if (s) SDL_FreeSurface(s);
            cells_.clear();
            cell(col, row, x, y, w, h);
            return;
        }
        scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
        if (!scaled) return;
        SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_NONE);
        SDL_Rect src{col * cellsize, row * cellsize, cellsize, cellsize};
        // The 72-pixel tile is stretched to w by h once; later draws of that size only copy rows.
        SDL_BlitScaled(sheet_, &src, scaled, nullptr);
    }
    copyrows(scaled, surface_, x, y);
}

Colour SoftCanvas::pixel(int x, int y) const {
    // Black for a point outside the canvas or when there is no surface.
    if (!surface_ || x < 0 || y < 0 || x >= w_ || y >= h_) return blackcolour;
    auto row = static_cast<const uint8_t*>(surface_->pixels) + size_t(y) * surface_->pitch;
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return Colour{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
}

bool SoftCanvas::savepng(const std::string& path) {
    if (!surface_) return false;
    return IMG_SavePNG(surface_, path.c_str()) == 0;
}

// The texture is made anew when it is missing, its size cannot be read, or it differs from the
// canvas; a new texture gets the whole picture, otherwise only the damaged rectangle is sent, and
// only when the canvas changed. takedamage runs in both cases, so the damage is always reset.
bool uploadcanvas(SDL_Renderer* renderer, SoftCanvas& picture, SDL_Texture*& tex) {
    if (!renderer || !picture.pixels()) return false;
    int w = 0, h = 0;
    if (tex && (SDL_QueryTexture(tex, nullptr, nullptr, &w, &h) != 0 || w != picture.width() || h != picture.height())) {
        SDL_DestroyTexture(tex);
        tex = nullptr;
    }
    bool whole = false;
    if (!tex) {
        tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, picture.width(),
                                picture.height());
        if (!tex) return false;
        whole = true;
    }
    SDL_Rect part = picture.takedamage();
    if (whole) {
        SDL_UpdateTexture(tex, nullptr, picture.pixels(), picture.pitch());
    } else if (picture.changed && part.w > 0) {
        // The address of the damage's top-left pixel; the canvas's full pitch steps between its
        // rows.
        const auto* first = static_cast<const uint8_t*>(picture.pixels()) + size_t(part.y) * size_t(picture.pitch()) +
                            size_t(part.x) * 4;
        SDL_UpdateTexture(tex, &part, first, picture.pitch());
    }
    picture.changed = false;
    return true;
}

// Null and 0 while the canvas has no surface, which makes uploadcanvas return false.
const void* SoftCanvas::pixels() const { return surface_ ? surface_->pixels : nullptr; }
int SoftCanvas::pitch() const { return surface_ ? surface_->pitch : 0; }

} // namespace tw
