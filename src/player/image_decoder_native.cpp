#include "player/image_decoder_native.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace player {

namespace {

DecodeResult failed(std::string why) { return {DecodeStatus::Failed, std::move(why)}; }

DecodeResult tooLarge(std::size_t w, std::size_t h) {
  return {DecodeStatus::TooLarge,
          "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is over the limit"};
}

// The most pixels of one GIF frame read (8192 x 8192): the lines past the logical screen
// are read and dropped, so a frame far larger than its screen costs time, not memory.
constexpr std::size_t kMaxGifFramePixels = std::size_t(1) << 26;

bool fits(std::size_t w, std::size_t h, std::size_t maxPixels) {
  return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= maxPixels;
}

std::uint32_t premultiply(unsigned a, unsigned r, unsigned g, unsigned b) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
  return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// ---- JPEG

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}  // warnings (e.g. data ending early) are not errors

// Everything that longjmp may skip is plain data: the pixels live in the caller's bitmap,
// which is sized before the first call that may fail after it.
DecodeStatus decodeJpeg(const std::uint8_t* data, std::size_t size, std::size_t maxPixels, gfx::Bitmap* out,
                        char* why, std::size_t* widthOut, std::size_t* heightOut) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.emit_message = jpegQuiet;
  error.message[0] = 0;
  jpeg_create_decompress(&info);
  if (setjmp(error.jump)) {
    std::snprintf(why, JMSG_LENGTH_MAX, "%s", error.message);
    jpeg_destroy_decompress(&info);
    return DecodeStatus::Failed;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  *widthOut = info.image_width;
  *heightOut = info.image_height;
  if (!fits(info.image_width, info.image_height, maxPixels)) {
    jpeg_destroy_decompress(&info);
    return DecodeStatus::TooLarge;
  }
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  out->pixels.assign(static_cast<std::size_t>(info.output_width) * info.output_height, 0xFF000000u);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&out->pixels[std::size_t(info.output_scanline) * info.output_width]);
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
  }
  if (cmyk) {
    // Adobe's CMYK JPEGs store the inks inverted: each byte is already 255 - ink.
    bool inverted = info.saw_Adobe_marker;
    for (auto& p : out->pixels) {
      unsigned c = p & 0xFF, m = (p >> 8) & 0xFF, y = (p >> 16) & 0xFF, k = p >> 24;
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      unsigned r = c * k / 255, g = m * k / 255, b = y * k / 255;
      p = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return DecodeStatus::Ok;
}

// ---- PNG (libpng's simplified reader reports errors without a long jump)

DecodeResult decodePng(std::span<const std::uint8_t> data, std::size_t maxPixels, gfx::Bitmap& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    std::string why = image.message;
    png_image_free(&image);
    return failed("PNG: " + why);
  }
  if (!fits(image.width, image.height, maxPixels)) {
    png_image_free(&image);
    return tooLarge(image.width, image.height);
  }
  image.format = PNG_FORMAT_BGRA;  // straight alpha, B G R A in memory
  gfx::Bitmap bitmap;
  bitmap.width = static_cast<int>(image.width);
  bitmap.height = static_cast<int>(image.height);
  bitmap.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return failed("PNG: " + why);
  }
  for (auto& p : bitmap.pixels) p = premultiply(p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  out = std::move(bitmap);
  return {DecodeStatus::Ok, {}};
}

// ---- GIF: the first frame, placed on the logical screen, transparent around it

struct GifSource {
  const std::uint8_t* data;
  std::size_t size, at;
};

int gifRead(GifFileType* gif, GifByteType* buffer, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), source->size - source->at);
  std::memcpy(buffer, source->data + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

// giflib has no text for some of the codes it leaves (none at all when a line ends early).
DecodeResult gifFailed(int code) {
  const char* text = GifErrorString(code);
  return failed(std::string("GIF: ") + (text ? text : "damaged image data"));
}

DecodeResult decodeGif(std::span<const std::uint8_t> data, std::size_t maxPixels, gfx::Bitmap& out) {
  GifSource source{data.data(), data.size(), 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&source, gifRead, &code);
  if (!gif) return gifFailed(code);
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int ignored;
      DGifCloseFile(gif, &ignored);
    }
  } closer{gif};
  std::size_t w = static_cast<std::size_t>(std::max(gif->SWidth, 0));
  std::size_t h = static_cast<std::size_t>(std::max(gif->SHeight, 0));
  if (!fits(w, h, maxPixels)) {
    if (w == 0 || h == 0) return failed("GIF: empty logical screen");
    return tooLarge(w, h);
  }
  // Reads records up to the first image, its raster included; later frames are not read.
  int transparent = -1;
  GifRecordType record;
  for (;;) {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return gifFailed(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return failed("GIF: no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &function, &block) == GIF_ERROR)
        return gifFailed(gif->Error);
      while (block) {
        if (function == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
          GraphicsControlBlock control;
          if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
          return gifFailed(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return gifFailed(gif->Error);
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
      return failed("GIF: bad frame size");
    // The frame may reach past the logical screen, which cuts it: it takes one line of
    // memory whatever its size, so only the work of reading it is bounded, and by a
    // fixed figure (a picture must not change with the memory the movie has left).
    if (static_cast<std::size_t>(desc.Width) * desc.Height > kMaxGifFramePixels)
      return failed("GIF: frame larger than " + std::to_string(kMaxGifFramePixels) + " pixels");
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return failed("GIF: no colour table");
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    gfx::Bitmap bitmap(static_cast<int>(w), static_cast<int>(h), 0u);
    auto putRow = [&](int y) {
      int ty = desc.Top + y;
      if (ty >= bitmap.height) return;
      for (int x = 0; x < desc.Width; ++x) {
        int tx = desc.Left + x;
        if (tx >= bitmap.width) break;
        int index = line[static_cast<std::size_t>(x)];
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        bitmap.at(tx, ty) = 0xFF000000u | (unsigned(c.Red) << 16) | (unsigned(c.Green) << 8) | c.Blue;
      }
    };
    if (desc.Interlace) {
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < desc.Height; y += step[pass]) {
          if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
            return gifFailed(gif->Error);
          putRow(y);
        }
    } else {
      // Lines below the screen are never seen: the data after them is left unread.
      int visible = std::min(desc.Height, std::max(bitmap.height - desc.Top, 0));
      for (int y = 0; y < visible; ++y) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
          return gifFailed(gif->Error);
        putRow(y);
      }
    }
    out = std::move(bitmap);
    return {DecodeStatus::Ok, {}};
  }
}

}  // namespace

DecodeResult NativeImageDecoder::decode(std::span<const std::uint8_t> data, ImageFormat format,
                                        std::size_t maxPixels, gfx::Bitmap& out) const {
  if (data.empty()) return failed("no image data");
  switch (format) {
    case ImageFormat::Jpeg: {
      gfx::Bitmap bitmap;
      char why[JMSG_LENGTH_MAX] = {0};
      std::size_t w = 0, h = 0;
      DecodeStatus status = decodeJpeg(data.data(), data.size(), maxPixels, &bitmap, why, &w, &h);
      if (status == DecodeStatus::TooLarge) return tooLarge(w, h);
      if (status != DecodeStatus::Ok) return failed(std::string("JPEG: ") + why);
      out = std::move(bitmap);
      return {DecodeStatus::Ok, {}};
    }
    case ImageFormat::Png:
      return decodePng(data, maxPixels, out);
    case ImageFormat::Gif:
      return decodeGif(data, maxPixels, out);
    case ImageFormat::Unknown:
      break;
  }
  return failed("not a JPEG, PNG or GIF image");
}

}  // namespace player
