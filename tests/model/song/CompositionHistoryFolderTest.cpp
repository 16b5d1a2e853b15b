#include "model/song/CompositionHistory.h"

#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

// Two threads name the history's settings folder (a plug-in instance being made, an earlier instance's
// start-up job): one that names it while another reads or names it under the history's lock waits for it.
TEST(CompositionHistoryFolderTest, NamingTheFolderWaitsForTheLockAndWritesOnlyAChange)
{
    CompositionHistory history;
    history.SetSettingsFolder("/data/Settings");
    const char* text = history.settingsFolder.String();
    history.SetSettingsFolder("/data/Settings");
    EXPECT_EQ(history.settingsFolder.String(), text) << "the same folder again leaves the text untouched";

    std::atomic<uint32_t> namerId{0};
    std::atomic<bool> named{false};
    auto table = history.LockTable();
    std::thread namer(
        [&]
        {
            namerId = vq::os::OsThread::CurrentThreadId();
            history.SetSettingsFolder("/other/Settings");
            named = true;
        });
    while (namerId == 0)
        std::this_thread::yield();
    const bool waited = WaitUntilAsleep(namerId, [&] { return named.load(); });
    EXPECT_STREQ(history.settingsFolder.String(), "/data/Settings") << "nothing changed under the lock";
    table.unlock();
    namer.join();
    EXPECT_TRUE(waited) << "the folder was named while the history's lock was held";
    EXPECT_STREQ(history.settingsFolder.String(), "/other/Settings");
    history.SetSettingsFolder(nullptr);
    EXPECT_STREQ(history.settingsFolder.String(), "/other/Settings") << "no folder names none";
}

// The window's looper adds a state while another thread reads the table under the history's lock (the undo
// buttons, the states menus): the state waits until the reader lets go.
TEST(CompositionHistoryLock, AStateAddedWhileTheTableIsReadWaitsForIt)
{
    CompositionHistory history;
    history.Open(nullptr, true);
    const size_t before = history.Entries().size();

    std::atomic<uint32_t> adderId{0};
    std::atomic<bool> added{false};
    auto table = history.LockTable();
    std::thread adder(
        [&]
        {
            adderId = vq::os::OsThread::CurrentThreadId();
            history.AddState("Note added", reinterpret_cast<const uint8_t*>("state"), 5);
            added = true;
        });
    while (adderId == 0)
        std::this_thread::yield();
    const bool waited = WaitUntilAsleep(adderId, [&] { return added.load(); });
    EXPECT_EQ(history.Entries().size(), before) << "the table changed under its reader";
    table.unlock();
    adder.join();
    EXPECT_TRUE(waited) << "the state was added while the history's lock was held";
    EXPECT_EQ(history.Entries().size(), before + 1);
}

} // namespace
