// Audio phrases of a tone written in the test become MIDI phrases on the page's target track: a new track
// "Audio to MIDI" after the audio track takes every result of a batch, a target that went makes a new one,
// an existing target can be cleared first, and the batch is one undo step.
#include "PhraseInspectorSong.h"

#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "fileio/AudioSamplePool.h"
#include "framework/FourCC.h"
#include "framework/Object.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/VocalProcessorSettings.h"
#include "playback/transcription/TranscriptionLifetime.h"
#include "ui/controls/UIAction.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A mono 16-bit WAV at 44.1 kHz: silence, then the key for half a second, then silence.
std::string ToneWav(const std::string& path, int key, uint32_t seconds = 1)
{
    constexpr uint32_t kRate = 44100;
    const uint32_t kFrames = kRate * seconds;
    std::string bytes = "RIFF";
    const auto put = [&](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(36 + kFrames * 2, 4);
    bytes += "WAVEfmt ";
    for (const auto& [value, size] : std::vector<std::pair<uint32_t, int>>{
             {16, 4}, {1, 2}, {1, 2}, {kRate, 4}, {kRate * 2, 4}, {2, 2}, {16, 2}})
        put(value, size);
    bytes += "data";
    put(kFrames * 2, 4);
    const double frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        double sample = 0;
        if (i >= kRate / 10 && i < kRate / 10 + kRate / 2)
        {
            const double phase = 2 * std::numbers::pi * frequency * (i - kRate / 10) / kRate;
            sample = 0.4 * (0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase));
        }
        put(static_cast<uint32_t>(static_cast<int32_t>(std::lround(sample * 32767))), 2);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

UIElement* AudioToMIDIFind(UIElement* element, const std::function<bool(UIElement*)>& wanted)
{
    if (element == nullptr) return nullptr;
    if (wanted(element)) return element;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = AudioToMIDIFind(element->ChildAt(i), wanted)) return found;
    return nullptr;
}

class UIPhraseInspectorAudioToMIDITest : public EditorFilesTest
{
public:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        InstallAudioSamplePool();
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
                audio = Current()->GetTrack(1);
                audio->type = Track::kTypeAudio;
                audio->SetName("Voice");
                // The tones are single notes: the monophonic method, unless a test chooses the other.
                inspector->AudioToMIDISettings().polyphonic = 0;
            });
        // Two audio phrases on the audio track, an A and a C, both selected.
        Import(ToneWav(scratch / "a.wav", 57), 0);
        Import(ToneWav(scratch / "c.wav", 60), 2048);
        OnWindow(
            [&]
            {
                for (int32_t i = 0; i < audio->GetPhraseCount(); ++i)
                    audio->GetPhrase(i)->selected = 1;
            });
    }
    void Import(const std::string& path, int32_t tick)
    {
        std::string error = "not run";
        OnWindow(
            [&]
            {
                editor->SetAudioImportTarget(audio->id, tick);
                error = editor->ImportAudioFile(path.c_str());
            });
        ASSERT_EQ(error, "");
    }
    // Starts a batch and waits for the worker to hand its results back to the window: the phrases placed.
    int32_t Convert()
    {
        OnWindow([&] { inspector->ConvertAudioPhrasesToMIDI(); });
        return WaitForBatch();
    }
    int32_t WaitForBatch()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool running = true;
        while (running && std::chrono::steady_clock::now() < until)
        {
            Drain();
            OnWindow([&] { running = inspector->AudioToMIDIRunning(); });
            if (running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(running) << "the batch did not end";
        int32_t placed = -1;
        OnWindow([&] { placed = inspector->LastAudioToMIDIPlaced(); });
        return placed;
    }
    // A batch's progress on the window (window thread only); its cover fades on its own after it closes.
    UIElement* ProgressShown()
    {
        const auto named = [](UIElement* e)
        { return e->GetName() != nullptr && std::string(e->GetName()) == "audio_to_midi_count"; };
        for (int32_t i = 0; i < window->CountLayers(); ++i)
            if (UIElement* count = AudioToMIDIFind(window->LayerAt(i)->element, named)) return count;
        return nullptr;
    }
    // The pitches of a track's phrases, phrase by phrase.
    std::vector<std::vector<int>> PitchesOn(Track* track)
    {
        std::vector<std::vector<int>> pitches;
        for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
        {
            pitches.emplace_back();
            for (const PhraseNoteEvent& note : track->GetPhrase(i)->definition.notes.events)
                pitches.back().push_back(note.note_rendered);
        }
        return pitches;
    }

    UIPhraseInspector* inspector = nullptr;
    Track* audio = nullptr;
};
} // namespace

