// Our own host loads the bundle by path, as a real host does, and drives the plug-in through the VST3
// interfaces only: the factory and its class, the buses, the single-instance rule, the state stream before
// the editor exists, the unload and reload of the module, and the process's current directory around every
// call.
#include "tests/plugin/VST3TestHost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include "framework/PApplication.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plugin_bundle_test
{

namespace
{
using namespace vst3_test_host;

std::string CurrentDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string();
}

int32_t CountThreads()
{
    int32_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

std::string Narrow(const char16* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

std::vector<uint8_t> Int32Bytes(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return bytes;
}

constexpr int32_t kVQ50 = 0x56513530; // 'VQ50'
constexpr int32_t kVelQ = 0x56656C51; // 'VelQ'

// Every call into the plug-in runs with the host's current directory left as it was.
class CwdGuard
{
public:
    CwdGuard() : fBefore(CurrentDirectory()) {}
    ~CwdGuard() { EXPECT_EQ(CurrentDirectory(), fBefore) << "a plug-in call changed the current directory"; }

private:
    std::string fBefore;
};

class PluginBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        std::string error;
        CwdGuard guard;
        module = VST3::Hosting::Module::create(BundlePath(), error);
        ASSERT_TRUE(module) << error;
    }
    void TearDown() override
    {
        CwdGuard guard;
        module.reset();
    }

    Instance Make()
    {
        CwdGuard guard;
        return Create(*module, &host);
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    // The SDK's host application counts no references: it lives as long as the fixture.
    NamedHost host{"Test Host"};
    VST3::Hosting::Module::Ptr module;
};

TEST_F(PluginBundle, FactoryAndClassCarryTheIdentityHostsScan)
{
    const VST3::Hosting::PluginFactory& factory = module->getFactory();
    PFactoryInfo info = factory.info().get();
    EXPECT_STREQ(info.vendor, "Sorvanel");
    EXPECT_EQ(info.flags, 0x10);

    const auto classes = factory.classInfos();
    ASSERT_EQ(classes.size(), 1u);
    const VST3::Hosting::ClassInfo& cls = classes[0];
    const std::array<uint8_t, 16> cid = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                         'S',  'o',  'r',  'v',  'V',  'Q',  '6',  '0'};
    EXPECT_EQ(std::memcmp(cls.ID().data(), cid.data(), 16), 0);
    EXPECT_EQ(cls.cardinality(), 0x7FFFFFFF);
    EXPECT_EQ(cls.category(), "Audio Module Class");
    EXPECT_EQ(cls.name(), "Velquor 6");
    EXPECT_EQ(cls.classFlags(), 2u);
    EXPECT_EQ(cls.subCategoriesString(), "Instrument|Synth");
    EXPECT_EQ(cls.version(), "6.2.0");
    EXPECT_EQ(cls.sdkVersion(), "VST 3.7.8");
    EXPECT_EQ(cls.vendor(), "Sorvanel"); // empty in the class: the factory's applies

    // A second call hands out the same factory with one more reference.
    void* library =
        dlopen((BundlePath() + "/Contents/x86_64-linux/Velquor 6.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    using GetFactory = IPluginFactory* (*)();
    auto get = reinterpret_cast<GetFactory>(dlsym(library, "GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    IPluginFactory* first = get();
    IPluginFactory* second = get();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->countClasses(), 1);
    first->release();
    second->release();
    dlclose(library);
}

TEST_F(PluginBundle, DeclaresOneStereoOutputMidiInputAndSixteenMidiOutputs)
{
    Instance plugin = Make();
    ASSERT_TRUE(plugin.Ok());
    IComponent& component = *plugin.component;
    ASSERT_EQ(component.getBusCount(kAudio, kInput), 0);
    ASSERT_EQ(component.getBusCount(kAudio, kOutput), 1);
    ASSERT_EQ(component.getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(component.getBusCount(kEvent, kOutput), 16);

    struct bus_row
    {
        MediaType media;
        BusDirection direction;
        int32 index;
        const char* name;
        int32 channels;
    };
    std::vector<bus_row> rows = {{kAudio, kOutput, 0, "Output", 2}, {kEvent, kInput, 0, "MIDI Input", 16}};
    const std::vector<std::string> outNames = {
        "MIDI Out 1 (1-16)",     "MIDI Out 2 (17-32)",    "MIDI Out 3 (33-48)",    "MIDI Out 4 (49-64)",
        "MIDI Out 5 (65-80)",    "MIDI Out 6 (81-96)",    "MIDI Out 7 (97-112)",   "MIDI Out 8 (113-128)",
        "MIDI Out 9 (129-144)",  "MIDI Out 10 (145-160)", "MIDI Out 11 (161-176)", "MIDI Out 12 (177-192)",
        "MIDI Out 13 (193-208)", "MIDI Out 14 (209-224)", "MIDI Out 15 (225-240)", "MIDI Out 16 (241-256)"};
    for (int32 i = 0; i < 16; ++i)
        rows.push_back({kEvent, kOutput, i, outNames[static_cast<size_t>(i)].c_str(), 16});
    for (const bus_row& row : rows)
    {
        SCOPED_TRACE(row.name);
        BusInfo info{};
        ASSERT_EQ(component.getBusInfo(row.media, row.direction, row.index, info), kResultTrue);
        EXPECT_EQ(Narrow(info.name), row.name);
        EXPECT_EQ(info.channelCount, row.channels);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags & BusInfo::kDefaultActive, BusInfo::kDefaultActive);
    }
    // Only 32-bit samples.
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample64), kResultFalse);
    Terminate(plugin);
}

TEST_F(PluginBundle, AMidiMappingOnMidiInputCoversSixteenChannelsOfControllersPressureAndBend)
{
    Instance plugin = Make();
    ASSERT_TRUE(plugin.Ok());
    FUnknownPtr<IMidiMapping> mapping(plugin.component);
    ASSERT_TRUE(mapping);
    std::vector<ParamID> seen;
    for (int16 channel : {int16(0), int16(15)})
        for (CtrlNumber controller :
             {CtrlNumber(0), CtrlNumber(127), CtrlNumber(kAfterTouch), CtrlNumber(kPitchBend)})
        {
            ParamID id = 0;
            ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, controller, id), kResultTrue);
            seen.push_back(id);
        }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "two controllers share a parameter";
    ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 7, id), kResultFalse) << "only the first input bus";
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, 7, id), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, kCtrlProgramChange, id), kResultFalse);
    Terminate(plugin);
}

