/*
 * Builds a small uncompressed SWF movie in memory from a MovieSpec: a background colour, an
 * optional filled rectangle placed at one or more depths, and a run of frames that may slide it
 * right. Fields packed by bit go through a BitWriter, whose padded bytes are appended to a tag
 * body; Tag then puts the record header before the finished body. MakeMovie collects the tags
 * first, then writes the file header and fills in the length last, once the total size is known.
 */
#include "movie_bytes.h"

#include <algorithm>

namespace testing_support {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes bit fields most significant bit first, as the SWF format packs them.
class BitWriter {
 public:
  void Unsigned(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) Bit((value >> i) & 1u);
  }
  // The cast keeps the two's complement pattern, so the low bits carry the sign as long as the
  // width is at least SignedBits(value).
  void Signed(std::int32_t value, int bits) { Unsigned(static_cast<std::uint32_t>(value), bits); }
  void Align() {
    while (used_ != 0) Bit(0);
  }
  // Pads the last byte with zero bits and gives the buffer away, so each writer is used for one
  // structure.
  Bytes Take() {
    Align();
    return std::move(bytes_);
  }

 private:
  // A new byte starts whenever used_ is 0; with used_ at 3 the mask is 0x80 >> 3 = 0x10.
  void Bit(std::uint32_t bit) {
    if (used_ == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  int used_ = 0;
};

// Bits for a signed value, sign included.
int SignedBits(std::int32_t value) {
  // Widens until the value fits: 960 needs 11 bits (-1024 to 1023), 0 gives 2 and -1 gives 1.
  int bits = 1;
  while (value < -(1 << (bits - 1)) || value >= (1 << (bits - 1))) ++bits;
  return bits;
}

void Rect(BitWriter& w, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin,
          std::int32_t yMax) {
  // All four sides share one width, so the widest decides it.
  int bits = std::max(std::max(SignedBits(xMin), SignedBits(xMax)),
                      std::max(SignedBits(yMin), SignedBits(yMax)));
  w.Unsigned(static_cast<std::uint32_t>(bits), 5);
  w.Signed(xMin, bits);
  w.Signed(xMax, bits);
  w.Signed(yMin, bits);
  w.Signed(yMax, bits);
}

void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low six bits hold the length, and 0x3F there announces a 32-bit length, so a 62-byte body
// gets the short header and a 63-byte one the long. A 3-byte body with code 9 starts with 0x0243,
// stored as 43 02.
void Tag(Bytes& out, unsigned code, const Bytes& body) {
  if (body.size() < 0x3F) {
    Put16(out, code << 6 | static_cast<unsigned>(body.size()));
  } else {
    Put16(out, code << 6 | 0x3F);
    // Low half first, so the two halves form one little-endian 32-bit number.
    Put16(out, static_cast<unsigned>(body.size() & 0xFFFF));
    Put16(out, static_cast<unsigned>(body.size() >> 16));
  }
  out.insert(out.end(), body.begin(), body.end());
}

void Rgb(Bytes& out, std::uint32_t rgb) {
  out.push_back(static_cast<std::uint8_t>(rgb >> 16));
  out.push_back(static_cast<std::uint8_t>(rgb >> 8));
  out.push_back(static_cast<std::uint8_t>(rgb));
}

void Edge(BitWriter& w, std::int32_t dx, std::int32_t dy) {
  w.Unsigned(1, 1);  // edge record
  w.Unsigned(1, 1);  // straight
  // The field stores the width less 2, hence the minimum; a 960 twip edge takes 11 bits and stores
  // 9. Four bits allow 17 at most, so an edge can reach 65535 twips.
  int bits = std::max(std::max(SignedBits(dx), SignedBits(dy)), 2);
  w.Unsigned(static_cast<std::uint32_t>(bits - 2), 4);
  if (dx != 0 && dy != 0) {
    w.Unsigned(1, 1);
    w.Signed(dx, bits);
    w.Signed(dy, bits);
  } else {
    w.Unsigned(0, 1);
    w.Unsigned(dx == 0 ? 1 : 0, 1);  // vertical line
    w.Signed(dx == 0 ? dy : dx, bits);
  }
}

}  // namespace

std::vector<std::uint8_t> MakeMovie(const MovieSpec& spec) {
  constexpr int kTwips = 20;
  Bytes tags;
  Bytes background;
  Rgb(background, spec.movieBackground);
  Tag(tags, 9, background);  // SetBackgroundColor

  if (spec.shapeWidth > 0) {
    // Coordinates are in twips, 20 to a pixel: a left of 10 becomes 200.
    const std::int32_t x0 = spec.shapeLeft * kTwips, y0 = spec.shapeTop * kTwips;
    const std::int32_t w = spec.shapeWidth * kTwips, h = spec.shapeHeight * kTwips;
    Bytes shape;
    Put16(shape, 1);  // character id
    BitWriter bounds;
    Rect(bounds, x0, x0 + w, y0, y0 + h);
    Bytes b = bounds.Take();
    shape.insert(shape.end(), b.begin(), b.end());
    shape.push_back(1);  // one fill style
    shape.push_back(0);  // solid
    Rgb(shape, spec.shapeColour);
    shape.push_back(0);  // no line styles
    BitWriter records;
    records.Unsigned(1, 4);  // fill index bits
    records.Unsigned(0, 4);  // line index bits
    // Move to the top left corner with fill style 1 on the right of the edges (clockwise).
    records.Unsigned(0, 1);
    records.Unsigned(0, 1);  // new styles
    records.Unsigned(0, 1);  // line style
    records.Unsigned(1, 1);  // fill style 1
    records.Unsigned(0, 1);  // fill style 0
    records.Unsigned(1, 1);  // move to
    int moveBits = std::max(SignedBits(x0), SignedBits(y0));
    records.Unsigned(static_cast<std::uint32_t>(moveBits), 5);
    records.Signed(x0, moveBits);
    records.Signed(y0, moveBits);
    records.Unsigned(1, 1);  // fill style 1 = the first style
    Edge(records, w, 0);
    Edge(records, 0, h);
    Edge(records, -w, 0);
    Edge(records, 0, -h);
    // An edge flag of 0 with all five change flags clear marks the end.
    records.Unsigned(0, 6);  // end of shape
    Bytes r = records.Take();
    shape.insert(shape.end(), r.begin(), r.end());
    Tag(tags, 2, shape);  // DefineShape

    for (int copy = 0; copy < spec.copies; ++copy) {
      Bytes place;
      place.push_back(0x06);                          // has character, has matrix
      Put16(place, static_cast<unsigned>(copy + 1));  // depth
      Put16(place, 1);                                // character id
      place.push_back(0x00);                          // identity matrix
      Tag(tags, 26, place);                           // PlaceObject2
    }
  }
  for (int i = 0; i < spec.frames; ++i) {
    // The first frame keeps the identity placement. Without a shape no depth is filled, so there
    // is nothing to move.
    if (i > 0 && spec.stepRight != 0 && spec.shapeWidth > 0) {
      for (int copy = 0; copy < spec.copies; ++copy) {
        Bytes place;
        place.push_back(0x05);  // moves the object at the depth, has matrix
        Put16(place, static_cast<unsigned>(copy + 1));
        BitWriter matrix;
        // The offset counts from the original placement, not the previous frame: frame index 2
        // with a step of 3 gives 120 twips, in 8 bits.
        const std::int32_t x = i * spec.stepRight * kTwips;
        const int bits = std::max(SignedBits(x), 1);
        matrix.Unsigned(0, 1);  // no scale
        matrix.Unsigned(0, 1);  // no rotation
        matrix.Unsigned(static_cast<std::uint32_t>(bits), 5);
        matrix.Signed(x, bits);
        matrix.Signed(0, bits);
        Bytes m = matrix.Take();
        place.insert(place.end(), m.begin(), m.end());
        Tag(tags, 26, place);  // PlaceObject2
      }
    }
    Tag(tags, 1, {});  // ShowFrame
  }
  Tag(tags, 0, {});  // End

  BitWriter frame;
  Rect(frame, 0, spec.stageWidth * kTwips, 0, spec.stageHeight * kTwips);
  Bytes header = frame.Take();
  header.push_back(0);  // frame rate, fraction
  header.push_back(static_cast<std::uint8_t>(spec.frameRate));
  // Matches the number of ShowFrame tags written above.
  Put16(header, static_cast<unsigned>(spec.frames));

  Bytes file;
  file.reserve(8 + header.size() + tags.size());
  for (std::uint8_t b : {'F', 'W', 'S', '\x06'}) file.push_back(b);
  Put16(file, 0);  // the length, filled in below
  Put16(file, 0);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), tags.begin(), tags.end());
  // Counts the whole file, its first eight bytes included.
  const auto length = static_cast<std::uint32_t>(file.size());
  for (int i = 0; i < 4; ++i)
    file[4 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
  return file;
}

}  // namespace testing_support
