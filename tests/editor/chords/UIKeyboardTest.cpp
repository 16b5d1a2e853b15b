/*
 * Tests the on-screen piano keyboard: key sizes and hit testing, played notes, toggled selection,
 * wheel and menu handling, and rendered pictures. Interaction is tested mainly through
 * KeyboardRig, which hangs a keyboard under a root element in a test window and records its change
 * and note callbacks. With toggle mode off, a press starts a note whose velocity depends on the
 * height of the press, and one report with velocity 0 has to end it; Paired checks this. With
 * toggle mode on, a press marks or unmarks a key and sends no note.
 */
#include "editor/chords/UIKeyboard.h"

#include "framework/ColorConversion.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A keyboard at (0, 0) in a test window, with what it reports written down.
struct KeyboardRig
{
    explicit KeyboardRig(int low, int high, int length = 48, bool selectable = true)
    {
        root = std::make_unique<UIElement>(VERTICAL, "root", 0, 0);
        // Owned by root once added, so the member is a plain pointer. The rig in turn owns root.
        keyboard = new UIKeyboard(low, high, length, selectable);
        root->AddChild(keyboard);
        window.Adopt(root.get());
        Place();
        keyboard->onChanged = [this](UIKeyboard*) { ++changes; };
        keyboard->onNote = [this](UIKeyboard*, int note, int velocity)
        { notes.emplace_back(note, velocity); };
    }
    ~KeyboardRig()
    {
        // The tree leaves the window before it is deleted. Both happen in the destructor body,
        // while changes and notes still exist for callbacks fired on the way.
        UIElement::SetWindow(root.get(), nullptr);
        root.reset();
    }
    void Place()
    {
        keyboard->CalculateLimits();
        keyboard->SetFrame(PRect(0, 0, keyboard->PreferredWidth(), keyboard->PreferredHeight()));
    }
    void Press(PPoint at, int buttons = 1)
    {
        // The window state is set before the event is sent, because the keyboard also goes by the
        // window's buttons: that is how it finds out that a button went up elsewhere.
        window.mouseButtons = static_cast<uint32_t>(buttons);
        window.mouse = at;
        keyboard->MouseDown(at, buttons, 1, 0);
    }
    void Move(PPoint at, UITransitMode mode = UI_TRANSIT_INSIDE)
    {
        window.mouse = at;
        keyboard->MouseMoved(at, mode, nullptr);
    }
    void Release(PPoint at)
    {
        window.mouseButtons = 0;
        keyboard->MouseUp(at);
    }
    // The centre of a white key's lower part (hit as the white key whatever the black keys).
    PPoint White(int index) const
    {
        const float w = static_cast<float>(keyboard->WhiteKeyWidth());
        // Two pixels above the bottom is below the black keys: with length 48 the point is at y
        // 46, and black keys end at 32. With white keys 12 wide, index 1 gives x = 12 + 6 = 18.
        return PPoint(w * static_cast<float>(index) + w / 2, static_cast<float>(keyboard->KeyLength() - 2));
    }

    TestWindow window;
    std::unique_ptr<UIElement> root;
    UIKeyboard* keyboard = nullptr;
    // Takes over the keyboard when a test detaches it from root, which then no longer deletes it.
    std::unique_ptr<UIKeyboard> detached;
    int changes = 0;
    std::vector<std::pair<int, int>> notes;
};

// Every start followed by its end before the next start, and nothing left sounding.
::testing::AssertionResult Paired(const std::vector<std::pair<int, int>>& notes)
{
    // -1 means nothing is sounding. {0, 60}, {0, 0}, {2, 70}, {2, 0} passes; {0, 60}, {2, 70}
    // fails at the second start. An empty list passes as well, so the callers also check how many
    // notes came.
    int sounding = -1;
    for (const auto& [note, velocity] : notes)
    {
        if (velocity > 0)
        {
            if (sounding != -1) return ::testing::AssertionFailure() << note << " starts while " << sounding;
            sounding = note;
        }
        else
        {
            if (note != sounding)
                return ::testing::AssertionFailure() << note << " ends but was not sounding";
            sounding = -1;
        }
    }
    if (sounding != -1) return ::testing::AssertionFailure() << sounding << " never ends";
    return ::testing::AssertionSuccess();
}

