// The real window under a display (CI runs these under xvfb-run); skipped without one.

#include "fixtures.h"
#include "platform/sdl/canvas.h"
#include "platform/sdl/sdlplatform.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Each test gets a fresh platform with an open window. Its queue is emptied, so the first event a
// test reads is one it caused.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        twtest::nosoundcard();
        platform = std::make_unique<tw::SdlPlatform>(TW_SOURCE_DIR);
        // GTEST_SKIP inside SetUp skips the test body, so runs without a display pass.
        if (!platform->openwindow()) GTEST_SKIP() << "no display";
        drain();
    }

    /// Takes whatever the window has queued (its first paint and the like).
    void drain() {
        tw::Event e;
        // False means no waiting, so the loop ends as soon as the queue is empty.
        while (platform->waitevent(e, false)) {}
    }

    /// The next event that is not the window's own paint, resize or the clock.
    tw::Event next() {
        tw::Event e;
        // This is up to 100 waits, not a time limit. If none yields a wanted event, a default
        // Event comes back and the caller's kind check fails.
        for (int i = 0; i < 100; ++i) {
            if (!platform->waitevent(e, true)) continue;
            if (e.kind != tw::EventKind::Paint && e.kind != tw::EventKind::Resize && e.kind != tw::EventKind::Tick)
                return e;
        }
        return tw::Event{};
    }

    void pushkey(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod, bool repeat = false) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.state = SDL_PRESSED;
        ev.key.repeat = repeat;
        ev.key.keysym.sym = sym;
        ev.key.keysym.scancode = scan;
        ev.key.keysym.mod = mod;
        // The event goes through SDL's own queue, so waitevent sees it as it would a real key
        // press.
        SDL_PushEvent(&ev);
    }

    SDL_Color pixel(int x, int y) {
        Uint32 p = 0;
        SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(platform->screen().renderer(), &r, SDL_PIXELFORMAT_ARGB8888, &p, 4);
        // ARGB8888 puts red in bits 16–23, green in 8–15 and blue in 0–7. Alpha is dropped and
        // reported as 255.
        return SDL_Color{Uint8(p >> 16), Uint8(p >> 8), Uint8(p), 255};
    }

    /// How many pixels of the rectangle have the colour (within a small tolerance).
    int count(SDL_Rect r, SDL_Color c) {
        std::vector<Uint32> buf(size_t(r.w * r.h));
        // A pitch of r.w × 4 bytes packs the rows back to back, matching buf's size.
        SDL_RenderReadPixels(platform->screen().renderer(), &r, SDL_PIXELFORMAT_ARGB8888, buf.data(), r.w * 4);
        int n = 0;
        for (Uint32 p : buf) {
            int dr = int(Uint8(p >> 16)) - c.r, dg = int(Uint8(p >> 8)) - c.g, db = int(Uint8(p)) - c.b;
            // A squared distance under 200 counts as a match: one channel off by 14 gives 196 and
            // counts, while off by 15 gives 225 and does not.
            if (dr * dr + dg * dg + db * db < 200) ++n;
        }
        return n;
    }

    std::unique_ptr<tw::SdlPlatform> platform;
};

bool same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

} // namespace

TEST_F(WindowTest, OpensOneBorderlessWindowCalledTidewrack2) {
    SDL_Window* w = platform->screen().window();
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Tidewrack 2");
    EXPECT_EQ(platform->gettitle(), "Tidewrack 2");
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS);
    platform->settitle("Main menu");
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Main menu");
    EXPECT_EQ(platform->gettitle(), "Main menu");
}

TEST_F(WindowTest, TheStripShowsWhiteTextOnTheBackground) {
    tw::Screen& s = platform->screen();
    s.compose();
    SDL_Color bg{6, 6, 6, 255};
    // {6,6,6} is what the window shows before anything is drawn.
    EXPECT_TRUE(same(pixel(s.width() / 2, s.height() / 2), bg));
    EXPECT_TRUE(same(pixel(10, 10), bg));

    platform->showstrip("Welcome to Tidewrack 2, version 2.7c, by Veltrane.  Main menu.", 2);
    s.compose();
    // The strip holds the top 40 rows: more than 50 white pixels there, none in the 40 rows
    // beneath, and background at its far right.
    EXPECT_GT(count(SDL_Rect{5, 0, 300, 40}, SDL_Color{255, 255, 255, 255}), 50) << "white text in the strip";
    EXPECT_EQ(count(SDL_Rect{0, 40, 300, 40}, SDL_Color{255, 255, 255, 255}), 0) << "nothing below it";
    EXPECT_TRUE(same(pixel(s.width() - 2, 20), bg));
}

TEST_F(WindowTest, TheStoryViewerCoversTheWindowInYellowOnBlack) {
    tw::Screen& s = platform->screen();
    platform->showstory("The first line.\n\nThe second line.\r\nThe third line.", 0);
    s.compose();
    // The bottom-right corner is black only if the story covers the whole window. After hidestory
    // the same corner is background again.
    EXPECT_TRUE(same(pixel(s.width() - 3, s.height() - 3), SDL_Color{0, 0, 0, 255}));
    EXPECT_GT(count(SDL_Rect{0, 0, std::min(400, s.width()), 150}, SDL_Color{255, 255, 0, 255}), 50);
    platform->showstory("", 2); // the cursor moves; the text stays
    s.compose();
    EXPECT_GT(count(SDL_Rect{0, 0, std::min(400, s.width()), 150}, SDL_Color{255, 255, 0, 255}), 50);
    platform->hidestory();
    s.compose();
    EXPECT_TRUE(same(pixel(s.width() - 3, s.height() - 3), SDL_Color{6, 6, 6, 255}));
}

