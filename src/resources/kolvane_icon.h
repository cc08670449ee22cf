// Icon 1 (32 x 32, 16 colours) and the toolbox bitmap 1 (16 x 16, 16 colours): a closed
// archive box with a zip fastener. One character a pixel, indexing the 16-colour palette;
// '.' is transparent (the icon's mask).
#pragma once

#include <cstdint>

namespace kolvane::resources {

struct PaletteColor {
  uint8_t r, g, b;
};

// The standard 16-colour palette, indexed by the hexadecimal digit of a pixel.
inline constexpr PaletteColor Palette16[16] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

inline constexpr int IconSize = 32;
inline constexpr const char* Icon32[IconSize] = {
    "................................",
    "................................",
    "................................",
    "................................",
    "...00000000000000000000000000...",
    "...0BBBBBBBBBBBBBBBBBBBBBBB30...",
    "...0BBBBBBBBBBBBBBBBBBBBBBB30...",
    "...0BBBBBBBBBBBBBBBBBBBBBBB30...",
    "...0BBBBBBBBBBBBBBBBBBBBBBB30...",
    "...00000000000000000000000000...",
    "...0BBBBBBBBBBB80BBBBBBBBBB30...",
    "...0BBBBBBBBB000000BBBBBBBB30...",
    "...0BBBBBBBBB077770BBBBBBBB30...",
    "...0BBBBBBBBB070070BBBBBBBB30...",
    "...0BBBBBBBBB077770BBBBBBBB30...",
    "...0BBBBBBBBB000000BBBBBBBB30...",
    "...0BBBBBBBBBBB80BBBBBBBBBB30...",
    "...0BBBBBBBBBBB08BBBBBBBBBB30...",
    "...0BBBBBBBBBBB80BBBBBBBBBB30...",
    "...0BBBBBBBBBBB08BBBBBBBBBB30...",
    "...0BBBBBBBBBBB80BBBBBBBBBB30...",
    "...0BBBBBBBBBBB08BBBBBBBBBB30...",
    "...0BBBBBBBBBBB80BBBBBBBBBB30...",
    "...0BBBBBBBBBBB08BBBBBBBBBB30...",
    "...0BBBBBBBBBBB80BBBBBBBBBB30...",
    "...0BBBBBBBBBBB08BBBBBBBBBB30...",
    "...0BBBBBBBBBBB80BBBBBBBBBB30...",
    "...0BBBBBBBBBBB08BBBBBBBBBB30...",
    "...03333333333333333333333330...",
    "...00000000000000000000000000...",
    "................................",
    "................................",
};

inline constexpr int ToolboxBitmapSize = 16;
inline constexpr const char* ToolboxBitmap16[ToolboxBitmapSize] = {
    "FFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFF",
    "F00000000000000F",
    "F0BBBBBBBBBBBB0F",
    "F0BBBBBBBBBBBB0F",
    "F00000000000000F",
    "F0BBBBB80BBBBB0F",
    "F0BBBBB08BBBBB0F",
    "F0BBBBB80BBBBB0F",
    "F0BBBBB08BBBBB0F",
    "F0BBBBB80BBBBB0F",
    "F0BBBBB08BBBBB0F",
    "F0BBBBB80BBBBB0F",
    "F0BBBBB08BBBBB0F",
    "F00000000000000F",
    "FFFFFFFFFFFFFFFF",
};

// The palette index of a pixel character, or -1 for transparent.
constexpr int PaletteIndex(char pixel) {
  return pixel >= '0' && pixel <= '9'   ? pixel - '0'
         : pixel >= 'A' && pixel <= 'F' ? pixel - 'A' + 10
                                        : -1;
}

}  // namespace kolvane::resources
