// The tags the player understands, as plain structs, and the movie as a list of tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
inline constexpr std::uint16_t ScriptLimits = 65;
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
inline constexpr std::uint16_t DefineBits = 6;
inline constexpr std::uint16_t JPEGTables = 8;
inline constexpr std::uint16_t DefineBitsLossless = 20;
inline constexpr std::uint16_t DefineBitsJPEG2 = 21;
inline constexpr std::uint16_t DefineBitsJPEG3 = 35;
inline constexpr std::uint16_t DefineBitsLossless2 = 36;
inline constexpr std::uint16_t DefineBitsJPEG4 = 90;
inline constexpr std::uint16_t DefineFont = 10;
inline constexpr std::uint16_t DefineText = 11;
inline constexpr std::uint16_t DefineFontInfo = 13;
inline constexpr std::uint16_t DefineText2 = 33;
inline constexpr std::uint16_t DefineEditText = 37;
inline constexpr std::uint16_t DefineFont2 = 48;
inline constexpr std::uint16_t DefineFontInfo2 = 62;
inline constexpr std::uint16_t DefineFontAlignZones = 73;
inline constexpr std::uint16_t DefineFont3 = 75;
inline constexpr std::uint16_t DefineFontName = 88;
inline constexpr std::uint16_t DefineButton = 7;
inline constexpr std::uint16_t DefineButtonSound = 17;
inline constexpr std::uint16_t DefineButtonCxform = 23;
inline constexpr std::uint16_t DefineButton2 = 34;
inline constexpr std::uint16_t ExportAssets = 56;
inline constexpr std::uint16_t ImportAssets = 57;
inline constexpr std::uint16_t DoInitAction = 59;
inline constexpr std::uint16_t ImportAssets2 = 71;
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

