// libInstPatch started only once FluidSynth's DLS loader or a file's identification needs it
// (standalone/program/InstPatchDeferral.cpp, linked into this program as into the standalone's). Each case
// runs in a process of its own: whether the library has started is a matter of the whole process, and other
// tests of this program load damaged fonts.
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// GObject and GLib come with libInstPatch; looked up rather than linked, as the program does not link them.
bool InstPatchStarted()
{
    using FromName = unsigned long (*)(const char*);
    static auto* const fromName = reinterpret_cast<FromName>(dlsym(RTLD_DEFAULT, "g_type_from_name"));
    // Registered by the library's start, not by FluidSynth's loader of SF2 files.
    return fromName != nullptr && fromName("IpatchDLSFile") != 0;
}

// What GLib and FluidSynth say while fonts load, one line each, in the order they say it.
std::vector<std::string>* gSaid = nullptr;

void KeepGLibMessage(const char* domain, int level, const char* message, void*)
{
    gSaid->push_back("glib " + std::string(domain != nullptr ? domain : "-") + " " + std::to_string(level) +
                     " " + message);
}

void KeepFluidMessage(int level, const char* message, void*)
{
    gSaid->push_back("fluid " + std::to_string(level) + " " + message);
}

void KeepMessages(std::vector<std::string>& said)
{
    gSaid = &said;
    using Handler = void (*)(const char*, int, const char*, void*);
    using SetHandler = Handler (*)(Handler, void*);
    if (auto* set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "g_log_set_default_handler")))
        set(KeepGLibMessage, nullptr);
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO})
        fluid_set_log_function(level, KeepFluidMessage, nullptr);
}

bool PlaysGeneralMidiNote(fluid_synth_t* synth)
{
    if (fluid_synth_sfload(synth, kGeneralMidiFont.c_str(), 1) == FLUID_FAILED) return false;
    fluid_synth_noteon(synth, 0, 60, 100);
    std::vector<float> left(4096), right(4096);
    fluid_synth_write_float(synth, 4096, left.data(), 0, 1, right.data(), 0, 1);
    float peak = 0;
    for (float sample : left)
        peak = std::max(peak, std::fabs(sample));
    return peak > 0.01F;
}

std::string RiffFile(const char* form, const std::string& body)
{
    const auto size = static_cast<uint32_t>(4 + body.size());
    std::string bytes = "RIFF";
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((size >> shift) & 0xFF);
    return bytes + form + body;
}
} // namespace

TEST(InstPatchDeferral, SynthesisersLeaveTheLibraryUnstartedAndSF2FontsStillPlay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fluid_settings_t* settings = new_fluid_settings();
            fluid_synth_t* first = new_fluid_synth(settings);
            fluid_synth_t* second = new_fluid_synth(settings);
            const bool plays = PlaysGeneralMidiNote(first);
            delete_fluid_synth(first);
            const bool stillPlays = PlaysGeneralMidiNote(second);
            delete_fluid_synth(second);
            delete_fluid_settings(settings);
            std::_Exit(plays && stillPlays && !InstPatchStarted() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Files FluidSynth's SF2 loader refuses go on to libInstPatch: what the loads give and what the libraries say
// are what they are with the library started the moment a synthesiser is made (in a process where the real
// start is called first), through synthesisers ended and made. Unstarted, libInstPatch would complain of
// unknown type properties and missing tables.
TEST(InstPatchDeferral, FilesTheSF2LoaderRefusesMeetALibraryAsStarted)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string soundFont = ReadTextFile(kGeneralMidiFont);
    ASSERT_GT(soundFont.size(), 20000U);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"cut-dls.sf2", RiffFile("DLS ", std::string("LIST\x10\x00\x00\x00junk", 12))},
        {"junk-body.sf2", RiffFile("sfbk", std::string("LIST\x10\x00\x00\x00junkjunkjunkjunk", 24))},
        {"cut-font.sf2", soundFont.substr(0, 20000)},
        {"not-riff.sf2", "plain text, not a sound font\n"},
    };
    for (const auto& [name, bytes] : files)
        WriteTextFile(folder / name, bytes);

    // Each process of its own runs this test from its start, in a scratch folder of its own: it leaves its
    // record where this process reads it, named by this process's id.
    const auto recordOf = [](bool startFirst, pid_t parent)
    {
        return (std::filesystem::temp_directory_path() /
                ("vq-instpatch-" + std::to_string(parent) + (startFirst ? "-started.txt" : "-deferred.txt")))
            .string();
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool startFirst : {true, false})
    {
        EXPECT_EXIT(
            {
                const std::string record = recordOf(startFirst, getppid());
                if (startFirst)
                    if (auto* start = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "ipatch_init"))) start();
                std::vector<std::string> said;
                KeepMessages(said);
                fluid_settings_t* settings = new_fluid_settings();
                for (int round = 0; round < 2; ++round)
                {
                    fluid_synth_t* synth = new_fluid_synth(settings);
                    for (const auto& file : files)
                    {
                        const std::string path = folder / file.first;
                        said.push_back(file.first + " is a sound font: " +
                                       std::to_string(fluid_is_soundfont(path.c_str())));
                        said.push_back(
                            file.first + " loads: " +
                            std::to_string(fluid_synth_sfload(synth, path.c_str(), 0) != FLUID_FAILED));
                    }
                    delete_fluid_synth(synth);
                }
                delete_fluid_settings(settings);
                std::string text;
                for (std::string line : said)
                {
                    // Each process's scratch folder is its own.
                    for (size_t at = line.find(folder.Path()); at != std::string::npos;
                         at = line.find(folder.Path()))
                        line.replace(at, folder.Path().size(), "<folder>");
                    text += line + "\n";
                }
                WriteTextFile(record, text);
                std::_Exit(InstPatchStarted() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    const std::string started = ReadTextFile(recordOf(true, getpid()));
    const std::string deferred = ReadTextFile(recordOf(false, getpid()));
    std::filesystem::remove(recordOf(true, getpid()));
    std::filesystem::remove(recordOf(false, getpid()));
    EXPECT_NE(started.find("cut-dls.sf2 loads: 0"), std::string::npos) << started;
    EXPECT_EQ(deferred, started);
}
