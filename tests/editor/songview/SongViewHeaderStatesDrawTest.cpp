// The track headers as their clicks leave them: a selected track, a muted one, a soloed one (the others then
// show as silenced) and a closed folder. Regenerate after a deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='SongViewHeaderStates*'
#include "SongViewFixture.h"

#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

#include <functional>

namespace
{
class SongViewHeaderStatesDraw : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        // No solo from the fixture: each picture sets the state it shows.
        childSoloed->solo = 0;
        childMuted->muted = 0;
    }

    PDrawSurface PaintHeaders(SongView& v)
    {
        constexpr int kWidth = 360;
        constexpr int kHeight = 640;
        PDrawSurface surface = MakeSurface(kWidth, kHeight, 0xFF000000);
        v.SetFrame(PRect{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)});
        v.UpdateLayout(false);
        v.Draw(&surface);
        return surface;
    }
};

TEST_F(SongViewHeaderStatesDraw, SelectedMutedSoloedAndFoldedHeadersMatchTheirPictures)
{
    const struct
    {
        const char* name;
        std::function<void()> state;
    } cases[] = {
        {"songview_headers_selected",
         [this]
         {
             instrument->selected = 0;
             guitar->selected = 1;
         }},
        {"songview_headers_muted", [this] { instrument->muted = 1; }},
        {"songview_headers_soloed", [this] { percussion->solo = 1; }},
        {"songview_headers_folded", [this] { folder->folderOpen = 0; }},
    };
    for (const auto& c : cases)
    {
        SongView& v = MakeView();
        c.state();
        v.RebuildLayout();
        EXPECT_TRUE(MatchesGolden(PaintHeaders(v), c.name)) << c.name;
        instrument->selected = 1;
        guitar->selected = 0;
        instrument->muted = 0;
        percussion->solo = 0;
        folder->folderOpen = 1;
    }
}
} // namespace
