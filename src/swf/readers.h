// The readers of each family of tag bodies, shared between the reader's own files.
#pragma once

#include <cstdint>

#include "swf/bit_reader.h"
#include "swf/tags.h"

namespace swf {

DefineMorphShape readDefineMorphShape(BitReader& in, int version);

// PlaceObject (version 1), PlaceObject2 and PlaceObject3.
PlaceObject readPlaceObject(BitReader& in, int version, std::uint8_t swfVersion);
// A FILTERLIST: the count byte, then the filters.
std::vector<Filter> readFilterList(BitReader& in);

}  // namespace swf
