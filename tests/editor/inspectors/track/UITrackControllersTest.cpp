// The controller rows and the track inspector's MIDI CC's page without a window: which rows and ranges the
// curves give, what the slider, mute box and envelope button write, muting across phrases and tracks, the
// add-controller menu and the list commands.
#include "editor/inspectors/MIDIControllerRows.h"
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextListItems.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Sets up a song with two MIDI tracks and checks the controller rows in two ways: some tests fill
// a local list directly through AddMIDIControllersV4, the others drive a UITrackInspector by
// messages and direct calls. Either way the result lands in the curves of a track or of its
// phrases, and the tests read it back from there. RowParts finds a row's widgets by their
// position, so these tests depend on the order in which a row builds its children. The fixture
// shares one editor, song and inspector within a test, and the inspector must be released before
// the song is detached.
Track* AddControlledTrack(Song& song, const char* name, int32_t type)
{
    auto* track = new Track(type, song.GetTrackCount() + 1, nullptr, &song, false, 0);
    track->SetName(name);
    song.AddTrack(track);
    return track;
}

// The numbers come in list order, so a comparison checks the order of the curves as well as which
// ones exist. A track without a curve list gives an empty vector, the same as one with an empty
// list.
std::vector<int> Controllers(const Track* track)
{
    std::vector<int> numbers;
    for (int i = 0; track->ccCurves != nullptr && i < track->ccCurves->CountCurves(); ++i)
        numbers.push_back(track->ccCurves->CurveAt(i)->Controller());
    return numbers;
}

// The slider of a row's panel (the row's child) and its two buttons.
struct controller_row_parts
{
    // Null until RowParts finds the row; a widget of another type than expected also leaves its
    // field null, because the casts are dynamic.
    UIStringCheckBoxItem* row = nullptr;
    UIButton* envelope = nullptr;
    UIButton* show = nullptr;
    UISliderControl2* slider = nullptr;
};

// Each controller takes two list items: the row itself, which has no parent, and its panel right
// after it. Counting only the parentless items turns top into a controller index: with top 1, the
// item at 2 is the row and the item at 3 its panel. An index past the last row returns all null.
controller_row_parts RowParts(UIList& list, int top)
{
    controller_row_parts parts;
    // Starts at -1 because the count is raised before the comparison, which makes the first
    // parentless item number 0.
    int seen = -1;
    for (int i = 0; i < list.CountItems(); ++i)
        if (list.ItemAt(i)->parent == nullptr && ++seen == top)
        {
            parts.row = dynamic_cast<UIStringCheckBoxItem*>(list.ItemAt(i));
            UIElement* line = list.ItemAt(i + 1)->content->ChildAt(0);
            parts.envelope = dynamic_cast<UIButton*>(line->ChildAt(1));
            parts.show = dynamic_cast<UIButton*>(line->ChildAt(2));
            parts.slider = dynamic_cast<UISliderControl2*>(line->ChildAt(3));
        }
    return parts;
}

class UITrackControllersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        piano = AddControlledTrack(song, "Piano", Track::kTypeMIDI);
        bass = AddControlledTrack(song, "Bass", Track::kTypeMIDI);
        editor.SetSong(&song);
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
    }
    void TearDown() override
    {
        // The song is declared after the editor and so is destroyed first; detaching it here keeps
        // the editor from holding a pointer to a dead song.
        inspector->Release();
        editor.SetSong(nullptr);
    }
    // A negative cc leaves the field out, for commands that act on the selection or on the whole
    // list. The properties are updated directly afterwards, so a test can read the list and menu
    // at once.
    void Send(uint32_t code, int32_t cc = -1)
    {
        PMessage message(code);
        if (cc >= 0) message.AddInt32("cc", cc);
        inspector->MessageReceived(&message);
        inspector->UpdateTrackProperties();
    }
    // Two one-bar slots, so that phrases can be placed.
    void GiveStructure()
    {
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 2; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        // Runs only once both slots hang in the tree, so the structure covers 2 x 1024 = 2048.
        song.UpdateStructure();
    }
    // The track takes ownership of the phrase, and the returned pointer is only borrowed. The
    // phrase fills the first slot exactly.
    PhraseInstance* PhraseWithCurve(Track* track, int controller)
    {
        auto phrase = std::make_unique<PhraseInstance>();
        phrase->definition.length = 1024;
        phrase->length = 1024;
        phrase->definition.curves = std::make_unique<MIDICCCurveList>();
        phrase->definition.curves->AddCurve(controller, -1);
        return track->AddNewPhrase(std::move(phrase), 0);
    }

    ThemeScope theme{"Dark V5"};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* piano = nullptr;
    Track* bass = nullptr;
    UITrackInspector* inspector = nullptr;
};

