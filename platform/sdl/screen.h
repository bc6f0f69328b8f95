#pragma once
// The window and everything drawn in it: the canvas the game draws on (kept in a
// texture, so the window can be redrawn at any time without the game), and over it the
// strip of large text at the top, the story viewer, the input box and the message box.
//
// Drawing is done when the program is about to go idle (render()), never in the middle
// of a key's answer, so the voice and the sounds of a key are not held up by it.
// The renderer and the canvas are open to the rest of platform/sdl for the tile drawing.

#include "platform/sdl/canvas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace tw {

/// Text drawn once into a texture and kept until it changes.
struct TextImage {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    std::string text;
    void reset();
};

class Screen {
public:
    static constexpr SDL_Color background{6, 6, 6, 255};
    static constexpr int stripheight = 40;

    explicit Screen(std::string folder);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    /// Opens the maximised borderless window; false (with the reason on standard error)
    /// when there is no display.
    bool open(const std::string& title);
    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    /// The game's drawing surface, the size of the window; null when the renderer cannot
    /// draw into textures (then the window shows the background only).
    SDL_Texture* canvas() const { return canvas_; }
    /// The game's picture, drawn offscreen; shown in place of the canvas when set.
    void setpicture(SoftCanvas* p) { picture_ = p; }
    int width() const { return w_; }
    int height() const { return h_; }

    void settitle(const std::string& text);
    std::string title() const { return title_; }

    void strip(const std::string& text);
    void inputbox(const std::string& prompt, const std::string& title, const std::string& typed);
    void hideinputbox();
    /// `text` empty keeps the text shown and moves the reading cursor to `line` (counted
    /// over the lines that are not blank).
    void story(const std::string& text, int line);
    void hidestory();
    void message(const std::string& text);
    void hidemessage();
    bool messageshown() const { return messageshown_; }
    bool storyshown() const { return storyshown_; }
    const std::string& striptext() const { return strip_; }

    /// The window changed size or lost its textures: the canvas is made again, cleared.
    void resized();
    void invalidate() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    /// Draws the window without showing it (tests read the pixels back).
    void compose();
    /// Draws the window and shows it.
    void render();

private:
    TTF_Font* openfont(bool bold, int points);
    void maketext(TextImage& img, TTF_Font* font, const std::string& text, SDL_Color colour, int wrap = 0);
    void drawtext(const TextImage& img, int x, int y);
    void drawstrip();
    void drawstory();
    void drawpanel(const SDL_Rect& r);
    void drawinputbox();
    void drawmessage();

    std::string folder_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* canvas_ = nullptr;
    SoftCanvas* picture_ = nullptr;
    SDL_Texture* picturetex_ = nullptr; ///< the picture's copy on the GPU
    TTF_Font* large_ = nullptr;     ///< the strip: Arial 24
    TTF_Font* largebold_ = nullptr; ///< the story viewer: Arial 24 bold
    TTF_Font* small_ = nullptr;     ///< boxes
    TTF_Font* smallbold_ = nullptr;
    bool ttf_ = false;
    int w_ = 0, h_ = 0;
    bool dirty_ = true;
    std::string title_;

    std::string strip_;
    TextImage stripimage_;

    bool inputshown_ = false;
    std::string inputprompt_, inputtitle_, inputtyped_;

    bool storyshown_ = false;
    std::vector<std::string> storylines_;
    std::vector<TextImage> storyimages_;
    int storywrap_ = 0;
    int storyline_ = 0;
    int storyscroll_ = 0;

    bool messageshown_ = false;
    std::string message_;
};

} // namespace tw