TEST(UIKeyboardGeometry, WidthsFollowTheRangeAndKeysAboveTheHighNoteAreNeverHit)
{
    struct row
    {
        int low, high, length;
        int white, black, width, height;
    };
    // The width is the number of white keys times their width: 0 to 11 has 7, so 7 * 12 = 84, and
    // 0 to 16 has 10, so 120. The range 48 to 96 keeps the full width of its last octave, 35 * 12
    // = 420, although it ends on that octave's first key.
    const row rows[] = {
        {0, 11, 48, 12, 9, 84, 48},   // one octave
        {0, 16, 48, 12, 9, 120, 48},  // C to E of the second octave: ten white keys
        {0, 17, 48, 12, 9, 132, 48},  // to F: eleven
        {48, 96, 48, 12, 9, 420, 48}, // five octaves shown, 35 white keys
        {0, 5, 40, 10, 7, 70, 40},    // a high note of 10 or less is 11
    };
    for (const row& r : rows)
    {
        UIKeyboard keyboard(r.low, r.high, r.length, true);
        EXPECT_EQ(keyboard.WhiteKeyWidth(), r.white) << r.low << "-" << r.high;
        EXPECT_EQ(keyboard.BlackKeyWidth(), r.black) << r.low << "-" << r.high;
        EXPECT_EQ(keyboard.PreferredWidth(), r.width) << r.low << "-" << r.high;
        EXPECT_EQ(keyboard.PreferredHeight(), r.height) << r.low << "-" << r.high;
    }
    UIKeyboard wide(48, 96, 48, true);
    // C7 (96) is the first white key of the last octave; D7 next to it is not shown.
    EXPECT_EQ(wide.HitTest(PPoint(4 * 84 + 6, 40)), 96);
    // Four octaves take 4 * 84 = 336 pixels, so x = 354 falls where D7 would be, from 348 to 360.
    // That is above the high note, so no key is hit.
    EXPECT_EQ(wide.HitTest(PPoint(4 * 84 + 18, 40)), UIKeyboard::kNoKey);
    // x = 347 is still within C7 but close to its right edge, where a black key would overlap it.
    EXPECT_EQ(wide.HitTest(PPoint(4 * 84 + 11, 5)), 96) << "no C#7 beside it";

    UIKeyboard labelled(0, 11, 48, true);
    labelled.cLabelsBelow = true;
    // The limits made by the constructor have no label row, so they are recalculated after the
    // flag changes.
    labelled.CalculateLimits();
    EXPECT_EQ(labelled.PreferredHeight(), 48 + PFontManager::Get()->GetFontHeight());
}

TEST(UIKeyboardPlaying, VelocityComesFromThePressHeight)
{
    KeyboardRig rig(0, 11);
    rig.keyboard->SetToggleMode(false);
    struct row
    {
        PPoint at;
        int note, velocity;
    };
    // White keys are 48 long, black keys 32 for the hit test.
    const row rows[] = {
        {PPoint(6, 0), 0, 20},   {PPoint(6, 5), 0, 20},    {PPoint(6, 8), 0, 21},
        {PPoint(6, 24), 0, 63},  {PPoint(6, 47), 0, 124},  {PPoint(12, 0), 1, 20},
        {PPoint(12, 16), 1, 63}, {PPoint(12, 31), 1, 123}, {PPoint(78, 47.9f), 11, 124},
    };
    for (const row& r : rows)
    {
        rig.notes.clear();
        rig.Press(r.at);
        EXPECT_EQ(rig.keyboard->Selection(r.note), r.velocity) << r.at.x << "," << r.at.y;
        ASSERT_EQ(rig.notes.size(), 1u);
        EXPECT_EQ(rig.notes[0], std::make_pair(r.note, r.velocity));
        rig.Release(r.at);
        EXPECT_EQ(rig.keyboard->Selection(r.note), 0);
    }
}

