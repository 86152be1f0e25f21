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
inline constexpr std::uint16_t DoAction = 12;
inline constexpr std::uint16_t Protect = 24;
inline constexpr std::uint16_t FrameLabel = 43;
inline constexpr std::uint16_t DefineMorphShape = 46;
inline constexpr std::uint16_t EnableDebugger = 58;
inline constexpr std::uint16_t EnableDebugger2 = 64;
inline constexpr std::uint16_t FileAttributes = 69;
inline constexpr std::uint16_t Metadata = 77;
inline constexpr std::uint16_t DefineScalingGrid = 78;
inline constexpr std::uint16_t DefineMorphShape2 = 84;
inline constexpr std::uint16_t DefineSceneAndFrameLabelData = 86;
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
  // Caps: 0 round, 1 none, 2 square. Joins: 0 round, 1 bevel, 2 miter.
  std::uint8_t startCap = 0, endCap = 0, join = 0;
  bool noClose = false;
  bool noHScale = false, noVScale = false, pixelHinting = false;
  double miterLimit = 3;  // times the width; only for miter joins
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

// A bitmap filter of PlaceObject3 or of a DefineButton2 record. One struct for
// every kind; each kind uses the fields its comment names. Distances and blur
// sizes are in pixels, angles in radians.
struct Filter {
  enum class Type : std::uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
  };
  Type type = Type::Blur;
  // Every kind but Convolution and ColorMatrix.
  double blurX = 0, blurY = 0;
  unsigned passes = 1;
  // DropShadow, Bevel and the gradient kinds.
  double angle = 0, distance = 0;
  // DropShadow, Glow, Bevel and the gradient kinds.
  double strength = 1;
  bool inner = false, knockout = false, compositeSource = true;
  bool onTop = false;  // Bevel and the gradient kinds
  Rgba color;           // DropShadow and Glow colour; Bevel's shadow colour
  Rgba highlight;       // Bevel
  std::vector<GradientStop> gradient;  // GradientGlow and GradientBevel
  // ColorMatrix: 20 values, row by row (red, green, blue, alpha rows of five).
  // Convolution: matrixX * matrixY values, row by row.
  std::vector<float> matrix;
  unsigned matrixX = 0, matrixY = 0;  // Convolution
  float divisor = 1, bias = 0;        // Convolution
  Rgba defaultColor;                  // Convolution
  bool clamp = true, preserveAlpha = false;  // Convolution
};

// The bits of a clip event mask, as they lie in the file: the first byte in the
// top bits. Movies before version 6 store only the first two bytes.
namespace clip_event {
inline constexpr std::uint32_t KeyUp = 0x80000000, KeyDown = 0x40000000, MouseUp = 0x20000000,
                               MouseDown = 0x10000000, MouseMove = 0x08000000, Unload = 0x04000000,
                               EnterFrame = 0x02000000, Load = 0x01000000, DragOver = 0x00800000,
                               RollOut = 0x00400000, RollOver = 0x00200000, ReleaseOutside = 0x00100000,
                               Release = 0x00080000, Press = 0x00040000, Initialize = 0x00020000,
                               Data = 0x00010000, Construct = 0x00000400, KeyPress = 0x00000200,
                               DragOut = 0x00000100;
}  // namespace clip_event

// One event handler of a placed sprite.
struct ClipAction {
  std::uint32_t events = 0;  // clip_event bits
  std::uint8_t keyCode = 0;  // only with KeyPress
  std::vector<std::uint8_t> actions;  // the action records, undecoded
};

// Blend modes as stored (0 and 1 both mean normal).
namespace blend_mode {
inline constexpr std::uint8_t Normal = 1, Layer = 2, Multiply = 3, Screen = 4, Lighten = 5, Darken = 6,
                              Difference = 7, Add = 8, Subtract = 9, Invert = 10, Alpha = 11, Erase = 12,
                              Overlay = 13, Hardlight = 14;
}  // namespace blend_mode

// PlaceObject, PlaceObject2 and PlaceObject3 all read into this; PlaceObject always
// has a character.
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
  // PlaceObject3
  bool hasImage = false;
  std::vector<Filter> filters;
  std::optional<std::uint8_t> blendMode;      // blend_mode values
  std::optional<std::uint8_t> cacheAsBitmap;  // non-zero: cached
  std::optional<bool> visible;
  std::optional<Rgba> backgroundColor;  // opaque background
  // PlaceObject2 and 3
  bool hasClipActions = false;
  std::uint32_t allClipEvents = 0;
  std::vector<ClipAction> clipActions;
};

