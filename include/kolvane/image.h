// An RGBA image (8 bits a channel, rows top to bottom) that a control draws into, and a PNG
// writer for hosts that save it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvane {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Rgba> pixels;  // width * height, row by row

  void Resize(int32_t newWidth, int32_t newHeight, Rgba fill);
  Rgba At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Set(int32_t x, int32_t y, Rgba color) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = color;
  }
};

// Writes the image as a PNG file (8-bit RGBA, no interlace). false on failure.
bool WritePng(const RgbaImage& image, const std::string& path);

}  // namespace kolvane
