// RGBA images and their PNG form: 8-bit RGBA, no interlace, every row with filter 0, the
// rows deflated in one zlib stream.
#include <cstdio>
#include <string>

#include "archive/codec/crc32.h"
#include "archive/codec/zlib_stream.h"
#include "kolvane/image.h"

namespace kolvane {

namespace {

void AppendU32BE(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

// A chunk: length, type, data, and the CRC-32 of type and data.
void AppendChunk(std::string& out, const char type[4], const std::string& data) {
  AppendU32BE(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.append(type, 4);
  out += data;
  AppendU32BE(out, codec::Crc32(0, out.data() + typeAt, 4 + data.size()));
}

}  // namespace

void RgbaImage::Resize(int32_t newWidth, int32_t newHeight, Rgba fill) {
  width = newWidth > 0 ? newWidth : 0;
  height = newHeight > 0 ? newHeight : 0;
  pixels.assign(static_cast<size_t>(width) * height, fill);
}

bool WritePng(const RgbaImage& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    return false;
  std::string rows;
  rows.reserve(static_cast<size_t>(image.height) * (1 + 4 * static_cast<size_t>(image.width)));
  for (int32_t y = 0; y < image.height; ++y) {
    rows += '\0';  // filter type 0: the bytes as they are
    for (int32_t x = 0; x < image.width; ++x) {
      const Rgba p = image.At(x, y);
      rows += static_cast<char>(p.r), rows += static_cast<char>(p.g);
      rows += static_cast<char>(p.b), rows += static_cast<char>(p.a);
    }
  }
  std::string compressed;
  if (!codec::CompressZlibStream(rows.data(), rows.size(), &compressed)) return false;

  std::string header;
  AppendU32BE(header, static_cast<uint32_t>(image.width));
  AppendU32BE(header, static_cast<uint32_t>(image.height));
  header += "\x08\x06";      // 8 bits a channel, RGBA
  header.append(3, '\0');  // deflate, filter method 0, no interlace

  std::string file = "\x89PNG\r\n\x1a\n";
  AppendChunk(file, "IHDR", header);
  AppendChunk(file, "IDAT", compressed);
  AppendChunk(file, "IEND", "");

  FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), stream) == file.size();
  return std::fclose(stream) == 0 && written;
}

}  // namespace kolvane
