// The VST3 host on real modules: the tiny test instrument, whose log shows what reached it, and our own
// Velquor bundle.
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/HostedRenderBuffers.h"
#include "standalone/hosting/VST3DebugLog.h"
#include "standalone/hosting/VST3PluginInternal.h"
#include "standalone/hosting/VST3Roster.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace vst3_plugin_test
{

namespace
{
using namespace hosting_test;
using Steinberg::Vst::Event;
using Steinberg::Vst::ProcessContext;

// One started instance of the test instrument in a chosen mode, with room to render it.
class TestSynthHost : public ::testing::Test
{
protected:
    void Load(const char* mode = "")
    {
        modeEnv.reset();
        modeEnv = std::make_unique<ScopedEnv>("VQ_TEST_SYNTH_MODE", std::string(mode));
        plugin = std::make_unique<VST3Plugin>(SynthBundle().c_str(), false);
        log = SynthLog();
        ASSERT_NE(log, nullptr);
    }
    void LoadAndStart(const char* mode = "")
    {
        Load(mode);
        ASSERT_EQ(plugin->GetStatus(), 0) << plugin->GetErrorText().String();
        plugin->Start(44100, 512);
        ASSERT_TRUE(plugin->IsRunning());
        ClearSynthLog();
    }
    void TearDown() override { plugin.reset(); }

    // Renders one block at start into fresh mix buffers.
    void Render(int64_t start, int32_t frames = 512, HostedEffectProcessor* effects = nullptr)
    {
        left.assign(static_cast<size_t>(frames), 0.0f);
        right.assign(static_cast<size_t>(frames), 0.0f);
        plugin->BlockEvents().SetBaseTime(start);
        plugin->RenderBlock(*buffers, start, frames, left.data(), right.data(), effects);
        plugin->BlockEvents().RemoveAll();
    }
    void Timed(int64_t time, uint8_t kind, uint8_t channel, uint8_t data1, uint8_t data2)
    {
        ASSERT_TRUE(plugin->TimedEvents().Insert({kind, channel, data1, data2, 0, 0, time}));
    }
    void InBlock(int64_t time, uint8_t kind, uint8_t channel, uint8_t data1, uint8_t data2)
    {
        ASSERT_TRUE(plugin->BlockEvents().Insert({kind, channel, data1, data2, 0, 0, time}));
    }
    void Send(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2, int64_t offset = 0)
    {
        VST3MIDIEvent event;
        event.status = status;
        event.channel = channel;
        event.data1 = data1;
        event.data2 = data2;
        event.sampleOffset = offset;
        plugin->SendEvents(&event, 1);
    }
    void ProcessBlock(int32_t frames = 512)
    {
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        std::array<float*, HostedRenderBuffers::kMaxChannels> outputs{l.data(), r.data()};
        std::array<float*, HostedRenderBuffers::kMaxChannels> inputs{};
        plugin->Process(inputs.data(), outputs.data(), frames);
    }

    std::unique_ptr<ScopedEnv> modeEnv;
    std::unique_ptr<VST3Plugin> plugin;
    test_synth::Log* log = nullptr;
    std::unique_ptr<HostedRenderBuffers> buffers = std::make_unique<HostedRenderBuffers>();
    std::vector<float> left;
    std::vector<float> right;
};

TEST_F(TestSynthHost, ANoteInSoundsOutUntilItsNoteOffAtTheOutputGain)
{
    LoadAndStart();
    EXPECT_TRUE(plugin->IsInstrument());
    EXPECT_FALSE(plugin->IsEffect());
    EXPECT_STREQ(plugin->GetName(), "VQ Test Synth");
    EXPECT_STREQ(plugin->GetVendor(), "Velquor Tests");
    EXPECT_STREQ(plugin->GetFileName().String(), "VQ Test Synth.vst3");

    Render(0);
    EXPECT_EQ(left[100], 0.0f) << "silent before any note";
    Timed(600, 0, 0, 60, 127);
    Render(0);
    EXPECT_EQ(left[0], 0.0f) << "a timed event waits for its block";
    Render(512);
    ASSERT_EQ(log->eventCount, 1);
    EXPECT_EQ(log->events[0].offset, 600 - 512) << "a timed event keeps its frame in its block";
    EXPECT_EQ(left[87], 0.0f) << "silent until the note's frame";
    EXPECT_FLOAT_EQ(left[88], 0.5f);
    EXPECT_FLOAT_EQ(right[511], 0.5f);
    EXPECT_FLOAT_EQ(plugin->LeftPeak(), 0.5f);

    plugin->SetOutputGain(0.5f);
    Render(1024);
    EXPECT_FLOAT_EQ(left[10], 0.25f);
    ClearSynthLog();
    InBlock(1536 + 20, 1, 0, 60, 99);
    Render(1536);
    // The block list's note-off keeps its place in the block and goes without its velocity.
    ASSERT_EQ(log->eventCount, 1);
    EXPECT_EQ(log->events[0].type, Event::kNoteOffEvent);
    EXPECT_EQ(log->events[0].offset, 20);
    EXPECT_EQ(log->events[0].value, 0.0f);
    EXPECT_FLOAT_EQ(left[19], 0.25f);
    EXPECT_EQ(left[20], 0.0f) << "silent from the note-off's frame";
    Render(2048);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(plugin->HeldNotes(0, 60), 0);
}

// The host hands the timed list's events over before the block list's: the instrument's level changes at
// each note event's frame all the same, in the order of their frames.
TEST_F(TestSynthHost, TheLevelChangesAtEachNoteEventsFrameInTheOrderOfTheFrames)
{
    LoadAndStart();
    Timed(300, 0, 0, 60, 64);
    InBlock(100, 0, 0, 62, 127);
    InBlock(200, 1, 0, 62, 0);
    Render(0);
    ASSERT_EQ(log->eventCount, 3);
    EXPECT_EQ(log->events[0].offset, 300) << "the timed list's event came first";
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

TEST_F(TestSynthHost, MIDIBecomesNotesOrMappedParameters)
{
    LoadAndStart();
    struct Case
    {
        uint8_t status, channel, data1, data2;
        int32_t type = -1; // an event of this type, or none
        int32_t bus = 0, ch = 0, pitch = 0;
        float value = 0.0f;
        uint32_t parameter = 0; // a parameter point, or none
        double point = 0.0;
    };
    const Case cases[] = {
        {0x90, 0x00, 60, 127, Event::kNoteOnEvent, 0, 0, 60, 1.0f},
        {0x90, 0x02, 61, 0, Event::kNoteOnEvent, 0, 2, 61, 0.0f}, // velocity 0 stays a note-on
        {0x80, 0x05, 62, 64, Event::kNoteOffEvent, 0, 5, 62, 64 / 127.0f},
        {0xA0, 0x01, 63, 127, Event::kPolyPressureEvent, 0, 1, 63, 1.0f},
        {0x90, 0x13, 64, 127, Event::kNoteOnEvent, 1, 3, 64, 1.0f}, // the high nibble is the event bus
        {0x90, 0x93, 65, 127, Event::kNoteOnEvent, 9, 3, 65, 1.0f}, // notes go to any port
        {0xE0, 0x00, 0, 64, -1, 0, 0, 0, 0.0f, 1129, 8192.0 / 16383.0},
        {0xE0, 0x01, 127, 127, -1, 0, 0, 0, 0.0f, 2129, 1.0},
        {0xB0, 0x02, 7, 127, -1, 0, 0, 0, 0.0f, 3007, 1.0},
        {0xD0, 0x03, 64, 0, -1, 0, 0, 0, 0.0f, 4128, 64 / 127.0},
        {0xB0, 0x00, 64, 127}, // unmapped controller
        {0xB0, 0x07, 7, 127},  // unmapped channel
        {0xC0, 0x00, 5, 0},    // program change
        {0xB0, 0x10, 7, 127},  // a bus without a map
        {0xB0, 0x80, 7, 127},  // port 8 and above map nothing
        {0xF0, 0x00, 1, 2},    // system message
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << "status " << int(c.status) << " channel " << int(c.channel));
        ClearSynthLog();
        Send(c.status, c.channel, c.data1, c.data2, 7);
        ProcessBlock();
        if (c.type >= 0)
        {
            ASSERT_EQ(log->eventCount, 1);
            EXPECT_EQ(log->events[0].type, c.type);
            EXPECT_EQ(log->events[0].bus, c.bus);
            EXPECT_EQ(log->events[0].channel, c.ch);
            EXPECT_EQ(log->events[0].pitch, c.pitch);
            EXPECT_FLOAT_EQ(log->events[0].value, c.value);
            EXPECT_EQ(log->events[0].offset, 7);
        }
        else
            EXPECT_EQ(log->eventCount, 0);
        if (c.parameter != 0)
        {
            ASSERT_EQ(log->parameterCount, 1);
            EXPECT_EQ(log->parameters[0].id, c.parameter);
            EXPECT_DOUBLE_EQ(log->parameters[0].value, c.point);
            EXPECT_EQ(log->parameters[0].offset, 7);
        }
        else
            EXPECT_EQ(log->parameterCount, 0);
    }
}

TEST_F(TestSynthHost, AnAllNotesOffReleasesEveryHeldNoteOfItsChannelOnly)
{
    LoadAndStart();
    for (uint8_t channel : {uint8_t(3), uint8_t(0x13)})
    {
        Timed(0, 0, channel, 60, 100);
        Timed(0, 0, channel, 60, 100);
        Timed(0, 0, channel, 64, 100);
    }
    Timed(0, 0, 4, 60, 100);
    Render(0);
    EXPECT_EQ(plugin->HeldNotes(3, 60), 2);
    EXPECT_EQ(plugin->HeldNotes(0x13, 64), 1);
    ClearSynthLog();

    Timed(600, 0xB0, 3, 123, 0);
    InBlock(530, 0xB0, 0x13, 123, 0);
    Render(512);
    int offs60 = 0, offs64 = 0, onBus1 = 0;
    for (int i = 0; i < log->eventCount; ++i)
    {
        const test_synth::LoggedEvent& e = log->events[i];
        ASSERT_EQ(e.type, Event::kNoteOffEvent);
        ASSERT_EQ(e.channel, 3);
        offs60 += e.pitch == 60;
        offs64 += e.pitch == 64;
        onBus1 += e.bus == 1;
    }
    EXPECT_EQ(offs60, 4);
    EXPECT_EQ(offs64, 2);
    EXPECT_EQ(onBus1, 3) << "a further event bus's notes are released too";
    EXPECT_EQ(log->parameterCount, 0) << "the controller itself is never sent";
    EXPECT_EQ(plugin->HeldNotes(3, 60), 0);
    EXPECT_EQ(plugin->HeldNotes(0x13, 60), 0);
    EXPECT_EQ(plugin->HeldNotes(4, 60), 1) << "another channel keeps its note";
}

TEST_F(TestSynthHost, TheEventListHoldsAFullAllNotesOffExpansion)
{
    LoadAndStart();
    for (int i = 0; i < 600; ++i)
        Send(0x90, static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i % 128), 100);
    ProcessBlock();
    EXPECT_EQ(log->eventCount, VST3PluginInternal::kEventCapacity)
        << "the rest of one block's events are lost";
    ClearSynthLog();
    Send(0x90, 0, 1, 100);
    ProcessBlock();
    EXPECT_EQ(log->eventCount, 1) << "the next block starts empty";
}

TEST_F(TestSynthHost, TheProcessContextComesFromTheTimeInformationOrDefaults)
{
    LoadAndStart();
    ProcessBlock();
    EXPECT_EQ(log->contextState, uint32_t(ProcessContext::kPlaying | ProcessContext::kTempoValid |
                                          ProcessContext::kTimeSigValid));
    EXPECT_EQ(log->tempo, 120.0);
    EXPECT_EQ(log->sampleRate, 44100.0);
    EXPECT_EQ(log->projectTimeSamples, 0);
    EXPECT_EQ(log->timeSigNumerator, 4);
    EXPECT_EQ(log->timeSigDenominator, 4);

    plugin->SetTimeInfoProvider(
        [](PluginTimeInfo* info)
        {
            *info = PluginTimeInfo{};
            info->samplePos = 96000.7;
            info->sampleRate = 48000;
            info->tempo = 90;
            info->timeSigNumerator = 3;
            info->timeSigDenominator = 8;
            info->flags = plugin_time_flags::kTempoValid | plugin_time_flags::kTimeSigValid;
        });
    ProcessBlock();
    EXPECT_EQ(log->contextState & ProcessContext::kPlaying, 0u) << "the transport stands";
    EXPECT_NE(log->contextState & ProcessContext::kTempoValid, 0u);
    EXPECT_NE(log->contextState & ProcessContext::kContTimeValid, 0u);
    EXPECT_EQ(log->contextState & ProcessContext::kProjectTimeMusicValid, 0u);
    EXPECT_EQ(log->tempo, 90.0);
    EXPECT_EQ(log->sampleRate, 48000.0);
    EXPECT_EQ(log->projectTimeSamples, 96000);
    EXPECT_EQ(log->timeSigNumerator, 3);
    EXPECT_EQ(log->timeSigDenominator, 8);
}

TEST_F(TestSynthHost, OutputBusesOfOneOrSixChannelsMixAsStereo)
{
    for (const char* mode : {"mono", "six"})
    {
        SCOPED_TRACE(mode);
        plugin.reset();
        LoadAndStart(mode);
        EXPECT_EQ(plugin->GetOutputChannelCount(), std::string(mode) == "mono" ? 1 : 6);
        Timed(0, 0, 0, 60, 127);
        Render(0);
        EXPECT_FLOAT_EQ(left[5], 0.5f);
        EXPECT_FLOAT_EQ(right[5], 0.5f) << "a mono output plays on both sides; six channels mix only two";
        EXPECT_FLOAT_EQ(HostedDiscardOutput()[5],
                        std::string(mode) == "six" ? 0.5f : HostedDiscardOutput()[5]);
        EXPECT_EQ(HostedSilentInput()[5], 0.0f);
    }
}

TEST_F(TestSynthHost, ALongerBlockThanTheDeviceBlockIsProcessedWhole)
{
    LoadAndStart();
    EXPECT_EQ(log->maxSamplesPerBlock, 0) << "cleared after start";
    plugin->Start(44100, 256);
    EXPECT_EQ(log->maxSamplesPerBlock, VST3PluginInternal::kMaxBlockFrames);
    ProcessBlock(2048);
    EXPECT_EQ(log->lastFrames, 2048);
    ProcessBlock(20000);
    EXPECT_EQ(log->lastFrames, VST3PluginInternal::kMaxBlockFrames);
}

TEST_F(TestSynthHost, TwoEventBusesListThirtyTwoChannels)
{
    Load();
    std::vector<VST3Plugin::ChannelEntry> channels;
    plugin->GetChannelList(&channels);
    ASSERT_EQ(channels.size(), 32u);
    EXPECT_EQ(channels[0].value, 0);
    EXPECT_STREQ(channels[0].label.String(), "A Ch 1");
    EXPECT_EQ(channels[15].value, 15);
    EXPECT_STREQ(channels[15].label.String(), "A Ch 16");
    EXPECT_EQ(channels[16].value, 16);
    EXPECT_STREQ(channels[16].label.String(), "B Ch 1");
    EXPECT_STREQ(channels[31].label.String(), "B Ch 16");
}

TEST_F(TestSynthHost, StateIsTheComponentsThenTheControllersAndComesBack)
{
    LoadAndStart();
    EXPECT_TRUE(plugin->HasEditController());
    void* data = nullptr;
    int32_t size = 0;
    plugin->GetState(&data, &size);
    ASSERT_EQ(size, 16);
    EXPECT_EQ(std::string(log->stateCalls), "ce");
    int32_t words[4];
    std::memcpy(words, data, sizeof words);
    EXPECT_EQ(words[1], 7);
    EXPECT_EQ(words[3], 9);
    words[1] = 42;
    words[3] = 43;
    std::memcpy(data, words, sizeof words);
    plugin->SetState(data, size);
    free(data);
    // The controller reads the component's part from the start, then its own from where that stopped.
    EXPECT_EQ(std::string(log->stateCalls), "ceskE");

    plugin->GetState(&data, &size);
    ASSERT_EQ(size, 16);
    std::memcpy(words, data, sizeof words);
    free(data);
    EXPECT_EQ(words[1], 42);
    EXPECT_EQ(words[3], 43);
    plugin->SetState(nullptr, 16);
    plugin->SetState(words, 0);
    EXPECT_EQ(std::string(log->stateCalls), "ceskEce") << "nothing to set, nothing called";
}

// The instrument's own program changes: its editor's pick, a program it loads itself and a rename of the
// current program are each told once and kept as the instance's current program; the same program again,
// or a rename of another, is no change. What its editor set reaches its processor at the next block.
TEST_F(TestSynthHost, TheProgramsThePluginSwitchesToItselfAreFollowedAndReachItsProcessor)
{
    LoadAndStart();
    EXPECT_EQ(plugin->GetProgramName(), "Alpha");
    std::vector<VST3Plugin*> told;
    VST3Roster::Get()->SetProgramListener([&told](VST3Plugin* changed) { told.push_back(changed); });
    void* library = ::dlopen(SynthLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto program = reinterpret_cast<test_synth::ProgramFunction>(::dlsym(library, "VQTestSynthProgram"));
    ::dlclose(library);
    ASSERT_NE(program, nullptr);

    struct Step
    {
        int32_t how, program;
        const char* name;
        const char* current;
        size_t told;
    };
    const Step steps[] = {
        {1, 2, nullptr, "Gamma", 1},             // picked in its editor
        {1, 2, nullptr, "Gamma", 1},             // the same again
        {2, 1, nullptr, "Beta", 2},              // loaded by the plug-in
        {3, 1, "Bright Beta", "Bright Beta", 3}, // the current program renamed
        {3, 0, "Dark Alpha", "Bright Beta", 3},  // another one renamed
        {1, 0, nullptr, "Dark Alpha", 4},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(::testing::Message() << "how " << step.how << " program " << step.program);
        ASSERT_TRUE(program(step.how, step.program, step.name));
        EXPECT_EQ(plugin->GetProgramName(), step.current);
        EXPECT_EQ(told.size(), step.told);
    }
    for (VST3Plugin* each : told)
        EXPECT_EQ(each, plugin.get());
    EXPECT_EQ(plugin->Internal()->Programs().CurrentProgram(), 0);

    // The editor's pick as a change at the block's start; nothing waits for the block after.
    ClearSynthLog();
    ASSERT_TRUE(program(1, 2, nullptr));
    ProcessBlock();
    ASSERT_EQ(log->parameterCount, 1);
    EXPECT_EQ(log->parameters[0].id, 77u);
    EXPECT_DOUBLE_EQ(log->parameters[0].value, 1.0);
    EXPECT_EQ(log->parameters[0].offset, 0);
    ProcessBlock();
    EXPECT_EQ(log->parameterCount, 1);
    VST3Roster::Get()->SetProgramListener({});
}

class ChainDoubler : public HostedEffectProcessor
{
public:
    explicit ChainDoubler(VST3Plugin* effect) : fEffect(effect) {}
    bool ProcessEffect(int32_t id, float** inputs, float** outputs, int32_t frames) override
    {
        if (id != 7) return false;
        ++calls;
        std::array<float*, HostedRenderBuffers::kMaxChannels> in{inputs[0], inputs[1]};
        std::array<float*, HostedRenderBuffers::kMaxChannels> out{outputs[0], outputs[1]};
        fEffect->Process(in.data(), out.data(), frames);
        return true;
    }
    int calls = 0;

private:
    VST3Plugin* fEffect;
};

TEST_F(TestSynthHost, AnInstrumentWithoutEventInputsFails)
{
    ScopedEnv noEvents("VQ_TEST_SYNTH_MODE", std::string("effect"));
    VST3Plugin instrument(SynthBundle().c_str(), false);
    EXPECT_EQ(instrument.GetStatus(), -6);
    EXPECT_STREQ(instrument.GetErrorText().String(), "No event input found");
}

TEST_F(TestSynthHost, AnEffectLoadsWithoutEventInputsAndProcessesTheChain)
{
    VST3Plugin effect(VQ_TEST_FX_BUNDLE, false);
    ASSERT_EQ(effect.GetStatus(), 0) << effect.GetErrorText().String();
    EXPECT_TRUE(effect.IsEffect());
    EXPECT_FALSE(effect.IsInstrument());
    effect.Start(44100, 512);

    LoadAndStart();
    TObjectList<FXInformation*> chain;
    for (const FXInformation& fx :
         {FXInformation{7, true}, FXInformation{9, true}, FXInformation{7, false}, FXInformation{7, true}})
        chain.AddItem(new FXInformation(fx));
    plugin->SetEffectList(&chain);
    ChainDoubler effects(&effect);
    Timed(0, 0, 0, 60, 127);
    Render(0, 512, &effects);
    // Two unmuted effects ran (the unknown one and the disabled one pass the signal on): 0.5 doubled twice.
    EXPECT_EQ(effects.calls, 2);
    EXPECT_FLOAT_EQ(left[3], 2.0f);
    EXPECT_FLOAT_EQ(right[500], 2.0f);
    plugin->SetEffectList(nullptr);
}

TEST_F(TestSynthHost, AThrowingPluginIsNeverCalledAgain)
{
    Load("throw");
    EXPECT_EQ(plugin->GetStatus(), -100);
    EXPECT_STREQ(plugin->GetErrorText().String(), "PlugProvider->initialize crashed");
    const int32_t terminates = log->terminates;
    plugin.reset();
    ASSERT_NE(SynthLog(), nullptr) << "its module stays loaded";
    EXPECT_EQ(SynthLog()->terminates, terminates);
}

TEST_F(TestSynthHost, FailedLoadsSayWhy)
{
    VST3Plugin missing("/nonexistent/Nothing.vst3", false);
    EXPECT_EQ(missing.GetStatus(), -1);
    EXPECT_NE(std::string(missing.GetErrorText().String()).find("Nothing.vst3"), std::string::npos);
    EXPECT_FALSE(missing.IsInstrument());

    // A folder that is no module.
    ScratchFolder scratch;
    VST3Plugin folder((scratch / "Empty.vst3").c_str(), false);
    EXPECT_EQ(folder.GetStatus(), -1);
}

TEST_F(TestSynthHost, AnInfoOnlyLoadDescribesWithoutInstantiating)
{
    ClearSynthLog();
    VST3Plugin described(SynthBundle().c_str(), true);
    EXPECT_EQ(described.GetStatus(), 0);
    EXPECT_STREQ(described.GetName(), "VQ Test Synth");
    EXPECT_STREQ(described.GetVersion(), "1.0.0");
    EXPECT_STREQ(described.GetSubCategories(), "Instrument|Synth");
    EXPECT_EQ(described.Internal()->BusCount(Steinberg::Vst::kEvent, Steinberg::Vst::kInput), 0);
    EXPECT_EQ(described.Internal()->Bus(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0), nullptr);
    EXPECT_FALSE(described.HasEditController());
}

TEST_F(TestSynthHost, ASecondLoadUnloadsTheFirstButKeepsTheHost)
{
    LoadAndStart();
    const int32_t loads = VST3PluginInternal::LoadCount();
    EXPECT_GE(loads, 1);
    ASSERT_TRUE(plugin->Internal()->LoadVST3Module(SynthBundle(), false));
    EXPECT_EQ(plugin->Internal()->IsProcessing(), false) << "the first instance was stopped and released";
    EXPECT_EQ(VST3PluginInternal::LoadCount(), loads + 1);
    plugin.reset();
    EXPECT_EQ(VST3PluginInternal::LoadCount(), loads);
}

// ---- our own bundle

class VelquorBundleHost : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
};

TEST_F(VelquorBundleHost, LoadsWithItsBusesMappingAndState)
{
    const std::string logPath = scratch / "VST3ScanLog.txt";
    SetVST3DebugLogPath(logPath.c_str());
    EnableVST3DebugLog(true);
    VST3Plugin plugin(VQ_VST3_BUNDLE, false);
    EnableVST3DebugLog(false);
    ASSERT_EQ(plugin.GetStatus(), 0) << plugin.GetErrorText().String();
    EXPECT_STREQ(plugin.GetName(), "Velquor 6");
    EXPECT_STREQ(plugin.GetVendor(), "Sorvanel");
    EXPECT_TRUE(plugin.IsInstrument());
    EXPECT_TRUE(plugin.HasEditController());
    EXPECT_EQ(plugin.GetOutputChannelCount(), 2);
    VST3PluginInternal& internal = *plugin.Internal();
    using namespace Steinberg::Vst;
    EXPECT_EQ(internal.BusCount(kAudio, kInput), 0);
    EXPECT_EQ(internal.BusCount(kAudio, kOutput), 1);
    EXPECT_EQ(internal.BusCount(kEvent, kInput), 1);
    EXPECT_EQ(internal.BusCount(kEvent, kOutput), 16);
    std::vector<VST3Plugin::ChannelEntry> channels;
    plugin.GetChannelList(&channels);
    ASSERT_EQ(channels.size(), 16u);
    EXPECT_STREQ(channels[0].label.String(), "MIDI Input Ch 1");
    EXPECT_NE(internal.MappedParameter(0, 0, 7), VST3PluginInternal::kNoParam);
    EXPECT_NE(internal.MappedParameter(0, 15, 129), VST3PluginInternal::kNoParam);
    EXPECT_EQ(internal.MappedParameter(1, 0, 7), VST3PluginInternal::kNoParam);

    plugin.Start(48000, 512);
    HostedRenderBuffers buffers;
    std::vector<float> l(512), r(512);
    plugin.TimedEvents().Insert({0, 0, 60, 100, 0, 0, 0});
    for (int block = 0; block < 4; ++block)
        plugin.RenderBlock(buffers, block * 512, 512, l.data(), r.data(), nullptr);
    EXPECT_EQ(plugin.TimedEvents().Count(), 0);

    void* first = nullptr;
    int32_t firstSize = 0;
    plugin.GetState(&first, &firstSize);
    ASSERT_GT(firstSize, 0);
    plugin.SetState(first, firstSize);
    void* second = nullptr;
    int32_t secondSize = 0;
    plugin.GetState(&second, &secondSize);
    ASSERT_EQ(secondSize, firstSize);
    EXPECT_EQ(std::memcmp(first, second, static_cast<size_t>(firstSize)), 0);
    free(first);
    free(second);
    plugin.Suspend();
    EXPECT_FALSE(plugin.IsRunning());

    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* line :
         {"Loading module '", "Name: Velquor 6\n", "Category: Instrument",
          "Buses: 0 audio and 1 event inputs; 1 audio and 16 event outputs\n",
          "'event in' bus 0: name='MIDI Input'  busType=0  ch=16", "setBusArrangements OK\n"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line;
    struct stat info
    {
    };
    ASSERT_EQ(::stat(logPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}
} // namespace
} // namespace vst3_plugin_test
