// Live mode: the left hand's keys start, queue and stop sections of the song on the live renderer, switching
// at the quantisation the song asks for; the right hand's notes are transposed or snapped to the scale. Keys
// arrive on the input thread and are handed to the editor window's thread.
#include "editor/LiveTargetRouting.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int32_t kRate = 48000;
constexpr uint8_t kPlayFullBar = 0;
constexpr uint8_t kPlayWhileHeld = 1;
constexpr uint8_t kLatch = 2;

uint32_t NoteOn(int note, int velocity = 100)
{
    return 0x90u | uint32_t(note) << 8 | uint32_t(velocity) << 16;
}
uint32_t NoteOff(int note)
{
    return 0x80u | uint32_t(note) << 8;
}

void CollectTexts(UIElement* element, std::vector<std::string>& out)
{
    if (element == nullptr) return;
    if (auto* label = dynamic_cast<UIString*>(element)) out.emplace_back(label->GetText().String());
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectTexts(element->ChildAt(i), out);
}

class LiveMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song->outputSampleRate = kRate;
        hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {{0, 64, 60}});
        // Base key C3: the pads start at note 48.
        song->liveTriggerOctave = 3;
        song->triggerKeyLimit = 60;
        song->liveKeyMap.MakeEmpty();
        for (const LiveTrigger& pad :
             {LiveTrigger{nullptr, 0, 4096, 48, nullptr}, LiveTrigger{nullptr, 4096, 1024, 49, nullptr},
              LiveTrigger{nullptr, 1024, 0, 50, nullptr}, LiveTrigger{nullptr, 8192, 1024, 51, nullptr}})
            song->liveKeyMap.Add(pad);

        window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "editorwindow", "Velquor", 0,
                                 window_behaviour::kHideOnClose);
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        hub.AddRenderer(new RTSongRenderer(song.get(), false, false), editor.get());
        editor->ConnectPlayback({&hub, &output, window, [this] { return song.get(); }});
        editor->SetSong(song.get());
        editor->Live().SetKeyboardLiveStateListener([this](signed char state) { states.push_back(state); });
        window->RunAndOpen();
        OnWindowThread([this] { editor->GetSongViewPort().SetEditingMode(7); });
    }

    void TearDown() override
    {
        OnWindowThread([this] { editor->Live().LeaveLiveMode(); });
        editor->SetSong(nullptr);
        editor.reset();
        window->Quit();
    }

    void OnWindowThread(const std::function<void()>& fn)
    {
        std::atomic<bool> done{false};
        window->PostLambda(
            [&](PMessage*, void*)
            {
                fn();
                done.store(true);
                return true;
            });
        while (!done.load())
            std::this_thread::yield();
    }

    // A key as the input hub delivers it, with the keys held then.
    bool Key(uint32_t message)
    {
        const int note = int(message >> 8 & 0x7F);
        held[size_t(note)] = (message & 0xF0) == 0x90 ? 1 : 0;
        bool consumed = false;
        uint32_t word = message;
        consumed = editor->Live().OnMIDIInput(word, 0, held.data());
        OnWindowThread([] {}); // the window has taken the key by now
        return consumed;
    }
    // What the live-state listener heard (it is told on the window's thread).
    std::vector<signed char> States()
    {
        std::vector<signed char> copy;
        OnWindowThread([&] { copy = states; });
        return copy;
    }
    // The song's live settings belong to the window's thread, where a section's end reads them.
    void Configure(const std::function<void()>& fn) { OnWindowThread(fn); }
    void SetCursor(int32_t tick)
    {
        OnWindowThread([&] { editor->GetSongViewPort().SetTimelinePosition(tick); });
    }
    RTSongRenderer* Live() { return editor->GetLiveRenderer(); }
    void SectionEnded(int32_t at)
    {
        OnWindowThread([&] { editor->Live().LiveSectionEnded(at); });
    }
    // Plays pad 0 ([0, 4096)) and returns with it playing.
    void StartFirstSection()
    {
        ASSERT_TRUE(Key(NoteOn(48)));
        ASSERT_NE(Live(), nullptr);
        ASSERT_TRUE(Live()->IsPlaying());
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<Song> song = hub_test::MakeSong(8);
    RTSongRendererHandler hub{nullptr, kRate};
    AudioRenderer output;
    std::unique_ptr<TESKEditor> editor;
    std::array<signed char, 128> held{};
    std::vector<signed char> states;
};

