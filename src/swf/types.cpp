/*
 * Unpacks the bit-packed records of the SWF format into plain values. Rectangles, matrices and
 * colour transforms carry a width field that sizes the signed fields after it, and their readers
 * align to a byte at both ends. Colours are taken as whole bytes, without an align call.
 */
#include "swf/types.h"

#include "swf/bit_reader.h"

namespace swf {

Rect readRect(BitReader& in) {
  in.align();
  unsigned bits = in.bits(5);
  Rect r;
  r.xMin = in.signedBits(bits);
  r.xMax = in.signedBits(bits);
  r.yMin = in.signedBits(bits);
  r.yMax = in.signedBits(bits);
  in.align();
  return r;
}

Matrix readMatrix(BitReader& in) {
  in.align();
  Matrix m;
  // A clear flag leaves the identity default in place; the translation has no flag and is read
  // regardless.
  if (in.flag()) {
    unsigned bits = in.bits(5);
    m.scaleX = in.fixedBits(bits);
    m.scaleY = in.fixedBits(bits);
  }
  if (in.flag()) {
    unsigned bits = in.bits(5);
    m.rotateSkew0 = in.fixedBits(bits);
    m.rotateSkew1 = in.fixedBits(bits);
  }
  unsigned bits = in.bits(5);
  m.translateX = in.signedBits(bits);
  m.translateY = in.signedBits(bits);
  in.align();
  return m;
}

Rgba readRgb(BitReader& in) {
  Rgba c;
  c.r = in.u8();
  c.g = in.u8();
  c.b = in.u8();
  return c;
}

Rgba readRgba(BitReader& in) {
  Rgba c = readRgb(in);
  c.a = in.u8();
  return c;
}

ColorTransform readColorTransform(BitReader& in, bool withAlpha) {
  in.align();
  ColorTransform t;
  // The flags come add first, but the values come multipliers first.
  bool hasAdd = in.flag();
  bool hasMult = in.flag();
  unsigned bits = in.bits(4);
  int channels = withAlpha ? 4 : 3;
  if (hasMult)
    for (int i = 0; i < channels; ++i) t.mult[i] = static_cast<std::int16_t>(in.signedBits(bits));
  if (hasAdd)
    for (int i = 0; i < channels; ++i) t.add[i] = static_cast<std::int16_t>(in.signedBits(bits));
  in.align();
  return t;
}

}  // namespace swf