TEST(UIKeyboardPlaying, EveryStartedNoteEndsOnReleaseLeavingFocusLossHidingAndClosing)
{
    KeyboardRig rig(0, 23);
    rig.keyboard->SetToggleMode(false);
    const PPoint c = rig.White(0), d = rig.White(1), e = rig.White(2);

    rig.Press(c);
    rig.Move(d); // a glide: C ends, D starts
    rig.Move(d); // the same key: nothing
    rig.Move(e);
    rig.Release(e);
    // The start velocities are taken from the recorded list itself, so what counts here is the
    // keys, their order and the closing zeros.
    EXPECT_EQ(rig.notes, (std::vector<std::pair<int, int>>{{0, rig.notes[0].second},
                                                           {0, 0},
                                                           {2, rig.notes[2].second},
                                                           {2, 0},
                                                           {4, rig.notes[4].second},
                                                           {4, 0}}));

    struct row
    {
        const char* name;
        std::function<void(KeyboardRig&)> end;
    };
    // Each entry ends a held note by some way other than a release on the keyboard. The point (10,
    // 70) lies below the keys, which are 48 long.
    const row rows[] = {
        {"the pointer leaves the keyboard",
         [](KeyboardRig& r) { r.Move(PPoint(500, 10), UI_TRANSIT_EXITED); }},
        {"the pointer moves off every key", [](KeyboardRig& r) { r.Move(PPoint(10, 70)); }},
        {"the button went up elsewhere",
         [](KeyboardRig& r)
         {
             // No MouseUp arrives here. The keyboard finds no button down at the next move and
             // must end the note instead of gliding to the new key.
             r.window.mouseButtons = 0;
             r.keyboard->MouseMoved(r.White(3), UI_TRANSIT_INSIDE, nullptr);
         }},
        {"the window loses the focus", [](KeyboardRig& r) { r.root->NotifySubtree(ui_notify::kFocusLost); }},
        {"the panel is hidden", [](KeyboardRig& r) { r.root->Hide(); }},
        {"the keyboard leaves its panel",
         [](KeyboardRig& r)
         {
             r.root->DetachChild(r.keyboard);
             r.detached.reset(r.keyboard);
         }},
    };
    for (const row& r : rows)
    {
        KeyboardRig each(0, 23);
        each.keyboard->SetToggleMode(false);
        each.Press(each.White(1));
        ASSERT_EQ(each.keyboard->PressedKey(), 2) << r.name;
        const int before = each.changes;
        r.end(each);
        EXPECT_TRUE(Paired(each.notes)) << r.name;
        EXPECT_EQ(each.keyboard->PressedKey(), UIKeyboard::kNoKey) << r.name;
        EXPECT_FALSE(each.keyboard->IsSelected(2)) << r.name;
        EXPECT_EQ(each.changes, before + 1) << r.name << ": the owner hears of the release";
        // The late release must find nothing left to end: two entries in total, one start and one
        // end.
        each.Release(each.White(1));
        EXPECT_EQ(each.notes.size(), 2u) << r.name << ": no second end";
    }

    // Closing the panel: the keyboard goes with its parent, its note ends first.
    std::vector<std::pair<int, int>> notes;
    {
        KeyboardRig closing(0, 23);
        closing.keyboard->SetToggleMode(false);
        // The rig's own vector dies with it, so the notes go to one outside the block, where the
        // end sent during destruction can still be read.
        closing.keyboard->onNote = [&notes](UIKeyboard*, int note, int velocity)
        { notes.emplace_back(note, velocity); };
        closing.Press(closing.White(4));
    }
    EXPECT_TRUE(Paired(notes));
    EXPECT_EQ(notes.size(), 2u);
}

