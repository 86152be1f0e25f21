/*
 * Turns a script object's properties into AMF0 bytes and back, with big-endian numbers and a
 * marker byte before each value. Encoder and Decoder both recurse between members, which handles
 * name/value pairs, and write or read, which handles one value. The two sides number nested
 * objects in the order they are first met, leaving out the top object, so that a reference means
 * the same object on both; a change to when one side counts needs the same change in the other.
 * Encoding grows one string, while decoding moves one position forward and stops at the first
 * failure.
 */
#include "avm1/amf0.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "avm1/builtins_loading.h"

namespace avm1 {
namespace {

// Encoder writes neither kStrictArray nor kTypedObject, but Decoder accepts both. A byte with no
// case in Decoder::read, kObjectEnd included, fails the read.
enum Marker : std::uint8_t {
  kNumber = 0,
  kBoolean = 1,
  kString = 2,
  kObject = 3,
  kNull = 5,
  kUndefined = 6,
  kReference = 7,
  kEcmaArray = 8,
  kObjectEnd = 9,
  kStrictArray = 10,
  kDate = 11,
  kLongString = 12,
  kTypedObject = 16,
};
// Encoder puts undefined in place of an object at depth 200, and Decoder refuses only depths above
// 200, so the deepest values written can still be read back.
constexpr int kMaxDepth = 200;

// Big-endian and limited to the low 16 bits: 258 becomes 01 02. Callers keep larger values out by
// cutting the name, taking the long string form or not using a reference.
void putU16(std::string& out, std::size_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

void putU32(std::string& out, std::size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The bit pattern goes out highest byte first, so 1.0 becomes 3F F0 and six zero bytes.
void putDouble(std::string& out, double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

// Names are short strings; longer ones are cut at 65535 bytes.
void putName(std::string& out, const std::string& name) {
  std::size_t size = std::min<std::size_t>(name.size(), 0xFFFF);
  putU16(out, size);
  out.append(name, 0, size);
}

class Encoder {
 public:
  explicit Encoder(Machine& m) : m_(m), growth_(m) {}

  // At the top each pair ends with a zero byte, as in a shared object file.
  void members(Object* object, int depth) {
    for (const std::string& name : m_.enumerate(object)) {
      Value value = m_.getMember(Value(object), name);
      // Skipped before the name goes out, since a name without a value would shift everything read
      // after it.
      if (!storable(value)) continue;
      putName(out_, name);
      write(value, depth);
      if (depth == 0) out_ += '\0';
      growth_.check(out_.size());
    }
  }

  std::string out_;

 private:
  bool storable(const Value& value) {
    Object* object = value.object();
    return !object ||
           (object->kind != ObjectKind::Function && object->kind != ObjectKind::DisplayObject);
  }

  void write(const Value& value, int depth) {
    switch (value.type()) {
      case Value::Type::Undefined:
        out_ += static_cast<char>(kUndefined);
        return;
      case Value::Type::Null:
        out_ += static_cast<char>(kNull);
        return;
      case Value::Type::Boolean:
        out_ += static_cast<char>(kBoolean);
        out_ += static_cast<char>(value.boolean() ? 1 : 0);
        return;
      case Value::Type::Number:
        out_ += static_cast<char>(kNumber);
        putDouble(out_, value.number());
        return;
      case Value::Type::String:
        // 65535 bytes still fit the two-byte length; one more takes the four-byte form.
        if (value.text().size() > 0xFFFF) {
          out_ += static_cast<char>(kLongString);
          putU32(out_, value.text().size());
        } else {
          out_ += static_cast<char>(kString);
          putU16(out_, value.text().size());
        }
        out_ += value.text();
        return;
      case Value::Type::Object:
        break;
    }
    Object* object = value.object();
    // An object numbered above 65535 cannot be named in two bytes and is written out in full
    // again.
    if (auto seen = written_.find(object); seen != written_.end() && seen->second <= 0xFFFF) {
      out_ += static_cast<char>(kReference);
      putU16(out_, seen->second);
      return;
    }
    if (depth >= kMaxDepth) {
      out_ += static_cast<char>(kUndefined);
      return;
    }
    // Numbered before its members are written, so that a member pointing back at it becomes a
    // reference and the cycle ends. If data.self is data, self is written as object 0 and the self
    // inside it as reference 0.
    written_.emplace(object, written_.size());
    if (object->kind == ObjectKind::Date) {
      out_ += static_cast<char>(kDate);
      // A date without a numeric value is stored as NaN. The two bytes after it are the time zone,
      // which Decoder reads and drops.
      putDouble(out_, object->primitive.isNumber() ? object->primitive.number() : NAN);
      putU16(out_, 0);
      return;
    }
    if (object->kind == ObjectKind::Array) {
      out_ += static_cast<char>(kEcmaArray);
      // Counts all elements, though members may leave some out; Decoder reads past the count and
      // relies on the end marker.
      putU32(out_, object->elements.size());
    } else {
      out_ += static_cast<char>(kObject);
    }
    members(object, depth + 1);
    putU16(out_, 0);
    out_ += static_cast<char>(kObjectEnd);
  }

  Machine& m_;
  GrowingText growth_;
  std::unordered_map<Object*, std::size_t> written_;
};

class Decoder {
 public:
  Decoder(Machine& m, std::string_view bytes) : m_(m), bytes_(bytes) {}

  // Pairs up to the end of the bytes, or up to an end marker when `nested`.
  bool members(Object* target, int depth, bool nested) {
    while (pos_ < bytes_.size()) {
      std::string name;
      if (!readName(name)) return false;
      // An empty name alone does not end the object. The next byte must be the end marker, which
      // is no value type, so a property with an empty name still reads.
      if (nested && name.empty() && pos_ < bytes_.size() &&
          static_cast<std::uint8_t>(bytes_[pos_]) == kObjectEnd) {
        ++pos_;
        return true;
      }
      Value value;
      if (!read(value, depth)) return false;
      // Set only once the whole value has been read: damage inside a nested object loses the
      // entire top-level property that holds it, while the pairs before it stay.
      m_.setMember(Value(target), name, value);
      if (!nested && pos_ < bytes_.size() && bytes_[pos_] == '\0') ++pos_;
    }
    // Running out of bytes is the normal end at the top, but a truncated object when nested.
    return !nested;
  }

 private:
  bool take(std::size_t count, std::string_view& out) {
    // pos_ never passes the size, so this subtraction cannot wrap, whatever count the input
    // claims.
    if (bytes_.size() - pos_ < count) return false;
    out = bytes_.substr(pos_, count);
    pos_ += count;
    return true;
  }

  bool readUnsigned(int size, std::uint64_t& value) {
    std::string_view raw;
    if (!take(static_cast<std::size_t>(size), raw)) return false;
    value = 0;
    for (char c : raw) value = (value << 8) | static_cast<std::uint8_t>(c);
    return true;
  }

  bool readName(std::string& name) {
    std::uint64_t size;
    std::string_view raw;
    if (!readUnsigned(2, size) || !take(size, raw)) return false;
    name = std::string(raw);
    return true;
  }

  bool read(Value& value, int depth) {
    std::uint64_t marker, number;
    std::string_view raw;
    if (depth > kMaxDepth || !readUnsigned(1, marker)) return false;
    switch (marker) {
      case kNumber:
        if (!readUnsigned(8, number)) return false;
        value = Value(std::bit_cast<double>(number));
        return true;
      case kBoolean:
        if (!readUnsigned(1, number)) return false;
        value = Value(number != 0);
        return true;
      case kString:
      case kLongString:
        if (!readUnsigned(marker == kString ? 2 : 4, number) || !take(number, raw)) return false;
        m_.checkText(raw.size());
        value = Value(std::string(raw));
        return true;
      case kNull:
        value = Value::null();
        return true;
      case kUndefined:
        value = Value();
        return true;
      case kReference:
        if (!readUnsigned(2, number) || number >= objects_.size()) return false;
        value = Value(objects_[number]);
        return true;
      case kDate: {
        if (!readUnsigned(8, number) || !readUnsigned(2, marker)) return false;
        Value date = m_.construct(m_.getMember(Value(m_.global()), "Date"),
                                  std::vector<Value>{Value(std::bit_cast<double>(number))});
        value = date;
        if (date.object()) objects_.push_back(date.object());
        return true;
      }
      case kStrictArray: {
        if (!readUnsigned(4, number)) return false;
        Object* array = m_.newArray();
        // Listed before its elements are read, as Encoder numbers objects, so an element may refer
        // to the array that holds it.
        objects_.push_back(array);
        value = Value(array);
        // The array grows with the elements really read and is not sized from number, so a huge
        // count on a short input fails at the first missing byte.
        for (std::uint64_t i = 0; i < number; ++i) {
          Value element;
          if (!read(element, depth + 1)) return false;
          m_.charge(1);
          array->elements.push_back(element);
        }
        return true;
      }
      case kEcmaArray:
      case kObject:
      case kTypedObject: {
        if (marker == kEcmaArray && !readUnsigned(4, number)) return false;
        std::string className;  // a typed object comes back as a plain one
        if (marker == kTypedObject && !readName(className)) return false;
        Object* object = marker == kEcmaArray ? m_.newArray() : m_.newObject();
        objects_.push_back(object);
        value = Value(object);
        return members(object, depth + 1, true);
      }
      default:
        return false;
    }
  }

  Machine& m_;
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::vector<Object*> objects_;
};

}  // namespace

std::string encodeAmf0Body(Machine& machine, Object* data) {
  Encoder encoder(machine);
  encoder.members(data, 0);
  machine.checkText(encoder.out_.size());
  // A member is not moved out by a plain return; without std::move the whole text would be copied.
  return std::move(encoder.out_);
}

void decodeAmf0Body(Machine& machine, std::string_view bytes, Object* data) {
  Decoder(machine, bytes).members(data, 0, false);
}

}  // namespace avm1
