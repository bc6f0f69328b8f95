// The job menus: "Available jobs" (10), "All jobs" (11) and "Ongoing jobs" (12).

#include "ui/ui.h"

namespace tw {

void Ui::availablejobskey(int, int) {}
void Ui::alljobskey(int, int) {}
void Ui::ongoingjobskey(int, int) {}

void Ui::showtasks() {
    List7.clear();
    for (int s = 1; s <= world.tasks; ++s)
        if (world.tasktime[size_t(s)] > 0 && world.taskplot[size_t(s)] == world.curplot) List7.push_back(std::to_string(s));
}

} // namespace tw
