// The program's pure start-up rules: its arguments, the main window's frame and render driver, and the audio
// device a stored choice asks for.
#include "standalone/ProgramEntry.h"
#include "framework/PMessage.h"
#include "standalone/AppWindowFrame.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StartupAudioDevice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// Checks start-up decisions with tables: a row holds the input and the result expected for it, and
// a loop calls the function once per row and names the row when it fails. Screen size, caps lock
// and the state of the JACK server are passed in as plain arguments, so no window, keyboard or
// sound server is needed. The argument message is the exception, checked field by field without a
// table.
struct arguments_case
{
    const char* label;
    std::vector<const char*> argv;
    // What stands before the last slash: "./Velquor_x64" gives ".", and "/Velquor_x64" gives an
    // empty text. Without a slash the whole path is expected.
    const char* folder;
    // The arguments after the program path with one blank between them. The borders between
    // arguments are lost here: "a b.vqCOMP" and "-x" read as three words.
    const char* text;
};

TEST(ProgramArguments, ProgramFolderAndArgumentText)
{
    const arguments_case cases[] = {
        {"absolute path", {"/opt/velquor/Velquor_x64"}, "/opt/velquor", ""},
        {"no folder: the whole path", {"Velquor_x64"}, "Velquor_x64", ""},
        {"arguments joined by blanks", {"./Velquor_x64", "a b.vqCOMP", "-x"}, ".", "a b.vqCOMP -x"},
        {"root folder", {"/Velquor_x64", "song"}, "", "song"},
    };
    for (const arguments_case& c : cases)
    {
        const ProgramArguments read = ReadProgramArguments(c.argv);
        EXPECT_EQ(std::string(read.programPath.String()), c.argv[0]) << c.label;
        EXPECT_EQ(std::string(read.programFolder.String()), c.folder) << c.label;
        EXPECT_EQ(std::string(read.argumentText.String()), c.text) << c.label;
    }
}

TEST(ProgramArguments, OnlyAProgramWithArgumentsPostsArguments)
{
    const std::vector<const char*> alone{"/opt/Velquor_x64"};
    EXPECT_EQ(BuildArgumentMessage(alone), nullptr);

    // An argument with blanks, tabs or quotes arrives in one piece and stays as it came.
    const std::vector<const char*> argv{"/opt/Velquor_x64", "My Song.vqCOMP", "a\tb", "'q'"};
    const auto message = BuildArgumentMessage(argv);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->what, app_message::kArguments);
    // The count includes the program path, which is string 0 of "argv", so three arguments make 4.
    EXPECT_EQ(message->GetInt32("argc"), 4);
    for (int32_t index = 0; index < 4; ++index)
        EXPECT_STREQ(message->GetString("argv", index), argv[static_cast<size_t>(index)]) << index;
}

// Frames are given as left, top, right, bottom, and the screen as width, height.
struct frame_case
{
    const char* label;
    PRect frame;
    PPoint screen;
    PRect expected;
};

TEST(AppWindowFrame, SavedFramesAreKeptOnTheScreen)
{
    // The "too tall" frame is only 700 high, but it ends at 1100 on a screen of 1080, and comes
    // back as 50 to 1080 - 100 = 980. A negative left or top moves both edges: {40, -5, 440, 295}
    // is 400 by 300 and becomes {10, 10, 410, 310}, although its left edge was on the screen.
    const frame_case cases[] = {
        {"fits: unchanged", {50, 50, 1250, 850}, {1920, 1080}, {50, 50, 1250, 850}},
        {"too wide: the screen's width", {300, 50, 2300, 850}, {1920, 1080}, {0, 50, 1920, 850}},
        {"too tall: 50 to the height less 100", {50, 400, 1250, 1100}, {1920, 1080}, {50, 50, 1250, 980}},
        {"both", {100, 100, 2000, 1200}, {1280, 800}, {0, 50, 1280, 700}},
        {"negative origin moves to (10, 10), size kept",
         {-200, -30, 600, 570},
         {1920, 1080},
         {10, 10, 810, 610}},
        {"negative top only", {40, -5, 440, 295}, {1920, 1080}, {10, 10, 410, 310}},
    };
    for (const frame_case& c : cases)
    {
        const PRect clamped = ClampAppWindowFrame(c.frame, c.screen);
        EXPECT_EQ(clamped, c.expected) << c.label << ": " << clamped.left << "," << clamped.top << ","
                                       << clamped.right << "," << clamped.bottom;
    }
}