TEST_F(UIPhraseInspectorAudioToMIDITest, ABatchGoesToOneNewTrackAfterTheAudioTrack)
{
    OnWindow([&] { editor->Do("Start"); });
    const std::string before = CurrentBody();
    EXPECT_EQ(Convert(), 2);
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    Track* made = Current()->GetTrack(2);
    EXPECT_EQ(std::string(made->GetDisplayName().String()), "Audio to MIDI");
    EXPECT_EQ(made->type, Track::kTypeMIDI);
    EXPECT_EQ(made->pitchBendRange, 12);
    EXPECT_EQ(PitchesOn(made), (std::vector<std::vector<int>>{{57}, {60}}));
    EXPECT_EQ(made->GetPhrase(0)->start, 0);
    EXPECT_EQ(made->GetPhrase(1)->start, 2048);
    // A tenth of a second in at 120 BPM: 51 ticks.
    EXPECT_NEAR(made->GetPhrase(0)->definition.notes.EventAt(0).start, 51, 16);
    ASSERT_NE(made->ccCurves, nullptr);
    EXPECT_NE(made->ccCurves->FindCurve(128, -1), nullptr);
    EXPECT_NE(made->ccCurves->FindCurve(11, -1), nullptr);
    EXPECT_EQ(inspector->AudioToMIDISettings().targetTrack, made->id);
    EXPECT_EQ(audio->GetPhraseCount(), 2) << "the audio stays";

    // The next batch goes to the same track; cleared first when asked.
    OnWindow([&] { inspector->AudioToMIDISettings().clearTargetTrack = 1; });
    EXPECT_EQ(Convert(), 2);
    EXPECT_EQ(Current()->GetTrackCount(), 3);
    EXPECT_EQ(made->GetPhraseCount(), 2);

    // One undo step takes a batch back.
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    EXPECT_TRUE(SameBody(CurrentBody(), before));
}

// A flute melody written by mido and played by FluidSynth's command line into a stereo WAV: converted
// monophonically, every note comes back at its pitch and within 30 ms of its onset.
TEST_F(UIPhraseInspectorAudioToMIDITest, AMelodyPlayedByFluidSynthComesBackNoteForNote)
{
    REQUIRE_MIDO_FOR_EXPORT();
    if (std::system("command -v fluidsynth > /dev/null 2>&1") != 0) GTEST_SKIP() << "fluidsynth is missing";
    // Quarter notes at 120 BPM, each sounding for 0.3 s (the flute's release dies away before the next one):
    // onsets at 0, 0.5, 1 and 1.5 s.
    const std::vector<int> melody = {72, 67, 64, 60};
    const std::string script = scratch / "melody.py";
    std::ofstream(script) << R"(import sys, mido
f = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('program_change', program=73, time=0))
for i, p in enumerate(sys.argv[2:]):
    t.append(mido.Message('note_on', note=int(p), velocity=100, time=0 if i == 0 else 192))
    t.append(mido.Message('note_off', note=int(p), velocity=0, time=288))
f.save(sys.argv[1])
)";
    const std::string midi = scratch / "melody.mid";
    const std::string wav = scratch / "melody.wav";
    std::string write = "/usr/bin/python3 '" + script + "' '" + midi + "'";
    for (const int pitch : melody)
        write += " " + std::to_string(pitch);
    ASSERT_EQ(std::system(write.c_str()), 0);
    const std::string render = "fluidsynth -ni -q -R 0 -C 0 -g 0.6 -r 44100 -T wav -F '" + wav + "' '" +
                               kGeneralMidiFont + "' '" + midi + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0);

    // Only the rendered take is selected, at bar 5.
    Import(wav, 4096);
    OnWindow(
        [&]
        {
            for (int32_t i = 0; i < audio->GetPhraseCount(); ++i)
                audio->GetPhrase(i)->selected = audio->GetPhrase(i)->start == 4096 ? 1 : 0;
        });
    EXPECT_EQ(Convert(), 1);
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    Track* made = Current()->GetTrack(2);
    ASSERT_EQ(made->GetPhraseCount(), 1);
    const PhraseInstance* phrase = made->GetPhrase(0);
    EXPECT_EQ(phrase->start, 4096);
    std::vector<const PhraseNoteEvent*> notes;
    for (const PhraseNoteEvent& note : phrase->definition.notes.events)
        notes.push_back(&note);
    std::sort(notes.begin(), notes.end(),
              [](const PhraseNoteEvent* a, const PhraseNoteEvent* b) { return a->start < b->start; });
    std::string found;
    for (const PhraseNoteEvent* note : notes)
        found += std::to_string(note->note_rendered) + "@" + std::to_string(note->start) + " ";
    ASSERT_EQ(notes.size(), melody.size()) << found;
    // 30 ms at 120 BPM: 15.36 ticks.
    for (size_t i = 0; i < melody.size(); ++i)
    {
        EXPECT_EQ(notes[i]->note_rendered, melody[i]) << found;
        EXPECT_NEAR(notes[i]->start, static_cast<int32_t>(i) * 256, 15.36) << found;
    }
}

