// Draws the program's icon, a white quill on a blue disc, and writes it as a .ico file holding
// every size and colour depth the saver needs: 16 and 32 px in 16 colours; 16, 32 and 48 px in
// 256 colours and in 32-bit colour; 256 px as PNG.
// Built and run on the build machine: standard library only.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r, g, b, a;  // 0..1, not premultiplied
};

using Bytes = std::vector<std::uint8_t>;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by,
                         double& along) {
  double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  along = t;
  t = Clamp01(t);
  double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

// The picture at a point of the unit square (y down); alpha 0 outside the disc.
Rgba Sample(double x, double y) {
  Rgba out{0, 0, 0, 0};
  const double dx = x - 0.5, dy = y - 0.5;
  const double radius = std::sqrt(dx * dx + dy * dy);
  if (radius > 0.47) return out;
  // The disc: light blue at the top left to deep blue at the bottom right, a thin rim.
  double shade = Clamp01((x + y) / 2.0);
  out = Rgba{0.25 - 0.15 * shade, 0.55 - 0.33 * shade, 0.95 - 0.40 * shade, 1.0};
  if (radius > 0.44) out = Rgba{0.07, 0.13, 0.35, 1.0};
  // The quill's vane: a leaf along the diagonal, wider on one side.
  const double ax = 0.30, ay = 0.76, bx = 0.78, by = 0.20;
  double t = 0;
  double d = DistanceToSegment(x, y, ax, ay, bx, by, t);
  double side = (bx - ax) * (y - ay) - (by - ay) * (x - ax);  // which side of the shaft
  if (t > 0.12 && t < 1.0) {
    double u = (t - 0.12) / 0.88;
    double width = (side < 0 ? 0.15 : 0.09) * std::pow(std::sin(3.14159265 * u), 0.7);
    // Notches cut into the vane's edge, like split barbs.
    double notch = 0.012 * (std::sin(u * 40.0) > 0.6 ? 1.0 : 0.0);
    if (d < width - notch) {
      double light = 0.92 + 0.08 * (1.0 - d / std::max(width, 1e-6));
      out = Rgba{light, light * 0.98, light * 0.93, 1.0};
    }
  }
  // The shaft, running on past the vane to the nib.
  double shaftT = 0;
  double shaft = DistanceToSegment(x, y, 0.18, 0.90, bx, by, shaftT);
  if (shaft < 0.018 && shaftT >= 0.0 && shaftT <= 1.0) out = Rgba{0.55, 0.42, 0.25, 1.0};
  return out;
}

// The picture at `size` pixels, with 4x4 samples per pixel for smooth edges, BGRA top-down.
std::vector<Rgba> Draw(int size) {
  std::vector<Rgba> pixels(static_cast<size_t>(size * size));
  const int n = 4;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          Rgba s = Sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      Rgba& p = pixels[static_cast<size_t>(py * size + px)];
      p.a = a / (n * n);
      if (a > 0) {
        p.r = r / a;
        p.g = g / a;
        p.b = b / a;
      }
    }
  }
  return pixels;
}

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0)); }