TEST(UIKeyboardPlaying, AKeyHeldInAWindowThatLosesTheFocusEnds)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "keys", "Keys");
    auto* root = new UIElement(0, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    auto* keyboard = new UIKeyboard(0, 11, 48, true);
    keyboard->SetToggleMode(false);
    std::vector<std::pair<int, int>> notes;
    keyboard->onNote = [&notes](UIKeyboard*, int note, int velocity) { notes.emplace_back(note, velocity); };
    root->AddChild(keyboard);
    // 84 by 48 is the preferred size for this range, placed at (10, 10). The press at (16, 50) is
    // then 6 across and 40 down, in the C key below the black keys.
    keyboard->SetFrame(PRect(10, 10, 94, 58));
    window->OnMouseDown(PPoint(16, 50), 1, 1, 0);
    ASSERT_EQ(notes.size(), 1u) << "the press reaches the key";
    EXPECT_EQ(notes[0].first, 0);
    // Gaining the focus must leave the held note alone; only the loss ends it.
    window->OnFocusChanged(true);
    EXPECT_EQ(notes.size(), 1u);
    window->OnFocusChanged(false);
    EXPECT_TRUE(Paired(notes));

    // Refusing to deselect one of the last two keys says why in a bubble at the press.
    auto* marks = new UIKeyboard(0, 11, 48, true);
    marks->keepTwoSelected = true;
    // 0x11 is bits 0 and 4, C and E, so deselecting either would go below two.
    marks->SetSelectionMask(0x11);
    root->AddChild(marks);
    marks->SetFrame(PRect(10, 100, 94, 148));
    const int32_t layers = window->CountLayers();
    marks->MouseDown(PPoint(16, 140), 1, 1, 0);
    EXPECT_EQ(marks->GetSelectionMask(), 0x11);
    EXPECT_EQ(window->CountLayers(), layers + 1);
    window->Quit();
}

TEST(UIKeyboardSelection, TogglingPostsTheMessageAndKeepTwoSelectedRefusesTheLastButOne)
{
    KeyboardRig rig(0, 11);
    Context* context = reinterpret_cast<Context*>(0x1000);
    rig.window.fContext = context;
    PMessage message(0x6B657973); // 'keys'
    rig.keyboard->SetMessage(&message);

    rig.Press(rig.White(0));
    EXPECT_TRUE(rig.keyboard->IsSelected(0));
    rig.Press(rig.White(0));
    EXPECT_FALSE(rig.keyboard->IsSelected(0)) << "a second press deselects";
    EXPECT_EQ(rig.changes, 2);
    ASSERT_EQ(rig.window.posted.size(), 2u);
    EXPECT_EQ(rig.window.posted[0]->what, 0x6B657973u);
    EXPECT_EQ(rig.window.posted[0]->target, context) << "the window's context when the message has none";
    EXPECT_TRUE(rig.notes.empty()) << "toggled keys are marks, not notes";

    // The selection is empty at this point and the first press leaves one key, so the rule does
    // not enforce a minimum by itself; it only refuses a deselection.
    rig.keyboard->keepTwoSelected = true;
    rig.Press(rig.White(0));
    rig.Press(rig.White(2));
    rig.Press(rig.White(4));
    EXPECT_EQ(rig.keyboard->GetSelectionMask(), 0x91); // C, E and G
    rig.Press(rig.White(4));                           // three selected: allowed
    EXPECT_EQ(rig.keyboard->GetSelectionMask(), 0x11);
    const int changes = rig.changes;
    const size_t posted = rig.window.posted.size();
    // A refused press is silent for the owner: neither the callback nor a message follows.
    rig.Press(rig.White(2)); // two selected: refused
    EXPECT_EQ(rig.keyboard->GetSelectionMask(), 0x11);
    EXPECT_EQ(rig.changes, changes);
    EXPECT_EQ(rig.window.posted.size(), posted);
    rig.Press(rig.White(5)); // selecting more is still fine
    EXPECT_EQ(rig.keyboard->GetSelectionMask(), 0x211);
    EXPECT_STREQ(UIKeyboard::kKeepTwoText, "Please select at least 2 notes!");

    // In the state label modes only keys with a state take a press.
    rig.keyboard->keepTwoSelected = false;
    rig.keyboard->SetSelectionMask(0);
    rig.keyboard->labelMode = 3;
    // Only D gets a state, so the press on C is dropped and D alone is marked, bit 2 or 0x4.
    rig.keyboard->SetState(2, 5);
    rig.Press(rig.White(0));
    rig.Press(rig.White(1));
    EXPECT_EQ(rig.keyboard->GetSelectionMask(), 0x4);

    // A keyboard that is not selectable only reports the click.
    KeyboardRig shown(0, 11, 48, false);
    int clicks = 0;
    shown.keyboard->onClick = [&clicks](UIKeyboard*) { ++clicks; };
    shown.Press(shown.White(0));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(shown.keyboard->IsSelected(0));
    EXPECT_EQ(shown.changes, 0);
}

