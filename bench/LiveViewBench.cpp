// Cost of the window's per-frame work on a shown picture: the statistics of eight
// regions, drawing them into the picture, converting the published 24-bit bitmap
// into the picture box, painting the data grid's coloured cells, and the big view
// scaling a picture to full screen, in software and by OpenGL. The live view reads data the decoding
// thread has just written on another core, so the *_Fresh cases have a second thread rewrite the input before
// each iteration (untimed); the other cases run on data in the cache.
//
//   QT_QPA_PLATFORM=offscreen liveview_bench --benchmark_repetitions=10
//   --benchmark_report_aggregates_only=true
// (the OpenGL case: xvfb-run -a env QT_QPA_PLATFORM=xcb liveview_bench --benchmark_filter=BigView)
#include "analysis/RegionStats.h"
#include "pipeline/MLX90640.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/BigPictureGl.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StringGrid.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 512, kHeight = 384;

// The regions korvale-measure-live draws: five boxes of several sizes, a long line
// across the picture and a spot.
void AddMeasuredRegions(TAnalysis &analysis) {
    analysis.AddRegion(RK_Box, {405, 245}, {445, 285});
    analysis.AddRegion(RK_Box, {210, 100}, {300, 220});
    for (int k = 0; k < 4; ++k)
        analysis.AddRegion(RK_Box, {20 + 120 * k, 20}, {100 + 120 * k, 80});
    analysis.AddRegion(RK_Line, {10, 370}, {500, 300});
    analysis.AddRegion(RK_Spot, {255, 191}, {255, 191});
}

TMLX90640Published PictureFrame() {
    TMLX90640Published frame;
    frame.Picture.Width = kWidth;
    frame.Picture.Height = kHeight;
    frame.Picture.Temps.resize(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < frame.Picture.Temps.size(); ++i)
        frame.Picture.Temps[i] = 20.0 + double(i * 7919 % 1000) / 25.0;
    frame.Mirror_LR = true;
    return frame;
}

// Runs `touch` on another thread before each timed iteration: the timed code then
// reads lines another core has just written, as in the live view.
class TWriterThread {
public:
    template <class F>
    explicit TWriterThread(F touch)
        : fThread([this, touch] {
              int seen = 0;
              while (!fStop.load()) {
                  const int asked = fAsked.load();
                  if (asked != seen) {
                      seen = asked;
                      touch();
                      fDone.store(asked);
                  }
              }
          }) {}
    ~TWriterThread() {
        fStop.store(true);
        fThread.join();
    }
    void Rewrite() {
        const int n = fAsked.load() + 1;
        fAsked.store(n);
        while (fDone.load() != n) {
        }
    }

private:
    std::atomic<int> fAsked{0}, fDone{0};
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

void RegionStatistics(benchmark::State &state, bool fresh) {
    TMLX90640Published frame = PictureFrame();
    TAnalysis analysis;
    AddMeasuredRegions(analysis);
    TWriterThread writer([&] {
        for (double &t : frame.Picture.Temps)
            t += 0.001;
    });
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            writer.Rewrite();
            state.ResumeTiming();
        }
        analysis.MeasureRegions(frame);
        benchmark::DoNotOptimize(analysis.Stats(0).Max);
    }
}
BENCHMARK_CAPTURE(RegionStatistics, Fresh, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RegionStatistics, Cached, false)->Unit(benchmark::kMicrosecond);

void BM_PaintRegions(benchmark::State &state) {
    const TMLX90640Published frame = PictureFrame();
    TAnalysis analysis;
    AddMeasuredRegions(analysis);
    analysis.MeasureRegions(frame);
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    for (auto _ : state)
        PaintRegions(picture, analysis, true);
}
BENCHMARK(BM_PaintRegions)->Unit(benchmark::kMicrosecond);

