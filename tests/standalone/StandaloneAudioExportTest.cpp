// The editor's audio export command on the standalone's offline render chain (FluidSynth with TimGM6mb, the
// engine's render thread), its files read back with libsndfile and with sox's soxi.
#include "standalone/StandaloneAudioExport.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorExports.h"
#include "editor/TESKEditor.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PEvent.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "tests/playback/MixedComposition.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace standalone_audio_export_test
{

namespace
{
using namespace hub_test;

// The roster, the hub, the renderer and the frames-to-seconds sums below share this rate, so a
// changed value still gives the same lengths in seconds.
constexpr int32_t kExportRate = 48000;
constexpr double kSongSeconds = 8.0; // four bars at 120

// What reading back one sound file gave; info and rms mean something only when ok is true.
struct ExportedFile
{
    bool ok = false;
    // Zeroed because libsndfile wants the format field to be 0 when it opens an ordinary file for
    // reading.
    SF_INFO info{};
    double rms = 0;
};

// Reads the whole file as floats and takes the root mean square over the samples of all channels
// together. A file that does not open returns with ok still false.
ExportedFile ReadExported(const std::string& path)
{
    ExportedFile result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (file == nullptr) return result;
    std::vector<float> samples(static_cast<size_t>(result.info.frames * result.info.channels));
    // This call counts frames, not samples: a stereo file of 480000 frames fills 960000 floats,
    // which is why the buffer is sized by frames times channels.
    const sf_count_t read = sf_readf_float(file, samples.data(), result.info.frames);
    sf_close(file);
    double sum = 0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    result.rms = samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
    // A truncated file yields fewer frames than its header promises and is not ok. A file of no
    // frames passes here with an rms of 0, so callers check length and loudness too.
    result.ok = read == result.info.frames;
    return result;
}

// Asks soxi for one property of the file. A failed run gives an empty string, which matches none
// of the expected values.
std::string Soxi(const std::string& option, const std::string& path, const std::string& scratch)
{
    std::string output;
    if (test_support::RunProgramCapturing({"soxi", option, path}, scratch + "/soxi.txt", &output) != 0)
        return "";
    // The line end has to go, since callers compare the text exactly, as with "aiff".
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}
} // namespace

class StandaloneAudioExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GT(font, 0);
        hub.SetInternalClock(true);
        // The raw pointer is taken before the move hands the devices to the renderer; it is good
        // for as long as the renderer keeps them.
        auto devices = std::make_unique<AudioDeviceEngine>(*renderer);
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->LinkToHub(&hub);
        renderer->SetSampleRate(kExportRate);

        window = new UIKitWindow(&platform, PRect(0, 0, 400, 300), "editorwindow", "Velquor");
        window->AddHandler(looper_code::kAnyCode, RunCommand, this);
        window->Run();
        AddExportCommands(table);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->AttachWindowAndHub(window, &hub);
        std::unique_ptr<Song> song = MakeMixedComposition(roster, font);
        song->GetTrack(0)->SetName("Piano");
        song->GetTrack(1)->SetName("Strings");
        // The slash cannot stand in a file name, so this name tests how the export replaces it.
        song->GetTrack(2)->SetName("Bass/Low");
        song->GetTrack(4)->SetName("Drums");
        song->GetTrack(3)->muted = 1;
        song->filePath.SetTo((scratch / "Mixed.vqCOMP").c_str());
        // The release gives up the song here; later access goes through Current().
        editor->ReplaceSong(song.release(), false, nullptr);
        InstallAudioFileExport(*editor, *engine, hub);
    }

    // Waits for the window's work before taking anything apart, because commands running there use
    // the editor, the engine and the hub.
    void TearDown() override
    {
        Drain();
        renderer.reset();
        hub.RemoveAllRenderers();
        editor.reset();
        window->Quit();
    }

    // Waits until the window has handled what it was sent so far. The second round also covers
    // messages that handlers post to the window during the first.
    void Drain()
    {
        for (int round = 0; round < 2; ++round)
        {
            PEvent done;
            window->PostLambda(
                [&](PMessage*, void*)
                {
                    done.Signal();
                    return true;
                });
            ASSERT_TRUE(done.WaitFor(120'000'000));
        }
    }

    // Posts the answer of a file dialog as if the user had picked path, then waits, so the tests
    // can look at the files as soon as this returns.
    void Choose(const std::string& path)
    {
        PMessage reply(export_command::kAudioChosen);
        reply.AddInt32("result", 0);
        reply.AddString("fullpathandfile", path.c_str());
        window->PostMessage(&reply);
        Drain();
    }

    Song* Current() { return editor->GetSong(); }

    // Static because the window takes a plain function and a data pointer; SetUp passes the
    // fixture as data.
    static bool RunCommand(void* data, PMessage* message)
    {
        auto* self = static_cast<StandaloneAudioExportTest*>(data);
        return self->table.Dispatch(*self->editor, *message);
    }

    ScratchFolder scratch;
    SF2Roster roster{0.5f, false, false, nullptr, kExportRate};
    int32_t font = 0;
    // Takes the roster's address, so the roster must stay declared above it: members are built in
    // order and destroyed in reverse.
    RTSongRendererHandler hub{&roster, kExportRate};
    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    EditorCommandTable table;
    std::unique_ptr<TESKEditor> editor;
};