TEST(UIKeyboardSelection, MasksAreInKeyboardOrderAndTheClearingsKeepWhatTheySay)
{
    UIKeyboard keyboard(48, 59, 48, true);
    // Tint and key colour go in first, so that the clearing done by SetSelectionMask has something
    // to remove.
    keyboard.SetTint(50, 0x80FF0000);
    keyboard.SetKeyColour(52, 0xFF00FF00);
    keyboard.SetSelectionMask(0x891); // bits 0, 4, 7, 11: C, E, G and B of the keyboard's octave
    EXPECT_EQ(keyboard.Selection(48), 1);
    EXPECT_EQ(keyboard.Selection(52), 1);
    EXPECT_EQ(keyboard.Selection(55), 1);
    EXPECT_EQ(keyboard.Selection(59), 1);
    EXPECT_EQ(keyboard.Tint(50), 0u) << "setting a mask clears every table";
    EXPECT_EQ(keyboard.GetSelectionMask(), 0x891);

    keyboard.SetLabel(48, "Root note");
    EXPECT_STREQ(keyboard.Label(48), "Root no") << "seven bytes at most";
    keyboard.SetTint(50, 0x80FF0000);
    keyboard.SetKeyColour(52, 0xFF00FF00);
    keyboard.ClearSelectionAndLabels();
    EXPECT_EQ(keyboard.GetSelectionMask(), 0);
    EXPECT_STREQ(keyboard.Label(48), "");
    EXPECT_EQ(keyboard.Tint(50), 0x80FF0000u);
    EXPECT_EQ(keyboard.KeyColour(52), 0xFF00FF00u);
    keyboard.ClearAll();
    EXPECT_EQ(keyboard.Tint(50), 0u);
    EXPECT_EQ(keyboard.KeyColour(52), 0u);

    keyboard.SetSelectionColour(0xFF2080F0);
    EXPECT_EQ(keyboard.whiteSelectionToken, 0xFF2080F0u);
    // Each colour channel is halved and the alpha kept: 0x20, 0x80, 0xF0 become 0x10, 0x40, 0x78.
    EXPECT_EQ(keyboard.blackSelectionToken, 0xFF104078u);
    uint8_t h = 0, s = 0, v = 0, h1 = 0, s1 = 0, v1 = 0, h2 = 0, s2 = 0, v2 = 0;
    RGBToHSV(0x20, 0x80, 0xF0, &h, &s, &v);
    const uint32_t one = keyboard.whiteHighlight1Token, two = keyboard.whiteHighlight2Token;
    RGBToHSV(uint8_t(one >> 16), uint8_t(one >> 8), uint8_t(one), &h1, &s1, &v1);
    RGBToHSV(uint8_t(two >> 16), uint8_t(two >> 8), uint8_t(two), &h2, &s2, &v2);
    // Hues are bytes that wrap at 256, so the difference is taken in uint8_t: from 150 to 134 it
    // is 240, the same as 16 back. The tolerance of 2 leaves room for rounding in the colour
    // conversions.
    EXPECT_NEAR(uint8_t(h1 - h), 240, 2);
    EXPECT_NEAR(uint8_t(h2 - h), 176, 2);
    EXPECT_EQ(keyboard.blackHighlight1Token, one);
    EXPECT_EQ(keyboard.blackHighlight2Token, two);
}

