// The toolbar's mode button: a left click opens the editing-mode menu, another click in LIVE mode the LIVE
// options, whose controls edit the song's live settings and the editor's play mode and recolour the
// virtual keyboard; the play mode settings open from it.
#include "SongPageFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/chords/UIVirtualKeyboardPanel.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFormattedText.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RecordingContext.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gives the element FindIf reports for that name, or null for a null root or no match. Elements
// without a name are skipped first, since strcmp must not be given a null pointer.
UIElement* FindModeMenuNamed(UIElement* root, const char* name)
{
    return root == nullptr
               ? nullptr
               : root->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && std::strcmp(e->GetName(), name) == 0; });
}

// The Composition page in a headless window, its virtual keyboard built (the editor has no window of its own,
// so the panel is not shown, but its keys are there to be tinted).
class SongEditorModeMenus : public SongPageTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        MakeContext(&host);
        editor.SetSong(&song);
        // Subscribed before the page is shown, so broadcasts from the set-up may already be
        // counted. A test has to take the count first and wait for more than that, not for a fixed
        // total.
        listener = new RecordingContext(editor.GetBusContext(), "mode menus listener");
        listener->Subscribe("SongStructureChanged");
        ShowPage();
        // Laid out, so that the mode button stands where a click on it lands.
        AsInput([&] { window->GetRootElement()->RecalculateLayout(1200, 700); });
        // The panel has to be opened before its pointer is fetched. The cast gives null if there
        // is no such panel, and Tint and KeyLabel do not check for that, so tests assert the
        // pointer before they use them.
        editor.Keyboard().OpenVirtualKeyboard();
        keyboard = dynamic_cast<UIVirtualKeyboardPanel*>(editor.Keyboard().GetVirtualKeyboard(false));
    }
    void TearDown() override
    {
        // The keyboard closes while the editor still has its song, then the song is detached, and
        // the base class takes down the rest last. The keyboard pointer must not be used after
        // this.
        editor.Keyboard().CloseVirtualKeyboard();
        editor.SetSong(nullptr);
        SongPageTest::TearDown();
    }

    // A click on the mode button with that mouse button; the menu it opened (null: none).
    UIElement* ClickModeButton(int buttons)
    {
        UIButton* mode = context->ModeButton();
        const PRect frame = mode->GetFrame();
        // Press and release fall on the same point in the middle of the button, which makes them
        // one click. The value of buttons is 1 for the left button and 2 for the right.
        const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        mode->MouseDown(centre, buttons, 1, 0);
        mode->MouseUp(centre);
        // The menu is looked for only after a frame has run, so that whatever the click left for
        // the window to do is done.
        window->RunFrame();
        return TopMenu();
    }
    UIElement* TopMenu()
    {
        // The search runs from the top layer down, so a menu opened last is found before one
        // beneath it. Null means that no layer holds any of the three menus, which tests use to
        // check that a choice closed its menu.
        for (int i = window->CountLayers() - 1; i >= 0; --i)
            for (const char* name : {"editing mode menu", "LiveModeMenu", "DAW mode menu"})
                if (UIElement* menu = FindModeMenuNamed(window->LayerAt(i)->element, name)) return menu;
        return nullptr;
    }
    void ChooseMode(const char* label)
    {
        UIElement* menu = ClickModeButton(1);
        // A failed assertion in this helper ends the helper only, not the test that called it. The
        // caller goes on in the old mode, and its own checks on the mode then fail as well.
        ASSERT_NE(menu, nullptr);
        auto* entry = dynamic_cast<UIButton*>(FindModeMenuNamed(menu, label));
        ASSERT_NE(entry, nullptr) << label;
        // The entry is invoked directly instead of clicked, so its place in the menu does not
        // matter. The frame after it lets the menu close before the caller looks at the layers.
        entry->Invoke(1);
        window->RunFrame();
    }
    // A wheel step (+1 the next choice) on a LIVE option's field.
    template <typename T> void StepLiveOption(UIElement* menu, const char* name, int steps)
    {
        // The row is the field in its label group.
        UIElement* row = FindModeMenuNamed(menu, name);
        // T has to be the field's exact value type. The controllers for signed char and unsigned
        // char are unrelated classes, so the wrong one finds nothing and the assertion below
        // reports the row's name.
        UIElement* found =
            row == nullptr ? nullptr
                           : row->FindIf([](UIElement* e)
                                         { return dynamic_cast<UIUniversalController2T<T>*>(e) != nullptr; });
        auto* field = dynamic_cast<UIUniversalController2T<T>*>(found);
        ASSERT_NE(field, nullptr) << name;
        // The wheel is turned with the pointer two pixels inside the label's corner, which is
        // still on the field.
        const PRect label = field->GetLabelRect();
        // One wheel event is sent per step, so the field passes through the choices in between: 5
        // sends five events of +1, and -3 sends three of -1. Zero steps send none.
        for (int i = 0; i < std::abs(steps); ++i)
            field->MouseWheel(PPoint(label.left + 2, label.top + 2), steps > 0 ? 1.0f : -1.0f, 0);
    }
    // A click on one choice of a DAW option's row of buttons.
    void ChooseDAWOption(UIElement* menu, const char* row, const char* choice)
    {
        UIElement* found = FindModeMenuNamed(menu, row);
        ASSERT_NE(found, nullptr) << row;
        // Only the given row is searched, so a "Yes" or "No" in another row of the same menu
        // cannot be taken by mistake.
        auto* button = dynamic_cast<UIButton*>(found->FindIf(
            [choice](UIElement* e)
            {
                auto* b = dynamic_cast<UIButton*>(e);
                return b != nullptr && b->Label() == choice;
            }));
        ASSERT_NE(button, nullptr) << row << " " << choice;
        const PRect frame = button->GetFrame();
        const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        button->MouseDown(centre, 1, 1, 0);
        button->MouseUp(centre);
    }
    uint32_t Tint(int note) const { return keyboard->Keyboard()->Tint(note); }
    std::string KeyLabel(int note) const
    {
        // A key without a label reads as an empty string, so tests can compare with "" whether the
        // keyboard gives null or empty text.
        const char* text = keyboard->Keyboard()->Label(note);
        return text != nullptr ? text : "";
    }

    RecordingContext* listener = nullptr;
    UIVirtualKeyboardPanel* keyboard = nullptr;
};

