// Every loader of the framework pointed at a named pipe or an endless device: each refuses it and returns,
// where before a pipe with a silent writer blocked the reader for ever and /dev/zero was read until memory
// ran out.
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "framework/PngFile.h"
#include "platform/os/PlatformAlert.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

TEST(SpecialFileLoad, FrameworkLoadersRefusePipesAndDevices)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    HostileFiles files(scratch.Path());
    ASSERT_TRUE(files.Ok());
    vq::os::ScopedAlertCapture alerts;

    for (const HostileFiles::Target& target : files.Targets())
    {
        SCOPED_TRACE(target.name);
        const char* path = target.path.c_str();

        int32_t read = 0;
        EXPECT_TRUE(files.FinishesWithin(
            [&]
            {
                PBuffer buffer;
                read = buffer.ReadFile(path);
            }));
        EXPECT_EQ(read, file_read::kNotRegularFile);

        bool decoded = true;
        std::string error;
        EXPECT_TRUE(files.FinishesWithin(
            [&]
            {
                PngImage image;
                decoded = ReadPngFile(path, &image, &error);
            }));
        EXPECT_FALSE(decoded);
        EXPECT_EQ(error, "not a regular file");

        int32_t settings = 0;
        PApplication app("", false);
        app.Settings().AddInt32("kept", 5);
        EXPECT_TRUE(files.FinishesWithin([&] { settings = app.LoadSettings(path); }));
        EXPECT_EQ(settings, -1);
        EXPECT_EQ(app.Settings().GetInt32("kept"), 5) << "a file that is not read changes nothing";
        // What was not read is never written over: the save goes beside it (only beside the pipes of the
        // scratch folder: nothing is made in /dev).
        if (target.path.starts_with(scratch.Path()))
        {
            EXPECT_EQ(app.SaveSettings(true), 0);
            struct stat st;
            ASSERT_EQ(::lstat(path, &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still there";
            EXPECT_TRUE(std::filesystem::is_regular_file(target.path + kNewSettingsSuffix));
        }
        app.LoadSettings((scratch / "settings").c_str());

        font_face_item* face = reinterpret_cast<font_face_item*>(1);
        EXPECT_TRUE(files.FinishesWithin([&] { face = PFontManager::Get()->AddFontFile(PString(path)); }));
        EXPECT_EQ(face, nullptr);
    }
    // One warning per save that went beside a pipe, and nothing else: nothing was read, so nothing was
    // damaged.
    EXPECT_EQ(alerts.Alerts().size(), 2u);
    for (const auto& alert : alerts.Alerts())
        EXPECT_EQ(alert.caption, kDamagedSettingsCaption);
}
