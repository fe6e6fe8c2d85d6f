// Shared test fixtures: the main form on the headless backend, seeded generator, and golden images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UnitGlidebox.h"
#include "vcl/System.h"
#include "vcl/platform/headless/Headless.h"

namespace test {

using vcl::headless::TScreen;
using Button = vcl::platform::TButton;

// Makes Randomize() give `seed` until destroyed.
class TFixedSeed {
public:
    explicit TFixedSeed(std::uint64_t seed);
    ~TFixedSeed();
};

// An application with the main form created on the headless backend (FormCreate run with a fixed
// seed) and shown, with its first frame presented.
struct TGlidebox {
    explicit TGlidebox(std::uint64_t seed = 42, bool show = true);
    vcl::TApplication app{vcl::headless::CreatePlatform()};
    TForm1* form = nullptr;
    TScreen* screen = nullptr;

    // Places both squares, aligns the thumbs to the selected one (green unless `redSelected`) and
    // repaints.
    void Place(int greenLeft, int greenTop, int redLeft, int redTop, bool redSelected = false);
    // Runs the queued script and repaints.
    void Run() { app.ProcessMessages(); }
    // The selected square by the caption test.
    TPanel* Selected() const;
};

// The pixels of a screen as an image, and comparison with a file under tests/golden. Setting
// GLIDEBOX_UPDATE_GOLDEN=1 rewrites the file instead of comparing.
struct TImage {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    static TImage Of(const TScreen& s) { return {s.Width, s.Height, s.Pixels}; }
};
::testing::AssertionResult MatchesGolden(const TImage& image, const std::string& name);

// Pixel (x, y) of a screen, in client coordinates.
inline vcl::TColor At(const TScreen& s, int x, int y) { return s.Pixel(x, y); }

}  // namespace test
