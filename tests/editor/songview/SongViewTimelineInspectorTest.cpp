// The song view follows the timeline inspector, on the editor objects the program builds: the "Display
// Structure" check box shows and hides the structure strip, and the range the inspector moves is the loop
// range the lanes highlight.
#include "SongViewFixture.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
class SongViewTimelineInspectorTest : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        editor.SetSong(&song);
        RegisterSongEditorPanel(editor, &host);
        EditorPanelRegistry::walk_hooks hooks;
        hooks.lockWindow = [] { return true; };
        hooks.unlockWindow = [] {};
        hooks.placeRoot = [] {};
        hooks.addPage = [&](const std::string&, UIElement* built) { page.reset(built); };
        editor.GetPanelRegistry().SetLogger([](const std::string&) {});
        ASSERT_EQ(editor.GetPanelRegistry().Walk(editor, hooks), 0);
        auto* context = dynamic_cast<SongEditorContext*>(editor.GetBusContext()->FindChild("songeditor"));
        ASSERT_NE(context, nullptr);
        v = context->GetSongView();
        inspector = FindTimelineInspector(editor);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(inspector, nullptr);
    }
    void TearDown() override
    {
        page.reset();
        editor.SetSong(nullptr);
        SongViewTest::TearDown();
    }

    // What the inspector's check box or Actions button sends.
    void Send(uint32_t code, int32_t state = 0)
    {
        PMessage message(code);
        message.AddInt32("state", state);
        inspector->MessageReceived(&message);
    }
    std::vector<int32_t> FirstKinds() const
    {
        std::vector<int32_t> kinds;
        for (size_t i = 0; i < 3 && i < v->segments.size(); ++i)
            kinds.push_back(v->segments[i].kind);
        return kinds;
    }
    std::pair<int32_t, int32_t> Highlight() const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == instrument &&
                band.piano_roll != nullptr)
                return {band.piano_roll->highlightStart, band.piano_roll->highlightEnd};
        ADD_FAILURE() << "the piano track has no lane";
        return {-2, -2};
    }

    std::unique_ptr<UIElement> page;
    SongView* v = nullptr;
    UITimelineInspector* inspector = nullptr;
};

TEST_F(SongViewTimelineInspectorTest, DisplayStructureShowsAndHidesTheStrip)
{
    using namespace segment_kind;
    Send(FourCC("Stru"), 0);
    EXPECT_EQ(FirstKinds(), (std::vector<int32_t>{SEG_TIMELINE, SEG_MASTER_TRACK, SEG_TRACK}));
    Send(FourCC("Stru"), 1);
    EXPECT_EQ(FirstKinds(), (std::vector<int32_t>{SEG_STRUCTURE_STRIP, SEG_TIMELINE, SEG_MASTER_TRACK}));
    EXPECT_EQ(v->segments[1].y, v->timeline_height / 2) << "the timeline sits under the strip";
    Send(FourCC("Stru"), 0);
    EXPECT_EQ(FirstKinds()[0], SEG_TIMELINE);
}

// The lanes highlight the editor's timeline range: the inspector's moves and its deselection reach them, and
// so does a range drawn on the view's own timeline.
TEST_F(SongViewTimelineInspectorTest, LanesHighlightTheRangeTheInspectorMoves)
{
    EXPECT_EQ(Highlight(), std::make_pair(0, -1)) << "no range";
    editor.GetTimelinePort().SetSelection(1024, 2048);
    Send(FourCC("MosR"));
    EXPECT_EQ(Highlight(), std::make_pair(1280, 2304));
    Send(FourCC("MoSR"));
    EXPECT_EQ(Highlight(), std::make_pair(1280, 2560));
    Send(FourCC("EnRa"), 0); // the "Region Enabled" check box
    EXPECT_EQ(Highlight(), std::make_pair(0, -1)) << "a disabled range is not highlighted";
    Send(FourCC("EnRa"), 1);
    EXPECT_EQ(Highlight(), std::make_pair(1280, 2560));
    Send(FourCC("dese"));
    EXPECT_EQ(Highlight(), std::make_pair(0, -1));

    // The view's own loop range lands in the same place the inspector reads.
    v->ApplyLoopRange(512, 1536);
    int32_t start = 0;
    int32_t end = 0;
    EXPECT_TRUE(inspector->GetRange(&start, &end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(512, 1536));
    v->UpdateLayout(false);
    EXPECT_EQ(Highlight(), std::make_pair(512, 1536));
}
} // namespace
