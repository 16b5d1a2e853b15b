// The track inspector on a song of a few tracks, without a window: which track it follows, the General
// page's rows for each kind of track, the channel menu, and what the instrument, kind and program messages
// do to the track.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

Track* AddInspectedTrack(Song& song, const char* name, int32_t type, int32_t channel)
{
    auto* track = new Track(type, song.GetTrackCount() + 1, nullptr, &song, false, channel);
    track->SetName(name);
    song.AddTrack(track);
    return track;
}

// Every named element of the page that is shown, depth first.
void CollectShownTrackRows(UIElement* element, std::vector<std::string>& names)
{
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        UIElement* child = element->ChildAt(i);
        if (child->IsHidden()) continue;
        if (child->GetName() != nullptr && child->GetName()[0] != '\0') names.emplace_back(child->GetName());
        CollectShownTrackRows(child, names);
    }
}

bool ShowsTrackRow(UIElement* page, const char* name)
{
    std::vector<std::string> names;
    CollectShownTrackRows(page, names);
    for (const std::string& each : names)
        if (each == name) return true;
    return false;
}

class UITrackInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        piano = AddInspectedTrack(song, "Piano", Track::kTypeMIDI, 0);
        drums = AddInspectedTrack(song, "Drums", Track::kTypePercussion, 9);
        editor.SetSong(&song);
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
    }
    void TearDown() override
    {
        if (inspector != nullptr) inspector->Release();
        editor.SetSong(nullptr);
    }
    void Event(const char* name, Track* track)
    {
        PMessage event(FourCC("Evnt"));
        event.AddString("name", (std::string("songeditor:") + name).c_str());
        if (track != nullptr) event.AddPointer("object", track);
        inspector->MessageReceived(&event);
    }
    bool Send(PMessage message) { return inspector->MessageReceived(&message); }
    PMessage Hint(int32_t kind)
    {
        PMessage message(FourCC("TRhi"));
        message.AddInt32("hint", kind);
        return message;
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* piano = nullptr;
    Track* drums = nullptr;
    UITrackInspector* inspector = nullptr;
};

