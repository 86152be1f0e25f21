/*
 * Parses XML text in one forward pass into a flat list of nodes linked by index. run looks at the
 * character under pos_ and sends it to markup or characters, which advance the cursor and add
 * nodes beneath the innermost open element. Errors are not thrown: fail records a status, the
 * current step returns and the loop in run stops, keeping the nodes read so far. The escaping
 * functions at the end serve both this parser and the code that prints trees.
 */
#include "avm1/xml_parser.h"

#include "avm1/builtins.h"

namespace avm1 {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// substr throws when at lies beyond the end, so callers must keep the position within the text.
bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// The character of a reference without its & and ;, or 0 when it names none.
std::uint32_t entityCharacter(std::string_view name) {
  if (name == "amp") return '&';
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  if (name.size() < 2 || name[0] != '#') return 0;
  bool hex = name[1] == 'x' || name[1] == 'X';
  std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits at most keep code within 32 bits, in hexadecimal as well as decimal, so the loop
  // cannot overflow.
  if (digits.empty() || digits.size() > 8) return 0;
  std::uint32_t code = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    // For "#x41" this goes from 4 to 4 * 16 + 1 = 65, the letter A.
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  return code > 0 && code <= 0x10FFFF ? code : 0;
}

class Parser {
 public:
  Parser(std::string_view text, bool ignoreWhite) : text_(text), ignoreWhite_(ignoreWhite) {
    // Node 0 is the document and stays at the bottom of open_, so open_.back() is valid
    // throughout.
    out_.nodes.emplace_back();
    open_.push_back(0);
  }

  XmlParsed run() {
    while (pos_ < text_.size() && out_.status == kXmlOk) {
      if (text_[pos_] == '<')
        markup();
      else
        characters();
    }
    if (out_.status == kXmlOk && open_.size() > 1) out_.status = kXmlMissingEndTag;
    // The result is moved out, so a parser object can run only once.
    return std::move(out_);
  }

 private:
  void fail(int status) { out_.status = status; }

  // The parent is whatever is on top of open_ at the time of the call. Links are indexes because
  // the node vector may reallocate as it grows.
  std::size_t add(XmlParsedNode node) {
    std::size_t index = out_.nodes.size();
    node.parent = open_.back();
    out_.nodes.push_back(std::move(node));
    out_.nodes[open_.back()].children.push_back(index);
    return index;
  }

  void addText(std::string value) {
    // The blank test covers CDATA content too. Each run becomes its own node: "a<!--b-->c" gives
    // two text nodes, "a" and "c".
    if (ignoreWhite_) {
      bool blank = true;
      for (char c : value) blank = blank && isSpace(c);
      if (blank) return;
    }
    XmlParsedNode node;
    node.element = false;
    node.value = std::move(value);
    add(std::move(node));
  }

  void characters() {
    std::size_t end = text_.find('<', pos_);
    if (end == std::string_view::npos) end = text_.size();
    addText(unescapeXml(text_.substr(pos_, end - pos_)));
    pos_ = end;
  }

