#pragma once
// The picture on the page's canvas element, drawn with its 2D context: the graphics
// modes for sighted helpers. The tile sheet and background picture are fetched when the
// page starts; until they arrive the cells are left empty, and the page asks for a
// repaint once they have.

#include "platform/canvas.h"

#include <memory>

namespace tw {

std::unique_ptr<Canvas> makewebcanvas();

} // namespace tw