TEST_F(SongEditorModeMenus, TheModeButtonOpensTheEditingModesOrInLiveModeTheLiveOptions)
{
    UIElement* menu = ClickModeButton(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "editing mode menu");
    std::vector<std::string> labels;
    // The names are gathered in child order, so the comparison below fails on a moved, added or
    // dropped entry as well as on a renamed one.
    for (int i = 0; i < menu->CountChildren(); ++i)
        labels.emplace_back(menu->ChildAt(i)->GetName());
    EXPECT_EQ(labels, (std::vector<std::string>{"['phra'] Phrase editing", "['DAWM'] DAW view",
                                                "['live'] LIVE playback mode", "['song'] Song view",
                                                "['penc'] Note editing", "['bulb'] Idea tool",
                                                "['curv'] Phrase envelope editing"}));
    window->CloseTransientLayer();
    // Outside LIVE mode a right click opens the editing modes as well.
    menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "editing mode menu");
    window->CloseTransientLayer();

    ChooseMode("['live'] LIVE playback mode");
    EXPECT_EQ(v->editing_mode.load(), 7);
    EXPECT_TRUE(editor.GetSongViewPort().IsLiveMode());
    // The button shows the mode's icon at 8/10 of its size.
    UIButton* mode = context->ModeButton();
    // The multiplication has to come before the division, since 8 / 10 alone is 0 in integers. A
    // side of 24 would give 192 / 10 = 19, the remainder being dropped.
    const int side = static_cast<int>(mode->MaxWidth());
    EXPECT_EQ(mode->Icon(), GetIconBitmap(FourCC("live"), 0xf00c00, side * 8 / 10, 0));
    EXPECT_EQ(mode->OnIcon(), GetIconBitmap(FourCC("live"), 0xf10000, side * 8 / 10, 0));
    EXPECT_EQ(TopMenu(), nullptr) << "the choice closes the menu";
    menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "LiveModeMenu");
    window->CloseTransientLayer();
    menu = ClickModeButton(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "editing mode menu") << "the left button always opens the editing modes";
    window->CloseTransientLayer();

    // The mode already shown, chosen again: the envelope flag, the broadcast and the closing still happen.
    song.globalEnvelopeMode = 1;
    // The flag was set to 1 by hand, out of step with LIVE mode, so that its return to 0 proves
    // the repeated choice was carried out. The two broadcasts are then awaited as heard + 1 and
    // heard + 2.
    const int heard = listener->Count();
    ChooseMode("['live'] LIVE playback mode");
    EXPECT_EQ(song.globalEnvelopeMode, 0);
    EXPECT_TRUE(listener->WaitForCount(heard + 1)) << "\"SongStructureChanged\" is broadcast";
    EXPECT_EQ(TopMenu(), nullptr);
    // The same by the mode's shortcut ('EMch').
    song.globalEnvelopeMode = 1;
    PMessage again(FourCC("EMch"));
    again.AddInt32("mode", 7);
    context->MessageReceived(&again);
    EXPECT_EQ(v->editing_mode.load(), 7);
    EXPECT_EQ(song.globalEnvelopeMode, 0);
    EXPECT_TRUE(listener->WaitForCount(heard + 2)) << "the shortcut's repeat is broadcast too";
    // From LIVE mode (7) into envelope editing (3) and on to phrase editing (0), the song's
    // envelope flag goes 0, 1, 0 along with the mode.
    ChooseMode("['curv'] Phrase envelope editing");
    EXPECT_EQ(v->editing_mode.load(), 3);
    EXPECT_EQ(song.globalEnvelopeMode, 1);
    ChooseMode("['phra'] Phrase editing");
    EXPECT_EQ(v->editing_mode.load(), 0);
    EXPECT_EQ(song.globalEnvelopeMode, 0);
    EXPECT_EQ(mode->Icon(), GetIconBitmap(FourCC("phra"), 0xf00c00, side, 0));
}

