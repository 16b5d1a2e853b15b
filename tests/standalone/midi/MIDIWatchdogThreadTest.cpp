// The live MIDI hub's recording watchdog is the thread the MIDI devices' users look for as "MIDITimer".
#include "playback/RTMidiEventHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{

int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        if (std::getline(comm, text) && text == name) ++count;
    }
    return count;
}

TEST(MIDIWatchdogThread, TheRecordingWatchdogRunsAsMIDITimer)
{
    const int before = CountThreadsNamed("MIDITimer");
    {
        RTMidiEventHandler hub;
        hub.StartRecording(nullptr, false, 0, 0);
        ASSERT_TRUE(hub.HasInactivityThread());
        // The thread names itself as it starts.
        for (int i = 0; i < 500 && CountThreadsNamed("MIDITimer") == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(CountThreadsNamed("MIDITimer"), before + 1);
        hub.StopRecording();
    }
    EXPECT_EQ(CountThreadsNamed("MIDITimer"), before);
}

} // namespace
