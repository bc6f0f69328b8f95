#include "server/rules/meals.h"

#include <cmath>

namespace tw::server {

double mealenergy(int value, int eaten, long long n) {
    double energy = 0;
    long long k = 0;
    for (; k < n; ++k) {
        const double each = std::floor(double(value) * 40.0 / (40.0 + double(eaten) + double(k)));
        if (each <= 1) break;
        energy += each;
    }
    // Every unit after the value has worn down to 1 is worth 1.
    return energy + double(n - k);
}

} // namespace tw::server