TEST_F(PluginBundle, ASecondInstanceStaysInertEvenAfterTheFirstIsGone)
{
    Instance first = Make();
    Instance second = Make();
    ASSERT_TRUE(first.Ok());
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(StartProcessing(second, 256));

    // Nothing restored, nothing saved.
    EXPECT_TRUE(GetState(second).empty());

    Terminate(first);
    Block block(256, 0.5f);
    block.SetTransport(true, 0, 0);
    Event noteOn{};
    noteOn.type = Event::kNoteOnEvent;
    noteOn.noteOn.pitch = 60;
    noteOn.noteOn.velocity = 0.8f;
    block.inputEvents.addEvent(noteOn);
    {
        CwdGuard guard;
        EXPECT_EQ(second.processor->process(block.data), kResultOk);
    }
    // Its outputs are left as the host gave them, and it sends nothing.
    EXPECT_EQ(block.left.front(), 0.5f);
    EXPECT_EQ(block.right.back(), 0.5f);
    EXPECT_EQ(block.outputEvents.getEventCount(), 0);
    StopProcessing(second);
    Terminate(second);
}

// A project reopened while another instance lives restores its song into an inert instance: the host's next
// save must write that song again, not an empty state over it.
TEST_F(PluginBundle, ASecondInstanceGivesBackTheChunkItWasGivenByteForByte)
{
    Instance first = Make();
    Instance second = Make();
    ASSERT_TRUE(first.Ok());
    ASSERT_TRUE(second.Ok());

    // Larger than one piece of the host's stream, and with every byte value.
    std::vector<uint8_t> state(200000);
    for (size_t i = 0; i < state.size(); ++i)
        state[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::vector<uint8_t> chunk = Int32Bytes({kVQ50, 800, 500, 1, 2, static_cast<int32_t>(state.size())});
    chunk.insert(chunk.end(), state.begin(), state.end());
    {
        CwdGuard guard;
        EXPECT_EQ(SetState(second, chunk), kResultOk);
        EXPECT_EQ(GetState(second), chunk);
    }

    // What is not a chunk of ours is refused and leaves the kept one.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{}, Int32Bytes({0x12345678, 1, 2, 3, 4, 0}),
                                            Int32Bytes({kVQ50, 1, 2, 3, 4, 99})})
    {
        EXPECT_EQ(SetState(second, bad), kResultFalse);
        EXPECT_EQ(GetState(second), chunk);
    }

    // The older form comes back in the older form, unchanged; the first instance's own chunk as it saved it.
    std::vector<uint8_t> older = Int32Bytes({kVelQ, 3});
    older.insert(older.end(), {7, 8, 9});
    EXPECT_EQ(SetState(second, older), kResultOk);
    EXPECT_EQ(GetState(second), older);
    const std::vector<uint8_t> fromFirst = GetState(first);
    EXPECT_EQ(SetState(second, fromFirst), kResultOk);
    EXPECT_EQ(GetState(second), fromFirst);

    // It stays so once the first is gone: the rule holds for the object's whole life.
    Terminate(first);
    EXPECT_EQ(GetState(second), fromFirst);
    Terminate(second);
}

