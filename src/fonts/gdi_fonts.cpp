/*
 * Provides device fonts through GDI. GdiFonts::open settles on a face name, appends the fallback
 * faces and gives the list to a GdiGlyphs, which selects one font at a time into its own memory
 * device context and reads glyph numbers, advances and outlines from there. Every query goes
 * through select, because GDI answers for whichever font is current. usable() has to succeed
 * before a source is handed out, since it also stores the line metrics. Const methods change the
 * selection and the caches, so a source must not be shared between threads without a lock.
 */
#include "fonts/gdi_fonts.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace fonts {

namespace {

// Fonts are made this many pixels to the em, so outlines come in em units at a size where
// GDI's whole-pixel metrics lose nothing that shows.
constexpr int kEm = 2048;

// Faces asked for characters the first one lacks, in this order.
const wchar_t* const kFallbacks[] = {L"Arial", L"Tahoma", L"Segoe UI", L"Microsoft Sans Serif",
                                     L"Times New Roman", L"Liberation Sans", L"DejaVu Sans"};

// One call is proof enough that the family exists, so returning 0 ends the enumeration.
int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Whether the system has a font family of that name (GDI would otherwise map it to another).
bool systemHas(const std::wstring& face) {
  // Without a device context the family counts as absent, and faceFor moves on to its next
  // candidate.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  LOGFONTW lf{};
  // With this character set the enumeration covers the named family in all sets, so a symbol font
  // is found too.
  lf.lfCharSet = DEFAULT_CHARSET;
  // Copies at most 31 units; the zeroed structure supplies the terminator that wcsncpy leaves out
  // for a longer name.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
  DeleteDC(dc);
  return found;
}

// The face for a name: the generic names take the first of their faces the system has
// (Windows' own, else metric-compatible ones), and say which kind of face they want.
std::wstring faceFor(const std::string& name, BYTE& pitchAndFamily) {
  struct Generic {
    const char* name;
    BYTE pitchAndFamily;
    const wchar_t* faces[4];
  };
  static const Generic generics[] = {
      {"_sans", VARIABLE_PITCH | FF_SWISS, {L"Arial", L"Liberation Sans", L"Arimo", L"DejaVu Sans"}},
      {"_serif", VARIABLE_PITCH | FF_ROMAN, {L"Times New Roman", L"Liberation Serif", L"Tinos", L"DejaVu Serif"}},
      {"_typewriter",
       FIXED_PITCH | FF_MODERN,
       {L"Courier New", L"Liberation Mono", L"Cousine", L"DejaVu Sans Mono"}},
  };
  // For a named font GDI gets no hint about the kind of face; a generic name replaces this value
  // below.
  pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  for (const Generic& generic : generics) {
    if (name != generic.name) continue;
    pitchAndFamily = generic.pitchAndFamily;
    for (const wchar_t* face : generic.faces)
      if (systemHas(face)) return face;
    // With none of the four installed the first name is returned all the same, and GDI picks a
    // substitute guided by pitch and family.
    return generic.faces[0];
  }
  std::wstring wide;
  // The first call measures, the second converts. As the length is passed explicitly, no
  // terminator is counted or written.
  int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (length > 0) {
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  }
  wide.erase(std::find(wide.begin(), wide.end(), L'\0'), wide.end());
  // A LOGFONTW holds 31 units and a terminator, so longer names are cut to what GDI can be asked
  // for.
  if (wide.size() >= LF_FACESIZE) wide.resize(LF_FACESIZE - 1);
  // An empty name, or one that did not convert, falls back to the sans face. The recursion is one
  // level deep, since "_sans" returns from the loop above, and it sets pitchAndFamily anew.
  return wide.empty() ? faceFor("_sans", pitchAndFamily) : wide;
}

// The fraction is unsigned and always adds: -1.25 is stored as value -2 with fract 49152, which is
// -2 + 0.75.
double fixed(FIXED f) { return f.value + f.fract / 65536.0; }

// Owns the device context and the fonts made for it. Index i names the same face in faces_ and
// fonts_ and in the upper bits of a glyph number.
class GdiGlyphs final : public player::GlyphSource {
 public:
  // fonts_ is sized from faces_, which therefore has to stay declared first. A failed device
  // context is noticed in usable().
  GdiGlyphs(std::vector<std::wstring> faces, BYTE pitchAndFamily, bool bold, bool italic)
      : faces_(std::move(faces)), fonts_(faces_.size(), nullptr), pitchAndFamily_(pitchAndFamily),
        bold_(bold), italic_(italic) {
    dc_ = CreateCompatibleDC(nullptr);
  }
  ~GdiGlyphs() override {
    if (dc_) {
      // GDI does not delete a font while it is selected, so the context gets its original font
      // back and goes away before the fonts are deleted.
      if (original_) SelectObject(dc_, original_);
      DeleteDC(dc_);
    }
    for (HFONT font : fonts_)
      if (font) DeleteObject(font);
  }
  GdiGlyphs(const GdiGlyphs&) = delete;
  GdiGlyphs& operator=(const GdiGlyphs&) = delete;

