#pragma once
// The developer tools' entry points. Each takes the arguments after its subcommand
// name and returns the program's exit code.

#include <string>
#include <vector>

namespace tw::devtools {

using Args = std::vector<std::string>;

int economymain(const Args& args);
int botmain(const Args& args);

} // namespace tw::devtools
