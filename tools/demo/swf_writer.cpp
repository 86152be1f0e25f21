#include "swf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace demo {

void BitWriter::bits(std::uint32_t value, unsigned count) {
  for (unsigned i = count; i > 0; --i) {
    if (used_ == 0) bytes_.push_back(0);
    if ((value >> (i - 1)) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> used_);
    used_ = (used_ + 1) & 7u;
  }
}

void BitWriter::signedBits(std::int32_t value, unsigned count) {
  bits(static_cast<std::uint32_t>(value) & (count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1u)), count);
}

void BitWriter::align() { used_ = 0; }

void BitWriter::u8(std::uint8_t value) {
  align();
  bytes_.push_back(value);
}

void BitWriter::u16(std::uint16_t value) {
  u8(static_cast<std::uint8_t>(value));
  u8(static_cast<std::uint8_t>(value >> 8));
}

void BitWriter::u32(std::uint32_t value) {
  u16(static_cast<std::uint16_t>(value));
  u16(static_cast<std::uint16_t>(value >> 16));
}

unsigned BitWriter::signedWidth(std::initializer_list<std::int32_t> values) {
  unsigned width = 1;
  for (std::int32_t v : values) {
    unsigned need = 1;
    while (need < 32 && (v < -(std::int64_t{1} << (need - 1)) || v >= (std::int64_t{1} << (need - 1)))) ++need;
    if (need > width) width = need;
  }
  return width;
}

void writeRect(BitWriter& out, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax) {
  out.align();
  unsigned n = BitWriter::signedWidth({xMin, xMax, yMin, yMax});
  out.bits(n, 5);
  out.signedBits(xMin, n);
  out.signedBits(xMax, n);
  out.signedBits(yMin, n);
  out.signedBits(yMax, n);
  out.align();
}