TEST_F(StandaloneAudioExportTest, WholeSongWithItsDecayInTheChosenFormat)
{
    editor->Preferences().audio_export_decay_seconds = 2.0f;
    editor->Exports().AudioExportFormat() = 18;
    const std::string path = scratch / "Mix.aiff";
    Choose(path);
    const ExportedFile file = ReadExported(path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    EXPECT_EQ(file.info.channels, 2);
    EXPECT_EQ(file.info.samplerate, kExportRate);
    const double seconds = static_cast<double>(file.info.frames) / kExportRate;
    // Eight seconds of song and two of decay are 480000 frames at least; the upper bound leaves
    // 0.2 seconds, so the length must stay below 489600 frames.
    EXPECT_GE(seconds, kSongSeconds + 2.0);
    EXPECT_LT(seconds, kSongSeconds + 2.2);
    EXPECT_GT(file.rms, 0.005);

    // Skipping leaves the test at this point, so the libsndfile checks come first and count even
    // without sox.
    if (access("/usr/bin/soxi", X_OK) != 0) GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(Soxi("-t", path, scratch.Path()), "aiff");
    EXPECT_EQ(Soxi("-b", path, scratch.Path()), "24");
    EXPECT_EQ(Soxi("-r", path, scratch.Path()), "48000");
    EXPECT_NEAR(locale_free::ToDouble(Soxi("-D", path, scratch.Path()).c_str()), seconds, 0.01);
}

TEST_F(StandaloneAudioExportTest, IndividualTracksGiveOneSoundingFilePerTrack)
{
    editor->Preferences().audio_export_individual_tracks = 1;
    editor->Preferences().audio_export_decay_seconds = 1.0f;
    Choose(scratch / "Parts.wav");

    // Tracks 1, 2, 3 and 5 sound; the fourth is muted and gets no file, but keeps its number.
    std::set<std::string> names;
    // Collects the names in a set, as the folder is listed in no fixed order, and passes over
    // files that are not WAV.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        if (entry.path().extension() == ".wav") names.insert(entry.path().filename().string());
    // The number is the track's index plus one, so index 2 gives 03. The slash becomes a
    // three-byte character; the last hex escape ends at "L" because that is no hex digit.
    const std::string bass = "Parts_03_Bass\xE2\xA7\xB8Low.wav";
    EXPECT_EQ(names, (std::set<std::string>{"Parts_01_Piano.wav", "Parts_02_Strings.wav", bass,
                                            "Parts_05_Drums.wav"}));
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string path = scratch / name;
        const ExportedFile file = ReadExported(path);
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_GE(static_cast<double>(file.info.frames) / kExportRate, kSongSeconds + 1.0);
        EXPECT_GT(file.rms, 0.001) << "each file holds its own track's sound";
        // A plain condition instead of a skip, which would leave out the remaining files and the
        // checks after the loop.
        if (access("/usr/bin/soxi", X_OK) == 0)
        {
            EXPECT_EQ(Soxi("-c", path, scratch.Path()), "2");
        }
    }
    // The export must leave the song's mute flags as SetUp made them.
    EXPECT_EQ(Current()->GetTrack(3)->muted, 1);
    EXPECT_EQ(Current()->GetTrack(0)->muted, 0);

    // A second export keeps the files it finds: names it makes itself never replace one.
    const auto before = std::filesystem::last_write_time(scratch / bass);
    // The same path leads to the same track file names, so an unchanged write time shows that the
    // existing file was not written again.
    Choose(scratch / "Parts.wav");
    EXPECT_EQ(std::filesystem::last_write_time(scratch / bass), before);
}
} // namespace standalone_audio_export_test
