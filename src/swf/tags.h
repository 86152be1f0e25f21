// The tags the player understands, as plain structs, and the movie as a list of tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "swf/header.h"
#include "swf/types.h"

namespace swf {

namespace tag_code {
inline constexpr std::uint16_t End = 0;
inline constexpr std::uint16_t ShowFrame = 1;
inline constexpr std::uint16_t DefineShape = 2;
inline constexpr std::uint16_t PlaceObject = 4;
inline constexpr std::uint16_t RemoveObject = 5;
inline constexpr std::uint16_t SetBackgroundColor = 9;
inline constexpr std::uint16_t DefineShape2 = 22;
inline constexpr std::uint16_t PlaceObject2 = 26;
inline constexpr std::uint16_t RemoveObject2 = 28;
inline constexpr std::uint16_t DefineShape3 = 32;
inline constexpr std::uint16_t DefineSprite = 39;
inline constexpr std::uint16_t PlaceObject3 = 70;
inline constexpr std::uint16_t DefineShape4 = 83;
}  // namespace tag_code

// The tag's name as the format documents it, or "Unknown".
const char* tagName(std::uint16_t code);

struct GradientStop {
  std::uint8_t ratio = 0;
  Rgba color;
};

struct FillStyle {
  enum class Kind { Solid, LinearGradient, RadialGradient, FocalGradient, Bitmap };
  Kind kind = Kind::Solid;
  std::uint8_t type = 0;  // the byte in the file
  Rgba color;             // solid fills
  Matrix matrix;          // gradient or bitmap space
  std::vector<GradientStop> stops;
  std::uint8_t spreadMode = 0, interpolationMode = 0;
  double focalPoint = 0;
  std::uint16_t bitmapId = 0;
};

struct LineStyle {
  std::uint16_t width = 0;  // twips
  Rgba color;
  // DefineShape4 line styles may be painted with a fill instead of a colour.
  std::optional<FillStyle> fill;
  std::uint8_t startCap = 0, endCap = 0, join = 0;
  bool noClose = false;
};

// One record of a shape. Style indices are 1-based into the current style
// arrays; 0 means no style. Edge deltas are relative; moveTo is absolute.
struct ShapeRecord {
  enum class Type { StyleChange, StraightEdge, CurvedEdge };
  Type type = Type::StyleChange;
  // StyleChange
  bool hasMove = false;
  std::int32_t moveX = 0, moveY = 0;
  std::optional<std::uint32_t> fill0, fill1, line;
  bool hasNewStyles = false;
  std::vector<FillStyle> newFills;
  std::vector<LineStyle> newLines;
  // StraightEdge uses deltaX/deltaY; CurvedEdge uses control then anchor deltas.
  std::int32_t deltaX = 0, deltaY = 0;
  std::int32_t anchorDeltaX = 0, anchorDeltaY = 0;
};

struct Shape {
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  std::vector<ShapeRecord> records;
};

struct SetBackgroundColor {
  Rgba color;
};

struct DefineShape {
  int version = 1;  // 1..4 for DefineShape .. DefineShape4
  std::uint16_t id = 0;
  Rect bounds;
  // Fills count by non-zero winding instead of even-odd (only DefineShape4 can ask).
  bool nonZeroWinding = false;
  Shape shape;
};

// PlaceObject, PlaceObject2 and PlaceObject3 all read into this; PlaceObject always
// has a character. Of PlaceObject3's additions only the class name is kept; filters,
// blend mode and the rest that follow the clip depth are left unread.
struct PlaceObject {
  int version = 2;
  bool move = false;
  std::uint16_t depth = 0;
  std::optional<std::uint16_t> characterId;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<std::uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<std::uint16_t> clipDepth;
  std::optional<std::string> className;
  std::uint8_t extraFlags = 0;  // PlaceObject3's second flag byte
  bool hasClipActions = false;  // their bytes are skipped
};

// RemoveObject carries a character id as well; RemoveObject2 only the depth.
struct RemoveObject {
  int version = 2;
  std::uint16_t depth = 0;
  std::optional<std::uint16_t> characterId;
};

struct ShowFrame {};
struct End {};

struct UnknownTag {};

struct Tag;

// A movie clip: a timeline of its own. Its tags are the control tags of its frames;
// definitions inside it are not allowed and are kept as unknown tags.
struct DefineSprite {
  std::uint16_t id = 0;
  std::uint16_t frameCount = 0;
  std::vector<Tag> tags;
};

using TagBody =
    std::variant<UnknownTag, End, ShowFrame, SetBackgroundColor, DefineShape, PlaceObject, RemoveObject, DefineSprite>;

struct Tag {
  std::uint16_t code = 0;
  std::size_t offset = 0;  // of the tag header, in the uncompressed file
  std::size_t length = 0;  // of the body
  std::vector<std::uint8_t> raw;  // the body, kept for tags we do not read
  TagBody body;
};

// Limits that keep a damaged or hostile movie from holding the reader's memory:
// real movies stay far below them.
inline constexpr std::size_t kMaxTags = 1u << 19;
inline constexpr std::size_t kMaxShapeRecords = 1u << 20;  // in one shape, and in all shapes together
// Fill and line styles, each a hundred bytes or more once read from as few as four.
inline constexpr std::size_t kMaxShapeStyles = 1u << 18;  // in one shape, and in all shapes together

// The fill and line styles a shape holds, its new style arrays included.
std::size_t styleCount(const Shape& shape);

struct Movie {
  Header header;
  std::vector<Tag> tags;
};

// Reads one tag body; throws ReadError naming the tag and the offset.
// tagCount counts every tag read so far, those inside sprites included.
TagBody readTagBody(std::uint16_t code, std::span<const std::uint8_t> body, std::size_t bodyOffset,
                    std::size_t* tagCount = nullptr);

// Reads the header and every tag up to End (or the end of the data).
Movie readMovie(std::span<const std::uint8_t> file);

// The shape part of a DefineShape body; version selects colour and style forms.
Shape readShapeWithStyle(BitReader& in, int version);
FillStyle readFillStyle(BitReader& in, int version);

}  // namespace swf