// A piano piece of a melody over a bass, then block chords, written by mido and played by FluidSynth's
// command line: converted polyphonically, the notes come back (F-measure, onsets within 50 ms) with both
// chords as chords, as notes only, under its own undo label.
TEST_F(UIPhraseInspectorAudioToMIDITest, APiecePlayedByFluidSynthComesBackPolyphonically)
{
    REQUIRE_MIDO_FOR_EXPORT();
    if (std::system("command -v fluidsynth > /dev/null 2>&1") != 0) GTEST_SKIP() << "fluidsynth is missing";
    struct score_note
    {
        double start, seconds;
        int pitch;
    };
    const std::vector<score_note> piece = {{0.0, 0.45, 72}, {0.5, 0.45, 74}, {1.0, 0.45, 76}, {1.5, 0.45, 77},
                                           {0.0, 1.9, 48},  {2.0, 0.9, 60},  {2.0, 0.9, 64},  {2.0, 0.9, 67},
                                           {3.0, 0.9, 55},  {3.0, 0.9, 59},  {3.0, 0.9, 62}};
    const std::string script = scratch / "piece.py";
    std::ofstream(script) << R"(import sys, mido
f = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
events = []
for word in sys.argv[2:]:
    start, length, pitch = (int(part) for part in word.split(':'))
    on = round(start * 960 / 1000)
    events.append((on, 1, pitch))
    events.append((on + round(length * 960 / 1000), 0, pitch))
now = 0
for at, on, pitch in sorted(events):
    t.append(mido.Message('note_on' if on else 'note_off', note=pitch, velocity=90 if on else 0, time=at - now))
    now = at
f.save(sys.argv[1])
)";
    const std::string midi = scratch / "piece.mid";
    const std::string wav = scratch / "piece.wav";
    std::string write = "/usr/bin/python3 '" + script + "' '" + midi + "'";
    // Whole milliseconds: a decimal point would follow the locale the test runs in.
    for (const score_note& note : piece)
        write += " " + std::to_string(std::lround(note.start * 1000)) + ":" +
                 std::to_string(std::lround(note.seconds * 1000)) + ":" + std::to_string(note.pitch);
    ASSERT_EQ(std::system(write.c_str()), 0);
    const std::string render = "fluidsynth -ni -q -g 0.5 -r 44100 -T wav -F '" + wav + "' '" +
                               kGeneralMidiFont + "' '" + midi + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0);

    Import(wav, 4096);
    OnWindow(
        [&]
        {
            for (int32_t i = 0; i < audio->GetPhraseCount(); ++i)
                audio->GetPhrase(i)->selected = audio->GetPhrase(i)->start == 4096 ? 1 : 0;
            // The confidence and the shortest note the transcriber's own tests use.
            VocalProcessorSettings& settings = inspector->AudioToMIDISettings();
            settings.polyphonic = 1;
            settings.noteConfidence = 0.3f;
            settings.noteSegmentation = 0.5f;
            settings.polyphonicMinimumNoteDuration = 58.0f;
        });
    OnWindow([&] { editor->Do("Start"); });
    EXPECT_EQ(Convert(), 1);
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    Track* made = Current()->GetTrack(2);
    ASSERT_EQ(made->GetPhraseCount(), 1);
    const PhraseInstance* phrase = made->GetPhrase(0);
    EXPECT_EQ(phrase->start, 4096);
    EXPECT_EQ(phrase->definition.curves, nullptr) << "the polyphonic method writes notes only";

    // Each found note matches one unmatched score note of its pitch whose onset lies within 50 ms (25.6 ticks
    // at 120 BPM).
    std::vector<bool> used(piece.size(), false);
    int matched = 0;
    int found = 0;
    std::string heard;
    for (const PhraseNoteEvent& note : phrase->definition.notes.events)
    {
        ++found;
        heard += std::to_string(note.note_rendered) + "@" + std::to_string(note.start) + " ";
        for (size_t i = 0; i < piece.size(); ++i)
            if (!used[i] && piece[i].pitch == note.note_rendered &&
                std::abs(piece[i].start * 512.0 - note.start) <= 25.6)
            {
                used[i] = true;
                ++matched;
                break;
            }
    }
    ASSERT_GT(matched, 0) << heard;
    const double precision = double(matched) / found;
    const double recall = double(matched) / static_cast<double>(piece.size());
    // The bar sits below a good result and above a broken one. Here every note comes back with five extra
    // overtones (0.81); another CPU's float rounding may add one or lose one (0.79, 0.77), so 0.8 would sit
    // on that edge. A transcriber that loses a texture scores below 0.72 even with no false note: the melody
    // with its bass 0.63, the chords alone 0.71. Each chord must also come back as a chord, which no single
    // voice can pass.
    EXPECT_GE(2 * precision * recall / (precision + recall), 0.72) << heard;
    for (const size_t first : {size_t{5}, size_t{8}})
        EXPECT_GE(std::count(used.begin() + static_cast<std::ptrdiff_t>(first),
                             used.begin() + static_cast<std::ptrdiff_t>(first + 3), true),
                  2)
            << "the chord at " << piece[first].start << " s: " << heard;
    Drain();
    CompositionHistory& history = CompositionHistory::Get();
    auto lock = history.LockTable();
    const int32_t index = history.FindIndex(history.GetCurrentId());
    ASSERT_GE(index, 1);
    EXPECT_EQ(std::string(history.Entries()[static_cast<size_t>(index)].label),
              "Audio phrases converted to MIDI (polyphonic)");
}