TEST_F(PluginBundle, UntilTheEditorExistsTheHostGetsItsOwnStateBackByteForByte)
{
    Instance plugin = Make();
    ASSERT_TRUE(plugin.Ok());
    // Never opened: an empty state.
    tresult result = kResultFalse;
    EXPECT_EQ(GetState(plugin, &result), Int32Bytes({kVQ50, 1260, 600, 30, 30, 0}));
    EXPECT_EQ(result, kResultOk);

    std::vector<uint8_t> chunk = Int32Bytes({kVQ50, 900, 700, 12, 34, 5});
    const std::vector<uint8_t> stateBytes = {'n', 'o', 't', 'a', 's'};
    chunk.insert(chunk.end(), stateBytes.begin(), stateBytes.end());
    {
        CwdGuard guard;
        EXPECT_EQ(SetState(plugin, chunk), kResultOk);
        EXPECT_EQ(GetState(plugin), chunk);
    }

    // The older form keeps the geometry and replaces the bytes.
    std::vector<uint8_t> older = Int32Bytes({kVelQ, 3});
    older.insert(older.end(), {7, 8, 9});
    EXPECT_EQ(SetState(plugin, older), kResultOk);
    std::vector<uint8_t> expected = Int32Bytes({kVQ50, 900, 700, 12, 34, 3});
    expected.insert(expected.end(), {7, 8, 9});
    EXPECT_EQ(GetState(plugin), expected);
    Terminate(plugin);
}

TEST_F(PluginBundle, HostileChunksAreRefusedAndLeaveTheStoredStateAlone)
{
    Instance plugin = Make();
    ASSERT_TRUE(plugin.Ok());
    std::vector<uint8_t> kept = Int32Bytes({kVQ50, 1000, 640, 5, 6, 2});
    kept.insert(kept.end(), {42, 43});
    ASSERT_EQ(SetState(plugin, kept), kResultOk);

    struct chunk_row
    {
        const char* label;
        std::vector<uint8_t> bytes;
        tresult result;
        // The geometry the next save writes (a 'VQ50' chunk's fields are taken even when the state is not).
        std::vector<int32_t> geometry;
    };
    std::vector<uint8_t> truncated = Int32Bytes({kVQ50, 1000, 640, 5, 6, 100});
    truncated.insert(truncated.end(), {1, 2, 3});
    const std::vector<chunk_row> rows = {
        {"empty", {}, kResultFalse, {1000, 640, 5, 6}},
        {"foreign magic", Int32Bytes({0x12345678, 1, 2, 3, 4, 0}), kResultFalse, {1000, 640, 5, 6}},
        {"negative length", Int32Bytes({kVQ50, 1000, 640, 5, 6, -4}), kResultFalse, {1000, 640, 5, 6}},
        {"huge length", Int32Bytes({kVQ50, 1000, 640, 5, 6, 0x7FFFFFF0}), kResultFalse, {1000, 640, 5, 6}},
        {"truncated state", truncated, kResultFalse, {1000, 640, 5, 6}},
        {"older magic, negative length", Int32Bytes({kVelQ, -1}), kResultFalse, {1000, 640, 5, 6}},
        // Only the magic: the geometry takes its defaults (the width and height then within their limits).
        {"bare VQ50", Int32Bytes({kVQ50}), kResultFalse, {630, 400, 0, 0}},
        // A geometry no screen holds is clamped.
        {"giant window", Int32Bytes({kVQ50, 50000, -7, 1, 1, 0}), kResultOk, {10000, 300, 1, 1}},
    };
    for (const chunk_row& row : rows)
    {
        SCOPED_TRACE(row.label);
        CwdGuard guard;
        EXPECT_EQ(SetState(plugin, row.bytes), row.result);
        std::vector<uint8_t> expected =
            Int32Bytes({kVQ50, row.geometry[0], row.geometry[1], row.geometry[2], row.geometry[3], 2});
        expected.insert(expected.end(), {42, 43});
        EXPECT_EQ(GetState(plugin), expected);
    }
    Terminate(plugin);
}