TEST_F(LiveMode, KeysBelowTheBaseKeyOrWithoutAPadStartNothingButAreConsumed)
{
    EXPECT_TRUE(Key(NoteOn(47)));
    EXPECT_TRUE(Key(NoteOn(50))); // a pad of length 0
    EXPECT_TRUE(Key(NoteOn(57))); // beyond the pads
    ASSERT_NE(Live(), nullptr);
    EXPECT_FALSE(Live()->IsPlaying());
    EXPECT_EQ(editor->Live().CurrentLiveSection().start, -1);

    EXPECT_TRUE(Key(NoteOn(48)));
    EXPECT_TRUE(Live()->IsPlaying());
    EXPECT_EQ(Live()->StartTick(), 0);
    EXPECT_EQ(Live()->EndTick(), 4096);
    EXPECT_FALSE(Live()->IsLooping());
    const EditorLiveMode::live_section current = editor->Live().CurrentLiveSection();
    EXPECT_EQ(current.start, 0);
    EXPECT_EQ(current.length, 4096);
    EXPECT_EQ(current.note, 48);
    EXPECT_EQ(current.velocity, 100);
    OnWindowThread(
        [&]
        {
            EXPECT_EQ(song->liveSectionStart, 0) << "the song mirrors the section for the song view";
            EXPECT_EQ(song->liveKey, 48);
        });
    EXPECT_EQ(States(), std::vector<signed char>{0});
}

TEST_F(LiveMode, TheLowestBaseKeyStartsThePadsAtNoteZero)
{
    // "C-1" is the octave -1, a signed byte the song keeps as a byte.
    Configure(
        [&]
        {
            song->liveTriggerOctave = static_cast<uint8_t>(-1);
            song->liveKeyMap.MakeEmpty();
            song->liveKeyMap.Add(LiveTrigger{nullptr, 4096, 1024, 0, nullptr});
            song->liveKeyMap.Add(LiveTrigger{nullptr, 0, 4096, 1, nullptr});
        });
    EXPECT_TRUE(Key(NoteOn(1)));
    ASSERT_NE(Live(), nullptr);
    EXPECT_TRUE(Live()->IsPlaying());
    EXPECT_EQ(editor->Live().CurrentLiveSection().start, 0) << "note 1 plays the second pad";
    EXPECT_EQ(editor->Live().CurrentLiveSection().note, 1);
}

TEST_F(LiveMode, ASecondKeySwitchesAtTheQuantisation)
{
    struct row
    {
        const char* what;
        TimeSignature signature;
        uint8_t mode;
        int32_t quantize;
        int32_t cursor;
        int32_t end; // the live renderer's end after the second key
        bool queued; // the second pad waits in the queue
    };
    const row rows[] = {
        {"1/4", TimeSignature::FourFour(), kPlayWhileHeld, 256, 300, 512, true},
        {"1/16 on the grid", TimeSignature::FourFour(), kLatch, 64, 320, 320, true},
        {"1 bar", TimeSignature::FourFour(), kLatch, 1024, 300, 1024, true},
        {"2 bars in 3/4", TimeSignature(3, 4), kPlayWhileHeld, 2048, 800, 1536, true},
        {"2 bars in 3/4, the section ends first", TimeSignature(3, 4), kPlayWhileHeld, 2048, 3100, 4096,
         true},
        {"end of pattern", TimeSignature::FourFour(), kLatch, -1, 300, 4096, true},
        {"full bar mode", TimeSignature::FourFour(), kPlayFullBar, 256, 300, 4096, true},
        {"off: at once", TimeSignature::FourFour(), kLatch, 0, 300, 5120, false},
    };
    for (const row& r : rows)
    {
        OnWindowThread([&] { editor->Live().StopLivePlayback(); });
        OnWindowThread(
            [&]
            {
                song->rootFragment->signature = r.signature;
                song->InvalidateTempoMap();
                song->UpdateTempoMap();
                song->liveTriggerMode = r.mode;
                song->liveQuantisationA = r.quantize;
            });
        held.fill(0);
        SetCursor(0);
        StartFirstSection();
        SetCursor(r.cursor);
        EXPECT_TRUE(Key(NoteOn(49))) << r.what;
        EXPECT_EQ(Live()->EndTick(), r.end) << r.what;
        const std::vector<EditorLiveMode::live_section> queue = editor->Live().QueuedLiveSections();
        if (r.queued)
        {
            ASSERT_EQ(queue.size(), 1u) << r.what;
            EXPECT_EQ(queue[0].start, 4096) << r.what;
            EXPECT_EQ(editor->Live().CurrentLiveSection().note, 48) << r.what;
        }
        else
        {
            EXPECT_TRUE(queue.empty()) << r.what;
            EXPECT_EQ(editor->Live().CurrentLiveSection().note, 49) << r.what;
            EXPECT_EQ(Live()->StartTick(), 4096) << r.what;
        }
    }
}