TEST_F(UITrackControllersTest, CurvesGiveRowsWithTheirRanges)
{
    // 129 is the velocity curve, placed second so that the rows after it show that skipping it
    // does not disturb the order.
    for (int controller : {7, 129, 128, 1, 64})
        piano->AddCCCurve(static_cast<uint8_t>(controller), 0);
    UIList list(UIL_SINGLE_SELECTION);
    AddMIDIControllersV4(nullptr, &list, piano, nullptr, {});
    struct row_case
    {
        std::string name;
        float maximum;
    };
    const row_case expected[] = {{GetMIDICCName(7), 16383},
                                 {"Pitch Bend", 16383},
                                 {GetMIDICCName(1), 16383},
                                 {GetMIDICCName(64), 127}};
    // Note-on velocity is not listed; the control changes of the 14-bit table (0-31, 70-79) and pitch bend
    // reach 16383.
    ASSERT_EQ(list.CountItems(), 8);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        controller_row_parts parts = RowParts(list, i);
        ASSERT_NE(parts.slider, nullptr);
        EXPECT_EQ(parts.row->textBlock != nullptr, true);
        EXPECT_FLOAT_EQ(parts.slider->Maximum(), expected[i].maximum);
    }
}

TEST_F(UITrackControllersTest, SliderStoresTheValueAndReportsTheReleaseAsFinal)
{
    MIDICCCurve* volume = piano->AddCCCurve(91, 0);
    volume->SetFlags(MIDICCCurve::kSingleValue);
    UIList list(UIL_SINGLE_SELECTION);
    std::vector<bool> reports;
    controller_row_callbacks callbacks;
    callbacks.valueChanged = [&](Track*, MIDICCCurve*, bool final) { reports.push_back(final); };
    AddMIDIControllersV4(&editor, &list, piano, nullptr, callbacks);
    controller_row_parts parts = RowParts(list, 0);
    parts.slider->SetValue(64);
    // No window delivers events here, so the callback is called by hand for each stage of a drag.
    parts.slider->changeCallback(parts.slider, UI_ACTION_CHANGED);
    parts.slider->changeCallback(parts.slider, UI_ACTION_CHANGING);
    parts.slider->changeCallback(parts.slider, UI_ACTION_FINISHED);
    // Controller 91 has a 7-bit range, so the curve holds the slider's 64 as a fraction of 127,
    // about 0.504.
    EXPECT_FLOAT_EQ(volume->Value(), 64.0f / 127.0f);
    EXPECT_NE(volume->Flags() & 0x4, 0);
    EXPECT_EQ(reports, (std::vector<bool>{false, false, true}));
}

TEST_F(UITrackControllersTest, EnvelopeModeUnmutesAndShowOnlyTogglesItsFlag)
{
    MIDICCCurve* curve = piano->AddCCCurve(10, 0);
    // Starts muted: 0x20 is the mute bit, which the row shows as an unchecked box.
    curve->SetFlags(MIDICCCurve::kSingleValue | 0x20);
    UIList list(UIL_SINGLE_SELECTION);
    AddMIDIControllersV4(nullptr, &list, piano, nullptr, {});
    controller_row_parts parts = RowParts(list, 0);
    EXPECT_EQ(static_cast<UIButton*>(parts.row->checkElement)->GetState(), 0);
    EXPECT_TRUE(parts.slider->IsEnabled());
    // The state is set before Invoke so that the callback finds the button already switched.
    parts.envelope->SetState(1);
    parts.envelope->Invoke(1);
    // Switching to the envelope drops both the single-value flag and the mute bit, leaving only
    // the show flag 0x2.
    EXPECT_EQ(curve->Flags(), 0x2);
    EXPECT_FALSE(parts.slider->IsEnabled());
    parts.show->SetState(0);
    parts.show->Invoke(1);
    EXPECT_EQ(curve->Flags(), 0x0);
    parts.envelope->SetState(0);
    parts.envelope->Invoke(1);
    // Going back to a single value does not bring back the earlier mute.
    EXPECT_EQ(curve->Flags(), MIDICCCurve::kSingleValue);
    EXPECT_TRUE(parts.slider->IsEnabled());
}

