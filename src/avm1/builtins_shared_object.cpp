// SharedObject.getLocal: data a movie keeps between runs, through the host's storage.
#include "avm1/amf0.h"
#include "avm1/builtins.h"

namespace avm1 {
namespace {

// Every getLocal of one name gives the same object; they hang off the global object
// under a name no script writes.
const std::string kCache = "\x01so.cache";
// The path and name an object was opened under are kept on the object itself, so flush and clear
// can address the same stored record without the script passing them again.
const std::string kPath = "\x01so.path";
const std::string kName = "\x01so.name";
constexpr std::uint8_t kHidden = DontEnum | DontDelete | ReadOnly;
// What a movie may store without asking the user.
constexpr std::size_t kSizeLimit = 100 * 1024;

// The table is made on first use and hung off the global object. It gets no prototype, so a lookup
// in it can find nothing but the entries getLocal put there.
Object* cache(Machine& m) {
  Property* property = m.global()->find(kCache);
  if (property && property->value.object()) return property->value.object();
  Object* table = m.newObject(nullptr);
  m.global()->put(kCache, kCache, Value(table), kHidden);
  return table;
}

// Names may make sub-folders with '/', but never climb out of the movie's folder or
// hold characters that file systems or URLs treat specially.
bool validName(const std::string& name, bool allowEmpty) {
  if (name.empty()) return allowEmpty;
  // getLocal strips one leading slash from the path before the check, so "/games" passes as
  // "games" while "//games" fails. A name is checked as given, so "/score" fails.
  if (name.size() > 255 || name.front() == '/') return false;
  for (char c : name) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
    // negative, count as below 0x20 and be refused.
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("~%&\\;:\"',<>?# ").find(c) != std::string_view::npos)
      return false;
  }
  // Walks the pieces between slashes and compares them whole: "a/../b" fails at its second piece,
  // while "a..b" is one harmless piece and passes.
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string_view part = std::string_view(name).substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Reads whatever object sits under data now, so one that a script assigned in place of the
// original is what gets saved and measured. Null when it is not an object.
Object* dataOf(Machine& m, const Value& shared) { return m.getMember(shared, "data").object(); }

std::string text(Object* object, const std::string& key) {
  Property* property = object ? object->find(key) : nullptr;
  return property && property->value.isString() ? property->value.text() : std::string();
}

void installPrototype(Machine& m, Object* prototype) {
  m.defineMethod(prototype, "flush", [](Machine& m, const CallInfo& c) -> Value {
    Object* shared = c.thisValue.object();
    Object* data = dataOf(m, c.thisValue);
    // The hidden name marks an object that getLocal made; flush on anything else answers false and
    // writes nothing.
    if (!shared || !data || !shared->find(kName)) return Value(false);
    std::string bytes = encodeAmf0Body(m, data);
    // Exactly 102400 bytes are still stored; one more and the call answers false before the host
    // is asked, leaving the earlier record as it was.
    if (bytes.size() > kSizeLimit) return Value(false);
    m.host().writeSharedObject(text(shared, kPath), text(shared, kName), bytes);
    return Value(true);
  });
  m.defineMethod(prototype, "getSize", [](Machine& m, const CallInfo& c) -> Value {
    Object* data = dataOf(m, c.thisValue);
    return Value(data ? static_cast<double>(encodeAmf0Body(m, data).size()) : 0.0);
  });
  m.defineMethod(prototype, "clear", [](Machine& m, const CallInfo& c) -> Value {
    Object* shared = c.thisValue.object();
    if (!shared || !shared->find(kName)) return Value();
    // Puts a new object under data instead of emptying the old one, so a script that kept a
    // reference to the old data holds an object that is no longer saved.
    m.define(shared, "data", Value(m.newObject()), DontDelete);
    m.host().writeSharedObject(text(shared, kPath), text(shared, kName), "");
    return Value();
  });
  for (const char* name : {"close", "connect", "send", "setFps"})
    m.defineMethod(prototype, name,
                   [](Machine&, const CallInfo&) -> Value { return Value(false); });
}

}  // namespace

void installSharedObjectBuiltins(Machine& m) {
  Object* prototype = m.newObject();
  Object* sharedObject = defineClass(m, "SharedObject", prototype,
                                     [](Machine&, const CallInfo&) -> Value { return Value(); });
  installPrototype(m, prototype);
  m.defineMethod(sharedObject, "getLocal", [](Machine& m, const CallInfo& c) -> Value {
    if (!c.argument(0).isString()) return Value::null();
    std::string name = c.argument(0).text();
    std::string path = c.argument(1).isString() ? c.argument(1).text() : std::string();
    // The folder may start at the top of the movie's domain ("/" is common).
    std::string_view folder = path;
    if (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    if (!validName(name, false) || !validName(std::string(folder), true)) return Value::null();
    // validName refuses characters below 0x20, so neither part can contain the line break and two
    // different pairs cannot make one key. The path goes in unstripped: "/" and no path are
    // separate entries.
    std::string key = path + "\n" + name;
    Object* table = cache(m);
    // A cached object is returned before the host is read, so a second getLocal sees changes that
    // were never flushed.
    if (Property* found = table->find(key); found && found->value.object()) return found->value;
    Value classValue = m.getMember(Value(m.global()), "SharedObject");
    Object* proto = m.getMember(classValue, "prototype").object();
    Object* shared = m.newObject(proto ? proto : m.objectPrototype_);
    Object* data = m.newObject();
    m.define(shared, "data", Value(data), DontDelete);
    shared->put(kPath, kPath, Value(path), kHidden);
    shared->put(kName, kName, Value(name), kHidden);
    std::string bytes;
    if (m.host().readSharedObject(path, name, bytes)) decodeAmf0Body(m, bytes, data);
    table->put(key, key, Value(shared), 0);
    return Value(shared);
  });
}

}  // namespace avm1
