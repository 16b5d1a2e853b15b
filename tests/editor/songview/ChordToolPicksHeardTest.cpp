// The chord tools' picks as they are heard: the quick suggestions and the chord suggestion popup play a
// pressed chord on the active track, which the hub sends to its MIDI channel or renders through FluidSynth
// with the General MIDI font the system ships. A pick sounds its chord and ends; a layer that closes while
// its chord still sounds takes the chord's notes with it, however the press ends; a voicing chosen in the
// quick suggestions sounds as voiced.
#include "ChordToolsFixture.h"

#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PFontManager.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/SystemTime.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/audio/CaptureAnalysis.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordVoicingDB.h"
#include "theory/Voicing.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using capture_analysis::kCaptureRate;
constexpr int32_t kPickBlock = 480;
constexpr int kPickChannel = 5;

enum class pick_tool
{
    kQuickSuggestions,
    kSuggestionPopup,
};

const char* ToolName(pick_tool tool)
{
    return tool == pick_tool::kQuickSuggestions ? "quick suggestions" : "suggestion popup";
}

class ChordToolPicksHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        LoadShippedChords();
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        roster.SetChannelProgram(font, 0, 0, kPickChannel);
        piano.name = "Piano";
        piano.kind = InstrumentKind::kSoundFont;
        piano.fontId = font;
        piano.program = 0;
        midiPiano.name = "MIDI Piano";
        midiPiano.kind = InstrumentKind::kMIDI;
        midiPiano.program = 0;

        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        // The hub's first renderer is the editor's song: the preview must not be taken for it.
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        song = hub_test::MakeSong(4);
        song->outputSampleRate = kCaptureRate;
        song->rootFragment->scale = SongFragment::DefaultScale();
        song->rootFragment->ruleSetName.SetTo("Default Major Scale Rules");
        const std::pair<int, bool> triads[] = {{0, false}, {9, true}, {5, false}, {7, false}};
        for (int i = 0; i < 4; ++i)
        {
            SongFragment* slot = Slot(i);
            slot->chord = SongViewTriad(triads[i].first, triads[i].second, slot->length);
            slot->chord.start = slot->start;
        }
        track = new Track(Track::kTypeMIDI, 1, &piano, song.get(), false);
        song->AddTrack(track);
        track->SetChannel(kPickChannel);
        track->selected = 1;
        editor->SetSong(song.get());
        savedOptions = ChordPaletteSettings()->PreviewOptions();
        ChordPaletteSettings()->SetPreviewOptions(chord_preview_option::kWithActiveTrack |
                                                  chord_preview_option::kChord);
        ChordPreviewTiming().lastStart.store(0);
        ChordPreviewTiming().stopDeadline.store(0);

        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "chordpicks", "Chord picks");
        auto* root = new UIElement(VERTICAL, "root", 0, 0);
        view = new SongView(editor.get(), nullptr);
        view->SetSong(song.get());
        view->SetFrame(PRect(0, 0, 1280, 720));
        root->AddChild(view);
        window->SetRootElement(root, nullptr, true, false);
        view->UpdateLayout(false);
        run.Run(kPickBlock, kPickBlock);
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
        window = nullptr;
        if (savedOptions >= 0) ChordPaletteSettings()->SetPreviewOptions(savedOptions);
        if (editor != nullptr) editor->SetSong(nullptr);
        editor.reset();
        song.reset();
        if (font >= 0) roster.Unload(font);
    }
    SongFragment* Slot(int index) const { return song->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(index); }
    UIElement* Layer(uint32_t id)
    {
        return id != 0 ? window->GetLayerElement(id, nullptr, nullptr) : nullptr;
    }
    uint32_t OpenTool(pick_tool tool, SongFragment* slot)
    {
        const PRect cell = view->GetChordCellRect(slot);
        ChordToolLayers& tools = view->fChordTools.Layers();
        if (tool == pick_tool::kQuickSuggestions)
        {
            view->fChordTools.OpenQuickSuggestionLayer(slot, cell);
            return tools.toolLayer;
        }
        view->fChordTools.OpenChordSuggestionPopup(view->ToWindowPoint(PPoint(cell.left, cell.bottom)), slot);
        return tools.suggestionLayer;
    }
    // The tool's first chord button whose chord is not the slot's own, so that the pick changes something.
    UIChordButton* FirstOtherChord(uint32_t layer, SongFragment* slot)
    {
        UIElement* all = Layer(layer) != nullptr ? Layer(layer)->FindChild("allchords") : nullptr;
        if (all == nullptr) return nullptr;
        std::vector<UIElement*> pending{all};
        while (!pending.empty())
        {
            UIElement* element = pending.back();
            pending.pop_back();
            for (int i = element->CountChildren() - 1; i >= 0; --i)
            {
                UIElement* child = element->ChildAt(i);
                if (auto* button = dynamic_cast<UIChordButton*>(child))
                {
                    if (ChordClasses(button->chord, slot) != ChordClasses(slot->chord, slot)) return button;
                }
                else
                    pending.push_back(child);
            }
        }
        return nullptr;
    }
    static PPoint Middle(const UIElement* element)
    {
        const PRect frame = element->GetFrame();
        return PPoint(std::trunc((frame.left + frame.right) / 2), std::trunc((frame.top + frame.bottom) / 2));
    }
    void Press(PPoint at)
    {
        ASSERT_TRUE(window->LockWindow());
        window->DispatchMouseButton(at, 1, 1, 0);
        window->UnlockWindow();
    }
    void Release(PPoint at)
    {
        ASSERT_TRUE(window->LockWindow());
        window->DispatchMouseButton(at, -1, 0, 0);
        window->UnlockWindow();
    }
    void Restart()
    {
        StopChordPreview(editor.get(), ChordPaletteSettings()->PreviewOptions());
        run.Run(run.frame + kCaptureRate, kPickBlock);
        run.events.clear();
    }
    // The pitches a note-on left sounding on the channel: neither its note-off nor an all-notes-off came.
    std::set<int> StillSounding() const
    {
        std::set<int> sounding;
        for (const hub_test::SentEvent& event : run.events)
        {
            const int kind = event.status & 0xF0;
            if ((event.status & 0x0F) != kPickChannel) continue;
            if (kind == 0x90 && event.data2 > 0)
                sounding.insert(event.data1);
            else if (kind == 0x80 || kind == 0x90)
                sounding.erase(event.data1);
            else if (kind == 0xB0 && (event.data1 == 123 || event.data1 == 120))
                sounding.clear();
        }
        return sounding;
    }
    std::multiset<int> PitchesStarted() const
    {
        std::multiset<int> pitches;
        for (const hub_test::SentEvent& event : run.events)
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0) pitches.insert(event.data1);
        return pitches;
    }
    std::set<int> PitchClassesStarted() const
    {
        std::set<int> classes;
        for (const hub_test::SentEvent& event : run.events)
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0) classes.insert(event.data1 % 12);
        return classes;
    }
    // The pitch classes of the chord in the slot's key: the tools' buttons name their chords by degree.
    static std::set<int> ChordClasses(const BasicChord& chord, const SongFragment* slot)
    {
        BasicChord copy(chord);
        copy.CalculateNotes(slot->GetScale());
        std::set<int> classes;
        for (int i = 0; i < copy.notes.Count(); ++i)
            classes.insert(copy.notes[i] % 12);
        return classes;
    }

    TheorySettingsForTest settings;
    HeadlessPlatform platform;
    ChordProgressionRuleDB rules{nullptr};
    Song composition;
    SF2Roster roster{0.5f, false, false, nullptr, kCaptureRate};
    RTSongRendererHandler hub{&roster, kCaptureRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    std::unique_ptr<Song> song;
    Track* track = nullptr;
    Instrument piano;
    Instrument midiPiano;
    int32_t font = -1;
    UIKitWindow* window = nullptr;
    SongView* view = nullptr;
    int32_t savedOptions = -1;
};
} // namespace

