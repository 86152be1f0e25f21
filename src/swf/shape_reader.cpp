// Shapes: the style arrays and the records of edges and style changes.
#include "swf/bit_reader.h"
#include "swf/readers.h"
#include "swf/tags.h"

namespace swf {

namespace {

// Colours carry alpha only from version 3 on.
Rgba readColor(BitReader& in, int version) { return version >= 3 ? readRgba(in) : readRgb(in); }

// From version 2 on, a byte of 0xFF announces a 16-bit count, so 0xFF followed by 300 means 300
// entries. In version 1 the same byte is simply 255.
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

// Before version 4 a line is just a width and a colour. Version 4 puts 16 bits of caps, join and
// flags in between, and may replace the colour with a whole fill style.
LineStyle readLineStyle(BitReader& in, int version) {
  LineStyle line;
  line.width = in.u16();
  if (version < 4) {
    line.color = readColor(in, version);
    return line;
  }
  line.startCap = static_cast<std::uint8_t>(in.bits(2));
  line.join = static_cast<std::uint8_t>(in.bits(2));
  // Only noted here: the fill or colour it chooses between comes after the remaining flags and the
  // optional miter limit.
  bool hasFill = in.flag();
  line.noHScale = in.flag();
  line.noVScale = in.flag();
  line.pixelHinting = in.flag();
  in.bits(5);  // reserved
  line.noClose = in.flag();
  line.endCap = static_cast<std::uint8_t>(in.bits(2));
  // The miter limit is present in the data only for join 2, so reading it for another join would
  // shift everything after it. It is 8.8 fixed point: 768 means 3.0.
  if (line.join == 2) line.miterLimit = in.u16() / 256.0;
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

// The type byte alone decides which fields follow. No length is stored, so an unknown type cannot
// be skipped and is reported as a failure.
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
      // Spread mode, interpolation mode and stop count share one byte as 2, 2 and 4 bits, so a
      // gradient has at most 15 stops.
      fill.spreadMode = static_cast<std::uint8_t>(in.bits(2));
      fill.interpolationMode = static_cast<std::uint8_t>(in.bits(2));
      unsigned stops = in.bits(4);
      for (unsigned i = 0; i < stops; ++i) {
        GradientStop stop;
        stop.ratio = in.u8();
        stop.color = readColor(in, version);
        fill.stops.push_back(stop);
      }
      // Only the focal type has this field, after the stops. It is signed 8.8 fixed point, so -128
      // means -0.5.
      if (fill.type == 0x13) fill.focalPoint = in.s16() / 256.0;
      return fill;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      // The four bitmap types are laid out alike and share one kind; fill.type still tells them
      // apart.
      fill.kind = FillStyle::Kind::Bitmap;
      fill.bitmapId = in.u16();
      fill.matrix = readMatrix(in);
      return fill;
    default:
      in.fail("unknown fill style type " + std::to_string(fill.type));
  }
}

// Counts the first arrays as well as those that style change records bring in, the same total that
// readShapeRecords holds against kMaxShapeStyles.
std::size_t styleCount(const Shape& shape) {
  std::size_t count = shape.fills.size() + shape.lines.size();
  for (const ShapeRecord& record : shape.records) count += record.newFills.size() + record.newLines.size();
  return count;
}

// The parts must be read in this order, as none of them has a length of its own. The size of the
// first arrays is handed on so that the limit on styles covers the shape as a whole.
Shape readShapeWithStyle(BitReader& in, int version) {
  Shape shape;
  shape.fills = readFillStyles(in, version);
  shape.lines = readLineStyles(in, version);
  // Each style array holds at most 65535 entries, so checking after each one bounds the memory.
  std::size_t styles = shape.fills.size() + shape.lines.size();
  // These are the widths in bits of the style indexes in the records: 3 fill bits allow indexes up
  // to 7.
  unsigned fillBits = in.bits(4);
  unsigned lineBits = in.bits(4);
  shape.records = readShapeRecords(in, version, fillBits, lineBits, styles);
  return shape;
}

// For edges that come without style arrays, as in morph shapes. Passing version 1 makes the record
// reader ignore the new styles flag, so the widths read here hold to the end.
std::vector<ShapeRecord> readShapeRecords(BitReader& in) {
  unsigned fillBits = in.bits(4);
  unsigned lineBits = in.bits(4);
  return readShapeRecords(in, 1, fillBits, lineBits);
}

// Reads bit-packed records until a style change record with no flags set. fillBits, lineBits and
// styles are running values: a record that brings new style arrays changes them for the records
// after it.
std::vector<ShapeRecord> readShapeRecords(BitReader& in, int version, unsigned fillBits, unsigned lineBits,
                                          std::size_t styles) {
  std::vector<ShapeRecord> records;
  for (;;) {
    if (records.size() >= kMaxShapeRecords)
      in.fail("shape has more than " + std::to_string(kMaxShapeRecords) + " records");
    ShapeRecord record;
    if (in.flag()) {
      bool straight = in.flag();
      // The width is stored less two, so the 4 bits give 2 to 17 bits for each delta.
      unsigned bits = in.bits(4) + 2;
      if (straight) {
        record.type = ShapeRecord::Type::StraightEdge;
        // The first flag means that both deltas are present. Otherwise a second flag tells a
        // vertical line (1) from a horizontal one (0), and only that delta is stored.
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
        // The control point comes first, then the anchor, which SWF measures from the control
        // point and not from the start of the curve.
        record.deltaX = in.signedBits(bits);
        record.deltaY = in.signedBits(bits);
        record.anchorDeltaX = in.signedBits(bits);
        record.anchorDeltaY = in.signedBits(bits);
      }
      records.push_back(std::move(record));
      continue;
    }
    unsigned flags = in.bits(5);
    if (flags == 0) break;  // end of shape
    // The fields follow in order from the lowest flag to the highest: move, fill 0, fill 1, line,
    // new styles. Reading them in another order would misplace every bit after them.
    bool newStyles = flags & 0x10, lineStyle = flags & 0x08, fillStyle1 = flags & 0x04,
         fillStyle0 = flags & 0x02, moveTo = flags & 0x01;
    record.type = ShapeRecord::Type::StyleChange;
    if (moveTo) {
      // Unlike the width of an edge, this one is stored as it is, with no two added.
      unsigned bits = in.bits(5);
      record.hasMove = true;
      record.moveX = in.signedBits(bits);
      record.moveY = in.signedBits(bits);
    }
    // The indexes of this record use the widths in force before it, even if it also brings new
    // styles; the new widths are read only after the arrays.
    if (fillStyle0) record.fill0 = in.bits(fillBits);
    if (fillStyle1) record.fill1 = in.bits(fillBits);
    if (lineStyle) record.line = in.bits(lineBits);
    if (newStyles) {
      // Shapes before DefineShape2 (and morph and glyph shapes) cannot change
      // their style arrays; the flag then has no meaning there and is ignored.
      if (version >= 2) {
        record.hasNewStyles = true;
        record.newFills = readFillStyles(in, version);
        record.newLines = readLineStyles(in, version);
        // Adds to the running total, so many small arrays count against the limit just as one
        // large array does.
        styles += record.newFills.size() + record.newLines.size();
        if (styles > kMaxShapeStyles)
          in.fail("shape has more than " + std::to_string(kMaxShapeStyles) + " fill and line styles");
        // New arrays come with new index widths. Keeping the old ones would misread the indexes of
        // the records that follow.
        fillBits = in.bits(4);
        lineBits = in.bits(4);
      }
    }
    records.push_back(std::move(record));
  }
  // The end record may stop in the middle of a byte, while the data after the shape starts on a
  // whole one.
  in.align();
  return records;
}

namespace {

// Laid out like a plain fill, but with each colour, matrix, ratio and focal point given for the
// start and the end of the morph. Its colours have alpha whatever the tag's version.
MorphFillStyle readMorphFillStyle(BitReader& in) {
  MorphFillStyle fill;
  fill.type = in.u8();
  switch (fill.type) {
    case 0x00:
      fill.kind = FillStyle::Kind::Solid;
      fill.startColor = readRgba(in);
      fill.endColor = readRgba(in);
      return fill;
    case 0x10:
    case 0x12:
    case 0x13: {
      fill.kind = fill.type == 0x10   ? FillStyle::Kind::LinearGradient
                  : fill.type == 0x12 ? FillStyle::Kind::RadialGradient
                                      : FillStyle::Kind::FocalGradient;
      fill.startMatrix = readMatrix(in);
      fill.endMatrix = readMatrix(in);
      // The count byte carries spread and interpolation modes in its top bits,
      // as in a plain gradient.
      fill.spreadMode = static_cast<std::uint8_t>(in.bits(2));
      fill.interpolationMode = static_cast<std::uint8_t>(in.bits(2));
      unsigned stops = in.bits(4);
      // The values are interleaved stop by stop, start ratio and colour before end ratio and
      // colour, so one count serves both ends.
      for (unsigned i = 0; i < stops; ++i) {
        MorphGradientStop stop;
        stop.startRatio = in.u8();
        stop.startColor = readRgba(in);
        stop.endRatio = in.u8();
        stop.endColor = readRgba(in);
        fill.stops.push_back(stop);
      }
      if (fill.type == 0x13) {
        fill.startFocalPoint = in.s16() / 256.0;
        fill.endFocalPoint = in.s16() / 256.0;
      }
      return fill;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      fill.kind = FillStyle::Kind::Bitmap;
      fill.bitmapId = in.u16();
      fill.startMatrix = readMatrix(in);
      fill.endMatrix = readMatrix(in);
      return fill;
    default:
      in.fail("unknown morph fill style type " + std::to_string(fill.type));
  }
}

// Version 1 stores two widths and two colours. Version 2 adds the same 16 bits of caps, join and
// flags as a version 4 line; these, and the miter limit, apply to both ends of the morph.
MorphLineStyle readMorphLineStyle(BitReader& in, int version) {
  MorphLineStyle line;
  line.startWidth = in.u16();
  line.endWidth = in.u16();
  if (version < 2) {
    line.startColor = readRgba(in);
    line.endColor = readRgba(in);
    return line;
  }
  line.startCap = static_cast<std::uint8_t>(in.bits(2));
  line.join = static_cast<std::uint8_t>(in.bits(2));
  bool hasFill = in.flag();
  line.noHScale = in.flag();
  line.noVScale = in.flag();
  line.pixelHinting = in.flag();
  in.bits(5);  // reserved
  line.noClose = in.flag();
  line.endCap = static_cast<std::uint8_t>(in.bits(2));
  if (line.join == 2) line.miterLimit = in.u16() / 256.0;
  if (hasFill) {
    line.fill = readMorphFillStyle(in);
  } else {
    line.startColor = readRgba(in);
    line.endColor = readRgba(in);
  }
  return line;
}

}  // namespace

// Reads the bounds, the styles shared by both ends, then two separate lists of edges. The offset
// field ties the lists together, as it tells where the second one starts.
DefineMorphShape readDefineMorphShape(BitReader& in, int version) {
  DefineMorphShape morph;
  morph.version = version;
  morph.id = in.u16();
  morph.startBounds = readRect(in);
  morph.endBounds = readRect(in);
  if (version >= 2) {
    morph.startEdgeBounds = readRect(in);
    morph.endEdgeBounds = readRect(in);
    std::uint8_t flags = in.u8();
    morph.usesNonScalingStrokes = flags & 0x02;
    morph.usesScalingStrokes = flags & 0x01;
  }
  std::uint32_t offset = in.u32();
  // The offset counts from the byte after its own field, so the position is taken once the field
  // has been read: a field ending at 40 with offset 100 puts the end edges at 140.
  std::size_t endEdgesAt = in.position();
  if (offset > in.remaining()) in.fail("offset to the end edges (" + std::to_string(offset) + ") is past the tag");
  endEdgesAt += offset;
  // Passing 2 allows the 16-bit form of the count in both versions of the tag; the morph's own
  // version matters only for the line styles.
  std::uint32_t count = readCount(in, 2);
  for (std::uint32_t i = 0; i < count; ++i) morph.fills.push_back(readMorphFillStyle(in));
  count = readCount(in, 2);
  for (std::uint32_t i = 0; i < count; ++i) morph.lines.push_back(readMorphLineStyle(in, version));
  // Each list of edges starts with its own index widths, which this overload reads.
  morph.startEdges = readShapeRecords(in);
  // The end edges start where the offset says; start edges that run past that
  // point mean a damaged tag. An offset of zero says nothing: the end edges then
  // follow the start edges, if anything follows at all.
  if (offset != 0) {
    // Must come before the skip: both positions are unsigned, so the subtraction would wrap to a
    // huge distance. A gap between the two lists is allowed and passed over.
    if (in.position() > endEdgesAt) in.fail("start edges run past the offset of the end edges");
    in.skip(endEdgesAt - in.position());
    morph.endEdges = readShapeRecords(in);
  } else if (in.remaining() > 0) {
    morph.endEdges = readShapeRecords(in);
  }
  return morph;
}

}  // namespace swf
