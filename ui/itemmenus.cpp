// The inventory (13), energy (14) and interest (15) menus, and the food energy report.

#include "ui/ui.h"

namespace tw {

void Ui::inventorykey(int, int) {}
void Ui::energykey(int, int) {}
void Ui::interestkey(int, int) {}
void Ui::showitems(int) {}
void Ui::showfood(int) {}
void Ui::sayfoodenergy() {}
bool Ui::interestlist(int) { return false; }

} // namespace tw