  // Checks that the first face can be selected and keeps its metrics. They are read once, here, so
  // that later selections of fallback faces do not change the line height.
  bool usable() {
    if (!dc_ || !select(0)) return false;
    TEXTMETRICW tm{};
    if (!GetTextMetricsW(dc_, &tm)) return false;
    metrics_ = {double(tm.tmAscent), double(tm.tmDescent), double(tm.tmExternalLeading)};
    return true;
  }

  double emSquare() const override { return kEm; }
  gfx::FillRule fillRule() const override { return gfx::FillRule::NonZero; }
  bool wholePixelAdvances() const override { return true; }

  std::optional<std::size_t> glyphFor(char32_t character) const override {
    // GetGlyphIndicesW looks at single UTF-16 units, so a character that needs a surrogate pair,
    // such as U+1F600, cannot be asked for, and half a pair is no character.
    if (character > 0xFFFF || (character >= 0xD800 && character <= 0xDFFF)) return std::nullopt;
    wchar_t text = static_cast<wchar_t>(character);
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      if (!select(i)) continue;
      WORD index = 0xFFFF;
      // The flag makes GDI report a missing character as 0xFFFF; otherwise it would give the
      // font's default glyph and no fallback would be tried. Glyph 36 of face 1 becomes 65536 + 36
      // = 65572.
      if (GetGlyphIndicesW(dc_, &text, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index != 0xFFFF)
        return (i << 16) | index;
    }
    return std::nullopt;
  }

  double advance(std::size_t glyph) const override {
    const Loaded* loaded = load(glyph);
    return loaded ? loaded->advance : 0;
  }
  // The pointer lasts as long as the source, because cached glyphs are never removed and the map
  // does not move them. A space has an empty path, not a null one.
  const gfx::Path* outline(std::size_t glyph) const override {
    const Loaded* loaded = load(glyph);
    return loaded ? &loaded->path : nullptr;
  }
  double ascent() const override { return metrics_.ascent; }
  double descent() const override { return metrics_.descent; }
  double leading() const override { return metrics_.leading; }

 private:
  struct Loaded {
    gfx::Path path;
    double advance = 0;
  };
  struct Metrics {
    double ascent = 0, descent = 0, leading = 0;
  };

  // Makes face i current, creating its font at first use. False leaves selected_ as it was, so it
  // still names the font in the context.
  bool select(std::size_t i) const {
    if (i >= faces_.size()) return false;
    if (selected_ == i) return true;
    if (!fonts_[i]) {
      LOGFONTW lf{};
      // A negative height asks for the em, not the whole character cell, to be 2048 pixels. One
      // pixel is then one em unit, and GDI's numbers need no scaling.
      lf.lfHeight = -kEm;
      lf.lfWeight = bold_ ? FW_BOLD : FW_NORMAL;
      lf.lfItalic = italic_ ? TRUE : FALSE;
      lf.lfCharSet = DEFAULT_CHARSET;
      // GetGlyphOutlineW needs fonts with outlines, so raster fonts are ruled out here.
      lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
      lf.lfQuality = ANTIALIASED_QUALITY;
      if (i == 0) lf.lfPitchAndFamily = pitchAndFamily_;
      wcsncpy(lf.lfFaceName, faces_[i].c_str(), LF_FACESIZE - 1);
      fonts_[i] = CreateFontIndirectW(&lf);
      if (!fonts_[i]) return false;
    }
    HGDIOBJ previous = SelectObject(dc_, fonts_[i]);
    if (!previous || previous == HGDI_ERROR) return false;
    // Only the very first selection returns the context's own font; later ones return fonts from
    // fonts_, which must not be taken for the original.
    if (!original_) original_ = previous;
    selected_ = i;
    return true;
  }

