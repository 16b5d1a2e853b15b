#include "playback/SoundFontPrefetch.h"

#include "playback/SF2Roster.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::unique_ptr<SF2Roster> MakePrefetchRoster()
{
    return std::make_unique<SF2Roster>(0.5f, false, false, nullptr, 48000);
}

// The font the thread loaded is the one a later load of the same file gets; the prefetch's own use goes at
// Release and the later user's stays. A file that is not there is passed over.
TEST(SoundFontPrefetch, ALaterLoadSharesThePrefetchedFontWhichOutlivesTheRelease)
{
    ScratchFolder folder;
    auto roster = MakePrefetchRoster();
    std::atomic<std::thread::id> loadingThread{};
    SoundFontPrefetch prefetch;
    prefetch.Start(
        [&]
        {
            loadingThread = std::this_thread::get_id();
            return roster.get();
        },
        [&](SF2Roster&) {
            return std::vector<std::string>{folder / "missing.sf2", kGeneralMidiFont};
        });
    ASSERT_EQ(prefetch.Join(), roster.get());
    EXPECT_NE(loadingThread.load(), std::this_thread::get_id());

    // Ids count loads: the missing file took none, and a later load of the font is no load of its own.
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    EXPECT_EQ(font, 1) << roster->LastError();
    EXPECT_EQ(roster->References(font), 2);
    EXPECT_TRUE(roster->HasFailed(folder / "missing.sf2"));

    prefetch.Release();
    EXPECT_EQ(roster->References(font), 1);
    EXPECT_FALSE(roster->FontPresets(font).empty());
    // Once only: a second release (the destructor's) takes no use that is not its own.
    prefetch.Release();
    EXPECT_EQ(roster->References(font), 1);
    roster->Unload(font);
    EXPECT_EQ(roster->References(font), 0);
}

// A font nobody took goes with the prefetch, also when it ends without being asked.
TEST(SoundFontPrefetch, AFontNobodyTookIsUnloadedWhenThePrefetchEnds)
{
    auto roster = MakePrefetchRoster();
    {
        SoundFontPrefetch prefetch;
        prefetch.Start([&] { return roster.get(); },
                       [](SF2Roster&) { return std::vector<std::string>{kGeneralMidiFont}; });
    }
    EXPECT_EQ(roster->References(1), 0);
    // Loaded afresh: the next load is a load of its own.
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    EXPECT_EQ(font, 2);
    EXPECT_EQ(roster->References(font), 1);
    roster->Unload(font);
}

// Without a roster nothing is chosen or loaded, and the caller is told so.
TEST(SoundFontPrefetch, WithoutARosterNothingIsLoadedAndJoinSaysSo)
{
    bool chosen = false;
    SoundFontPrefetch prefetch;
    prefetch.Start([]() -> SF2Roster* { return nullptr; },
                   [&](SF2Roster&)
                   {
                       chosen = true;
                       return std::vector<std::string>{kGeneralMidiFont};
                   });
    EXPECT_EQ(prefetch.Join(), nullptr);
    EXPECT_FALSE(chosen);

    SoundFontPrefetch never;
    EXPECT_EQ(never.Join(), nullptr);
    never.Release();
}

} // namespace
