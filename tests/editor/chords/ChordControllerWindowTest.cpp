// The chord controller in a headless window: which selector a click on each label opens, and the voicing
// selector editing the controller's own chord.
#include "ChordWidgetFixture.h"

#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIKeyboard.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Presses the labels of a chord controller laid out in an 800 by 500 headless window and looks at
// what opens. SetUp builds the window, its root and the controller for each test; Press turns a
// label into a mouse press and returns the element of the opened layer, Holds searches that
// element by name, and CloseAll clears the layers before the next press. The voicing tests go one
// step further: they find the editor inside the layer, work its keyboard, and read the outcome
// back from the controller's label, its chord and the change counter.
class ChordControllerWindowTest : public ChordWidgetTest
{
public:
    void SetUp() override
    {
        ChordWidgetTest::SetUp();
        window = new UIKitWindow(&platform, PRect(0, 0, 800, 500), "controller", "Controller");
        auto* root = new UIElement(VERTICAL, "root", 0, 0);
        root->SetMargins(10, 10, 10, 10);
        controller =
            new UIChordController2(CHORDCTRL_OCTAVE | CHORDCTRL_BASS | CHORDCTRL_VOICING |
                                   CHORDCTRL_VOICING_ALWAYS | CHORDCTRL_SHORT_NAME | CHORDCTRL_COMPACT_MAJOR);
        controller->SetScale(Scale("Major", 0, nullptr), false);
        const BasicChord start = ChordNamed("C/E");
        controller->SetChord(&start, false);
        // Attached after the scale and the start chord are set, so nothing done during set-up is
        // counted.
        controller->onChange = [this](UIChordController2*) { ++changes; };
        root->AddChild(controller);
        window->SetRootElement(root, nullptr, true, false);
        window->LockWindow();
        // The root gets its frame and layout here because Press takes its click point from the
        // label rectangles.
        root->SetFrame(PRect(0, 0, 800, 500));
        root->RecalculateLayout(800, 500);
        window->UnlockWindow();
    }
    void TearDown() override
    {
        window->Quit();
        ChordWidgetTest::TearDown();
    }

    // The element of the layer a press on the label opened.
    UIElement* Press(UIChordController2::label_part part)
    {
        // The press lands on the middle of the label, so a test names a label and needs no
        // coordinates.
        const PRect r = controller->LabelRect(part);
        window->LockWindow();
        controller->MouseDown(PPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2), 1, 1, 0);
        window->UnlockWindow();
        // Layer id 0 means that nothing opened. Press then returns null, which Holds answers with
        // false, so an expected selector that is absent shows up as a failed check.
        const uint32_t id = controller->OpenedLayer();
        return id != 0 ? window->GetLayerElement(id, nullptr, nullptr) : nullptr;
    }
    static bool Holds(UIElement* layer, const char* name)
    {
        return layer != nullptr &&
               layer->FindIf([name](UIElement* e)
                             { return e->GetName() != nullptr && std::strcmp(e->GetName(), name) == 0; }) !=
                   nullptr;
    }
    void CloseAll()
    {
        // Takes layers off from the top until none is left, which also covers a bubble lying above
        // a selector.
        window->LockWindow();
        while (window->CountLayers() > 0)
            window->CloseTopLayer();
        window->UnlockWindow();
    }

    // The window is given this object's address. As a member of the fixture it outlives TearDown,
    // where the window quits.
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIChordController2* controller = nullptr;
    int changes = 0;
};

TEST_F(ChordControllerWindowTest, EachLabelOpensItsSelectorBelowIt)
{
    // A major triad with compact major names: the root offers the kind selector as well.
    UIElement* root = Press(UIChordController2::kRootLabel);
    EXPECT_TRUE(Holds(root, "rootrow"));
    EXPECT_TRUE(Holds(root, "octaverow"));
    EXPECT_TRUE(Holds(root, "bassrow"));
    EXPECT_TRUE(Holds(root, "chordselector"));
    CloseAll();
    EXPECT_TRUE(Holds(Press(UIChordController2::kBassLabel), "bassrow"));
    CloseAll();
    UIElement* voicing = Press(UIChordController2::kVoicingLabel);
    EXPECT_TRUE(Holds(voicing, "voicingeditor"));
    CloseAll();

    // The kind label of a compact major triad is empty: with another kind it opens the kind selector alone.
    const BasicChord minor = ChordNamed("Cm");
    controller->SetChord(&minor, false);
    window->LockWindow();
    // The new chord gives the kind label a text, so the limits are calculated again before Press
    // asks for that label's rectangle.
    controller->CalculateLimits();
    window->UnlockWindow();
    UIElement* kind = Press(UIChordController2::kKindLabel);
    EXPECT_TRUE(Holds(kind, "chordselector"));
    EXPECT_FALSE(Holds(kind, "rootrow"));
    CloseAll();
    UIElement* minorRoot = Press(UIChordController2::kRootLabel);
    EXPECT_FALSE(Holds(minorRoot, "chordselector"));
    CloseAll();
}