// RemoveObject carries a character id as well; RemoveObject2 only the depth.
struct RemoveObject {
  int version = 2;
  std::uint16_t depth = 0;
  std::optional<std::uint16_t> characterId;
};

struct ShowFrame {};
struct End {};

struct FrameLabel {
  std::string name;
  bool anchor = false;  // a named anchor as well
};

struct FileAttributes {
  std::uint32_t flags = 0;  // the four bytes, first byte in the low bits
  bool useDirectBlit = false, useGpu = false, hasMetadata = false, actionScript3 = false, useNetwork = false;
};

// The centre rectangle of a nine-slice scaled sprite or button.
struct DefineScalingGrid {
  std::uint16_t characterId = 0;
  Rect splitter;
};

struct DefineSceneAndFrameLabelData {
  struct Scene {
    std::uint32_t frameOffset = 0;
    std::string name;
  };
  struct Label {
    std::uint32_t frame = 0;  // 0-based
    std::string name;
  };
  std::vector<Scene> scenes;
  std::vector<Label> labels;
};

// Morph shapes: every style holds its start and end state.
struct MorphGradientStop {
  std::uint8_t startRatio = 0, endRatio = 0;
  Rgba startColor, endColor;
};

struct MorphFillStyle {
  FillStyle::Kind kind = FillStyle::Kind::Solid;
  std::uint8_t type = 0;
  Rgba startColor, endColor;
  Matrix startMatrix, endMatrix;  // gradient or bitmap space
  std::vector<MorphGradientStop> stops;
  std::uint8_t spreadMode = 0, interpolationMode = 0;
  double startFocalPoint = 0, endFocalPoint = 0;
  std::uint16_t bitmapId = 0;
};

struct MorphLineStyle {
  std::uint16_t startWidth = 0, endWidth = 0;
  Rgba startColor, endColor;
  std::optional<MorphFillStyle> fill;  // DefineMorphShape2 only
  std::uint8_t startCap = 0, endCap = 0, join = 0;
  bool noClose = false, noHScale = false, noVScale = false, pixelHinting = false;
  double miterLimit = 3;
};

// DefineMorphShape and DefineMorphShape2. The start edges carry the style changes
// for both states; the end edges repeat only the moves and the edges.
struct DefineMorphShape {
  int version = 1;
  std::uint16_t id = 0;
  Rect startBounds, endBounds;
  Rect startEdgeBounds, endEdgeBounds;  // version 2
  bool usesNonScalingStrokes = false, usesScalingStrokes = false;
  std::vector<MorphFillStyle> fills;
  std::vector<MorphLineStyle> lines;
  std::vector<ShapeRecord> startEdges, endEdges;
};

struct UnknownTag {};

struct Tag;

// A movie clip: a timeline of its own. Its tags are the control tags of its frames;
// definitions inside it are not allowed and are kept as unknown tags.
struct DefineSprite {
  std::uint16_t id = 0;
  std::uint16_t frameCount = 0;
  std::vector<Tag> tags;
};

using TagBody = std::variant<UnknownTag, End, ShowFrame, SetBackgroundColor, DefineShape, PlaceObject, RemoveObject,
                             DefineSprite, FrameLabel, FileAttributes, DefineScalingGrid,
                             DefineSceneAndFrameLabelData, DefineMorphShape>;

struct Tag {
  std::uint16_t code = 0;
  std::size_t offset = 0;  // of the tag header, in the uncompressed file
  std::size_t length = 0;  // of the body
  // The body, kept for tags we do not read, except sound and video whose data the
  // player has no use for.
  std::vector<std::uint8_t> raw;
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
// swfVersion matters where the format changed with it (clip event masks).
TagBody readTagBody(std::uint16_t code, std::span<const std::uint8_t> body, std::size_t bodyOffset,
                    std::size_t* tagCount = nullptr, std::uint8_t swfVersion = 10);

// Reads the header and every tag up to End (or the end of the data).
Movie readMovie(std::span<const std::uint8_t> file);

// The shape part of a DefineShape body; version selects colour and style forms.
Shape readShapeWithStyle(BitReader& in, int version);
FillStyle readFillStyle(BitReader& in, int version);
// A shape without style arrays (morph edges, font glyphs): the bit counts, then records.
std::vector<ShapeRecord> readShapeRecords(BitReader& in);
// The edges and style changes that follow the bit counts; version as above.
std::vector<ShapeRecord> readShapeRecords(BitReader& in, int version, unsigned fillBits, unsigned lineBits);

}  // namespace swf