TEST_F(LiveMode, TheQueuedSectionFollowsWhenTheCurrentOneEnds)
{
    Configure(
        [&]
        {
            song->liveTriggerMode = kPlayWhileHeld;
            song->liveQuantisationA = 256;
        });
    StartFirstSection();
    SetCursor(300);
    Key(NoteOn(49));
    ASSERT_EQ(Live()->EndTick(), 512);
    SectionEnded(512);
    EXPECT_TRUE(Live()->IsPlaying());
    EXPECT_EQ(Live()->StartTick(), 4096);
    EXPECT_EQ(Live()->EndTick(), 5120);
    EXPECT_EQ(editor->Live().CurrentLiveSection().note, 49);
    EXPECT_TRUE(editor->Live().QueuedLiveSections().empty());

    // While held, a section whose key was let go before its turn is dropped with the rest of the queue.
    SetCursor(4200);
    Key(NoteOn(48));
    Key(NoteOff(48));
    ASSERT_EQ(editor->Live().QueuedLiveSections().size(), 1u);
    Configure([&] { states.clear(); });
    SectionEnded(4352);
    EXPECT_TRUE(editor->Live().QueuedLiveSections().empty());
    EXPECT_EQ(editor->Live().CurrentLiveSection().note, 49);
}

TEST_F(LiveMode, TheQueuedSectionStartsAtTheFrameTheRendererEnds)
{
    // Pad 1 ([4096, 5120), one bar) opens on a note of its own; pad 0's first note (60) is at tick 0.
    Configure(
        [&]
        {
            song->liveTriggerMode = kPlayFullBar;
            song->tracks.ItemAt(0)->phrases.ItemAt(0)->definition.notes.AddEvent(
                PhraseNoteEvent(4096, 64, 62, 100));
            song->tracks.ItemAt(0)->phrases.ItemAt(0)->definition.notes.SortEvents();
            song->tracks.ItemAt(0)->MarkAllDirty(true);
        });
    ASSERT_TRUE(Key(NoteOn(49)));
    ASSERT_TRUE(Live()->IsPlaying());
    Key(NoteOn(48));
    ASSERT_EQ(editor->Live().QueuedLiveSections().size(), 1u);
    EXPECT_TRUE(Live()->HasNextRange());

    // Nothing waits for the window: the blocks run on while its thread may be busy.
    hub_test::HostRun run(hub);
    run.withAudio = false;
    run.Run(3 * kRate, 500);
    auto firstOn = [&](int pitch)
    {
        for (const hub_test::SentEvent& e : run.events)
            if ((e.status & 0xF0) == 0x90 && e.data1 == pitch && e.data2 > 0) return e.frame;
        return int64_t{-1};
    };
    const int64_t opened = firstOn(62);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(firstOn(60), opened + 2 * kRate) << "one bar of 4/4 at 120 after pad 1 began";
    EXPECT_TRUE(Live()->IsPlaying());
    EXPECT_EQ(Live()->StartTick(), 0);
    EXPECT_EQ(Live()->EndTick(), 4096);

    // The window hears of the turn and makes the section it turned into the current one.
    OnWindowThread([] {});
    EXPECT_EQ(editor->Live().CurrentLiveSection().note, 48);
    EXPECT_TRUE(editor->Live().QueuedLiveSections().empty());
    EXPECT_FALSE(Live()->HasNextRange());

    // While held, a queued key let go before the turn is not handed to the renderer any more.
    OnWindowThread([&] { editor->Live().StopLivePlayback(); });
    Configure(
        [&]
        {
            song->liveTriggerMode = kPlayWhileHeld;
            song->liveQuantisationA = 256;
        });
    held.fill(0);
    StartFirstSection();
    Key(NoteOn(49));
    EXPECT_TRUE(Live()->HasNextRange());
    Key(NoteOff(49));
    EXPECT_FALSE(Live()->HasNextRange());
}

