/*
 * Builds, edits, copies and prints XML trees made of script objects. A link is stored twice, in
 * the child's hidden parent property and in the parent's child array, and insertXmlNode,
 * detachXmlNode, parseXmlInto and cloneXmlNode update both sides. Readers check the kind of what
 * they find and return null for anything unexpected. Cloning and printing keep their own work
 * stacks instead of recursing, so deep trees do not use up the call stack.
 */
#include "avm1/xml_node.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "avm1/builtins_loading.h"
#include "avm1/xml_parser.h"

namespace avm1 {
namespace {

// Hidden names start with a control character, which no identifier in a movie has; they
// are lower case so that a key is the same in every version.
const std::string kType = "\x01xml.type";
const std::string kName = "\x01xml.name";
const std::string kValue = "\x01xml.value";
const std::string kParent = "\x01xml.parent";
const std::string kChildren = "\x01xml.children";
const std::string kAttributes = "\x01xml.attributes";
// DontEnum keeps these properties out of ownNames(true). Object::put does not look at ReadOnly, so
// setHidden can still rewrite them.
constexpr std::uint8_t kHidden = DontEnum | DontDelete | ReadOnly;

// How far a walk up the parents may go: deeper than any document a movie could build
// within its allowance, and a bound when a tampered tree has a loop.
constexpr int kMaxAncestors = 1 << 22;

// Accepts a null object, which lets the getters below pass on a missing node. The pointer leads
// into the object's property storage, so use it before adding a property to that object.
const Value* hidden(Object* object, const std::string& key) {
  Property* property = object ? object->find(key) : nullptr;
  return property ? &property->value : nullptr;
}

void setHidden(Object* object, const std::string& key, Value value) {
  object->put(key, key, std::move(value), kHidden);
}

}  // namespace

// An object counts as a node once its hidden type is a number; initXmlNode is what sets it.
Object* xmlNode(const Value& value) {
  Object* object = value.object();
  const Value* type = hidden(object, kType);
  return type && type->isNumber() ? object : nullptr;
}

void initXmlNode(Machine& m, Object* object, int type, const Value& nameOrValue) {
  setHidden(object, kType, Value(type));
  // Undefined and null are both stored as null; anything else is converted to text. An element
  // keeps that text as its name and any other type keeps it as its value, with the unused one set
  // to null.
  Value text = nameOrValue.isNullish() ? Value::null() : Value(m.toString(nameOrValue));
  setHidden(object, kName, type == kXmlElementNode ? text : Value::null());
  setHidden(object, kValue, type == kXmlElementNode ? Value::null() : text);
  setHidden(object, kParent, Value::null());
  setHidden(object, kChildren, Value(m.newArray()));
  setHidden(object, kAttributes, Value(m.newObject()));
}

// The prototype is looked up at each call, with the plain object prototype as the fallback when
// that lookup yields no object.
Object* makeXmlNode(Machine& m, int type, const Value& nameOrValue) {
  Value xmlNodeClass = m.getMember(Value(m.global()), "XMLNode");
  Object* prototype = m.getMember(xmlNodeClass, "prototype").object();
  Object* node = m.newObject(prototype ? prototype : m.objectPrototype_);
  initXmlNode(m, node, type, nameOrValue);
  return node;
}

// Anything that is not marked as a text node is treated as an element, including a null node.
int xmlNodeType(Object* node) {
  const Value* type = hidden(node, kType);
  return type && type->isNumber() && type->number() == kXmlTextNode ? kXmlTextNode
                                                                    : kXmlElementNode;
}

Value xmlNodeName(Object* node) {
  const Value* name = hidden(node, kName);
  return name && name->isString() ? *name : Value::null();
}

Value xmlNodeValue(Object* node) {
  const Value* value = hidden(node, kValue);
  return value && value->isString() ? *value : Value::null();
}

void setXmlNodeName(Object* node, const Value& name) { setHidden(node, kName, name); }
void setXmlNodeValue(Object* node, const Value& value) { setHidden(node, kValue, value); }

Object* xmlParent(Object* node) {
  const Value* parent = hidden(node, kParent);
  return parent ? xmlNode(*parent) : nullptr;
}

Object* xmlChildList(Object* node) {
  const Value* children = hidden(node, kChildren);
  Object* list = children ? children->object() : nullptr;
  // Callers use elements directly, so only a real array is returned; a null result means there is
  // no usable child list.
  return list && list->kind == ObjectKind::Array ? list : nullptr;
}

Object* xmlAttributes(Object* node) {
  const Value* attributes = hidden(node, kAttributes);
  return attributes ? attributes->object() : nullptr;
}

void setXmlAttributes(Object* node, Object* attributes) {
  setHidden(node, kAttributes, Value(attributes));
}

Object* xmlChild(Object* node, std::size_t index) {
  Object* list = xmlChildList(node);
  return list && index < list->elements.size() ? xmlNode(list->elements[index]) : nullptr;
}

void detachXmlNode(Object* node) {
  // The parent has to be read before the link is cleared, otherwise its list could not be found.
  Object* parent = xmlParent(node);
  setHidden(node, kParent, Value::null());
  // Removes every entry that refers to the node, so a list holding it twice is left with none.
  if (Object* list = parent ? xmlChildList(parent) : nullptr)
    std::erase_if(list->elements, [node](const Value& value) { return value.object() == node; });
}

// All the refusals come before the detach, so a false result leaves both trees as they were.
bool insertXmlNode(Machine& m, Object* parent, Object* child, Object* before) {
  Object* list = xmlChildList(parent);
  if (!list || child == before) return false;
  int steps = 0;
  // The walk starts at parent itself, which also refuses inserting a node into itself.
  for (Object* up = parent; up && steps < kMaxAncestors; up = xmlParent(up), ++steps)
    if (up == child) return false;
  if (before && xmlParent(before) != parent) return false;
  detachXmlNode(child);
  // The position is looked up after the detach, because moving a child within the same parent
  // shifts the entries. With children A, B, C, moving A before C first leaves B, C, then finds C
  // at index 1 and ends with B, A, C.
  auto at = list->elements.end();
  if (before) {
    at = std::find_if(list->elements.begin(), list->elements.end(),
                      [before](const Value& value) { return value.object() == before; });
  }
  m.charge(1);
  list->elements.insert(at, Value(child));
  setHidden(child, kParent, Value(parent));
  return true;
}

int parseXmlInto(Machine& m, Object* document, const std::string& text, bool ignoreWhite,
                 std::string* xmlDecl, std::string* docTypeDecl) {
  XmlParsed parsed = parseXml(text, ignoreWhite);
  // The existing array is emptied and refilled instead of replaced, so anything already holding it
  // sees the new children.
  Object* list = xmlChildList(document);
  if (!list) {
    list = m.newArray();
    setHidden(document, kChildren, Value(list));
  }
  // Old children lose their parent link only if it still points at this document; one that now
  // belongs elsewhere keeps its parent.
  for (const Value& child : list->elements)
    if (Object* node = xmlNode(child); node && xmlParent(node) == document)
      setHidden(node, kParent, Value::null());
  list->elements.clear();
  // Parents come before their children in the parsed list, so one pass links them all.
  std::vector<Object*> made(parsed.nodes.size(), nullptr);
  // made runs parallel to parsed.nodes, so source.parent can index it directly. Entry 0 is the
  // parser's document node, for which the caller's object stands in.
  made[0] = document;
  for (std::size_t i = 1; i < parsed.nodes.size(); ++i) {
    const XmlParsedNode& source = parsed.nodes[i];
    Object* node = source.element ? makeXmlNode(m, kXmlElementNode, Value(source.name))
                                  : makeXmlNode(m, kXmlTextNode, Value(source.value));
    if (Object* attributes = xmlAttributes(node))
      for (const auto& [name, value] : source.attributes)
        m.define(attributes, name, Value(value), 0);
    made[i] = node;
    Object* parent = made[source.parent];
    if (Object* siblings = xmlChildList(parent)) {
      m.charge(1);
      siblings->elements.push_back(Value(node));
    }
    setHidden(node, kParent, Value(parent));
  }
  // The output strings are written only when the text had such a declaration; otherwise they keep
  // their previous contents.
  if (parsed.hasXmlDecl && xmlDecl) *xmlDecl = parsed.xmlDecl;
  if (parsed.hasDocType && docTypeDecl) *docTypeDecl = parsed.docTypeDecl;
  // After a syntax error the nodes read before the fault are already linked in, so a nonzero
  // status can come with a partial tree.
  return parsed.status;
}

Object* cloneXmlNode(Machine& m, Object* node, bool deep) {
  auto copyOne = [&m](Object* source) {
    int type = xmlNodeType(source);
    Object* copy =
        makeXmlNode(m, type, type == kXmlElementNode ? xmlNodeName(source) : xmlNodeValue(source));
    Object* from = xmlAttributes(source);
    Object* to = xmlAttributes(copy);
    if (from && to) {
      // ownNames lists the newest first, so walking it backwards restores the source order:
      // attributes a, b are listed as b, a and defined again as a, b.
      std::vector<std::string> names = from->ownNames(true);
      for (auto name = names.rbegin(); name != names.rend(); ++name)
        if (Property* property = from->find(m.key(*name))) m.define(to, *name, property->value, 0);
    }
    return copy;
  };
  // The root copy keeps the null parent that initXmlNode gave it, so a clone starts out detached.
  Object* root = copyOne(node);
  if (!deep) return root;
  // Copies level by level; the allowance stops a tree that loops back on itself.
  std::vector<std::pair<Object*, Object*>> work{{node, root}};
  while (!work.empty()) {
    auto [source, copy] = work.back();
    work.pop_back();
    Object* list = xmlChildList(source);
    Object* copies = xmlChildList(copy);
    if (!list || !copies) continue;
    // Iterates over a snapshot, so the loop does not depend on the source list while new objects
    // are being made.
    std::vector<Value> children = list->elements;
    for (const Value& value : children) {
      Object* child = xmlNode(value);
      if (!child) continue;
      Object* childCopy = copyOne(child);
      copies->elements.push_back(Value(childCopy));
      setHidden(childCopy, kParent, Value(copy));
      // Taking pairs from the back does not disturb sibling order, since all the children of one
      // source are appended before another pair is taken.
      work.emplace_back(child, childCopy);
    }
  }
  return root;
}

// start writes an opening tag and pushes the node; the loop visits its children one at a time and
// writes the closing tag when they run out. Text nodes and childless named elements are finished
// inside start. An element a holding the text "x<y" comes out as <a>x&lt;y</a>.
std::string xmlNodeText(Machine& m, Object* root) {
  std::string out;
  struct Open {
    Object* node;
    std::size_t next;
  };
  std::vector<Open> open;
  auto start = [&](Object* node) {
    if (xmlNodeType(node) == kXmlTextNode) {
      Value value = xmlNodeValue(node);
      if (value.isString()) out += escapeXml(value.text());
      return;
    }
    Value name = xmlNodeName(node);
    // An element without a name writes no tags of its own, only its children.
    if (name.isString()) {
      out += '<';
      out += name.text();
      if (Object* attributes = xmlAttributes(node)) {
        std::vector<std::string> names = attributes->ownNames(true);
        for (auto key = names.rbegin(); key != names.rend(); ++key) {
          Value value = m.getMember(Value(attributes), *key);
          out += ' ';
          out += *key;
          out += "=\"";
          out += escapeXml(m.toString(value));
          out += '"';
        }
      }
      Object* list = xmlChildList(node);
      if (!list || list->elements.empty()) {
        out += " />";
        return;
      }
      out += '>';
    }
    open.push_back({node, 0});
  };
  start(root);
  GrowingText growth(m);
  while (!open.empty()) {
    growth.check(out.size());
    Object* node = open.back().node;
    // The index is advanced and copied before start runs, because start may push to open and move
    // its entries.
    std::size_t index = open.back().next++;
    Object* list = xmlChildList(node);
    if (list && index < list->elements.size()) {
      if (Object* child = xmlNode(list->elements[index])) start(child);
      continue;
    }
    open.pop_back();
    Value name = xmlNodeName(node);
    if (name.isString()) out += "</" + name.text() + ">";
  }
  m.checkText(out.size());
  return out;
}

}  // namespace avm1
