// The display list tags: PlaceObject 1 to 3 with their filters, blend modes and clip actions.
#include <string>

#include "swf/readers.h"

namespace swf {

namespace {

double fixed16(BitReader& in) { return static_cast<std::int32_t>(in.u32()) / 65536.0; }
double fixed8(BitReader& in) { return in.s16() / 256.0; }

// The colours, then the ratios, of a gradient filter's ramp.
std::vector<GradientStop> readFilterGradient(BitReader& in) {
  unsigned count = in.u8();
  if (count * 5u > in.remaining()) in.fail("gradient filter with " + std::to_string(count) + " colours runs past the tag");
  std::vector<GradientStop> stops(count);
  for (auto& stop : stops) stop.color = readRgba(in);
  for (auto& stop : stops) stop.ratio = in.u8();
  return stops;
}

Filter readFilter(BitReader& in) {
  Filter f;
  std::uint8_t id = in.u8();
  if (id > 7) in.fail("unknown filter type " + std::to_string(id));
  f.type = static_cast<Filter::Type>(id);
  switch (f.type) {
    case Filter::Type::DropShadow:
    case Filter::Type::Glow: {
      f.color = readRgba(in);
      f.blurX = fixed16(in);
      f.blurY = fixed16(in);
      if (f.type == Filter::Type::DropShadow) {
        f.angle = fixed16(in);
        f.distance = fixed16(in);
      }
      f.strength = fixed8(in);
      f.inner = in.flag();
      f.knockout = in.flag();
      f.compositeSource = in.flag();
      f.passes = in.bits(5);
      break;
    }
    case Filter::Type::Blur:
      f.blurX = fixed16(in);
      f.blurY = fixed16(in);
      f.passes = in.bits(5);
      in.bits(3);
      break;
    case Filter::Type::Bevel:
    case Filter::Type::GradientGlow:
    case Filter::Type::GradientBevel:
      if (f.type == Filter::Type::Bevel) {
        // Real files hold the highlight colour first and the shadow colour second (the
        // format's document names them the other way round): the reference player lights
        // the side facing the angle with the first colour.
        f.highlight = readRgba(in);
        f.color = readRgba(in);
      } else {
        f.gradient = readFilterGradient(in);
      }
      f.blurX = fixed16(in);
      f.blurY = fixed16(in);
      f.angle = fixed16(in);
      f.distance = fixed16(in);
      f.strength = fixed8(in);
      f.inner = in.flag();
      f.knockout = in.flag();
      f.compositeSource = in.flag();
      f.onTop = in.flag();
      f.passes = in.bits(4);
      break;
    case Filter::Type::Convolution: {
      f.matrixX = in.u8();
      f.matrixY = in.u8();
      f.divisor = in.f32();
      f.bias = in.f32();
      std::size_t values = static_cast<std::size_t>(f.matrixX) * f.matrixY;
      if (values * 4 > in.remaining())
        in.fail("convolution matrix of " + std::to_string(f.matrixX) + " x " + std::to_string(f.matrixY) +
                " runs past the tag");
      f.matrix.resize(values);
      for (auto& v : f.matrix) v = in.f32();
      f.defaultColor = readRgba(in);
      in.bits(6);
      f.clamp = in.flag();
      f.preserveAlpha = in.flag();
      break;
    }
    case Filter::Type::ColorMatrix:
      f.matrix.resize(20);
      for (auto& v : f.matrix) v = in.f32();
      break;
  }
  in.align();
  return f;
}

std::uint32_t readEventFlags(BitReader& in, std::uint8_t swfVersion) {
  std::uint32_t flags = static_cast<std::uint32_t>(in.u8()) << 24;
  flags |= static_cast<std::uint32_t>(in.u8()) << 16;
  if (swfVersion >= 6) {
    flags |= static_cast<std::uint32_t>(in.u8()) << 8;
    flags |= in.u8();
  }
  return flags;
}

void readClipActions(BitReader& in, PlaceObject& place, std::uint8_t swfVersion) {
  in.u16();  // reserved
  place.allClipEvents = readEventFlags(in, swfVersion);
  for (;;) {
    std::uint32_t events = readEventFlags(in, swfVersion);
    if (events == 0) break;  // the end flag
    checkEntries(in, place.filters.size() + place.clipActions.size() + 1);
    ClipAction action;
    action.events = events;
    std::uint32_t size = in.u32();
    if (size > in.remaining())
      in.fail("clip action of " + std::to_string(size) + " bytes runs past the tag (" +
              std::to_string(in.remaining()) + " left)");
    if (events & clip_event::KeyPress) {
      if (size == 0) in.fail("key press clip action without its key code");
      action.keyCode = in.u8();
      --size;
    }
    auto bytes = in.bytes(size);
    action.actions.assign(bytes.begin(), bytes.end());
    place.clipActions.push_back(std::move(action));
  }
}

}  // namespace

std::vector<Filter> readFilterList(BitReader& in) {
  unsigned count = in.u8();
  std::vector<Filter> filters;
  for (unsigned i = 0; i < count; ++i) filters.push_back(readFilter(in));
  return filters;
}

PlaceObject readPlaceObject(BitReader& in, int version, std::uint8_t swfVersion) {
  PlaceObject place;
  place.version = version;
  if (version == 1) {
    place.characterId = in.u16();
    place.depth = in.u16();
    place.matrix = readMatrix(in);
    if (in.remaining() > 0) place.colorTransform = readColorTransform(in, false);
    return place;
  }
  std::uint8_t flags = in.u8();
  std::uint8_t moreFlags = version >= 3 ? in.u8() : 0;
  place.extraFlags = moreFlags;
  place.hasClipActions = flags & 0x80;
  place.move = flags & 0x01;
  place.hasImage = moreFlags & 0x10;
  place.depth = in.u16();
  // The format's description also asks for a class name when the image flag and a
  // character are both present, but movies written that way carry none (the
  // corpus's PlaceObject3-Image.swf): only the class name flag brings one.
  if (moreFlags & 0x08) place.className = in.string();
  if (flags & 0x02) place.characterId = in.u16();
  if (flags & 0x04) place.matrix = readMatrix(in);
  if (flags & 0x08) place.colorTransform = readColorTransform(in, true);
  if (flags & 0x10) place.ratio = in.u16();
  if (flags & 0x20) place.name = in.string();
  if (flags & 0x40) place.clipDepth = in.u16();
  if (moreFlags & 0x01) place.filters = readFilterList(in);
  if (moreFlags & 0x02) place.blendMode = in.u8();
  if (moreFlags & 0x04) place.cacheAsBitmap = in.u8();
  if (moreFlags & 0x20) place.visible = in.u8() != 0;
  // The background colour comes with the opaque background flag (the format's
  // table ties it to the visible flag, but movies follow the flag's name).
  if (moreFlags & 0x40) place.backgroundColor = readRgba(in);
  if (place.hasClipActions) readClipActions(in, place, swfVersion);
  return place;
}

}  // namespace swf