TEST_F(LiveMode, ReleasingTheKeyStopsAtTheReleaseQuantisation)
{
    Configure(
        [&]
        {
            song->liveTriggerMode = kPlayWhileHeld;
            song->liveQuantisationB = 128;
        });
    StartFirstSection();
    SetCursor(300);
    Key(NoteOff(47)); // not the section's key
    EXPECT_EQ(Live()->EndTick(), 4096);
    Key(NoteOff(48));
    EXPECT_TRUE(Live()->IsPlaying());
    EXPECT_EQ(Live()->EndTick(), 384);

    Configure([&] { song->liveQuantisationB = 0; });
    OnWindowThread([&] { editor->Live().StopLivePlayback(); });
    StartFirstSection();
    Key(NoteOff(48));
    EXPECT_FALSE(Live()->IsPlaying()) << "without a release step the section ends at once";
}

TEST_F(LiveMode, LatchRepeatsWithRepeatOnAndOtherwiseStopsOnTheGrid)
{
    Configure(
        [&]
        {
            song->liveTriggerMode = kLatch;
            song->liveByteA = 1;
        });
    StartFirstSection();
    SectionEnded(4096);
    EXPECT_TRUE(Live()->IsPlaying());
    EXPECT_EQ(Live()->StartTick(), 0);
    EXPECT_EQ(Live()->EndTick(), 4096);

    Configure([&] { song->liveByteA = 0; });
    Configure([&] { states.clear(); });
    SectionEnded(1000);
    EXPECT_EQ(States(), std::vector<signed char>{1});
    int32_t cursor = -1;
    OnWindowThread([&] { cursor = editor->GetSongViewPort().Cursor(); });
    EXPECT_EQ(cursor, 1024);
}

TEST_F(LiveMode, ASectionAtTheCompositionsEndPlaysNothing)
{
    EXPECT_TRUE(Key(NoteOn(51))); // [8192, 9216): the song is 8192 ticks long
    ASSERT_NE(Live(), nullptr);
    EXPECT_FALSE(Live()->IsPlaying());
    std::vector<std::string> shown;
    ASSERT_TRUE(window->LockWindow());
    for (int i = 0; i < window->CountLayers(); ++i)
        CollectTexts(window->LayerAt(i)->element, shown);
    window->UnlockWindow();
    EXPECT_NE(
        std::find(shown.begin(), shown.end(), "Composition is shorter than the required playback position!"),
        shown.end());
}

