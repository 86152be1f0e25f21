// The tag stream: tag headers, and the bodies of the tags the player uses.
#include "swf/bit_reader.h"
#include "swf/error.h"
#include "swf/readers.h"
#include "swf/tags.h"

namespace swf {

// Turns the bytes of a movie into a list of typed tags. readMovie decodes the file and starts
// readTags, which walks the tag headers, cuts out each body and passes it to readTagBody; that
// switches on the code and fills the matching struct, itself or through the reader for that family
// of tags. A sprite's body leads back into readTags for its own timeline, one level deep at most.
// A single tag count runs through all these calls, while the totals for list entries, shape
// records and styles are kept by each readTags call. The names returned here serve the error
// messages.
const char* tagName(std::uint16_t code) {
  switch (code) {
    case 0: return "End";
    case 1: return "ShowFrame";
    case 2: return "DefineShape";
    case 4: return "PlaceObject";
    case 5: return "RemoveObject";
    case 6: return "DefineBits";
    case 7: return "DefineButton";
    case 8: return "JPEGTables";
    case 9: return "SetBackgroundColor";
    case 10: return "DefineFont";
    case 11: return "DefineText";
    case 12: return "DoAction";
    case 13: return "DefineFontInfo";
    case 14: return "DefineSound";
    case 15: return "StartSound";
    case 17: return "DefineButtonSound";
    case 18: return "SoundStreamHead";
    case 19: return "SoundStreamBlock";
    case 20: return "DefineBitsLossless";
    case 21: return "DefineBitsJPEG2";
    case 22: return "DefineShape2";
    case 23: return "DefineButtonCxform";
    case 24: return "Protect";
    case 26: return "PlaceObject2";
    case 28: return "RemoveObject2";
    case 32: return "DefineShape3";
    case 33: return "DefineText2";
    case 34: return "DefineButton2";
    case 35: return "DefineBitsJPEG3";
    case 36: return "DefineBitsLossless2";
    case 37: return "DefineEditText";
    case 39: return "DefineSprite";
    case 43: return "FrameLabel";
    case 45: return "SoundStreamHead2";
    case 46: return "DefineMorphShape";
    case 48: return "DefineFont2";
    case 56: return "ExportAssets";
    case 57: return "ImportAssets";
    case 58: return "EnableDebugger";
    case 59: return "DoInitAction";
    case 60: return "DefineVideoStream";
    case 61: return "VideoFrame";
    case 62: return "DefineFontInfo2";
    case 64: return "EnableDebugger2";
    case 65: return "ScriptLimits";
    case 66: return "SetTabIndex";
    case 69: return "FileAttributes";
    case 70: return "PlaceObject3";
    case 71: return "ImportAssets2";
    case 73: return "DefineFontAlignZones";
    case 74: return "CSMTextSettings";
    case 75: return "DefineFont3";
    case 76: return "SymbolClass";
    case 77: return "Metadata";
    case 78: return "DefineScalingGrid";
    case 82: return "DoABC";
    case 83: return "DefineShape4";
    case 84: return "DefineMorphShape2";
    case 86: return "DefineSceneAndFrameLabelData";
    case 87: return "DefineBinaryData";
    case 88: return "DefineFontName";
    case 89: return "StartSound2";
    case 90: return "DefineBitsJPEG4";
    case 91: return "DefineFont4";
    case 93: return "EnableTelemetry";
    default: return "Unknown";
  }
}

namespace {

DefineShape readDefineShape(BitReader& in, int version) {
  DefineShape shape;
  shape.version = version;
  shape.id = in.u16();
  shape.bounds = readRect(in);
  if (version >= 4) {
    // The result is dropped, but the rectangle must still be read: the flags byte lies right
    // behind it, and the styles and edges behind that.
    readRect(in);  // edge bounds
    shape.nonZeroWinding = in.u8() & 0x04;  // the other flags concern stroke scaling
  }
  shape.shape = readShapeWithStyle(in, version);
  return shape;
}

FrameLabel readFrameLabel(BitReader& in) {
  FrameLabel label;
  label.name = in.string();
  // A named anchor has one more byte, 1.
  if (in.remaining() > 0) label.anchor = in.u8() != 0;
  return label;
}

FileAttributes readFileAttributes(BitReader& in) {
  FileAttributes a;
  std::uint8_t first = in.u8();
  // The first byte takes the low bits and each later one the next eight up. The cast in the loop
  // matters for the last byte: without it the shift by 24 would be done in a signed int, which a
  // byte of 0x80 or more overflows.
  a.flags = first;
  // Older writers stop after the first byte; the rest is reserved.
  for (int i = 1; i < 4 && in.remaining() > 0; ++i) a.flags |= static_cast<std::uint32_t>(in.u8()) << (8 * i);
  // The switches are tested on the first byte alone, so they come out right for a one-byte tag
  // too. A first byte of 0x18 sets hasMetadata and actionScript3 and leaves the others false.
  a.useDirectBlit = first & 0x40;
  a.useGpu = first & 0x20;
  a.hasMetadata = first & 0x10;
  a.actionScript3 = first & 0x08;
  a.useNetwork = first & 0x01;
  return a;
}

DefineSceneAndFrameLabelData readSceneAndFrameLabelData(BitReader& in) {
  DefineSceneAndFrameLabelData data;
  // Each entry takes at least two bytes, so a count beyond half the data is a lie.
  std::uint32_t count = in.encodedU32();
  // The number takes at least one byte and the name at least its terminator. With 10 bytes left, a
  // count of 5 passes and 6 fails, before the loop has allocated anything.
  if (count > in.remaining() / 2) in.fail(std::to_string(count) + " scenes cannot fit in the tag");
  checkEntries(in, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    DefineSceneAndFrameLabelData::Scene scene;
    scene.frameOffset = in.encodedU32();
    scene.name = in.string();
    data.scenes.push_back(std::move(scene));
  }
  count = in.encodedU32();
  // The same test again, now against what the scenes have left over.
  if (count > in.remaining() / 2) in.fail(std::to_string(count) + " frame labels cannot fit in the tag");
  // The scenes are added in so that both lists count together against one limit; checked apart,
  // each could use it up alone.
  checkEntries(in, data.scenes.size() + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    DefineSceneAndFrameLabelData::Label label;
    label.frame = in.encodedU32();
    label.name = in.string();
    data.labels.push_back(std::move(label));
  }
  return data;
}

// Tags whose data the player does not use and does not keep: sounds and video.
bool dropsData(std::uint16_t code) {
  // A tag listed here still goes into the movie with its code, offset and length; only raw stays
  // empty. readTags asks this just for bodies that are UnknownTag, so a code that gains a reader
  // of its own is no longer affected by its place in this list.
  switch (code) {
    case 14: case 15: case 18: case 19: case 45: case 89:  // sounds
    case 60: case 61:                                      // video
      return true;
    default: return false;
  }
}

// The tags a sprite's timeline may hold.
bool allowedInSprite(std::uint16_t code) {
  // A tag outside this list is no error: readTags leaves its body as UnknownTag and keeps the
  // bytes in raw. DefineSprite must stay off the list, since its absence is what stops sprites
  // from nesting and bounds the recursion between readTags and readTagBody.
  switch (code) {
    case tag_code::End: case tag_code::ShowFrame: case tag_code::PlaceObject: case tag_code::PlaceObject2:
    case tag_code::PlaceObject3: case tag_code::RemoveObject: case tag_code::RemoveObject2:
    case tag_code::FrameLabel: case tag_code::DoAction:
    case 15: case 18: case 19: case 45: case 89:  // sound
      return true;
    default: return false;
  }
}

// Counts the list elements a body holds, for the kMaxEntries total in readTags. A new body type
// with a list of its own needs a branch here, or its elements count as 0. A sprite gives the sum
// over its own tags, which is how they reach the total of the whole movie.
std::size_t entriesIn(const TagBody& body) {
  if (auto* sprite = std::get_if<DefineSprite>(&body)) {
    std::size_t n = 0;
    for (const auto& tag : sprite->tags) n += entriesIn(tag.body);
    return n;
  }
  if (auto* text = std::get_if<DefineText>(&body)) {
    // Runs and glyphs both count: two records with 3 and 5 glyphs make 2 + 3 + 5 = 10.
    std::size_t n = text->records.size();
    for (const auto& r : text->records) n += r.glyphs.size();
    return n;
  }
  if (auto* place = std::get_if<PlaceObject>(&body)) return place->filters.size() + place->clipActions.size();
  if (auto* button = std::get_if<DefineButton>(&body)) {
    std::size_t n = button->records.size() + button->actions.size();
    for (const auto& r : button->records) n += r.filters.size();
    return n;
  }
  if (auto* zones = std::get_if<DefineFontAlignZones>(&body)) return zones->zones.size();
  if (auto* scenes = std::get_if<DefineSceneAndFrameLabelData>(&body)) return scenes->scenes.size() + scenes->labels.size();
  if (auto* exports = std::get_if<ExportAssets>(&body)) return exports->assets.size();
  if (auto* imports = std::get_if<ImportAssets>(&body)) return imports->assets.size();
  // Only the kerning pairs count here; the glyph outlines are counted by shapeRecordsIn.
  if (auto* font = std::get_if<DefineFont>(&body)) return font->layout ? font->layout->kerning.size() : 0;
  return 0;
}

// Counts the edges and style changes a body holds, for shapes, morph shapes and font glyphs.
// Sprites need no branch, unlike in entriesIn, because allowedInSprite admits none of these
// definitions; if it ever did, their records would be missed here.
std::size_t shapeRecordsIn(const TagBody& body) {
  if (auto* shape = std::get_if<DefineShape>(&body)) return shape->shape.records.size();
  if (auto* morph = std::get_if<DefineMorphShape>(&body)) return morph->startEdges.size() + morph->endEdges.size();
  if (auto* font = std::get_if<DefineFont>(&body)) {
    std::size_t records = 0;
    for (const auto& glyph : font->glyphs) records += glyph.size();
    return records;
  }
  return 0;
}

// Builds the start of the error messages in readTags, such as "DefineShape (tag 2) at offset 21".
std::string tagLabel(std::uint16_t code, std::size_t offset) {
  return std::string(tagName(code)) + " (tag " + std::to_string(code) + ") at offset " + std::to_string(offset);
}

// Tags from data[start] up to End or the end of data. Offsets are file offsets
// (data[0] is at base). Inside a sprite, only control tags are read.
std::vector<Tag> readTags(std::span<const std::uint8_t> data, std::size_t start, std::size_t base, bool insideSprite,
                          std::size_t& tagCount, std::uint8_t swfVersion) {
  std::vector<Tag> tags;
  std::size_t position = start;
  // These three totals start at zero in each call, unlike tagCount, which the caller owns. A
  // sprite's call checks its own entries, and the outer call then adds them again through
  // entriesIn, so the limit holds for the movie as a whole.
  std::size_t shapeRecords = 0;
  std::size_t entries = 0;
  std::size_t shapeStyles = 0;
  // Data that ends without an End tag is accepted, and empty data gives an empty list.
  while (position < data.size()) {
    // Counted before the header is read, and across all sprites, so that many tiny tags cannot
    // grow the list past kMaxTags. Exactly kMaxTags tags still pass.
    if (++tagCount > kMaxTags)
      throw ReadError("more than " + std::to_string(kMaxTags) + " tags, at offset " + std::to_string(base + position));
    Tag tag;
    tag.offset = base + position;
    BitReader head(data.subspan(position), base + position, "tag header");
    std::uint16_t codeAndLength = head.u16();
    // The code has the upper ten bits and the length the lower six: 0x0243 is code 9 with 3 bytes
    // of body. A length field of 0x3F is not a length but says that the real one follows in 32
    // bits, which makes the header 6 bytes long instead of 2.
    tag.code = codeAndLength >> 6;
    tag.length = codeAndLength & 0x3F;
    if (tag.length == 0x3F) tag.length = head.u32();
    // head begins at this tag, so its position is the size of the header and has to be added to
    // the tag's own position.
    std::size_t bodyStart = position + head.position();
    // Compared with the bytes left rather than by adding length to bodyStart, a sum that could
    // wrap where size_t has 32 bits. Inside a sprite, data is the sprite's body, so a tag cannot
    // reach into what follows the sprite.
    if (tag.length > data.size() - bodyStart)
      throw ReadError(tagLabel(tag.code, tag.offset) + ": length " + std::to_string(tag.length) + " runs past the end of " +
                      (insideSprite ? "its sprite (" : "the file (") + std::to_string(data.size() - bodyStart) +
                      " bytes left)");
    auto body = data.subspan(bodyStart, tag.length);
    // When the call is skipped the body stays UnknownTag, the first alternative of the variant,
    // and the next step keeps its bytes.
    if (!insideSprite || allowedInSprite(tag.code))
      tag.body = readTagBody(tag.code, body, base + bodyStart, &tagCount, swfVersion);
    if (std::holds_alternative<UnknownTag>(tag.body) && !dropsData(tag.code)) tag.raw.assign(body.begin(), body.end());
    entries += entriesIn(tag.body);
    if (entries > kMaxEntries)
      throw ReadError(tagLabel(tag.code, tag.offset) + ": the movie's tags hold more than " +
                      std::to_string(kMaxEntries) + " list entries");
    // The limit is tested after adding, so a total equal to kMaxShapeRecords is still allowed.
    if (std::size_t records = shapeRecordsIn(tag.body)) {
      shapeRecords += records;
      if (shapeRecords > kMaxShapeRecords)
        throw ReadError(tagLabel(tag.code, tag.offset) + ": the movie's shapes hold more than " +
                        std::to_string(kMaxShapeRecords) + " records");
    }
    // Styles have a limit apart from the records because one style takes far more memory than the
    // bytes it is read from. A morph shape with 3 fills and 2 lines adds 5.
    if (auto* shape = std::get_if<DefineShape>(&tag.body)) shapeStyles += styleCount(shape->shape);
    if (auto* morph = std::get_if<DefineMorphShape>(&tag.body)) shapeStyles += morph->fills.size() + morph->lines.size();
    if (shapeStyles > kMaxShapeStyles)
      throw ReadError(tagLabel(tag.code, tag.offset) + ": the movie's shapes hold more than " +
                      std::to_string(kMaxShapeStyles) + " fill and line styles");
    // The next tag is found from the stored length, not from how far the body's reader got, so
    // bytes a reader leaves unread are skipped.
    position = bodyStart + tag.length;
    // Taken before tag is moved from. The End tag itself goes into the list, and whatever follows
    // it is ignored.
    bool end = tag.code == tag_code::End;
    tags.push_back(std::move(tag));
    if (end) break;
  }
  return tags;
}

}  // namespace

TagBody readTagBody(std::uint16_t code, std::span<const std::uint8_t> body, std::size_t bodyOffset,
                    std::size_t* tagCount, std::uint8_t swfVersion) {
  // The text names the tag in errors raised through this reader, and bodyOffset lets them give a
  // place in the whole file instead of in the body.
  BitReader in(body, bodyOffset, std::string(tagName(code)) + " (tag " + std::to_string(code) + ")");
  switch (code) {
    case tag_code::DefineSprite: {
      DefineSprite sprite;
      sprite.id = in.u16();
      sprite.frameCount = in.u16();
      std::size_t localCount = 0;
      // The timeline starts at byte 4, behind the two 16-bit fields just read. Both arms of the
      // conditional are lvalues, so readTags gets a reference to the caller's counter and not to a
      // copy; localCount stands in only when no counter was passed.
      sprite.tags = readTags(body, 4, bodyOffset, true, tagCount ? *tagCount : localCount, swfVersion);
      return sprite;
    }
    case tag_code::End: return End{};
    case tag_code::ShowFrame: return ShowFrame{};
    case tag_code::SetBackgroundColor: return SetBackgroundColor{readRgb(in)};
    case tag_code::DefineShape: return readDefineShape(in, 1);
    case tag_code::DefineShape2: return readDefineShape(in, 2);
    case tag_code::DefineShape3: return readDefineShape(in, 3);
    case tag_code::DefineShape4: return readDefineShape(in, 4);
    case tag_code::PlaceObject: return readPlaceObject(in, 1, swfVersion);
    case tag_code::PlaceObject2: return readPlaceObject(in, 2, swfVersion);
    case tag_code::PlaceObject3: return readPlaceObject(in, 3, swfVersion);
    case tag_code::FrameLabel: return readFrameLabel(in);
    case tag_code::FileAttributes: return readFileAttributes(in);
    case tag_code::ScriptLimits: {
      ScriptLimits limits;
      limits.maxRecursionDepth = in.u16();
      limits.scriptTimeoutSeconds = in.u16();
      return limits;
    }
    case tag_code::DefineScalingGrid: {
      DefineScalingGrid grid;
      grid.characterId = in.u16();
      grid.splitter = readRect(in);
      return grid;
    }
    case tag_code::DefineSceneAndFrameLabelData: return readSceneAndFrameLabelData(in);
    case tag_code::DefineMorphShape: return readDefineMorphShape(in, 1);
    case tag_code::DefineMorphShape2: return readDefineMorphShape(in, 2);
    case tag_code::DefineBits:
    case tag_code::JPEGTables:
    case tag_code::DefineBitsJPEG2:
    case tag_code::DefineBitsJPEG3:
    case tag_code::DefineBitsJPEG4:
    case tag_code::DefineBitsLossless:
    case tag_code::DefineBitsLossless2: return readBitmapTag(code, in);
    case tag_code::DefineFont:
    case tag_code::DefineFont2:
    case tag_code::DefineFont3:
    case tag_code::DefineFontInfo:
    case tag_code::DefineFontInfo2:
    case tag_code::DefineFontAlignZones:
    case tag_code::DefineFontName: return readFontTag(code, in);
    case tag_code::DefineText:
    case tag_code::DefineText2:
    case tag_code::DefineEditText: return readTextTag(code, in);
    case tag_code::DefineButton:
    case tag_code::DefineButton2:
    case tag_code::DefineButtonCxform:
    case tag_code::DefineButtonSound: return readButtonTag(code, in);
    case tag_code::DoAction:
    case tag_code::DoInitAction:
    case tag_code::ExportAssets:
    case tag_code::ImportAssets:
    case tag_code::ImportAssets2: return readScriptTag(code, in);
    case tag_code::RemoveObject: {
      RemoveObject remove;
      remove.version = 1;
      remove.characterId = in.u16();
      remove.depth = in.u16();
      return remove;
    }
    // Here version keeps its default of 2 and characterId stays empty, as only the depth is
    // stored.
    case tag_code::RemoveObject2: {
      RemoveObject remove;
      remove.depth = in.u16();
      return remove;
    }
    // Codes without a case end here, some that have a name in tag_code among them, such as
    // Metadata and Protect. That is not a failure: readTags keeps their bytes in raw.
    default: return UnknownTag{};
  }
}

Movie readMovie(std::span<const std::uint8_t> file) {
  DecodedFile decoded = decodeFile(file);
  Movie movie;
  movie.header = decoded.header;
  std::size_t tagCount = 0;
  // The base is 0 because decoded.bytes is indexed from the start of the file, so tag offsets
  // refer to the uncompressed data. The tag structs hold vectors and strings, not spans, so the
  // movie stays valid once decoded is gone.
  movie.tags = readTags(decoded.bytes, decoded.tagsOffset, 0, false, tagCount, movie.header.version);
  return movie;
}

}  // namespace swf
