// The web page's tests' judge of pixels: whether a screenshot of the page shows what the layer
// draws on the headless backend for the same layout, with only the captions' glyph pixels exempt
// (the page's text is the browser's, the headless backend's FreeType's).
//
//   web_expected SHOT.ppm SCALE [--from BEFORE.ppm BEFORE_SCALE] [STEP...]
//
// The squares' layout is read from BEFORE (the shot itself when not given), at its scale; the
// steps are played on the headless window from there: `click X Y BUTTON` (client pixels, button
// left, right or middle) and `scale S` (the display's scale changes). Prints the layout read and
// what differs; exits with 0 when the shot matches, 1 when it does not, 2 when no layout can be
// read (the red square hidden under the green one), 3 on a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "E2eFixture.h"

namespace {

using vcl::platform::TButton;

int Usage() {
    std::fprintf(stderr,
                 "usage: web_expected SHOT.ppm SCALE [--from BEFORE.ppm SCALE] "
                 "[click X Y left|right|middle | scale S]...\n");
    return 3;
}

e2e::TShot ShotOf(const test::TImage& image) { return {image.Width, image.Height, image.Pixels}; }

// Whether the captioned panel shows a glyph at all: some pixel of its inner area that is not its
// colour.
bool CaptionDrawn(const vcl::TForm& form, const test::TImage& shot) {
    for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x) {
            const std::uint32_t p = shot.Pixels[std::size_t(y) * shot.Width + x];
            if (test::CaptionGlyphPixel(form, x, y, p, p)) return true;
        }
    return false;
}

// Which square is selected, from where the top thumb shows: it stands at the selected square's
// Left (in the bar, its grey inner area clipped to the bar's).
bool RedSelected(const e2e::TShot& shot, const TForm1& f, const e2e::TLayout& layout) {
    const vcl::TRect bar = f.pnlTopBar->BoundsRect();
    const vcl::TRect found = e2e::FindInField(shot, vcl::clGray, bar);
    auto thumbAt = [&](int left) {
        const vcl::TRect inner{bar.Left + left + 1, bar.Top + f.pnlTop->Top() + 1,
                               bar.Left + left + f.pnlTop->Width() - 1,
                               bar.Top + f.pnlTop->Top() + f.pnlTop->Height() - 1};
        return inner.Intersect({bar.Left + 1, bar.Top + 1, bar.Right - 1, bar.Bottom - 1});
    };
    return found == thumbAt(layout.RedLeft) && found != thumbAt(layout.GreenLeft);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    test::TImage shot, before;
    const int scale = std::atoi(argv[2]);
    if (!test::ReadPpm(argv[1], shot)) return Usage();
    int beforeScale = scale;
    int i = 3;
    if (i + 2 < argc + 0 && std::strcmp(argv[i], "--from") == 0) {
        if (!test::ReadPpm(argv[i + 1], before)) return Usage();
        beforeScale = std::atoi(argv[i + 2]);
        i += 3;
    } else {
        before = shot;
    }
    test::TGlidebox geometry(42, false, beforeScale);
    const std::optional<e2e::TLayout> layout = e2e::ReadLayout(ShotOf(before), geometry.form);
    if (!layout) {
        std::printf("no layout: the red square is not all in sight\n");
        return 2;
    }
    std::printf("layout green %d,%d red %d,%d\n", layout->GreenLeft, layout->GreenTop,
                layout->RedLeft, layout->RedTop);

    test::TGlidebox g(42, true, beforeScale);
    const bool redSelected = RedSelected(ShotOf(before), *geometry.form, *layout);
    g.Place(layout->GreenLeft, layout->GreenTop, layout->RedLeft, layout->RedTop, redSelected);
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "click") == 0 && i + 3 < argc) {
            const std::string b = argv[i + 3];
            const TButton button = b == "right"    ? TButton::Right
                                   : b == "middle" ? TButton::Middle
                                                   : TButton::Left;
            g.window->Click(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), button);
            i += 3;
        } else if (std::strcmp(argv[i], "scale") == 0 && i + 1 < argc) {
            g.window->ChangeScale(std::atoi(argv[++i]));
        } else {
            return Usage();
        }
        g.Run();
    }
    g.Run();
    const test::TImage expected = test::TImage::Of(*g.window);
    test::WritePpm(expected, std::string(argv[1]) + ".expected.ppm");
    if (expected.Width != shot.Width || expected.Height != shot.Height) {
        std::printf("size %dx%d, expected %dx%d\n", shot.Width, shot.Height, expected.Width,
                    expected.Height);
        return 1;
    }
    int differing = 0;
    for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x) {
            const std::uint32_t a = shot.Pixels[std::size_t(y) * shot.Width + x];
            const std::uint32_t b = expected.Pixels[std::size_t(y) * shot.Width + x];
            if (a == b || test::CaptionGlyphPixel(*g.form, x, y, a, b)) continue;
            if (differing++ < 5) std::printf("(%d,%d) is %06x not %06x\n", x, y, a, b);
        }
    if (differing) {
        std::printf("%d pixels differ\n", differing);
        return 1;
    }
    if (!CaptionDrawn(*g.form, shot)) {
        std::printf("the selected square's caption is not drawn\n");
        return 1;
    }
    return 0;
}
