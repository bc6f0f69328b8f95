// What it implements: the window, the canvas, the strip, the story viewer, the input box
// and the message box. What it does not yet: tile drawing (it draws into canvas()).

#include "platform/sdl/screen.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace tw {

namespace {

// The strip's text is white, the story's yellow and the input prompt grey.
constexpr SDL_Color textwhite{255, 255, 255, 255};
constexpr SDL_Color textyellow{255, 255, 0, 255};
constexpr SDL_Color textgrey{200, 200, 200, 255};

/// One line of text for the strip: line breaks would run below it.
std::string oneline(const std::string& s) {
    std::string r = s;
    for (auto& c : r)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return r;
}

// An empty string counts as blank; line breaks are not in the set because story() splits on them
// first.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r") == std::string::npos; }

} // namespace

void TextImage::reset() {
    // Clearing the cached text as well makes the next maketext() render again.
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    w = h = 0;
    text.clear();
}

Screen::Screen(std::string folder) : folder_(std::move(folder)) {}

Screen::~Screen() {
    // Textures are destroyed before the renderer that made them, and fonts are closed before
    // TTF_Quit().
    stripimage_.reset();
    for (auto& i : storyimages_) i.reset();
    for (TTF_Font* f : {large_, largebold_, small_, smallbold_})
        if (f) TTF_CloseFont(f);
    if (canvas_) SDL_DestroyTexture(canvas_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (ttf_) TTF_Quit();
}

TTF_Font* Screen::openfont(bool bold, int points) {
    const char* name = bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf";
    // Tried in order: the program's own fonts folder, two system Liberation folders, then DejaVu
    // Sans as a fallback; the first that opens is used.
    std::vector<std::string> candidates = {
        folder_ + "/fonts/" + name,
        std::string("/usr/share/fonts/truetype/liberation/") + name,
        std::string("/usr/share/fonts/truetype/liberation2/") + name,
        bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    // exists() given an error_code reports a failure as false instead of throwing.
    std::error_code ec;
    // At 96 dpi a 24-point font is 24 × 96 / 72 = 32 pixels to the em.
    for (auto& path : candidates) {
        if (!std::filesystem::exists(path, ec)) continue;
        // Points at 96 dots an inch, as the game's sizes were meant on its first system.
        if (TTF_Font* f = TTF_OpenFontDPI(path.c_str(), points, 96, 96)) return f;
    }
    // Reached only when no candidate opened; the caller keeps a null font, and maketext() then
    // draws nothing with it.
    std::fprintf(stderr, "window: no font found for text (install fonts-liberation)\n");
    return nullptr;
}

bool Screen::open(const std::string& title) {
    // Video is initialised here only when it is not already, so an earlier initialisation stays as
    // it is.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return false;
    }
    SDL_Rect b{0, 0, 1280, 1024};
    // Display 0's usable area, or 1280 by 1024 when SDL cannot tell it.
    if (SDL_GetDisplayUsableBounds(0, &b) != 0 || b.w <= 0 || b.h <= 0) b = SDL_Rect{0, 0, 1280, 1024};
    title_ = title;
    window_ = SDL_CreateWindow(title.c_str(), b.x, b.y, b.w, b.h,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_RESIZABLE |
                                   SDL_WINDOW_HIDDEN);
    if (!window_) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, smallestwidth, smallestheight);
    // canvas_ needs render-target textures; when no driver offers them with this flag, the
    // software renderer is tried.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return false;
    }
    // Shown only now: a renderer that needs another kind of window makes SDL destroy the
    // first one and open a new one, and a window shown before that would flash up and
    // vanish under the player (and under anything that found it by its process).
    SDL_ShowWindow(window_);
    // Blending lets draws with alpha mix over what is beneath them.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Without SDL_ttf every font stays null and text is skipped, but the window still opens.
    if (TTF_Init() == 0) {
        ttf_ = true;
        large_ = openfont(false, 24);
        largebold_ = openfont(true, 24);
        small_ = openfont(false, 14);
        smallbold_ = openfont(true, 14);
    } else {
        std::fprintf(stderr, "window: %s\n", TTF_GetError());
    }
    // Sets w_ and h_ from the renderer and builds canvas_ before the first frame.
    resized();
    return true;
}

void Screen::settitle(const std::string& text) {
    title_ = text;
    if (window_) SDL_SetWindowTitle(window_, text.c_str());
}

