// The font source of the Windows backend: the system's own text drawing. Each glyph is drawn with
// ExtTextOutW, white on black in grey-scale anti-aliasing (never ClearType), into a 32-bit DIB
// and read back as coverage. GetGlyphOutline is not used: it fails for raster fonts such as
// "MS Sans Serif".
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "vcl/platform/Platform.h"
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

HFONT MakeFont(const TFontRequest& request, int height) {
    return CreateFontW(height, 0, 0, 0, request.Style & fsBold ? FW_BOLD : FW_NORMAL,
                       request.Style & fsItalic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, win32::Wide(request.Name).c_str());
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
    std::unique_ptr<IFontFace> OpenFace(const TFontRequest& request) override {
        std::lock_guard guard(lock_);
        HFONT font = MakeFont(request, -std::max(request.EmPixels, 1));
        if (!font) throw Exception("no font found for '" + request.Name + "'");
        return std::make_unique<TGdiFace>(font);
    }

    // A positive height asks the system for the font whose cell is that high; its em is the cell
    // less the internal leading.
    int EmForCellHeight(const TFontRequest& request, int cellHeight) override {
        std::lock_guard guard(lock_);
        HFONT font = MakeFont(request, cellHeight);
        if (!font) throw Exception("no font found for '" + request.Name + "'");
        TMemoryDC dc;
        HGDIOBJ old = SelectObject(dc.Get(), font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc.Get(), &tm);
        SelectObject(dc.Get(), old);
        DeleteObject(font);
        return std::max(1, int(tm.tmHeight - tm.tmInternalLeading));
    }

private:
    std::mutex lock_;
};

}  // namespace

IFontSource& FontSource() {
    static TGdiSource source;
    return source;
}

}  // namespace vcl::platform