// Choosing a method's tab chooses the method the conversion and the preview use.
TEST_F(UIPhraseInspectorAudioToMIDITest, TheTabShownIsTheMethodUsed)
{
    UIElement* page = nullptr;
    OnWindow(
        [&]
        {
            inspector->AudioToMIDISettings().polyphonic = 1;
            PMessage open(FourCC("CauM"));
            inspector->MessageReceived(&open);
            for (int i = window->CountLayers() - 1; i >= 0 && page == nullptr; --i)
                if (AudioToMIDIFind(
                        window->LayerAt(i)->element, [](UIElement* e)
                        { return e->GetName() != nullptr && std::string(e->GetName()) == "Target track:"; }))
                    page = window->LayerAt(i)->element;
        });
    ASSERT_NE(page, nullptr);
    OnWindow(
        [&]
        {
            auto* tabs = dynamic_cast<UITabGroup*>(AudioToMIDIFind(
                page, [](UIElement* e)
                { return e->GetName() != nullptr && std::string(e->GetName()) == "audio_to_midi_method"; }));
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->CountTabs(), 2);
            EXPECT_EQ(tabs->GetSelectedTab(), 0) << "the polyphonic method's tab comes first";
            tabs->SelectTab(tabs->FindTab("Monophonic"), false);
            EXPECT_EQ(inspector->AudioToMIDISettings().polyphonic, 0);
            tabs->SelectTab(tabs->FindTab("Polyphonic"), false);
            EXPECT_EQ(inspector->AudioToMIDISettings().polyphonic, 1);
            tabs->SelectTab(tabs->FindTab("Monophonic"), false);
        });
    // The page's OK converts with the tab shown: the tones come back with their pitch-bend curves.
    OnWindow(
        [&]
        {
            auto* ok =
                dynamic_cast<UIButton*>(AudioToMIDIFind(page,
                                                        [](UIElement* e)
                                                        {
                                                            auto* b = dynamic_cast<UIButton*>(e);
                                                            return b != nullptr && b->Label().View() == "OK";
                                                        }));
            ASSERT_NE(ok, nullptr);
            ok->Invoke(1);
        });
    WaitForBatch();
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    ASSERT_EQ(Current()->GetTrack(2)->GetPhraseCount(), 2);
    EXPECT_NE(Current()->GetTrack(2)->GetPhrase(0)->definition.curves, nullptr);
}

TEST_F(UIPhraseInspectorAudioToMIDITest, ATargetThatWentMakesANewTrack)
{
    OnWindow([&] { inspector->AudioToMIDISettings().targetTrack = 4711; });
    EXPECT_EQ(Convert(), 2);
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    EXPECT_EQ(inspector->AudioToMIDISettings().targetTrack, Current()->GetTrack(2)->id);

    // An existing MIDI track as the target keeps its place and its other phrases.
    Track* first = Current()->GetTrack(0);
    OnWindow([&] { inspector->AudioToMIDISettings().targetTrack = first->id; });
    EXPECT_EQ(Convert(), 2);
    EXPECT_EQ(Current()->GetTrackCount(), 3);
    EXPECT_EQ(PitchesOn(first), (std::vector<std::vector<int>>{{57}, {60}}));
}

// The page offers the tracks that can take a result and a new one; its OK runs the batch.
TEST_F(UIPhraseInspectorAudioToMIDITest, ThePageChoosesTheTargetAndConverts)
{
    OnWindow(
        [&]
        {
            PMessage open(FourCC("CauM"));
            inspector->MessageReceived(&open);
        });
    UIElement* page = nullptr;
    OnWindow(
        [&]
        {
            for (int i = window->CountLayers() - 1; i >= 0 && page == nullptr; --i)
                if (AudioToMIDIFind(
                        window->LayerAt(i)->element, [](UIElement* e)
                        { return e->GetName() != nullptr && std::string(e->GetName()) == "Target track:"; }))
                    page = window->LayerAt(i)->element;
        });
    ASSERT_NE(page, nullptr);
    // A second request while it is open opens nothing more.
    int32_t layers = 0;
    OnWindow([&] { layers = window->CountLayers(); });
    OnWindow(
        [&]
        {
            PMessage again(FourCC("CauM"));
            inspector->MessageReceived(&again);
        });
    int32_t after = 0;
    OnWindow([&] { after = window->CountLayers(); });
    EXPECT_EQ(after, layers);
    OnWindow(
        [&]
        {
            auto* button =
                dynamic_cast<UIButton*>(AudioToMIDIFind(page,
                                                        [](UIElement* e)
                                                        {
                                                            auto* b = dynamic_cast<UIButton*>(e);
                                                            return b != nullptr && b->Label().View() == "OK";
                                                        }));
            ASSERT_NE(button, nullptr);
            button->Invoke(1);
        });
    WaitForBatch();
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    EXPECT_EQ(PitchesOn(Current()->GetTrack(2)), (std::vector<std::vector<int>>{{57}, {60}}));
}