void Screen::resized() {
    if (!renderer_) return;
    int w = 0, h = 0;
    // The output size is in pixels and can differ from the window's size; clamping to 1 keeps
    // textures from being zero-sized.
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    w_ = std::max(w, 1);
    h_ = std::max(h, 1);
    if (canvas_) SDL_DestroyTexture(canvas_);
    canvas_ = nullptr;
    if (picturetex_) SDL_DestroyTexture(picturetex_);
    picturetex_ = nullptr;
    // canvas_ exists only with render-target support; otherwise compose() shows the plain
    // background under the strip.
    if (SDL_RenderTargetSupported(renderer_))
        canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w_, h_);
    if (canvas_) {
        SDL_SetRenderTarget(renderer_, canvas_);
        SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
        SDL_RenderClear(renderer_);
        // The target goes back to the window, so later draws reach the screen.
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    // Text wrapped to the old width is made again.
    for (auto& i : storyimages_) i.reset();
    // dirty_ marks that the window needs a render().
    dirty_ = true;
}

void Screen::strip(const std::string& text) {
    strip_ = oneline(text);
    dirty_ = true;
}

void Screen::inputbox(const std::string& prompt, const std::string& title, const std::string& typed) {
    inputshown_ = true;
    inputprompt_ = prompt;
    inputtitle_ = title;
    inputtyped_ = typed;
    dirty_ = true;
}

void Screen::hideinputbox() {
    inputshown_ = false;
    dirty_ = true;
}

void Screen::story(const std::string& text, int line) {
    // An empty text while the story is shown only moves the cursor and keeps lines, images and
    // scroll; a first or new text is split again.
    if (!text.empty() || !storyshown_) {
        storylines_.clear();
        size_t start = 0;
        // The <= keeps the piece after the last newline: "a\nb" gives two lines, and "a\n" leaves
        // an empty last piece that blank() drops.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string l = text.substr(start, end - start);
            // Strips the carriage return of CRLF line ends.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (!blank(l)) storylines_.push_back(l);
            start = end + 1;
        }
        for (auto& i : storyimages_) i.reset();
        // One image slot per line, matched to storylines_ by index in drawstory().
        storyimages_.assign(storylines_.size(), TextImage{});
        storyscroll_ = 0;
    }
    storyshown_ = true;
    // With no lines the cursor is 0: max(0, -1) keeps the clamp's range valid.
    storyline_ = std::clamp(line, 0, std::max(0, int(storylines_.size()) - 1));
    dirty_ = true;
}

void Screen::hidestory() {
    storyshown_ = false;
    dirty_ = true;
}

void Screen::message(const std::string& text) {
    messageshown_ = true;
    message_ = text;
    dirty_ = true;
}

void Screen::hidemessage() {
    // Hiding a box that is already hidden does not force a repaint.
    if (!messageshown_) return;
    messageshown_ = false;
    dirty_ = true;
}

void Screen::maketext(TextImage& img, TTF_Font* font, const std::string& text, SDL_Color colour, int wrap) {
    // The cache is keyed by text alone, so a caller that changes font, colour or wrap resets the
    // image first, as drawstory() does when the width changes.
    if (img.texture && img.text == text) return;
    img.reset();
    img.text = text;
    // No font or empty text leaves no texture and w and h at 0, which drawtext() skips and layouts
    // count as zero height.
    if (!font || text.empty()) return;
    // A positive wrap breaks lines at that many pixels.
    SDL_Surface* s = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), colour, Uint32(wrap))
                              : TTF_RenderUTF8_Blended(font, text.c_str(), colour);
    if (!s) return;
    img.texture = SDL_CreateTextureFromSurface(renderer_, s);
    img.w = s->w;
    img.h = s->h;
    // The texture holds its own copy of the pixels, so the surface can be freed.
    SDL_FreeSurface(s);
}

void Screen::drawtext(const TextImage& img, int x, int y) {
    if (!img.texture) return;
    SDL_Rect d{x, y, img.w, img.h};
    SDL_RenderCopy(renderer_, img.texture, nullptr, &d);
}

void Screen::drawstrip() {
    SDL_Rect r{0, 0, w_, stripheight};
    SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
    SDL_RenderFillRect(renderer_, &r);
    maketext(stripimage_, large_, strip_, textwhite);
    drawtext(stripimage_, 5, 0);
}

void Screen::drawstory() {
    // The story clears the whole renderer, covering the picture and the strip that compose() drew
    // before it.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int margin = 20;
    // The wrap width leaves a 20-pixel margin on each side and is never under 100.
    int wrap = std::max(100, w_ - 2 * margin);
    if (wrap != storywrap_) {
        for (auto& i : storyimages_) i.reset();
        storywrap_ = wrap;
    }
    // Place every line, then scroll so that the line under the reading cursor is in view.
    std::vector<int> top(storylines_.size());
    int y = 0;
    for (size_t i = 0; i < storylines_.size(); ++i) {
        maketext(storyimages_[i], largebold_, storylines_[i], textyellow, wrap);
        top[i] = y;
        // Each line takes its rendered height, at least 10, plus an 8-pixel gap.
        y += std::max(storyimages_[i].h, 10) + 8;
    }
    int view = h_ - 2 * margin;
    if (!storylines_.empty()) {
        size_t c = size_t(storyline_);
        int ctop = top[c], cbottom = top[c] + storyimages_[c].h;
        // Scrolls just enough to bring the cursor line into view: with h_ at 600 (view 560), a
        // 30-pixel line at top 700 ends at 730, so the scroll becomes 170 and the line is drawn at
        // 20 + 700 - 170 = 550.
        if (ctop < storyscroll_) storyscroll_ = ctop;
        if (cbottom > storyscroll_ + view) storyscroll_ = cbottom - view;
        // The highlight band reaches 4 pixels above and below the cursor line.
        SDL_Rect band{0, margin + ctop - storyscroll_ - 4, w_, storyimages_[c].h + 8};
        SDL_SetRenderDrawColor(renderer_, 48, 48, 48, 255);
        SDL_RenderFillRect(renderer_, &band);
    }
    for (size_t i = 0; i < storylines_.size(); ++i) {
        int yy = margin + top[i] - storyscroll_;
        // Lines wholly above or below the window are not drawn.
        if (yy + storyimages_[i].h < 0 || yy > h_) continue;
        drawtext(storyimages_[i], margin, yy);
    }
}