TEST_F(SongEditorModeMenus, TheTimingRowsFollowTheTriggerModeAndTheBaseKeyMovesTheTriggerKeys)
{
    ChooseMode("['live'] LIVE playback mode");
    // The song's values are set before the menu opens, because its rows are expected to start out
    // from them: trigger mode 0 has to show the timing rows disabled.
    song.liveTriggerMode = 0;
    song.liveTriggerOctave = 0;
    UIElement* menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(FindModeMenuNamed(menu, "LiveTriggerMode"), nullptr);
    const char* timed[] = {"Quantized trigger:", "Quantized release:", "Repeat pattern while held:"};
    for (const char* name : timed)
    {
        ASSERT_NE(FindModeMenuNamed(menu, name), nullptr) << name;
        EXPECT_FALSE(FindModeMenuNamed(menu, name)->IsEnabled()) << "\"Play full bar\" disables " << name;
    }
    // Two steps from mode 0 reach mode 2. The menu stays open, and the same rows are looked up in
    // it again, so they have to be enabled in place.
    StepLiveOption<unsigned char>(menu, "LiveTriggerMode", 2);
    EXPECT_EQ(song.liveTriggerMode, 2) << "Latch playback";
    for (const char* name : timed)
        EXPECT_TRUE(FindModeMenuNamed(menu, name)->IsEnabled()) << name << " without a new menu";

    // "C-1" is the signed octave -1: the first trigger key is note 0.
    StepLiveOption<signed char>(menu, "Base key:", -1);
    // The cast reads the stored byte as signed: if the field is unsigned, -1 is held as 255 and
    // would not compare equal without it.
    EXPECT_EQ(static_cast<int8_t>(song.liveTriggerOctave), -1);
    // Reading the first item needs a map that is not empty, so this check is fatal.
    ASSERT_GT(song.liveKeyMap.CountItems(), 0);
    // The first key is (octave + 1) * 12: octave -1 gives 0, and octave 4 further down gives 60.
    // The const view of the map keeps the read to const access.
    EXPECT_EQ(std::as_const(song.liveKeyMap).ItemAt(0)->key, 0);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->Keyboard()->Tint(0), 0x60FFE314u) << "the virtual keyboard's left hand starts at 0";
    // Five steps up from -1 end at 4, so the steps pass through 0 and the value has to be handled
    // as signed all the way.
    StepLiveOption<signed char>(menu, "Base key:", 5);
    EXPECT_EQ(song.liveTriggerOctave, 4);
    EXPECT_EQ(std::as_const(song.liveKeyMap).ItemAt(0)->key, 60) << "C4 starts at note 60";
    // Another assignment gives the keys other sections (bars here: as many keys as the song has bars).
    const int byBars = song.liveKeyMap.CountItems();
    StepLiveOption<unsigned char>(menu, "Key assignment:", 3);
    EXPECT_EQ(song.keyAssignmentMode, Song::kLiveKeysByParts);
    // By parts, the map has one key for each child of the root fragment. The next check needs a
    // test song whose number of parts differs from its number of bars, or the change could not be
    // seen.
    EXPECT_EQ(song.liveKeyMap.CountItems(), song.rootFragment->CountChildren());
    EXPECT_NE(song.liveKeyMap.CountItems(), byBars);
    StepLiveOption<signed char>(menu, "Right split transpose:", -2);
    EXPECT_EQ(static_cast<int8_t>(song.liveOctaveShift), -2);
    window->CloseTransientLayer();
}

