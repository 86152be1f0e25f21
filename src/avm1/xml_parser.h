// XML text to a flat tree as the script XML class reads it: elements and text nodes
// only (comments and processing instructions dropped, CDATA kept as text), the
// <?xml ...?> and <!DOCTYPE ...> declarations kept as written, and a status number
// for the first fault found. Parsing stops at that fault and keeps what came before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace avm1 {

enum XmlStatus : int {
  kXmlOk = 0,
  kXmlCdataUnterminated = -2,
  kXmlDeclarationUnterminated = -3,
  kXmlDoctypeUnterminated = -4,
  kXmlCommentUnterminated = -5,
  kXmlMalformedElement = -6,
  kXmlAttributeUnterminated = -8,
  kXmlMissingEndTag = -9,
  kXmlUnexpectedEndTag = -10,
};

struct XmlParsedNode {
  bool element = true;
  std::string name;   // elements
  std::string value;  // text nodes, entities already replaced
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order, each name once
  std::size_t parent = 0;  // index in XmlParsed::nodes; node 0 is the document
  std::vector<std::size_t> children;
};

struct XmlParsed {
  std::vector<XmlParsedNode> nodes;  // nodes[0] is the document
  int status = kXmlOk;
  bool hasXmlDecl = false, hasDocType = false;
  std::string xmlDecl, docTypeDecl;
};

// ignoreWhite drops text nodes made only of white space.
XmlParsed parseXml(std::string_view text, bool ignoreWhite);

// Replaces the five named entities and numeric character references; anything else
// that looks like an entity stays as written.
std::string unescapeXml(std::string_view text);
// The five markup characters as entities, for text nodes and attribute values.
std::string escapeXml(std::string_view text);

}  // namespace avm1