TEST(UIKeyboardMenus, TheWheelSizesTheKeysInThirdStepsWithinFourToTwelve)
{
    const auto size = [](float units) { return static_cast<int>(PFontManager::ScaleSize(units)); };
    struct row
    {
        float start; // base font sizes
        float delta;
        float expected;
    };
    const row rows[] = {
        {4, -1, 4},         // below 4.33: a step down does nothing
        {4, 1, 4.33f},      // up by a third
        {4.5f, -1, 4.17f},  // down, not below 4
        {12, 1, 12},        // above 11.67: a step up does nothing
        {12, -1, 11.67f},   // down a third
        {11.5f, 1, 11.83f}, // up, never past 12
    };
    for (const row& r : rows)
    {
        KeyboardRig rig(0, 11, size(r.start));
        rig.keyboard->wheelResizing = true;
        const int before = rig.window.layoutRequests;
        rig.keyboard->MouseWheel(PPoint(5, 5), r.delta, 0);
        // The keyboard stores whole pixels, so the start is worked out again from the truncated
        // size; threshold and step both apply to that value and not to the figure in the table.
        const float units = static_cast<float>(size(r.start)) / PFontManager::ScaleSize(1);
        const bool unchanged = r.delta > 0 ? units > 11.67f : units < 4.33f;
        const int expected =
            unchanged ? size(r.start)
                      : size(r.delta > 0 ? std::min(units + 0.33f, 12.0f) : std::max(units - 0.33f, 4.0f));
        EXPECT_EQ(rig.keyboard->KeyLength(), expected) << r.start << " " << r.delta;
        EXPECT_NEAR(static_cast<float>(rig.keyboard->KeyLength()), PFontManager::ScaleSize(r.expected), 1.0f)
            << r.start << " " << r.delta;
        // A new key length changes the preferred size, so the window has to be asked for a new
        // layout.
        if (!unchanged)
        {
            EXPECT_GT(rig.window.layoutRequests, before);
        }
    }
    KeyboardRig fixed(0, 11, 48);
    fixed.keyboard->MouseWheel(PPoint(5, 5), 1, 0);
    EXPECT_EQ(fixed.keyboard->KeyLength(), 48) << "without wheel resizing the wheel goes to the parent";
}

TEST(UIKeyboardMenus, TheOctaveMenuMarksTheShownRangeAndTheSecondaryCallbackStandsInWithoutIt)
{
    KeyboardRig rig(48, 96, 24);
    rig.keyboard->octaveMenu = true;
    std::vector<std::string> labels;
    std::vector<bool> marks;
    // Takes the place of the user: it notes the label and mark of each item and then picks the
    // first one.
    rig.window.popUpAnswer = [&](PPoint, UIPopUp* menu) -> UIMenuItem*
    {
        for (int i = 0; i < menu->CountItems(); ++i)
        {
            labels.emplace_back(menu->ItemAt(i)->Label().String());
            marks.push_back(menu->ItemAt(i)->IsMarked());
        }
        return menu->ItemAt(0);
    };
    rig.Press(PPoint(10, 10), 2);
    EXPECT_EQ(labels, (std::vector<std::string>{"Display C2 To C6", "Display C3 To C7", "Display C4 To C8"}));
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false}));
    // Picking C2 to C6 moves both ends down an octave, from 48 and 96 to 36 and 84.
    EXPECT_EQ(rig.keyboard->LowNote(), 36);
    EXPECT_EQ(rig.keyboard->HighNote(), 84);
    EXPECT_EQ(rig.changes, 0) << "a secondary press selects nothing";

    KeyboardRig other(0, 11);
    int secondary = 0;
    other.keyboard->onSecondary = [&secondary](UIKeyboard*) { ++secondary; };
    other.Press(other.White(0), 2);
    EXPECT_EQ(secondary, 1);
    EXPECT_FALSE(other.keyboard->IsSelected(0));
    other.keyboard->onSecondary = nullptr;
    other.Press(other.White(0), 2);
    EXPECT_TRUE(other.keyboard->IsSelected(0)) << "without either it counts as a primary press";
}

// The goldens: each picture stacks keyboards of two octaves from C3, drawn on the dark theme.
class UIKeyboardPictures : public ::testing::Test
{
protected:
    // Runs in two passes: the first sizes the keyboards to find the widest and the total height,
    // the second places them one below the other with a gap of 4. The surface is created between
    // the two, once its size is known.
    PDrawSurface Draw(std::vector<std::unique_ptr<UIKeyboard>>& keyboards)
    {
        float height = 0, width = 0;
        for (auto& keyboard : keyboards)
        {
            keyboard->CalculateLimits();
            width = std::max(width, keyboard->PreferredWidth());
            height += keyboard->PreferredHeight() + 4;
        }
        PDrawSurface surface = WindowCanvas(static_cast<int>(width) + 8, static_cast<int>(height) + 4);
        float top = 4;
        for (auto& keyboard : keyboards)
        {
            keyboard->SetFrame(
                PRect(4, top, 4 + keyboard->PreferredWidth(), top + keyboard->PreferredHeight()));
            // Clipping to the frame keeps a keyboard from painting over its neighbours; the full
            // clip is put back before the surface is returned.
            surface.SetClip(keyboard->GetFrame());
            keyboard->Draw(&surface);
            top += keyboard->PreferredHeight() + 4;
        }
        surface.SetClip(surface.Bounds());
        return surface;
    }
    static std::unique_ptr<UIKeyboard> Make(int high = 71)
    {
        return std::make_unique<UIKeyboard>(48, high, 64, true);
    }
    ThemeScope theme{"Dark V5"};
};

