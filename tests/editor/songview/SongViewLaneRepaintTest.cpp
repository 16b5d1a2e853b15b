// A lane's phrases on the screen when another thread (the window's looper copying the song for an undo step,
// a render, a save) holds the song's lock at the moment the window paints: the lane only tries that lock,
// shows its phrases missing for that frame, and is painted with them on the next frame once the lock is
// free, though nothing else asks for a repaint.
#include "SongViewMouseFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::vector<uint32_t> PresentedPixels(HeadlessPlatform& platform, kit_window native, const PRect& area)
{
    std::vector<uint32_t> pixels;
    for (auto y = static_cast<int32_t>(area.top); y < static_cast<int32_t>(area.bottom); ++y)
        for (auto x = static_cast<int32_t>(area.left); x < static_cast<int32_t>(area.right); ++x)
        {
            uint32_t argb = 0;
            platform.ReadPresentedPixel(native, x, y, &argb);
            pixels.push_back(argb);
        }
    return pixels;
}

// Holds the song's lock on its own thread from construction until Release.
class HeldSongLock
{
public:
    explicit HeldSongLock(PLock& lock)
        : fThread(
              [this, &lock]
              {
                  fHeld = lock.Lock() ? 1 : -1;
                  while (!fRelease.load())
                      std::this_thread::yield();
                  if (fHeld > 0) lock.Unlock();
              })
    {
        while (fHeld == 0)
            std::this_thread::yield();
    }
    ~HeldSongLock() { Release(); }
    HeldSongLock(const HeldSongLock&) = delete;
    HeldSongLock& operator=(const HeldSongLock&) = delete;

    bool Held() const { return fHeld > 0; }
    void Release()
    {
        fRelease = true;
        if (fThread.joinable()) fThread.join();
    }

private:
    // 1 once the lock is held, -1 when it was refused.
    std::atomic<int> fHeld{0};
    std::atomic<bool> fRelease{false};
    std::thread fThread;
};
} // namespace

// Each kind of lane that paints its phrases under a try of the lock: an instrument's, a drum track's and a
// rhythm track's. (A guitar's tablature lane paints its phrases whether it gets the lock or not.)
TEST_F(SongViewMouseTest, ALanePaintedWhileTheSongIsBusyIsPaintedAgainWithItsPhrasesOnceItIsFree)
{
    const std::vector<std::pair<const char*, Track*>> lanes{
        {"instrument", instrument}, {"percussion", percussion}, {"rhythm", rhythm}};
    for (const auto& [what, track] : lanes)
    {
        SCOPED_TRACE(what);
        PhraseInstance* phrase = AddPhrase(track, 1024, 1024);
        PhraseEditorElement2* lane = LaneOf(track);
        ASSERT_NE(lane, nullptr);
        const PRect box = lane->GetPhraseBox(phrase) & window->GetBounds();
        ASSERT_TRUE(box.IsValid() && box.Width() > 4 && box.Height() > 4) << "the phrase is not in view";
        const kit_window native = window->GetNativeWindow();

        window->RedrawAll();
        platform.RunFrames();
        const std::vector<uint32_t> shown = PresentedPixels(platform, native, box);

        HeldSongLock held(song.trackLock);
        ASSERT_TRUE(held.Held());
        window->RedrawAll();
        platform.RunFrames();
        const std::vector<uint32_t> busy = PresentedPixels(platform, native, box);
        ASSERT_NE(busy, shown) << "the lane painted its phrase while the song was busy: nothing to show";
        held.Release();

        // No repaint is asked for here: the frame the busy lane asked for paints it.
        platform.RunFrames();
        EXPECT_EQ(PresentedPixels(platform, native, box), shown)
            << "the lane still shows its phrase missing once the song is free";
    }
}
