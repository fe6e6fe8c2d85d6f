// In-process costs on the headless backend: creating the form from its description, a full
// paint, and one press on a bar from the event to the presented damage.
#include <benchmark/benchmark.h>

#include "Fixture.h"
#include "UnitGlidebox.h"

namespace {

struct TRunning : test::TRunningForm<TForm1> {
    TRunning() { Create(); }
};

void BM_CreateForm(benchmark::State& state) {
    for (auto _ : state) {
        vcl::TApplication app(vcl::headless::CreatePlatform());
        TForm1* form = nullptr;
        app.CreateForm(form);
        benchmark::DoNotOptimize(form);
    }
}
BENCHMARK(BM_CreateForm);

void BM_FullPaint(benchmark::State& state) {
    TRunning r;
    for (auto _ : state) {
        r.form->Invalidate();
        r.form->Repaint();
    }
    state.counters["bytes/paint"] =
        benchmark::Counter(double(r.window->PresentedBytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullPaint);

// A press and release on the top bar, alternately past and before the thumb, so that every
// press moves the thumb and the green square; from the queued events to the presented damage.
void BM_BarPress(benchmark::State& state) {
    TRunning r;
    r.form->pnlTop->SetLeft(40);
    r.form->pnlGreen->SetLeft(40);
    r.app.ProcessMessages();
    r.window->PresentedBytes = 0;
    std::int64_t presses = 0;
    long movedArea = 0;
    for (auto _ : state) {
        int X = presses++ % 2 ? 10 : 150;
        int thumbBefore = r.form->pnlTop->Left(), squareBefore = r.form->pnlGreen->Left();
        r.window->Click(8 + X, 16);
        r.app.ProcessMessages();
        r.window->Presents.clear();  // the screen's log would otherwise grow with the run
        bool thumbMoved = r.form->pnlTop->Left() != thumbBefore;
        bool squareMoved = r.form->pnlGreen->Left() != squareBefore;
        // Old and new rectangles as shown: the thumb's 20 x 17 in the bar, the square's 20 x 20.
        movedArea += (thumbMoved ? 2 * 20 * 17 : 0) + (squareMoved ? 2 * 20 * 20 : 0);
    }
    state.counters["bytes/event"] =
        benchmark::Counter(double(r.window->PresentedBytes) / double(presses));
    state.counters["bytes/moved-area-bytes"] =
        benchmark::Counter(double(r.window->PresentedBytes) / double(movedArea * 4));
}
// The same figure over a thousand and a million events shows whether the cost per event grows.
BENCHMARK(BM_BarPress)->Iterations(1000);
BENCHMARK(BM_BarPress)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
