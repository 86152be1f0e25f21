// The readers of each family of tag bodies, shared between the reader's own files.
#pragma once

#include <cstdint>
#include <string>

#include "swf/bit_reader.h"
#include "swf/tags.h"

namespace swf {

DefineMorphShape readDefineMorphShape(BitReader& in, int version);

// PlaceObject (version 1), PlaceObject2 and PlaceObject3.
PlaceObject readPlaceObject(BitReader& in, int version, std::uint8_t swfVersion);
// A FILTERLIST: the count byte, then the filters.
std::vector<Filter> readFilterList(BitReader& in);

// Fails once a tag holds more than kMaxEntries entries of its lists.
inline void checkEntries(BitReader& in, std::size_t entries) {
  if (entries > kMaxEntries) in.fail("more than " + std::to_string(kMaxEntries) + " entries in one tag");
}

// Each family's tags by their code.
TagBody readBitmapTag(std::uint16_t code, BitReader& in);
TagBody readFontTag(std::uint16_t code, BitReader& in);
TagBody readTextTag(std::uint16_t code, BitReader& in);
TagBody readButtonTag(std::uint16_t code, BitReader& in);
TagBody readScriptTag(std::uint16_t code, BitReader& in);

}  // namespace swf
