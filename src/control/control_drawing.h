// The control's design-time drawing: a white rectangle with icon 1 at its top-left corner
// and a raised edge along all four sides.
#pragma once

#include "kolvane/image.h"

namespace kolvane {

// The raised edge: two rings of one pixel, each light on the top and left sides and dark on
// the bottom and right ones (the dark sides take the top-right and bottom-left corners).
inline constexpr Rgba EdgeOuterLight{192, 192, 192, 255};
inline constexpr Rgba EdgeOuterShadow{0, 0, 0, 255};
inline constexpr Rgba EdgeInnerLight{255, 255, 255, 255};
inline constexpr Rgba EdgeInnerShadow{128, 128, 128, 255};
inline constexpr Rgba DrawingBackground{255, 255, 255, 255};

// Draws the control with bounds of width x height pixels (both at least 1).
RgbaImage DrawControl(int32_t width, int32_t height);

}  // namespace kolvane