// While an offline render plays through the hub nothing of live mode may sound there: a key or a click on a
// section is refused with the busy feedback (the hub's own refusal of a new renderer is never reached), the
// section queued behind the one the render stopped does not follow it, and a latched repeat just ends. Once
// the render lets go, the key starts its section again.
TEST_F(LiveMode, WhileAnOfflineRenderHoldsTheHubNoSectionStarts)
{
    int renderKey = 0;
    int hubRefusals = 0;
    auto busyShown = [&]
    {
        std::vector<std::string> shown;
        EXPECT_TRUE(window->LockWindow());
        for (int i = 0; i < window->CountLayers(); ++i)
            CollectTexts(window->LayerAt(i)->element, shown);
        window->UnlockWindow();
        return std::find(shown.begin(), shown.end(), RTSongRendererHandler::kHeldText) != shown.end();
    };
    // What the render's start does: the hub held, then what plays stopped.
    auto holdAndStop = [&]
    {
        hub.HoldForOfflineRender(&renderKey, [&] { ++hubRefusals; });
        if (Live() != nullptr) OnWindowThread([&] { Live()->Finish(false); });
    };

    // A latched repeat of the section the render stopped ends without a word.
    Configure(
        [&]
        {
            song->liveTriggerMode = kLatch;
            song->liveByteA = 1;
        });
    StartFirstSection();
    holdAndStop();
    SectionEnded(1000);
    EXPECT_FALSE(Live()->IsPlaying());
    EXPECT_EQ(editor->Live().CurrentLiveSection().start, -1);
    EXPECT_EQ(States().back(), 1);
    EXPECT_FALSE(busyShown());

    // A key and a click on a section's box are refused, and say so.
    EXPECT_TRUE(Key(NoteOn(49)));
    EXPECT_FALSE(Live()->IsPlaying());
    EXPECT_TRUE(busyShown());
    OnWindowThread([&] { editor->Live().ClickLiveTrigger(48); });
    EXPECT_FALSE(Live()->IsPlaying());
    EXPECT_EQ(editor->Live().CurrentLiveSection().start, -1);
    Key(NoteOff(49));
    hub.ReleaseOfflineRender(&renderKey);

    // A section queued behind the one playing does not follow it once the render stopped that one.
    Configure(
        [&]
        {
            song->liveTriggerMode = kPlayFullBar;
            song->liveByteA = 0;
        });
    StartFirstSection();
    Key(NoteOn(49));
    ASSERT_EQ(editor->Live().QueuedLiveSections().size(), 1u);
    holdAndStop();
    SectionEnded(2000);
    OnWindowThread([] {}); // the stop's own report of the end
    EXPECT_FALSE(Live()->IsPlaying());
    EXPECT_TRUE(editor->Live().QueuedLiveSections().empty());
    EXPECT_EQ(States().back(), 1);

    hub.ReleaseOfflineRender(&renderKey);
    Key(NoteOff(48));
    Key(NoteOff(49));
    EXPECT_TRUE(Key(NoteOn(49)));
    EXPECT_TRUE(Live()->IsPlaying()) << "the render is done";
    EXPECT_EQ(Live()->StartTick(), 4096);
    EXPECT_EQ(hubRefusals, 0);
}

// Before live mode has its renderer, a key while the hub is held makes none (the hub would refuse it with
// the render's own feedback) and is refused with the busy feedback alone.
TEST_F(LiveMode, AFirstKeyWhileTheHubIsHeldMakesNoRenderer)
{
    int renderKey = 0;
    int hubRefusals = 0;
    hub.HoldForOfflineRender(&renderKey, [&] { ++hubRefusals; });
    EXPECT_TRUE(Key(NoteOn(48)));
    EXPECT_EQ(Live(), nullptr);
    EXPECT_EQ(hubRefusals, 0);
    EXPECT_TRUE(Key(NoteOff(48)));
    EXPECT_EQ(hubRefusals, 0);
    hub.ReleaseOfflineRender(&renderKey);
    StartFirstSection();
}

