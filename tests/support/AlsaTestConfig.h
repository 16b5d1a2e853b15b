#pragma once

#include "ScopedNoRealTime.h"
#include "ScratchFolder.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// An ALSA configuration of PCMs that need no sound card, read through ALSA_CONFIG_PATH while the fixture
// lives:
//   "null"       discards everything
//   "default"    the plug layer over "null", as a desktop's default device converts for its card
//   "vqrecord"   a file PCM over "null" that records the raw bytes written to it in RecordPath()
//   "vqplain"    a file PCM with no description, as a user's configuration may hold one
//   "vqcapture"  a file PCM whose capture side delivers the raw bytes of CapturePath()
// and whatever definitions the test adds. None of them makes a writer wait, so the threads started while the
// fixture lives run without real-time scheduling (ScopedNoRealTime).
// ALSA's global configuration is dropped on both ends so that the next ALSA call reads the files anew.
class AlsaTestConfig
{
public:
    explicit AlsaTestConfig(const std::string& extraDefinitions = {})
    {
        WriteConfig(extraDefinitions);
        fEnvironment.emplace("ALSA_CONFIG_PATH", fFolder / "asoundrc");
        snd_config_update_free_global();
    }
    ~AlsaTestConfig()
    {
        fEnvironment.reset();
        snd_config_update_free_global();
    }
    AlsaTestConfig(const AlsaTestConfig&) = delete;
    AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

    // Replaces the test's own definitions while ALSA may be reading the configuration: the new file takes
    // the old one's place in one step, and being a new file ALSA sees it changed at its next open.
    void Redefine(const std::string& extraDefinitions) { WriteConfig(extraDefinitions); }

    std::string RecordPath() const { return fFolder / "record.raw"; }
    std::string CapturePath() const { return fFolder / "capture.raw"; }
    std::string Path(const std::string& name) const { return fFolder / name; }

    // The 16-bit samples recorded so far (complete once the PCM is closed).
    std::vector<int16_t> Recorded() const { return Samples(RecordPath()); }
    static std::vector<int16_t> Samples(const std::string& path)
    {
        const std::string bytes = ReadTextFile(path);
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                              (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        return samples;
    }

private:
    void WriteConfig(const std::string& extraDefinitions)
    {
        const std::string written = fFolder / "asoundrc.new";
        WriteTextFile(written, "pcm.null { type null }\n"
                               "pcm.!default { type plug slave.pcm \"null\" hint.description \"Default\" }\n"
                               "pcm.vqrecord { type file slave.pcm \"null\" file \"" +
                                   RecordPath() +
                                   "\" format \"raw\" hint.description \"Recorder\" }\n"
                                   "pcm.vqplain { type file slave.pcm \"null\" file \"" +
                                   fFolder / "plain.raw" + "\" format \"raw\" }\n" +
                                   "pcm.vqcapture { type file slave.pcm \"null\" file \"" +
                                   fFolder / "unused.raw" + "\" infile \"" + CapturePath() +
                                   "\" format \"raw\" }\n" + extraDefinitions);
        std::rename(written.c_str(), (fFolder / "asoundrc").c_str());
    }

    ScopedNoRealTime fNoRealTime;
    ScratchFolder fFolder;
    std::optional<ScopedEnv> fEnvironment;
};
