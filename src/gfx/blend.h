// Blend modes: how a layer's pixels combine with what is already drawn beneath it.
//
// Every buffer here holds premultiplied 0xAARRGGBB pixels (see bitmap.h). The
// renderer draws an object that has a blend mode other than Normal into a layer
// of its own (a transparent Bitmap the size of the object's clipped bounds), then
// calls composite() to put that layer onto its parent:
//
//     gfx::Bitmap layer(w, h, 0);                    // transparent
//     ... draw the object (and its children) into layer, offset by (-x, -y) ...
//     gfx::composite(parent, layer, x, y, mode, clip);    // clip in parent pixels
//
// Alpha and Erase change the parent's alpha only, so they mean something only when
// the parent is itself a layer (the renderer gives a parent a layer when one of its
// children uses them, as the reference player asks authors to set the parent's mode
// to Layer); composited straight onto the opaque stage they act on its alpha, which
// the screen ignores. Layer isolates a group and is then drawn as Normal.
#pragma once

#include <cstdint>

#include "gfx/bitmap.h"
#include "gfx/rasterizer.h"  // IntRect

namespace gfx {

// The values are those of the file format's blend mode byte.
enum class BlendMode : std::uint8_t {
  Normal = 1,
  Layer = 2,
  Multiply = 3,
  Screen = 4,
  Lighten = 5,
  Darken = 6,
  Difference = 7,
  Add = 8,
  Subtract = 9,
  Invert = 10,
  Alpha = 11,
  Erase = 12,
  Overlay = 13,
  HardLight = 14,
};

// 0 and any value the format does not define count as Normal.
BlendMode blendModeFromByte(std::uint8_t value);

// True for every mode except Normal: the object must be drawn into a layer of its own
// and composited with composite().
bool blendNeedsLayer(BlendMode mode);

// True for Alpha and Erase: they act on the parent's alpha, so the parent needs a layer.
bool blendActsOnParentAlpha(BlendMode mode);

// An optional 8-bit weight per destination pixel (255 = full, 0 = nothing), e.g. a
// mask's coverage. data points at the byte for destination pixel (originX, originY);
// row r starts stride bytes after row r - 1. The mask must cover the clipped area.
struct BlendMask {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int originX = 0;
  int originY = 0;
};

// Combines src, whose pixel (0, 0) lies on dst pixel (x, y), with dst inside clip
// (a rectangle of dst pixels; it is intersected with both bitmaps, so any values are
// safe). With a mask, each source pixel is first weighted by the mask's byte for its
// destination pixel. Formulas, on premultiplied channels c with alpha a, s for the
// source and d for the destination, as values in 0..1:
//   Normal, Layer:  c = s + d(1 - as)
//   the separable modes (Multiply, Screen, Lighten, Darken, Difference, Add,
//   Subtract, Overlay, HardLight):
//                   c = s(1 - ad) + d(1 - as) + as ad B(d/ad, s/as),  a = as + ad - as ad
//     with B(b, t) = b t, b + t - b t, max, min, |b - t|, min(1, b + t), max(0, b - t),
//     HardLight(t, b), and HardLight: t <= 1/2 ? 2 b t : Screen(b, 2t - 1)
//   Invert:  c = d + as (ad - 2d), a = ad        (the colour of the source is unused)
//   Alpha:   every channel of dst times as
//   Erase:   every channel of dst times (1 - as)
void composite(Bitmap& dst, const Bitmap& src, int x, int y, BlendMode mode, IntRect clip,
               const BlendMask* mask = nullptr);

// One pixel of composite(), for tests and for callers that blend single colours.
std::uint32_t blendPixel(std::uint32_t dst, std::uint32_t src, BlendMode mode);


}  // namespace gfx