// The page shows the monophonic method's settings (the finer three only when Shift is held as it opens); a
// change made on it is kept for the next start.
TEST_F(UIPhraseInspectorAudioToMIDITest, ThePageShowsTheMonophonicSettingsAndKeepsTheirChanges)
{
    const std::vector<std::string> shown = {
        "'Note On' threshold:",           "'Note Off' threshold:",  "Note restart threshold:",
        "New note for frequency change:", "Minimum note duration:", "MIDI pitch range:"};
    const std::vector<std::string> finer = {
        "Normalize audio to:", "Apply prefiltering:", "Volume analyser length:"};
    const auto openPage = [&](uint32_t modifiers)
    {
        UIElement* page = nullptr;
        OnWindow(
            [&]
            {
                Platform* previous = Platform::Current();
                Platform::SetCurrent(&platform);
                platform.SetModifiers(modifiers);
                PMessage open(FourCC("CauM"));
                inspector->MessageReceived(&open);
                platform.SetModifiers(0);
                Platform::SetCurrent(previous);
                for (int i = window->CountLayers() - 1; i >= 0 && page == nullptr; --i)
                    if (AudioToMIDIFind(window->LayerAt(i)->element,
                                        [](UIElement* e) {
                                            return e->GetName() != nullptr &&
                                                   std::string(e->GetName()) == "Target track:";
                                        }))
                        page = window->LayerAt(i)->element;
            });
        return page;
    };
    const auto captionsOf = [&](UIElement* page)
    {
        std::vector<std::string> captions;
        OnWindow(
            [&]
            {
                AudioToMIDIFind(page,
                                [&](UIElement* e)
                                {
                                    auto* group = dynamic_cast<UILabelGroup*>(e);
                                    if (group != nullptr && group->Caption() != nullptr)
                                        captions.emplace_back(group->Caption()->Text().String());
                                    return false;
                                });
            });
        return captions;
    };
    const auto has = [](const std::vector<std::string>& captions, const std::string& caption)
    { return std::find(captions.begin(), captions.end(), caption) != captions.end(); };
    const auto close = [&](UIElement* page)
    {
        OnWindow(
            [&]
            {
                auto* cancel = dynamic_cast<UIButton*>(
                    AudioToMIDIFind(page,
                                    [](UIElement* e)
                                    {
                                        auto* b = dynamic_cast<UIButton*>(e);
                                        return b != nullptr && b->Label().View() == "Cancel";
                                    }));
                ASSERT_NE(cancel, nullptr);
                cancel->Invoke(1);
            });
        Drain();
    };

    UIElement* withShift = openPage(key_modifier::kShift);
    ASSERT_NE(withShift, nullptr);
    std::vector<std::string> captions = captionsOf(withShift);
    for (const std::string& caption : shown)
        EXPECT_TRUE(has(captions, caption)) << caption;
    for (const std::string& caption : finer)
        EXPECT_TRUE(has(captions, caption)) << caption << " with Shift";
    close(withShift);

    UIElement* page = openPage(0);
    ASSERT_NE(page, nullptr);
    captions = captionsOf(page);
    for (const std::string& caption : shown)
        EXPECT_TRUE(has(captions, caption)) << caption;
    for (const std::string& caption : finer)
        EXPECT_FALSE(has(captions, caption)) << caption << " without Shift";

    // The 'Note On' threshold's slider moved.
    float before = 0;
    float after = 0;
    OnWindow(
        [&]
        {
            before = inspector->AudioToMIDISettings().noteOnThreshold;
            page->RecalculateLayout(600, 900);
            auto* group = dynamic_cast<UILabelGroup*>(
                AudioToMIDIFind(page,
                                [](UIElement* e)
                                {
                                    auto* g = dynamic_cast<UILabelGroup*>(e);
                                    return g != nullptr && g->Caption() != nullptr &&
                                           g->Caption()->Text().View() == "'Note On' threshold:";
                                }));
            ASSERT_NE(group, nullptr);
            auto* slider = dynamic_cast<UISliderControl2*>(AudioToMIDIFind(
                group, [](UIElement* e) { return dynamic_cast<UISliderControl2*>(e) != nullptr; }));
            ASSERT_NE(slider, nullptr);
            ASSERT_TRUE(slider->changeCallback);
            // As a step of the slider reports it.
            slider->SetValue(-20.0f);
            slider->changeCallback(slider, UI_ACTION_CHANGED);
            after = inspector->AudioToMIDISettings().noteOnThreshold;
        });
    EXPECT_NE(after, before);
    EXPECT_FLOAT_EQ(after, -20.0f);
    close(page);
    UIPhraseInspector* next = nullptr;
    OnWindow(
        [&]
        {
            delete inspector;
            next = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
        });
    inspector = next;
    EXPECT_FLOAT_EQ(inspector->AudioToMIDISettings().noteOnThreshold, after);
}

// The page's settings live in the program's settings: a new inspector (the next start) finds the target the
// last batch made and the thresholds as they were left; an entry of another kind leaves the defaults.
TEST_F(UIPhraseInspectorAudioToMIDITest, TheSettingsAreKeptForTheNextStart)
{
    OnWindow(
        [&]
        {
            VocalProcessorSettings& settings = inspector->AudioToMIDISettings();
            settings.noteOnThreshold = -20.0f;
            settings.lowestPitch = 50;
            settings.clearTargetTrack = 1;
            settings.polyphonic = 0;
        });
    EXPECT_EQ(Convert(), 2);
    const int32_t made = Current()->GetTrack(2)->id;
    const auto reopened = [&]
    {
        UIPhraseInspector* next = nullptr;
        OnWindow(
            [&]
            {
                delete inspector;
                next = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
            });
        inspector = next;
        return &inspector->AudioToMIDISettings();
    };
    const VocalProcessorSettings* kept = reopened();
    EXPECT_EQ(kept->targetTrack, made);
    EXPECT_FLOAT_EQ(kept->noteOnThreshold, -20.0f);
    EXPECT_EQ(kept->lowestPitch, 50);
    EXPECT_EQ(kept->clearTargetTrack, 1);
    EXPECT_EQ(kept->polyphonic, 0);

    // A chunk of another kind is refused whole: nothing of it is read into the settings.
    OnWindow(
        [&]
        {
            PMessage* state = inspector->EffectiveState();
            ASSERT_NE(state, nullptr);
            const char junk[] = "not the settings chunk at all";
            state->RemoveName("audio_to_midi_settings");
            state->AddData("audio_to_midi_settings", bound_type::Buffer, sizeof junk, junk);
            inspector->LoadAudioToMIDISettings();
        });
    EXPECT_EQ(kept->targetTrack, made);
    EXPECT_FLOAT_EQ(kept->noteOnThreshold, -20.0f);
}

