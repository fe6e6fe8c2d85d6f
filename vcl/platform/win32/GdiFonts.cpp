// The font source of the Windows backend: the system's own text drawing. Each glyph is drawn with
// ExtTextOutW, white on black in grey-scale anti-aliasing (never ClearType), into a 32-bit DIB
// and read back as coverage. GetGlyphOutline is not used: it fails for raster fonts such as
// "MS Sans Serif". A raster face has only the sizes it was drawn in; where none of them is within a
// pixel of the size asked, the system's TrueType dialog face draws the text instead.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/StdSystem.h"
#include "vcl/platform/win32/Dib.h"
#include "vcl/platform/win32/Text.h"

namespace vcl::platform {

namespace {

// A memory DC, released with the object.
class TMemoryDC {
public:
    TMemoryDC() : dc_(CreateCompatibleDC(nullptr)) {}
    ~TMemoryDC() {
        if (dc_) DeleteDC(dc_);
    }
    TMemoryDC(const TMemoryDC&) = delete;
    TMemoryDC& operator=(const TMemoryDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// `height` as CreateFont takes it: negative for the em, positive for the cell.
HFONT MakeFont(const std::wstring& name, unsigned style, int height) {
    return CreateFontW(height, 0, 0, 0, style & fsBold ? FW_BOLD : FW_NORMAL,
                       style & fsItalic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, name.c_str());
}

TEXTMETRICW MetricsOf(HFONT font) {
    TMemoryDC dc;
    HGDIOBJ old = SelectObject(dc.Get(), font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.Get(), &tm);
    SelectObject(dc.Get(), old);
    return tm;
}

// Whether the face GDI chose for `height` (as CreateFont takes it) is a raster one whose nearest
// size is more than a pixel off: its em for a negative height, its cell for a positive one.
// Outline faces are made at any size.
bool RasterMisses(const TEXTMETRICW& tm, int height) {
    if (tm.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) return false;
    const int got = height < 0 ? int(tm.tmHeight - tm.tmInternalLeading) : int(tm.tmHeight);
    return std::abs(got - std::abs(height)) > 1;
}

int CALLBACK NoteTrueType(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM found) {
    if (type & TRUETYPE_FONTTYPE) *reinterpret_cast<bool*>(found) = true;
    return 1;
}

// The family of the system's TrueType dialog face: what "MS Shell Dlg" stands for in its font
// substitutes ("Microsoft Sans Serif" on Windows, Tahoma under Wine), or failing that "MS Shell
// Dlg 2". Empty when neither maps to a TrueType family the system lists.
std::wstring SystemOutlineSans() {
    for (const wchar_t* alias : {L"MS Shell Dlg", L"MS Shell Dlg 2"}) {
        HFONT font = MakeFont(alias, 0, -12);
        if (!font) continue;
        TMemoryDC dc;
        HGDIOBJ old = SelectObject(dc.Get(), font);
        std::wstring family;
        if (UINT size = GetOutlineTextMetricsW(dc.Get(), 0, nullptr)) {
            std::vector<char> buffer(size);
            auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
            if (GetOutlineTextMetricsW(dc.Get(), size, otm) &&
                reinterpret_cast<std::uintptr_t>(otm->otmpFamilyName) < size)
                family = reinterpret_cast<const wchar_t*>(
                    buffer.data() + reinterpret_cast<std::uintptr_t>(otm->otmpFamilyName));
        }
        SelectObject(dc.Get(), old);
        DeleteObject(font);
        if (family.empty() || family.size() >= LF_FACESIZE) continue;
        LOGFONTW query{};
        query.lfCharSet = DEFAULT_CHARSET;
        family.copy(query.lfFaceName, family.size());
        bool trueType = false;
        EnumFontFamiliesExW(dc.Get(), &query, NoteTrueType, reinterpret_cast<LPARAM>(&trueType), 0);
        if (trueType) return family;
    }
    return {};
}

class TGdiFace : public IFontFace {
public:
    explicit TGdiFace(HFONT font) : font_(font) {
        HGDIOBJ old = SelectObject(dc_.Get(), font_);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc_.Get(), &tm);
        ascent_ = int(tm.tmAscent);
        descent_ = int(tm.tmDescent);
        overhang_ = int(tm.tmOverhang) + int(tm.tmAveCharWidth);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc_.Get(), LF_FACESIZE, face);
        origin_ = win32::Utf8(face);
        SelectObject(dc_.Get(), old);
    }
    ~TGdiFace() override { DeleteObject(font_); }
    int Ascent() const override { return ascent_; }
    int Descent() const override { return descent_; }
    std::string Origin() const override { return origin_; }

