// The preferences the MIDI input thread goes by (the right hand's play mode, the virtual keyboard's display
// of incoming notes) are the window thread's to change: a change made there while the input thread plays
// reaches the input thread's next note, and the two threads never touch one variable without an order between
// them (which the thread-checking build reports).
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr int32_t kInputPrefsRate = 48000;

uint32_t InputPrefsNoteOn(int note, int velocity)
{
    return 0x90u | uint32_t(note) << 8 | uint32_t(velocity) << 16;
}

class LiveInputPreferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song->outputSampleRate = kInputPrefsRate;
        hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {{0, 64, 60}});
        song->triggerKeyLimit = 60;
        window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "editorwindow", "Velquor", 0,
                                 window_behaviour::kHideOnClose);
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        hub.AddRenderer(new RTSongRenderer(song.get(), false, false), editor.get());
        editor->ConnectPlayback({&hub, &output, window, [this] { return song.get(); }});
        editor->SetSong(song.get());
        window->RunAndOpen();
        OnWindowThread([this] { editor->GetSongViewPort().SetEditingMode(7); });
    }

    void TearDown() override
    {
        OnWindowThread(
            [this]
            {
                editor->Live().SetVirtualKeyboardNoteHook({});
                editor->Live().LeaveLiveMode();
            });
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

    // Runs side(0) on a thread of its own (the MIDI input's or the audio's), then change on the window's
    // thread while that thread sleeps, then side(1) on it. The test learns that the thread sleeps from the
    // kernel, not through a lock: nothing orders side(0) before the change but the editor's own hand-over, so
    // a read there of the preference itself is a race the thread checker reports however the threads are
    // scheduled.
    void AcrossAChange(const std::function<void(int)>& side, const std::function<void()>& change)
    {
        std::atomic<uint32_t> sideId{0};
        std::mutex gate;
        gate.lock();
        std::thread other(
            [&]
            {
                sideId = vq::os::OsThread::CurrentThreadId();
                side(0);
                gate.lock(); // asleep until the change is made
                side(1);
                gate.unlock();
            });
        while (sideId.load() == 0)
            std::this_thread::yield();
        EXPECT_TRUE(WaitUntilAsleep(sideId.load(), [] { return false; }));
        OnWindowThread(change);
        gate.unlock();
        other.join();
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<Song> song = hub_test::MakeSong(8);
    RTSongRendererHandler hub{nullptr, kInputPrefsRate};
    AudioRenderer output;
    std::unique_ptr<TESKEditor> editor;
    std::array<signed char, 128> held{};
};

// One note before and one after a change on the window's thread, the change made while the input thread
// sleeps. (A phrase-mode note is handed on to the window's thread, which orders it before the change: that
// case shows the change taking effect only.)
TEST_F(LiveInputPreferences, AChangeOnTheWindowThreadReachesTheInputThreadsNextNote)
{
    // The keys the virtual keyboard panel shows: the velocity a key is pressed with, 0 when released.
    std::array<int32_t, 128> shown{};
    OnWindowThread(
        [&]
        { editor->Live().SetVirtualKeyboardNoteHook([&](int32_t note, int32_t v) { shown[note] = v; }); });
    struct Case
    {
        const char* what;
        // Applied on the window's thread as the menu or the panel's switch does it.
        std::function<void(EditorPreferences&)> before;
        std::function<void(EditorPreferences&)> change;
        int note;
        // After the first note and after the second: consumed, the note passed on, the key shown.
        bool consumed[2];
        int passedOn[2];
        int32_t shownVelocity[2];
    };
    const Case cases[] = {
        {"the play mode: normal, then scale (C sharp is not in C major: dropped)",
         [](EditorPreferences& p)
         {
             p.virtual_keyboard_play_mode = EditorLiveMode::kPlayModeNormal;
             p.enable_midi_in_for_keyboard = 0;
         },
         [](EditorPreferences& p) { p.virtual_keyboard_play_mode = EditorLiveMode::kPlayModeScale; },
         61,
         {false, true},
         {61, 61},
         {0, 0}},
        {"the play mode: phrase, then normal (the right hand is played, not taken)",
         [](EditorPreferences& p)
         {
             p.virtual_keyboard_play_mode = EditorLiveMode::kPlayModePhrase;
             p.enable_midi_in_for_keyboard = 0;
         },
         [](EditorPreferences& p) { p.virtual_keyboard_play_mode = EditorLiveMode::kPlayModeNormal; },
         64,
         {true, false},
         {64, 64},
         {0, 0}},
        {"the keyboard's display of incoming notes: off, then on",
         [](EditorPreferences& p)
         {
             p.virtual_keyboard_play_mode = EditorLiveMode::kPlayModeNormal;
             p.enable_midi_in_for_keyboard = 0;
         },
         [](EditorPreferences& p) { p.enable_midi_in_for_keyboard = 1; },
         64,
         {false, false},
         {64, 64},
         {0, 90}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OnWindowThread(
            [&]
            {
                shown.fill(0);
                c.before(editor->Preferences());
                editor->Live().PublishRealTimePreferences();
                editor->Live().SetLiveScaleMode(0);
            });

        bool consumed[2] = {};
        uint32_t words[2] = {};
        int32_t shownFirst = -1;
        AcrossAChange(
            [&](int i)
            {
                words[i] = InputPrefsNoteOn(c.note, 90);
                consumed[i] = editor->Live().OnMIDIInput(words[i], 0, held.data());
            },
            [&]
            {
                shownFirst = shown[size_t(c.note)];
                c.change(editor->Preferences());
                editor->Live().PublishRealTimePreferences();
            });
        int32_t shownSecond = -1;
        OnWindowThread([&] { shownSecond = shown[size_t(c.note)]; });

        EXPECT_EQ(consumed[0], c.consumed[0]);
        EXPECT_EQ(consumed[1], c.consumed[1]);
        EXPECT_EQ(int(words[0] >> 8 & 0x7F), c.passedOn[0]);
        EXPECT_EQ(int(words[1] >> 8 & 0x7F), c.passedOn[1]);
        EXPECT_EQ(shownFirst, c.shownVelocity[0]);
        EXPECT_EQ(shownSecond, c.shownVelocity[1]);
    }
}

// The right hand's phrase repeats over the left hand's section; the track is filled on the audio thread, span
// by span, and where the melody goes on at a new bar follows "right_hand_left_section_change_melody_option",
// which the play mode settings change on the window's thread meanwhile.
TEST_F(LiveInputPreferences, TheAudioThreadFillsTheRightHandByTheSettingChangedMeanwhile)
{
    PhraseInstance* melody = nullptr;
    Track* right = nullptr;
    OnWindowThread(
        [&]
        {
            // Base key C3: the one pad, [0, 4096), is note 48.
            song->liveTriggerOctave = 3;
            song->liveKeyMap.MakeEmpty();
            song->liveKeyMap.Add(LiveTrigger{nullptr, 0, 4096, 48, nullptr});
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
            EditorPreferences& p = editor->Preferences();
            p.virtual_keyboard_play_mode = EditorLiveMode::kPlayModePhrase;
            p.right_hand_left_section_change_melody_option = 0;
            editor->Live().PublishRealTimePreferences();
        });
    ASSERT_NE(melody, nullptr);
    // The section's key, then the phrase's: each is handed to the window's thread.
    for (uint32_t key : {InputPrefsNoteOn(48, 100), InputPrefsNoteOn(60, 100)})
    {
        held[size_t(key >> 8 & 0x7F)] = 1;
        EXPECT_TRUE(editor->Live().OnMIDIInput(key, 0, held.data()));
        OnWindowThread([] {});
    }
    ASSERT_EQ(editor->Live().RightHandPhrase(), melody);
    OnWindowThread(
        [&]
        {
            right = song->GetTrackByID(-101);
            editor->Live().FillRightHandTrack(0, 512);
        });
    ASSERT_NE(right, nullptr);

    // Each later bar lines the copies up again: by the bars played (0) or by where the phrase started (1).
    std::vector<int32_t> starts[2];
    AcrossAChange(
        [&](int i)
        {
            editor->Live().FillRightHandTrack(1024 * (i + 1), 1024 * (i + 1) + 512);
            for (PhraseInstance* phrase : right->phrases)
                starts[i].push_back(phrase->start);
        },
        [&]
        {
            editor->Preferences().right_hand_left_section_change_melody_option = 1;
            editor->Live().PublishRealTimePreferences();
        });
    EXPECT_EQ(starts[0], (std::vector<int32_t>{-256, 768, 1792, 2816, 3840}));
    EXPECT_EQ(starts[1], (std::vector<int32_t>{0, 1024, 2048, 3072}));
}

} // namespace
