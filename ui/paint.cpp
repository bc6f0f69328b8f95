// The graphical view's side of the game: full repaints, the engine's redraw requests,
// the window's paint and resize events, and clicks on the grid.

#include "ui/ui.h"

#include "game/rules.h"
#include "presentation/graphics.h"
#include "game/names/saycoords.h"
#include "game/names/tiletype.h"
#include "ui/describe.h"

namespace tw {

namespace {

std::string timetext(double seconds) { return saytime2(seconds); }

} // namespace

// Collects what the drawing code reads. Callers that draw copy v.fill back into fillcolour
// afterwards, so a fill set during drawing carries over to the next draw.
GraphicsView Ui::graphicsview() const {
    GraphicsView v;
    v.graphics = settings.graphics;
    v.lastsaid = lastsaid;
    v.saytime2 = &timetext;
    v.fill = fillcolour;
    return v;
}

void Ui::drawscreen() {
    GraphicsView v = graphicsview();
    tw::drawscreen(platform.canvas(), world, v);
    fillcolour = v.fill;
    platform.present();
    doevents();
}

void Ui::drawtile(int selected, int z, int w) {
    GraphicsView v = graphicsview();
    tw::drawtile(platform.canvas(), world, v, selected, z, w);
    fillcolour = v.fill;
    platform.present();
}

void Ui::drawitems() {
    // Items and tasks are drawn only in graphics mode 2. Any other mode skips them without
    // presenting.
    if (settings.graphics != 2) return;
    tw::drawitems(platform.canvas(), world, graphicsview());
    platform.present();
}

void Ui::drawtasks() {
    if (settings.graphics != 2) return;
    tw::drawtasks(platform.canvas(), world, graphicsview());
    platform.present();
}

void Ui::cls() {
    platform.canvas().clear();
    platform.present();
}

void Ui::redraw(Redraw what, int plot, int x, int y) {
    // Only the plot on the screen is drawn; another plot's changes show when it is.
    if (plot != world.curplot) return;
    switch (what) {
    case Redraw::Items: drawitems(); break;
    case Redraw::Tasks: drawtasks(); break;
    case Redraw::Plot: drawscreen(); break;
    // For Tile, the plot goes to drawtile as its first argument, and x and y name the tile.
    case Redraw::Tile: drawtile(plot, x, y); break;
    }
}

void Ui::Form_Paint() {
    cls();
    drawscreen();
}

void Ui::Form_Resize(int w, int h) {
    Canvas& c = platform.canvas();
    // The canvas changes only for a positive size that differs from the current one. A zero width
    // or height is ignored, but the screen is still repainted.
    if (w > 0 && h > 0 && (w != c.width() || h != c.height())) c.resize(w, h);
    drawscreen();
}

// Clicks count only when no menu is open, graphics are on, and the current plot is valid. A 0 from
// tileat on either axis leaves that coordinate unchanged.
void Ui::Form_MouseDown(int x, int y) {
    if (menunum != 0 || settings.graphics == 0) return;
    if (world.plots == 0 || world.curplot < 1 || world.curplot > world.plots) return;
    Canvas& c = platform.canvas();
    TileAt at = tileat(c.width(), c.height(), settings.graphics, x, y);
    int oldx = world.curx, oldy = world.cury;
    if (at.x != 0) world.curx = at.x;
    if (at.y != 0) world.cury = at.y;
    sayit(saycoords(world.curx) + " " + std::to_string(world.cury) + " " +
              tiletype(world, world.curplot, world.curx, world.cury, world.curlayer, -1.0) + ".",
          2);
    // Both the old and the new cursor tiles are redrawn, so both show the move. The job lists are
    // then rebuilt from listjobs, with List7 as an unfiltered copy.
    drawtile(world.curplot, oldx, oldy);
    drawtile(world.curplot, world.curx, world.cury);
    List2.clear();
    for (int j : listjobs(world)) List2.push_back(std::to_string(j));
    List7 = List2;
}

} // namespace tw
