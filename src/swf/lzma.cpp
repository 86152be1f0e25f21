// LZMA: a range decoder driving adaptive bit models for literals, match lengths
// and distances, with the last four distances remembered for repeated matches.
#include "swf/lzma.h"

#include <algorithm>
#include <array>
#include <string>

#include "swf/error.h"

namespace swf {

namespace {

using Prob = std::uint16_t;
constexpr Prob kProbInit = 1024;  // probability one half, of 2^11
constexpr unsigned kModelBits = 11;
constexpr unsigned kMoveBits = 5;
// After each decoded bit the range is brought back to at least 2^24, so the shift by 11 in bit()
// still leaves enough precision to split it.
constexpr std::uint32_t kTop = 1u << 24;

constexpr unsigned kStates = 12;
constexpr unsigned kPosStatesMax = 1u << 4;
constexpr unsigned kLenToPosStates = 4;
constexpr unsigned kAlignBits = 4;
constexpr unsigned kStartPosModel = 4;
constexpr unsigned kEndPosModel = 14;
constexpr unsigned kFullDistances = 1u << (kEndPosModel >> 1);
constexpr unsigned kMatchMinLen = 2;

// Thrown inside the decoder when the input is used up; the caller decides
// whether that is the end of the movie or a truncated one.
struct InputEnds {};

// Keeps code_ below range_ between calls; the constructor and directBits() refuse input that
// breaks this. It holds a view of the input, not a copy, so the bytes must outlive it.
class RangeDecoder {
 public:
  // Takes five bytes: a zero, then the first code_ value, high byte first. Input shorter than that
  // raises InputEnds from here, before any decoding.
  explicit RangeDecoder(std::span<const std::uint8_t> data) : data_(data) {
    if (next() != 0) throw ReadError("LZMA data is corrupt: the range coder's first byte is not zero");
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next();
    if (code_ == range_) throw ReadError("LZMA data is corrupt at its start");
  }

  // Splits the range in proportion to p, the chance of a zero, then moves p by 1/32 of its
  // distance towards the bit seen: 1024 becomes 1056 after a zero and 992 after a one. The
  // truncating shifts keep p within 31 to 2017, so neither part of the split is ever empty.
  unsigned bit(Prob& p) {
    std::uint32_t bound = (range_ >> kModelBits) * p;
    unsigned result;
    if (code_ < bound) {
      p = static_cast<Prob>(p + (((1u << kModelBits) - p) >> kMoveBits));
      range_ = bound;
      result = 0;
    } else {
      p = static_cast<Prob>(p - (p >> kMoveBits));
      code_ -= bound;
      range_ -= bound;
      result = 1;
    }
    normalize();
    return result;
  }

  // Reads bits of equal odds, highest first, with no model. The range is halved and subtracted; if
  // that goes below zero, t is all ones, the subtraction is undone and t + 1 adds a 0 bit,
  // otherwise t is 0 and adds a 1 bit.
  std::uint32_t directBits(unsigned count) {
    std::uint32_t result = 0;
    while (count-- > 0) {
      range_ >>= 1;
      code_ -= range_;
      std::uint32_t t = 0u - (code_ >> 31);  // all ones when the subtraction went below zero
      code_ += range_ & t;
      if (code_ == range_) throw ReadError("LZMA data is corrupt (range coder) near input byte " +
                                           std::to_string(position_));
      normalize();
      result = (result << 1) + (t + 1);
    }
    return result;
  }

  std::size_t position() const { return position_; }

