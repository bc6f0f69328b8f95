#pragma once
// Column letters of the grid: column 1 is "A", column 10 is "J".

#include <string>

namespace tw {

/// Column number 1 to 26 as the letter "A" to "Z"; any other number gives "".
std::string saycoords(int z);

} // namespace tw
