/*
 * Turns a movie's bitmap tags into premultiplied 32-bit pixels under one memory budget.
 * JPEG-family tags have their stream repaired and go to the supplied decoder; lossless tags are
 * inflated here and unpacked row by row. Both paths end in a kept bitmap, a refusal or an
 * over-limit result, and keeping a bitmap is what charges the budget. The JPEG tables must be set
 * before a version 1 tag is built, because they are read at that moment.
 */
#include "player/bitmaps.h"

#include <algorithm>
#include <zlib.h>

namespace player {

namespace {

// Drops one leading EOI/SOI pair (FF D9 FF D8). The result is a view into the same memory, so the
// caller's buffer must stay alive.
std::span<const std::uint8_t> withoutErroneousHeader(std::span<const std::uint8_t> data) {
  if (data.size() >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF && data[3] == 0xD8)
    return data.subspan(4);
  return data;
}

// TEM and the restart markers RST0 to RST7 carry no length field, so the walk must copy just their
// two bytes.
bool isStandalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// Walks the markers of a JPEG stream, leaving out every SOI after the first and every
// EOI that more data follows. False when the stream cannot be walked.
bool walkJpeg(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  std::size_t n = in.size();
  if (n < 2 || in[0] != 0xFF || in[1] != 0xD8) return false;
  // The one SOI of the result is written here, which is why the loop can drop each SOI it meets.
  out.assign({0xFF, 0xD8});
  std::size_t pos = 2;
  while (pos < n) {
    // Between segments a marker must come next. A stray byte after the last EOI also lands here,
    // and joinJpeg then falls back to the unwalked join.
    if (in[pos] != 0xFF) return false;
    while (pos + 1 < n && in[pos + 1] == 0xFF) ++pos;  // fill bytes
    if (pos + 1 >= n) break;
    std::uint8_t marker = in[pos + 1];
    if (marker == 0xD8) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9) {
      // With tables ending in FF D9 and an image starting with FF D8, this skips the EOI and the
      // next turn skips the SOI, so the two streams run on as one.
      if (pos + 2 < n) {  // more follows: the end of the tables, not of the image
        pos += 2;
        continue;
      }
      out.insert(out.end(), {0xFF, 0xD9});
      return true;
    }
    if (isStandalone(marker)) {
      out.insert(out.end(), in.begin() + pos, in.begin() + pos + 2);
      pos += 2;
      continue;
    }
    if (pos + 3 >= n) return false;
    // The big-endian length counts its own two bytes but not the marker: 00 10 means 16, so 18
    // bytes are copied. A length below 2 is impossible and ends the walk as a failure.
    std::size_t length = (std::size_t(in[pos + 2]) << 8) | in[pos + 3];
    if (length < 2 || pos + 2 + length > n) return false;
    out.insert(out.end(), in.begin() + pos, in.begin() + pos + 2 + length);
    pos += 2 + length;
    if (marker == 0xDA) {  // entropy-coded data up to the next marker
      std::size_t q = pos;
      while (q + 1 < n) {
        std::uint8_t next = in[q + 1];
        // Inside a scan, FF 00 is a stuffed data byte, FF FF is fill and FF D0 to FF D7 are
        // restarts; another marker ends the scan.
        if (in[q] == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
        ++q;
      }
      // The search stops one byte short because it looks at pairs. With no marker found, the last
      // byte belongs to the scan too.
      if (q + 1 >= n) q = n;
      out.insert(out.end(), in.begin() + pos, in.begin() + q);
      pos = q;
    }
  }
  return true;  // no EOI: the decoder copes with a stream cut short
}

std::uint32_t clampPremultiplied(unsigned a, unsigned r, unsigned g, unsigned b) {
  // Premultiplied colour may not exceed its alpha: with alpha 128, a red of 255 becomes 128.
  r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

std::uint32_t opaque(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// zlib never inflates one byte into more than 1032; a little more covers its headers.
bool couldHold(std::size_t compressed, std::size_t expected) {
  // Dividing avoids the overflow that multiplying the compressed size could cause. Ten compressed
  // bytes pass for up to 27863 expected bytes, as 27863 / 1032 is 26.
  return expected / 1032 <= compressed + 16;
}

}  // namespace

std::vector<std::uint8_t> joinJpeg(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> image) {
  tables = withoutErroneousHeader(tables);
  image = withoutErroneousHeader(image);
  std::vector<std::uint8_t> joined;
  joined.reserve(tables.size() + image.size());
  joined.insert(joined.end(), tables.begin(), tables.end());
  joined.insert(joined.end(), image.begin(), image.end());
  std::vector<std::uint8_t> walked;
  // The walked stream is used only if the whole walk succeeded; a partial one would lose the rest
  // of the image.
  if (walkJpeg(joined, walked)) return walked;
  return joined;
}

bool inflateExactly(std::span<const std::uint8_t> zlib, std::size_t expected, std::vector<std::uint8_t>& out) {
  out.clear();
  // Nothing expected counts as success, whatever the input holds.
  if (expected == 0) return true;
  if (!couldHold(zlib.size(), expected)) return false;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(zlib.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(zlib.size(), 0x7FFFFFFF));
  // The first piece is at least 64 KB unless less is expected, and later pieces double up to 64
  // MB. For 1000 compressed bytes and 1000000 expected, the pieces are 65536, 131072, 262144,
  // 524288 and the last 16960.
  std::size_t chunk = std::min<std::size_t>(expected, std::max<std::size_t>(zlib.size() * 4, 65536));
  int status = Z_OK;
  while (out.size() < expected) {
    std::size_t have = out.size();
    std::size_t grow = std::min(expected - have, chunk);
    out.resize(have + grow);
    // Set again on each round, since the resize may have moved the buffer.
    stream.next_out = out.data() + have;
    stream.avail_out = static_cast<uInt>(grow);
    status = inflate(&stream, Z_NO_FLUSH);
    // Cut back to what zlib really wrote, so that the size is a true count for the loop and the
    // final check.
    out.resize(have + grow - stream.avail_out);
    if (status == Z_STREAM_END) break;
    // Z_BUF_ERROR with a full output buffer means zlib wants more room, so the loop goes on; other
    // errors end it.
    if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_out == 0)) break;
    if (out.size() == have) break;  // no progress
    chunk = std::min<std::size_t>(chunk * 2, std::size_t(64) << 20);
  }
  inflateEnd(&stream);
  // A stream holding more than expected passes, because the loop stops once the expected bytes are
  // there.
  if (out.size() != expected) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return true;
}

BitmapCharacter BitmapBuilder::keep(gfx::Bitmap bitmap) {
  // Callers have checked the pixel count against pixelsLeft(), so used_ stays within limit_ and
  // the subtraction there cannot wrap.
  used_ += bitmap.pixels.size() * 4;
  // Found once here, where the pixels become final: paints of an opaque bitmap cover
  // without blending.
  bitmap.opaque = bitmap.everyPixelOpaque();
  BitmapCharacter c;
  c.pixels = std::make_shared<const gfx::Bitmap>(std::move(bitmap));
  return c;
}

BitmapCharacter BitmapBuilder::refuse(std::string why) {
  BitmapCharacter c;
  c.problem = std::move(why);
  return c;
}

BitmapCharacter BitmapBuilder::overLimit(std::uint16_t id, std::size_t width, std::size_t height) {
  // A width of 0 means the size is not known, and the message leaves it out.
  std::string size = width ? " (" + std::to_string(width) + " x " + std::to_string(height) + ")" : "";
  // The first bitmap over the limit words the warning; later ones leave it alone.
  if (warning_.empty())
    warning_ = "the movie's bitmaps take more than " + std::to_string(limit_ >> 20) +
               " MB: bitmap " + std::to_string(id) + size + " and any later one over it draw as empty";
  BitmapCharacter c;
  c.problem = "over the bitmap memory limit";
  c.overLimit = true;
  return c;
}

BitmapCharacter BitmapBuilder::build(const swf::DefineBitsJpeg& tag) {
  std::span<const std::uint8_t> image = tag.imageData;
  // Version 1 data is taken as JPEG without looking, since it may depend on the separate tables;
  // later versions are told apart by their bytes.
  ImageFormat format = tag.version == 1 ? ImageFormat::Jpeg : detectImageFormat(image);
  if (format == ImageFormat::Unknown) return refuse("image data is not JPEG, PNG or GIF");
  // Declared out here because image becomes a view into it and is read by the decoder below.
  std::vector<std::uint8_t> jpeg;
  if (format == ImageFormat::Jpeg) {
    jpeg = joinJpeg(tag.version == 1 ? std::span<const std::uint8_t>(tables_) : std::span<const std::uint8_t>(),
                    image);
    image = jpeg;
  }
  if (!decoder_) return refuse(std::string("no decoder for ") + imageFormatName(format) + " images");
  if (pixelsLeft() == 0) return overLimit(tag.id, 0, 0);
  gfx::Bitmap bitmap;
  DecodeResult result = decoder_->decode(image, format, pixelsLeft(), bitmap);
  if (result.status == DecodeStatus::TooLarge) return overLimit(tag.id, 0, 0);
  if (!result.ok()) return refuse(result.error);
  std::size_t count = static_cast<std::size_t>(std::max(bitmap.width, 0)) * std::max(bitmap.height, 0);
  if (count == 0 || bitmap.pixels.size() != count) return refuse("the decoder gave no pixels");
  // Checked again on the real size, so the budget holds even if a decoder does not keep to the cap
  // it was given.
  if (count > pixelsLeft()) return overLimit(tag.id, bitmap.width, bitmap.height);
  // The alpha plane belongs to JPEG data only; PNG and GIF carry their own.
  if (tag.version >= 3 && format == ImageFormat::Jpeg && !tag.alphaData.empty()) {
    std::vector<std::uint8_t> alpha;
    if (!inflateExactly(tag.alphaData, count, alpha)) return refuse("alpha plane damaged or too short");
    // Authoring tools store the JPEG's colours already multiplied by this alpha (a
    // half-transparent white is encoded as mid grey), so the colours only need clamping
    // to it where the lossy compression pushed them above.
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t p = bitmap.pixels[i];
      bitmap.pixels[i] = clampPremultiplied(alpha[i], (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
  }
  return keep(std::move(bitmap));
}

BitmapCharacter BitmapBuilder::build(const swf::DefineBitsLossless& tag) {
  std::size_t w = tag.width, h = tag.height;
  if (w == 0 || h == 0) return refuse("bitmap without pixels");
  bool alpha = tag.version >= 2;
  std::size_t tableBytes = 0, rowBytes = 0;
  switch (tag.format) {
    case 3:
      if (tag.colorTableSize == 0 || tag.colorTableSize > 256) return refuse("bad colour table size");
      tableBytes = std::size_t(tag.colorTableSize) * (alpha ? 4 : 3);
      // Rows are padded to 4 bytes: a width of 5 takes 8 bytes here, and in format 4 a width of 3
      // takes 6 bytes padded to 8.
      rowBytes = (w + 3) & ~std::size_t(3);
      break;
    case 4:
      if (alpha) return refuse("15-bit pixels in a bitmap with alpha");
      rowBytes = (w * 2 + 3) & ~std::size_t(3);
      break;
    case 5:
      rowBytes = w * 4;
      break;
    default:
      return refuse("unknown bitmap format " + std::to_string(tag.format));
  }
  // For format 3 at 5 x 2 with 256 colours and no alpha this is 768 + 8 * 2 = 784 bytes.
  std::size_t expected = tableBytes + rowBytes * h;
  // Tested before the memory limit, so an impossible size is refused without setting the movie's
  // warning.
  if (!couldHold(tag.zlibData.size(), expected))
    return refuse("declared size " + std::to_string(w) + " x " + std::to_string(h) + " is larger than its data");
  if (w * h > pixelsLeft()) return overLimit(tag.id, w, h);
  std::vector<std::uint8_t> data;
  if (!inflateExactly(tag.zlibData, expected, data)) return refuse("pixel data damaged or shorter than declared");

  gfx::Bitmap bitmap;
  bitmap.width = static_cast<int>(w);
  bitmap.height = static_cast<int>(h);
  bitmap.pixels.resize(w * h);
  const std::uint8_t* rows = data.data() + tableBytes;
  if (tag.format == 3) {
    std::uint32_t table[256] = {};  // indices past the table's end draw transparent
    for (std::size_t i = 0; i < tag.colorTableSize; ++i) {
      const std::uint8_t* e = data.data() + i * (alpha ? 4 : 3);
      // Table entries keep alpha last (R, G, B, A), unlike the direct pixels of format 5, where it
      // comes first.
      table[i] = alpha ? clampPremultiplied(e[3], e[0], e[1], e[2]) : opaque(e[0], e[1], e[2]);
    }
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) bitmap.pixels[y * w + x] = table[rows[y * rowBytes + x]];
  } else if (tag.format == 4) {
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = rows + y * rowBytes + x * 2;
        unsigned v = (unsigned(p[0]) << 8) | p[1];
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255
        // and 16 becomes 132.
        auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
        bitmap.pixels[y * w + x] = opaque(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
      }
  } else {
    // Rows of 4-byte pixels need no padding, so one running index covers the whole bitmap.
    for (std::size_t i = 0; i < w * h; ++i) {
      const std::uint8_t* p = rows + i * 4;
      bitmap.pixels[i] = alpha ? clampPremultiplied(p[0], p[1], p[2], p[3]) : opaque(p[1], p[2], p[3]);
    }
  }
  return keep(std::move(bitmap));
}

}  // namespace player