 private:
  std::uint8_t next() {
    if (position_ >= data_.size()) throw InputEnds{};
    return data_[position_++];
  }
  void normalize() {
    // One byte is enough, so no loop is needed: even the smallest share of a split, 31/2048 of
    // 2^24, is above 2^16 and exceeds 2^24 once shifted by 8.
    if (range_ < kTop) {
      range_ <<= 8;
      code_ = (code_ << 8) | next();
    }
  }

  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint32_t code_ = 0;
};

// A binary tree of models stored as an array: node m has the children 2m and 2m + 1, the root is 1
// and slot 0 is unused. With 3 bits, reading 1, 0, 1 takes m through 3, 6 and 13, and 13 - 8 gives
// 5.
template <unsigned Bits>
struct BitTree {
  std::array<Prob, 1u << Bits> probs;
  BitTree() { probs.fill(kProbInit); }
  unsigned decode(RangeDecoder& rc) {
    unsigned m = 1;
    for (unsigned i = 0; i < Bits; ++i) m = (m << 1) + rc.bit(probs[m]);
    return m - (1u << Bits);
  }
  unsigned reverse(RangeDecoder& rc) { return reverseDecode(probs.data(), Bits, rc); }

  // Walks the tree in the same way, but the first bit read is the lowest of the result: 1, 1, 0
  // gives 3. It takes a bare pointer so that distance() can use it on slices of posDecoders_; it
  // touches probs[1] up to probs[2^bits - 1].
  static unsigned reverseDecode(Prob* probs, unsigned bits, RangeDecoder& rc) {
    unsigned m = 1, symbol = 0;
    for (unsigned i = 0; i < bits; ++i) {
      unsigned b = rc.bit(probs[m]);
      m = (m << 1) + b;
      symbol |= b << i;
    }
    return symbol;
  }
};

// Returns the length less kMatchMinLen: 0 to 7 from low, 8 to 15 from mid, 16 to 271 from high, so
// real matches are 2 to 273 bytes long. Only low and mid depend on the output position.
struct LengthDecoder {
  Prob choice = kProbInit, choice2 = kProbInit;
  std::array<BitTree<3>, kPosStatesMax> low, mid;
  BitTree<8> high;
  unsigned decode(RangeDecoder& rc, unsigned posState) {
    if (rc.bit(choice) == 0) return low[posState].decode(rc);
    if (rc.bit(choice2) == 0) return 8 + mid[posState].decode(rc);
    return 16 + high.decode(rc);
  }
};

// Models, state_ and the remembered distances carry over from symbol to symbol, so one object
// serves one stream. The output vector doubles as the dictionary, and its size as the position, so
// it must start empty.
class Decoder {
 public:
  // Each literal context has 0x300 models; lc 3 and lp 0 give 8 contexts and 6144 models. The
  // plain arrays must be filled here because std::array leaves them uninitialised, while the
  // BitTree members fill themselves.
  Decoder(unsigned lc, unsigned lp, unsigned pb, std::uint32_t dictionary)
      : lc_(lc), lp_(lp), pb_(pb), dictionary_(dictionary), literals_(0x300u << (lc + lp), kProbInit) {
    isMatch_.fill(kProbInit);
    isRep_.fill(kProbInit);
    isRepG0_.fill(kProbInit);
    isRepG1_.fill(kProbInit);
    isRepG2_.fill(kProbInit);
    isRep0Long_.fill(kProbInit);
    posDecoders_.fill(kProbInit);
  }

