// Bitmap characters: the pixels of DefineBits, DefineBitsJPEG2/3/4 and
// DefineBitsLossless/Lossless2, decoded once when the movie is read and kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "player/image_decoder.h"
#include "swf/tags.h"

namespace player {

struct BitmapCharacter {
  // The pixels, premultiplied; null when the bitmap draws as nothing (damaged data, no
  // decoder for its format, or over the movie's bitmap memory).
  std::shared_ptr<const gfx::Bitmap> pixels;
  std::string problem;  // why there are no pixels
  bool overLimit = false;
};

// Joins JPEGTables and a DefineBits image into one JPEG stream, and turns what
// DefineBitsJPEG2/3 hold into one too: the erroneous leading EOI/SOI pair some old
// files carry is dropped, and so is every EOI/SOI pair between the tables and the
// image. Data that is not a walkable JPEG comes back as given (less a leading pair).
std::vector<std::uint8_t> joinJpeg(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> image);

// Inflates zlib data into exactly `expected` bytes; false when the data is damaged or
// holds fewer. The output grows with the data actually inflated, so a small damaged
// stream that declares a huge result takes no more memory than it yields.
bool inflateExactly(std::span<const std::uint8_t> zlib, std::size_t expected, std::vector<std::uint8_t>& out);

// Builds the bitmaps of one movie and keeps count of their memory.
class BitmapBuilder {
 public:
  // All the bitmaps of one movie together may take this many bytes of pixels.
  static constexpr std::size_t kDefaultMemoryLimit = std::size_t(512) << 20;

  explicit BitmapBuilder(const ImageDecoder* decoder = nullptr, std::size_t memoryLimit = kDefaultMemoryLimit)
      : decoder_(decoder), limit_(memoryLimit) {}

  // The movie's JPEGTables, for the DefineBits tags after it.
  void setJpegTables(const swf::JpegTables& tables) { tables_ = tables.data; }
  BitmapCharacter build(const swf::DefineBitsJpeg& tag);
  BitmapCharacter build(const swf::DefineBitsLossless& tag);

  std::size_t bytesUsed() const { return used_; }
  // Set once a bitmap went over the memory limit: one message for the whole movie.
  const std::string& warning() const { return warning_; }

 private:
  std::size_t pixelsLeft() const { return (limit_ - used_) / 4; }
  BitmapCharacter keep(gfx::Bitmap bitmap);
  BitmapCharacter refuse(std::string why);
  BitmapCharacter overLimit(std::uint16_t id, std::size_t width, std::size_t height);

  const ImageDecoder* decoder_;
  std::size_t limit_;
  std::size_t used_ = 0;
  std::vector<std::uint8_t> tables_;
  std::string warning_;
};

}  // namespace player