// The window goes on while the worker transcribes: the call returns before anything is placed, with the
// count shown. An inspector that goes away meanwhile places nothing, and nothing of it is touched later.
TEST_F(UIPhraseInspectorAudioToMIDITest, TheWindowNeverWaitsAndAStoppedBatchPlacesNothing)
{
    OnWindow(
        [&]
        {
            EXPECT_EQ(inspector->ConvertAudioPhrasesToMIDI(), 2);
            EXPECT_TRUE(inspector->AudioToMIDIRunning());
            EXPECT_EQ(Current()->GetTrackCount(), 2);
        });
    EXPECT_EQ(WaitForBatch(), 2);
    EXPECT_EQ(Current()->GetTrackCount(), 3);

    OnWindow(
        [&]
        {
            inspector->AudioToMIDISettings().targetTrack = -1;
            inspector->ConvertAudioPhrasesToMIDI();
            delete inspector;
            inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
        });
    Drain();
    EXPECT_EQ(WaitForBatch(), 0) << "the new inspector placed nothing";
    EXPECT_EQ(Current()->GetTrackCount(), 3);
    OnWindow([&] { EXPECT_EQ(ProgressShown(), nullptr) << "the stopped batch's progress stays"; });
}

// The page shows the first seconds of the first selected audio phrase as MIDI, transcribed on the worker
// while the page stays usable; the preview length is the program's setting and a new length transcribes
// again; its Preview button plays what it shows.
TEST_F(UIPhraseInspectorAudioToMIDITest, ThePageShowsAPreviewOfTheFirstPhrase)
{
    OnWindow(
        [&]
        {
            inspector->audio_to_midi_preview_seconds = 10.0f;
            PMessage open(FourCC("CauM"));
            inspector->MessageReceived(&open);
        });
    WaitForBatch();
    const auto previewed = [&]
    {
        std::vector<int> pitches;
        int32_t length = -1;
        OnWindow(
            [&]
            {
                const PhraseInstance* shown = inspector->AudioToMIDIPreviewPhrase();
                if (shown == nullptr) return;
                for (const PhraseNoteEvent& note : shown->definition.notes.events)
                    pitches.push_back(note.note_rendered);
                length = shown->length;
            });
        return std::make_pair(pitches, length);
    };
    const auto [pitches, length] = previewed();
    EXPECT_EQ(pitches, std::vector<int>{57}) << "the first phrase's tone";
    EXPECT_GT(length, 0);

    UIElement* roll = nullptr;
    OnWindow(
        [&]
        {
            for (int i = window->CountLayers() - 1; i >= 0 && roll == nullptr; --i)
                roll = AudioToMIDIFind(
                    window->LayerAt(i)->element, [](UIElement* e)
                    { return e->GetName() != nullptr && std::string(e->GetName()) == "phrase_preview"; });
        });
    ASSERT_NE(roll, nullptr) << "the page has no preview";
    auto* lane = dynamic_cast<PhraseEditorElement2*>(roll);
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->instances.CountItems(), 1);

    // With the first phrase no longer selected the preview is of the second.
    OnWindow([&] { audio->GetPhrase(0)->selected = 0; });
    OnWindow(
        [&]
        {
            auto* seconds = dynamic_cast<UIUniversalController2T<float>*>(AudioToMIDIFind(
                window->LayerAt(window->CountLayers() - 1)->element, [](UIElement* e)
                { return e->GetName() != nullptr && std::string(e->GetName()) == "Preview:"; }));
            ASSERT_NE(seconds, nullptr);
            seconds->SetValue(5.0f);
            if (seconds->fOnChange) seconds->fOnChange(seconds);
        });
    WaitForBatch();
    EXPECT_EQ(previewed().first, std::vector<int>{60});
    float kept = 0;
    OnWindow([&] { kept = inspector->audio_to_midi_preview_seconds; });
    EXPECT_FLOAT_EQ(kept, 5.0f);

    // Its Preview button plays the preview's notes; a second press stops them.
    const auto press = [&]
    {
        OnWindow(
            [&]
            {
                PMessage play(FourCC("PrAM"));
                EXPECT_TRUE(inspector->MessageReceived(&play));
            });
    };
    press();
    bool playing = false;
    std::vector<int> heard;
    OnWindow(
        [&]
        {
            playing = inspector->AudioToMIDIPreviewPlaying();
            RTSongRenderer* renderer =
                hub.FindRenderer(const_cast<PhraseInstance*>(inspector->AudioToMIDIPreviewPhrase()));
            if (renderer == nullptr || renderer->GetSong()->GetTrackCount() != 1) return;
            const Track* track = renderer->GetSong()->GetTrack(0);
            for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
                for (const PhraseNoteEvent& note : track->GetPhrase(i)->definition.notes.events)
                    heard.push_back(note.note_rendered);
        });
    EXPECT_TRUE(playing);
    EXPECT_EQ(heard, std::vector<int>{60});
    press();
    Drain();
    OnWindow([&] { playing = inspector->AudioToMIDIPreviewPlaying(); });
    EXPECT_FALSE(playing);
}

