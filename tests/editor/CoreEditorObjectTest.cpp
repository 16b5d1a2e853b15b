// The editor object itself: the process's one editor, its song with the two locks that are never held
// together, the playback hub it is given or makes, the live-state listener and the window it opens.
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{

using namespace std::chrono_literals;

TEST(EditorObject, LockSongWithoutASongReturnsNullAndLeavesThePointerFree)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(editor.LockSong(), nullptr);
    EXPECT_EQ(TESKEditor::LockCurrentSong(), nullptr);
    // Another thread can still set the pointer: the song-pointer mutex was let go.
    Song song;
    auto setter = std::async(std::launch::async, [&] { editor.SetSong(&song); });
    ASSERT_EQ(setter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(editor.GetSong(), &song);
    editor.SetSong(nullptr);
}

TEST(EditorObject, LockSongHoldsTheSongsOwnLockAndIsRefusedAtOnceWhenItIsBound)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    auto* song = new Song;
    editor.SetSong(song);

    ASSERT_EQ(editor.LockSong(), song);
    // Held: another thread cannot take the song's lock until it is released.
    auto other = std::async(std::launch::async, [&] { return song->trackLock.TryLock(); });
    EXPECT_FALSE(other.get());
    TESKEditor::UnlockSong(song);

    // While another thread is recorded as the lock's blocking thread (a song being destroyed), the editor
    // gets null at once instead of waiting.
    std::promise<uint32_t> blockerId;
    std::promise<void> release;
    std::thread blocker(
        [&]
        {
            song->trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId());
            song->trackLock.Lock();
            blockerId.set_value(vq::os::OsThread::CurrentThreadId());
            release.get_future().wait();
            song->trackLock.Unlock();
            song->trackLock.SetBlockingThread(0);
        });
    blockerId.get_future().wait();
    auto refused = std::async(std::launch::async, [&] { return editor.LockSong(); });
    ASSERT_EQ(refused.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(refused.get(), nullptr);
    release.set_value();
    blocker.join();
    // The editor owns its song and deletes it with itself.
}

TEST(EditorObject, AHubHandedInSurvivesTheEditorAndAMadeOneBelongsToIt)
{
    auto given = std::make_unique<RTSongRendererHandler>();
    {
        TESKEditor editor(nullptr, given.get(), nullptr, nullptr);
        EXPECT_EQ(editor.GetHub(), given.get());
        EXPECT_FALSE(editor.OwnsHub());
        EXPECT_EQ(editor.GetAudioRenderer()->Hub(), given.get());
    }
    // Still usable after the editor is gone (and deleted here, by its owner).
    EXPECT_EQ(given->CountRenderers(), 0);

    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(editor.GetHub(), nullptr);
    EXPECT_TRUE(editor.OwnsHub());
    // The leak check of the checking build sees it go with the editor.
}

TEST(EditorObject, IsTheProcessEditorForItsLifetimeOnly)
{
    EXPECT_EQ(TESKEditor::Current(), nullptr);
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(TESKEditor::Current(), &editor);
        EXPECT_FALSE(editor.IsReady());
        EXPECT_EQ(editor.GetFocusHandler()->CurrentArea(), FourCC("work"));
        EXPECT_EQ(editor.GetFocusHandler()->CountAreas(), 8);
    }
    EXPECT_EQ(TESKEditor::Current(), nullptr);
}

TEST(EditorObject, LiveStopClearsTheRightHandTrackAndItsState)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    auto* song = new Song;
    auto* rightHand = new Track(Track::kTypeMIDI, -101, nullptr, song, false);
    auto* other = new Track(Track::kTypeMIDI, 1, nullptr, song, false);
    song->tracks.AddItem(rightHand);
    song->tracks.AddItem(other);
    for (Track* track : {rightHand, other})
    {
        auto* phrase = new PhraseInstance;
        phrase->SetPosition(256);
        phrase->SetLengthOnly(1024);
        track->phrases.AddItem(phrase);
    }
    editor.SetSong(song);

    editor.GetLiveStateListener()(0); // live playback starts: nothing changes
    EXPECT_EQ(rightHand->GetPhraseCount(), 1);

    editor.GetLiveStateListener()(1);
    EXPECT_EQ(rightHand->GetPhraseCount(), 0);
    EXPECT_EQ(other->GetPhraseCount(), 1);
    const int32_t* state = editor.RightHandState();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(state[i], i < 3 ? -1 : 0) << i;
}

TEST(EditorObject, OpensItsOwnWindowWithTheSplashAndAFramelessOneMoves)
{
    HeadlessPlatform platform;
    Platform::SetCurrent(&platform);
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(editor.GetWindow(), nullptr);
        EXPECT_STREQ(editor.GetWindow()->Name(), "editorwindow");
        ASSERT_NE(editor.GetWindow()->GetRootElement(), nullptr);
    }
    {
        // A window handed in without a frame goes to the default frame; the editor leaves it open.
        auto* window = new UIKitWindow(&platform, PRect(0, 0, 0, 0), "given", "Given");
        window->Run();
        {
            TESKEditor editor(nullptr, nullptr, nullptr, window);
            EXPECT_EQ(editor.GetWindow(), window);
            const PRect frame = window->GetBounds();
            EXPECT_FLOAT_EQ(frame.Width(), 1200);
            EXPECT_FLOAT_EQ(frame.Height(), 802);
        }
        window->Quit();
    }
    Platform::SetCurrent(nullptr);
}

} // namespace
