// Drawing of the skinned main window in microseconds, each beside a cairo fill of the same surface
// measured in the same process ("x_fill": the drawing's time over the fill's). The window carries a
// title bar like the built-in skin's: three title images, icon, five window buttons, a left item
// and four right items with Chinese labels and label backgrounds.
#include "ui/headless/headless_window_system.h"
#include "ui/paint/painter.h"
#include "ui/skin/main_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

using namespace Vexel;

namespace {

// CPU time of this thread: other work on the machine does not skew one side of a ratio.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Mean microseconds of work() run repeatedly for about 100 ms.
template <typename Work>
double MeanMicroseconds(Work work)
{
    std::size_t runs = 0;
    double start = CpuSeconds(), elapsed = 0;
    do {
        work();
        runs++;
        elapsed = CpuSeconds() - start;
    } while (elapsed < 0.1);
    return elapsed * 1e6 / double(runs);
}

ImagePtr Solid(int width, int height, _dword argb)
{
    auto image = std::make_shared<Image>(width, height);
    for (int i = 0; i < width * height; i++)
        image->Pixels()[i] = argb;
    return image;
}

TitleBarItem Item(int id, _word order, const char16_t* label)
{
    TitleBarItem item;
    item.mId = id;
    item.mOrder = order;
    item.mNormal = Solid(16, 16, 0xFFC6AA66);
    item.mHover = Solid(16, 16, 0xFFE8B978);
    item.mLabel = label;
    item.mLabelOffset = 2;
    if (label[0] != 0) {
        item.mLabelBack = Solid(40, 20, 0x80201810);
        item.mLabelBackHover = Solid(40, 20, 0xC0302418);
    }
    return item;
}

struct SkinnedWindow {
    static constexpr int _WIDTH = 1350, _HEIGHT = 850;

    SkinnedWindow()
    {
        mMain.mTitleLeft = Solid(240, 48, 0xFF3A2A1C);
        mMain.mTitleMiddle = Solid(8, 48, 0xFF3A2A1C);
        mMain.mTitleRight = Solid(240, 48, 0xFF3A2A1C);
        mMain.mIcon = Solid(32, 32, 0xFFD0B070);
        mMain.mBorderWidth = 2;
        mMain.mBorderColor = 0x806242;
        mMain.mMenuTop = 24;
        mMain.mMenuLeft = 150;
        mMain.mMenuRight = 97;
        mMain.mMenuGap = 2;
        for (int id : {1007, 1008, 1009, 1010, 1011})
            mMain.AddTitleBarButton(Item(id, _word(id - 1006), u""));
        mMain.AddTitleBarItem(Item(1015, 1, u"欢迎登录!"), false);
        const char16_t* labels[] = {u"刷新", u"官网", u"论坛", u"老板键"};
        for (int i = 0; i < 4; i++)
            mMain.AddTitleBarItem(Item(1001 + i, _word(i), labels[i]), true);
        mMain.Create(mWindows, _WIDTH, _HEIGHT, u"Vexel Demo", 0);
        PaintWhole();
    }

    // What the window system does on an invalidation: the whole window, or only the title bar.
    void PaintWhole() { mWindows.Send(mMain.mWindow, _MSG_PAINT, std::uintptr_t(mCanvas.Context()), 0); }
    void PaintTitleBar()
    {
        cairo_t* context = mCanvas.Context();
        cairo_save(context);
        cairo_rectangle(context, 0, 0, _WIDTH, 50);
        cairo_clip(context);
        PaintWhole();
        cairo_restore(context);
    }
    void Hover(int step)
    {
        const WindowRect& rect = mMain.mRightItems[_dword(step % 2)].mHitRect;
        mWindows.Send(mMain.mWindow, _MSG_MOUSE_MOVE, 0, PackPair(rect.mLeft + 3, rect.mTop + 3));
    }
    void Fill()
    {
        FillRect(mCanvas.Context(), WindowRect{0, 0, _WIDTH, _HEIGHT}, 0x336699);
        cairo_surface_flush(cairo_get_target(mCanvas.Context()));
    }

    HeadlessWindowSystem mWindows;
    MainWindow mMain;
    Canvas mCanvas{_WIDTH, _HEIGHT};
};

template <typename Work>
void Report(benchmark::State& state, SkinnedWindow& window, Work work)
{
    double fill = MeanMicroseconds([&] { window.Fill(); });
    int step = 0;
    double start = CpuSeconds();
    for (auto _ : state)
        work(step++);
    double micros = (CpuSeconds() - start) * 1e6 / double(step > 0 ? step : 1);
    state.counters["us"] = micros;
    state.counters["fill_us"] = fill;
    state.counters["x_fill"] = fill > 0 ? micros / fill : 0;
}

void BM_TitleBarHoverRepaint(benchmark::State& state)
{
    SkinnedWindow window;
    Report(state, window, [&](int step) {
        window.Hover(step);
        window.PaintTitleBar();
    });
}
BENCHMARK(BM_TitleBarHoverRepaint)->Unit(benchmark::kMicrosecond);

void BM_WholeWindowRepaint(benchmark::State& state)
{
    SkinnedWindow window;
    Report(state, window, [&](int) { window.PaintWhole(); });
}
BENCHMARK(BM_WholeWindowRepaint)->Unit(benchmark::kMicrosecond);

void BM_CairoFill(benchmark::State& state)
{
    SkinnedWindow window;
    Report(state, window, [&](int) { window.Fill(); });
}
BENCHMARK(BM_CairoFill)->Unit(benchmark::kMicrosecond);

} // namespace
