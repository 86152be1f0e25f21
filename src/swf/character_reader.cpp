// Bitmaps, fonts, text, buttons and the script-carrying tags.
#include <string>

#include "swf/readers.h"

namespace swf {

namespace {

// Takes everything up to the end of the tag as an owned copy, so the result does not depend on the
// reader's span. It leaves the reader at its end, so it has to be the last read of a tag.
std::vector<std::uint8_t> rest(BitReader& in) {
  auto bytes = in.bytes(in.remaining());
  return {bytes.begin(), bytes.end()};
}

// A count of entries that each take at least `entryBytes` must fit in what is left.
void checkCount(BitReader& in, std::size_t count, std::size_t entryBytes, const char* what) {
  // Callers run this before the loop or allocation that the count controls, so a corrupt count
  // fails with a clear message and reserves no memory. It is a lower bound only; the reads that
  // follow still check their own lengths.
  if (count * entryBytes > in.remaining())
    in.fail(std::to_string(count) + " " + what + " cannot fit in the " + std::to_string(in.remaining()) +
            " bytes left");
}

// Font names are stored with their length; some writers count a terminating zero.
std::string lengthPrefixedName(BitReader& in) {
  // The length is a single byte, so a name has at most 255 bytes, and the read position moves by
  // that stored length even when trailing zeros are removed below.
  std::size_t length = in.u8();
  auto bytes = in.bytes(length);
  std::string name(bytes.begin(), bytes.end());
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

// IEEE half precision, as the alignment zones store it.
double half(std::uint16_t bits) {
  // Layout is 1 sign bit, 5 exponent bits with a bias of 15, and 10 mantissa bits. For example
  // 0xC100 has exponent 16 and mantissa 256, so (1 + 0.25) * 65536 / 32768 = 2.5, and the sign bit
  // makes it -2.5.
  int exponent = (bits >> 10) & 0x1F;
  int mantissa = bits & 0x3FF;
  double value;
  if (exponent == 0)
    value = mantissa / 1024.0 / 16384.0;  // subnormal: 2^-14 * m/1024
  else if (exponent == 31)
    value = mantissa ? 0.0 : 65504.0;  // infinity is clamped, NaN taken as zero
  else
    value = (1.0 + mantissa / 1024.0) * static_cast<double>(1u << exponent) / 32768.0;
  return (bits & 0x8000) ? -value : value;
}

// The glyph shapes that follow an offset table. offsets are relative to tableStart
// (a position in `in`); glyph i runs to offset i + 1, the last to `end`.
std::vector<std::vector<ShapeRecord>> readGlyphs(BitReader& in, std::size_t tableStart,
                                                 const std::vector<std::uint32_t>& offsets, std::size_t end) {
  // Walks the glyphs strictly forwards, so offsets must not decrease. On success with at least one
  // glyph the reader stands exactly at `end`, because the last glyph is stretched to reach it.
  std::vector<std::vector<ShapeRecord>> glyphs;
  glyphs.reserve(offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::size_t from = tableStart + offsets[i];
    std::size_t to = i + 1 < offsets.size() ? tableStart + offsets[i + 1] : end;
    // The first test rejects an offset that points back into the offset table or an earlier glyph;
    // it also keeps the subtraction in the skip below from wrapping. The other two keep the
    // glyph's length from wrapping and its bytes inside `end`.
    if (from < in.position() || from > to || to > end)
      in.fail("glyph " + std::to_string(i) + " has offset " + std::to_string(offsets[i]) + " outside its place in the tag");
    in.skip(from - in.position());
    auto bytes = in.bytes(to - from);
    // A reader of its own confines each glyph to its bytes, so a damaged shape cannot run into the
    // next one. `in` has already moved past the glyph, so its size is subtracted to get the file
    // offset of the first byte for messages.
    BitReader glyph(bytes, in.fileOffset() - bytes.size(), in.label());
    // Some tools write an empty glyph as its bit counts alone, with no end record: one byte.
    glyphs.push_back(to - from <= 1 ? std::vector<ShapeRecord>{} : readShapeRecords(glyph));
  }
  return glyphs;
}

std::vector<std::uint16_t> readCodes(BitReader& in, std::size_t count, bool wide) {
  // Must come before the vector is sized, since count may come straight from the file.
  checkCount(in, count, wide ? 2 : 1, "character codes");
  std::vector<std::uint16_t> codes(count);
  for (auto& c : codes) c = wide ? in.u16() : in.u8();
  return codes;
}

// Bit layout of the DefineFontInfo tags only. DefineFont2 and DefineFont3 keep the same properties
// in other bits, so the two decodings cannot be shared.
void readStyleFlags(std::uint8_t flags, bool& smallText, bool& shiftJis, bool& ansi, bool& italic, bool& bold,
                    bool& wideCodes) {
  smallText = flags & 0x20;
  shiftJis = flags & 0x10;
  ansi = flags & 0x08;
  italic = flags & 0x04;
  bold = flags & 0x02;
  wideCodes = flags & 0x01;
}

// The low four flag bits tell which optional fields follow, and these are stored in the order
// tested here. An absent field takes no bytes and keeps the default of SoundInfo.
SoundInfo readSoundInfo(BitReader& in) {
  SoundInfo info;
  std::uint8_t flags = in.u8();
  info.syncStop = flags & 0x20;
  info.syncNoMultiple = flags & 0x10;
  if (flags & 0x01) info.inPoint = in.u32();
  if (flags & 0x02) info.outPoint = in.u32();
  if (flags & 0x04) info.loops = in.u16();
  if (flags & 0x08) {
    std::size_t points = in.u8();
    // An envelope point is a 4-byte position and two 2-byte levels, 8 bytes in all.
    checkCount(in, points, 8, "envelope points");
    for (std::size_t i = 0; i < points; ++i) {
      SoundInfo::EnvelopePoint p;
      p.position = in.u32();
      p.left = in.u16();
      p.right = in.u16();
      info.envelope.push_back(p);
    }
  }
  return info;
}

std::vector<AssetName> readAssetNames(BitReader& in) {
  std::size_t count = in.u16();
  // The smallest entry is a 2-byte id and the lone terminator of an empty name, hence 3 bytes.
  checkCount(in, count, 3, "assets");
  std::vector<AssetName> assets;
  for (std::size_t i = 0; i < count; ++i) {
    AssetName a;
    a.characterId = in.u16();
    a.name = in.string();
    assets.push_back(std::move(a));
  }
  return assets;
}

}  // namespace

// Dispatches on the tag code. A code not named in a case is read as a lossless bitmap of version
// 2, unless it is DefineBitsLossless, so callers must pass bitmap codes only. Image data is stored
// as found, neither decompressed nor checked here.
TagBody readBitmapTag(std::uint16_t code, BitReader& in) {
  switch (code) {
    case tag_code::JPEGTables: return JpegTables{rest(in)};
    case tag_code::DefineBits:
    case tag_code::DefineBitsJPEG2:
    case tag_code::DefineBitsJPEG3:
    case tag_code::DefineBitsJPEG4: {
      DefineBitsJpeg jpeg;
      jpeg.version = code == tag_code::DefineBits        ? 1
                     : code == tag_code::DefineBitsJPEG2 ? 2
                     : code == tag_code::DefineBitsJPEG3 ? 3
                                                         : 4;
      jpeg.id = in.u16();
      if (jpeg.version >= 3) {
        // Versions 3 and 4 store the length of the image data, and what follows it up to the end
        // of the tag is the alpha data. The length is compared with the bytes left only after the
        // deblocking field of version 4 has been read, since that field is not part of the image.
        std::uint32_t imageSize = in.u32();
        // 8.8 fixed point: a stored 384 is 1.5.
        if (jpeg.version == 4) jpeg.deblocking = in.u16() / 256.0;
        if (imageSize > in.remaining())
          in.fail("image data of " + std::to_string(imageSize) + " bytes runs past the tag (" +
                  std::to_string(in.remaining()) + " left)");
        auto image = in.bytes(imageSize);
        jpeg.imageData.assign(image.begin(), image.end());
        jpeg.alphaData = rest(in);
      } else {
        jpeg.imageData = rest(in);
      }
      return jpeg;
    }
    default: {
      DefineBitsLossless bitmap;
      bitmap.version = code == tag_code::DefineBitsLossless ? 1 : 2;
      bitmap.id = in.u16();
      bitmap.format = in.u8();
      if (bitmap.format != 3 && bitmap.format != 4 && bitmap.format != 5)
        in.fail("unknown bitmap format " + std::to_string(bitmap.format));
      bitmap.width = in.u16();
      bitmap.height = in.u16();
      // Only format 3 has this byte. It holds the number of colours minus one, so 255 means 256,
      // which needs the 16-bit field.
      if (bitmap.format == 3) bitmap.colorTableSize = static_cast<std::uint16_t>(in.u8() + 1);
      bitmap.zlibData = rest(in);
      return bitmap;
    }
  }
}

// Dispatches on the tag code; a code without a case is read as DefineFontName. The glyph shapes of
// a DefineFont come without character codes, which DefineFontInfo supplies under the same font id,
// while DefineFont2 and DefineFont3 carry both.
TagBody readFontTag(std::uint16_t code, BitReader& in) {
  switch (code) {
    case tag_code::DefineFont: {
      DefineFont font;
      font.version = 1;
      font.id = in.u16();
      if (in.remaining() == 0) return font;  // a font without glyphs
      std::size_t tableStart = in.position();
      // Glyph 0 starts right behind the offset table, so its offset is also the table's size in
      // bytes: 6 means three 2-byte offsets, two of them still to be read. Zero is refused because
      // count - 1 would wrap below.
      std::uint16_t first = in.u16();
      if (first % 2 != 0 || first == 0) in.fail("offset table of odd length " + std::to_string(first));
      std::size_t count = first / 2;
      checkCount(in, count - 1, 2, "glyph offsets");
      std::vector<std::uint32_t> offsets = {first};
      for (std::size_t i = 1; i < count; ++i) offsets.push_back(in.u16());
      font.glyphs = readGlyphs(in, tableStart, offsets, in.position() + in.remaining());
      return font;
    }
    case tag_code::DefineFont2:
    case tag_code::DefineFont3: {
      DefineFont font;
      font.version = code == tag_code::DefineFont2 ? 2 : 3;
      font.id = in.u16();
      std::uint8_t flags = in.u8();
      bool hasLayout = flags & 0x80;
      bool wideOffsets = flags & 0x08;
      font.shiftJis = flags & 0x40;
      font.smallText = flags & 0x20;
      font.ansi = flags & 0x10;
      font.wideCodes = flags & 0x04;
      font.italic = flags & 0x02;
      font.bold = flags & 0x01;
      font.languageCode = in.u8();
      font.name = lengthPrefixedName(in);
      std::size_t count = in.u16();
      std::size_t tableStart = in.position();
      std::size_t offsetBytes = wideOffsets ? 4 : 2;
      // A font with no glyphs may stop here, before the code table offset.
      if (count == 0 && in.remaining() == 0) return font;
      // The extra entry is the code table offset, stored after the glyph offsets in the same
      // width: 10 glyphs with wide offsets need 11 * 4 = 44 bytes.
      checkCount(in, count + 1, offsetBytes, "glyph offsets");
      std::vector<std::uint32_t> offsets(count);
      for (auto& o : offsets) o = wideOffsets ? in.u32() : in.u16();
      std::uint32_t codeTableOffset = wideOffsets ? in.u32() : in.u16();
      // Like the glyph offsets, this one counts from the start of the offset table, not from the
      // tag. The result also serves as the end of the last glyph.
      std::size_t codeTable = tableStart + codeTableOffset;
      // A font without glyphs has no codes either: where its offset points does not matter.
      if (count == 0) codeTable = in.position();
      if (codeTable < in.position() || codeTable > in.position() + in.remaining())
        in.fail("code table offset " + std::to_string(codeTableOffset) + " is outside the tag");
      font.glyphs = readGlyphs(in, tableStart, offsets, codeTable);
      in.skip(codeTable - in.position());
      // DefineFont3 is meant to have wide codes always, but writers exist that clear the
      // flag and store one byte per code; the flag tells how the table was written.
      font.codes = readCodes(in, count, font.wideCodes);
      if (hasLayout) {
        FontLayout layout;
        layout.ascent = in.u16();
        layout.descent = in.u16();
        layout.leading = in.s16();
        // Advances and bounds run parallel to the glyphs, one each per glyph and in the same
        // order, so their number is not stored again.
        checkCount(in, count, 2, "glyph advances");
        layout.advances.resize(count);
        for (auto& a : layout.advances) a = in.s16();
        for (std::size_t i = 0; i < count; ++i) layout.bounds.push_back(readRect(in));
        // Some writers end the tag before the kerning count; no kerning then.
        std::size_t pairs = in.remaining() >= 2 ? in.u16() : 0;
        std::size_t codeBytes = font.wideCodes ? 2 : 1;
        // A pair is two codes, as wide as those of the code table, and a 2-byte adjustment: 6
        // bytes with wide codes, 4 without.
        checkCount(in, pairs, 2 * codeBytes + 2, "kerning pairs");
        for (std::size_t i = 0; i < pairs; ++i) {
          KerningPair k;
          k.code1 = codeBytes == 2 ? in.u16() : in.u8();
          k.code2 = codeBytes == 2 ? in.u16() : in.u8();
          k.adjustment = in.s16();
          layout.kerning.push_back(k);
        }
        font.layout = std::move(layout);
      }
      return font;
    }
    case tag_code::DefineFontInfo:
    case tag_code::DefineFontInfo2: {
      DefineFontInfo info;
      info.version = code == tag_code::DefineFontInfo ? 1 : 2;
      info.fontId = in.u16();
      info.name = lengthPrefixedName(in);
      readStyleFlags(in.u8(), info.smallText, info.shiftJis, info.ansi, info.italic, info.bold, info.wideCodes);
      if (info.version == 2) info.languageCode = in.u8();
      // Version 2 codes are read as two bytes whatever the flag says; info.wideCodes still keeps
      // the flag as stored. No count is stored, so the number of codes follows from the bytes
      // left, which must then be even.
      bool wide = info.wideCodes || info.version == 2;
      if (wide && in.remaining() % 2 != 0) in.fail("wide code table of odd length");
      info.codes = readCodes(in, wide ? in.remaining() / 2 : in.remaining(), wide);
      return info;
    }
    case tag_code::DefineFontAlignZones: {
      DefineFontAlignZones zones;
      zones.fontId = in.u16();
      // The thickness is in the top two bits, so the result is 0 to 3; 0x80 gives 2.
      zones.thickness = static_cast<std::uint8_t>(in.u8() >> 6);
      // One zone per glyph, up to the end of the tag.
      while (in.remaining() > 0) {
        checkEntries(in, zones.zones.size() + 1);
        DefineFontAlignZones::Zone zone;
        std::size_t entries = in.u8();
        checkCount(in, entries, 4, "alignment zone entries");
        for (std::size_t i = 0; i < entries; ++i) {
          double position = half(in.u16());
          double size = half(in.u16());
          zone.data.emplace_back(position, size);
        }
        std::uint8_t mask = in.u8();
        zone.maskY = mask & 0x02;
        zone.maskX = mask & 0x01;
        zones.zones.push_back(std::move(zone));
      }
      return zones;
    }
    default: {
      DefineFontName name;
      name.fontId = in.u16();
      name.name = in.string();
      name.copyright = in.string();
      return name;
    }
  }
}

// Reads DefineEditText when the code says so, and any other code as static text: version 1 for
// DefineText, version 2 otherwise. The two formats share only the id and bounds at the start.
TagBody readTextTag(std::uint16_t code, BitReader& in) {
  if (code == tag_code::DefineEditText) {
    DefineEditText t;
    t.id = in.u16();
    t.bounds = readRect(in);
    // Both flag bytes come before the optional fields they announce, so they are read together
    // here. The fields then follow in a fixed order that differs from the order of the bits, so
    // the reads below must not be rearranged.
    std::uint8_t a = in.u8(), b = in.u8();
    bool hasText = a & 0x80, hasColor = a & 0x04, hasMaxLength = a & 0x02, hasFont = a & 0x01;
    t.wordWrap = a & 0x40;
    t.multiline = a & 0x20;
    t.password = a & 0x10;
    t.readOnly = a & 0x08;
    bool hasFontClass = b & 0x80, hasLayout = b & 0x20;
    t.autoSize = b & 0x40;
    t.noSelect = b & 0x10;
    t.border = b & 0x08;
    t.wasStatic = b & 0x04;
    t.html = b & 0x02;
    t.useOutlines = b & 0x01;
    if (hasFont) t.fontId = in.u16();
    if (hasFontClass) t.fontClass = in.string();
    // One height serves both ways of naming a font, and is absent when neither is used.
    if (hasFont || hasFontClass) t.fontHeight = in.u16();
    if (hasColor) t.color = readRgba(in);
    if (hasMaxLength) t.maxLength = in.u16();
    if (hasLayout) {
      DefineEditText::Layout layout;
      layout.align = in.u8();
      layout.leftMargin = in.u16();
      layout.rightMargin = in.u16();
      layout.indent = in.u16();
      layout.leading = in.s16();
      t.layout = layout;
    }
    // The variable name has no flag: when unused it is still stored as an empty string, and
    // skipping it would make the initial text read from the wrong place.
    t.variableName = in.string();
    if (hasText) t.initialText = in.string();
    return t;
  }
  DefineText text;
  text.version = code == tag_code::DefineText ? 1 : 2;
  text.id = in.u16();
  text.bounds = readRect(in);
  text.matrix = readMatrix(in);
  // These widths hold for all records of the tag. bits() refuses more than 32, so they are checked
  // once here. A width of 0 is accepted: the field takes no bits and reads as 0.
  unsigned glyphBits = in.u8(), advanceBits = in.u8();
  if (glyphBits > 32 || advanceBits > 32)
    in.fail("glyph fields of " + std::to_string(glyphBits) + " and " + std::to_string(advanceBits) + " bits");
  std::size_t entries = 0;
  for (;;) {
    std::uint8_t flags = in.u8();
    if (flags == 0) break;  // end of records
    if (!(flags & 0x80)) in.fail("text record of unknown type " + std::to_string(flags));
    TextRecord record;
    if (flags & 0x08) record.fontId = in.u16();
    if (flags & 0x04) record.color = text.version == 1 ? readRgb(in) : readRgba(in);
    if (flags & 0x01) record.xOffset = in.s16();
    if (flags & 0x02) record.yOffset = in.s16();
    // The height shares its flag with the font id but is stored after the colour and offsets,
    // hence the second test of the same bit.
    if (flags & 0x08) record.height = in.u16();
    std::size_t count = in.u8();
    // The total runs over the whole tag and counts each record as well as its glyphs, so that many
    // records without glyphs add up too.
    entries += 1 + count;
    checkEntries(in, entries);
    // Compared in bits, as glyphs are packed without padding: 10 glyphs of 6 + 11 bits take 170
    // bits, so 21 bytes (168 bits) are too few and 22 suffice.
    if (count * (glyphBits + advanceBits) > in.remaining() * 8)
      in.fail(std::to_string(count) + " glyphs cannot fit in the " + std::to_string(in.remaining()) + " bytes left");
    for (std::size_t i = 0; i < count; ++i) {
      TextRecord::Glyph g;
      g.index = in.bits(glyphBits);
      g.advance = in.signedBits(advanceBits);
      record.glyphs.push_back(g);
    }
    in.align();
    text.records.push_back(std::move(record));
  }
  return text;
}

// Dispatches on the tag code; a code without a case is read as DefineButtonSound. For the two
// button tags the records come first, ended by a zero byte, and then the actions, which version 1
// stores as one bare block and version 2 as a chain of blocks with conditions.
TagBody readButtonTag(std::uint16_t code, BitReader& in) {
  switch (code) {
    case tag_code::DefineButton:
    case tag_code::DefineButton2: {
      DefineButton button;
      button.version = code == tag_code::DefineButton ? 1 : 2;
      button.id = in.u16();
      std::size_t actionsAt = 0;
      std::size_t entries = 0;
      if (button.version == 2) {
        button.trackAsMenu = in.u8() & 0x01;
        std::size_t offsetField = in.position();
        std::uint16_t offset = in.u16();
        if (offset != 0) {
          // The offset counts from its own field, whose 2 bytes are already consumed, hence the +
          // 2. With the field at position 3, an offset of 20 puts the actions at position 23. An
          // offset of 0 means no actions and leaves actionsAt at 0.
          if (offset > in.remaining() + 2) in.fail("action offset " + std::to_string(offset) + " is past the tag");
          actionsAt = offsetField + offset;
        }
      }
      for (;;) {
        std::uint8_t flags = in.u8();
        if (flags == 0) break;  // end of records
        entries += 1;
        checkEntries(in, entries);
        ButtonRecord r;
        bool hasBlend = flags & 0x20, hasFilters = flags & 0x10;
        r.hitTest = flags & 0x08;
        r.down = flags & 0x04;
        r.over = flags & 0x02;
        r.up = flags & 0x01;
        r.characterId = in.u16();
        r.depth = in.u16();
        r.matrix = readMatrix(in);
        if (button.version == 2) {
          r.colorTransform = readColorTransform(in, true);
          if (hasFilters) r.filters = readFilterList(in);
          // Filters count as entries besides their record, so a few records with long filter lists
          // are limited as well.
          entries += r.filters.size();
          if (hasBlend) r.blendMode = in.u8();
        }
        button.records.push_back(std::move(r));
      }
      if (button.version == 1) {
        ButtonAction action;
        // Version 1 stores no conditions, so its single block gets the one for releasing the mouse
        // over the button. An empty block adds no action.
        action.conditions = button_condition::OverDownToOverUp;
        action.actions = rest(in);
        if (!action.actions.empty()) button.actions.push_back(std::move(action));
        return button;
      }
      if (actionsAt == 0) return button;
      // The records end where their zero byte is, not where the offset says. This test keeps the
      // skip from wrapping when they overlap the actions; a gap between the two is skipped.
      if (actionsAt < in.position()) in.fail("button records run past the action offset");
      in.skip(actionsAt - in.position());
      for (;;) {
        checkEntries(in, ++entries);
        std::uint16_t size = in.u16();
        ButtonAction action;
        // The first byte holds condition bits 8 to 15. The second holds condition bit 0 in its
        // lowest bit and a 7-bit key code above it: 0x1B sets that condition and gives key code
        // 13.
        action.conditions = static_cast<std::uint16_t>(in.u8() << 8);
        std::uint8_t second = in.u8();
        action.conditions |= second & 0x01;
        action.keyCode = second >> 1;
        // The size counts from the start of this action to the next; 0 marks the last.
        if (size != 0 && size < 4) in.fail("button action of " + std::to_string(size) + " bytes");
        // The 4 bytes are the size field and the two condition bytes, already read: a size of 10
        // leaves 6 bytes of actions. The last action takes all that is left.
        std::size_t length = size == 0 ? in.remaining() : size - 4;
        if (length > in.remaining())
          in.fail("button action of " + std::to_string(size) + " bytes runs past the tag");
        auto bytes = in.bytes(length);
        action.actions.assign(bytes.begin(), bytes.end());
        button.actions.push_back(std::move(action));
        // A nonzero size that ends exactly at the end of the tag also finishes the list, so a
        // missing 0 in the last action is accepted.
        if (size == 0 || in.remaining() == 0) break;
      }
      return button;
    }
    case tag_code::DefineButtonCxform: {
      DefineButtonCxform cx;
      cx.buttonId = in.u16();
      // No count is stored, so transforms are read until the tag ends. Reading one before the
      // first test guarantees that front() below has an element.
      do cx.colorTransforms.push_back(readColorTransform(in, false));
      while (in.remaining() > 0);
      cx.colorTransform = cx.colorTransforms.front();
      return cx;
    }
    default: {
      DefineButtonSound sound;
      sound.buttonId = in.u16();
      for (auto& s : sound.sounds) {
        s.soundId = in.u16();
        // Sound id 0 means no sound for this slot, and no sound info follows it; reading one would
        // shift all later slots.
        if (s.soundId != 0) s.info = readSoundInfo(in);
      }
      return sound;
    }
  }
}

// Dispatches on the tag code; any code without a case is read as an import, version 1 for
// ImportAssets and 2 otherwise. Byte code is copied as it stands and not decoded here.
TagBody readScriptTag(std::uint16_t code, BitReader& in) {
  switch (code) {
    case tag_code::DoAction: return DoAction{rest(in)};
    case tag_code::DoInitAction: {
      DoInitAction init;
      init.spriteId = in.u16();
      init.actions = rest(in);
      return init;
    }
    case tag_code::ExportAssets: return ExportAssets{readAssetNames(in)};
    default: {
      ImportAssets import;
      import.version = code == tag_code::ImportAssets ? 1 : 2;
      import.url = in.string();
      if (import.version == 2) in.skip(2);  // reserved
      import.assets = readAssetNames(in);
      return import;
    }
  }
}

}  // namespace swf