TEST_F(SongEditorModeMenus, ThePlayModeAndTheSplitPointRecolourTheVirtualKeyboard)
{
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(keyboard->Keyboard(), nullptr);
    ChooseMode("['live'] LIVE playback mode");
    // The split stands at 60, so notes 60 and 61 are the first two keys of the right hand, the
    // ones the table below looks at.
    song.triggerKeyLimit = 60;
    editor.Preferences().virtual_keyboard_play_mode = EditorLiveMode::kPlayModeNormal;
    // A chord name is put in first so that the "-" expected in the loop shows that changing the
    // play mode resets the label.
    keyboard->ChordLabel()->SetText("C");
    UIElement* menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);

    // The steps are relative to the row before: three single steps go from normal through scale
    // and scale from chord to phrase, and -3 returns to normal. A reordered row would therefore
    // need other step counts.
    const struct
    {
        int steps;
        int8_t mode;
        uint32_t tint60;
        uint32_t tint61;
        const char* label60;
    } rows[] = {
        {1, EditorLiveMode::kPlayModeScale, 0, 0, ""},
        {1, EditorLiveMode::kPlayModeScaleFromChord, 0x8082D1FFu, 0xA0AAAAAAu, "R"},
        // No melody track: the split key alone, marked "?".
        {1, EditorLiveMode::kPlayModePhrase, 0x80FD8EFFu, 0xA0AAAAAAu, "?"},
        {-3, EditorLiveMode::kPlayModeNormal, 0, 0, ""},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(static_cast<int>(r.mode));
        StepLiveOption<signed char>(menu, "Play mode:", r.steps);
        // The mode is kept in two places, the preference and the value published for the MIDI
        // thread, and a step in the menu has to change both.
        EXPECT_EQ(editor.Preferences().virtual_keyboard_play_mode, r.mode);
        EXPECT_EQ(editor.Live().PublishedPlayMode(), r.mode) << "the MIDI input thread maps by the new mode";
        EXPECT_EQ(Tint(60), r.tint60);
        EXPECT_EQ(Tint(61), r.tint61);
        EXPECT_EQ(KeyLabel(60), r.label60);
        EXPECT_EQ(keyboard->ChordLabel()->GetText(), "-");
    }

    // The split point moves where the right hand's tints begin.
    StepLiveOption<signed char>(menu, "Play mode:", 2);
    // The two play mode steps lead from normal to scale from chord, where key 60 was marked "R"
    // above. One step of the split moves it an octave, 60 to 72, and the "R" has to move with it.
    StepLiveOption<unsigned char>(menu, "Split keyboard at:", 1);
    EXPECT_EQ(song.triggerKeyLimit, 72);
    EXPECT_EQ(KeyLabel(72), "R");
    EXPECT_EQ(Tint(60), 0xA0AAAAAAu) << "below the split and outside the left hand's keys";
    window->CloseTransientLayer();
}

TEST_F(SongEditorModeMenus, TheDAWOptionsTakeEffectWhenDAWViewIsOnOrAtItsNextStart)
{
    std::vector<int32_t> ownColouring;
    // The value 11 is written to the track and remembered in one go. It differs from the 139
    // expected in DAW view, so both states can be told apart.
    for (Track* track : song.tracks)
        ownColouring.push_back(track->noteColouring = 11);
    auto colourings = [&]
    {
        std::vector<int32_t> out;
        for (Track* track : song.tracks)
            out.push_back(track->noteColouring);
        return out;
    };
    // Round brackets make one 139 per track; braces would mean a list of two values instead.
    const std::vector<int32_t> trackColoured(song.tracks.CountItems(), 139);

    // Outside DAW view a right click gives the editing modes; the option changed there waits for DAW view.
    UIElement* menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "editing mode menu");
    window->CloseTransientLayer();
    // The preference is written directly and applied outside DAW view, so its effect can first be
    // seen when ChooseMode switches to DAW view.
    editor.Preferences().daw_set_track_colors = 0;
    context->ApplyDAWOptions();
    ChooseMode("['DAWM'] DAW view");
    ASSERT_EQ(v->editing_mode.load(), 6);
    EXPECT_EQ(colourings(), ownColouring) << "\"No\": the notes keep their colours";
    // DAW view is left and entered again with the option off before the menu is opened, so the
    // option has to hold for a second start too.
    ChooseMode("['phra'] Phrase editing");
    ChooseMode("['DAWM'] DAW view");
    menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "DAW mode menu");
    std::vector<std::string> rows;
    for (int i = 0; i < menu->CountChildren(); ++i)
        rows.emplace_back(menu->ChildAt(i)->GetName());
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Reset track sizes:", "Initial track size:", "Use track colors for notes:",
                        "Hide track controllers:", "Display phrase 'mute' button:", "Display phrase names:",
                        "Reset all track heights to"}));

    // In DAW view the colours change at once, and "Yes" chosen twice keeps each track's own colouring.
    ChooseDAWOption(menu, "Use track colors for notes:", "Yes");
    EXPECT_EQ(editor.Preferences().daw_set_track_colors, 1);
    EXPECT_EQ(colourings(), trackColoured);
    // The second "Yes" comes when the tracks already show 139. If the colouring were saved again
    // at that point, 139 would replace the remembered 11 and the "No" after it could not bring 11
    // back.
    ChooseDAWOption(menu, "Use track colors for notes:", "Yes");
    ChooseDAWOption(menu, "Use track colors for notes:", "No");
    EXPECT_EQ(colourings(), ownColouring);
    // The option is left on this time, so that it is leaving DAW view at the end that has to
    // restore the colours, not a "No" in the menu.
    ChooseDAWOption(menu, "Use track colors for notes:", "Yes");
    ChooseDAWOption(menu, "Reset track sizes:", "Always");
    EXPECT_EQ(editor.Preferences().daw_reset_track_sizes, 2);
    // The song view holds its own copy of the option, so the choice has to reach the copy as well
    // as the preference.
    EXPECT_EQ(v->daw_options.resetTrackSizes, 2) << "the song view reads it at the next start";
    window->CloseTransientLayer();
    ChooseMode("['phra'] Phrase editing");
    EXPECT_EQ(colourings(), ownColouring) << "leaving DAW view gives the tracks their colours back";
}