TEST(AppWindowFrame, RenderDriverChoice)
{
    struct driver_case
    {
        // Empty when no setting is stored, which gives the same driver as a stored 0.
        std::optional<int8_t> setting;
        bool capsLock;
        uint8_t expected;
    };
    // Any stored value other than 0 counts as switched on, so -7 gives 3 just as 1 does. Caps lock
    // overrides the setting: a stored 1 then gives 0.
    const driver_case cases[] = {
        {std::nullopt, false, 0}, {int8_t{0}, false, 0}, {int8_t{1}, false, 3},
        {int8_t{-7}, false, 3},   {int8_t{1}, true, 0},  {std::nullopt, true, 0},
    };
    // The setting is printed as an int because an int8_t would come out as a character; -999 lies
    // outside its range and so can stand for no setting.
    for (const driver_case& c : cases)
        EXPECT_EQ(ChooseRenderDriver(c.setting, c.capsLock), c.expected)
            << (c.setting ? int(*c.setting) : -999) << " caps " << c.capsLock;
}

TEST(StartupAudioDevice, StoredChoicesBecomeLinuxHostAPIs)
{
    struct device_case
    {
        const char* api;
        const char* device;
        int32_t rate;
        int32_t ms;
        // Matters only when the stored API is empty, foreign or unknown and no device is named; a
        // stored "JACK" is kept even while no server runs.
        bool jackRunning;
        const char* expectedAPI;
        const char* expectedDevice;
        int32_t expectedRate;
        int32_t expectedMs;
    };
    // Rate and buffer pass through unchanged, zeros included, except where the internal driver or
    // a running JACK server sets both to 0. "ASIO" with 48000 and 30 becomes "JACK" with the
    // device name dropped but both numbers kept, while "Internal ASIO" loses them. With a server
    // running, "Windows MME" without a device becomes "JACK" with 0 and 0, but with "Speakers
    // (Realtek)" it becomes "ALSA" on "default" with 44100 and 150.
    const device_case cases[] = {
        {"JACK", "velquor", 44100, 20, false, "JACK", "velquor", 44100, 20},
        {"ALSA Exclusive", "hw:1", 96000, 10, false, "ALSA Exclusive", "hw:1", 96000, 10},
        {"Audio Disabled", "", 0, 0, false, "Audio Disabled", "", 0, 0},
        {"None", "", 0, 0, false, "None", "", 0, 0},
        // The internal driver comes up as the callback driver with its own rate and buffer.
        {"Internal ASIO", "Internal", 48000, 30, false, "JACK", "", 0, 0},
        {"ASIO", "Some ASIO Driver", 48000, 30, false, "JACK", "", 48000, 30},
        // Another system's default: ALSA blocking writes on "default".
        {"Windows MME", "Speakers (Realtek)", 44100, 150, false, "ALSA", "default", 44100, 150},
        {"WASAPI", "Speakers", 0, 0, false, "ALSA Shared", "", 0, 0},
        {"", "", 0, 0, false, "ALSA", "default", 0, 0},
        {"Made Up", "x", 22050, 5, false, "ALSA", "default", 22050, 5},
        // Settings that name no device open a running JACK server, at the server's rate and period.
        {"", "", 0, 0, true, "JACK", "", 0, 0},
        {"Windows MME", "", 44100, 150, true, "JACK", "", 0, 0},
        {"Made Up", "", 22050, 5, true, "JACK", "", 0, 0},
        // A device named, or a host API of this system's own, is the user's choice and stays.
        {"Windows MME", "Speakers (Realtek)", 44100, 150, true, "ALSA", "default", 44100, 150},
        {"ALSA", "", 44100, 30, true, "ALSA", "", 44100, 30},
        {"ALSA", "default", 0, 0, true, "ALSA", "default", 0, 0},
        {"Audio Disabled", "", 0, 0, true, "Audio Disabled", "", 0, 0},
    };
    for (const device_case& c : cases)
    {
        const StartupAudioDevice chosen =
            ResolveStartupAudioDevice(c.api, c.device, c.rate, c.ms, c.jackRunning);
        // The server's state is printed too, because the same API appears in rows with and without
        // a running server.
        EXPECT_STREQ(chosen.hostAPI.String(), c.expectedAPI) << c.api << " jack " << c.jackRunning;
        EXPECT_STREQ(chosen.device.String(), c.expectedDevice) << c.api;
        EXPECT_EQ(chosen.sampleRate, c.expectedRate) << c.api;
        EXPECT_EQ(chosen.bufferMilliseconds, c.expectedMs) << c.api;
    }
}

} // namespace
