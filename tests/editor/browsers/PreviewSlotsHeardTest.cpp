// The views' previews as they are heard: each preview slot plays its sound font on a synthesiser channel of
// its own, so that a chord click, a guitar strum or a scale from the browser sounds on the slot's
// instrument, never on (or over the program and gain of) the composition's track on the first channel.
#include "editor/EditorCommandTable.h"
#include "editor/EditorLiveCommands.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/browsers/UIScaleDB.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "editor/settings/PreviewSettingsPage.h"
#include "editor/settings/SettingsWindow.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/SoundFontRoster.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackSoundOutput.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr int32_t kSlotsRate = 48000;
constexpr int32_t kSlotsBlock = 480;
// The synthesiser channels of the slots (the top ones, counted down) and of the composition's track.
constexpr int32_t kChordSlotChannel = 63;
constexpr int32_t kScaleSlotChannel = 62;
constexpr int32_t kGuitarSlotChannel = 57;
constexpr int32_t kTrackChannel = 0;

class PreviewSlotsHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        ASSERT_TRUE(scratch.Ok());
        const std::filesystem::path folder = std::filesystem::path(scratch.Path()) / "Instruments";
        std::filesystem::create_directories(folder);
        database = std::make_unique<InstrumentDB>(folder.c_str());
        const std::string presets = (folder / "TimGM6mb.sf2.vqINST").string();
        const auto line = GeneralMidiPresetLine;
        std::ofstream(presets) << "#Instrument Presets\r\n"
                               << line("Piano", 0) << line("Marimba", 12) << line("Organ", 19)
                               << line("Guitar", 25);
        std::ofstream(folder / "Devices.vqINST") << "#Instrument Presets\r\n"
                                                 << "name=\"Strings\"; kind=\"MIDI\"; _program=48; \r\n";
        database->LoadListFile(folder.c_str(), presets.c_str(), 0);
        database->LoadListFile(folder.c_str(), (folder / "Devices.vqINST").c_str(), 0);
        ASSERT_NE(database->FindInstrument("TimGM6mb.sf2", "Organ"), nullptr);
        SetSoundFontRoster(&roster);
        SetTrackSoundOutput(&roster);

        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        // The hub's first renderer is the editor's song: the previews must not be taken for it.
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        const auto choose = [&](PreviewRole role, const char* instrument)
        {
            PreviewInstrumentSetting& setting = editor->Options().previews[static_cast<size_t>(role)];
            setting.group = "TimGM6mb.sf2";
            setting.instrument = instrument;
            setting.channel = 0; // the first channel, as a MIDI output would play it
        };
        choose(PreviewRole::Chord, "Piano");
        choose(PreviewRole::Scale, "Marimba");
        choose(PreviewRole::Rhythm, "Piano");
        choose(PreviewRole::Bass, "Piano");
        choose(PreviewRole::Guitar, "Guitar");
        editor->Previews().InitPreviewInstruments(nullptr);

        // The composition's organ on the first channel, at half its gain.
        song = hub_test::MakeSong(2);
        song->outputSampleRate = kSlotsRate;
        organ = new Track(Track::kTypeMIDI, 1, database->FindInstrument("TimGM6mb.sf2", "Organ"), song.get(),
                          false);
        song->AddTrack(organ);
        organ->selected = 1;
        organ->SetVolume(0.5f);
        editor->SetSong(song.get());
        run.Run(kSlotsBlock, kSlotsBlock);
    }
    void TearDown() override
    {
        if (editor != nullptr)
        {
            StopChordPreview(editor.get(), chord_preview_option::kAnyPreview);
            editor->SetSong(nullptr);
        }
        browser.reset();
        editor.reset();
        song.reset();
        if (GetTrackSoundOutput() == &roster) SetTrackSoundOutput(nullptr);
        if (GetSoundFontRoster() == &roster) SetSoundFontRoster(nullptr);
    }

    // The loudest sample of each channel over the next half second.
    void RenderHalfASecond()
    {
        for (int i = 0; i < 200; ++i)
            roster.DecayPeaks();
        run.Run(run.frame + kSlotsRate / 2, kSlotsBlock);
    }
    float Peak(int32_t channel) const
    {
        return std::max(roster.ChannelPeak(channel, 0), roster.ChannelPeak(channel, 1));
    }
    void Dispatch(PMessage& message)
    {
        EditorCommandTable table;
        AddPreviewSlotCommands(table);
        ASSERT_TRUE(table.Dispatch(*editor, message));
    }
    bool PlayScale(const char* name)
    {
        if (!browser)
        {
            const std::filesystem::path file = SourceTree() / "data" / "Scales" / "DefaultScales.vqSCAL";
            EXPECT_EQ(scales.LoadListFile(nullptr, file.c_str(), 0), 0);
            browser.reset(new UIScaleDB(&parent, &scales, editor.get()));
        }
        PMessage selection(LibraryBrowser::kListCode);
        selection.AddPointer("record", scales.FindRecord(name));
        browser->MessageReceived(&selection);
        return browser->PlayScalePreview();
    }

    struct BrowserRelease
    {
        void operator()(UIScaleDB* scaleBrowser) const { scaleBrowser->Release(); }
    };

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> database;
    Song composition;
    SF2Roster roster{0.5f, false, false, nullptr, kSlotsRate};
    RTSongRendererHandler hub{&roster, kSlotsRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    std::unique_ptr<Song> song;
    Track* organ = nullptr;
    ScaleDB scales;
    Context parent{nullptr, "preview slots parent"};
    std::unique_ptr<UIScaleDB, BrowserRelease> browser;
};
} // namespace

