// The marketplace's offers and the lands arrive in pages: each page is added to the
// table, the next one is asked for while the server says more are coming, and the last
// one opens the menu. A table that is full asks no more and ignores the rest.

#include "online/session.h"
#include "wire/toserver.h"

#include <string>

namespace tw {

void Online::onMALL(wire::Fields& f) {
    const int n = f.whole();
    int added = 0;
    for (int k = 0; k < n && f.more(); ++k) {
        std::string code = f.text();
        const int price = f.whole();
        if (ui.mallcount < 0) ui.mallcount = 0;
        if (ui.mallcount >= Ui::maxoffers) continue;
        ui.mallcount += 1;
        ui.growmall(ui.mallcount);
        ui.mallitem[size_t(ui.mallcount)] = std::move(code);
        ui.mallprice[size_t(ui.mallcount)] = price;
        added += 1;
    }
    // A page that brought nothing would be asked for again and again.
    if (f.whole() == 1 && added > 0 && ui.mallcount < Ui::maxoffers) {
        ui.send(wire::Mall{ui.mallcount}.encode());
        return;
    }
    ui.openmall();
}

void Online::onLAND(wire::Fields& f) {
    const int n = f.whole();
    int added = 0;
    for (int k = 0; k < n && f.more(); ++k) {
        std::string name = f.text();
        const int status = f.whole();
        if (ui.landcount < 0) ui.landcount = 0;
        if (ui.landcount >= Ui::maxlands) continue;
        ui.landcount += 1;
        ui.growlands(ui.landcount);
        ui.landname[size_t(ui.landcount)] = std::move(name);
        ui.landstatus[size_t(ui.landcount)] = status;
        added += 1;
    }
    if (f.whole() == 1 && added > 0 && ui.landcount < Ui::maxlands) {
        ui.send(wire::Land{ui.landcount}.encode());
        return;
    }
    // Whatever came after the list in the same arrival is handled as usual.
    ui.openlands();
}

} // namespace tw
