// XMLNode and XML: the node tree a movie builds or parses, and the document with its
// declarations, status and (always failing, for a local movie) loading.
#include "avm1/builtins.h"
#include "avm1/builtins_loading.h"
#include "avm1/xml_node.h"

namespace avm1 {
namespace {

// Script sees an absent node or list as null, not undefined.
Value orNull(Object* node) { return node ? Value(node) : Value::null(); }

// The node's position among its parent's children, or -1.
long siblingIndex(Object* node, Object*& list) {
  // A node without a parent leaves `list` null and gives -1. Callers may use `list` only when the
  // result is 0 or more.
  Object* parent = xmlParent(node);
  list = parent ? xmlChildList(parent) : nullptr;
  if (!list) return -1;
  // Entries are matched by object identity, so equal-looking siblings stay distinct. The scan is
  // linear, so stepping through n siblings by nextSibling costs on the order of n squared
  // comparisons.
  for (std::size_t i = 0; i < list->elements.size(); ++i)
    if (list->elements[i].object() == node) return static_cast<long>(i);
  return -1;
}

Value sibling(Object* node, int step) {
  Object* list = nullptr;
  long index = node ? siblingIndex(node, list) : -1;
  if (index < 0) return Value::null();
  // With three children, index 2 and step 1 give 3, which is past the end; index 0 and step -1
  // give -1. Both yield null. The sign is tested before the cast, since -1 as size_t would be a
  // huge number.
  long other = index + step;
  if (other < 0 || static_cast<std::size_t>(other) >= list->elements.size()) return Value::null();
  return orNull(xmlNode(list->elements[static_cast<std::size_t>(other)]));
}

// The namespace that `prefix` stands for at this node ("" for the default one).
Value namespaceFor(Machine& m, Object* node, const std::string& prefix) {
  // Prefix "a" looks for the attribute "xmlns:a", and an empty prefix looks for plain "xmlns".
  std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  int steps = 0;
  // The walk goes from the node up towards the root, so the nearest declaration wins over outer
  // ones. The step limit makes the loop end even if the parent chain were to form a ring.
  for (Object* up = node; up && steps < 100000; up = xmlParent(up), ++steps) {
    Object* attributes = xmlAttributes(up);
    // Presence is tested rather than the value, so a declaration with an empty value also ends the
    // search and returns "" instead of falling through to an ancestor.
    if (attributes && m.hasProperty(attributes, attribute))
      return Value(m.toString(m.getMember(Value(attributes), attribute)));
  }
  return Value::null();
}

// Wraps plain functions as an accessor that first resolves `this` to its node. On an object that
// is no node, reading gives undefined and writing does nothing, so `read` and `write` can rely on
// a non-null node.
void defineNodeGetter(Machine& m, Object* prototype, std::string_view name,
                      Value (*read)(Machine&, Object*),
                      void (*write)(Machine&, Object*, const Value&) = nullptr) {
  NativeFunction setter;
  if (write) {
    // The function pointer is captured by value because the accessor runs long after this call has
    // returned.
    setter = [write](Machine& m, const CallInfo& c) -> Value {
      if (Object* node = xmlNode(c.thisValue)) write(m, node, c.argument(0));
      return Value();
    };
  }
  defineGetter(
      m, prototype, name,
      [read](Machine& m, const CallInfo& c) -> Value {
        Object* node = xmlNode(c.thisValue);
        return node ? read(m, node) : Value();
      },
      setter);
}

void installXmlNode(Machine& m, Object* prototype) {
  defineNodeGetter(m, prototype, "nodeType",
                   [](Machine&, Object* n) { return Value(xmlNodeType(n)); });
  defineNodeGetter(
      m, prototype, "nodeName", [](Machine&, Object* n) { return xmlNodeName(n); },
      [](Machine& m, Object* n, const Value& v) {
        // Null and undefined are stored as null instead of being turned into text. An element
        // whose name is null is what toString takes for a document.
        setXmlNodeName(n, v.isNullish() ? Value::null() : Value(m.toString(v)));
      });
  defineNodeGetter(
      m, prototype, "nodeValue", [](Machine&, Object* n) { return xmlNodeValue(n); },
      [](Machine& m, Object* n, const Value& v) {
        setXmlNodeValue(n, v.isNullish() ? Value::null() : Value(m.toString(v)));
      });
  defineNodeGetter(
      m, prototype, "attributes", [](Machine&, Object* n) { return orNull(xmlAttributes(n)); },
      [](Machine&, Object* n, const Value& v) {
        // A value that is not an object is ignored and the node keeps its present attributes.
        if (Object* attributes = v.object()) setXmlAttributes(n, attributes);
      });
  defineNodeGetter(m, prototype, "childNodes",
                   [](Machine&, Object* n) { return orNull(xmlChildList(n)); });
  defineNodeGetter(m, prototype, "parentNode",
                   [](Machine&, Object* n) { return orNull(xmlParent(n)); });
  defineNodeGetter(m, prototype, "firstChild",
                   [](Machine&, Object* n) { return orNull(xmlChild(n, 0)); });
  defineNodeGetter(m, prototype, "lastChild", [](Machine&, Object* n) {
    Object* list = xmlChildList(n);
    // The emptiness test must come first, as back() on an empty list is undefined behaviour.
    return list && !list->elements.empty() ? orNull(xmlNode(list->elements.back())) : Value::null();
  });
  defineNodeGetter(m, prototype, "nextSibling", [](Machine&, Object* n) { return sibling(n, 1); });
  defineNodeGetter(m, prototype, "previousSibling",
                   [](Machine&, Object* n) { return sibling(n, -1); });
  defineNodeGetter(m, prototype, "localName", [](Machine&, Object* n) {
    Value name = xmlNodeName(n);
    if (!name.isString()) return name;
    std::size_t colon = name.text().find(':');
    // The split is at the first colon: "a:b" gives "b", "a:b:c" gives "b:c", and "b" is returned
    // whole. A name that is not a string, such as null, has already been returned unchanged.
    return colon == std::string::npos ? name : Value(name.text().substr(colon + 1));
  });
  defineNodeGetter(m, prototype, "prefix", [](Machine&, Object* n) {
    Value name = xmlNodeName(n);
    if (!name.isString()) return name;
    std::size_t colon = name.text().find(':');
    // A name without a colon has the prefix "", not null; "a:b" gives "a".
    return Value(colon == std::string::npos ? std::string() : name.text().substr(0, colon));
  });
  defineNodeGetter(m, prototype, "namespaceURI", [](Machine& m, Object* n) {
    Value name = xmlNodeName(n);
    if (!name.isString()) return name;
    std::size_t colon = name.text().find(':');
    // For "a:b" this looks up "xmlns:a"; a name without a colon passes "" and so gets the default
    // namespace.
    return namespaceFor(m, n,
                        colon == std::string::npos ? std::string() : name.text().substr(0, colon));
  });

  m.defineMethod(prototype, "appendChild", [](Machine& m, const CallInfo& c) -> Value {
    Object* node = xmlNode(c.thisValue);
    Object* child = xmlNode(c.argument(0));
    // The null last argument means there is no sibling to insert in front of.
    if (node && child) insertXmlNode(m, node, child, nullptr);
    return Value();
  });
  m.defineMethod(prototype, "insertBefore", [](Machine& m, const CallInfo& c) -> Value {
    Object* node = xmlNode(c.thisValue);
    Object* child = xmlNode(c.argument(0));
    Object* before = xmlNode(c.argument(1));
    // `before` has to be a node too. Letting null through would turn the call into the one
    // appendChild makes.
    if (node && child && before) insertXmlNode(m, node, child, before);
    return Value();
  });
  m.defineMethod(prototype, "removeNode", [](Machine&, const CallInfo& c) -> Value {
    if (Object* node = xmlNode(c.thisValue)) detachXmlNode(node);
    return Value();
  });
  m.defineMethod(prototype, "cloneNode", [](Machine& m, const CallInfo& c) -> Value {
    Object* node = xmlNode(c.thisValue);
    return node ? Value(cloneXmlNode(m, node, m.toBoolean(c.argument(0)))) : Value();
  });
  m.defineMethod(prototype, "hasChildNodes", [](Machine&, const CallInfo& c) -> Value {
    Object* node = xmlNode(c.thisValue);
    return Value(node && xmlChild(node, 0) != nullptr);
  });
  m.defineMethod(prototype, "toString", [](Machine& m, const CallInfo& c) -> Value {
    Object* node = xmlNode(c.thisValue);
    if (!node) return Value("[object Object]");
    std::string out;
    // A document prints its declarations first; they are the XML object's own properties.
    if (xmlNodeType(node) == kXmlElementNode && xmlNodeName(node).isNull()) {
      // The order matters, since an XML declaration has to stand at the very start of the text.
      for (const char* declaration : {"xmlDecl", "docTypeDecl"}) {
        Value text = m.getMember(c.thisValue, declaration);
        if (!text.isNullish()) out += m.toString(text);
      }
    }
    return Value(out + xmlNodeText(m, node));
  });
  m.defineMethod(prototype, "getNamespaceForPrefix", [](Machine& m, const CallInfo& c) -> Value {
    Object* node = xmlNode(c.thisValue);
    return node ? namespaceFor(m, node, m.toString(c.argument(0))) : Value();
  });
  // The reverse of namespaceFor: it climbs the same way and returns the prefix of the first match,
  // "" when that is the default namespace, or null when no declaration matches.
  m.defineMethod(prototype, "getPrefixForNamespace", [](Machine& m, const CallInfo& c) -> Value {
    Object* node = xmlNode(c.thisValue);
    if (!node) return Value();
    std::string uri = m.toString(c.argument(0));
    int steps = 0;
    for (Object* up = node; up && steps < 100000; up = xmlParent(up), ++steps) {
      Object* attributes = xmlAttributes(up);
      if (!attributes) continue;
      for (const std::string& name : attributes->ownNames(true)) {
        // rfind with position 0 tests only whether the name starts with "xmlns". A name like
        // "xmlnsfoo" passes here but meets neither return below.
        if (name.rfind("xmlns", 0) != 0 || m.toString(m.getMember(Value(attributes), name)) != uri)
          continue;
        if (name == "xmlns") return Value("");
        // "xmlns:a" has 7 characters and gives "a"; a bare "xmlns:" has 6 and is skipped.
        if (name.size() > 6 && name[5] == ':') return Value(name.substr(6));
      }
    }
    return Value::null();
  });
}

// Declarations the text lacks leave the document's earlier ones as they were.
void parseInto(Machine& m, const Value& document, const std::string& text) {
  Object* node = xmlNode(document);
  if (!node) return;
  // Read afresh for each parse, so a movie must set it before parsing. Until it does, the lookup
  // finds the false that installXml puts on the prototype.
  bool ignoreWhite = m.toBoolean(m.getMember(document, "ignoreWhite"));
  std::string xmlDecl, docTypeDecl;
  int status = parseXmlInto(m, node, text, ignoreWhite, &xmlDecl, &docTypeDecl);
  if (!xmlDecl.empty()) m.setMember(document, "xmlDecl", Value(xmlDecl));
  if (!docTypeDecl.empty()) m.setMember(document, "docTypeDecl", Value(docTypeDecl));
  // Written after every parse, unlike the declarations, so it never keeps the result of an earlier
  // text.
  m.setMember(document, "status", Value(status));
}

void installXml(Machine& m, Object* xmlPrototype) {
  m.defineMethod(xmlPrototype, "parseXML", [](Machine& m, const CallInfo& c) -> Value {
    parseInto(m, c.thisValue, m.toString(c.argument(0)));
    return Value();
  });
  m.defineMethod(xmlPrototype, "createElement", [](Machine& m, const CallInfo& c) -> Value {
    // `this` is not consulted, so the new node is not placed in the document here; the movie does
    // that with appendChild or insertBefore.
    return Value(makeXmlNode(m, kXmlElementNode, c.argument(0)));
  });
  m.defineMethod(xmlPrototype, "createTextNode", [](Machine& m, const CallInfo& c) -> Value {
    return Value(makeXmlNode(m, kXmlTextNode, c.argument(0)));
  });
  installLoadingMethods(m, xmlPrototype, "XML");
  // What arrives is parsed, then onLoad says whether anything did.
  m.defineMethod(xmlPrototype, "onData", [](Machine& m, const CallInfo& c) -> Value {
    Value source = c.argument(0);
    // Only undefined counts as a failed load. An empty string is still parsed and reported as
    // true.
    if (source.isUndefined()) {
      m.callMember(c.thisValue, "onLoad", std::vector<Value>{Value(false)});
      return Value();
    }
    parseInto(m, c.thisValue, m.toString(source));
    // The tree, status and `loaded` are all set before onLoad runs, so the handler can use them.
    // Its argument true means that text arrived, not that it was well formed; that is told by
    // `status`.
    m.setMember(c.thisValue, "loaded", Value(true));
    m.callMember(c.thisValue, "onLoad", std::vector<Value>{Value(true)});
    return Value();
  });
  // An empty default that a movie replaces with its own handler.
  m.defineMethod(xmlPrototype, "onLoad",
                 [](Machine&, const CallInfo&) -> Value { return Value(); });
  // Being on the prototype, these are shared defaults: assigning to one document leaves the others
  // alone. DontEnum keeps them out of for..in loops.
  m.define(xmlPrototype, "ignoreWhite", Value(false), DontEnum);
  m.define(xmlPrototype, "contentType", Value("application/x-www-form-urlencoded"), DontEnum);
}

}  // namespace

void installXmlBuiltins(Machine& m) {
  Object* nodePrototype = m.newObject();
  defineClass(m, "XMLNode", nodePrototype, [](Machine& m, const CallInfo& c) -> Value {
    Object* object = c.thisValue.object();
    if (!c.construct || !object) return Value();
    // Anything but the text type, including a missing argument, becomes an element.
    int type =
        argumentInteger(m, c, 0, kXmlElementNode) == kXmlTextNode ? kXmlTextNode : kXmlElementNode;
    initXmlNode(m, object, type, c.argument(1));
    return Value();
  });
  installXmlNode(m, nodePrototype);

  // Inheriting from the node prototype gives a document all the node accessors and methods without
  // installing them twice.
  Object* xmlPrototype = m.newObject(nodePrototype);
  defineClass(m, "XML", xmlPrototype, [](Machine& m, const CallInfo& c) -> Value {
    Object* object = c.thisValue.object();
    if (!c.construct || !object) return Value();
    // A document is an element with a null name. This has to precede parseInto, which returns at
    // once for an object that is not yet a node.
    initXmlNode(m, object, kXmlElementNode, Value::null());
    if (!c.argument(0).isNullish()) parseInto(m, c.thisValue, m.toString(c.argument(0)));
    return Value();
  });
  installXml(m, xmlPrototype);
}

}  // namespace avm1