// DAW view shows each track's phrases as blocks that fill the lane: the box spans the lane's height, its mute
// square sits inside its corner and the lane shades no note rows. Back in phrase editing the same lanes show
// the rows of their notes again.
TEST_F(SongEditorModeMenus, DAWViewShowsEachTracksPhrasesAsBlocksFillingTheLane)
{
    auto* instance = new PhraseInstance();
    // The instance and its definition each hold a length, and both have to agree with the notes,
    // which fill 1024 exactly.
    instance->length = instance->definition.length = 1024;
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1024;
    // The four notes start at 0, 256, 512 and 768 with pitches 60, 64, 68 and 72, back to back.
    // The lowest and highest pitch are entered by hand below, so they must be changed together
    // with this loop.
    for (int32_t i = 0; i < 4; ++i)
        notes.AddEvent(PhraseNoteEvent(i * 256, 256, 60 + i * 4, 100));
    // The definition, the edited and the rendered notes get the same list, so the outcome does not
    // depend on which of them the lane draws.
    instance->definition.notes = instance->edit_notes = instance->rendered_notes = notes;
    instance->edit_lowest = instance->rendered_lowest = 60;
    instance->edit_highest = instance->rendered_highest = 72;
    AsInput([&] { instrument->AddPhrase(instance, 1024); });
    const auto lane = [&]() -> PhraseEditorElement2*
    {
        // The lane is looked up again after each mode switch instead of kept, so the test does not
        // rely on the element surviving the switch. Null means the instrument has no track band in
        // the view.
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == instrument) return band.piano_roll;
        return nullptr;
    };
    // The lane drawn alone: the pixel left of the phrase in the row of C#4 against the one in the row of C4.
    const auto rowsShaded = [&](PhraseEditorElement2* roll)
    {
        PDrawSurface surface = WindowCanvas(1200, 700);
        AsInput([&] { DrawElementTree(&surface, roll, surface.Bounds()); });
        // Four pixels left of the phrase box the canvas shows the lane's background, so the box
        // itself cannot affect the comparison.
        const auto x = static_cast<size_t>(roll->GetPhraseBox(instance).left - 4);
        const auto at = [&](int32_t pitch)
        {
            // The sample is taken at half the row's height, away from the lines between rows. The
            // index below counts whole canvas rows of Width() pixels and then x.
            const auto y = static_cast<size_t>(roll->RowTop(pitch) + roll->rowHeight / 2);
            return surface.Pixels()[y * static_cast<size_t>(surface.Width()) + x];
        };
        // Note 61 is a black key and 60 a white one, so a lane that shades its note rows gives two
        // different pixels and an unshaded one the same pixel twice.
        return at(61) != at(60);
    };
    ThemeScope theme{"Dark V5"};
    // The layout is brought up to date after the phrase was added, before the lane and its box are
    // read.
    AsInput([&] { v->UpdateLayout(false); });
    PhraseEditorElement2* before = lane();
    ASSERT_NE(before, nullptr);
    ASSERT_GT(before->rowHeight, 1.0f);
    // Placed by its notes, the box begins at the row of pitch 72, clearly below the lane's upper
    // margin. As a block it has to start exactly at that margin, which is what tells the two
    // displays apart.
    EXPECT_GT(before->GetPhraseBox(instance).top, before->GetFrame().top + before->margin + 1)
        << "by its notes' rows";
    EXPECT_TRUE(rowsShaded(before));

    ChooseMode("['DAWM'] DAW view");
    PhraseEditorElement2* blocks = lane();
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->blockDisplay, 1);
    const PRect frame = blocks->GetFrame();
    const PRect box = blocks->GetPhraseBox(instance);
    EXPECT_FLOAT_EQ(box.top, frame.top + blocks->margin);
    // The bottom edge lies one pixel higher than the margin alone would put it, unlike the top
    // edge.
    EXPECT_FLOAT_EQ(box.bottom, frame.bottom - blocks->margin - 1);
    const PRect mute = blocks->GetMuteButtonRect(instance);
    EXPECT_FLOAT_EQ(mute.left, box.left) << "inside the box's corner";
    EXPECT_FLOAT_EQ(mute.top, box.top);
    // A block has no magnet button, which shows as an invalid rectangle.
    EXPECT_FALSE(blocks->GetMagnetButtonRect(instance).IsValid());
    EXPECT_FALSE(rowsShaded(blocks));

    ChooseMode("['phra'] Phrase editing");
    PhraseEditorElement2* rows = lane();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->blockDisplay, 0);
    EXPECT_GT(rows->GetPhraseBox(instance).top, rows->GetFrame().top + rows->margin + 1);
    EXPECT_TRUE(rowsShaded(rows));
}

