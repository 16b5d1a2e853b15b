// The application's message handler before the main editor exists: which codes it takes, the file named on
// the command line, alerts from other threads and a quit that comes first.
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "standalone/StandaloneApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class AppMessages : public ::testing::Test
{
protected:
    void SetUp() override { Platform::SetCurrent(&platform); }
    void TearDown() override { Platform::SetCurrent(nullptr); }

    bool Handle(PMessage& message) { return StandaloneApp::app_message_handler(&app, &message); }

    HeadlessPlatform platform;
    PApplication application{StandaloneApp::kInitialSignature, true};
    std::vector<std::string> log;
    StandaloneApp app{
        application, platform,
        StandaloneApp::Options{nullptr, nullptr, [this](const char* text, int32_t) { log.push_back(text); }}};
};

TEST_F(AppMessages, AcceptsItsOwnCodesAndLeavesTheRest)
{
    struct code_case
    {
        uint32_t code;
        bool handled;
    };
    // The audio device commands and notifications belong to the device settings, not this build yet.
    const code_case cases[] = {
        {FourCC("_RTR"), true},  {FourCC("UpdM"), true},  {FourCC("Welc"), true},  {FourCC("HAPI"), false},
        {FourCC("HDEV"), false}, {FourCC("Abuf"), false}, {FourCC("Xyzw"), false}, {FourCC("_KYD"), false},
    };
    for (const code_case& c : cases)
    {
        PMessage message(c.code);
        EXPECT_EQ(Handle(message), c.handled) << std::hex << c.code;
    }
    for (const uint32_t code : {2011u, 2012u, 2013u})
    {
        PMessage message(code);
        EXPECT_FALSE(Handle(message)) << code;
    }
}

TEST_F(AppMessages, AFileNamedFirstWaitsForTheEditorAndAnOptionOpensNothing)
{
    struct argument_case
    {
        const char* label;
        std::vector<const char*> argv;
        const char* pending;
    };
    const argument_case cases[] = {
        {"a composition", {"/opt/Velquor_x64", "/home/u/Song.vqCOMP"}, "/home/u/Song.vqCOMP"},
        {"an option first, even with a file after it",
         {"/opt/Velquor_x64", "-safe", "/home/u/Song.vqCOMP"},
         ""},
        {"no argument", {"/opt/Velquor_x64"}, ""},
    };
    for (const argument_case& c : cases)
    {
        StandaloneApp fresh(application, platform, {});
        PMessage message(app_message::kArguments);
        for (const char* argument : c.argv)
            message.AddString("argv", argument);
        message.AddInt32("argc", static_cast<int32_t>(c.argv.size()));
        EXPECT_TRUE(StandaloneApp::app_message_handler(&fresh, &message)) << c.label;
        EXPECT_STREQ(fresh.PendingFile().String(), c.pending) << c.label;
    }
}

TEST_F(AppMessages, AnAlertFromAnotherThreadShowsItsTextsOrTheDefaults)
{
    PMessage given(app_message::kAlert);
    given.AddString("title", "Audio Error");
    given.AddString("msg", "The device went away.");
    EXPECT_TRUE(Handle(given));
    PMessage bare(app_message::kAlert);
    EXPECT_TRUE(Handle(bare));

    const auto boxes = platform.ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Error);
    EXPECT_STREQ(boxes[0].caption.String(), "Audio Error");
    EXPECT_STREQ(boxes[0].text.String(), "The device went away.");
    EXPECT_STREQ(boxes[1].caption.String(), "Warning");
    EXPECT_STREQ(boxes[1].text.String(), "An unspecified error occured.");
}

TEST_F(AppMessages, AQuitBeforeTheEditorExistsShutsDownAtOnceAndOnlyOnce)
{
    PMessage quit(app_message::kQuit);
    EXPECT_TRUE(Handle(quit));
    EXPECT_TRUE(app.ShutdownStarted());
    EXPECT_TRUE(application.IsQuitting());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Cleaning up...");
    EXPECT_EQ(log.back(), "Clean up finished...");
    // Nothing is asked: there is no composition to save.
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());

    const size_t lines = log.size();
    EXPECT_TRUE(Handle(quit));
    EXPECT_EQ(log.size(), lines);
}

} // namespace