// While the worker transcribes, the preview's roll says "Updating..."; settings changed before it is done
// start a newer run, and only that one is shown, with the text gone.
TEST_F(UIPhraseInspectorAudioToMIDITest, ThePreviewSaysUpdatingUntilTheNewestSettingsAreShown)
{
    PhraseEditorElement2* lane = nullptr;
    std::string during;
    OnWindow(
        [&]
        {
            PMessage open(FourCC("CauM"));
            inspector->MessageReceived(&open);
            UIElement* page = window->LayerAt(window->CountLayers() - 1)->element;
            lane = dynamic_cast<PhraseEditorElement2*>(AudioToMIDIFind(
                page, [](UIElement* e)
                { return e->GetName() != nullptr && std::string(e->GetName()) == "phrase_preview"; }));
            ASSERT_NE(lane, nullptr);
            during = lane->OverlayText().String();
            // Before the first run is done: another phrase, then a new length, each a newer run.
            audio->GetPhrase(0)->selected = 0;
            auto* seconds = dynamic_cast<UIUniversalController2T<float>*>(AudioToMIDIFind(
                page, [](UIElement* e)
                { return e->GetName() != nullptr && std::string(e->GetName()) == "Preview:"; }));
            ASSERT_NE(seconds, nullptr);
            seconds->SetValue(10.0f);
            if (seconds->fOnChange) seconds->fOnChange(seconds);
            EXPECT_EQ(std::string(lane->OverlayText().String()), "Updating...");
        });
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(during, "Updating...");
    WaitForBatch();
    std::vector<int> pitches;
    std::string after = "not read";
    OnWindow(
        [&]
        {
            after = lane->OverlayText().String();
            if (const PhraseInstance* shown = inspector->AudioToMIDIPreviewPhrase())
                for (const PhraseNoteEvent& note : shown->definition.notes.events)
                    pitches.push_back(note.note_rendered);
        });
    EXPECT_EQ(after, "");
    EXPECT_EQ(pitches, std::vector<int>{60}) << "the newest run's phrase, not the first one's";
}

// The polyphonic preview runs the model once for its audio: new thresholds only extract the notes again from
// what it kept, without "Updating...", and give the notes a fresh analysis with those thresholds gives. A
// tab switch or a new preview length analyses afresh; a closed page keeps nothing.
TEST_F(UIPhraseInspectorAudioToMIDITest, NewThresholdsReuseThePolyphonicModelOutput)
{
    using note_list = std::vector<std::array<int32_t, 3>>;
    const auto notesShown = [&]
    {
        note_list notes;
        OnWindow(
            [&]
            {
                if (const PhraseInstance* shown = inspector->AudioToMIDIPreviewPhrase())
                    for (const PhraseNoteEvent& note : shown->definition.notes.events)
                        notes.push_back({note.start, note.length, note.note_rendered});
            });
        return notes;
    };
    const auto analyses = [&]
    {
        int32_t count = -1;
        OnWindow([&] { count = inspector->AudioToMIDIPreviewAnalyses(); });
        return count;
    };
    const auto named = [](const char* name)
    { return [name](UIElement* e) { return e->GetName() != nullptr && std::string(e->GetName()) == name; }; };
    UIElement* page = nullptr;
    PhraseEditorElement2* roll = nullptr;
    OnWindow(
        [&]
        {
            VocalProcessorSettings& settings = inspector->AudioToMIDISettings();
            settings.polyphonic = 1;
            settings.noteConfidence = 0.3f;
            settings.noteSegmentation = 0.5f;
            settings.polyphonicMinimumNoteDuration = 58.0f;
            PMessage open(FourCC("CauM"));
            inspector->MessageReceived(&open);
            page = window->LayerAt(window->CountLayers() - 1)->element;
            page->RecalculateLayout(600, 900);
            roll = dynamic_cast<PhraseEditorElement2*>(AudioToMIDIFind(page, named("phrase_preview")));
        });
    ASSERT_NE(roll, nullptr);
    WaitForBatch();
    EXPECT_EQ(analyses(), 1);
    EXPECT_FALSE(notesShown().empty());

    std::string overlay = "not read";
    OnWindow(
        [&]
        {
            auto* group = dynamic_cast<UILabelGroup*>(
                AudioToMIDIFind(page,
                                [](UIElement* e)
                                {
                                    auto* g = dynamic_cast<UILabelGroup*>(e);
                                    return g != nullptr && g->Caption() != nullptr &&
                                           g->Caption()->Text().View() == "Note confidence:";
                                }));
            ASSERT_NE(group, nullptr);
            auto* slider = dynamic_cast<UISliderControl2*>(AudioToMIDIFind(
                group, [](UIElement* e) { return dynamic_cast<UISliderControl2*>(e) != nullptr; }));
            ASSERT_NE(slider, nullptr);
            ASSERT_TRUE(slider->changeCallback);
            slider->SetValue(0.8f);
            slider->changeCallback(slider, UI_ACTION_CHANGED);
            overlay = roll->OverlayText().String();
        });
    EXPECT_FLOAT_EQ(inspector->AudioToMIDISettings().noteConfidence, 0.8f);
    EXPECT_EQ(overlay, "") << "new thresholds over the kept model output say nothing";
    WaitForBatch();
    EXPECT_EQ(analyses(), 1) << "the model did not run again";
    const note_list reextracted = notesShown();

    // Away to the other method and back: a fresh analysis, with the same thresholds the same notes.
    OnWindow(
        [&]
        {
            auto* tabs = dynamic_cast<UITabGroup*>(AudioToMIDIFind(page, named("audio_to_midi_method")));
            ASSERT_NE(tabs, nullptr);
            tabs->SelectTab(tabs->FindTab("Monophonic"), false);
            tabs->SelectTab(tabs->FindTab("Polyphonic"), false);
            overlay = roll->OverlayText().String();
        });
    EXPECT_EQ(overlay, "Updating...");
    WaitForBatch();
    EXPECT_EQ(analyses(), 2);
    EXPECT_EQ(notesShown(), reextracted);

    OnWindow(
        [&]
        {
            auto* seconds =
                dynamic_cast<UIUniversalController2T<float>*>(AudioToMIDIFind(page, named("Preview:")));
            ASSERT_NE(seconds, nullptr);
            seconds->SetValue(10.0f);
            if (seconds->fOnChange) seconds->fOnChange(seconds);
        });
    WaitForBatch();
    EXPECT_EQ(analyses(), 3) << "a new preview length analyses afresh";

    OnWindow(
        [&]
        {
            auto* cancel = dynamic_cast<UIButton*>(AudioToMIDIFind(page,
                                                                   [](UIElement* e)
                                                                   {
                                                                       auto* b = dynamic_cast<UIButton*>(e);
                                                                       return b != nullptr &&
                                                                              b->Label().View() == "Cancel";
                                                                   }));
            ASSERT_NE(cancel, nullptr);
            cancel->Invoke(1);
        });
    Drain();
    EXPECT_EQ(analyses(), 0) << "the closed page let its model output go";
    bool open = true;
    OnWindow(
        [&]
        {
            open = false;
            for (int32_t i = 0; i < window->CountLayers(); ++i)
                open =
                    open || AudioToMIDIFind(window->LayerAt(i)->element, named("Target track:")) != nullptr;
        });
    EXPECT_FALSE(open) << "Cancel closed the page";
}