TEST_F(WindowTest, KeysArriveAsVirtualKeysAndTypingAsText) {
    pushkey(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT);
    tw::Event e = next();
    EXPECT_EQ(e.kind, tw::EventKind::Key);
    EXPECT_EQ(e.code, 65);
    EXPECT_EQ(e.mask, 1);

    // Held keys repeat as further key downs.
    pushkey(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, true);
    // A repeated key down arrives just like a first press.
    e = next();
    EXPECT_EQ(e.kind, tw::EventKind::Key);
    EXPECT_EQ(e.code, 40);

    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    SDL_strlcpy(t.text.text, "é", sizeof t.text.text);
    SDL_PushEvent(&t);
    e = next();
    EXPECT_EQ(e.kind, tw::EventKind::Text);
    EXPECT_EQ(e.text, "é");

    // A key the game has no code for does not arrive at all.
    pushkey(SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE);
    // F13 is pushed first. Since next skips only paint, resize and tick events, getting Escape's
    // 27 shows that F13 raised no event.
    pushkey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
    e = next();
    EXPECT_EQ(e.code, 27);
}

TEST_F(WindowTest, TheMessageBoxStaysUntilTheKeyThatAnswersIt) {
    platform->msgbox("Unable to start.");
    EXPECT_TRUE(platform->screen().messageshown());
    pushkey(SDLK_x, SDL_SCANCODE_X, KMOD_NONE);
    // The x key is read and discarded, and the box must survive it.
    next();
    EXPECT_TRUE(platform->screen().messageshown());
    pushkey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE);
    tw::Event e = next();
    EXPECT_EQ(e.code, 13) << "the caller sees the key too";
    EXPECT_FALSE(platform->screen().messageshown());
}

TEST_F(WindowTest, ThePauseTimerAndTheClock) {
    // Nothing pending: a look without waiting returns at once with nothing.
    tw::Event e;
    EXPECT_FALSE(platform->waitevent(e, false));
    platform->setholder(0.05);
    // next skips Ticks, so the first other event should be this 0.05 s pause timer's Holder.
    e = next();
    EXPECT_EQ(e.kind, tw::EventKind::Holder);
    // Stopped before it runs out, the pause timer stays quiet; the clock ticks within a
    // second.
    platform->setholder(0.05);
    // Zero cancels the pause set just before, so no Holder may arrive during the 1.5 s wait for a
    // Tick.
    platform->setholder(0);
    bool ticked = false, held = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end && !ticked) {
        if (!platform->waitevent(e, true)) continue;
        if (e.kind == tw::EventKind::Tick) ticked = true;
        if (e.kind == tw::EventKind::Holder) held = true;
    }
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(held);
}

TEST_F(WindowTest, AClickArrivesWithItsPixel) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = 100;
    ev.button.y = 200;
    SDL_PushEvent(&ev);
    tw::Event e = next();
    EXPECT_EQ(e.kind, tw::EventKind::Click);
    EXPECT_EQ(e.x, 100);
    EXPECT_EQ(e.y, 200);
}

TEST_F(WindowTest, ThePictureShowsEveryChangeThoughOnlyTheDrawnPartIsSent) {
    tw::Screen& s = platform->screen();
    // The canvas matches the screen's size, so picture coordinates are window pixels.
    tw::SoftCanvas picture(TW_SOURCE_DIR, s.width(), s.height());
    s.setpicture(&picture);
    // Fill corners are inclusive: 100 to 199 covers 100 × 100 pixels, which the count expects in
    // full.
    picture.fill(100, 100, 199, 199, tw::Colour{200, 0, 0});
    s.compose();
    EXPECT_EQ(count(SDL_Rect{100, 100, 100, 100}, SDL_Color{200, 0, 0, 255}), 100 * 100);

    // A second, small change: the new square shows and the first one stays.
    picture.fill(300, 300, 309, 309, tw::Colour{0, 0, 200});
    s.compose();
    EXPECT_EQ(count(SDL_Rect{300, 300, 10, 10}, SDL_Color{0, 0, 200, 255}), 100);
    EXPECT_EQ(count(SDL_Rect{100, 100, 100, 100}, SDL_Color{200, 0, 0, 255}), 100 * 100);
    // Row 310 is just past the inclusive bound 309, so the fill must not spill into it.
    EXPECT_EQ(count(SDL_Rect{300, 310, 10, 10}, SDL_Color{0, 0, 200, 255}), 0);

    // Drawing over the first square with the background brings the background back.
    picture.fill(100, 100, 199, 199, tw::Colour{6, 6, 6});
    s.compose();
    EXPECT_EQ(count(SDL_Rect{100, 100, 100, 100}, SDL_Color{200, 0, 0, 255}), 0);
    EXPECT_EQ(count(SDL_Rect{300, 300, 10, 10}, SDL_Color{0, 0, 200, 255}), 100);
    // Detaches the canvas before it is destroyed at the end of the test.
    s.setpicture(nullptr);
}
