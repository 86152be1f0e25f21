/*
 * Turns a font request into a source of scaled glyph outlines. FreeTypeFonts::open has fontconfig
 * rank the installed fonts and hands the files of the best ones, in that order, to a
 * FreeTypeGlyphs, which opens each file when a character or glyph first needs it. A glyph number
 * carries its face in the upper bits, so advance, outline and kerning find the right file without
 * a further lookup. Loaded glyphs and line metrics are cached in mutable members behind const
 * methods, so one source must not be used by two threads at once.
 */
#include "fonts/freetype_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace fonts {

namespace {

// Every face's outlines are scaled to this many units to the em, so that glyphs of
// fallback faces mix with the first face's.
constexpr double kEm = 2048;
// Faces past the first that one source may take characters from.
constexpr std::size_t kMaxFallbacks = 8;

// One ranked font file; `index` picks the face inside a collection file.
struct FaceFile {
  std::string path;
  int index = 0;
  bool embolden = false, slant = false;  // the face lacks the asked style: made up
};

// Outline callbacks: font units (y up) into em units (y down).
struct OutlineSink {
  // Borrowed from the glyph being loaded; the sink lives no longer than one decomposition.
  gfx::Path* path;
  double scale;
  gfx::Point current;
  gfx::Point start;
  bool open = false;

  // The minus turns FreeType's upward y into the path's downward y. In a face of 1000 units the
  // scale is 2.048, so (500, 700) becomes (1024, -1433.6).
  gfx::Point at(const FT_Vector* v) const { return {v->x * scale, -v->y * scale}; }
  // Adds the edge back to the start when the contour does not end there by itself. FreeType
  // reports no end of contour, so moveTo calls this for the previous one and load for the last;
  // clearing `open` makes a second call harmless.
  void close() {
    if (open && (current.x != start.x || current.y != start.y))
      path->add({current, {}, start, false});
    open = false;
  }
  // FreeType takes plain C function pointers, hence the static methods with the sink passed as
  // `user`. Returning 0 lets the decomposition go on; another value would stop it.
  static int moveTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    self->close();
    self->current = self->start = self->at(to);
    self->open = true;
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    gfx::Point p = self->at(to);
    self->path->add({self->current, {}, p, false});
    self->current = p;
    return 0;
  }
  static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    gfx::Point p = self->at(to);
    self->path->add({self->current, self->at(control), p, true});
    self->current = p;
    return 0;
  }
  // Cubic curves (CFF faces) as four quadratic pieces: well inside a twip at text sizes.
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineSink*>(user);
    gfx::Point p0 = self->current, p1 = self->at(c1), p2 = self->at(c2), p3 = self->at(to);
    auto point = [&](double t) {
      double u = 1 - t;
      return gfx::Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                        u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
    };
    constexpr int kPieces = 4;
    gfx::Point from = p0;
    for (int i = 1; i <= kPieces; ++i) {
      double t0 = double(i - 1) / kPieces, t1 = double(i) / kPieces;
      // The last piece ends on p3 itself and not on a computed point, because close() compares
      // coordinates exactly and a rounding difference would add a tiny extra edge.
      gfx::Point to1 = i == kPieces ? p3 : point(t1);
      // The quadratic through both ends and the cubic's middle point.
      gfx::Point middle = point((t0 + t1) / 2);
      // A quadratic passes at its half through (from + 2 * control + to) / 4; solved for the
      // control point this gives the line below. With ends 0 and 100 and middle 60 the control is
      // 70, and (0 + 140 + 100) / 4 is 60 again.
      gfx::Point control{2 * middle.x - (from.x + to1.x) / 2, 2 * middle.y - (from.y + to1.y) / 2};
      self->path->add({from, control, to1, true});
      from = to1;
    }
    self->current = p3;
    return 0;
  }
};

// Owns the library handle and every face opened from it. Index i means the same font in files_,
// faces_ and tried_, and is also the face number inside glyph numbers, so the list must not change
// after construction.
class FreeTypeGlyphs final : public player::GlyphSource {
 public:
  // faces_ and tried_ take their size from files_, which works because files_ is declared before
  // them.
  FreeTypeGlyphs(FT_Library library, std::vector<FaceFile> files)
      : library_(library), files_(std::move(files)), faces_(files_.size(), nullptr),
        tried_(files_.size(), false) {}
  ~FreeTypeGlyphs() override {
    // Faces go before the library: FT_Done_FreeType frees the faces still open, and their handles
    // here would then be dangling.
    for (FT_Face face : faces_)
      if (face) FT_Done_Face(face);
    FT_Done_FreeType(library_);
  }
  FreeTypeGlyphs(const FreeTypeGlyphs&) = delete;
  FreeTypeGlyphs& operator=(const FreeTypeGlyphs&) = delete;

  // True when the first face opens and has outlines.
  bool usable() { return face(0) != nullptr; }

  double emSquare() const override { return kEm; }
  gfx::FillRule fillRule() const override { return gfx::FillRule::NonZero; }
  bool wholePixelAdvances() const override { return true; }