// The registry slot builds the inspector once under the name the song view asks for, and the 'trak'
// shortcuts reach it.
TEST_F(UITrackInspectorTest, TheRegistrySlotBuildsItOnceAndTheKeysReachIt)
{
    inspector->Release();
    inspector = nullptr;
    RegisterTrackInspector(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("UITrackInspector"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->builder);
    PanelBuildOutput output;
    EXPECT_TRUE(slot->builder(editor, output));
    EXPECT_TRUE(slot->builder(editor, output));
    auto* built = dynamic_cast<UITrackInspector*>(editor.GetBusContext()->FindChild("Track"));
    ASSERT_NE(built, nullptr);
    int found = 0;
    for (int i = 0; i < editor.GetBusContext()->CountChildren(); ++i)
        found += std::string(editor.GetBusContext()->ChildAt(i)->Name()) == "Track" ? 1 : 0;
    EXPECT_EQ(found, 1);

    // Without a current track a command works on the first selected one.
    drums->selected = 1;
    piano->program = 5;
    drums->program = 5;
    editor.ExecuteShortcutAction(FourCC("trak"), FourCC("GMNo"));
    EXPECT_EQ(drums->program, 0);
    EXPECT_EQ(piano->program, 5);
    built->Release();
    EXPECT_FALSE(static_cast<bool>(editor.GetShortcutReceivers().trackInspector));
}

// With the panel closed a selection only records the track; a track removed elsewhere is dropped at the
// next structure change, and a shown one gives way to "No track selected".
TEST_F(UITrackInspectorTest, ItFollowsTheSelectionAndForgetsRemovedTracks)
{
    Event("TrackSelectionChanged", drums);
    EXPECT_EQ(inspector->CurrentTrack(), drums);
    EXPECT_TRUE(ShowsTrackRow(inspector->generalPage, "no track")) << "a closed panel was rebuilt";

    inspector->ShowTrack(drums);
    EXPECT_TRUE(ShowsTrackRow(inspector->generalPage, "drum map"));

    // An object that is not a track of the song counts as none.
    Track stranger(Track::kTypeMIDI, 99, nullptr, nullptr, false, 0);
    Event("TrackSelectionChanged", &stranger);
    EXPECT_EQ(inspector->CurrentTrack(), nullptr);

    Event("TrackPropertiesChanged/MuteSoloChanged", piano);
    EXPECT_EQ(inspector->CurrentTrack(), piano) << "a sub-topic of TrackPropertiesChanged";

    song.DeleteTrack(piano->id);
    piano = nullptr;
    Event("SongStructureChanged", nullptr);
    EXPECT_EQ(inspector->CurrentTrack(), nullptr);
    inspector->ShowTrack(inspector->CurrentTrack());
    EXPECT_TRUE(ShowsTrackRow(inspector->generalPage, "no track"));
    EXPECT_EQ(inspector->nameField, nullptr);

    // Nothing current and nothing selected: track commands are ignored.
    drums->program = 7;
    EXPECT_TRUE(Send(PMessage(FourCC("GMNo"))));
    EXPECT_EQ(drums->program, 7);
}

// The rows of the General page by the kind of the track.
TEST_F(UITrackInspectorTest, TheGeneralPageShowsTheRowsOfEachKind)
{
    Track* audio = AddInspectedTrack(song, "Voice", Track::kTypeAudio, 2);
    Track* rhythm = AddInspectedTrack(song, "Groove", Track::kTypeRhythm, 3);
    Track* ghost = AddInspectedTrack(song, "Echo", Track::kTypePercussion, 9);
    ghost->ghostOf = drums;
    struct row_case
    {
        const char* label;
        Track* track;
        std::vector<const char*> shown;
        std::vector<const char*> absent;
    };
    const std::vector<row_case> cases = {
        {"normal",
         piano,
         {"TRna", "hue", "['piaw'] Normal", "master track", "voicing", "Muted", "Solo", "TRinst", "channel",
          "program", "pitch bend", "articulations"},
         {"drum map", "kind", "Unghost"}},
        {"percussion",
         drums,
         {"['prc2'] Percussion", "drum map", "Muted", "TRinst"},
         {"master track", "voicing"}},
        {"audio", audio, {"kind", "Muted"}, {"TRinst", "channel", "['piaw'] Normal"}},
        {"rhythm", rhythm, {"kind"}, {"Muted", "TRinst", "channel"}},
        {"ghost percussion",
         ghost,
         {"Select original", "Unghost", "Apply original track variations"},
         {"['prc2'] Percussion", "drum map", "kind"}},
    };
    for (const row_case& c : cases)
    {
        SCOPED_TRACE(c.label);
        inspector->ShowTrack(c.track);
        for (const char* name : c.shown)
            EXPECT_TRUE(ShowsTrackRow(inspector->generalPage, name)) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(ShowsTrackRow(inspector->generalPage, name)) << name;
    }
    // The group and the default articulation only show within a set.
    inspector->ShowTrack(piano);
    EXPECT_FALSE(ShowsTrackRow(inspector->generalPage, "articulation group"));
}

// A track without variations gets its loudness variation the first time its page is built; a rhythm
// track none.
TEST_F(UITrackInspectorTest, ATrackWithoutVariationsGetsItsLoudnessOne)
{
    for (const char* name : {"Expression", "Audio Gain"})
        controller_templates::Register(TemplateKind::Variation, name,
                                       [name]
                                       {
                                           auto made = std::make_unique<PhraseController>();
                                           made->name = name;
                                           return made;
                                       });
    Track* audio = AddInspectedTrack(song, "Voice", Track::kTypeAudio, 2);
    Track* rhythm = AddInspectedTrack(song, "Groove", Track::kTypeRhythm, 3);
    for (Track* track : {piano, audio, rhythm})
    {
        for (PhraseController* processor : track->processors)
            delete processor;
        track->processors.MakeEmpty();
        inspector->ShowTrack(track);
    }
    ASSERT_EQ(piano->processors.CountItems(), 1);
    EXPECT_STREQ(piano->processors.ItemAt(0)->name.String(), "Expression");
    ASSERT_EQ(audio->processors.CountItems(), 1);
    EXPECT_STREQ(audio->processors.ItemAt(0)->name.String(), "Audio Gain");
    EXPECT_TRUE(rhythm->processors.IsEmpty());
    EXPECT_EQ(piano->processorsChanged, 1);
    inspector->ShowTrack(piano);
    EXPECT_EQ(piano->processors.CountItems(), 1) << "added again";
    for (const char* name : {"Expression", "Audio Gain"})
        controller_templates::Unregister(TemplateKind::Variation, name);
}

// The hue is stored rounded as the slider shows it: 359.6 wraps to 0.
TEST_F(UITrackInspectorTest, AHueOf359Point6IsStoredAsZero)
{
    inspector->ShowTrack(piano);
    ASSERT_NE(inspector->hueSlider, nullptr);
    for (const auto& [value, stored] :
         std::vector<std::pair<float, float>>{{359.6f, 0}, {120.4f, 120}, {0, 0}})
    {
        inspector->hueSlider->SetValue(value, 3);
        inspector->hueSlider->changeCallback(inspector->hueSlider, UI_ACTION_FINISHED);
        EXPECT_FLOAT_EQ(piano->colour.hue, stored) << value;
        EXPECT_FLOAT_EQ(piano->colour.chroma, 0.2f);
        EXPECT_FLOAT_EQ(piano->colour.lightness, 0.8f);
    }
}

// Channel 16 is the first item of the second bus; the items name the tracks that play a channel with the
// same kind of instrument; choosing it labels the field 17.
TEST_F(UITrackInspectorTest, TheChannelMenuCountsBusesAndNamesTheUsers)
{
    Track* second = AddInspectedTrack(song, "Strings", Track::kTypeMIDI, 16);
    second->instrument.kind = piano->instrument.kind;
    inspector->ShowTrack(piano);
    ASSERT_NE(inspector->channelField, nullptr);
    UIPopUp menu;
    inspector->FillChannelMenu(&menu, piano);
    ASSERT_EQ(menu.CountItems(), 16);
    EXPECT_STREQ(menu.ItemAt(0)->Label().String(), "MIDI Out 1 (1-16) ...") << "the track's bus";
    EXPECT_STREQ(menu.ItemAt(1)->Label().String(), "MIDI Out 2 (17-32)");
    UIPopUp* bus2 = menu.ItemAt(1)->SubMenu();
    ASSERT_NE(bus2, nullptr);
    ASSERT_EQ(bus2->CountItems(), 16);
    EXPECT_STREQ(bus2->ItemAt(0)->Label().String(), "17 [MIDI Out 2 Ch 1] (Strings)");
    EXPECT_STREQ(menu.ItemAt(0)->SubMenu()->ItemAt(0)->Label().String(), "1 [MIDI Out 1 Ch 1] (Piano)");
    EXPECT_TRUE(menu.ItemAt(0)->SubMenu()->ItemAt(0)->IsMarked());
    EXPECT_EQ(bus2->ItemAt(0)->GetData()->GetInt32(), 16);

    piano->displayName.SetTo("cached");
    inspector->ChannelChosen(piano, bus2->ItemAt(0)->GetData()->GetInt32());
    EXPECT_EQ(piano->channel, 16);
    EXPECT_STREQ(inspector->channelField->Label().String(), "17");
    EXPECT_TRUE(piano->displayName.IsEmpty()) << "the cached display name names the old channel";
}

// The voicing menu: its order and marks, and what each choice leaves in the track.
TEST_F(UITrackInspectorTest, TheVoicingMenuAndItsChoices)
{
    inspector->ShowTrack(piano);
    piano->useMasterVoicing = 1;
    UIPopUp menu;
    inspector->FillVoicingMenu(&menu, piano);
    std::vector<std::string> labels;
    for (int i = 0; i < menu.CountItems(); ++i)
        labels.emplace_back(menu.ItemAt(i)->Label().String());
    ASSERT_GE(labels.size(), 10u);
    EXPECT_EQ(labels[0], "Use master track voicing");
    EXPECT_TRUE(menu.ItemAt(0)->IsMarked());
    EXPECT_EQ(labels[5], "Closed voicing");
    EXPECT_FALSE(menu.ItemAt(5)->IsMarked()) << "closed is not marked while the master's is used";
    EXPECT_EQ(labels[9], "Presets:");

    struct voicing_case
    {
        const char* data;
        int32_t useMaster;
        int32_t kind;
        const char* label;
    };
    for (const voicing_case& c : std::vector<voicing_case>{{"CVGuitar", 0, 1, "Acoustic guitar"},
                                                           {"CVUseMaster", 1, 1, "Use master track voicing"},
                                                           {"Drop 2@0 2 1 3", 0, 2, "Drop 2"},
                                                           {"CVNone", 0, 0, "Closed voicing"}})
    {
        inspector->VoicingChosen(piano, c.data);
        EXPECT_EQ(piano->useMasterVoicing, c.useMaster) << c.data;
        EXPECT_EQ(piano->voicingKind, c.kind) << c.data;
        EXPECT_STREQ(inspector->voicingField->Label().String(), c.label) << c.data;
    }
    EXPECT_STREQ(piano->voicingPreset.String(), "Drop 2@0 2 1 3");
    // Editing a voicing leaves the track untouched until an editor reports a change.
    piano->dirty = 0;
    inspector->VoicingChosen(piano, "CVEdit");
    EXPECT_EQ(piano->dirty, 0);
}

// The kind buttons: percussion gets the General MIDI drum map when it has none, leaving percussion plays
// the master track's voicing again, and the program menu stores the program plus one.
TEST_F(UITrackInspectorTest, KindAndProgramMessagesChangeTheTrack)
{
    inspector->ShowTrack(drums);
    drums->useMasterVoicing = 0;
    EXPECT_TRUE(Send(Hint(Track::kTypeMIDI)));
    EXPECT_EQ(drums->type, Track::kTypeMIDI);
    EXPECT_EQ(drums->useMasterVoicing, 1);

    inspector->ShowTrack(piano);
    EXPECT_TRUE(Send(Hint(Track::kTypePercussion)));
    EXPECT_EQ(piano->type, Track::kTypePercussion);

    PMessage program(FourCC("GM!!"));
    program.AddInt32("preset", 0);
    EXPECT_TRUE(Send(program));
    EXPECT_EQ(piano->program, 1);
    EXPECT_TRUE(Send(PMessage(FourCC("GMNo"))));
    EXPECT_EQ(piano->program, 0);
}

// A percussion instrument makes a percussion track and anything else a normal one; a MIDI instrument keeps
// the track's channel; the pitch bend range goes back to 2.
TEST_F(UITrackInspectorTest, TheChosenInstrumentDecidesTheKind)
{
    inspector->ShowTrack(piano);
    Instrument kit;
    kit.name = "Kit";
    kit.kind = InstrumentKind::kMIDI;
    kit.function = instrument_function::kPercussion;
    piano->SetChannel(4);
    piano->pitchBendRange = 12;
    PMessage chosen(FourCC("TRIn"));
    chosen.AddPointer("instrument", &kit);
    chosen.AddInt32("old_kind", InstrumentKind::kMIDI);
    EXPECT_TRUE(Send(chosen));
    EXPECT_EQ(piano->type, Track::kTypePercussion);
    EXPECT_EQ(piano->channel, 4);
    EXPECT_EQ(piano->pitchBendRange, 2);
    EXPECT_STREQ(piano->instrument.name.String(), "Kit");

    Instrument keys;
    keys.name = "Keys";
    keys.kind = InstrumentKind::kMIDI;
    PMessage again(FourCC("TRIn"));
    again.AddPointer("instrument", &keys);
    EXPECT_TRUE(Send(again));
    EXPECT_EQ(piano->type, Track::kTypeMIDI);

    // Without the instrument nothing changes.
    EXPECT_TRUE(Send(PMessage(FourCC("TRIn"))));
    EXPECT_STREQ(piano->instrument.name.String(), "Keys");
}

// The drum maps the kits of the bundled General MIDI sound font ask for.
TEST_F(UITrackInspectorTest, KitPresetsNameTheirDrumMaps)
{
    const std::vector<std::pair<const char*, const char*>> kits = {
        {"Standard 2 Drums", "GS-Standard"}, {"Room", "GS-Room"},     {"808/909 Drums", "GS-TR808"},
        {"Orchestral", "GS-Orchestra"},      {"SFX Drums", "GS-SFX"}, {"Brush", "GS-Brush"},
        {"Grand Piano", "GeneralMIDI"},      {"room", "GeneralMIDI"},
    };
    for (const auto& [preset, map] : kits)
        EXPECT_STREQ(UITrackInspector::DrumMapForKit(preset), map) << preset;
}

// The tab shown last is shown again by the next inspector.
TEST_F(UITrackInspectorTest, TheChosenTabSurvivesARestart)
{
    ASSERT_EQ(inspector->tabs->CountTabs(), 4);
    EXPECT_STREQ(inspector->tabs->TabAt(3)->name.String(), "Note Forwarding");
    inspector->tabs->SelectTab(2, true);
    if (inspector->tabs->tabChangeFunction) inspector->tabs->tabChangeFunction(inspector->tabs);
    inspector->Release();
    inspector = new UITrackInspector(editor.GetBusContext(), &editor);
    EXPECT_EQ(inspector->tabs->GetSelectedTab(), 2);
}

// The General page of a normal, a percussion and an audio track in both themes.
TEST_F(UITrackInspectorTest, Pictures)
{
    Track* audio = AddInspectedTrack(song, "Voice", Track::kTypeAudio, 2);
    piano->colour.hue = 200;
    const auto picture = [this](Track* track, const std::string& golden)
    {
        inspector->ShowTrack(track);
        UIElement* view = inspector->generalPage;
        view->RecalculateLayout(0, 0);
        const float width = std::ceil(view->GetFrame().Width());
        const float height = std::ceil(view->GetFrame().Height());
        view->RecalculateLayout(width, height);
        PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
        UIWindowBase::DrawDetached(view, PRect(0, 0, width, height), &canvas);
        EXPECT_TRUE(MatchesGolden(canvas, golden.c_str())) << golden;
    };
    for (const char* theme : {"Dark V5", "OS Y Light"})
    {
        ThemeScope scope{theme};
        const std::string suffix = std::string(theme) == "Dark V5" ? "dark" : "light";
        picture(piano, "track_inspector_general_normal_" + suffix);
        picture(drums, "track_inspector_general_percussion_" + suffix);
        picture(audio, "track_inspector_general_audio_" + suffix);
    }
}

} // namespace