// A running batch shows its count with a Cancel button; cancelled, the layer goes, the target track keeps
// what it had (though the batch would have cleared it first), no step is written, and a late result of the
// worker places nothing. The next batch converts as before.
TEST_F(UIPhraseInspectorAudioToMIDITest, ACancelledBatchLeavesTheTargetAsItWas)
{
    OnWindow([&] { editor->Do("Start"); });
    EXPECT_EQ(Convert(), 2);
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    Track* made = Current()->GetTrack(2);
    OnWindow([&] { inspector->AudioToMIDISettings().clearTargetTrack = 1; });
    const std::string before = CurrentBody();
    int32_t step = 0;
    {
        CompositionHistory& history = CompositionHistory::Get();
        auto lock = history.LockTable();
        step = history.GetCurrentId();
    }

    std::string count;
    OnWindow(
        [&]
        {
            inspector->ConvertAudioPhrasesToMIDI();
            auto* line = dynamic_cast<UIString*>(ProgressShown());
            ASSERT_NE(line, nullptr) << "the batch shows no progress";
            count = line->GetText().String();
            UIElement* progress = window->LayerAt(window->CountLayers() - 1)->element;
            auto* cancel = dynamic_cast<UIButton*>(AudioToMIDIFind(
                progress,
                [](UIElement* e)
                {
                    auto* button = dynamic_cast<UIButton*>(e);
                    return button != nullptr && std::string(button->Label().String()) == "Cancel";
                }));
            ASSERT_NE(cancel, nullptr) << "the progress has no Cancel";
            cancel->Invoke(1);
            EXPECT_FALSE(inspector->AudioToMIDIRunning());
            EXPECT_EQ(ProgressShown(), nullptr) << "the progress stays after Cancel";
        });
    EXPECT_EQ(count, "0/2");
    // Whatever the worker was on ends and reports; nothing of it is placed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Drain();
    EXPECT_EQ(Current()->GetTrackCount(), 3);
    EXPECT_EQ(made->GetPhraseCount(), 2) << "the target was cleared";
    EXPECT_TRUE(SameBody(CurrentBody(), before));
    {
        CompositionHistory& history = CompositionHistory::Get();
        auto lock = history.LockTable();
        EXPECT_EQ(history.GetCurrentId(), step) << "a cancelled batch wrote a step";
    }

    EXPECT_EQ(Convert(), 2);
    EXPECT_EQ(made->GetPhraseCount(), 2);
}

// An inspector that goes while the worker transcribes a long phrase polyphonically (longer than the worker's
// stop time-out) tells the transcription to stop and waits for it: once it is gone nothing of the
// transcription runs, and its result is placed nowhere.
TEST_F(UIPhraseInspectorAudioToMIDITest, AnInspectorThatGoesWaitsForItsTranscriptionToStop)
{
    OnWindow(
        [&]
        {
            for (int32_t i = 0; i < audio->GetPhraseCount(); ++i)
                audio->GetPhrase(i)->selected = 0;
        });
    Import(ToneWav(scratch / "long.wav", 57, 300), 4096);
    int32_t tracks = 0;
    OnWindow(
        [&]
        {
            PhraseInstance* last = audio->GetPhrase(audio->GetPhraseCount() - 1);
            ASSERT_NE(last, nullptr);
            last->selected = 1;
            inspector->AudioToMIDISettings().polyphonic = 1;
            inspector->AudioToMIDISettings().targetTrack = -1;
            tracks = Current()->GetTrackCount();
            EXPECT_EQ(inspector->ConvertAudioPhrasesToMIDI(), 1);
        });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (TranscriptionsInUse() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(TranscriptionsInUse(), 0) << "the transcription did not start";
    OnWindow(
        [&]
        {
            delete inspector;
            inspector = nullptr;
            EXPECT_EQ(TranscriptionsInUse(), 0) << "the transcription runs on after its inspector";
            inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Drain();
    EXPECT_EQ(TranscriptionsInUse(), 0);
    EXPECT_EQ(Current()->GetTrackCount(), tracks) << "the stopped transcription placed its result";
    OnWindow([&] { EXPECT_EQ(ProgressShown(), nullptr); });
}
