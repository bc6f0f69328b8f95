// The perks-and-faults menu (4): two perks and a fault chosen with Left and Right, then
// "Begin game" for a new single-player game, or saving the choices online.

#include "game/jobs.h"
#include "game/perks.h"
#include "game/plotgen.h"
#include "platform/keys.h"
#include "ui/menuids.h"
#include "ui/ui.h"
#include "wire/toserver.h"

namespace tw {

namespace {

/// One step of a choice: Left down, Right or Enter up, wrapping within 1..top and
/// stepping over `other` (0 when nothing is to be skipped). True when it wrapped.
bool stepchoice(int& value, int KeyCode, int top, int other) {
    bool wrapped = false;
    for (int pass = 0; pass < 2; ++pass) {
        if (KeyCode == key::left) {
            value -= 1;
            if (value <= 0) {
                value = top;
                wrapped = true;
            }
        } else {
            value += 1;
            if (value > top) {
                value = 1;
                wrapped = true;
            }
        }
        if (other == 0 || value != other) break;
    }
    return wrapped;
}

} // namespace

void Ui::perksmenukey(int KeyCode, int Shift) {
    world.growplayers(1);
    int& perk1 = world.perk1[1];
    int& perk2 = world.perk2[1];
    int& fault = world.fault[1];
    if (menupos == 0 && KeyCode == key::enter) KeyCode = key::down;
    if (KeyCode == key::escape) {
        menunum = menumode == 2 ? 2 : menumode == 1 ? 1 : 0;
        playsound("/sounds/Menu/previous.wav");
        return;
    }
    cycleme(KeyCode, Shift, 4, 0);
    bool enter = KeyCode == key::enter;

    if (menupos >= 1 && menupos <= 3) {
        int& value = menupos == 1 ? perk1 : menupos == 2 ? perk2 : fault;
        int other = menupos == 1 ? perk2 : menupos == 2 ? perk1 : 0;
        int top = menupos == 3 ? faultcount : perkcount;
        if (KeyCode == key::left || KeyCode == key::right || (enter && value == 0)) {
            playsound("/sounds/menu/arrowH.wav");
            if (stepchoice(value, KeyCode, top, other)) playsound("/sounds/menu/wrapH.wav");
        }
        if (KeyCode == key::up || KeyCode == key::down) {
            voiced(menupos == 3 ? "/sounds/menu/Mfault.wav" : "/sounds/menu/Mperk.wav");
            if (!holdstill(0.2)) return;
        }
        sayit(menupos == 3 ? faulttext(value) : perktext(value, menupos == 2), 1);
        return;
    }
    if (menupos != 4) return;

    bool allchosen = perk1 != 0 && perk2 != 0 && fault != 0;
    // Saving asks for Shift with Enter and for every choice made.
    auto saving = [&](const char* item, auto&& save) {
        if (!enter) sayit(item, 1);
        else if (Shift == 0) sayit("Hold shift and press enter to confirm saving these settings.", 1);
        else if (!allchosen) sayit("You must fill in both perks and the fault before saving.", 1);
        else save();
    };
    if (menumode == 2) {
        saving("Save these choices.", [&] {
            menunum = menu::setup;
            menupos = 1;
            playsound("/sounds/Menu/pmenu.wav");
            hold(0.75);
            menus(-1, -1);
        });
    } else if (world.plots == 0) {
        if (enter) begingame();
        else {
            voiced("/sounds/menu/Mstart.wav");
            sayit("Begin game", 2);
        }
    } else {
        saving("Save these changes.", [&] {
            menunum = menu::none;
            menupos = 0;
            sayit("Requesting change, one moment.", 1);
            pafasked[0] = perk1;
            pafasked[1] = perk2;
            pafasked[2] = fault;
            pafpending = true;
            send(wire::Perks{perk1, perk2, fault}.encode());
        });
    }
}

void Ui::begingame() {
    if (world.perk1[1] == 0 || world.perk2[1] == 0 || world.fault[1] == 0) {
        sayit("You must fill in both perks and the fault before starting.", 1);
        return;
    }
    menunum = menu::none;
    menupos = 0;
    world.plots = 0;
    world.curlayer = 1;
    world.stage = 1;
    laststage = 1;
    startusout(world, rng, *this);
    landcount = 0; // the lands offered by an earlier online session are gone
    jobslist(world);
    savedgame.clear();
    storywait("/../menu/story1.mp3", 265);
    sayit("Game has begun on a random plot of land.", 0);
    newsong("surface.mp3", -1);
    redraw(Redraw::Plot, world.curplot, 0, 0);
}

} // namespace tw
