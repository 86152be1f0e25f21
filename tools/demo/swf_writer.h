// Writes SWF movies: a bit writer, and tags for shapes, placement and frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

class BitWriter {
 public:
  void bits(std::uint32_t value, unsigned count);
  void signedBits(std::int32_t value, unsigned count);
  void u8(std::uint8_t value);
  void u16(std::uint16_t value);
  void u32(std::uint32_t value);
  void align();
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // Bits a signed field needs to hold every one of the values.
  static unsigned signedWidth(std::initializer_list<std::int32_t> values);

 private:
  std::vector<std::uint8_t> bytes_;
  unsigned used_ = 0;  // bits used in the last byte, 0 when aligned
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// x' = scaleX*x + rotateSkew1*y + translateX; y' = rotateSkew0*x + scaleY*y + translateY; twips.
struct Matrix {
  double scaleX = 1, rotateSkew0 = 0, rotateSkew1 = 0, scaleY = 1;
  std::int32_t translateX = 0, translateY = 0;
};

// Multipliers in 8.8 fixed point, channels red, green, blue, alpha.
struct ColorTransform {
  std::int16_t mult[4] = {256, 256, 256, 256};
  std::int16_t add[4] = {0, 0, 0, 0};
};

struct LineStyle {
  std::uint16_t width = 20;  // twips
  Rgba color;
};

// One step of a shape outline, absolute twips. A Style step moves the pen
// (when move is set) and selects the styles; edges draw from the pen.
struct ShapeStep {
  enum class Kind { Style, Line, Curve };
  Kind kind = Kind::Line;
  std::int32_t x = 0, y = 0;
  std::int32_t controlX = 0, controlY = 0;
  bool move = true;
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;
};

struct ShapeDefinition {
  std::uint16_t id = 1;
  int version = 3;  // 1 to 4: colours without alpha below 3
  bool nonZeroWinding = false;  // DefineShape4 only
  std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  std::vector<Rgba> fills;
  std::vector<LineStyle> lines;
  std::vector<ShapeStep> steps;
};

struct Placement {
  std::uint16_t depth = 1;
  bool move = false;
  std::optional<std::uint16_t> characterId;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
};

void writeRect(BitWriter& out, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax);
void writeMatrix(BitWriter& out, const Matrix& m);
void writeColorTransform(BitWriter& out, const ColorTransform& t, bool withAlpha);
std::vector<std::uint8_t> shapeBody(const ShapeDefinition& shape);
std::vector<std::uint8_t> placeObject2Body(const Placement& placement);

class MovieWriter {
 public:
  // Stage in twips, rate in frames per second (stored as 8.8).
  MovieWriter(std::uint8_t version, std::int32_t widthTwips, std::int32_t heightTwips, double rate);

  void tag(std::uint16_t code, const std::vector<std::uint8_t>& body, bool forceLongHeader = false);
  void setBackground(Rgba color);
  void defineShape(const ShapeDefinition& shape);
  void place(const Placement& placement);
  void remove(std::uint16_t depth);
  void showFrame();
  // A sprite whose timeline is what was written into another writer (its
  // placements, removals and frames; definitions do not belong there).
  void defineSprite(std::uint16_t id, const MovieWriter& timeline);

  // The finished file; frameCount is what the header declares (counted ShowFrames when absent).
  std::vector<std::uint8_t> finish(bool compress, std::optional<std::uint16_t> frameCount = std::nullopt) const;

 private:
  std::uint8_t version_;
  std::int32_t width_, height_;
  std::uint16_t rate_;
  std::uint16_t frames_ = 0;
  std::vector<std::uint8_t> tags_;
};

}  // namespace demo