TEST_F(ChordControllerWindowTest, TheVoicingSelectorEditsTheControllersChord)
{
    // The editor is found by its type and not by an element name. If the search finds none, the
    // outer cast passes the null on to the assertion.
    auto* editor = dynamic_cast<ChordVoicingEditor*>(
        Press(UIChordController2::kVoicingLabel)
            ->FindIf([](UIElement* e) { return dynamic_cast<ChordVoicingEditor*>(e) != nullptr; }));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(std::string(controller->LabelText(UIChordController2::kVoicingLabel).View()), "[Closed]");
    changes = 0;
    window->LockWindow();
    UIKeyboard* keyboard = editor->Keyboard();
    keyboard->SetSelection(72, 100); // the root an octave up
    // The selection is set from code, so the test itself calls the callback that tells the editor
    // about it.
    keyboard->onChanged(keyboard);
    window->UnlockWindow();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(std::string(controller->LabelText(UIChordController2::kVoicingLabel).View()), "[Custom]");
    // The pattern has one part per chord note: the root now sounds in octaves 0 and 1, the other
    // two notes in octave 0 alone.
    EXPECT_EQ(std::string(controller->chord.voicingPattern.View()), "Custom@0,1;0;0");
    CloseAll();
}

// The keyboard of the voicing selector refuses to let go of the last two keys, and says so in a bubble.
TEST_F(ChordControllerWindowTest, TheVoicingKeyboardKeepsTwoKeysAndSaysSo)
{
    auto* editor = dynamic_cast<ChordVoicingEditor*>(
        Press(UIChordController2::kVoicingLabel)
            ->FindIf([](UIElement* e) { return dynamic_cast<ChordVoicingEditor*>(e) != nullptr; }));
    ASSERT_NE(editor, nullptr);
    UIKeyboard* keyboard = editor->Keyboard();
    // A copy taken before any press, so keys[0] to keys[2] keep naming the original three keys
    // while the selection shrinks.
    const std::vector<int> keys = editor->SelectedKeys();
    ASSERT_EQ(keys.size(), 3u);
    // A press on the lower part of a white key or the upper part of a black one.
    const auto pressKey = [&](int key)
    {
        const PRect frame = keyboard->GetFrame();
        // Scans the low row first and then the high one, a pixel at a time from x 0.5. HitTest
        // takes points relative to the keyboard's corner, while MouseDown gets the frame's left
        // and top added.
        for (const float y : {static_cast<float>(keyboard->KeyLength() - 2), 2.0f})
            for (float x = 0.5f; x < frame.Width(); x += 1)
                if (keyboard->HitTest(PPoint(x, y)) == key)
                {
                    keyboard->MouseDown(PPoint(frame.left + x, frame.top + y), 1, 1, 0);
                    return;
                }
        ADD_FAILURE() << "key " << key << " not found";
    };
    changes = 0;
    window->LockWindow();
    pressKey(keys[0]);
    // Counted between the two presses, so one layer more at the end can only come from the refused
    // second press.
    const int32_t layers = window->CountLayers();
    pressKey(keys[1]);
    window->UnlockWindow();
    EXPECT_EQ(changes, 1) << "only the first press changed the voicing";
    EXPECT_EQ(editor->SelectedKeys(), (std::vector<int>{keys[1], keys[2]}));
    ASSERT_EQ(window->CountLayers(), layers + 1);
    UIElement* bubble = window->LayerAt(window->CountLayers() - 1)->element;
    EXPECT_NE(bubble->FindIf(
                  [](UIElement* e)
                  {
                      auto* text = dynamic_cast<UIString*>(e);
                      return text != nullptr && text->GetText().View() == UIKeyboard::kKeepTwoText;
                  }),
              nullptr);
    CloseAll();
}

} // namespace
