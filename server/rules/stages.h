#pragma once
// The story stages of a kingdom on the server.

namespace tw::server {

/// The story stage a kingdom has reached, from the most workers its plots can house
/// (1 to 7); the stage never goes back.
int stagefor(double housing);

} // namespace tw::server