  // Appends to out until the end marker; throws past `limit` bytes.
  void run(RangeDecoder& rc, std::vector<std::uint8_t>& out, std::size_t limit) {
    const unsigned pbMask = (1u << pb_) - 1;
    for (;;) {
      unsigned posState = static_cast<unsigned>(out.size()) & pbMask;
      if (rc.bit(isMatch_[(state_ << 4) + posState]) == 0) {
        put(out, literal(rc, out), limit);
        // States 0 to 6 mean that the last symbol was a literal, 7 to 11 that it was a match. A
        // literal always lands below 7: 3 becomes 0, 9 becomes 6 and 11 becomes 5.
        state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
        continue;
      }
      unsigned length;
      if (rc.bit(isRep_[state_]) != 0) {
        // With no output there is no byte for rep0_ to point at. Once there is one, the remembered
        // distances are either 0 or were checked when first read, and the output only grows, so
        // they need no new check.
        if (out.empty()) corrupt(rc, "a repeated match before any data");
        if (rc.bit(isRepG0_[state_]) == 0) {
          // A zero here copies a single byte from the latest distance and carries no length.
          if (rc.bit(isRep0Long_[(state_ << 4) + posState]) == 0) {
            state_ = state_ < 7 ? 9 : 11;
            put(out, out[out.size() - rep0_ - 1], limit);
            continue;
          }
        } else {
          std::uint32_t distance;
          if (rc.bit(isRepG1_[state_]) == 0) {
            distance = rep1_;
          } else {
            if (rc.bit(isRepG2_[state_]) == 0) {
              distance = rep2_;
            } else {
              distance = rep3_;
              rep3_ = rep2_;
            }
            rep2_ = rep1_;
          }
          // The chosen distance moves to the front and those before it shift back: picking the
          // third of A, B, C, D leaves C, A, B, D.
          rep1_ = rep0_;
          rep0_ = distance;
        }
        length = repLength_.decode(rc, posState);
        state_ = state_ < 7 ? 8 : 11;
      } else {
        rep3_ = rep2_;
        rep2_ = rep1_;
        rep1_ = rep0_;
        // The length must be read before the distance, since it selects the slot tree there.
        length = matchLength_.decode(rc, posState);
        state_ = state_ < 7 ? 7 : 10;
        rep0_ = distance(rc, length);
        if (rep0_ == 0xFFFFFFFFu) return;  // end marker
        // Distances are stored less one, so 0 is the previous byte and rep0_ must stay below the
        // output size.
        if (rep0_ >= out.size() || rep0_ >= dictionary_)
          corrupt(rc, "a match distance of " + std::to_string(rep0_ + 1u) + " with " + std::to_string(out.size()) +
                          " bytes decoded");
      }
      length += kMatchMinLen;
      std::size_t from = out.size() - rep0_ - 1;
      // Source bytes are read again on each step because a match may overlap its own output: after
      // "ab", rep0_ 1 and length 4 append "abab".
      for (unsigned i = 0; i < length; ++i) put(out, out[from + i], limit);
    }
  }

 private:
  [[noreturn]] static void corrupt(const RangeDecoder& rc, const std::string& what) {
    throw ReadError("LZMA data is corrupt: " + what + ", near input byte " + std::to_string(rc.position()));
  }

  static void put(std::vector<std::uint8_t>& out, std::uint8_t byte, std::size_t limit) {
    if (out.size() >= limit)
      throw ReadError("LZMA data decodes to more than the limit of " + std::to_string(limit) + " bytes");
    out.push_back(byte);
  }

