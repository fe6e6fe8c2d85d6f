// Shared test fixtures: the main form on the headless backend, seeded generator, and golden images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Fixture.h"
#include "UnitGlidebox.h"
#include "vcl/System.h"

namespace test {

using Button = vcl::platform::TButton;

// Makes Randomize() give `seed` until destroyed.
class TFixedSeed {
public:
    explicit TFixedSeed(std::uint64_t seed);
    ~TFixedSeed();
};

// The main form on the headless backend, FormCreate run with a fixed seed, and shown unless asked
// not to be.
struct TGlidebox : TRunningForm<TForm1> {
    // On a display of `scale` (120ths).
    explicit TGlidebox(std::uint64_t seed = 42, bool show = true,
                       int scale = vcl::platform::ScaleOne);

    // Places both squares, aligns the thumbs to the selected one (green unless `redSelected`) and
    // repaints.
    void Place(int greenLeft, int greenTop, int redLeft, int redTop, bool redSelected = false);
    // The selected square by the caption test.
    TPanel* Selected() const;
};

// The pixels of a window as an image, and comparison with a file under tests/golden. Setting
// GLIDEBOX_UPDATE_GOLDEN=1 rewrites the file instead of comparing.
struct TImage {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    static TImage Of(const TScriptedWindow& s) { return {s.Width, s.Height, s.Pixels}; }
};
// Writes `image` as a binary PPM file, and reads one; false when the file is no such PPM.
void WritePpm(const TImage& image, const std::string& path);
bool ReadPpm(const std::string& path, TImage& image);
// Whether (x, y) may hold a glyph of one of `form`'s captions, where one image shows `a` and
// another `b`: inside a captioned panel's inner area, where either is not the panel's colour.
bool CaptionGlyphPixel(const vcl::TForm& form, int x, int y, std::uint32_t a, std::uint32_t b);
// Where a test keeps a screenshot named `name`, to be looked at: the tests' build folder.
std::string ShotPath(const std::string& name);
// The golden image named `name`: tests/golden/<name>.ppm of the source tree.
std::string GoldenPath(const std::string& name);

// Golden images hold the FreeType font source's text. With the system's text (Windows), a pixel of
// `form`'s captions' glyphs may differ: one inside a captioned panel's inner area where either
// image is not the panel's colour. Every other pixel must match exactly.
::testing::AssertionResult MatchesGolden(const TImage& image, const std::string& name,
                                         const vcl::TForm& form);

// Whether `actual` is `expected` pixel for pixel; with `exemptGlyphs`, but for the pixels of
// `form`'s captions' glyphs, as MatchesGolden exempts them with the system's text.
::testing::AssertionResult SameImage(const TImage& actual, const TImage& expected,
                                     const vcl::TForm& form, bool exemptGlyphs);

// Compares `text` with tests/golden/<name>.txt; GLIDEBOX_UPDATE_GOLDEN=1 rewrites the file.
::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name);

}  // namespace test