// The movie's own limits on its scripts: how deep calls may nest, and how many seconds a
// script may run before the player offers to stop it.
struct ScriptLimits {
  std::uint16_t maxRecursionDepth = 256;
  std::uint16_t scriptTimeoutSeconds = 15;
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

// Bitmaps. The reader keeps the stored bytes; decoding them is the player's work.

// DefineBits (version 1, whose JPEG data needs the movie's JPEGTables),
// DefineBitsJPEG2, DefineBitsJPEG3 and DefineBitsJPEG4. From version 2 on the
// image data may also hold PNG or GIF89a.
struct DefineBitsJpeg {
  int version = 2;
  std::uint16_t id = 0;
  std::vector<std::uint8_t> imageData;
  std::vector<std::uint8_t> alphaData;  // versions 3 and 4: zlib, one byte per pixel
  double deblocking = 0;                // version 4: 0 to 1
};

// The JPEG encoding tables that every DefineBits of the movie shares.
struct JpegTables {
  std::vector<std::uint8_t> data;
};

// DefineBitsLossless (version 1) and DefineBitsLossless2 (version 2, with alpha).
struct DefineBitsLossless {
  int version = 1;
  std::uint16_t id = 0;
  std::uint8_t format = 0;  // 3: colour-mapped, 4: 15-bit, 5: 24-bit (version 2: 32-bit ARGB)
  std::uint16_t width = 0, height = 0;
  std::uint16_t colorTableSize = 0;   // colours in the table (format 3 only), 1 to 256
  std::vector<std::uint8_t> zlibData;  // colour table and pixels, compressed
};

// Fonts.

struct KerningPair {
  std::uint16_t code1 = 0, code2 = 0;
  std::int16_t adjustment = 0;
};

struct FontLayout {
  std::uint16_t ascent = 0, descent = 0;
  std::int16_t leading = 0;
  std::vector<std::int16_t> advances;  // one per glyph
  std::vector<Rect> bounds;            // one per glyph
  std::vector<KerningPair> kerning;
};

// DefineFont (version 1), DefineFont2 and DefineFont3. A glyph is a shape whose
// fill style 1 is the glyph's colour. DefineFont3 glyphs are in twentieths of
// the units of the others (an em square of 20480 instead of 1024).
struct DefineFont {
  int version = 1;
  std::uint16_t id = 0;
  std::vector<std::vector<ShapeRecord>> glyphs;
  // Version 2 and 3 carry these; version 1 gets them from DefineFontInfo.
  std::string name;
  bool bold = false, italic = false, smallText = false, shiftJis = false, ansi = false, wideCodes = false;
  std::uint8_t languageCode = 0;
  std::vector<std::uint16_t> codes;  // the character of each glyph
  std::optional<FontLayout> layout;
};

// DefineFontInfo (version 1) and DefineFontInfo2: the name and character codes of a DefineFont.
struct DefineFontInfo {
  int version = 1;
  std::uint16_t fontId = 0;
  std::string name;
  bool bold = false, italic = false, smallText = false, shiftJis = false, ansi = false, wideCodes = false;
  std::uint8_t languageCode = 0;  // version 2
  std::vector<std::uint16_t> codes;
};

struct DefineFontAlignZones {
  struct Zone {
    // Each axis: position and size, in the font's units.
    std::vector<std::pair<double, double>> data;
    bool maskX = false, maskY = false;
  };
  std::uint16_t fontId = 0;
  std::uint8_t thickness = 0;  // 0 thin, 1 medium, 2 thick
  std::vector<Zone> zones;     // one per glyph of the font
};

struct DefineFontName {
  std::uint16_t fontId = 0;
  std::string name, copyright;
};

// Static text: runs of glyphs, each run with the style that was last set.
struct TextRecord {
  std::optional<std::uint16_t> fontId;
  std::optional<Rgba> color;
  std::optional<std::int16_t> xOffset, yOffset;
  std::optional<std::uint16_t> height;  // twips; set with the font
  struct Glyph {
    std::uint32_t index = 0;
    std::int32_t advance = 0;
  };
  std::vector<Glyph> glyphs;
};

// DefineText (version 1, RGB colours) and DefineText2 (version 2, RGBA).
struct DefineText {
  int version = 1;
  std::uint16_t id = 0;
  Rect bounds;
  Matrix matrix;
  std::vector<TextRecord> records;
};

struct DefineEditText {
  std::uint16_t id = 0;
  Rect bounds;
  bool wordWrap = false, multiline = false, password = false, readOnly = false, autoSize = false,
       noSelect = false, border = false, wasStatic = false, html = false, useOutlines = false;
  std::optional<std::uint16_t> fontId;
  std::optional<std::string> fontClass;
  std::optional<std::uint16_t> fontHeight;  // twips
  std::optional<Rgba> color;
  std::optional<std::uint16_t> maxLength;
  struct Layout {
    std::uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
    std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    std::int16_t leading = 0;
  };
  std::optional<Layout> layout;
  std::string variableName;
  std::optional<std::string> initialText;
};

// Buttons and scripts.

struct ButtonRecord {
  bool hitTest = false, down = false, over = false, up = false;  // the states it shows in
  std::uint16_t characterId = 0;
  std::uint16_t depth = 0;
  Matrix matrix;
  ColorTransform colorTransform;  // DefineButton2 only
  std::vector<Filter> filters;    // DefineButton2 only
  std::optional<std::uint8_t> blendMode;
};

// The state transitions of a DefineButton2 action, as stored: the first byte in
// the high bits, then the key code (7 bits) and the last transition bit.
namespace button_condition {
inline constexpr std::uint16_t IdleToOverDown = 0x8000, OutDownToIdle = 0x4000, OutDownToOverDown = 0x2000,
                               OverDownToOutDown = 0x1000, OverDownToOverUp = 0x0800, OverUpToOverDown = 0x0400,
                               OverUpToIdle = 0x0200, IdleToOverUp = 0x0100, OverDownToIdle = 0x0001;
}  // namespace button_condition

struct ButtonAction {
  std::uint16_t conditions = 0;  // button_condition bits
  std::uint8_t keyCode = 0;      // 0: none
  std::vector<std::uint8_t> actions;
};

// DefineButton (version 1: one action list, run on release) and DefineButton2.
struct DefineButton {
  int version = 1;
  std::uint16_t id = 0;
  bool trackAsMenu = false;
  std::vector<ButtonRecord> records;
  std::vector<ButtonAction> actions;  // version 1: one, with OverDownToOverUp
};

// The format documents one colour transform for the whole button; some writers
// store one per button record, in the records' order, and all are kept.
struct DefineButtonCxform {
  std::uint16_t buttonId = 0;
  ColorTransform colorTransform;  // the first
  std::vector<ColorTransform> colorTransforms;
};

struct SoundInfo {
  bool syncStop = false, syncNoMultiple = false;
  std::optional<std::uint32_t> inPoint, outPoint;
  std::optional<std::uint16_t> loops;
  struct EnvelopePoint {
    std::uint32_t position = 0;  // in 44 kHz samples
    std::uint16_t left = 0, right = 0;
  };
  std::vector<EnvelopePoint> envelope;
};

struct DefineButtonSound {
  std::uint16_t buttonId = 0;
  struct Sound {
    std::uint16_t soundId = 0;  // 0: none
    SoundInfo info;
  };
  // Over-up to idle, idle to over-up, over-up to over-down, over-down to over-up.
  Sound sounds[4];
};

struct DoAction {
  std::vector<std::uint8_t> actions;
};

struct DoInitAction {
  std::uint16_t spriteId = 0;
  std::vector<std::uint8_t> actions;
};

struct AssetName {
  std::uint16_t characterId = 0;
  std::string name;
};

struct ExportAssets {
  std::vector<AssetName> assets;
};

// ImportAssets (version 1) and ImportAssets2.
struct ImportAssets {
  int version = 1;
  std::string url;
  std::vector<AssetName> assets;
};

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
                             DefineSceneAndFrameLabelData, DefineMorphShape, DefineBitsJpeg, JpegTables,
                             DefineBitsLossless, DefineFont, DefineFontInfo, DefineFontAlignZones, DefineFontName,
                             DefineText, DefineEditText, DefineButton, DefineButtonCxform, DefineButtonSound, DoAction,
                             DoInitAction, ExportAssets, ImportAssets, ScriptLimits>;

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
// Text glyphs and runs, filters, clip and button actions, button records, alignment
// zones, scene and frame labels, asset names: in one tag, and in all tags together.
inline constexpr std::size_t kMaxEntries = 1u << 19;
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
// styles counts the styles already read for the shape, against kMaxShapeStyles.
std::vector<ShapeRecord> readShapeRecords(BitReader& in, int version, unsigned fillBits, unsigned lineBits,
                                          std::size_t styles = 0);

}  // namespace swf