  // Everything from pos_ up to and including `terminator`, or a fault.
  bool skipPast(std::string_view terminator, int status, std::string* written) {
    std::size_t end = text_.find(terminator, pos_);
    if (end == std::string_view::npos) {
      fail(status);
      return false;
    }
    end += terminator.size();
    if (written) *written = std::string(text_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }

  void markup() {
    // The longer openings must be tested first, since "<!" would also match comments and CDATA.
    if (startsWith(text_, pos_, "<!--")) {
      skipPast("-->", kXmlCommentUnterminated, nullptr);
    } else if (startsWith(text_, pos_, "<![CDATA[")) {
      std::size_t begin = pos_ + 9;
      std::size_t end = text_.find("]]>", begin);
      if (end == std::string_view::npos) return fail(kXmlCdataUnterminated);
      // CDATA content is taken literally: "&amp;" stays five characters here, while characters
      // would decode it.
      addText(std::string(text_.substr(begin, end - begin)));
      pos_ = end + 3;
    } else if (startsWith(text_, pos_, "<!")) {
      std::string written;
      if (!skipPast(">", kXmlDoctypeUnterminated, &written)) return;
      out_.docTypeDecl = std::move(written);
      out_.hasDocType = true;
    } else if (startsWith(text_, pos_, "<?")) {
      // The character after "<?xml" has to end the word, so "<?xml-stylesheet ...?>" is skipped
      // like other processing instructions. Several declarations are joined together, whereas a
      // later doctype replaces an earlier one.
      bool declaration =
          startsWith(text_, pos_, "<?xml") &&
          (pos_ + 5 >= text_.size() || isSpace(text_[pos_ + 5]) || text_[pos_ + 5] == '?');
      std::string written;
      if (!skipPast("?>", kXmlDeclarationUnterminated, &written)) return;
      if (declaration) {
        out_.xmlDecl += written;
        out_.hasXmlDecl = true;
      }
    } else if (startsWith(text_, pos_, "</")) {
      endTag();
    } else {
      startTag();
    }
  }

  // Stops at a delimiter without consuming it. An empty result means no name was there, which
  // startTag reports as a malformed element.
  std::string name() {
    std::size_t begin = pos_;
    while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != '/' &&
           text_[pos_] != '>' && text_[pos_] != '=' && text_[pos_] != '<')
      ++pos_;
    return std::string(text_.substr(begin, pos_ - begin));
  }

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  void endTag() {
    pos_ += 2;
    std::string closing = name();
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '>') return fail(kXmlMalformedElement);
    ++pos_;
    // Only the document is open here, so there is no element to close.
    if (open_.size() == 1) return fail(kXmlUnexpectedEndTag);
    // The comparison is case sensitive and looks only at the innermost element: in "<a><b></a>"
    // the open element is b, so its end tag is reported missing.
    if (out_.nodes[open_.back()].name != closing) return fail(kXmlMissingEndTag);
    open_.pop_back();
  }

  void startTag() {
    ++pos_;
    XmlParsedNode node;
    node.name = name();
    if (node.name.empty()) return fail(kXmlMalformedElement);
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size()) return fail(kXmlMalformedElement);
      if (text_[pos_] == '>') {
        ++pos_;
        // add runs before the push, so the element is attached to the enclosing one and only then
        // becomes the parent of what follows. A self-closing element is added but never pushed.
        open_.push_back(add(std::move(node)));
        return;
      }
      if (startsWith(text_, pos_, "/>")) {
        pos_ += 2;
        add(std::move(node));
        return;
      }
      std::string attribute = name();
      if (attribute.empty()) return fail(kXmlMalformedElement);
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '=') return fail(kXmlMalformedElement);
      ++pos_;
      skipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
        return fail(kXmlMalformedElement);
      char quote = text_[pos_++];
      // Only the same quote character ends the value, so it may contain the other quote, '<' or
      // '>'.
      std::size_t end = text_.find(quote, pos_);
      if (end == std::string_view::npos) return fail(kXmlAttributeUnterminated);
      std::string value = unescapeXml(text_.substr(pos_, end - pos_));
      pos_ = end + 1;
      bool replaced = false;
      // A repeated attribute keeps its first position but takes the last value: a="1" b="2" a="3"
      // gives a="3", b="2".
      for (auto& [existing, old] : node.attributes) {
        if (existing == attribute) {
          old = value;
          replaced = true;
        }
      }
      if (!replaced) node.attributes.emplace_back(std::move(attribute), std::move(value));
    }
  }

  std::string_view text_;
  bool ignoreWhite_;
  std::size_t pos_ = 0;
  XmlParsed out_;
  std::vector<std::size_t> open_;  // the elements not yet closed, the document first
};

}  // namespace

XmlParsed parseXml(std::string_view text, bool ignoreWhite) {
  return Parser(text, ignoreWhite).run();
}

// Replaces the references entityCharacter knows and copies everything else unchanged, so "&nbsp;"
// stays as written.
std::string unescapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // Names are short: looking no further keeps this linear on text full of '&'.
      std::size_t end = text.find_first_of("&;", i + 1);
      // Meeting another '&' first means this one starts no reference: in "a & b &amp; c" the first
      // '&' is kept and the second is decoded.
      if (end != std::string_view::npos && text[end] == ';' && end - i <= 12) {
        if (std::uint32_t code = entityCharacter(text.substr(i + 1, end - i - 1))) {
          out += fromCodePoint(code);
          // Leaves i on the semicolon; the loop's increment then steps past it.
          i = end;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

// Escapes both kinds of quote as well, so the result fits in element text and in quoted attribute
// values. unescapeXml turns all five references back.
std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace avm1
