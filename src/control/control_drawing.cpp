#include "control/control_drawing.h"

#include "resources/kolvane_icon.h"

namespace kolvane {

namespace {

// Icon 1 with its top-left corner at (left, top); transparent pixels leave what is there.
void DrawIcon(RgbaImage& image, int32_t left, int32_t top) {
  for (int y = 0; y < resources::IconSize; ++y) {
    for (int x = 0; x < resources::IconSize; ++x) {
      const int index = resources::PaletteIndex(resources::Icon32[y][x]);
      if (index < 0) continue;
      const resources::PaletteColor color = resources::Palette16[index];
      image.Set(left + x, top + y, Rgba{color.r, color.g, color.b, 255});
    }
  }
}

// One ring of the edge, `inset` pixels inside the bounds.
void DrawRing(RgbaImage& image, int32_t inset, Rgba light, Rgba shadow) {
  const int32_t left = inset, top = inset;
  const int32_t right = image.width - 1 - inset, bottom = image.height - 1 - inset;
  if (right < left || bottom < top) return;
  for (int32_t x = left; x <= right; ++x) image.Set(x, top, light);
  for (int32_t y = top; y <= bottom; ++y) image.Set(left, y, light);
  for (int32_t x = left; x <= right; ++x) image.Set(x, bottom, shadow);
  for (int32_t y = top; y <= bottom; ++y) image.Set(right, y, shadow);
}

}  // namespace

RgbaImage DrawControl(int32_t width, int32_t height) {
  RgbaImage image;
  image.Resize(width, height, DrawingBackground);
  DrawIcon(image, 0, 0);
  DrawRing(image, 0, EdgeOuterLight, EdgeOuterShadow);
  DrawRing(image, 1, EdgeInnerLight, EdgeInnerShadow);
  return image;
}

}  // namespace kolvane
