// The tree behind XMLNode and XML: each node is a script object whose type, name, value,
// parent, attributes and child list live in hidden properties (so the collector follows
// them like any other reference). Every walk is bounded, since a movie may still reach
// the hidden properties and tie a node into a loop.
#pragma once

#include <string>

#include "avm1/machine.h"

namespace avm1 {

constexpr int kXmlElementNode = 1;
constexpr int kXmlTextNode = 3;

// The node behind a value, or nullptr when it is not one.
Object* xmlNode(const Value& value);
Object* makeXmlNode(Machine& machine, int type, const Value& nameOrValue);
// Makes `object` (fresh from a constructor) into a node.
void initXmlNode(Machine& machine, Object* object, int type, const Value& nameOrValue);

int xmlNodeType(Object* node);
Value xmlNodeName(Object* node);   // a string, or null
Value xmlNodeValue(Object* node);  // a string, or null
void setXmlNodeName(Object* node, const Value& name);
void setXmlNodeValue(Object* node, const Value& value);
Object* xmlParent(Object* node);     // nullptr at the top
Object* xmlChildList(Object* node);  // the array that childNodes shows
Object* xmlAttributes(Object* node);
void setXmlAttributes(Object* node, Object* attributes);
Object* xmlChild(Object* node, std::size_t index);  // nullptr past the end or for a stray value

// Takes the node out of its parent's list.
void detachXmlNode(Object* node);
// Puts `child` into `parent`'s list before `before` (at the end when nullptr). Refused
// (false) when `child` is `parent` or one of its ancestors, or `before` is not a child.
bool insertXmlNode(Machine& machine, Object* parent, Object* child, Object* before);
// Replaces a document's children with a parsed text; returns the status number.
int parseXmlInto(Machine& machine, Object* document, const std::string& text, bool ignoreWhite,
                 std::string* xmlDecl, std::string* docTypeDecl);
Object* cloneXmlNode(Machine& machine, Object* node, bool deep);
// The markup of the node and everything under it.
std::string xmlNodeText(Machine& machine, Object* node);

}  // namespace avm1