void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put32BigEndian(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

using Palette = std::vector<std::array<std::uint8_t, 3>>;

// The 16 colours of the classic palette.
Palette SixteenColours() {
  return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
          {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

// A 6x6x6 colour cube, then greys, 256 entries.
Palette TwoHundredFiftySixColours() {
  Palette palette;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                           static_cast<std::uint8_t>(b * 51)});
  while (palette.size() < 256) {
    auto v = static_cast<std::uint8_t>((palette.size() - 216) * 255 / 39);
    palette.push_back({v, v, v});
  }
  return palette;
}

size_t Nearest(const Palette& palette, const Rgba& c) {
  size_t best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    long dr = Byte(c.r) - palette[i][0], dg = Byte(c.g) - palette[i][1],
         db = Byte(c.b) - palette[i][2];
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// A device-independent bitmap entry: header, palette, colour rows, then the transparency mask,
// both bottom-up.
Bytes BitmapImage(int size, int bitCount) {
  std::vector<Rgba> pixels = Draw(size);
  Palette palette;
  if (bitCount == 4) palette = SixteenColours();
  if (bitCount == 8) palette = TwoHundredFiftySixColours();
  Bytes out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(size * 2));  // colour rows and mask rows
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(bitCount));
  Put32(out, 0);
  const int colourStride = ((size * bitCount + 31) / 32) * 4;
  const int maskStride = ((size + 31) / 32) * 4;
  Put32(out, static_cast<std::uint32_t>((colourStride + maskStride) * size));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (const auto& entry : palette) {
    out.push_back(entry[2]);
    out.push_back(entry[1]);
    out.push_back(entry[0]);
    out.push_back(0);
  }
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(static_cast<size_t>(colourStride), 0);
    for (int x = 0; x < size; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y * size + x)];
      if (bitCount == 32) {
        row[static_cast<size_t>(x * 4)] = Byte(p.b);
        row[static_cast<size_t>(x * 4 + 1)] = Byte(p.g);
        row[static_cast<size_t>(x * 4 + 2)] = Byte(p.r);
        row[static_cast<size_t>(x * 4 + 3)] = Byte(p.a);
      } else {
        size_t index = p.a >= 0.5 ? Nearest(palette, p) : 0;
        if (bitCount == 8) {
          row[static_cast<size_t>(x)] = static_cast<std::uint8_t>(index);
        } else {
          row[static_cast<size_t>(x / 2)] |=
              static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x) {
      if (pixels[static_cast<size_t>(y * size + x)].a < 0.5)
        row[static_cast<size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::uint32_t Crc32(const std::uint8_t* data, size_t length, std::uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  Put32BigEndian(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  Put32BigEndian(out, Crc32(typed.data(), typed.size()));
}

// A PNG of the picture, RGBA, its data in stored (uncompressed) deflate blocks.
Bytes PngImage(int size) {
  std::vector<Rgba> pixels = Draw(size);
  Bytes raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y * size + x)];
      raw.push_back(Byte(p.r));
      raw.push_back(Byte(p.g));
      raw.push_back(Byte(p.b));
      raw.push_back(Byte(p.a));
    }
  }
  Bytes zlib{0x78, 0x01};
  for (size_t done = 0; done < raw.size();) {
    size_t length = std::min<size_t>(raw.size() - done, 65535);
    bool last = done + length == raw.size();
    zlib.push_back(last ? 1 : 0);
    Put16(zlib, static_cast<unsigned>(length));
    Put16(zlib, static_cast<unsigned>(~length & 0xFFFF));
    zlib.insert(zlib.end(), raw.begin() + static_cast<long>(done),
                raw.begin() + static_cast<long>(done + length));
    done += length;
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  Put32BigEndian(zlib, b << 16 | a);
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32BigEndian(header, static_cast<std::uint32_t>(size));
  Put32BigEndian(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}

struct Entry {
  int size;
  int bitCount;
  Bytes data;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
    return 2;
  }
  std::vector<Entry> entries;
  for (int size : {16, 32}) entries.push_back({size, 4, BitmapImage(size, 4)});
  for (int size : {16, 32, 48}) entries.push_back({size, 8, BitmapImage(size, 8)});
  for (int size : {16, 32, 48}) entries.push_back({size, 32, BitmapImage(size, 32)});
  entries.push_back({256, 32, PngImage(256)});

  Bytes file;
  Put16(file, 0);
  Put16(file, 1);  // an icon
  Put16(file, static_cast<unsigned>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    file.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
    file.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
    file.push_back(static_cast<std::uint8_t>(e.bitCount == 4 ? 16 : 0));
    file.push_back(0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(e.bitCount));
    Put32(file, static_cast<std::uint32_t>(e.data.size()));
    Put32(file, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) file.insert(file.end(), e.data.begin(), e.data.end());

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