TEST_F(SongEditorModeMenus, TheTrackHeightsSliderSetsEveryTrackFromAClampedStart)
{
    ChooseMode("['DAWM'] DAW view");
    // The accessor returns a reference, so a value out of range can be planted directly. It is
    // opening the menu that brings it into range: 1000 becomes 300, and -5 becomes 20 the second
    // time.
    context->TrackHeightsValue() = 1000;
    UIElement* menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_FLOAT_EQ(context->TrackHeightsValue(), 300) << "shown at the nearer end";
    context->TrackHeightsValue() = -5;
    // The menu has to be closed and opened again, since the value is limited as the menu opens.
    window->CloseTransientLayer();
    menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_FLOAT_EQ(context->TrackHeightsValue(), 20);
    UIElement* row = FindModeMenuNamed(menu, "Reset all track heights to");
    ASSERT_NE(row, nullptr);
    auto* slider = dynamic_cast<UISliderControl2*>(
        row->FindIf([](UIElement* e) { return dynamic_cast<UISliderControl2*>(e) != nullptr; }));
    ASSERT_NE(slider, nullptr);
    // One wheel step adds 1 to the limited start, 20 to 21, and the new height has to reach every
    // track in the song at once, not when the menu closes.
    slider->MouseWheel(PPoint(0, 0), 1, 0);
    EXPECT_FLOAT_EQ(context->TrackHeightsValue(), 21);
    for (Track* track : song.tracks)
        EXPECT_EQ(track->laneHeight, 21) << track->GetDisplayName().String();
    window->CloseTransientLayer();
}

TEST_F(SongEditorModeMenus, TheSettingsButtonOpensThePlayModeSettings)
{
    ChooseMode("['live'] LIVE playback mode");
    UIElement* menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    auto* settings = dynamic_cast<UIButton*>(FindModeMenuNamed(menu, "Play mode settings"));
    ASSERT_NE(settings, nullptr);
    // The LIVE menu is already in this count, so one layer more means that the settings opened
    // above it and that it stayed open.
    const int32_t layers = window->CountLayers();
    const PRect frame = settings->GetFrame();
    const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    settings->MouseDown(centre, 1, 1, 0);
    settings->MouseUp(centre);
    window->RunFrame();
    ASSERT_EQ(window->CountLayers(), layers + 1);
    UIWindowBase::layer_info* top = window->LayerAt(window->CountLayers() - 1);
    EXPECT_NE(FindModeMenuNamed(top->element, "play mode settings"), nullptr);
    // The settings layer is closed by its own id, which leaves the menu below open. That is why
    // the button can still be read on the next line, and why the menu needs a close of its own at
    // the end.
    window->CloseLayer(top->id, true, true);
    EXPECT_EQ(settings->GetState(), 0);
    window->CloseTransientLayer();
}