namespace {

std::int32_t fixed(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

void writeColor(BitWriter& out, Rgba c, bool alpha) {
  out.u8(c.r);
  out.u8(c.g);
  out.u8(c.b);
  if (alpha) out.u8(c.a);
}

void writeStyleArrays(BitWriter& out, const ShapeDefinition& shape) {
  bool alpha = shape.version >= 3;
  if (shape.fills.size() >= 255 && shape.version >= 2) {
    out.u8(0xFF);
    out.u16(static_cast<std::uint16_t>(shape.fills.size()));
  } else {
    out.u8(static_cast<std::uint8_t>(shape.fills.size()));
  }
  for (const Rgba& fill : shape.fills) {
    out.u8(0x00);
    writeColor(out, fill, alpha);
  }
  out.u8(static_cast<std::uint8_t>(shape.lines.size()));
  for (const LineStyle& line : shape.lines) {
    out.u16(line.width);
    if (shape.version >= 4) out.u16(0);  // round caps and joins, no fill, no flags
    writeColor(out, line.color, alpha);
  }
}

unsigned unsignedWidth(std::size_t count) {
  unsigned n = 0;
  while ((std::size_t{1} << n) <= count) ++n;
  return n;
}

// An edge record holds deltas of at most 17 bits; longer edges are written in halves.
constexpr unsigned kMaxEdgeBits = 17;

void writeLine(BitWriter& out, std::int32_t x, std::int32_t y, std::int32_t toX, std::int32_t toY) {
  std::int32_t dx = toX - x, dy = toY - y;
  if (BitWriter::signedWidth({dx, dy}) > kMaxEdgeBits) {
    std::int32_t midX = x + dx / 2, midY = y + dy / 2;
    writeLine(out, x, y, midX, midY);
    writeLine(out, midX, midY, toX, toY);
    return;
  }
  unsigned n = std::max(2u, BitWriter::signedWidth({dx, dy}));
  out.bits(1, 1);
  out.bits(1, 1);
  out.bits(n - 2, 4);
  if (dx != 0 && dy != 0) {
    out.bits(1, 1);
    out.signedBits(dx, n);
    out.signedBits(dy, n);
  } else {
    out.bits(0, 1);
    out.bits(dx == 0, 1);  // vertical
    out.signedBits(dx == 0 ? dy : dx, n);
  }
}

void writeCurve(BitWriter& out, std::int32_t x, std::int32_t y, std::int32_t controlX, std::int32_t controlY,
                std::int32_t toX, std::int32_t toY) {
  std::int32_t cdx = controlX - x, cdy = controlY - y;
  std::int32_t adx = toX - controlX, ady = toY - controlY;
  if (BitWriter::signedWidth({cdx, cdy, adx, ady}) > kMaxEdgeBits) {
    // Split at the middle: the halves' controls are the midpoints of the control legs.
    std::int32_t c1x = x + cdx / 2, c1y = y + cdy / 2;
    std::int32_t c2x = controlX + adx / 2, c2y = controlY + ady / 2;
    std::int32_t midX = c1x + (c2x - c1x) / 2, midY = c1y + (c2y - c1y) / 2;
    writeCurve(out, x, y, c1x, c1y, midX, midY);
    writeCurve(out, midX, midY, c2x, c2y, toX, toY);
    return;
  }
  unsigned n = std::max(2u, BitWriter::signedWidth({cdx, cdy, adx, ady}));
  out.bits(1, 1);
  out.bits(0, 1);
  out.bits(n - 2, 4);
  out.signedBits(cdx, n);
  out.signedBits(cdy, n);
  out.signedBits(adx, n);
  out.signedBits(ady, n);
}

}  // namespace

void writeMatrix(BitWriter& out, const Matrix& m) {
  out.align();
  bool hasScale = m.scaleX != 1 || m.scaleY != 1;
  out.bits(hasScale, 1);
  if (hasScale) {
    unsigned n = BitWriter::signedWidth({fixed(m.scaleX), fixed(m.scaleY)});
    out.bits(n, 5);
    out.signedBits(fixed(m.scaleX), n);
    out.signedBits(fixed(m.scaleY), n);
  }
  bool hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
  out.bits(hasRotate, 1);
  if (hasRotate) {
    unsigned n = BitWriter::signedWidth({fixed(m.rotateSkew0), fixed(m.rotateSkew1)});
    out.bits(n, 5);
    out.signedBits(fixed(m.rotateSkew0), n);
    out.signedBits(fixed(m.rotateSkew1), n);
  }
  unsigned n = (m.translateX == 0 && m.translateY == 0) ? 0 : BitWriter::signedWidth({m.translateX, m.translateY});
  out.bits(n, 5);
  out.signedBits(m.translateX, n);
  out.signedBits(m.translateY, n);
  out.align();
}

void writeColorTransform(BitWriter& out, const ColorTransform& t, bool withAlpha) {
  out.align();
  int channels = withAlpha ? 4 : 3;
  bool hasAdd = false, hasMult = false;
  for (int i = 0; i < channels; ++i) {
    hasAdd |= t.add[i] != 0;
    hasMult |= t.mult[i] != 256;
  }
  unsigned n = 1;
  for (int i = 0; i < channels; ++i) {
    if (hasMult) n = std::max(n, BitWriter::signedWidth({t.mult[i]}));
    if (hasAdd) n = std::max(n, BitWriter::signedWidth({t.add[i]}));
  }
  out.bits(hasAdd, 1);
  out.bits(hasMult, 1);
  out.bits(n, 4);
  if (hasMult)
    for (int i = 0; i < channels; ++i) out.signedBits(t.mult[i], n);
  if (hasAdd)
    for (int i = 0; i < channels; ++i) out.signedBits(t.add[i], n);
  out.align();
}

std::vector<std::uint8_t> shapeBody(const ShapeDefinition& shape) {
  BitWriter out;
  out.u16(shape.id);
  writeRect(out, shape.xMin, shape.xMax, shape.yMin, shape.yMax);
  if (shape.version >= 4) {
    writeRect(out, shape.xMin, shape.xMax, shape.yMin, shape.yMax);  // edge bounds
    out.u8(shape.nonZeroWinding ? 0x04 : 0x00);
  }
  writeStyleArrays(out, shape);
  unsigned fillBits = unsignedWidth(shape.fills.size()), lineBits = unsignedWidth(shape.lines.size());
  out.bits(fillBits, 4);
  out.bits(lineBits, 4);
  std::int32_t x = 0, y = 0;
  for (const ShapeStep& step : shape.steps) {
    switch (step.kind) {
      case ShapeStep::Kind::Style: {
        // A record with no flags at all would read as the end of the shape.
        bool move = step.move || (fillBits == 0 && lineBits == 0);
        std::int32_t moveX = step.move ? step.x : x, moveY = step.move ? step.y : y;
        out.bits(0, 1);
        // new styles, line, fill 1, fill 0, move
        out.bits(0, 1);
        out.bits(lineBits > 0, 1);
        out.bits(fillBits > 0, 1);
        out.bits(fillBits > 0, 1);
        out.bits(move, 1);
        if (move) {
          unsigned n = BitWriter::signedWidth({moveX, moveY});
          out.bits(n, 5);
          out.signedBits(moveX, n);
          out.signedBits(moveY, n);
          x = moveX;
          y = moveY;
        }
        if (fillBits > 0) {
          out.bits(step.fill0, fillBits);
          out.bits(step.fill1, fillBits);
        }
        if (lineBits > 0) out.bits(step.line, lineBits);
        break;
      }
      case ShapeStep::Kind::Line:
        writeLine(out, x, y, step.x, step.y);
        x = step.x;
        y = step.y;
        break;
      case ShapeStep::Kind::Curve:
        writeCurve(out, x, y, step.controlX, step.controlY, step.x, step.y);
        x = step.x;
        y = step.y;
        break;
    }
  }
  out.bits(0, 6);  // end of shape
  out.align();
  return out.bytes();
}

std::vector<std::uint8_t> placeObject2Body(const Placement& p) {
  BitWriter out;
  std::uint8_t flags = 0;
  if (p.move) flags |= 0x01;
  if (p.characterId) flags |= 0x02;
  if (p.matrix) flags |= 0x04;
  if (p.colorTransform) flags |= 0x08;
  out.u8(flags);
  out.u16(p.depth);
  if (p.characterId) out.u16(*p.characterId);
  if (p.matrix) writeMatrix(out, *p.matrix);
  if (p.colorTransform) writeColorTransform(out, *p.colorTransform, true);
  return out.bytes();
}

MovieWriter::MovieWriter(std::uint8_t version, std::int32_t widthTwips, std::int32_t heightTwips, double rate)
    : version_(version), width_(widthTwips), height_(heightTwips),
      rate_(static_cast<std::uint16_t>(std::lround(rate * 256.0))) {}

void MovieWriter::tag(std::uint16_t code, const std::vector<std::uint8_t>& body, bool forceLongHeader) {
  BitWriter out;
  if (body.size() < 0x3F && !forceLongHeader) {
    out.u16(static_cast<std::uint16_t>((code << 6) | body.size()));
  } else {
    out.u16(static_cast<std::uint16_t>((code << 6) | 0x3F));
    out.u32(static_cast<std::uint32_t>(body.size()));
  }
  tags_.insert(tags_.end(), out.bytes().begin(), out.bytes().end());
  tags_.insert(tags_.end(), body.begin(), body.end());
}

void MovieWriter::setBackground(Rgba color) { tag(9, {color.r, color.g, color.b}); }

void MovieWriter::defineShape(const ShapeDefinition& shape) {
  static constexpr std::uint16_t codes[] = {2, 2, 22, 32, 83};
  if (shape.version < 1 || shape.version > 4) throw std::invalid_argument("shape version must be 1 to 4");
  tag(codes[shape.version], shapeBody(shape));
}

void MovieWriter::place(const Placement& placement) { tag(26, placeObject2Body(placement)); }

void MovieWriter::remove(std::uint16_t depth) {
  BitWriter out;
  out.u16(depth);
  tag(28, out.bytes());
}

void MovieWriter::showFrame() {
  tag(1, {});
  ++frames_;
}

void MovieWriter::defineSprite(std::uint16_t id, const MovieWriter& timeline) {
  BitWriter body;
  body.u16(id);
  body.u16(timeline.frames_);
  body.bytes().insert(body.bytes().end(), timeline.tags_.begin(), timeline.tags_.end());
  body.u16(0);  // End
  tag(39, body.bytes());
}

std::vector<std::uint8_t> MovieWriter::finish(bool compress, std::optional<std::uint16_t> frameCount) const {
  BitWriter body;
  writeRect(body, 0, width_, 0, height_);
  body.u16(rate_);
  body.u16(frameCount.value_or(frames_));
  body.bytes().insert(body.bytes().end(), tags_.begin(), tags_.end());
  body.bytes().push_back(0);  // End
  body.bytes().push_back(0);

  std::vector<std::uint8_t> file = {static_cast<std::uint8_t>(compress ? 'C' : 'F'), 'W', 'S', version_};
  auto length = static_cast<std::uint32_t>(8 + body.bytes().size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  if (!compress) {
    file.insert(file.end(), body.bytes().begin(), body.bytes().end());
    return file;
  }
  uLongf packedSize = compressBound(static_cast<uLong>(body.bytes().size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, body.bytes().data(), static_cast<uLong>(body.bytes().size()), 9) != Z_OK)
    throw std::runtime_error("zlib could not compress the movie");
  file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
  return file;
}

}  // namespace demo