// A short click on a suggestion picks it and plays it on the active track: its notes go out on the track's
// channel and, when the stopper's time comes, every one of them ends. Through the synthesiser the pick sounds
// its own chord's pitch classes and falls silent after the stop.
TEST_F(ChordToolPicksHeard, APickSoundsItsChordOnTheActiveTrackAndEnds)
{
    for (pick_tool tool : {pick_tool::kQuickSuggestions, pick_tool::kSuggestionPopup})
    {
        SCOPED_TRACE(ToolName(tool));
        for (const Instrument* on : {&midiPiano, &piano})
        {
            SCOPED_TRACE(on->name.String());
            track->AssignInstrument(on, 0);
            track->SetChannel(kPickChannel);
            Restart();
            SongFragment* slot = Slot(1);
            slot->chord = SongViewTriad(9, true, slot->length);
            const uint32_t layer = OpenTool(tool, slot);
            ASSERT_NE(layer, 0u);
            UIChordButton* button = FirstOtherChord(layer, slot);
            ASSERT_NE(button, nullptr);
            const BasicChord picked = button->chord;
            const std::set<int> expected = ChordClasses(picked, slot);
            const PPoint at = Middle(button);
            const size_t from = static_cast<size_t>(run.frame);
            Press(at);
            // A short click however long the machine took between the two.
            ChordPreviewTiming().lastStart.store(vq::os::SystemTimeMicros());
            Release(at);
            EXPECT_EQ(ChordClasses(slot->chord, slot), expected) << "the press picks the chord";
            run.Run(run.frame + kCaptureRate / 2, kPickBlock);

            if (on == &midiPiano)
            {
                EXPECT_EQ(PitchClassesStarted(), expected);
                for (const hub_test::SentEvent& event : run.events)
                {
                    if ((event.status & 0xF0) == 0x90)
                    {
                        EXPECT_EQ(event.status & 0x0F, kPickChannel);
                    }
                }
            }
            else
            {
                EXPECT_EQ(capture_analysis::StrongestClasses(run.left, from + kCaptureRate / 8,
                                                             kCaptureRate / 4,
                                                             static_cast<int>(expected.size())),
                          expected);
            }

            // The short click leaves the chord to the stopper, whose poll ends it.
            if (on == &midiPiano)
            {
                EXPECT_FALSE(StillSounding().empty()) << "the chord stopped before its time";
            }
            const int64_t deadline = ChordPreviewTiming().stopDeadline.load();
            ASSERT_GT(deadline, 0) << "no stop was scheduled for the short click";
            EXPECT_TRUE(PollChordPreviewStop(editor.get(), deadline));
            const int64_t stopped = run.frame;
            run.Run(stopped + 2 * kCaptureRate, kPickBlock);
            EXPECT_EQ(StillSounding(), std::set<int>{}) << "a note-off was lost";
            const auto tail = static_cast<size_t>(stopped + kCaptureRate);
            EXPECT_LT(PeakOf(run.left, tail, run.left.size()), 1e-3f) << "a note sounds on after the stop";
            view->fChordTools.CloseChordLayers();
            if (tool == pick_tool::kSuggestionPopup && view->fChordTools.Layers().suggestionLayer != 0)
                window->CloseLayer(view->fChordTools.Layers().suggestionLayer, true, true);
        }
    }
}