// Each editing mode shows the key its command has now: the defaults F1 to F7, a key the user gave it
// instead, and nothing once the key is taken away.
TEST_F(SongEditorModeMenus, TheEditingModesShowTheKeysOfTheirCommands)
{
    const auto shown = [&]
    {
        std::vector<std::string> keys;
        UIElement* menu = ClickModeButton(1);
        EXPECT_NE(menu, nullptr);
        // An expectation and a plain return are used here because ASSERT macros need a function
        // returning void. The empty list then fails the caller's comparison.
        if (menu == nullptr) return keys;
        for (int i = 0; i < menu->CountChildren(); ++i)
        {
            auto* entry = dynamic_cast<UIButton*>(menu->ChildAt(i));
            // An entry without a second text counts as an empty string, the same result as one
            // whose text is empty.
            keys.emplace_back(entry != nullptr && entry->SecondText() != nullptr
                                  ? std::string(entry->SecondText()->Text().View())
                                  : std::string());
        }
        // The menu is closed after reading, so the next call opens a new one, which has to pick up
        // the keys as they are by then.
        window->CloseTransientLayer();
        return keys;
    };
    // The keys follow the order of the menu, not of the modes: DAW view comes second with F5 and
    // LIVE mode third with F7.
    EXPECT_EQ(shown(), (std::vector<std::string>{"F1", "F5", "F7", "F6", "F2", "F3", "F4"}));

    KeyboardFocusHandler* shortcuts = editor.GetFocusHandler();
    ASSERT_NE(shortcuts, nullptr);
    // The lookup returns a pointer into the handler's own entries, so the assignments below change
    // the shortcut itself. In these two commands the final digit is the editing mode, 6 for DAW
    // view and 7 for LIVE.
    KeyboardFocusHandler::action_info* daw = shortcuts->FindShortcut(FourCC("work"), FourCC("mod6"));
    KeyboardFocusHandler::action_info* live = shortcuts->FindShortcut(FourCC("work"), FourCC("mod7"));
    ASSERT_NE(daw, nullptr);
    ASSERT_NE(live, nullptr);
    daw->key = 'D';
    daw->modifiers = key_modifier::kControl | key_modifier::kShift;
    // Key 0 stands for no key, and the menu then has to show an empty text for LIVE mode.
    live->key = 0;
    live->modifiers = 0;
    EXPECT_EQ(shown(), (std::vector<std::string>{"F1", "Ctrl+Shift+D", "", "F6", "F2", "F3", "F4"}));
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(SongEditorModeMenus, TheEditingModeAndDAWMenusLookAsTheyShould)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    const auto picture = [&](int buttons, const char* name)
    {
        UIElement* menu = ClickModeButton(buttons);
        ASSERT_NE(menu, nullptr);
        // Layout and a frame come before the measuring, since the canvas takes its size from the
        // menu's frame.
        window->RecalculateLayout2(true);
        window->RunFrame();
        UIWindowBase::layer_info* top = window->LayerAt(window->CountLayers() - 1);
        const PRect frame = top->element->GetFrame();
        // The menu is moved to the origin because the canvas is only as large as the menu. Drawn
        // where it had opened, it could fall outside.
        top->element->MoveTo(PPoint(0, 0), false);
        PDrawSurface surface =
            WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        DrawElementTree(&surface, top->element, surface.Bounds());
        EXPECT_TRUE(MatchesGolden(surface, name));
        window->CloseTransientLayer();
    };
    picture(1, "editing_mode_menu");
    ChooseMode("['DAWM'] DAW view");
    picture(2, "daw_view_menu");
}

TEST_F(SongEditorModeMenus, TheLiveOptionsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    ChooseMode("['live'] LIVE playback mode");
    // These values appear in the picture, so they are fixed before the menu opens. The play mode
    // has to be set as well, since it is an editor preference and not part of the song.
    song.liveTriggerMode = 1;
    song.triggerKeyLimit = 60;
    editor.Preferences().virtual_keyboard_play_mode = EditorLiveMode::kPlayModeScaleFromChord;
    UIElement* menu = ClickModeButton(2);
    ASSERT_NE(menu, nullptr);
    window->RecalculateLayout2(true);
    window->RunFrame();
    UIWindowBase::layer_info* top = window->LayerAt(window->CountLayers() - 1);
    // Here the canvas has the full page size and the menu is not moved, so the picture also
    // records where the menu opens.
    PDrawSurface surface = WindowCanvas(1200, 700);
    DrawElementTree(&surface, top->element, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "live_mode_menu"));
    window->CloseTransientLayer();
}
} // namespace

// The scene bar stands in the transport row, hidden until LIVE mode and hidden again when another mode is
// chosen.
TEST_F(SongEditorModeMenus, TheSceneBarShowsInLiveModeOnly)
{
    UIElement* bar = editor.sceneBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsHidden());
    ASSERT_NE(editor.sceneButtons[0], nullptr);
    ChooseMode("['live'] LIVE playback mode");
    EXPECT_FALSE(bar->IsHidden());
    // The bar has just been shown, and its buttons are measured only after a frame has run.
    window->RunFrame();
    EXPECT_GT(editor.sceneButtons[7]->GetFrame().Width(), 0);
    ChooseMode("['phra'] Phrase editing");
    EXPECT_TRUE(bar->IsHidden());
}

