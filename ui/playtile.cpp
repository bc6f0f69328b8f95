// The cursor's tile sound: the tile's recording, louder towards the bottom row and
// panned by the column.

#include "game/names/tiletype.h"
#include "ui/ui.h"

namespace tw {

void Ui::playtile(int t, int tempa, int tempb, int tempc) {
    std::string file = tilesound(storedtile(world, t, tempa, tempb, tempc), tempc, rng);
    if (file.empty()) return;
    TilePlace place = tileplace(world.curx, world.cury);
    Presenter::makesound(folder + file, place.volume, place.pan, 0, -1);
}

} // namespace tw