// A suggestion held down while its layer closes (another chord clicked, the window's Escape, the song view
// going on to another tool): the press's release never reaches the button, and no stopper runs to catch the
// notes later. The layer's closing ends them: nothing is left sounding on the channel or in the synthesiser.
TEST_F(ChordToolPicksHeard, ALayerClosedWhileItsChordSoundsLeavesNoNoteOn)
{
    for (pick_tool tool : {pick_tool::kQuickSuggestions, pick_tool::kSuggestionPopup})
    {
        SCOPED_TRACE(ToolName(tool));
        for (const Instrument* on : {&midiPiano, &piano})
        {
            SCOPED_TRACE(on->name.String());
            track->AssignInstrument(on, 0);
            track->SetChannel(kPickChannel);
            Restart();
            SongFragment* slot = Slot(1);
            slot->chord = SongViewTriad(9, true, slot->length);
            const uint32_t layer = OpenTool(tool, slot);
            ASSERT_NE(layer, 0u);
            UIChordButton* button = FirstOtherChord(layer, slot);
            ASSERT_NE(button, nullptr);
            const PPoint at = Middle(button);
            Press(at);
            run.Run(run.frame + kCaptureRate / 4, kPickBlock);
            if (on == &midiPiano)
            {
                ASSERT_FALSE(StillSounding().empty()) << "the press played nothing";
            }

            ASSERT_TRUE(window->HasLayer(layer));
            window->CloseLayer(layer, true, true);
            EXPECT_FALSE(window->HasLayer(layer));
            const int64_t closed = run.frame;
            run.Run(closed + 2 * kCaptureRate, kPickBlock);
            EXPECT_EQ(StillSounding(), std::set<int>{}) << "a note-off was lost with the layer";
            const auto tail = static_cast<size_t>(closed + kCaptureRate);
            EXPECT_LT(PeakOf(run.left, tail, run.left.size()), 1e-3f)
                << "the chord sounds on after the layer";
            EXPECT_LT(PeakOf(run.right, tail, run.right.size()), 1e-3f);
            // The release comes to a window without the layer and starts nothing.
            Release(at);
            run.Run(run.frame + kCaptureRate / 4, kPickBlock);
            EXPECT_EQ(StillSounding(), std::set<int>{});
        }
    }
}

