#pragma once
// The built-in job table: 257 jobs in their fixed definition order. jobslist() copies
// it into the game state and sorts it by name; everything else reads the game state.

#include <cstddef>

namespace tw {

struct JobDef {
    const char* name;      ///< unique; other code compares it literally
    const char* desc;      ///< spoken in the job menus
    const char* requires_; ///< requirement string, "" for none ("requires" is a C++20 keyword)
    const char* gives;     ///< reward string, "" for none
    const char* completed; ///< spoken when the job finishes; may be ""
    const char* sound;     ///< base name of the take and finish sounds; may be ""
};

inline constexpr std::size_t jobdefcount = 257;

/// Defined in jobdata.cpp, checked there by a static_assert on its size.
extern const JobDef jobdefs[jobdefcount];

} // namespace tw
