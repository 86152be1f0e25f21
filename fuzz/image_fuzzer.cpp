// Fuzzer: the bitmaps of a movie through the player's bitmap path and the native image
// decoders (JPEG, PNG, GIF, and the lossless formats). The input is a run of tag records
// as they stand in a movie after its header (the short or long tag header, then the
// body); the bitmap tags and JPEGTables among them are read and built in order, within
// a small memory limit, and the others skipped.
//
// Every bitmap that comes out must be whole and premultiplied, and the memory it takes
// counted within the limit; the same image with one pixel less of memory than it needs
// must be refused before decoding.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "player/bitmaps.h"
#include "player/image_decoder_native.h"
#include "swf/error.h"
#include "swf/tags.h"
#include "tag_records.h"

namespace {

constexpr std::size_t kMemoryLimit = std::size_t(4) << 20;

void checkWhole(const player::BitmapCharacter& bitmap) {
  if (!bitmap.pixels) {
    if (bitmap.problem.empty()) std::abort();  // a bitmap that draws as nothing says why
    return;
  }
  const gfx::Bitmap& pixels = *bitmap.pixels;
  if (pixels.width <= 0 || pixels.height <= 0) std::abort();
  if (pixels.pixels.size() != std::size_t(pixels.width) * std::size_t(pixels.height)) std::abort();
  for (std::uint32_t p : pixels.pixels) {
    unsigned a = p >> 24;
    if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) std::abort();
  }
}

// Builds one bitmap tag with a builder that has exactly `bytes` of memory left, with the
// movie's tables.
template <typename Tag>
player::BitmapCharacter buildWithin(const Tag& tag, const swf::JpegTables& tables, std::size_t bytes) {
  static const player::NativeImageDecoder decoder;
  player::BitmapBuilder builder(&decoder, bytes);
  builder.setJpegTables(tables);
  return builder.build(tag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const player::NativeImageDecoder decoder;
  player::BitmapBuilder builder(&decoder, kMemoryLimit);
  swf::JpegTables tables;
  regressions::forEachTagRecord(std::span<const std::uint8_t>(data, size), [&](unsigned code, auto body) {
    if (!regressions::isBitmapTag(code)) return;
    swf::TagBody tag;
    try {
      tag = swf::readTagBody(static_cast<std::uint16_t>(code), body, 0);
    } catch (const swf::ReadError& error) {
      if (!*error.what()) std::abort();
      return;
    }
    auto build = [&](const auto& bitmapTag) {
      std::size_t usedBefore = builder.bytesUsed();
      player::BitmapCharacter bitmap = builder.build(bitmapTag);
      checkWhole(bitmap);
      if (builder.bytesUsed() > kMemoryLimit) std::abort();
      if (!bitmap.pixels) {
        if (builder.bytesUsed() != usedBefore) std::abort();
        if (bitmap.overLimit && builder.warning().empty()) std::abort();
        return;
      }
      std::size_t bytes = bitmap.pixels->pixels.size() * 4;
      if (builder.bytesUsed() != usedBefore + bytes) std::abort();
      // The same tag alone: just enough memory gives the same pixels, one pixel less
      // refuses it as over the limit.
      player::BitmapCharacter again = buildWithin(bitmapTag, tables, bytes);
      if (!again.pixels || again.pixels->pixels != bitmap.pixels->pixels) std::abort();
      player::BitmapCharacter tight = buildWithin(bitmapTag, tables, bytes - 4);
      if (tight.pixels || !tight.overLimit) std::abort();
    };
    if (auto* jpegTables = std::get_if<swf::JpegTables>(&tag)) {
      tables = *jpegTables;
      builder.setJpegTables(tables);
    } else if (auto* jpeg = std::get_if<swf::DefineBitsJpeg>(&tag)) {
      build(*jpeg);
    } else if (auto* lossless = std::get_if<swf::DefineBitsLossless>(&tag)) {
      build(*lossless);
    }
  });
  return 0;
}
