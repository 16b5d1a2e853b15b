// "Hide/show all inspector windows" on an editor with a window: what one press closes, the next opens again,
// and a manual close in between does not lose the set.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/inspectors/UIInspector.h"
#include "editor/inspectors/track/InspectorToggle.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"

#include <array>

namespace
{

// A one-view inspector under the name of one the toggle knows.
class NamedInspector : public UIInspector
{
public:
    NamedInspector(Context* parent, const char* name) : UIInspector(parent, name, 1)
    {
        auto* view = new UIElement(PRect(0, 0, 100, 100), "view", 0, 10, 64000, 10, 64000, 1, 1);
        view->SetPreferredSize(120, 80);
        AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), view);
    }
};

class InspectorToggleTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                Context* bus = editor->GetBusContext();
                master = new NamedInspector(bus, "MasterTrack");
                phrase = new NamedInspector(bus, "Phrase");
                idea = new NamedInspector(bus, "IdeaPhraseGen");
                RegisterInspectorToggle(*editor);
            });
    }
    void TearDown() override
    {
        OnWindow(
            [&]
            {
                for (UIInspector* inspector : {master, phrase, idea})
                {
                    inspector->displayer.Detach();
                    inspector->Release();
                }
            });
        EditorFilesTest::TearDown();
    }

    void Open(UIInspector* inspector)
    {
        OnWindow([&] { inspector->displayer.Go(editor->GetWindow(), PPoint(20, 20), 0); });
    }
    void CloseByHand(UIInspector* inspector)
    {
        OnWindow([&] { inspector->displayer.Close(); });
    }
    // Which of master, phrase and idea are open.
    std::array<bool, 3> Shown()
    {
        std::array<bool, 3> open{};
        OnWindow(
            [&] {
                open = {master->displayer.IsOpen(), phrase->displayer.IsOpen(), idea->displayer.IsOpen()};
            });
        return open;
    }

    UIInspector* master = nullptr;
    UIInspector* phrase = nullptr;
    UIInspector* idea = nullptr;
};

using Open3 = std::array<bool, 3>;

TEST_F(InspectorToggleTest, FindsTheInspectorsInTheirOrder)
{
    OnWindow(
        [&]
        {
            const auto found = InspectorToggle::Find(*editor);
            EXPECT_EQ(found[0], master);
            EXPECT_EQ(found[2], phrase);
            EXPECT_EQ(found[6], idea);
        });
}

TEST_F(InspectorToggleTest, WithNothingOpenAndNothingRememberedItDoesNothing)
{
    Post(FourCC("CABI"));
    EXPECT_EQ(Shown(), (Open3{false, false, false}));
}

TEST_F(InspectorToggleTest, AHidePressRemembersWhatItClosedAndAShowPressBringsItBack)
{
    Open(master);
    Open(phrase);
    ASSERT_EQ(Shown(), (Open3{true, true, false}));
    Post(FourCC("CABI"));
    EXPECT_EQ(Shown(), (Open3{false, false, false}));
    Post(FourCC("CABI"));
    EXPECT_EQ(Shown(), (Open3{true, true, false})) << "the idea inspector was never open";

    // Both closed by hand: the next press shows the same set again.
    CloseByHand(master);
    CloseByHand(phrase);
    Post(FourCC("CABI"));
    EXPECT_EQ(Shown(), (Open3{true, true, false}));

    // With one closed by hand, a press hides the other and remembers only it.
    CloseByHand(phrase);
    Post(FourCC("CABI"));
    EXPECT_EQ(Shown(), (Open3{false, false, false}));
    Post(FourCC("CABI"));
    EXPECT_EQ(Shown(), (Open3{true, false, false}));
}

} // namespace
