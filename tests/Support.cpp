/*
 * Backs the GUI tests with a repeatable main form and with golden files to compare against. A test
 * builds a TGlidebox, whose form is created while a fixed seed clock is in place, moves the
 * squares with Place, and hands the window's pixels to MatchesGolden. That reads the stored PPM
 * and leaves the comparison to SameImage, which can excuse pixels that CaptionGlyphPixel
 * attributes to text. With the update variable set to 1, both golden checks write their file and
 * report success without comparing.
 */
#include "Support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test {

namespace {
// The clock set below is a lambda without captures, so the seed has to live outside the object.
// Both variables are shared by all instances: lifetimes of two TFixedSeed objects must not
// overlap, or the second overwrites what the first saved.
std::uint64_t fixedSeed = 0;
vcl::TSeedClock savedClock = nullptr;
}  // namespace

TFixedSeed::TFixedSeed(std::uint64_t seed) {
    fixedSeed = seed;
    savedClock = vcl::SetSeedClock([] { return fixedSeed; });
}
TFixedSeed::~TFixedSeed() { vcl::SetSeedClock(savedClock); }

TGlidebox::TGlidebox(std::uint64_t seed, bool show, int scale) : TRunningForm(scale) {
    // Lives until the end of this constructor, so the fixed seed covers Create and the earlier
    // clock is back before the test goes on.
    TFixedSeed fixed(seed);
    Create(show);
}

void TGlidebox::Place(int greenLeft, int greenTop, int redLeft, int redTop, bool redSelected) {
    form->pnlGreen->SetLeft(greenLeft);
    form->pnlGreen->SetTop(greenTop);
    form->pnlRed->SetLeft(redLeft);
    form->pnlRed->SetTop(redTop);
    form->pnlRed->SetCaption(redSelected ? "X" : "");
    form->pnlGreen->SetCaption(redSelected ? "" : "X");
    // Selected() decides by caption, so both captions must be set before this call. The top thumb
    // follows the square's left edge, the right thumb its top edge.
    TPanel* s = Selected();
    form->pnlTop->SetLeft(s->Left());
    form->pnlRight->SetTop(s->Top());
    app.ProcessMessages();
}

TPanel* TGlidebox::Selected() const {
    return form->pnlRed->Caption() == "X" ? form->pnlRed : form->pnlGreen;
}

void WritePpm(const TImage& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.Width << " " << image.Height << "\n255\n";
    for (std::uint32_t p : image.Pixels) {
        // Keeps the low three bytes, highest first, and drops the top one: 0xFF102030 is written
        // as 10 20 30.
        char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
}

std::string ShotPath(const std::string& name) {
    return std::string(GLIDEBOX_SHOTS_DIR) + "/" + name + ".ppm";
}

std::string GoldenPath(const std::string& name) {
    return std::string(GLIDEBOX_SOURCE_DIR) + "/tests/golden/" + name + ".ppm";
}

bool ReadPpm(const std::string& path, TImage& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    // The size is read straight into `image`, so a false result may leave it changed. Header
    // comments, which PPM allows, are not understood and make the read fail.
    if (!(in >> magic >> image.Width >> image.Height >> maxval) || magic != "P6" || maxval != 255)
        return false;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like whitespace.
    in.get();
    image.Pixels.resize(std::size_t(image.Width) * image.Height);
    for (std::uint32_t& p : image.Pixels) {
        unsigned char rgb[3];
        if (!in.read(reinterpret_cast<char*>(rgb), 3)) return false;
        p = vcl::ColorOf(rgb[0], rgb[1], rgb[2]);
    }
    return true;
}

namespace {
#if defined(GLIDEBOX_SYSTEM_TEXT)
constexpr bool systemText = true;
#else
constexpr bool systemText = false;
#endif
}  // namespace

bool CaptionGlyphPixel(const vcl::TForm& form, int x, int y, std::uint32_t a, std::uint32_t b) {
    const vcl::TRect view = form.ViewRect();
    bool found = false;
    // The lambda receives itself as `self` in order to recurse. A hidden control is skipped with
    // its whole subtree, and the form's own caption is not looked at, as the walk starts with its
    // children.
    auto visit = [&](auto&& self, const vcl::TControl& c) -> void {
        for (const vcl::TControl* child : c.Controls()) {
            if (!child->Visible()) continue;
            if (!child->Caption().empty()) {
                vcl::TRect inner = child->ClientRect().Offset(child->OffsetIn(&form));
                // Drops a one-pixel rim, so a difference on the panel's edge still counts: a panel
                // spanning 10 to 50 exempts only 11 to 48.
                inner = {inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1};
                if (inner.Intersect(view).Contains(x, y) &&
                    (a != child->Color() || b != child->Color()))
                    found = true;
            }
            self(self, *child);
        }
    };
    visit(visit, form);
    return found;
}

::testing::AssertionResult MatchesGolden(const TImage& image, const std::string& name,
                                         const vcl::TForm& form) {
    std::string path = GoldenPath(name);
    const char* update = std::getenv("GLIDEBOX_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        WritePpm(image, path);
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    TImage golden;
    if (!ReadPpm(path, golden))
        return ::testing::AssertionFailure()
               << "cannot read " << path << " (GLIDEBOX_UPDATE_GOLDEN=1 writes it)";
    ::testing::AssertionResult same = SameImage(image, golden, form, systemText);
    if (same) return same;
    // For a golden x.ppm this writes x.ppm.actual.ppm, leaving the golden itself untouched.
    WritePpm(image, path + ".actual.ppm");
    return ::testing::AssertionFailure()
           << same.message() << " (golden " << path << "; actual written beside it)";
}

::testing::AssertionResult SameImage(const TImage& actual, const TImage& expected,
                                     const vcl::TForm& form, bool exemptGlyphs) {
    // Must come first: the loop below indexes both images with the width of `actual`.
    if (expected.Width != actual.Width || expected.Height != actual.Height)
        return ::testing::AssertionFailure()
               << "size " << actual.Width << "x" << actual.Height << ", expected " << expected.Width
               << "x" << expected.Height;
    int differing = 0;
    std::ostringstream first;
    for (int y = 0; y < actual.Height; ++y)
        for (int x = 0; x < actual.Width; ++x) {
            std::uint32_t a = actual.Pixels[std::size_t(y) * actual.Width + x];
            std::uint32_t b = expected.Pixels[std::size_t(y) * actual.Width + x];
            if (a == b || (exemptGlyphs && CaptionGlyphPixel(form, x, y, a, b))) continue;
            // Every difference is counted, but only the first five are spelled out in the message.
            if (differing++ < 5)
                first << " (" << x << "," << y << ") is " << std::hex << a << " not " << b
                      << std::dec;
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ:" << first.str();
}

::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name) {
    const std::string path = std::string(GLIDEBOX_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
    const char* update = std::getenv("GLIDEBOX_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    // Binary mode here and in the write above keeps line endings as they are, so the comparison is
    // byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure()
               << "cannot read " << path << " (GLIDEBOX_UPDATE_GOLDEN=1 writes it)";
    std::ostringstream golden;
    golden << in.rdbuf();
    if (golden.str() == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds\n"
                                         << golden.str() << "but the tree is\n"
                                         << text;
}

}  // namespace test
