// Curve thumbnails for the browsers' lists and drag pictures are drawn off the window's thread, several at
// once: each is the same picture as one drawn alone, and the curve they show is left as it was.
#include "CurveLaneFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace
{

std::vector<uint32_t> Pixels(const PDrawSurface& surface)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
            pixels.push_back(surface.PixelAt(x, y));
    return pixels;
}

TEST(CurveThumbnailThreads, ThumbnailsDrawnAtOnceOnWorkersMatchOneDrawnAloneAndLeaveTheCurve)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    TESKEditor main{nullptr, nullptr, nullptr, nullptr};
    MIDICCCurve curve(midicc::kVolume);
    curve.SetDensity(16);
    curve.AddPoint(0, 0.1f);
    curve.AddPoint(300, 0.9f);
    curve.AddPoint(700, 0.4f);
    // A lane shows it 2 bars in: the thumbnail draws it from its start without moving it there.
    curve.SetEditorTickOffset(2048);
    const std::vector<uint32_t> alone = Pixels(*RenderCurveThumbnail(&curve));
    ASSERT_NE(alone, std::vector<uint32_t>(alone.size(), 0u)) << "the picture shows the curve";

    constexpr int kWorkers = 4;
    constexpr int kEach = 8;
    // All workers start drawing together, so that their drawings overlap.
    std::latch start(kWorkers);
    std::atomic<int> same{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(
            [&]
            {
                start.arrive_and_wait();
                for (int i = 0; i < kEach; ++i)
                    if (Pixels(*RenderCurveThumbnail(&curve)) == alone) ++same;
            });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(same.load(), kWorkers * kEach);
    EXPECT_EQ(curve.EditorTickOffset(), 2048);
    EXPECT_EQ(curve.CountPoints(), 3);
}

} // namespace