// Each sound-font slot takes its own channel at the start, whatever channel the settings name, and the
// composition's track keeps its channel, program and gain.
TEST_F(PreviewSlotsHeard, EachSlotPlaysOnItsOwnChannel)
{
    const struct
    {
        PreviewRole role;
        int32_t channel;
        const char* instrument;
    } slots[] = {
        {PreviewRole::Chord, 63, "Piano"},   {PreviewRole::Scale, 62, "Marimba"},
        {PreviewRole::Rhythm, 61, "Piano"},  {PreviewRole::Bass, 60, "Piano"},
        {PreviewRole::Guitar, 57, "Guitar"},
    };
    for (const auto& slot : slots)
    {
        SCOPED_TRACE(slot.instrument);
        const Track* track = editor->Previews().GetPreviewTrack(slot.role);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->instrument.name.View(), std::string_view(slot.instrument));
        EXPECT_EQ(track->channel, slot.channel);
        EXPECT_EQ(track->instrument.Channel(), slot.channel);
        EXPECT_GE(track->instrument.fontId, 0);
        EXPECT_FLOAT_EQ(roster.ChannelGain(slot.channel), 1.0f);
    }
    EXPECT_EQ(organ->channel, kTrackChannel);
    EXPECT_FLOAT_EQ(roster.ChannelGain(kTrackChannel), 0.5f);
}

// A chord click and a guitar strum sound on their slots; the composition's track stays silent.
TEST_F(PreviewSlotsHeard, AChordClickAndAGuitarStrumAreHeardOnTheirSlots)
{
    BasicChord chord;
    chord.SetMajor();
    chord.root = 0;
    using namespace chord_preview_option;
    const struct
    {
        const char* label;
        uint32_t options;
        int32_t channel;
    } cases[] = {
        {"chord", kWithPreviewInstrument | kChord, kChordSlotChannel},
        {"guitar strum", kGuitarStrum, kGuitarSlotChannel},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(PreviewChordsOrPhrase(editor.get(), c.options, chord, nullptr, nullptr));
        RenderHalfASecond();
        EXPECT_GT(Peak(c.channel), 1e-3f);
        EXPECT_EQ(Peak(kTrackChannel), 0.0f) << "nothing plays on the composition's track";
        StopChordPreview(editor.get(), c.options);
        run.Run(run.frame + kSlotsRate, kSlotsBlock);
    }
}

// The scale browser's preview plays on the scale slot, also after the settings page gave the slot another
// sound font; a MIDI preset then takes the channel the settings name.
TEST_F(PreviewSlotsHeard, AScaleFromTheBrowserIsHeardOnTheScaleSlot)
{
    ASSERT_TRUE(PlayScale("Major"));
    RenderHalfASecond();
    EXPECT_GT(Peak(kScaleSlotChannel), 1e-3f);
    EXPECT_EQ(Peak(kTrackChannel), 0.0f);
    run.Run(run.frame + 4 * kSlotsRate, kSlotsBlock); // the scale has sounded

    // The page's instrument controller edits the slot's preset in place, then tells the editor.
    Track* slot = editor->Previews().GetPreviewTrack(PreviewRole::Scale);
    const auto chooseOnPage = [&](const char* group, const char* name)
    {
        slot->instrument.CopyFrom(database->FindInstrument(group, name), slot->id);
        PMessage changed(FourCC("PIch"));
        changed.AddInt32("role", static_cast<int32_t>(PreviewRole::Scale));
        changed.AddString("group", group);
        changed.AddString("preset", name);
        Dispatch(changed);
    };
    chooseOnPage("TimGM6mb.sf2", "Piano");
    EXPECT_EQ(slot->channel, kScaleSlotChannel);
    PMessage channel(FourCC("ChpS"));
    channel.AddInt32("channel", 5);
    Dispatch(channel);
    EXPECT_EQ(slot->channel, kScaleSlotChannel) << "a sound font keeps its slot's channel";
    ASSERT_TRUE(PlayScale("Minor"));
    RenderHalfASecond();
    EXPECT_GT(Peak(kScaleSlotChannel), 1e-3f);
    EXPECT_EQ(Peak(kTrackChannel), 0.0f);

    chooseOnPage("Devices", "Strings");
    Dispatch(channel);
    EXPECT_EQ(slot->channel, 5);
    EXPECT_EQ(slot->instrument.Channel(), 5) << "the preset follows the slot's channel";
}

