// Command line: swfdump FILE — prints a movie's header and every tag with what the reader made of it.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "swf/error.h"
#include "swf/tags.h"
#include "tool_support.h"

namespace {

std::string hex(swf::Rgba c, bool alpha) {
  char text[16];
  if (alpha)
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  else
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

std::string matrixText(const swf::Matrix& m) {
  std::ostringstream out;
  out << "[" << m.scaleX << " " << m.rotateSkew0 << " " << m.rotateSkew1 << " " << m.scaleY << " " << m.translateX
      << " " << m.translateY << "]";
  return out.str();
}

std::string fillText(const swf::FillStyle& f, bool alpha) {
  using Kind = swf::FillStyle::Kind;
  std::ostringstream out;
  switch (f.kind) {
    case Kind::Solid: out << "solid " << hex(f.color, alpha); break;
    case Kind::LinearGradient:
    case Kind::RadialGradient:
    case Kind::FocalGradient:
      out << (f.kind == Kind::LinearGradient ? "linear" : f.kind == Kind::RadialGradient ? "radial" : "focal")
          << " gradient " << matrixText(f.matrix) << " stops";
      for (const auto& s : f.stops) out << " " << int(s.ratio) << ":" << hex(s.color, alpha);
      break;
    case Kind::Bitmap: out << "bitmap " << f.bitmapId << " type 0x" << std::hex << int(f.type) << std::dec; break;
  }
  return out.str();
}

void printStyles(const std::vector<swf::FillStyle>& fills, const std::vector<swf::LineStyle>& lines, bool alpha,
                 const char* indent) {
  for (std::size_t i = 0; i < fills.size(); ++i) std::cout << indent << "fill " << i + 1 << ": " << fillText(fills[i], alpha) << "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::cout << indent << "line " << i + 1 << ": width " << lines[i].width << " ";
    if (lines[i].fill)
      std::cout << fillText(*lines[i].fill, alpha);
    else
      std::cout << hex(lines[i].color, alpha);
    std::cout << "\n";
  }
}

void printBody(const swf::Tag& tag) {
  if (auto* sprite = std::get_if<swf::DefineSprite>(&tag.body)) {
    std::cout << "    id " << sprite->id << " frame count " << sprite->frameCount << "\n";
    for (const auto& inner : sprite->tags) {
      std::cout << "    tag " << inner.code << " " << swf::tagName(inner.code) << " length " << inner.length
                << " offset " << inner.offset << "\n";
      printBody(inner);
    }
  } else if (auto* c = std::get_if<swf::SetBackgroundColor>(&tag.body)) {
    std::cout << "    color " << hex(c->color, false) << "\n";
  } else if (auto* s = std::get_if<swf::DefineShape>(&tag.body)) {
    bool alpha = s->version >= 3;
    std::cout << "    id " << s->id << " bounds " << s->bounds.xMin << " " << s->bounds.xMax << " " << s->bounds.yMin
              << " " << s->bounds.yMax << "\n";
    printStyles(s->shape.fills, s->shape.lines, alpha, "    ");
    std::size_t edges = 0, curves = 0, changes = 0;
    for (const auto& r : s->shape.records) {
      if (r.type == swf::ShapeRecord::Type::StyleChange) {
        ++changes;
        if (r.hasNewStyles) {
          std::cout << "    new styles:\n";
          printStyles(r.newFills, r.newLines, alpha, "      ");
        }
      } else if (r.type == swf::ShapeRecord::Type::CurvedEdge) {
        ++curves;
      } else {
        ++edges;
      }
    }
    std::cout << "    records: " << changes << " style changes, " << edges << " straight edges, " << curves
              << " curves\n";
  } else if (auto* p = std::get_if<swf::PlaceObject>(&tag.body)) {
    std::cout << "    depth " << p->depth << (p->move ? " move" : "");
    if (p->characterId) std::cout << " character " << *p->characterId;
    if (p->matrix) std::cout << " matrix " << matrixText(*p->matrix);
    if (p->colorTransform) {
      const auto& t = *p->colorTransform;
      std::cout << " colors mult " << t.mult[0] << " " << t.mult[1] << " " << t.mult[2] << " " << t.mult[3] << " add "
                << t.add[0] << " " << t.add[1] << " " << t.add[2] << " " << t.add[3];
    }
    if (p->ratio) std::cout << " ratio " << *p->ratio;
    if (p->name) std::cout << " name \"" << *p->name << "\"";
    if (p->clipDepth) std::cout << " clip depth " << *p->clipDepth;
    if (p->className) std::cout << " class \"" << *p->className << "\"";
    if (p->hasClipActions) std::cout << " (clip actions skipped)";
    std::cout << "\n";
  } else if (auto* r = std::get_if<swf::RemoveObject>(&tag.body)) {
    std::cout << "    depth " << r->depth;
    if (r->characterId) std::cout << " character " << *r->characterId;
    std::cout << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: swfdump FILE\n";
    return 2;
  }
  try {
    auto bytes = tools::readFile(argv[1]);
    swf::Movie movie = swf::readMovie(bytes);
    const auto& h = movie.header;
    const char* signature = h.compression == swf::Compression::Lzma   ? "ZWS"
                            : h.compression == swf::Compression::Zlib ? "CWS"
                                                                      : "FWS";
    std::cout << signature << " version " << int(h.version) << ", file length " << h.fileLength
              << "\n";
    std::cout << "frame size " << h.frameSize.xMin << " " << h.frameSize.xMax << " " << h.frameSize.yMin << " "
              << h.frameSize.yMax << " twips (" << (h.frameSize.xMax - h.frameSize.xMin) / 20.0 << " x "
              << (h.frameSize.yMax - h.frameSize.yMin) / 20.0 << " px)\n";
    std::cout << "frame rate " << h.frameRate() << ", frame count " << h.frameCount << "\n";
    for (const auto& tag : movie.tags) {
      std::cout << "tag " << tag.code << " " << swf::tagName(tag.code) << " length " << tag.length << " offset "
                << tag.offset << "\n";
      printBody(tag);
    }
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