TEST_F(LiveMode, TheRightHandIsTransposedOrSnappedToTheScale)
{
    song->liveOctaveShift = static_cast<uint8_t>(-1);
    uint32_t word = NoteOn(64);
    EXPECT_FALSE(editor->Live().OnMIDIInput(word, 0, held.data()));
    EXPECT_EQ(int(word >> 8 & 0x7F), 52) << "Normal play mode: one octave down";

    song->liveOctaveShift = 0;
    Configure(
        [this]
        {
            editor->Preferences().virtual_keyboard_play_mode = EditorLiveMode::kPlayModeScale;
            editor->Live().PublishRealTimePreferences();
        });
    editor->Live().SetLiveScaleMode(0);
    word = NoteOn(61); // C sharp: not in C major
    EXPECT_TRUE(editor->Live().OnMIDIInput(word, 0, held.data())) << "dropped";
    word = NoteOn(62);
    EXPECT_FALSE(editor->Live().OnMIDIInput(word, 0, held.data()));
    EXPECT_EQ(int(word >> 8 & 0x7F), 62);

    editor->Live().SetLiveScaleMode(1);
    word = NoteOn(66); // F sharp moves up to G
    EXPECT_FALSE(editor->Live().OnMIDIInput(word, 0, held.data()));
    EXPECT_EQ(int(word >> 8 & 0x7F), 67);
    // Its release sounds the note its press became.
    word = NoteOff(66);
    EXPECT_FALSE(editor->Live().OnMIDIInput(word, 0, held.data()));
    EXPECT_EQ(int(word >> 8 & 0x7F), 67);
}

TEST_F(LiveMode, InPhraseModeTheRightHandRepeatsAPhraseOverTheSection)
{
    PhraseInstance* melody = nullptr;
    Configure(
        [&]
        {
            auto* source = new Track(Track::kTypeMIDI, 5, nullptr, song.get(), false);
            song->AddTrack(source);
            PhraseDef def;
            def.name = "Tune";
            def.length = 1024;
            def.notes.length = 1024;
            for (int beat = 0; beat < 4; ++beat)
                def.notes.InsertEventSorted(PhraseNoteEvent(beat * 256, 200, 72 + beat, 100), false);
            melody = source->AddNewPhrase(std::make_unique<PhraseInstance>(&def), 0);
            song->liveInputTrackId = 5;
            song->livePhraseList.MakeEmpty();
            song->livePhraseList.Add(LiveTrigger{nullptr, 0, 1024, 0, melody});
            editor->Preferences().virtual_keyboard_play_mode = EditorLiveMode::kPlayModePhrase;
            editor->Live().PublishRealTimePreferences();
        });
    ASSERT_NE(melody, nullptr);
    StartFirstSection();
    Track* right = nullptr;
    OnWindowThread([&] { right = song->GetTrackByID(-101); });
    ASSERT_NE(right, nullptr) << "the right-hand track is made with the first left-hand key";
    EXPECT_TRUE(song->GetTrackByID(5)->IsMuted()) << "the melody source is silenced";

    EXPECT_TRUE(Key(NoteOn(60)));
    EXPECT_EQ(editor->Live().RightHandPhrase(), melody);
    std::vector<int32_t> starts;
    const auto placed = [&]
    {
        starts.clear();
        OnWindowThread(
            [&]
            {
                for (PhraseInstance* p : right->phrases)
                    starts.push_back(p->start);
            });
        return starts;
    };
    OnWindowThread([&] { editor->Live().FillRightHandTrack(0, 512); });
    EXPECT_EQ(placed(), (std::vector<int32_t>{0, 1024, 2048, 3072})) << "copies over the section [0, 4096)";

    // Letting go stops the melody at the next span and empties the track after it.
    EXPECT_TRUE(Key(NoteOff(60)));
    EXPECT_EQ(editor->Live().RightHandPhrase(), nullptr);
    OnWindowThread([&] { editor->Live().FillRightHandTrack(512, 1024); });
    EXPECT_TRUE(placed().empty());

    OnWindowThread([&] { editor->Live().LeaveLiveMode(); });
    OnWindowThread([&] { EXPECT_EQ(song->GetTrackByID(-101), nullptr); });
}