// A sound font chosen on the settings page's chord slot plays at once, on the slot's channel.
TEST_F(PreviewSlotsHeard, ASoundFontChosenOnThePageIsHeardOnItsSlot)
{
    std::unique_ptr<PreviewSettingsPage> page(
        GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Plugin));
    UIInstrumentController* controller = page->InstrumentController(PreviewRole::Chord);
    ASSERT_NE(controller, nullptr);
    controller->SelectInstrument(database->FindInstrument("TimGM6mb.sf2", "Organ"));
    const Track* chord = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
    EXPECT_TRUE(chord->instrument.name == "Organ");
    EXPECT_GE(chord->instrument.fontId, 0);
    EXPECT_EQ(chord->instrument.Channel(), kChordSlotChannel);

    BasicChord major;
    major.SetMajor();
    major.root = 0;
    const uint32_t options = chord_preview_option::kWithPreviewInstrument | chord_preview_option::kChord;
    ASSERT_TRUE(PreviewChordsOrPhrase(editor.get(), options, major, nullptr, nullptr));
    RenderHalfASecond();
    EXPECT_GT(Peak(kChordSlotChannel), 1e-3f);
    EXPECT_EQ(Peak(kTrackChannel), 0.0f);
    EXPECT_EQ(roster.SynthProgram(kChordSlotChannel), 19) << "FluidSynth plays the organ's program";
    StopChordPreview(editor.get(), options);

    // Another choice on the page: FluidSynth takes its program on the slot's channel.
    controller->SelectInstrument(database->FindInstrument("TimGM6mb.sf2", "Marimba"));
    ASSERT_TRUE(PreviewChordsOrPhrase(editor.get(), options, major, nullptr, nullptr));
    RenderHalfASecond();
    EXPECT_GT(Peak(kChordSlotChannel), 1e-3f);
    EXPECT_EQ(roster.SynthProgram(kChordSlotChannel), 12);
    StopChordPreview(editor.get(), options);
}

// A MIDI preset chosen on the page offers all 256 channels; the channel picked from the slot's menu is where
// the scale preview goes out: 20 is the fourth channel of the second MIDI output.
TEST_F(PreviewSlotsHeard, AChannelPickedOnThePageIsWhereTheScaleGoesOut)
{
    std::unique_ptr<PreviewSettingsPage> page(
        GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Plugin));
    UIPopUp* channels = page->ChannelMenu(PreviewRole::Scale)->GetPopUp();
    EXPECT_EQ(channels->CountItems(), 56) << "a sound font's channels";
    UIInstrumentController* controller = page->InstrumentController(PreviewRole::Scale);
    ASSERT_NE(controller, nullptr);
    controller->SelectInstrument(database->FindInstrument("Devices", "Strings"));
    ASSERT_EQ(editor->Previews().GetPreviewTrack(PreviewRole::Scale)->instrument.kind, InstrumentKind::kMIDI);
    ASSERT_EQ(channels->CountItems(), 256);
    EXPECT_FALSE(page->ChannelMenu(PreviewRole::Scale)->IsHidden());
    UIMenuItem* picked = nullptr;
    for (UIMenuItem* item : channels->Items())
        if (item->Label() == "20") picked = item;
    ASSERT_NE(picked, nullptr);
    Dispatch(*picked->Message());
    EXPECT_EQ(editor->Options().previews[size_t(PreviewRole::Scale)].channel, 19);

    run.events.clear();
    ASSERT_TRUE(PlayScale("Major"));
    RenderHalfASecond();
    int notes = 0;
    for (const hub_test::SentEvent& e : run.events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
        {
            ++notes;
            EXPECT_EQ(e.status, 0x93);
            EXPECT_EQ(e.port, 1);
        }
    EXPECT_GT(notes, 0);
}