// A voicing chosen in the quick suggestions' voicing section is heard as voiced. Each voicing of the library
// that moves a note of the plain chord (A minor: A3 C4 E4): its pitches, and no others, go out on the active
// track's channel, and through the synthesiser the voicing's lowest note, which the plain chord does not
// hold, sounds far louder than when the plain chord plays.
TEST_F(ChordToolPicksHeard, AVoicingChosenInTheQuickSuggestionsSoundsAsVoiced)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch / "ChordVoicings";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(SourceFile("data/ChordVoicings/DefaultVoicings.vqVOIC"),
                               folder + "/DefaultVoicings.vqVOIC");
    ChordVoicingDB voicings(folder.c_str());
    std::unique_ptr<SongEditorContext, void (*)(SongEditorContext*)> context(
        new SongEditorContext(editor.get(), nullptr, nullptr), [](SongEditorContext* c) { c->Release(); });
    context->show_chord_voicing_editor = 1;
    view->chord_context = context.get();
    SongFragment* slot = Slot(1);

    // Opens the section on the plain chord and chooses the pattern (empty: the plain chord) there; what the
    // choice sent, and the frame it started at.
    const auto choose = [&](const PString& pattern, const Instrument* on)
    {
        track->AssignInstrument(on, 0);
        track->SetChannel(kPickChannel);
        Restart();
        slot->chord = SongViewTriad(9, true, slot->length);
        view->fChordTools.OpenQuickSuggestionLayer(slot, view->GetChordCellRect(slot));
        UIElement* layer = Layer(view->fChordTools.Layers().toolLayer);
        auto* editorElement =
            layer != nullptr
                ? dynamic_cast<ChordVoicingEditor*>(layer->FindIf(
                      [](UIElement* e)
                      { return e->GetName() != nullptr && std::string(e->GetName()) == "voicingeditor"; }))
                : nullptr;
        EXPECT_NE(editorElement, nullptr) << "no voicing section";
        const size_t from = static_cast<size_t>(run.frame);
        if (editorElement != nullptr) editorElement->ChooseVoicing(pattern);
        run.Run(run.frame + kCaptureRate / 2, kPickBlock);
        view->fChordTools.CloseChordLayers();
        return from;
    };

    // The voicings to hear: the first few of the library whose pitches are not the plain chord's.
    BasicChord plain = SongViewTriad(9, true, slot->length);
    plain.CalculateNotes(slot->GetScale());
    const std::multiset<int> plainPitches(plain.voicedNotes.begin(), plain.voicedNotes.end());
    choose(PString(), &midiPiano);
    // The preview plays the chord in its own octave: every voicing moves with it.
    ASSERT_FALSE(PitchesStarted().empty()) << "the plain chord played nothing";
    const int octave = *PitchesStarted().begin() - *plainPitches.begin();
    ASSERT_EQ(octave % 12, 0);
    const auto moved = [octave](const std::multiset<int>& pitches)
    {
        std::multiset<int> out;
        for (const int pitch : pitches)
            out.insert(pitch + octave);
        return out;
    };
    ASSERT_EQ(PitchesStarted(), moved(plainPitches)) << "the plain chord as the section first plays it";
    std::vector<std::pair<PString, std::multiset<int>>> heard;
    view->fChordTools.OpenQuickSuggestionLayer(slot, view->GetChordCellRect(slot));
    if (UIElement* layer = Layer(view->fChordTools.Layers().toolLayer))
        if (auto* editorElement = dynamic_cast<ChordVoicingEditor*>(layer->FindIf(
                [](UIElement* e)
                { return e->GetName() != nullptr && std::string(e->GetName()) == "voicingeditor"; })))
        {
            UIPopUp* menu = editorElement->MenuField()->GetPopUp();
            for (int i = 0; i < menu->CountItems() && heard.size() < 3; ++i)
            {
                const PString pattern = menu->ItemAt(i)->GetData()->GetString();
                if (pattern.IsEmpty()) continue;
                BasicChord voiced(plain);
                voiced.SetVoicingPattern(pattern);
                voiced.CalculateNotes(slot->GetScale());
                const std::multiset<int> pitches(voiced.voicedNotes.begin(), voiced.voicedNotes.end());
                if (!pitches.empty() && pitches != plainPitches && !plainPitches.contains(*pitches.begin()))
                    heard.emplace_back(pattern, moved(pitches));
            }
        }
    view->fChordTools.CloseChordLayers();
    ASSERT_FALSE(heard.empty()) << "no voicing of the library moves a note of the chord";

    const size_t plainFrom = choose(PString(), &piano);
    for (const auto& [pattern, pitches] : heard)
    {
        SCOPED_TRACE(pattern.String());
        choose(pattern, &midiPiano);
        EXPECT_EQ(PitchesStarted(), pitches);
        EXPECT_EQ(GetVoicingPatternName(BasicChord(slot->chord).VoicingNameText()),
                  GetVoicingPatternName(pattern))
            << "the slot keeps the voicing";
        for (const hub_test::SentEvent& event : run.events)
        {
            if ((event.status & 0xF0) == 0x90)
            {
                EXPECT_EQ(event.status & 0x0F, kPickChannel);
            }
        }

        const size_t voicedFrom = choose(pattern, &piano);
        const int lowest = *pitches.begin();
        const auto strength = [&](size_t from) {
            return capture_analysis::PitchStrength(run.left, from + kCaptureRate / 8, kCaptureRate / 4,
                                                   lowest);
        };
        EXPECT_GT(strength(voicedFrom), 20 * strength(plainFrom)) << "the voicing's lowest note is not heard";
    }
    view->chord_context = nullptr;
}