void Screen::drawpanel(const SDL_Rect& r) {
    SDL_SetRenderDrawColor(renderer_, 32, 32, 32, 255);
    SDL_RenderFillRect(renderer_, &r);
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    SDL_RenderDrawRect(renderer_, &r);
}

void Screen::drawinputbox() {
    // The panel is at most 640 wide and 20 pixels in from each side of a narrow window; inner
    // leaves 16 pixels of padding on each side.
    int bw = std::min(w_ - 40, 640);
    int inner = bw - 32;
    // These images last one frame and are reset at the end so that their textures are freed.
    TextImage title, prompt, typed;
    maketext(title, smallbold_, inputtitle_, textwhite);
    maketext(prompt, small_, inputprompt_, textgrey, inner);
    // The appended underscore is the typing cursor.
    maketext(typed, small_, inputtyped_ + "_", textyellow);
    // 20 pixels is used as the line height when no small font opened.
    int lh = small_ ? TTF_FontLineSkip(small_) : 20;
    // From top to bottom: padding, title, gap, prompt, gap, then the field's line and its margins.
    int bh = 16 + std::max(title.h, lh) + 12 + prompt.h + 16 + lh + 16 + 16;
    SDL_Rect r{(w_ - bw) / 2, (h_ - bh) / 2, bw, bh};
    drawpanel(r);
    int y = r.y + 16;
    drawtext(title, r.x + 16, y);
    y += std::max(title.h, lh) + 12;
    drawtext(prompt, r.x + 16, y);
    y += prompt.h + 16;
    SDL_Rect field{r.x + 16, y - 6, inner, lh + 12};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer_, &field);
    // A long answer shows its end, where the typing goes on.
    if (typed.texture) {
        int shown = std::min(typed.w, inner - 8);
        // Shows the right-hand end: with typed.w at 800 and inner at 608, 600 pixels are shown
        // from x 200.
        SDL_Rect src{typed.w - shown, 0, shown, typed.h};
        SDL_Rect dst{field.x + 4, y, shown, typed.h};
        SDL_RenderCopy(renderer_, typed.texture, &src, &dst);
    }
    title.reset();
    prompt.reset();
    typed.reset();
}

void Screen::drawmessage() {
    int bw = std::min(w_ - 40, 640);
    TextImage text, ok;
    maketext(text, small_, message_, textwhite, bw - 32);
    maketext(ok, smallbold_, "OK (Enter)", textyellow);
    // Height from top to bottom: padding, message, a 20-pixel gap, the OK label, padding.
    int bh = 16 + text.h + 20 + ok.h + 16;
    SDL_Rect r{(w_ - bw) / 2, (h_ - bh) / 2, bw, bh};
    drawpanel(r);
    drawtext(text, r.x + 16, r.y + 16);
    // The OK label is centred across the panel.
    drawtext(ok, r.x + (bw - ok.w) / 2, r.y + 16 + text.h + 20);
    text.reset();
    ok.reset();
}

void Screen::render() {
    if (!renderer_) return;
    compose();
    SDL_RenderPresent(renderer_);
    // Cleared only after the frame is presented.
    dirty_ = false;
}

void Screen::compose() {
    if (!renderer_) return;
    // Drawing starts on the window rather than on a texture left as target.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
    SDL_RenderClear(renderer_);
    // The software picture, when set and uploaded, takes the place of canvas_; otherwise the
    // target texture is shown.
    if (picture_ && uploadcanvas(renderer_, *picture_, picturetex_))
        SDL_RenderCopy(renderer_, picturetex_, nullptr, nullptr);
    else if (canvas_)
        SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
    // Layers from bottom to top: picture, strip, story (which clears everything beneath it), input
    // box, then the message.
    drawstrip();
    if (storyshown_) drawstory();
    if (inputshown_) drawinputbox();
    if (messageshown_) drawmessage();
}

} // namespace tw
