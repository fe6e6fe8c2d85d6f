// The browser's own text as the font source: the glue draws each glyph with the canvas's
// fillText on a canvas of its own and reads its alpha back as the glyph's coverage, as GDI's
// text is read back on Windows.
#include <emscripten.h>

#include <array>

#include "vcl/platform/Platform.h"

// clang-format off
EM_JS(int, gb_open_face, (const char* name, int em, unsigned style), {
    return GB.openFace(UTF8ToString(name), em, style);
});
EM_JS(int, gb_face_ascent, (int face), { return GB.faces[face].ascent; });
EM_JS(int, gb_face_descent, (int face), { return GB.faces[face].descent; });
EM_JS(void, gb_glyph, (int face, int codePoint, int* box, unsigned char* mask), {
    GB.glyph(face, codePoint, box, mask);
});
// clang-format on

namespace vcl::platform {

namespace {

class TCanvasFace : public IFontFace {
public:
    TCanvasFace(const TFontRequest& request, int face)
        : face_(face),
          ascent_(gb_face_ascent(face)),
          descent_(gb_face_descent(face)),
          origin_("the browser's " + request.Name + " at " + std::to_string(request.EmPixels) +
                  " px") {}
    int Ascent() const override { return ascent_; }
    int Descent() const override { return descent_; }
    std::string Origin() const override { return origin_; }
    TGlyphMask Glyph(char32_t ch) const override {
        std::array<int, 5> box{};
        gb_glyph(face_, int(ch), box.data(), nullptr);
        TGlyphMask g;
        g.Left = box[0];
        g.Top = box[1];
        g.Width = box[2];
        g.Height = box[3];
        g.Advance = box[4];
        g.Coverage.resize(std::size_t(g.Width) * g.Height);
        if (!g.Coverage.empty()) gb_glyph(face_, int(ch), box.data(), g.Coverage.data());
        return g;
    }

private:
    int face_, ascent_, descent_;
    std::string origin_;
};

// A page has one thread: no face is looked up in the background (IFontSource's InBackground).
class TCanvasSource : public IFontSource {
public:
    std::unique_ptr<IFontFace> OpenFace(const TFontRequest& request) override {
        const int em = request.EmPixels > 0 ? request.EmPixels : 1;
        return std::make_unique<TCanvasFace>(request,
                                             gb_open_face(request.Name.c_str(), em, request.Style));
    }
    int EmForCellHeight(const TFontRequest& request, int cellHeight) override {
        for (int em = cellHeight; em > 1; --em) {
            const int face = gb_open_face(request.Name.c_str(), em, request.Style);
            if (gb_face_ascent(face) + gb_face_descent(face) <= cellHeight) return em;
        }
        return 1;
    }
};

}  // namespace

IFontSource& FontSource() {
    static TCanvasSource source;
    return source;
}

}  // namespace vcl::platform
