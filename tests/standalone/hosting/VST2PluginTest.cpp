// The VST2 host on our own tiny instrument, built on the same declarations and loaded through "main".
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/HostedRenderBuffers.h"
#include "standalone/hosting/VST2InstrumentFile.h"
#include "standalone/hosting/VST2Roster.h"

#include "framework/PApplication.h"
#include "library/InstrumentDB.h"
#include "playback/InstrumentCategoryGuess.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/plugins/TestVST2Log.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vst2_plugin_test
{

namespace
{

TestVST2Log* VST2Log()
{
    void* handle = ::dlopen(VQ_TEST_VST2, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<TestVST2Log* (*)()>(::dlsym(handle, "VQTestVST2Log"));
    ::dlclose(handle);
    return function != nullptr ? function() : nullptr;
}

class VST2Host : public ::testing::Test
{
protected:
    void Load(const char* mode = "")
    {
        modeEnv.reset();
        modeEnv = std::make_unique<ScopedEnv>("VQ_TEST_VST2_MODE", std::string(mode));
        plugin = std::make_unique<VST2Plugin>(VQ_TEST_VST2, false);
        log = VST2Log();
    }
    void Render(int64_t start, int32_t frames = 512)
    {
        left.assign(static_cast<size_t>(frames), 0.0f);
        right.assign(static_cast<size_t>(frames), 0.0f);
        plugin->BlockEvents().SetBaseTime(start);
        plugin->RenderBlock(*buffers, start, frames, left.data(), right.data(), nullptr);
        plugin->BlockEvents().RemoveAll();
    }

    std::unique_ptr<ScopedEnv> modeEnv;
    std::unique_ptr<VST2Plugin> plugin;
    TestVST2Log* log = nullptr;
    std::unique_ptr<HostedRenderBuffers> buffers = std::make_unique<HostedRenderBuffers>();
    std::vector<float> left;
    std::vector<float> right;
};

TEST_F(VST2Host, LoadsThroughMainAndDescribesItself)
{
    Load();
    ASSERT_EQ(plugin->GetStatus(), 0);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(plugin->IsInstrument());
    EXPECT_TRUE(plugin->UsesChunks());
    EXPECT_EQ(plugin->GetName(), "VQ Test VST2");
    EXPECT_EQ(plugin->GetVendor(), "Velquor Tests");
    EXPECT_EQ(plugin->GetProduct(), "Test Product");
    EXPECT_EQ(plugin->GetVstVersion(), 2400);
    EXPECT_STREQ(plugin->GetFileName().String(), "vq_test_vst2.so");
    EXPECT_EQ(log->mains, 0) << "opened, then switched off";
    EXPECT_EQ(log->hostTempo, 120.0) << "no provider yet: 120 BPM";
    EXPECT_EQ(log->hostFlags, 0x2600);

    char name[64];
    for (int32_t i = 0; i < 3; ++i)
    {
        plugin->GetProgramNameIndexed(i, name, sizeof name);
        EXPECT_EQ(std::string(name), "Prog " + std::to_string(i));
    }
    // Reading the names by index leaves the plug-in on its first program.
    EXPECT_EQ(plugin->GetProgram(name, sizeof name), 0);
    EXPECT_STREQ(name, "Prog 0");

    const int32_t closes = log->closes;
    plugin.reset();
    EXPECT_EQ(VST2Log(), nullptr) << "closed and unloaded";
    (void)closes;
}

TEST_F(VST2Host, NotesInSoundOutAndAnAllNotesOffReleasesThemAll)
{
    Load();
    plugin->Start(44100, 512);
    EXPECT_EQ(log->sampleRate, 44100.0f);
    EXPECT_EQ(log->blockSize, 512);
    EXPECT_EQ(log->mains, 1);
    for (uint8_t note : {uint8_t(60), uint8_t(60), uint8_t(64)})
        plugin->TimedEvents().Insert({0, 3, note, 127, 0, 0, 600});
    Render(0);
    EXPECT_EQ(left[5], 0.0f) << "due in the next block";
    Render(512);
    EXPECT_EQ(left[87], 0.0f) << "silent until the notes' frame";
    EXPECT_FLOAT_EQ(left[88], 0.5f);
    EXPECT_FLOAT_EQ(right[200], 0.5f);
    EXPECT_EQ(log->lastDelta[0], 600 - 512);
    EXPECT_EQ(plugin->HeldNotes(3, 60), 2);

    const int32_t before = log->events;
    plugin->BlockEvents().SetBaseTime(1024);
    plugin->BlockEvents().Insert({0xB0, 3, 123, 0, 0, 0, 1030});
    left.assign(512, 0.0f);
    right.assign(512, 0.0f);
    plugin->RenderBlock(*buffers, 1024, 512, left.data(), right.data(), nullptr);
    // From a block, the controller becomes the note-offs of what is held.
    ASSERT_EQ(log->events - before, 3);
    for (int32_t i = before; i < log->events; ++i)
        EXPECT_EQ(log->lastStatus[i % 256][0], 0x83);
    EXPECT_EQ(plugin->HeldNotes(3, 60), 0);
    EXPECT_EQ(plugin->HeldNotes(3, 64), 0);
    Render(1536);
    EXPECT_EQ(left[0], 0.0f);

    plugin->SetOutputGain(2.0f);
    plugin->TimedEvents().Insert({0, 0, 70, 127, 0, 0, 0});
    Render(2048);
    EXPECT_FLOAT_EQ(left[1], 1.0f);
    EXPECT_EQ(log->lastDelta[(log->events - 1) % 256], 0);
}

// The host hands the timed list's events over before the block list's: the instrument's level changes at
// each note event's frame all the same, in the order of their frames.
TEST_F(VST2Host, TheLevelChangesAtEachNoteEventsFrameInTheOrderOfTheFrames)
{
    Load();
    plugin->Start(44100, 512);
    plugin->TimedEvents().Insert({0, 0, 60, 64, 0, 0, 300});
    plugin->BlockEvents().Insert({0, 0, 62, 127, 0, 0, 100});
    plugin->BlockEvents().Insert({1, 0, 62, 0, 0, 0, 200});
    const int32_t before = log->events;
    Render(0);
    ASSERT_EQ(log->events - before, 3);
    EXPECT_EQ(log->lastDelta[before % 256], 300) << "the timed list's event came first";
    const float later = 64.0f / 127.0f * 0.5f;
    const struct
    {
        size_t from, to;
        float level;
    } spans[] = {{0, 100, 0.0f}, {100, 200, 0.5f}, {200, 300, 0.0f}, {300, 512, later}};
    for (const auto& span : spans)
        for (size_t i = span.from; i < span.to; ++i)
            ASSERT_FLOAT_EQ(left[i], span.level) << "frame " << i;
}

TEST_F(VST2Host, TheSameChunkIsAppliedOnceUnlessThePluginChangedSince)
{
    Load();
    const void* data = nullptr;
    int32_t size = 0;
    plugin->GetState(&data, &size);
    ASSERT_EQ(size, 16);
    std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    chunk[4] = 99;
    plugin->SetState(chunk.data(), size);
    plugin->SetState(chunk.data(), size);
    EXPECT_EQ(log->setChunks, 1);
    // The plug-in says it changed: the stored chunk must go in again.
    vst2::Effect* effect = plugin->Effect();
    VST2Plugin::HostCallback(effect, vst2::host_op::kUpdateDisplay, 0, 0, nullptr, 0);
    plugin->SetState(chunk.data(), size);
    EXPECT_EQ(log->setChunks, 2);
    plugin->GetState(&data, &size);
    EXPECT_EQ(static_cast<const uint8_t*>(data)[4], 99);

    EXPECT_EQ(VST2Plugin::StateChecksum("\x01\x02\x03\x04\x05", 5), 0x01020304u + 0x05000000u);
}

// A program the plug-in switches to itself (its own editor) becomes the host's current one, is answered as a
// change at the end of an edit and is told once, with the editor's cookie, to the roster's listener.
TEST_F(VST2Host, AProgramThePluginSwitchesToItselfIsToldOnceWithTheEditorsCookie)
{
    Load();
    std::vector<std::pair<VST2Plugin*, void*>> told;
    VST2Roster::Get()->SetProgramListener([&told](VST2Plugin* changed, void* cookie)
                                          { told.emplace_back(changed, cookie); });
    int cookie = 0;
    plugin->SetEditorCookie(&cookie);
    void* handle = ::dlopen(VQ_TEST_VST2, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto pick = reinterpret_cast<TestVST2PickProgramFunction>(::dlsym(handle, "VQTestVST2PickProgram"));
    ::dlclose(handle);
    ASSERT_NE(pick, nullptr);

    EXPECT_EQ(pick(0), 1) << "the display answer";
    EXPECT_TRUE(told.empty()) << "the program we set is no change";
    pick(2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, plugin.get());
    EXPECT_EQ(told[0].second, &cookie);
    EXPECT_EQ(plugin->CurrentProgram(), 2);
    pick(2);
    EXPECT_EQ(told.size(), 1u) << "told once";

    // The end of an edit answers whether the program changed since the host last knew it.
    vst2::Effect* effect = plugin->Effect();
    EXPECT_EQ(VST2Plugin::HostCallback(effect, vst2::host_op::kEndEdit, 0, 0, nullptr, 0), 0);
    static_cast<void>(effect->dispatcher(effect, vst2::op::kSetProgram, 0, 1, nullptr, 0));
    EXPECT_EQ(VST2Plugin::HostCallback(effect, vst2::host_op::kEndEdit, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(plugin->CurrentProgram(), 1);
    // A restart sets the program the plug-in chose, not the one it had before.
    plugin->Start(44100, 256);
    EXPECT_EQ(plugin->GetProgram(), 1);
    VST2Roster::Get()->SetProgramListener({});
}

TEST_F(VST2Host, WithoutChunksTheStateIsItsNamedParameters)
{
    Load("params");
    ASSERT_FALSE(plugin->UsesChunks());
    const void* data = nullptr;
    int32_t size = 0;
    plugin->GetState(&data, &size);
    ASSERT_EQ(size, 3 * 40) << "one record per parameter and one for the program";
    std::vector<uint8_t> state(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    float value = 0;
    std::memcpy(&value, state.data() + 40, sizeof value);
    EXPECT_EQ(value, 0.75f);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + 44), "Resonance");
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + 84), "Prog 0");

    // Records are matched by name, wherever they stand; an unknown name is skipped.
    std::vector<uint8_t> swapped(state);
    std::memcpy(swapped.data(), state.data() + 40, 40);
    std::memcpy(swapped.data() + 40, state.data(), 40);
    const float cutoff = 0.5f;
    std::memcpy(swapped.data() + 40, &cutoff, sizeof cutoff);
    std::strcpy(reinterpret_cast<char*>(swapped.data() + 84), "Mine");
    plugin->SetState(swapped.data(), size);
    plugin->GetState(&data, &size);
    std::memcpy(&value, static_cast<const uint8_t*>(data), sizeof value);
    EXPECT_EQ(value, 0.5f);
    std::memcpy(&value, static_cast<const uint8_t*>(data) + 40, sizeof value);
    EXPECT_EQ(value, 0.75f);
    EXPECT_STREQ(log->programName, "Mine");
}

TEST_F(VST2Host, LoadFailuresHaveTheirCodes)
{
    Load("throw-open");
    EXPECT_EQ(plugin->GetStatus(), -2) << "a throw in effOpen";
    plugin.reset();
    EXPECT_NE(VST2Log(), nullptr) << "its library stays loaded";

    ScratchFolder scratch;
    const std::string text = scratch / "not-a-library.so";
    std::ofstream(text) << "plain text";
    VST2Plugin notLoaded(text.c_str(), false);
    EXPECT_EQ(notLoaded.GetStatus(), -5);
    EXPECT_FALSE(notLoaded.GetErrorText().empty());
    VST2Plugin noEntry(
        (std::string(VQ_TEST_SYNTH_BUNDLE) + "/Contents/x86_64-linux/VQ Test Synth.so").c_str(), false);
    EXPECT_EQ(noEntry.GetStatus(), -6);
    EXPECT_EQ(VST2Roster::LoadFailureText("x.so", -6),
              "Plug-in \"x.so\" entry point not found.\nNo VST instrument or wrong architecture.");
}

TEST_F(VST2Host, FourOutputsMixOnlyTheFirstTwo)
{
    Load("four");
    ASSERT_EQ(plugin->NumOutputs(), 4);
    plugin->Start(48000, 256);
    plugin->TimedEvents().Insert({0, 0, 60, 127, 0, 0, 0});
    Render(0, 256);
    EXPECT_FLOAT_EQ(left[10], 0.5f);
    EXPECT_FLOAT_EQ(right[10], 0.5f);
    EXPECT_FLOAT_EQ(HostedDiscardOutput()[10], 0.5f) << "the others go to the discard buffer";
}

// The definition file lists every program: named defaults for placeholders, apostrophes for quotes, and the
// MIDI program list with its banks when the plug-in has one.
TEST_F(VST2Host, TheDefinitionFileListsEveryProgram)
{
    const std::string path = "/plugins/Test.so";
    const std::string head =
        "#Instruments generated from VSTi plugin \"/plugins/Test.so\" programs:\r\n"
        "#format: vstiplugin=\"name.dll\";\r\n"
        "vstiplugin=\"/plugins/Test.so\"; create_new_instance=1; preset_selection=0; sort=0; "
        "group=0;\r\n"
        "#format: name=<name>; kind=<MIDI|VSTI|SF2>; _program=<prg>; category=<cat>; "
        "function=<fn>; \r\n";
    auto line = [&](const std::string& name, int program, const char* category, int function)
    {
        return "name=\"" + name + "\"; _file=\"" + path +
               "\"; kind=VSTI; _program=" + std::to_string(program) + "; category=\"" + category +
               "\"; function=" + std::to_string(function) + ";\r\n";
    };

    Load("empties");
    std::vector<std::string> progress;
    std::string text =
        FormatVSTiInstrumentFile(path, *plugin, false, [&](const std::string& t) { progress.push_back(t); });
    std::string expected = head;
    for (int i = 0; i < 128; ++i)
        expected += line("Preset #" + std::to_string(i), i, "", 0);
    EXPECT_EQ(text, expected);
    ASSERT_EQ(progress.size(), 128u);
    EXPECT_EQ(progress[127], "Test.so (128/128) Preset #127");

    Load("none");
    EXPECT_EQ(FormatVSTiInstrumentFile(path, *plugin, false, nullptr), head + line("Default", 0, "", 0));

    Load("named");
    text = FormatVSTiInstrumentFile(path, *plugin, false, nullptr);
    const InstrumentGuess piano = GuessInstrumentCategory("Grand 'Concert' Piano");
    const InstrumentGuess strings = GuessInstrumentCategory("Warm Strings");
    EXPECT_EQ(piano.category, "Piano");
    EXPECT_NE(text.find(line("Grand 'Concert' Piano", 0, "Piano", piano.function)), std::string::npos)
        << text;
    EXPECT_NE(text.find(line("Preset #1", 1, "", 0)), std::string::npos) << "blanks and dashes are no name";
    EXPECT_NE(text.find("name=\"Warm Strings\"; _file=\"" + path + "\"; kind=VSTI; _program=2; category=\"" +
                        strings.category + "\""),
              std::string::npos);

    Load("midinames");
    ASSERT_TRUE(plugin->HasMidiProgramNames());
    text = FormatVSTiInstrumentFile(path, *plugin, true, nullptr);
    EXPECT_NE(text.find("create_new_instance=0;"), std::string::npos);
    for (const char* wanted :
         {"name=\"Bright\"; _file=\"/plugins/Test.so\"; kind=VSTI; _program=10; _midibankmsb=1; "
          "_midibanklsb=2; "
          "category=\"\"; function=0; \r\n",
          "name=\"Program #1\"; _file=\"/plugins/Test.so\"; kind=VSTI; _program=11; _midibankmsb=1; "
          "_midibanklsb=2; category=\"\"; function=0; \r\n",
          "name=\"Dark\"; _file=\"/plugins/Test.so\"; kind=VSTI; _program=12;"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted;

    // A path that would end a record early is refused.
    EXPECT_EQ(FormatVSTiInstrumentFile("/plugins/a\";b.so", *plugin, false, nullptr), "");
}

TEST_F(VST2Host, ADefinitionFileBesideTheLibraryIsReplacedOnlyWhenAsked)
{
    ScratchFolder scratch;
    const std::string library = scratch / "Test.so";
    ASSERT_EQ(::symlink(VQ_TEST_VST2, library.c_str()), 0);
    Load("named");
    // Without a file beside it and without an instrument database there is nowhere to write.
    EXPECT_FALSE(WriteVSTiInstrumentFile(library, *plugin, false, nullptr, true));
    std::ofstream(library + ".vqINST") << "mine";
    EXPECT_FALSE(WriteVSTiInstrumentFile(library, *plugin, false, nullptr, false));
    std::ifstream kept(library + ".vqINST");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
    EXPECT_TRUE(WriteVSTiInstrumentFile(library, *plugin, false, nullptr, true));
    std::ifstream written(library + ".vqINST");
    const std::string text(std::istreambuf_iterator<char>(written), {});
    EXPECT_EQ(text.rfind("#Instruments generated from VSTi plugin", 0), 0u);
    EXPECT_NE(text.find("_program=2;"), std::string::npos);
}

// The scan's definition file, read by the instrument database of the program that hosts plug-ins: every
// program of the plug-in becomes a VST instrument preset that plays its library.
TEST_F(VST2Host, TheDatabaseListsEveryProgramOfAWrittenDefinitionFile)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    InstrumentDB::SetReadsHostedPresets(true);
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    InstrumentDB database(folder.c_str());
    // One library per mode of the test plug-in, each with its file written beside it.
    for (const char* mode : {"empties", "midinames"})
    {
        const std::string library = scratch / (std::string(mode) + ".so");
        ASSERT_EQ(::symlink(VQ_TEST_VST2, library.c_str()), 0);
        std::ofstream(library + ".vqINST") << "";
        Load(mode);
        ASSERT_TRUE(WriteVSTiInstrumentFile(library, *plugin, false, nullptr, true));
        database.LoadListFile(scratch.Path().c_str(), (library + ".vqINST").c_str(), 0);
    }
    auto count = [&](const char* file)
    {
        int32_t n = 0;
        while (database.FindInstrumentNext(file, n) != nullptr)
            ++n;
        return n;
    };
    EXPECT_EQ(count("empties.so"), 128);
    const Instrument* last = database.FindInstrument(nullptr, "Preset #127");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind, InstrumentKind::kVSTInstrument);
    EXPECT_EQ(last->file, PString((scratch / "empties.so").c_str()));
    EXPECT_EQ(last->fileName, PString("empties.so"));
    EXPECT_EQ(last->program, 127);
    EXPECT_FALSE(last->bankGiven);

    EXPECT_GE(count("midinames.so"), 3);
    const Instrument* bright = database.FindInstrument(nullptr, "Bright");
    ASSERT_NE(bright, nullptr);
    EXPECT_EQ(bright->program, 10);
    EXPECT_EQ(bright->bankMSB, 1);
    EXPECT_EQ(bright->bankLSB, 2);
    EXPECT_TRUE(bright->bankGiven);
    EXPECT_NE(database.FindInstrument(nullptr, "Dark"), nullptr) << "read past the first program";
}
} // namespace
} // namespace vst2_plugin_test