void PictureConversion(benchmark::State &state, bool fresh) {
    constexpr int kBytesPerLine = kWidth * 3;
    std::vector<uint8_t> bitmap(size_t(kBytesPerLine) * kHeight, 7);
    TPictureBox box;
    TWriterThread writer([&] {
        for (uint8_t &b : bitmap)
            ++b;
    });
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            writer.Rewrite();
            state.ResumeTiming();
        }
        box.SetPictureBgr(bitmap.data(), kWidth, kHeight, kBytesPerLine);
        benchmark::DoNotOptimize(box.Picture().constBits());
    }
}
BENCHMARK_CAPTURE(PictureConversion, Fresh, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PictureConversion, Cached, false)->Unit(benchmark::kMicrosecond);

// The data grid's 32 x 24 coloured cells (20 pixels each, as in the window) painted
// with new colours into a 32-bit image in memory, as into the window's backing store.
void BM_GridColours(benchmark::State &state) {
    TStringGrid grid;
    grid.SetColCount(33);
    grid.SetRowCount(25);
    grid.SetColWidth(0, 50);
    grid.SetRowHeight(0, 24);
    for (int i = 1; i <= 32; ++i)
        grid.SetColWidth(i, 20);
    for (int i = 1; i <= 24; ++i)
        grid.SetRowHeight(i, 20);
    grid.SetDefaultDrawing(false);
    grid.resize(700, 520);
    QImage colours(32, 24, QImage::Format_RGB32);
    QImage surface(grid.viewport()->size(), QImage::Format_RGB32);
    const QRegion cells(grid.CellRect(1, 1).united(grid.CellRect(32, 24)));
    int frame = 0;
    for (auto _ : state) {
        colours.fill(qRgb(frame++ & 255, 96, 160));
        grid.SetCellColours(colours);
        grid.viewport()->render(&surface, cells.boundingRect().topLeft(), cells, QWidget::RenderFlags());
    }
}
BENCHMARK(BM_GridColours)->Unit(benchmark::kMicrosecond);

// The big view full screen (1920 x 1080) drawn in software (the fallback where no
// OpenGL context can be made): a new 512 x 384 picture scaled to fill it with its
// aspect kept, smoothly, painted into a 32-bit surface as into the window's backing
// store. At 64 pictures a second its time per iteration times 64 is the share of a
// core the big view adds (bigview_cpu measures the whole window, both drawings).
void BM_BigViewFullScreen(benchmark::State &state) {
    TBigPicture::SetDrawing(TBigPictureDrawing::Raster);
    TBigPicture big;
    big.resize(1920 - 60, 1080 - 40);  // less the legend and the readouts' line
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QImage surface(big.size(), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        picture.fill(qRgb(frame++ & 255, 80, 40));
        big.SetPicture(picture);
        big.render(&surface, QPoint(), QRegion(big.PictureRect()), QWidget::RenderFlags());
    }
}
// Qt spreads a large scaled drawing over its thread pool: the process time counts them all.
BENCHMARK(BM_BigViewFullScreen)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// The same picture drawn as the OpenGL big view draws it (texture rewritten in place,
// scaled with linear filtering) into a full-screen framebuffer, waiting for the drawing
// to finish. Needs a platform with OpenGL (QT_QPA_PLATFORM=xcb under xvfb-run); with
// Mesa's llvmpipe the process time includes the rasteriser threads, which do what a
// GPU would.
void BM_BigViewFullScreenGl(benchmark::State &state) {
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create() || (surface.create(), !context.makeCurrent(&surface))) {
        state.SkipWithError("no OpenGL context on this platform");
        return;
    }
    {
        const QSize size(1920 - 60, 1080 - 40);
        QOpenGLFramebufferObject target(size);
        TBigPictureRenderer renderer;
        if (!target.bind() || !renderer.Create()) {
            state.SkipWithError("no framebuffer or shaders");
            return;
        }
        const QRect fitted(QPoint(), QSize(kWidth, kHeight).scaled(size, Qt::KeepAspectRatio));
        const QRect rect = fitted.translated((size.width() - fitted.width()) / 2, 0);
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        int frame = 0;
        for (auto _ : state) {
            picture.fill(qRgb(frame++ & 255, 80, 40));
            renderer.Upload(picture);
            renderer.Draw(size, rect);
            context.functions()->glFinish();
        }
        renderer.Destroy();
    }
    context.doneCurrent();
}
BENCHMARK(BM_BigViewFullScreenGl)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
