#pragma once
// Meals on the server: food eaten the same day is worth less each time, so a kingdom
// cannot live on one food alone.

namespace tw::server {

/// The food energy of eating `n` units of a food worth `value` a unit when `eaten`
/// units of it were eaten today: each unit is worth value * 40 / (40 + eaten before
/// it), never below 1.
double mealenergy(int value, int eaten, long long n);

} // namespace tw::server