  // The glyph's face is selected before either GDI query. A glyph whose metrics cannot be read
  // gives null and is not cached.
  const Loaded* load(std::size_t glyph) const {
    auto found = loaded_.find(glyph);
    if (found != loaded_.end()) return &found->second;
    if (!select(glyph >> 16)) return nullptr;
    const UINT index = static_cast<UINT>(glyph & 0xFFFF);
    // FIXED lists its fraction before its whole part, so {0, 1} is 1.0 and this is the identity
    // matrix, which GetGlyphOutlineW requires even when nothing is transformed.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    if (GetGlyphOutlineW(dc_, index, GGO_METRICS | GGO_GLYPH_INDEX | GGO_UNHINTED, &gm, 0, nullptr, &identity) ==
        GDI_ERROR)
      return nullptr;
    Loaded result;
    result.advance = gm.gmCellIncX;
    const UINT format = GGO_NATIVE | GGO_GLYPH_INDEX | GGO_UNHINTED;
    // Asked without a buffer, GDI returns the size needed. Zero means no contours, as for a space:
    // the path stays empty and the advance is kept.
    DWORD size = GetGlyphOutlineW(dc_, index, format, &gm, 0, nullptr, &identity);
    if (size != GDI_ERROR && size > 0) {
      std::vector<std::uint8_t> buffer(size);
      if (GetGlyphOutlineW(dc_, index, format, &gm, size, buffer.data(), &identity) != GDI_ERROR)
        result.path = parse(buffer);
    }
    return &loaded_.emplace(glyph, std::move(result)).first->second;
  }