  std::uint8_t literal(RangeDecoder& rc, const std::vector<std::uint8_t>& out) {
    unsigned previous = out.empty() ? 0 : out.back();
    // The context joins the low lp_ bits of the position with the high lc_ bits of the previous
    // byte. With lc_ 3, lp_ 0 and a previous byte of 0x61 it is 3.
    unsigned literalState = ((static_cast<unsigned>(out.size()) & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
    Prob* probs = &literals_[0x300u * literalState];
    unsigned symbol = 1;
    // After a match, the byte at the latest distance serves as a prediction: its next bit picks
    // the second or third block of 0x100 models. At the first bit that differs, the plain loop
    // below finishes the symbol with the first block.
    if (state_ >= 7 && rep0_ < out.size()) {
      unsigned matchByte = out[out.size() - rep0_ - 1];
      do {
        unsigned matchBit = (matchByte >> 7) & 1;
        matchByte <<= 1;
        unsigned b = rc.bit(probs[((1 + matchBit) << 8) + symbol]);
        symbol = (symbol << 1) | b;
        if (matchBit != b) break;
      } while (symbol < 0x100);
    }
    while (symbol < 0x100) symbol = (symbol << 1) | rc.bit(probs[symbol]);
    return static_cast<std::uint8_t>(symbol - 0x100);
  }

  // Slots 0 to 3 are the distance itself; higher slots give the top two bits and the number of
  // bits below them. Slot 10 starts at 32 with 4 modelled bits; slot 14 starts at 128 with 2
  // direct bits and 4 aligned ones.
  std::uint32_t distance(RangeDecoder& rc, unsigned length) {
    unsigned lenState = length < kLenToPosStates - 1 ? length : kLenToPosStates - 1;
    unsigned slot = posSlot_[lenState].decode(rc);
    if (slot < kStartPosModel) return slot;
    unsigned directBits = (slot >> 1) - 1;
    std::uint32_t dist = (2u | (slot & 1u)) << directBits;
    if (slot < kEndPosModel) {
      // dist - slot packs the trees of slots 4 to 13 without gaps. The last starts at 96 - 13 = 83
      // and uses up to index 114, the end of the 115 models.
      dist += BitTree<1>::reverseDecode(&posDecoders_[dist - slot], directBits, rc);
    } else {
      dist += rc.directBits(directBits - kAlignBits) << kAlignBits;
      dist += align_.reverse(rc);
    }
    return dist;
  }

  unsigned lc_, lp_, pb_;
  // Serves only as a bound on distances, as the whole output is kept.
  std::uint32_t dictionary_;
  unsigned state_ = 0;
  std::uint32_t rep0_ = 0, rep1_ = 0, rep2_ = 0, rep3_ = 0;
  std::vector<Prob> literals_;
  std::array<Prob, kStates << 4> isMatch_;
  std::array<Prob, kStates> isRep_, isRepG0_, isRepG1_, isRepG2_;
  std::array<Prob, kStates << 4> isRep0Long_;
  std::array<BitTree<6>, kLenToPosStates> posSlot_;
  std::array<Prob, 1 + kFullDistances - kEndPosModel> posDecoders_;
  BitTree<kAlignBits> align_;
  LengthDecoder matchLength_, repLength_;
};

}  // namespace

std::vector<std::uint8_t> lzmaDecode(std::span<const std::uint8_t> properties, std::span<const std::uint8_t> data,
                                     std::optional<std::size_t> expectedSize, std::size_t limit) {
  if (properties.size() != 5) throw ReadError("LZMA properties must be 5 bytes");
  unsigned d = properties[0];
  // Values below 225 keep lc within 8 and lp and pb within 4, which the model arrays rely on. For
  // example, 93 gives lc 3, lp 0 and pb 2.
  if (d >= 9 * 5 * 5) throw ReadError("LZMA properties are invalid (first byte " + std::to_string(d) + ")");
  unsigned lc = d % 9, lp = (d / 9) % 5, pb = d / 45;
  std::uint32_t dictionary = 0;
  // The size is stored low byte first, hence the walk from the last byte back.
  for (int i = 4; i >= 1; --i) dictionary = (dictionary << 8) | properties[i];
  if (dictionary < 4096) dictionary = 4096;

  if (expectedSize && *expectedSize > limit)
    throw ReadError("LZMA data declares " + std::to_string(*expectedSize) + " bytes, more than the limit of " +
                    std::to_string(limit));
  std::vector<std::uint8_t> out;
  // Reserve only what the input could plausibly hold; a lying size grows the buffer as data really arrives.
  if (expectedSize) out.reserve(std::min(*expectedSize, data.size() * 16 + 4096));
  try {
    // Built inside the try block because its constructor can already run out of input.
    RangeDecoder rc(data);
    Decoder decoder(lc, lp, pb, dictionary);
    // Returns normally only at the end marker, and the output is then kept at whatever size it
    // has.
    decoder.run(rc, out, limit);
  } catch (const InputEnds&) {
    // A stream without an end marker stops once its size is reached; the bytes
    // its last range coder flush decodes to beyond that are dropped.
    if (expectedSize && out.size() >= *expectedSize) {
      out.resize(*expectedSize);
    } else if (expectedSize || out.empty()) {
      throw ReadError("LZMA data ends early: " + std::to_string(data.size()) + " bytes gave " +
                      std::to_string(out.size()) +
                      (expectedSize ? " of the " + std::to_string(*expectedSize) + " bytes expected" : " bytes"));
    }
  } catch (const ReadError&) {
    // The same flush bytes may also decode to nonsense that fails a check.
    if (!expectedSize || out.size() < *expectedSize) throw;
    // This also covers output that hits the limit after the expected size was reached.
    out.resize(*expectedSize);
  }
  return out;
}

}  // namespace swf
