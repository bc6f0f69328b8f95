/*
 * Maps housing to a stage by counting the thresholds it meets: 13 passes 5, 8 and 12, giving stage
 * 4.
 */
#include "server/rules/stages.h"

namespace tw::server {

int stagefor(double housing) {
    static constexpr double steps[] = {5, 8, 12, 16, 20, 30};
    int stage = 1;
    for (double s : steps)
        if (housing >= s) ++stage;
    return stage;
}

} // namespace tw::server
