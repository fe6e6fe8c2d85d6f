#include "vcl/Fonts.h"

#include <exception>
#include <functional>
#include <map>
#include <tuple>

namespace vcl {

struct TFontFace::TGlyphCache {
    std::map<char32_t, TGlyph> Glyphs;
};

TFontFace::TFontFace(std::unique_ptr<platform::IFontFace> face)
    : face_(std::move(face)),
      ascent_(face_->Ascent()),
      descent_(face_->Descent()),
      glyphs_(std::make_unique<TGlyphCache>()) {}

TFontFace::~TFontFace() = default;

const TGlyph& TFontFace::Glyph(char32_t ch) const {
    auto& glyphs = glyphs_->Glyphs;
    if (auto it = glyphs.find(ch); it != glyphs.end()) return it->second;
    // Map entries don't move, so references handed out earlier survive later additions. No lock
    // guards the glyphs, so a face must be used by one thread at a time.
    return glyphs.emplace(ch, face_->Glyph(ch)).first->second;
}

int TFontFace::TextWidth(std::string_view utf8) const {
    int width = 0;
    for (char32_t ch : DecodeUtf8(utf8)) width += Glyph(ch).Advance;
    return width;
}

namespace {

using TFaceKey = std::tuple<std::string, int, unsigned>;
TFaceKey KeyOf(const TFont& font) {
    // Height 0 becomes -11 here, so the default and an explicit -11 share one face.
    return {font.Name, font.Height == 0 ? -11 : font.Height, font.Style};
}

// What the source is asked for; a positive height (a cell) is turned into an em by the source.
platform::TFontRequest RequestOf(const TFont& font) {
    int height = std::get<1>(KeyOf(font));
    return {font.Name, height < 0 ? -height : 0, font.Style};
}

std::unique_ptr<TFontFace> Open(platform::IFontSource& source, const TFont& font) {
    platform::TFontRequest request = RequestOf(font);
    if (int height = std::get<1>(KeyOf(font)); height > 0)
        request.EmPixels = source.EmForCellHeight(request, height);
    return std::make_unique<TFontFace>(source.OpenFace(request));
}

// Faces live as long as the process. A face being looked up in the background is pending until
// its work ends: that work writes only its own TPending, which is read after Join returns, so the
// cache itself is only ever touched by the painting thread. The cache waits for pending work
// before it goes. The source is reached first in the constructor, so that it is destroyed after
// the faces it made.
struct TPending {
    std::function<void()> Join;
    std::unique_ptr<TFontFace> Face;
    std::exception_ptr Error;
};
struct TFaceCache {
    platform::IFontSource& Source = platform::FontSource();
    std::map<TFaceKey, std::unique_ptr<TFontFace>> Faces;
    std::map<TFaceKey, std::unique_ptr<TPending>> Pending;
    ~TFaceCache() {
        for (auto& [key, pending] : Pending) pending->Join();
    }
};
TFaceCache& Cache() {
    static TFaceCache cache;
    return cache;
}

}  // namespace

void TFontFace::Prefetch(const TFont& font) {
    TFaceCache& cache = Cache();
    TFaceKey key = KeyOf(font);
    if (cache.Faces.count(key) || cache.Pending.count(key)) return;
    auto pending = std::make_unique<TPending>();
    pending->Join = cache.Source.InBackground(RequestOf(font), [p = pending.get(), font, &cache] {
        try {
            p->Face = Open(cache.Source, font);
        } catch (...) {
            p->Error = std::current_exception();
        }
    });
    if (pending->Join) cache.Pending.emplace(key, std::move(pending));
}

const TFontFace& TFontFace::For(const TFont& font) {
    TFaceCache& cache = Cache();
    TFaceKey key = KeyOf(font);
    if (auto it = cache.Faces.find(key); it != cache.Faces.end()) return *it->second;
    std::unique_ptr<TFontFace> face;
    if (auto it = cache.Pending.find(key); it != cache.Pending.end()) {
        std::unique_ptr<TPending> pending = std::move(it->second);
        pending->Join();
        cache.Pending.erase(it);
        if (pending->Error) std::rethrow_exception(pending->Error);
        face = std::move(pending->Face);
    } else {
        face = Open(cache.Source, font);
    }
    return *cache.Faces.emplace(key, std::move(face)).first->second;
}

}  // namespace vcl