  // The first face that has the character wins, so a fallback file is not opened until all faces
  // before it lack one. Index 0 is FreeType's answer for a missing character. Glyph 36 of face 2
  // becomes 2 * 65536 + 36 = 131108.
  std::optional<std::size_t> glyphFor(char32_t character) const override {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      FT_Face f = face(i);
      if (!f) continue;
      FT_UInt index = FT_Get_Char_Index(f, character);
      // A glyph is its face's number and its index there (TrueType has at most 65535).
      if (index && index <= 0xFFFF) return (i << 16) | index;
    }
    return std::nullopt;
  }

  double advance(std::size_t glyph) const override {
    const Loaded* loaded = load(glyph);
    return loaded ? loaded->advance : 0;
  }

  // The pointer stays valid as long as the source: entries are never removed, and an unordered_map
  // does not move its elements when it grows. A glyph without contours, such as a space, gives an
  // empty path and not null.
  const gfx::Path* outline(std::size_t glyph) const override {
    const Loaded* loaded = load(glyph);
    return loaded ? &loaded->path : nullptr;
  }

  double ascent() const override { return metrics().ascent; }
  double descent() const override { return metrics().descent; }
  double leading() const override { return metrics().leading; }

  // Kerning pairs exist only within one font, so glyphs from different faces get 0. The unscaled
  // value is in font units: -100 in a face of 1000 units becomes -204.8.
  double kerning(std::size_t left, std::size_t right) const override {
    std::size_t faceIndex = left >> 16;
    if (faceIndex != right >> 16) return 0;
    FT_Face f = face(faceIndex);
    if (!f || !FT_HAS_KERNING(f)) return 0;
    FT_Vector delta{};
    if (FT_Get_Kerning(f, FT_UInt(left & 0xFFFF), FT_UInt(right & 0xFFFF), FT_KERNING_UNSCALED,
                       &delta))
      return 0;
    return delta.x * kEm / f->units_per_EM;
  }

 private:
  struct Loaded {
    gfx::Path path;
    double advance = 0;
  };
  struct Metrics {
    double ascent = 0, descent = 0, leading = 0;
  };

  // Opens a face at its first use. tried_ is set before the attempt, so a file that fails is not
  // opened again for every character looked up.
  FT_Face face(std::size_t i) const {
    if (i >= faces_.size()) return nullptr;
    if (!tried_[i]) {
      tried_[i] = true;
      FT_Face f = nullptr;
      if (FT_New_Face(library_, files_[i].path.c_str(), files_[i].index, &f) == 0) {
        // Faces with bitmaps alone have no outlines to give, and the scale computations divide by
        // units_per_EM, so neither kind gets into faces_.
        if (FT_IS_SCALABLE(f) && f->units_per_EM > 0)
          faces_[i] = f;
        else
          FT_Done_Face(f);
      }
    }
    return faces_[i];
  }

  // Returns the cached glyph or builds it: load in font units, make up missing styles, then
  // convert the outline. Null means that the face or glyph could not be loaded; this is not
  // cached, so the next call tries again.
  const Loaded* load(std::size_t glyph) const {
    auto found = loaded_.find(glyph);
    if (found != loaded_.end()) return &found->second;
    std::size_t faceIndex = glyph >> 16;
    FT_Face f = face(faceIndex);
    if (!f) return nullptr;
    if (FT_Load_Glyph(f, FT_UInt(glyph & 0xFFFF), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
      return nullptr;
    // The slot belongs to the face and is overwritten by its next FT_Load_Glyph. The outline is
    // therefore changed in place and copied into the path before this method returns.
    FT_GlyphSlot slot = f->glyph;
    Loaded result;
    double scale = kEm / f->units_per_EM;
    result.advance = slot->advance.x * scale;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline* outline = &slot->outline;
      const FaceFile& file = files_[faceIndex];
      if (file.embolden) {
        // Whole-number division: 1000 units give 41, 2048 give 85. Thickening is horizontal only,
        // so heights still fit the line metrics, and the advance grows by the same amount to keep
        // neighbours apart.
        FT_Pos strength = f->units_per_EM / 24;
        FT_Outline_EmboldenXY(outline, strength, 0);
        result.advance += strength * scale;
      }
      if (file.slant) {
        // The numbers are 16.16 fixed point: 0x366A / 65536 is about 0.2126, so a point 1000 units
        // above the baseline moves right by about 213 and one on the baseline stays. The advance
        // is unchanged.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
        FT_Outline_Transform(outline, &shear);
      }
      OutlineSink sink{&result.path, scale, {}, {}, false};
      FT_Outline_Funcs funcs{};
      funcs.move_to = &OutlineSink::moveTo;
      funcs.line_to = &OutlineSink::lineTo;
      funcs.conic_to = &OutlineSink::conicTo;
      funcs.cubic_to = &OutlineSink::cubicTo;
      if (FT_Outline_Decompose(outline, &funcs, &sink) != 0) result.path = gfx::Path{};
      sink.close();
    }
    return &loaded_.emplace(glyph, std::move(result)).first->second;
  }

  // Computed once, from the first face alone, so that a character taken from a fallback does not
  // change the line height.
  const Metrics& metrics() const {
    if (metrics_) return *metrics_;
    Metrics m;
    if (FT_Face f = face(0)) {
      double scale = kEm / f->units_per_EM;
      // The Windows metrics where the face has them, as the system's text layout uses.
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      // FreeType marks an absent OS/2 table with version 0xFFFF. A table whose two heights are
      // both zero is passed over too, since lines would collapse.
      if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        m.ascent = os2->usWinAscent * scale;
        m.descent = os2->usWinDescent * scale;
        auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
        if (hhea) {
          // Descender is negative, so subtracting it adds. With 1854, -434 and a gap of 67 the
          // line takes 2355 units; Windows heights of 1854 and 434 leave a leading of 67. Where
          // they exceed the line, the leading is 0.
          double lineGap = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
          m.leading = std::max(0.0, lineGap * scale - m.ascent - m.descent);
        }
      } else {
        // The face's descender is negative below the baseline, while Metrics keeps it positive.
        // `height` is the distance between baselines: 1200 with 900 and -250 leaves 50 units of
        // leading.
        m.ascent = f->ascender * scale;
        m.descent = -f->descender * scale;
        m.leading = std::max(0.0, (f->height - f->ascender + f->descender) * scale);
      }
    }
    metrics_ = m;
    return *metrics_;
  }

  FT_Library library_;
  std::vector<FaceFile> files_;
  mutable std::vector<FT_Face> faces_;
  mutable std::vector<bool> tried_;
  mutable std::unordered_map<std::size_t, Loaded> loaded_;
  mutable std::optional<Metrics> metrics_;
};

