#include "framework/PDrawSurface.h"

#include <benchmark/benchmark.h>

#include <vector>

// The renderer on a full-HD window (1920 x 1080). A full-window redraw is one background fill plus the
// blended panels, blits and glyphs drawn over it; it must leave most of a 60 Hz frame (16.7 ms) free.

namespace
{

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr PRect kWindow{0, 0, float(kWidth), float(kHeight)};

PDrawSurface Window()
{
    PDrawSurface s;
    s.InitFromRect(kWindow);
    s.FillRect(kWindow, pixel_mode::Copy, 0xFF202830);
    return s;
}

void Pixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}

void BM_FillOpaque(benchmark::State& state)
{
    PDrawSurface s = Window();
    uint32_t colour = 0xFF000000;
    for (auto _ : state)
    {
        s.FillRect(kWindow, pixel_mode::Copy, colour++);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
BENCHMARK(BM_FillOpaque)->Unit(benchmark::kMillisecond);

void BM_FillBlended(benchmark::State& state)
{
    PDrawSurface s = Window();
    for (auto _ : state)
    {
        s.FillRect(kWindow, pixel_mode::Blend, 0x80406080);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
BENCHMARK(BM_FillBlended)->Unit(benchmark::kMillisecond);

void BM_VerticalGradient(benchmark::State& state)
{
    PDrawSurface s = Window();
    for (auto _ : state)
    {
        s.FillVerticalGradient(kWindow, {0, 0}, {0, float(kHeight)}, 0xFF102030, 0xFF8090A0);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
BENCHMARK(BM_VerticalGradient)->Unit(benchmark::kMillisecond);

void BM_BlitCopy(benchmark::State& state)
{
    PDrawSurface s = Window(), source = Window();
    for (auto _ : state)
    {
        s.DrawBitmap(&source, kWindow, pixel_mode::Copy);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
BENCHMARK(BM_BlitCopy)->Unit(benchmark::kMillisecond);

void BM_BlitBlend(benchmark::State& state)
{
    PDrawSurface s = Window(), layer;
    layer.InitFromRect(kWindow);
    for (int32_t i = 0; i < kWidth * kHeight; ++i)
        layer.Pixels()[i] = uint32_t(i * 2654435761u) | 0x01000000u; // varied alphas
    for (auto _ : state)
    {
        s.DrawBitmap(&layer, kWindow, pixel_mode::Blend);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
BENCHMARK(BM_BlitBlend)->Unit(benchmark::kMillisecond);

void BM_BlitGlobalAlpha(benchmark::State& state)
{
    PDrawSurface s = Window(), layer = Window();
    for (auto _ : state)
    {
        s.DrawBitmapAlpha(&layer, kWindow, 128);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
BENCHMARK(BM_BlitGlobalAlpha)->Unit(benchmark::kMillisecond);

// A screen of glyph-sized masks: 12 x 16 cells, the way text is drawn.
void BM_AlphaMaskScreen(benchmark::State& state)
{
    PDrawSurface s = Window();
    std::vector<uint8_t> glyph(12 * 16);
    for (size_t i = 0; i < glyph.size(); ++i)
        glyph[i] = uint8_t((i * 37) % 3 == 0 ? 255 : (i * 91) & 0xFF);
    PDrawSurface mask;
    mask.InitWithMask({0, 0, 12, 16}, glyph.data());
    int64_t glyphs = 0;
    for (auto _ : state)
    {
        for (int32_t y = 0; y + 16 <= kHeight; y += 18)
            for (int32_t x = 0; x + 12 <= kWidth; x += 12)
            {
                s.DrawAlphaMask(&mask, {float(x), float(y), float(x + 12), float(y + 16)}, 0xFFE0E0E0);
                ++glyphs;
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_AlphaMaskScreen)->Unit(benchmark::kMillisecond);

// A whole-window redraw: background, a gradient header, a dozen blended panels, forty icons and a screen
// of text.
void BM_FullWindowRedraw(benchmark::State& state)
{
    PDrawSurface s = Window();
    PDrawSurface icon;
    icon.InitFromRect({0, 0, 24, 24});
    icon.DrawCircle(12, 12, 10, -1, 0xFF40C080, pixel_mode::Copy);
    std::vector<uint8_t> glyph(9 * 14, 180);
    PDrawSurface mask;
    mask.InitWithMask({0, 0, 9, 14}, glyph.data());
    for (auto _ : state)
    {
        s.FillRect(kWindow, pixel_mode::Copy, 0xFF202830);
        s.FillVerticalGradient({0, 0, float(kWidth), 40}, {0, 0}, {0, 40}, 0xFF405060, 0xFF203040);
        for (int i = 0; i < 12; ++i)
        {
            const float x = float(20 + (i % 4) * 470), y = float(60 + (i / 4) * 330);
            s.FillRect({x, y, x + 450, y + 310}, pixel_mode::Blend, 0x60FFFFFF);
            s.FrameRect({x, y, x + 450, y + 310}, pixel_mode::Copy, 0xFF8090A0);
        }
        for (int i = 0; i < 40; ++i)
            s.DrawBitmap(&icon, {float(30 + i * 46), 8, float(54 + i * 46), 32}, pixel_mode::Blend);
        for (int32_t y = 70; y + 14 <= kHeight; y += 18)
            for (int32_t x = 30; x + 9 <= kWidth - 30; x += 9)
                s.DrawAlphaMask(&mask, {float(x), float(y), float(x + 9), float(y + 14)}, 0xFFE0E0E0);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}
BENCHMARK(BM_FullWindowRedraw)->Unit(benchmark::kMillisecond);

} // namespace