TEST_F(PluginBundle, WithoutADataFolderThePluginStaysInertAndTheHostLivesOn)
{
    // The data root lies under a plain file: no data folder can be found or made.
    WriteTextFile(scratch / "file", "x");
    ScopedEnv noRoot{"VELQUOR_DATA_ROOT", scratch / "file/root"};
    const std::string cwd = CurrentDirectory();
    Instance plugin = Make();
    ASSERT_TRUE(plugin.Ok());
    IPtr<IPlugView> view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kResultTrue);
    ASSERT_TRUE(StartProcessing(plugin, 128));
    Block block(128, 0.25f);
    block.SetTransport(true, 0, 0);
    EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
    EXPECT_EQ(block.outputEvents.getEventCount(), 0);
    StopProcessing(plugin);
    view->removed();
    view = nullptr;
    Terminate(plugin);
    EXPECT_EQ(CurrentDirectory(), cwd);
}

TEST_F(PluginBundle, BiggerFontsGiveABiggerFirstWindow)
{
    struct row
    {
        int32_t fontSizeDelta;
        int32_t width;
        int32_t height;
    };
    for (const row& r : {row{0, 1260, 600}, row{3, 1512, 720}, row{7, 1890, 900}})
    {
        SCOPED_TRACE(r.fontSizeDelta);
        {
            // The settings file as the program writes it, in the data folder the plug-in will choose.
            PApplication writer("", false);
            writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
            writer.LoadSettings((scratch / "root/VelquorV6/Settings/settings").c_str());
            writer.Settings().SetInt32("font_size_delta", r.fontSizeDelta);
            ASSERT_EQ(writer.SaveSettings(true), 0);
        }
        Instance plugin = Make();
        ASSERT_TRUE(plugin.Ok());
        EXPECT_EQ(GetState(plugin), Int32Bytes({kVQ50, r.width, r.height, 30, 30, 0}));
        IPtr<IPlugView> view = owned(plugin.controller->createView(ViewType::kEditor));
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultTrue);
        EXPECT_EQ(size.getWidth(), r.width);
        EXPECT_EQ(size.getHeight(), r.height);
        view = nullptr;
        Terminate(plugin);
    }
}

TEST_F(PluginBundle, UnloadAndReloadInOneProcessLeaveNoThreadBehind)
{
    // The thread checker's runtime starts a thread of its own at the process's first thread start and keeps
    // it: one started and joined here counts it before, so that run alone the case compares the plug-in's
    // threads.
    std::thread([] {}).join();
    const int32_t threadsBefore = CountThreads();
    {
        Instance plugin = Make();
        ASSERT_TRUE(plugin.Ok());
        ASSERT_TRUE(StartProcessing(plugin, 512));
        Block block(512);
        block.SetTransport(false, 0, 0);
        EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
        StopProcessing(plugin);
        Terminate(plugin);
    }
    {
        CwdGuard guard;
        module.reset();
    }
    EXPECT_EQ(CountThreads(), threadsBefore);

    std::string error;
    module = VST3::Hosting::Module::create(BundlePath(), error);
    ASSERT_TRUE(module) << error;
    Instance again = Make();
    ASSERT_TRUE(again.Ok());
    // A fresh module: the new object is the first live one again, not an inert second.
    EXPECT_EQ(GetState(again).size(), 24u);
    Terminate(again);
    module.reset();
    EXPECT_EQ(CountThreads(), threadsBefore);
}

} // namespace
} // namespace plugin_bundle_test