// Families asked for a name, best first. The default sans font is Noto Sans, the one the
// reference pictures show for it; without it, a face with Arial's metrics.
std::vector<std::string> familiesFor(const std::string& name) {
  if (name == "_sans") return {"Noto Sans", "Liberation Sans", "Arial", "DejaVu Sans", "sans-serif"};
  if (name == "_serif") return {"Liberation Serif", "Times New Roman", "DejaVu Serif", "serif"};
  if (name == "_typewriter") return {"Liberation Mono", "Courier New", "DejaVu Sans Mono", "monospace"};
  return {name};
}

}  // namespace

// Keeps the fontconfig type out of the header.
struct FreeTypeFonts::Config {
  FcConfig* config = nullptr;
};

FreeTypeFonts::FreeTypeFonts() : config_(std::make_unique<Config>()) {
  // This configuration is private to the object and not made fontconfig's current one, so each
  // call that needs it gets it passed. A null result makes every open() return null.
  config_->config = FcInitLoadConfigAndFonts();
}

FreeTypeFonts::~FreeTypeFonts() {
  if (config_->config) FcConfigDestroy(config_->config);
}

// Asks for the families in order of preference together with weight and slant, then turns
// fontconfig's ranking into the face list. Null means that no usable font was found.
std::unique_ptr<player::GlyphSource> FreeTypeFonts::open(const std::string& requested, bool bold,
                                                         bool italic) const {
  if (!config_->config) return nullptr;
  std::string name = requested.substr(0, player::kMaxFontNameBytes);
  // Fontconfig would stop at a NUL anyway; cutting here lets a name that begins with one count as
  // empty and take the default.
  name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
  if (name.empty()) name = "_sans";
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  for (const std::string& family : familiesFor(name))
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontSort expects both substitutions to have been made: the first applies the system's
  // aliases and rules, the second fills in what is still unset.
  FcConfigSubstitute(config_->config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcTrue drops fonts that add no character beyond those ranked before them, so the few fallback
  // places are not spent on duplicates in coverage.
  FcFontSet* set = FcFontSort(config_->config, pattern, FcTrue, nullptr, &result);
  std::vector<FaceFile> files;
  if (set) {
    // The first face plus eight fallbacks: the loop stops at nine files. Skipped fonts do not
    // count.
    for (int i = 0; i < set->nfont && files.size() <= kMaxFallbacks; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* file = nullptr;
      // These values stand where the font's pattern does not name the property, since a failed get
      // leaves its variable alone.
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcBool scalable = FcTrue;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
      if (!scalable) continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      // Copies the path, as the string belongs to the set destroyed below.
      FaceFile face{reinterpret_cast<const char*>(file), index, false, false};
      // A medium face is thickened for a bold request, a demibold one is taken as bold enough.
      // Likewise an oblique face serves for italic and is not sheared further.
      face.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
      face.slant = italic && slant == FC_SLANT_ROMAN;
      files.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  if (files.empty()) return nullptr;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  // From here the source owns the library, so the return below frees it as well.
  auto source = std::make_unique<FreeTypeGlyphs>(library, std::move(files));
  if (!source->usable()) return nullptr;
  return source;
}

}  // namespace fonts