// Keys delivered by the input hub in Phrase play, one held while the next starts a section: a selection made
// during a delivery does not wait for the delivery it is in, and the right-hand copy the section's key makes
// leaves the live input on the track the user selected.
TEST_F(LiveMode, InPhraseModeKeysThroughTheHubNeitherHangNorMoveTheLiveInput)
{
    InstallLiveTargetRouting();
    struct Delivery
    {
        Song* song;
        TESKEditor* editor;
        Track* selected;
        std::array<signed char, 128> keys{};
    } delivery{song.get(), editor.get(), nullptr};
    Configure(
        [&]
        {
            auto* source = new Track(Track::kTypeMIDI, 5, nullptr, song.get(), false);
            song->AddTrack(source);
            PhraseDef def;
            def.length = 1024;
            def.notes.length = 1024;
            def.notes.InsertEventSorted(PhraseNoteEvent(0, 200, 72, 100), false);
            PhraseInstance* melody = source->AddNewPhrase(std::make_unique<PhraseInstance>(&def), 0);
            song->liveInputTrackId = 5;
            song->livePhraseList.MakeEmpty();
            song->livePhraseList.Add(LiveTrigger{nullptr, 0, 1024, 0, melody});
            editor->Preferences().virtual_keyboard_play_mode = EditorLiveMode::kPlayModePhrase;
            editor->Live().PublishRealTimePreferences();
            song->SelectOnly(source);
            delivery.selected = source;
        });
    RTMidiEventHandler& input = editor->InputHub();
    const Instrument* target = nullptr;
    OnWindowThread([&] { target = input.GetLiveTarget(nullptr); });
    ASSERT_EQ(target, &delivery.selected->instrument) << "the selected track takes the live input";

    // Selects again inside the delivery, then hands the key to live mode as the editor's own callback does.
    const RTMidiEventHandler::InputCallback callback =
        [](void* user, uint32_t& message, int32_t, const signed char*)
    {
        auto* d = static_cast<Delivery*>(user);
        d->song->SelectOnly(d->selected);
        d->keys[size_t(message >> 8 & 0x7F)] = (message & 0xF0) == 0x90 ? 1 : 0;
        return d->editor->Live().OnMIDIInput(message, 0, d->keys.data());
    };
    ASSERT_TRUE(input.AddMIDIInputCallback(callback, &delivery));
    const auto deliverWithin = [&](uint32_t message)
    {
        // A delivery that hangs is left behind: the test fails rather than waits for ever.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ended = done->get_future();
        std::thread(
            [&input, done, message]
            {
                input.ProcessMIDIInput(message);
                done->set_value();
            })
            .detach();
        return ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    EXPECT_TRUE(deliverWithin(NoteOn(60))) << "a held right-hand key";
    EXPECT_TRUE(deliverWithin(NoteOn(48))) << "the section's key while it is held";
    OnWindowThread([] {}); // the window has taken the keys by now
    Track* right = nullptr;
    OnWindowThread(
        [&]
        {
            right = song->GetTrackByID(-101);
            target = input.GetLiveTarget(nullptr);
        });
    EXPECT_NE(right, nullptr) << "the right-hand track is made with the section's key";
    EXPECT_EQ(target, &delivery.selected->instrument);
    EXPECT_TRUE(deliverWithin(NoteOff(60)));
    EXPECT_TRUE(deliverWithin(NoteOff(48)));
    input.RemoveMIDIInputCallback(callback, &delivery);
    OnWindowThread([&] { input.SetLiveTarget(nullptr, nullptr); });
    Song::SetLiveTargetHook(nullptr);
}

TEST_F(LiveMode, LeavingLiveModeTakesTheRendererOutOfTheHub)
{
    StartFirstSection();
    RTSongRenderer* live = Live();
    OnWindowThread([&] { editor->Live().LeaveLiveMode(); });
    EXPECT_EQ(editor->GetLiveRenderer(), nullptr);
    EXPECT_FALSE(hub.HasRenderer(live));
    EXPECT_EQ(editor->Live().CurrentLiveSection().start, -1);
    OnWindowThread([&] { EXPECT_EQ(song->liveSectionStart, -1); });
}

} // namespace

