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

const char* imageKind(const std::vector<std::uint8_t>& d) {
  if (d.size() >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return "PNG";
  if (d.size() >= 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F') return "GIF";
  if (d.size() >= 2 && ((d[0] == 0xFF && d[1] == 0xD8) || (d[0] == 0xFF && d[1] == 0xD9))) return "JPEG";
  return "unknown";
}

std::string filterText(const swf::Filter& f) {
  using T = swf::Filter::Type;
  static const char* names[] = {"drop shadow", "blur",        "glow",         "bevel",
                                "gradient glow", "convolution", "colour matrix", "gradient bevel"};
  std::ostringstream out;
  out << names[static_cast<int>(f.type)];
  if (f.type == T::ColorMatrix) {
    for (float v : f.matrix) out << " " << v;
    return out.str();
  }
  if (f.type == T::Convolution) {
    out << " " << f.matrixX << "x" << f.matrixY << " divisor " << f.divisor << " bias " << f.bias << " values";
    for (float v : f.matrix) out << " " << v;
    out << " default " << hex(f.defaultColor, true) << (f.clamp ? " clamp" : "") << (f.preserveAlpha ? " preserve alpha" : "");
    return out.str();
  }
  out << " blur " << f.blurX << " x " << f.blurY << " passes " << f.passes;
  if (f.type == T::Blur) return out.str();
  if (f.type == T::DropShadow || f.type == T::Bevel || f.type == T::GradientGlow || f.type == T::GradientBevel)
    out << " angle " << f.angle << " distance " << f.distance;
  out << " strength " << f.strength;
  if (f.type == T::DropShadow || f.type == T::Glow || f.type == T::Bevel) out << " colour " << hex(f.color, true);
  if (f.type == T::Bevel) out << " highlight " << hex(f.highlight, true);
  for (const auto& s : f.gradient) out << " " << int(s.ratio) << ":" << hex(s.color, true);
  out << (f.inner ? " inner" : "") << (f.knockout ? " knockout" : "") << (f.compositeSource ? "" : " no source")
      << (f.onTop ? " on top" : "");
  return out.str();
}

std::string morphFillText(const swf::MorphFillStyle& f) {
  using Kind = swf::FillStyle::Kind;
  std::ostringstream out;
  switch (f.kind) {
    case Kind::Solid: out << "solid " << hex(f.startColor, true) << " -> " << hex(f.endColor, true); break;
    case Kind::Bitmap: out << "bitmap " << f.bitmapId << " type 0x" << std::hex << int(f.type) << std::dec; break;
    default:
      out << "gradient type 0x" << std::hex << int(f.type) << std::dec << " " << matrixText(f.startMatrix) << " -> "
          << matrixText(f.endMatrix) << " spread " << int(f.spreadMode) << " interpolation "
          << int(f.interpolationMode) << " stops";
      for (const auto& s : f.stops)
        out << " " << int(s.startRatio) << ":" << hex(s.startColor, true) << "->" << int(s.endRatio) << ":"
            << hex(s.endColor, true);
      if (f.kind == Kind::FocalGradient) out << " focal " << f.startFocalPoint << " -> " << f.endFocalPoint;
  }
  return out.str();
}

std::string recordsText(const std::vector<swf::ShapeRecord>& records) {
  std::size_t edges = 0, curves = 0, changes = 0;
  for (const auto& r : records) {
    if (r.type == swf::ShapeRecord::Type::StyleChange)
      ++changes;
    else if (r.type == swf::ShapeRecord::Type::CurvedEdge)
      ++curves;
    else
      ++edges;
  }
  return std::to_string(changes) + " style changes, " + std::to_string(edges) + " straight edges, " +
         std::to_string(curves) + " curves";
}

std::string rectText(const swf::Rect& r) {
  return std::to_string(r.xMin) + " " + std::to_string(r.xMax) + " " + std::to_string(r.yMin) + " " +
         std::to_string(r.yMax);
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
    if (p->hasImage) std::cout << " image";
    if (p->blendMode) std::cout << " blend " << int(*p->blendMode);
    if (p->cacheAsBitmap) std::cout << " cache as bitmap " << int(*p->cacheAsBitmap);
    if (p->visible) std::cout << " visible " << *p->visible;
    if (p->backgroundColor) std::cout << " background " << hex(*p->backgroundColor, true);
    std::cout << "\n";
    for (const auto& f : p->filters) std::cout << "      filter " << filterText(f) << "\n";
    if (p->hasClipActions) std::cout << "      clip events 0x" << std::hex << p->allClipEvents << std::dec << "\n";
    for (const auto& a : p->clipActions) {
      std::cout << "      on events 0x" << std::hex << a.events << std::dec;
      if (a.events & swf::clip_event::KeyPress) std::cout << " key " << int(a.keyCode);
      std::cout << ": " << a.actions.size() << " action bytes\n";
    }
  } else if (auto* m = std::get_if<swf::DefineMorphShape>(&tag.body)) {
    std::cout << "    id " << m->id << " bounds " << rectText(m->startBounds) << " -> " << rectText(m->endBounds) << "\n";
    if (m->version >= 2)
      std::cout << "    edge bounds " << rectText(m->startEdgeBounds) << " -> " << rectText(m->endEdgeBounds)
                << (m->usesScalingStrokes ? " scaling strokes" : "")
                << (m->usesNonScalingStrokes ? " non-scaling strokes" : "") << "\n";
    for (std::size_t i = 0; i < m->fills.size(); ++i)
      std::cout << "    fill " << i + 1 << ": " << morphFillText(m->fills[i]) << "\n";
    for (std::size_t i = 0; i < m->lines.size(); ++i) {
      const auto& l = m->lines[i];
      std::cout << "    line " << i + 1 << ": width " << l.startWidth << " -> " << l.endWidth << " ";
      if (l.fill)
        std::cout << morphFillText(*l.fill);
      else
        std::cout << hex(l.startColor, true) << " -> " << hex(l.endColor, true);
      std::cout << " caps " << int(l.startCap) << "/" << int(l.endCap) << " join " << int(l.join) << "\n";
    }
    std::cout << "    start: " << recordsText(m->startEdges) << "\n    end: " << recordsText(m->endEdges) << "\n";
  } else if (auto* label = std::get_if<swf::FrameLabel>(&tag.body)) {
    std::cout << "    \"" << label->name << "\"" << (label->anchor ? " (anchor)" : "") << "\n";
  } else if (auto* a = std::get_if<swf::FileAttributes>(&tag.body)) {
    std::cout << "    flags 0x" << std::hex << a->flags << std::dec << (a->actionScript3 ? " ActionScript 3" : "")
              << (a->hasMetadata ? " metadata" : "") << (a->useNetwork ? " network" : "")
              << (a->useDirectBlit ? " direct blit" : "") << (a->useGpu ? " GPU" : "") << "\n";
  } else if (auto* g = std::get_if<swf::DefineScalingGrid>(&tag.body)) {
    std::cout << "    character " << g->characterId << " splitter " << rectText(g->splitter) << "\n";
  } else if (auto* d = std::get_if<swf::DefineSceneAndFrameLabelData>(&tag.body)) {
    for (const auto& sc : d->scenes) std::cout << "    scene \"" << sc.name << "\" at frame " << sc.frameOffset << "\n";
    for (const auto& l : d->labels) std::cout << "    label \"" << l.name << "\" at frame " << l.frame << "\n";
  } else if (auto* j = std::get_if<swf::DefineBitsJpeg>(&tag.body)) {
    std::cout << "    id " << j->id << " image " << j->imageData.size() << " bytes (" << imageKind(j->imageData) << ")";
    if (j->version >= 3) std::cout << " alpha " << j->alphaData.size() << " bytes";
    if (j->version == 4) std::cout << " deblocking " << j->deblocking;
    std::cout << "\n";
  } else if (auto* t = std::get_if<swf::JpegTables>(&tag.body)) {
    std::cout << "    " << t->data.size() << " bytes\n";
  } else if (auto* b = std::get_if<swf::DefineBitsLossless>(&tag.body)) {
    std::cout << "    id " << b->id << " format " << int(b->format) << " " << b->width << " x " << b->height;
    if (b->format == 3) std::cout << " colours " << b->colorTableSize;
    std::cout << " data " << b->zlibData.size() << " bytes\n";
  } else if (auto* f = std::get_if<swf::DefineFont>(&tag.body)) {
    std::cout << "    id " << f->id << " \"" << f->name << "\" glyphs " << f->glyphs.size() << " codes "
              << f->codes.size() << (f->bold ? " bold" : "") << (f->italic ? " italic" : "")
              << (f->wideCodes ? " wide" : "") << " language " << int(f->languageCode) << "\n";
    std::size_t records = 0;
    for (const auto& g : f->glyphs) records += g.size();
    std::cout << "    glyph records " << records << ", characters \"";
    for (std::size_t i = 0; i < f->codes.size() && i < 40; ++i)
      std::cout << (f->codes[i] >= 32 && f->codes[i] < 127 ? static_cast<char>(f->codes[i]) : '?');
    std::cout << "\"\n";
    if (f->layout)
      std::cout << "    layout ascent " << f->layout->ascent << " descent " << f->layout->descent << " leading "
                << f->layout->leading << " advances " << f->layout->advances.size() << " kerning pairs "
                << f->layout->kerning.size() << "\n";
  } else if (auto* fi = std::get_if<swf::DefineFontInfo>(&tag.body)) {
    std::cout << "    font " << fi->fontId << " \"" << fi->name << "\" codes " << fi->codes.size()
              << (fi->bold ? " bold" : "") << (fi->italic ? " italic" : "") << "\n";
  } else if (auto* z = std::get_if<swf::DefineFontAlignZones>(&tag.body)) {
    std::cout << "    font " << z->fontId << " thickness " << int(z->thickness) << " zones " << z->zones.size() << "\n";
  } else if (auto* n = std::get_if<swf::DefineFontName>(&tag.body)) {
    std::cout << "    font " << n->fontId << " \"" << n->name << "\" copyright \"" << n->copyright << "\"\n";
  } else if (auto* tx = std::get_if<swf::DefineText>(&tag.body)) {
    std::cout << "    id " << tx->id << " bounds " << rectText(tx->bounds) << " matrix " << matrixText(tx->matrix) << "\n";
    for (const auto& r : tx->records) {
      std::cout << "    run";
      if (r.fontId) std::cout << " font " << *r.fontId << " height " << r.height.value_or(0);
      if (r.color) std::cout << " colour " << hex(*r.color, true);
      if (r.xOffset) std::cout << " x " << *r.xOffset;
      if (r.yOffset) std::cout << " y " << *r.yOffset;
      std::cout << " glyphs";
      for (const auto& g : r.glyphs) std::cout << " " << g.index << "/" << g.advance;
      std::cout << "\n";
    }
  } else if (auto* e = std::get_if<swf::DefineEditText>(&tag.body)) {
    std::cout << "    id " << e->id << " bounds " << rectText(e->bounds);
    if (e->fontId) std::cout << " font " << *e->fontId;
    if (e->fontClass) std::cout << " font class \"" << *e->fontClass << "\"";
    if (e->fontHeight) std::cout << " height " << *e->fontHeight;
    if (e->color) std::cout << " colour " << hex(*e->color, true);
    if (e->maxLength) std::cout << " max length " << *e->maxLength;
    std::cout << (e->wordWrap ? " word-wrap" : "") << (e->multiline ? " multiline" : "")
              << (e->password ? " password" : "") << (e->readOnly ? " read-only" : "")
              << (e->autoSize ? " auto-size" : "") << (e->noSelect ? " no-select" : "") << (e->border ? " border" : "")
              << (e->wasStatic ? " was-static" : "") << (e->html ? " html" : "")
              << (e->useOutlines ? " outlines" : "") << "\n";
    if (e->layout)
      std::cout << "    align " << int(e->layout->align) << " margins " << e->layout->leftMargin << " "
                << e->layout->rightMargin << " indent " << e->layout->indent << " leading " << e->layout->leading
                << "\n";
    std::cout << "    variable \"" << e->variableName << "\"";
    if (e->initialText) std::cout << " text \"" << *e->initialText << "\"";
    std::cout << "\n";
  } else if (auto* bt = std::get_if<swf::DefineButton>(&tag.body)) {
    std::cout << "    id " << bt->id << (bt->trackAsMenu ? " track as menu" : "") << "\n";
    for (const auto& r : bt->records) {
      std::cout << "    record character " << r.characterId << " depth " << r.depth << " states"
                << (r.up ? " up" : "") << (r.over ? " over" : "") << (r.down ? " down" : "")
                << (r.hitTest ? " hit" : "") << " matrix " << matrixText(r.matrix);
      if (r.blendMode) std::cout << " blend " << int(*r.blendMode);
      std::cout << "\n";
      for (const auto& f : r.filters) std::cout << "      filter " << filterText(f) << "\n";
    }
    for (const auto& a : bt->actions)
      std::cout << "    on 0x" << std::hex << a.conditions << std::dec << " key " << int(a.keyCode) << ": "
                << a.actions.size() << " action bytes\n";
  } else if (auto* cx = std::get_if<swf::DefineButtonCxform>(&tag.body)) {
    std::cout << "    button " << cx->buttonId << "\n";
    for (const auto& t : cx->colorTransforms)
      std::cout << "    mult " << t.mult[0] << " " << t.mult[1] << " " << t.mult[2] << " add " << t.add[0] << " "
                << t.add[1] << " " << t.add[2] << "\n";
  } else if (auto* bs = std::get_if<swf::DefineButtonSound>(&tag.body)) {
    std::cout << "    button " << bs->buttonId << " sounds";
    for (const auto& s : bs->sounds) std::cout << " " << s.soundId;
    std::cout << "\n";
  } else if (auto* da = std::get_if<swf::DoAction>(&tag.body)) {
    std::cout << "    " << da->actions.size() << " action bytes\n";
  } else if (auto* di = std::get_if<swf::DoInitAction>(&tag.body)) {
    std::cout << "    sprite " << di->spriteId << ": " << di->actions.size() << " action bytes\n";
  } else if (auto* ex = std::get_if<swf::ExportAssets>(&tag.body)) {
    for (const auto& a : ex->assets) std::cout << "    " << a.characterId << " as \"" << a.name << "\"\n";
  } else if (auto* im = std::get_if<swf::ImportAssets>(&tag.body)) {
    std::cout << "    from \"" << im->url << "\"\n";
    for (const auto& a : im->assets) std::cout << "    " << a.characterId << " as \"" << a.name << "\"\n";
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