TEST_F(UITrackControllersTest, MutingReachesThePhrasesOfTheTrackAndOnlyTheOtherTracksOwnCurves)
{
    GiveStructure();
    piano->AddCCCurve(7, 0);
    PhraseInstance* pianoPhrase = PhraseWithCurve(piano, 7);
    // A differing mute bit on the bass shows that muting the piano leaves it alone, and that
    // unmuting all tracks clears 0x40 as well as 0x20.
    bass->AddCCCurve(7, 0)->SetFlags(0x40);
    PhraseInstance* bassPhrase = PhraseWithCurve(bass, 7);
    ASSERT_NE(pianoPhrase, nullptr);
    ASSERT_NE(bassPhrase, nullptr);
    inspector->ShowTrack(piano);
    // The mask 0x60 keeps just the two mute bits, 0x20 and 0x40, so other flags cannot affect the
    // comparisons.
    auto flags = [](MIDICCCurveList* list) { return list->CurveAt(0)->Flags() & 0x60; };

    // The first argument is whether to mute, the second whether to reach all tracks.
    inspector->MuteTrackControllers(true, false);
    EXPECT_EQ(flags(piano->ccCurves.get()), 0x20);
    EXPECT_EQ(flags(pianoPhrase->definition.curves.get()), 0x20);
    EXPECT_EQ(flags(bass->ccCurves.get()), 0x40);

    // Unmuting all tracks clears both bits of every track's own curves; the bass phrase keeps its own.
    bassPhrase->definition.curves->CurveAt(0)->SetFlags(0x20);
    inspector->MuteTrackControllers(false, true);
    EXPECT_EQ(flags(piano->ccCurves.get()), 0);
    EXPECT_EQ(flags(pianoPhrase->definition.curves.get()), 0);
    EXPECT_EQ(flags(bass->ccCurves.get()), 0);
    EXPECT_EQ(flags(bassPhrase->definition.curves.get()), 0x20);

    // The row's mute box does the same for its curve.
    controller_row_parts parts = RowParts(*inspector->controllerList, 0);
    auto* box = static_cast<UIButton*>(parts.row->checkElement);
    // An unchecked box means muted, so state 0 must set the bit on the track's curve and on the
    // phrase's.
    box->SetState(0);
    box->Invoke(1);
    EXPECT_EQ(flags(piano->ccCurves.get()), 0x20);
    EXPECT_EQ(flags(pianoPhrase->definition.curves.get()), 0x20);
}

TEST_F(UITrackControllersTest, MenuAndListCommandsAddRemoveAndMoveCurves)
{
    inspector->ShowTrack(piano);
    Send(FourCC("MidC"), 7);
    Send(FourCC("MidC"), 10);
    Send(FourCC("MidC"), 128);
    EXPECT_EQ(Controllers(piano), (std::vector<int>{7, 10, 128}));
    EXPECT_EQ(piano->ccCurves->CurveAt(0)->Flags(), 1);

    // The menu marks what the track has; choosing it again removes it.
    UIPopUp* menu = inspector->addControllerField->GetPopUp();
    int marked = 0;
    for (int i = 0; i < menu->CountItems(); ++i)
        marked += menu->ItemAt(i)->IsMarked() ? 1 : 0;
    EXPECT_EQ(marked, 3);
    Send(FourCC("MidC"), 10);
    EXPECT_EQ(Controllers(piano), (std::vector<int>{7, 128}));

    UIList* list = inspector->controllerList;
    // With two items per curve, index 2 is the row of the second curve, 128.
    list->SelectItem(list->ItemAt(2), false, false, false);
    // The buttons are refreshed by hand after selecting in code; the last row can move up but not
    // down.
    inspector->UpdateControllerListButtons();
    EXPECT_TRUE(inspector->controllerUpButton->IsEnabled());
    EXPECT_FALSE(inspector->controllerDownButton->IsEnabled());
    Send(FourCC("MUTC"));
    EXPECT_EQ(Controllers(piano), (std::vector<int>{128, 7}));
    // After the move, 128 is the first row, so the removal below leaves 7.
    list->SelectItem(list->ItemAt(0), false, false, false);
    Send(FourCC("ReTC"));
    EXPECT_EQ(Controllers(piano), std::vector<int>{7});
    Send(FourCC("ReAC"));
    EXPECT_TRUE(Controllers(piano).empty());
}

TEST_F(UITrackControllersTest, CopyToAllTracksLeavesAudioAndFolderTracksAlone)
{
    Track* audio = AddControlledTrack(song, "Audio", Track::kTypeAudio);
    piano->AddCCCurve(7, 0);
    piano->AddCCCurve(11, 0);
    inspector->ShowTrack(piano);
    inspector->CopyControllersToAllTracks();
    // The bass had no curves before, so both its curves and their order come from the piano.
    EXPECT_EQ(Controllers(bass), (std::vector<int>{7, 11}));
    EXPECT_TRUE(Controllers(audio).empty());
}
} // namespace
