// The composition and history loaders pointed at a named pipe, an endless device, a folder or a looping link:
// each refuses it and returns, where before a pipe with a silent writer blocked the reader for ever and
// /dev/zero was read until memory ran out.
#include "framework/PBuffer.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "platform/os/PlatformAlert.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace song_special_file_load_test
{

TEST(SongSpecialFileLoad, CompositionAndHistoryLoadersRefusePipesAndDevices)
{
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    HostileFiles files(scratch.Path());
    ASSERT_TRUE(files.Ok());
    vq::os::ScopedAlertCapture alerts;
    int number = 0;
    for (const HostileFiles::Target& target : files.AllTargets(".vqCOMP"))
    {
        SCOPED_TRACE(target.name);
        Song song;
        int32_t loaded = 0;
        EXPECT_TRUE(files.FinishesWithin([&] { loaded = song.Load(target.path.c_str()); }));
        EXPECT_EQ(loaded, -1);
        EXPECT_NE(std::string(song.fileError.String()).find(target.fault), std::string::npos)
            << song.fileError.String();
        EXPECT_NE(std::string(song.fileError.String()).find(target.path), std::string::npos)
            << song.fileError.String();
        EXPECT_TRUE(song.filePath.IsEmpty());

        // The history's index, a state's data and the last-session file, each a link to the target.
        const std::string folder = scratch / ("case" + std::to_string(number++));
        const std::string composition = folder + "/Song.vqCOMP";
        fs::create_directories(folder + "/Settings");
        fs::create_directories(composition + ".history");
        fs::create_symlink(target.path, folder + "/Settings/LastSession.txt");
        fs::create_symlink(target.path, composition + ".history/index");
        CompositionHistory store;
        store.settingsFolder.SetTo((folder + "/Settings").c_str());
        PString lastSession("unchanged");
        EXPECT_TRUE(files.FinishesWithin([&] { lastSession = store.ReadLastSession(); }));
        EXPECT_TRUE(lastSession.IsEmpty());
        EXPECT_TRUE(files.FinishesWithin([&] { store.Open(composition.c_str(), false); }));

        const uint8_t state[] = {1, 2, 3};
        store.AddState("One", state, 3);
        store.AddState("Two", state, 3);
        store.Flush(true);
        const std::string data = composition + ".history/1";
        ASSERT_TRUE(fs::exists(data));
        fs::remove(data);
        fs::create_symlink(target.path, data);
        int32_t length = -1;
        EXPECT_TRUE(files.FinishesWithin([&] { length = store.GetStateData(1).Length(); }));
        EXPECT_EQ(length, 0);
        store.CloseSession();
    }
}
} // namespace song_special_file_load_test
