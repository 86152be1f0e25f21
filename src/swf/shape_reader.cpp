// Shapes: the style arrays and the records of edges and style changes.
#include "swf/bit_reader.h"
#include "swf/tags.h"

namespace swf {

namespace {

Rgba readColor(BitReader& in, int version) { return version >= 3 ? readRgba(in) : readRgb(in); }

std::uint32_t readCount(BitReader& in, int version) {
  std::uint32_t count = in.u8();
  if (count == 0xFF && version >= 2) count = in.u16();
  return count;
}

// Counts come from the file, so the vectors grow only as entries are really
// read: a lying count runs out of data instead of allocating.
std::vector<FillStyle> readFillStyles(BitReader& in, int version) {
  std::uint32_t count = readCount(in, version);
  std::vector<FillStyle> fills;
  for (std::uint32_t i = 0; i < count; ++i) fills.push_back(readFillStyle(in, version));
  return fills;
}

LineStyle readLineStyle(BitReader& in, int version) {
  LineStyle line;
  line.width = in.u16();
  if (version < 4) {
    line.color = readColor(in, version);
    return line;
  }
  line.startCap = static_cast<std::uint8_t>(in.bits(2));
  line.join = static_cast<std::uint8_t>(in.bits(2));
  bool hasFill = in.flag();
  in.bits(3);  // no horizontal / vertical scale, pixel hinting
  in.bits(5);  // reserved
  line.noClose = in.flag();
  line.endCap = static_cast<std::uint8_t>(in.bits(2));
  if (line.join == 2) in.u16();  // miter limit
  if (hasFill)
    line.fill = readFillStyle(in, version);
  else
    line.color = readRgba(in);
  return line;
}

std::vector<LineStyle> readLineStyles(BitReader& in, int version) {
  std::uint32_t count = readCount(in, version);
  std::vector<LineStyle> lines;
  for (std::uint32_t i = 0; i < count; ++i) lines.push_back(readLineStyle(in, version));
  return lines;
}

}  // namespace

FillStyle readFillStyle(BitReader& in, int version) {
  FillStyle fill;
  fill.type = in.u8();
  switch (fill.type) {
    case 0x00:
      fill.kind = FillStyle::Kind::Solid;
      fill.color = readColor(in, version);
      return fill;
    case 0x10:
    case 0x12:
    case 0x13: {
      fill.kind = fill.type == 0x10   ? FillStyle::Kind::LinearGradient
                  : fill.type == 0x12 ? FillStyle::Kind::RadialGradient
                                      : FillStyle::Kind::FocalGradient;
      fill.matrix = readMatrix(in);
      fill.spreadMode = static_cast<std::uint8_t>(in.bits(2));
      fill.interpolationMode = static_cast<std::uint8_t>(in.bits(2));
      unsigned stops = in.bits(4);
      for (unsigned i = 0; i < stops; ++i) {
        GradientStop stop;
        stop.ratio = in.u8();
        stop.color = readColor(in, version);
        fill.stops.push_back(stop);
      }
      if (fill.type == 0x13) fill.focalPoint = in.s16() / 256.0;
      return fill;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      fill.kind = FillStyle::Kind::Bitmap;
      fill.bitmapId = in.u16();
      fill.matrix = readMatrix(in);
      return fill;
    default:
      in.fail("unknown fill style type " + std::to_string(fill.type));
  }
}

std::size_t styleCount(const Shape& shape) {
  std::size_t count = shape.fills.size() + shape.lines.size();
  for (const ShapeRecord& record : shape.records) count += record.newFills.size() + record.newLines.size();
  return count;
}

Shape readShapeWithStyle(BitReader& in, int version) {
  Shape shape;
  shape.fills = readFillStyles(in, version);
  shape.lines = readLineStyles(in, version);
  // Each style array holds at most 65535 entries, so checking after each one bounds the memory.
  std::size_t styles = shape.fills.size() + shape.lines.size();
  unsigned fillBits = in.bits(4);
  unsigned lineBits = in.bits(4);
  for (;;) {
    if (shape.records.size() >= kMaxShapeRecords)
      in.fail("shape has more than " + std::to_string(kMaxShapeRecords) + " records");
    ShapeRecord record;
    if (in.flag()) {
      bool straight = in.flag();
      unsigned bits = in.bits(4) + 2;
      if (straight) {
        record.type = ShapeRecord::Type::StraightEdge;
        if (in.flag()) {
          record.deltaX = in.signedBits(bits);
          record.deltaY = in.signedBits(bits);
        } else if (in.flag()) {
          record.deltaY = in.signedBits(bits);
        } else {
          record.deltaX = in.signedBits(bits);
        }
      } else {
        record.type = ShapeRecord::Type::CurvedEdge;
        record.deltaX = in.signedBits(bits);
        record.deltaY = in.signedBits(bits);
        record.anchorDeltaX = in.signedBits(bits);
        record.anchorDeltaY = in.signedBits(bits);
      }
      shape.records.push_back(std::move(record));
      continue;
    }
    unsigned flags = in.bits(5);
    if (flags == 0) break;  // end of shape
    bool newStyles = flags & 0x10, lineStyle = flags & 0x08, fillStyle1 = flags & 0x04,
         fillStyle0 = flags & 0x02, moveTo = flags & 0x01;
    record.type = ShapeRecord::Type::StyleChange;
    if (moveTo) {
      unsigned bits = in.bits(5);
      record.hasMove = true;
      record.moveX = in.signedBits(bits);
      record.moveY = in.signedBits(bits);
    }
    if (fillStyle0) record.fill0 = in.bits(fillBits);
    if (fillStyle1) record.fill1 = in.bits(fillBits);
    if (lineStyle) record.line = in.bits(lineBits);
    if (newStyles) {
      // Shapes before DefineShape2 cannot change their style arrays; the flag then
      // has no meaning there and is ignored.
      if (version >= 2) {
        record.hasNewStyles = true;
        record.newFills = readFillStyles(in, version);
        record.newLines = readLineStyles(in, version);
        styles += record.newFills.size() + record.newLines.size();
        if (styles > kMaxShapeStyles)
          in.fail("shape has more than " + std::to_string(kMaxShapeStyles) + " fill and line styles");
        fillBits = in.bits(4);
        lineBits = in.bits(4);
      }
    }
    shape.records.push_back(std::move(record));
  }
  in.align();
  return shape;
}

}  // namespace swf
