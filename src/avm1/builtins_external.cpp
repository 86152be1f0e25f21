// flash.external.ExternalInterface: a screensaver has no host page, so the interface is
// never available; its helpers that turn values into the exchange format's XML still
// work, since movies call them directly.
#include <algorithm>
#include <cmath>
#include <string>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

constexpr int kMaxNesting = 64;  // self-referring objects end here instead of recursing forever

// The empty text comes back as null, which callers then print as "null".
Value escapeXml(const std::string& text) {
  if (text.empty()) return Value::null();
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += ch;
    }
  }
  return Value(out);
}

std::string toXml(Machine& m, const Value& value, int depth);

// Elements 0..length-1 of anything with a length, read as members.
std::string listXml(Machine& m, const Value& list, std::size_t first, bool withIds, int depth) {
  double length = m.toNumber(m.getMember(list, "length"));
  if (!(length > 0)) return {};
  length = std::min(std::trunc(length), 1e6);
  std::string out;
  for (std::size_t i = first; static_cast<double>(i) < length; ++i) {
    std::string id = std::to_string(i);
    std::string item = toXml(m, m.getMember(list, id), depth + 1);
    out += withIds ? "<property id=\"" + id + "\">" + item + "</property>" : item;
    m.checkText(out.size());
  }
  return out;
}

std::string objectXml(Machine& m, const Value& value, int depth) {
  std::string out = "<object>";
  if (Object* object = value.object()) {
    for (const std::string& name : m.enumerate(object)) {
      out += "<property id=\"" + name + "\">" + toXml(m, m.getMember(value, name), depth + 1) + "</property>";
      m.checkText(out.size());
    }
  }
  return out + "</object>";
}

std::string toXml(Machine& m, const Value& value, int depth) {
  if (depth > kMaxNesting) return "<null/>";
  switch (value.type()) {
    case Value::Type::Undefined: return "<undefined/>";
    case Value::Type::Null: return "<null/>";
    case Value::Type::Boolean: return value.boolean() ? "<true/>" : "<false/>";
    case Value::Type::Number: return "<number>" + numberToString(value.number()) + "</number>";
    case Value::Type::String: return "<string>" + m.toString(escapeXml(value.text())) + "</string>";
    case Value::Type::Object: break;
  }
  Object* object = value.object();
  if (object->kind == ObjectKind::Function) return "<null/>";
  // Anything with a length (arrays, string objects, look-alikes) goes as a list.
  if (object->kind == ObjectKind::Array || object->kind == ObjectKind::StringWrapper ||
      m.hasProperty(object, "length"))
    return "<array>" + listXml(m, value, 0, true, depth) + "</array>";
  return objectXml(m, value, depth);
}

}  // namespace

void installExternalBuiltins(Machine& m) {
  Object* external = m.newObject();
  m.define(external, "available", Value(false), DontEnum);
  m.define(external, "marshallExceptions", Value(false), DontEnum);
  m.defineMethod(external, "addCallback", [](Machine&, const CallInfo&) -> Value { return Value(false); });
  m.defineMethod(external, "call", [](Machine&, const CallInfo&) -> Value { return Value::null(); });
  m.defineMethod(external, "_escapeXML", [](Machine& m, const CallInfo& c) -> Value {
    if (c.arguments.empty()) return Value::null();
    return escapeXml(m.toString(c.argument(0)));
  });
  m.defineMethod(external, "_toXML", [](Machine& m, const CallInfo& c) -> Value {
    return Value(toXml(m, c.argument(0), 0));
  });
  m.defineMethod(external, "_arrayToXML", [](Machine& m, const CallInfo& c) -> Value {
    return Value("<array>" + listXml(m, c.argument(0), 0, true, 0) + "</array>");
  });
  // The first argument of a call is the function's name, so the list starts after it.
  m.defineMethod(external, "_argumentsToXML", [](Machine& m, const CallInfo& c) -> Value {
    return Value("<arguments>" + listXml(m, c.argument(0), 1, false, 0) + "</arguments>");
  });
  m.defineMethod(external, "_objectToXML", [](Machine& m, const CallInfo& c) -> Value {
    return Value(objectXml(m, c.argument(0), 0));
  });

  Object* flash = m.getMember(Value(m.global()), "flash").object();
  if (!flash) {
    flash = m.newObject();
    m.define(m.global(), "flash", Value(flash));
  }
  Object* package = m.getMember(Value(flash), "external").object();
  if (!package) {
    package = m.newObject();
    m.define(flash, "external", Value(package));
  }
  m.define(package, "ExternalInterface", Value(external));
}

}  // namespace avm1