  // The contours GDI gives: each a header with its start, then lines and quadratic
  // B-splines (their on-curve points between two controls implied at the middle).
  static gfx::Path parse(const std::vector<std::uint8_t>& buffer) {
    gfx::Path path;
    // GDI's y grows upwards and the path's downwards, hence the minus.
    auto point = [](const POINTFX& p) { return gfx::Point{fixed(p.x), -fixed(p.y)}; };
    std::size_t offset = 0;
    while (offset + sizeof(TTPOLYGONHEADER) <= buffer.size()) {
      TTPOLYGONHEADER header;
      // Copied out because a byte buffer promises no alignment for the structure.
      std::memcpy(&header, buffer.data() + offset, sizeof header);
      // A length below the header's own could keep the loop in place, and one past the buffer
      // would lead to reading beyond it; either ends the parsing with the contours found so far.
      if (header.cb < sizeof header || header.cb > buffer.size() - offset) break;
      const std::size_t end = offset + header.cb;
      const gfx::Point start = point(header.pfxStart);
      gfx::Point current = start;
      std::size_t at = offset + sizeof header;
      // The declared structure already includes one point, so its sizeof would be too much. The
      // head is two 16-bit words: a record of 3 points takes 4 + 3 * 8 = 28 bytes.
      constexpr std::size_t kCurveHead = offsetof(TTPOLYCURVE, apfx);
      while (at + kCurveHead <= end) {
        WORD type = 0, count = 0;
        std::memcpy(&type, buffer.data() + at, sizeof type);
        std::memcpy(&count, buffer.data() + at + sizeof type, sizeof count);
        const std::size_t bytes = kCurveHead + std::size_t{count} * sizeof(POINTFX);
        if (bytes > end - at) break;
        std::vector<POINTFX> points(count);
        if (count) std::memcpy(points.data(), buffer.data() + at + kCurveHead, count * sizeof(POINTFX));
        if (type == TT_PRIM_LINE) {
          for (const POINTFX& p : points) {
            gfx::Point to = point(p);
            path.add({current, {}, to, false});
            current = to;
          }
        } else if (type == TT_PRIM_QSPLINE && count >= 2) {
          // Each point but the last is a control point, and the last ends the curve. From P with
          // points A, B, C come two pieces: P to the middle of A and B with control A, then on to
          // C with control B. With A.x = 10 and B.x = 20 they meet at 15.
          for (std::size_t i = 0; i + 1 < count; ++i) {
            gfx::Point control = point(points[i]), next = point(points[i + 1]);
            gfx::Point to = i + 2 == count ? next : gfx::Point{(control.x + next.x) / 2, (control.y + next.y) / 2};
            path.add({current, control, to, true});
            current = to;
          }
        } else if (type == TT_PRIM_CSPLINE) {
          // Cubic pieces (fonts with such outlines): each as two quadratics.
          for (std::size_t i = 0; i + 2 < count; i += 3) {
            gfx::Point p0 = current, p1 = point(points[i]), p2 = point(points[i + 1]), p3 = point(points[i + 2]);
            auto cubicAt = [&](double t) {
              double u = 1 - t;
              return gfx::Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
            };
            gfx::Point from = p0;
            // Four quadratics per cubic, each through the curve at both ends and in its middle:
            // piece 2 runs from t = 0.25 to 0.5 with its middle at 0.375. The last ends on p3
            // exactly, so the closing test below is not upset by rounding.
            for (int k = 1; k <= 4; ++k) {
              gfx::Point to = k == 4 ? p3 : cubicAt(k / 4.0), middle = cubicAt((k - 0.5) / 4.0);
              path.add({from, {2 * middle.x - (from.x + to.x) / 2, 2 * middle.y - (from.y + to.y) / 2}, to, true});
              from = to;
            }
            current = p3;
          }
        }
        // Advances by the record's own length, so a record of another type is stepped over.
        at += bytes;
      }
      // GDI leaves the closing edge implicit; it is added when the last point differs from the
      // start.
      if (current.x != start.x || current.y != start.y) path.add({current, {}, start, false});
      offset = end;
    }
    return path;
  }

  std::vector<std::wstring> faces_;
  mutable std::vector<HFONT> fonts_;
  BYTE pitchAndFamily_;
  bool bold_, italic_;
  HDC dc_ = nullptr;
  mutable HGDIOBJ original_ = nullptr;
  // No face has this index, so the first select() cannot take its shortcut.
  mutable std::size_t selected_ = static_cast<std::size_t>(-1);
  mutable std::unordered_map<std::size_t, Loaded> loaded_;
  Metrics metrics_;
};

}  // namespace

// Builds the face list with the requested face first, since its metrics rule the lines and it is
// asked first for each character.
std::unique_ptr<player::GlyphSource> GdiFonts::open(const std::string& name, bool bold, bool italic) const {
  std::string cut = name.substr(0, player::kMaxFontNameBytes);
  BYTE pitchAndFamily = 0;
  std::vector<std::wstring> faces{faceFor(cut.empty() ? std::string("_sans") : cut, pitchAndFamily)};
  // Compared without regard to case, so a request for "arial" does not list Arial twice: it gets 7
  // faces, where a name outside the list gets 8.
  for (const wchar_t* fallback : kFallbacks)
    if (_wcsicmp(fallback, faces.front().c_str()) != 0) faces.emplace_back(fallback);
  auto source = std::make_unique<GdiGlyphs>(std::move(faces), pitchAndFamily, bold, italic);
  if (!source->usable()) return nullptr;
  return source;
}

// Made at the first call and kept until the program ends, so callers may hold on to the reference.
const player::DeviceFonts& systemFonts() {
  static const GdiFonts fonts;
  return fonts;
}

}  // namespace fonts