TEST_F(UIKeyboardPictures, PlainAndTinted)
{
    std::vector<std::unique_ptr<UIKeyboard>> keyboards;
    keyboards.push_back(Make());
    keyboards.push_back(Make(64)); // ends on E
    auto disabled = Make();
    disabled->SetSelectionMask(0x91);
    disabled->SetEnabled(false);
    keyboards.push_back(std::move(disabled));
    PDrawSurface plain = Draw(keyboards);
    EXPECT_TRUE(MatchesGolden(plain, "keyboard_plain"));

    std::vector<std::unique_ptr<UIKeyboard>> tinted;
    auto keyboard = Make();
    // Steps of two from 48 reach C, D, E and then F sharp, G sharp, A sharp, so white and black
    // keys are both tinted.
    for (int note = 48; note <= 71; note += 2)
        keyboard->SetTint(note, 0x80FF8000);
    keyboard->SetTint(49, 0xC00080FF);
    keyboard->SetSelection(52, 100);
    keyboard->SetSelection(55, 100);
    // Note 55 is untinted and has a key colour, while 52 and 58 are selected over a tint.
    keyboard->SetKeyColour(55, 0xFFFF00FF);
    keyboard->SetSelection(58, 100);
    keyboard->highlightNote1 = 60;
    keyboard->highlightNote2 = 61;
    tinted.push_back(std::move(keyboard));
    auto coloured = Make();
    coloured->SetSelectionColour(0xFF0094FF);
    coloured->SetSelectionMask(0x891);
    coloured->SetSelection(61, 1);
    coloured->highlightNote1 = 48;
    tinted.push_back(std::move(coloured));
    PDrawSurface picture = Draw(tinted);
    EXPECT_TRUE(MatchesGolden(picture, "keyboard_tinted"));
}

TEST_F(UIKeyboardPictures, LabelledAndWithStates)
{
    std::vector<std::unique_ptr<UIKeyboard>> labelled;
    auto custom = Make();
    custom->SetLabel(48, "R");
    custom->SetLabel(51, "b3");
    custom->SetLabel(55, "5");
    custom->SetLabel(58, "b7");
    custom->SetSelection(48, 1);
    labelled.push_back(std::move(custom));
    auto octaves = Make();
    octaves->labelMode = 1;
    octaves->cLabelsBelow = true;
    labelled.push_back(std::move(octaves));
    auto roman = std::make_unique<UIKeyboard>(0, 23, 64, true);
    roman->labelMode = 5;
    // Bits 0, 2, 4, 5, 7, 9 and 11.
    roman->SetSelectionMask(0xAB5); // the major scale
    labelled.push_back(std::move(roman));
    PDrawSurface labels = Draw(labelled);
    EXPECT_TRUE(MatchesGolden(labels, "keyboard_labelled"));

    std::vector<std::unique_ptr<UIKeyboard>> states;
    for (int mode : {3, 4})
    {
        auto keyboard = Make();
        keyboard->labelMode = mode;
        // States 1 to 13 go on notes 48 to 60, one per key, so a single keyboard shows the whole
        // run in its label mode.
        for (int state = 1; state <= 13; ++state)
            keyboard->SetState(47 + state, static_cast<uint8_t>(state));
        // 50 holds state 3 and 49 state 2, so one white and one black key show a state together
        // with a selection.
        keyboard->SetSelection(50, 1);
        keyboard->SetSelection(49, 1);
        states.push_back(std::move(keyboard));
    }
    PDrawSurface picture = Draw(states);
    EXPECT_TRUE(MatchesGolden(picture, "keyboard_states"));
}

} // namespace
