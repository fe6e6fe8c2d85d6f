#include "vcl/Fonts.h"

#include <future>
#include <map>
#include <mutex>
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
    return {font.Name, font.Height == 0 ? -11 : font.Height, font.Style};
}

std::unique_ptr<TFontFace> Open(platform::IFontSource& source, const TFont& font) {
    int height = std::get<1>(KeyOf(font));
    platform::TFontRequest request{font.Name, height < 0 ? -height : 0, font.Style};
    if (height > 0) request.EmPixels = source.EmForCellHeight(request, height);
    return std::make_unique<TFontFace>(source.OpenFace(request));
}

// Faces live as long as the process. A face being looked up in the background is pending until
// its thread ends; the cache waits for such threads before it goes. The source is reached first
// in the constructor, so that it is destroyed after the faces it made.
struct TFaceCache {
    platform::IFontSource& Source = platform::FontSource();
    std::mutex Lock;
    std::map<TFaceKey, std::unique_ptr<TFontFace>> Faces;
    std::map<TFaceKey, std::shared_future<void>> Pending;
    ~TFaceCache() {
        for (auto& [key, done] : Pending) done.wait();
    }
};
TFaceCache& Cache() {
    static TFaceCache cache;
    return cache;
}

}  // namespace

void TFontFace::Prefetch(const TFont& font) {
    TFaceCache& cache = Cache();
    if (!cache.Source.OpensInBackground()) return;
    std::lock_guard guard(cache.Lock);
    TFaceKey key = KeyOf(font);
    if (cache.Faces.count(key) || cache.Pending.count(key)) return;
    cache.Pending[key] = std::async(std::launch::async, [font, key] {
                             std::unique_ptr<TFontFace> face = Open(Cache().Source, font);
                             std::lock_guard done(Cache().Lock);
                             Cache().Faces[key] = std::move(face);
                         }).share();
}

const TFontFace& TFontFace::For(const TFont& font) {
    TFaceCache& cache = Cache();
    TFaceKey key = KeyOf(font);
    std::shared_future<void> pending;
    {
        std::lock_guard guard(cache.Lock);
        if (auto it = cache.Faces.find(key); it != cache.Faces.end()) return *it->second;
        if (auto it = cache.Pending.find(key); it != cache.Pending.end()) pending = it->second;
    }
    if (pending.valid()) {
        pending.get();  // rethrows what the lookup threw
        std::lock_guard guard(cache.Lock);
        return *cache.Faces.at(key);
    }
    std::unique_ptr<TFontFace> face = Open(cache.Source, font);
    std::lock_guard guard(cache.Lock);
    return *cache.Faces.emplace(key, std::move(face)).first->second;
}

}  // namespace vcl