// While the song view shows incoming notes, every key the input plays posts 'MIcb': the held keys become the
// live chord, named on the composition's scale, and every track renders again for it.
TEST_F(LiveMode, HeldNotesBecomeTheLiveChordAndEveryTrackRendersAgain)
{
    // The chords the program ships name what is held.
    ChordDB chords;
    const std::string chordFile = std::string(VQ_BUNDLED_DATA_DIR) + "/Chords/DefaultChords.vqCHRD";
    ASSERT_EQ(chords.LoadListFile(nullptr, chordFile.c_str(), 0), 0);
    Configure(
        [this]
        {
            editor->GetSongViewPort().SetEditingMode(0);
            song->liveChordSwitch = 1;
            song->liveInputHandler = reinterpret_cast<const uint8_t*>(held.data());
            for (Track* track : song->tracks)
                track->dirty = 0;
        });
    std::vector<std::string> shown;
    editor->Live().SetLiveChordShownHook([&](const PString& name) { shown.emplace_back(name.String()); });
    const struct
    {
        uint32_t message;
        const char* chord;
    } steps[] = {
        {NoteOn(60), "-"}, {NoteOn(64), "-"}, {NoteOn(67), "C"}, {NoteOff(60), "-"}, {NoteOff(64), "-"},
        {NoteOff(67), ""}, {NoteOn(57), "-"}, {NoteOn(60), "-"}, {NoteOn(64), "Am"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.chord);
        EXPECT_TRUE(Key(step.message)) << "the hub does not play the key through";
        OnWindowThread([] {});
        std::string text;
        OnWindowThread([&] { text = editor->Live().LiveChordText().String(); });
        // "-": a step on the way to a chord, not checked; "": nothing held, no chord shown.
        if (std::string(step.chord) != "-")
        {
            EXPECT_EQ(text, step.chord);
        }
    }
    OnWindowThread(
        [this]
        {
            for (Track* track : song->tracks)
            {
                EXPECT_EQ(track->dirty, 1);
                EXPECT_EQ(track->dirtyStart, 0);
            }
        });
    EXPECT_EQ(shown.size(), std::size(steps));
    editor->Live().SetLiveChordShownHook({});
    Configure([this] { song->liveInputHandler = nullptr; });
}

// With the panel's "MIDI input" switch on, what arrives at the input shows on the virtual keyboard as it was
// played (before live mode maps or takes it); with the switch off or the panel closed the keys stay as they
// are.
TEST_F(LiveMode, IncomingNotesPressAndReleaseTheVirtualKeyboardsKeys)
{
    // The keys as the panel's keyboard keeps them: the velocity a key is pressed with, 0 when released.
    std::array<int32_t, 128> keys{};
    OnWindowThread(
        [&] { editor->Live().SetVirtualKeyboardNoteHook([&](int32_t note, int32_t v) { keys[note] = v; }); });
    const auto selection = [&](int note)
    {
        int32_t velocity = 0;
        OnWindowThread([&] { velocity = keys[size_t(note)]; });
        return velocity;
    };
    struct Step
    {
        const char* what;
        int8_t displayOn;
        uint32_t message;
        int note;
        int32_t expected;
    };
    const Step steps[] = {
        {"switch off: nothing shown", 0, NoteOn(64, 90), 64, 0},
        {"a right-hand note-on", 1, NoteOn(64, 90), 64, 90},
        {"a left-hand pad, which live mode takes", 1, NoteOn(48, 70), 48, 70},
        {"a note-off releases", 1, NoteOff(64), 64, 0},
        {"a note-on of velocity 0 releases", 1, NoteOn(48, 0), 48, 0},
        {"another channel", 1, NoteOn(72, 33) | 0x05, 72, 33},
        {"not a note: a controller", 1, 0xB0u | 74u << 8 | 100u << 16, 74, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        OnWindowThread(
            [&]
            {
                editor->Preferences().enable_midi_in_for_keyboard = step.displayOn;
                editor->Live().PublishRealTimePreferences();
            });
        Key(step.message);
        EXPECT_EQ(selection(step.note), step.expected);
    }

    // The panel closed: later notes go nowhere near the keyboard it had.
    OnWindowThread([&] { editor->Live().SetVirtualKeyboardNoteHook({}); });
    Key(NoteOn(67, 99));
    EXPECT_EQ(selection(67), 0);
    OnWindowThread(
        [&]
        {
            editor->Preferences().enable_midi_in_for_keyboard = 0;
            editor->Live().PublishRealTimePreferences();
        });
}
