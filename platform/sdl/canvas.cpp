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
#include <filesystem>
#include <functional>

namespace tw {

namespace {

constexpr int cellsize = 72;
constexpr size_t maxtexts = 4096; ///< cached text pictures before the cache starts again
constexpr size_t maxcells = 1024;

/// Liberation Sans has Arial's metrics, so labels fit the tiles as the artist meant.
std::string findfont(const std::string& folder, const char* name) {
    const std::string places[] = {
        folder + "/fonts/" + name,
        std::string("/usr/share/fonts/truetype/liberation/") + name,
        std::string("/usr/share/fonts/truetype/liberation2/") + name,
        std::string("/usr/share/fonts/liberation/") + name,
    };
    for (auto& p : places)
        if (fileexists(p)) return resolvepath(p);
    return "";
}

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

uint32_t rgb(Colour c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

} // namespace

size_t SoftCanvas::TextKeyHash::operator()(const TextKey& k) const {
    return std::hash<std::string>()(k.text) ^ (size_t(k.style) * 0x9E3779B97F4A7C15ull);
}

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
    for (auto& [k, s] : texts_) SDL_FreeSurface(s);
    for (auto& [k, s] : cells_) SDL_FreeSurface(s);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    SDL_FreeSurface(surface_);
    SDL_FreeSurface(sheet_);
    SDL_FreeSurface(background_);
    SDL_FreeSurface(backscaled_);
    if (ttf_) TTF_Quit();
}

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

void SoftCanvas::clear() {
    changed = true;
    if (!surface_) return;
    if (backscaled_) SDL_BlitSurface(backscaled_, nullptr, surface_, nullptr);
    else SDL_FillRect(surface_, nullptr, rgb(backcolour));
}

void SoftCanvas::fill(int x1, int y1, int x2, int y2, Colour c) {
    changed = true;
    if (!surface_) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    SDL_Rect r{x1, y1, x2 - x1 + 1, y2 - y1 + 1};
    SDL_FillRect(surface_, &r, rgb(c));
}

void SoftCanvas::box(int x1, int y1, int x2, int y2, Colour c) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    fill(x1, y1, x2, y1, c);
    fill(x1, y2, x2, y2, c);
    fill(x1, y1, x1, y2, c);
    fill(x2, y1, x2, y2, c);
}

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

SDL_Surface* SoftCanvas::rendered(const std::string& text, Colour c, int points, bool bold) {
    TextKey key{text, (uint32_t(points & 0x7F) << 25) | (bold ? 1u << 24 : 0u) | rgb(c)};
    auto it = texts_.find(key);
    if (it != texts_.end()) return it->second;
    TTF_Font* f = font(points, bold);
    if (!f) return nullptr;
    if (texts_.size() >= maxtexts) {
        for (auto& [k, s] : texts_) SDL_FreeSurface(s);
        texts_.clear();
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{c.r, c.g, c.b, 255});
    texts_.emplace(std::move(key), s);
    return s;
}

void SoftCanvas::text(int x, int y, const std::string& t, Colour c, int points, bool bold) {
    changed = true;
    if (!surface_ || t.empty()) return;
    SDL_Surface* s = rendered(t, c, points, bold);
    if (!s) return;
    SDL_Rect dst{x, y, s->w, s->h};
    SDL_BlitSurface(s, nullptr, surface_, &dst);
}

int SoftCanvas::textwidth(const std::string& t, int points, bool bold) {
    TTF_Font* f = font(points, bold);
    if (!f || t.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, t.c_str(), &w, &h) != 0) return 0;
    return w;
}

void SoftCanvas::cell(int col, int row, int x, int y, int w, int h) {
    changed = true;
    if (!surface_ || !sheet_ || w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
    if (col < 0 || row < 0 || (col + 1) * cellsize > sheet_->w || (row + 1) * cellsize > sheet_->h) return;
    uint64_t key = (uint64_t(col) << 56) | (uint64_t(row) << 48) | (uint64_t(w) << 24) | uint64_t(h);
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
        SDL_BlitScaled(sheet_, &src, scaled, nullptr);
    }
    SDL_Rect dst{x, y, w, h};
    SDL_BlitSurface(scaled, nullptr, surface_, &dst);
}

Colour SoftCanvas::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= w_ || y >= h_) return blackcolour;
    auto row = static_cast<const uint8_t*>(surface_->pixels) + size_t(y) * surface_->pitch;
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return Colour{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
}

bool SoftCanvas::savepng(const std::string& path) {
    if (!surface_) return false;
    return IMG_SavePNG(surface_, path.c_str()) == 0;
}

bool uploadcanvas(SDL_Renderer* renderer, SoftCanvas& picture, SDL_Texture*& tex) {
    if (!renderer || !picture.pixels()) return false;
    int w = 0, h = 0;
    if (tex && (SDL_QueryTexture(tex, nullptr, nullptr, &w, &h) != 0 || w != picture.width() || h != picture.height())) {
        SDL_DestroyTexture(tex);
        tex = nullptr;
    }
    if (!tex) {
        tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, picture.width(),
                                picture.height());
        if (!tex) return false;
        picture.changed = true;
    }
    if (picture.changed) {
        SDL_UpdateTexture(tex, nullptr, picture.pixels(), picture.pitch());
        picture.changed = false;
    }
    return true;
}

const void* SoftCanvas::pixels() const { return surface_ ? surface_->pixels : nullptr; }
int SoftCanvas::pitch() const { return surface_ ? surface_->pitch : 0; }

} // namespace tw