    // The glyph is drawn at a margin inside a cell wide enough for any overhang, and its coverage
    // is the green channel of what was drawn (grey-scale, so all three agree).
    TGlyphMask Glyph(char32_t ch) const override {
        std::wstring text;
        if (ch >= 0x10000) {
            text += wchar_t(0xD800 + ((ch - 0x10000) >> 10));
            text += wchar_t(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            text += wchar_t(ch);
        }
        HDC dc = dc_.Get();
        HGDIOBJ oldFont = SelectObject(dc, font_);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
        const int margin = overhang_ + 2;
        const int width = int(size.cx) + 2 * margin, height = ascent_ + descent_;
        std::uint32_t* bits = nullptr;
        HBITMAP bitmap = win32::CreateDib32(dc, width, height, bits);
        TGlyphMask g;
        g.Advance = int(size.cx);
        if (bitmap) {
            HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
            std::fill_n(bits, std::size_t(width) * height, 0u);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkMode(dc, TRANSPARENT);
            SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
            ExtTextOutW(dc, margin, 0, 0, nullptr, text.data(), UINT(text.size()), nullptr);
            GdiFlush();
            Crop(bits, width, height, margin, g);
            SelectObject(dc, oldBitmap);
        }
        if (bitmap) DeleteObject(bitmap);
        SelectObject(dc, oldFont);
        return g;
    }

private:
    // The smallest rectangle holding ink becomes the mask, placed from the pen on the baseline.
    void Crop(const std::uint32_t* px, int width, int height, int margin, TGlyphMask& g) const {
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (px[std::size_t(y) * width + x] >> 8 & 0xff) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) return;
        g.Width = right - left + 1;
        g.Height = bottom - top + 1;
        g.Left = left - margin;
        g.Top = ascent_ - top;
        g.Coverage.resize(std::size_t(g.Width) * g.Height);
        for (int y = 0; y < g.Height; ++y)
            for (int x = 0; x < g.Width; ++x)
                g.Coverage[std::size_t(y) * g.Width + x] =
                    std::uint8_t(px[std::size_t(top + y) * width + left + x] >> 8 & 0xff);
    }

    HFONT font_;
    TMemoryDC dc_;
    int ascent_ = 0, descent_ = 0, overhang_ = 0;
    std::string origin_;
};

class TGdiSource : public IFontSource {
public:
    std::function<void()> InBackground(const TFontRequest&, std::function<void()> work) override {
        return StartThread(std::move(work));
    }

    std::unique_ptr<IFontFace> OpenFace(const TFontRequest& request) override {
        std::lock_guard guard(lock_);
        return std::make_unique<TGdiFace>(Font(request, -std::max(request.EmPixels, 1)));
    }

    // A positive height asks the system for the font whose cell is that high; its em is the cell
    // less the internal leading.
    int EmForCellHeight(const TFontRequest& request, int cellHeight) override {
        std::lock_guard guard(lock_);
        HFONT font = Font(request, cellHeight);
        TEXTMETRICW tm = MetricsOf(font);
        DeleteObject(font);
        return std::max(1, int(tm.tmHeight - tm.tmInternalLeading));
    }

private:
    // The requested family at `height` (as CreateFont takes it), or the system's TrueType sans
    // where that family is a raster face without the size.
    HFONT Font(const TFontRequest& request, int height) {
        HFONT font = MakeFont(win32::Wide(request.Name), request.Style, height);
        if (!font) throw Exception("no font found for '" + request.Name + "'");
        if (!RasterMisses(MetricsOf(font), height)) return font;
        if (!outlineSans_) outlineSans_ = SystemOutlineSans();
        if (outlineSans_->empty()) return font;
        HFONT outline = MakeFont(*outlineSans_, request.Style, height);
        if (!outline) return font;
        DeleteObject(font);
        return outline;
    }

    std::mutex lock_;
    std::optional<std::wstring> outlineSans_;  // found when first needed
};

}  // namespace

IFontSource& FontSource() {
    static TGdiSource source;
    return source;
}

}  // namespace vcl::platform