namespace
{
// A mode switch by its shortcut ('EMch') as the editor's key commands send it.
void SendModeChange(SongEditorContext* context, int32_t mode)
{
    PMessage message(FourCC("EMch"));
    message.AddInt32("mode", mode);
    context->MessageReceived(&message);
}

TEST_F(SongEditorModeMenus, EveryWayIntoEnvelopeEditingGivesTracksWithoutTheirOwnTheSongsEnvelope)
{
    song.globalEnvelope.name = "Global Test Envelope";
    // Percussion is marked as having an envelope of its own, and so serves as the counterpart to
    // the instrument: its name must stay the same in all three rows.
    percussion->hasPhraseEnvelope = 1;
    percussion->phraseEnvelope.name = "Own Envelope";
    const struct
    {
        const char* how;
        const char* menuEntry; // null: the shortcut's message with mode
        int32_t mode;
    } rows[] = {
        {"the menu", "['curv'] Phrase envelope editing", 3},
        {"the shortcut", nullptr, 3},
        {"the message with mode 2", nullptr, 2},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.how);
        // The name is put back at the start of a pass, so that a copy left from the row before
        // cannot make this one succeed.
        instrument->phraseEnvelope.name = "Track Phrase Envelope";
        if (r.menuEntry != nullptr)
            ChooseMode(r.menuEntry);
        else
            SendModeChange(context, r.mode);
        // Modes 2 and 3 both switch the song's envelope flag on, but the view keeps the number it
        // was given: 2 is not turned into 3.
        EXPECT_EQ(v->editing_mode.load(), r.mode);
        EXPECT_EQ(song.globalEnvelopeMode, 1);
        EXPECT_EQ(instrument->phraseEnvelope.name, "Global Test Envelope");
        EXPECT_EQ(instrument->hasPhraseEnvelope, 0) << "a copy, not an envelope of its own";
        EXPECT_EQ(percussion->phraseEnvelope.name, "Own Envelope");
        // Leaving switches the flag off and copies nothing.
        instrument->phraseEnvelope.name = "Track Phrase Envelope";
        // The track's name was changed just before, while the flag was still on. If leaving also
        // copied, the song's envelope name would overwrite it.
        SendModeChange(context, 0);
        EXPECT_EQ(song.globalEnvelopeMode, 0);
        EXPECT_EQ(instrument->phraseEnvelope.name, "Track Phrase Envelope");
    }
}

TEST_F(SongEditorModeMenus, ASwitchByShortcutRecoloursTheVirtualKeyboard)
{
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(keyboard->Keyboard(), nullptr);
    song.triggerKeyLimit = 60;
    editor.Preferences().virtual_keyboard_play_mode = EditorLiveMode::kPlayModeScaleFromChord;
    // No menu is opened in this test, so the colours have to come from the mode change itself, and
    // be the same as those the LIVE options give for this play mode.
    SendModeChange(context, 7);
    EXPECT_EQ(Tint(60), 0x8082D1FFu);
    EXPECT_EQ(KeyLabel(60), "R");
    SendModeChange(context, 0);
    EXPECT_EQ(Tint(60), 0u) << "outside LIVE mode the keys are plain";
    EXPECT_EQ(KeyLabel(60), "");
}

TEST_F(SongEditorModeMenus, TheIncomingNotesDisplayFollowsTheMode)
{
    // The rows run in order on one song, and most other modes are followed by a return to 0. LIVE
    // mode comes right after such a return, so the 1 it leaves is the one mode 0 had set.
    const struct
    {
        int32_t mode;
        uint8_t shown;
    } rows[] = {
        // LIVE mode leaves the display as it was.
        {1, 0}, {0, 1}, {3, 0}, {0, 1}, {2, 0}, {0, 1}, {6, 0}, {0, 1}, {7, 1}, {4, 1}, {0, 1},
    };
    // The flag starts at 1, so the first row, which expects 0, already needs a real change.
    song.liveChordSwitch = 1;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.mode);
        // The user's switch: each mode but the arrangement's turns it off again.
        editor.Recording().SetShowIncomingNotes(true);
        SendModeChange(context, r.mode);
        EXPECT_EQ(song.liveChordSwitch, r.shown);
    }
    // The master track's keyboard chord override shows through the same flag: note editing ends it.
    v->keyboard_chord_override = 1;
    // The override was set to 1 by hand, and a switch to mode 1 alone has to clear it.
    SendModeChange(context, 1);
    EXPECT_EQ(v->keyboard_chord_override, 0);
}
} // namespace
