/*
 * Loads second copies of the requested plug-ins on the main thread, gives them the live state,
 * gain and effect chain, and renders them block by block. Make builds the whole set or nothing,
 * and the destructor releases the set through Free. For a block, BeginBlock comes first and
 * empties the block event lists, then events are appended, then RenderBlock plays them.
 * RenderBlock publishes the block's time through a thread-local pointer that ProvideTime reads,
 * and passes this object along so that effect chains can come back through ProcessEffect.
 */
#include "standalone/hosting/HostedRenderInstances.h"

#include "model/song/Song.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/HostedInstrumentEntry.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/HostedRenderBuffers.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3Roster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

namespace
{
// Atomic because AddOne raises it on the render's thread while the job in Free lowers it on the
// main thread.
std::atomic<int32_t> gRenderInstancesAlive{0};
// The time of the block the render's thread renders now: the instances ask for it through a plain function.
thread_local const PluginTimeInfo* gRenderTime = nullptr;
constexpr float kRenderDefaultTempo = 120.0f;

// A second load that failed, or came up as something else than an instrument (its error text is empty then).
std::string LoadRefusal(const std::string& path, const std::string& error)
{
    return "\"" + path + "\" does not load a second time" +
           (error.empty() ? std::string(" as an instrument") : ": " + error);
}

std::string InstanceName(HostedInstruments& live, instrument_id id)
{
    const std::string name = live.GetDisplayName(id);
    return name.empty() ? live.GetPath(id) : name;
}
} // namespace

HostedRenderInstances::HostedRenderInstances() = default;

HostedRenderInstances::~HostedRenderInstances()
{
    // This body runs before the members are destroyed, so the instances are released while the
    // chains in fChains that they point to still exist.
    for (const Instance& instance : fInstances)
        Free(instance);
}

int32_t HostedRenderInstances::CountAlive()
{
    return gRenderInstancesAlive.load();
}

void HostedRenderInstances::Free(const Instance& instance)
{
    // The plug-in is called on the main thread only; an instance counts as gone once its job has run (a job
    // the main thread refuses leaves it to the process's end, as the live instances' release does).
    VST3Plugin* plugin = instance.plugin;
    VST2Plugin* vst2 = instance.vst2;
    // The pointers are captured by value, so the job does not depend on the Instance, which is a
    // local of AddOne when a state was refused.
    AppThreadJobQueue::Run(
        [plugin, vst2]
        {
            if (plugin != nullptr)
            {
                plugin->Suspend();
                delete plugin;
            }
            if (vst2 != nullptr) VST2Roster::Get()->DeletePlugin(vst2);
            --gRenderInstancesAlive;
        },
        false);
}

std::unique_ptr<HostedRenderInstances> HostedRenderInstances::Make(HostedInstruments& live,
                                                                   const std::vector<instrument_id>& ids,
                                                                   int32_t sampleRate, int32_t blockFrames,
                                                                   std::string* why)
{
    std::string refusal;
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<HostedRenderInstances> made(new HostedRenderInstances());
    // Ids that differ only in their low byte name one instrument, so Find skips the repeats. On a
    // failure, returning null destroys made, whose destructor frees what was already loaded.
    for (const instrument_id id : ids)
        if (made->Find(id) == nullptr && !made->Add(live, id, sampleRate, blockFrames, &refusal))
        {
            if (why != nullptr) *why = refusal;
            return nullptr;
        }
    made->fBuffers = std::make_unique<HostedRenderBuffers>();
    made->fSampleRate = sampleRate;
    return made;
}

// Loads the instrument first, then its enabled effects, and attaches the chain last, once all of
// its effects have a second instance. One effect that fails makes the whole call fail.
bool HostedRenderInstances::Add(HostedInstruments& live, instrument_id id, int32_t sampleRate,
                                int32_t blockFrames, std::string* why)
{
    std::vector<FXInformation> effects;
    live.CopyEffectList(id, &effects);
    if (!AddOne(live, id, false, sampleRate, blockFrames, why)) return false;
    // The chain's effects are live instances too, which the device's render thread runs: the render's chain
    // names the same ids, which ProcessEffect finds among the second instances.
    auto chain = std::make_unique<TObjectList<FXInformation*>>();
    for (const FXInformation& fx : effects)
    {
        const auto effect = static_cast<instrument_id>(fx.id);
        // A disabled effect, or one no longer loaded, is passed over live too.
        if (!fx.enabled || live.GetPath(effect).empty()) continue;
        // An effect named by two chains is loaded once, and both chains then run through the same
        // second instance.
        const bool made = std::any_of(fInstances.begin(), fInstances.end(),
                                      [effect](const Instance& i) { return i.effect && i.id == effect; });
        if (!made && !AddOne(live, effect, true, sampleRate, blockFrames, why)) return false;
        chain->AddItem(new FXInformation(fx));
    }
    if (chain->CountItems() == 0) return true;
    // Looked up only now because each AddOne may grow fInstances and move its elements, which
    // would leave an earlier pointer dangling.
    Instance* instrument = Find(id);
    if (instrument->plugin != nullptr) instrument->plugin->SetEffectList(chain.get());
    if (instrument->vst2 != nullptr) instrument->vst2->SetEffectList(chain.get());
    // The instance holds a raw pointer to this list. Moving the unique_ptr, or growing fChains,
    // leaves the list itself where it is, so that pointer stays valid.
    fChains.push_back(std::move(chain));
    return true;
}

// Reads path, state and gain from the live instance, then loads, checks, restores and starts the
// copy inside one main-thread job. The instance enters fInstances only after everything succeeded,
// with exactly one of plugin and vst2 set; BeginBlock relies on that.
bool HostedRenderInstances::AddOne(HostedInstruments& live, instrument_id id, bool effect, int32_t sampleRate,
                                   int32_t blockFrames, std::string* why)
{
    const std::string path = live.GetPath(id);
    VST3Plugin* livePlugin = live.GetPluginObject(id);
    VST2Plugin* liveVst2 = live.GetVST2Object(id);
    if (path.empty() || (livePlugin == nullptr && liveVst2 == nullptr))
    {
        *why = "instance " + std::to_string(id) + " is not loaded";
        return false;
    }
    const float gain = live.GetGain(id);
    Instance instance;
    // A chain names its effects by their exact ids, the song's tracks their instruments by any low byte.
    instance.id = effect ? id : hosted_ids::Stripped(id);
    instance.effect = effect;
    bool loaded = false;
    // Starts true so that a plug-in without any state to hand over counts as accepted; only a VST3
    // SetState that returns false clears it.
    bool stateTaken = true;
    if (livePlugin != nullptr)
    {
        void* state = nullptr;
        int32_t size = 0;
        VST3Roster::Get()->GetPluginStateSync(livePlugin, &state, &size);
        // The job captures locals by reference and writes why, instance, loaded and stateTaken, so
        // it relies on Run not returning before the job has finished with them.
        AppThreadJobQueue::Run(
            [&]
            {
                auto* plugin = new VST3Plugin(path.c_str(), false);
                if (plugin->GetStatus() != 0 || (effect ? !plugin->IsEffect() : !plugin->IsInstrument()))
                {
                    *why = LoadRefusal(path, std::string(plugin->GetErrorText().View()));
                    delete plugin;
                    return;
                }
                if (state != nullptr && size > 0) stateTaken = plugin->SetState(state, size);
                plugin->SetTimeInfoProvider(&HostedRenderInstances::ProvideTime);
                plugin->Start(sampleRate, blockFrames, false);
                instance.plugin = plugin;
                loaded = true;
            },
            false);
        // GetPluginStateSync hands the buffer over to this function. It is released after the job
        // has used it, and freeing null does nothing when no state came back.
        std::free(state);
    }
    else
    {
        const std::string state = VST2Roster::Get()->GetPluginState(liveVst2);
        // The roster gives this one its state only a second after it loads, as it drops one given at once:
        // the render would start on the plug-in's own sound.
        if (!state.empty() && live.GetDisplayName(id).find("Battery") != std::string::npos)
        {
            *why = "\"" + InstanceName(live, id) + "\" takes its state only a second after it loads";
            return false;
        }
        AppThreadJobQueue::Run(
            [&]
            {
                auto* plugin = new VST2Plugin(path.c_str(), true);
                if (plugin->GetStatus() != 0 || (effect ? !plugin->IsEffect() : !plugin->IsInstrument()))
                {
                    *why = LoadRefusal(path, plugin->GetErrorText());
                    delete plugin;
                    return;
                }
                if (!state.empty()) plugin->SetState(state.data(), static_cast<int32_t>(state.size()));
                plugin->SetTimeInfoProvider(&HostedRenderInstances::ProvideTime);
                plugin->Start(sampleRate, blockFrames);
                instance.vst2 = plugin;
                loaded = true;
            },
            false);
    }
    if (!loaded)
    {
        // A main thread that refused the job (none, or the program ends) leaves why empty.
        if (why->empty()) *why = "\"" + path + "\" could not be loaded a second time now";
        return false;
    }
    // Counted before the state check because Free lowers the counter again; counting later would
    // let a refused state take it one too low.
    ++gRenderInstancesAlive;
    if (!stateTaken)
    {
        *why = "\"" + InstanceName(live, id) + "\" refused the state of its live instance";
        Free(instance);
        return false;
    }
    if (instance.plugin != nullptr) instance.plugin->SetOutputGain(gain);
    if (instance.vst2 != nullptr) instance.vst2->SetOutputGain(gain);
    fInstances.push_back(instance);
    return true;
}

// Compares without the low byte, so 0x0305 finds the instrument stored as 0x0300. Effects are
// skipped, since their ids are exact. The pointer holds only until fInstances next grows.
HostedRenderInstances::Instance* HostedRenderInstances::Find(uint32_t instrument)
{
    for (Instance& instance : fInstances)
        if (!instance.effect && instance.id == hosted_ids::Stripped(instrument)) return &instance;
    return nullptr;
}

namespace
{
VQMIDIEventList* RenderBlockList(VST3Plugin* plugin, VST2Plugin* vst2)
{
    return plugin != nullptr ? &plugin->BlockEvents() : vst2 != nullptr ? &vst2->BlockEvents() : nullptr;
}

VQMIDIEventList* RenderTimedList(VST3Plugin* plugin, VST2Plugin* vst2)
{
    return plugin != nullptr ? &plugin->TimedEvents() : vst2 != nullptr ? &vst2->TimedEvents() : nullptr;
}
} // namespace

// Clears only the block lists. Timed events carry absolute times and stay queued across blocks. A
// list that cannot be locked keeps its old events and base time.
void HostedRenderInstances::BeginBlock(int64_t blockStart)
{
    for (const Instance& instance : fInstances)
    {
        if (instance.effect) continue;
        VQMIDIEventList& list = *RenderBlockList(instance.plugin, instance.vst2);
        if (!list.Lock()) continue;
        list.RemoveAll();
        list.SetBaseTime(blockStart);
        list.Unlock();
    }
}

// A static function, because the plug-ins take a plain function pointer and no object. On another
// thread, or outside RenderBlock, gRenderTime is null and the caller gets a default
// PluginTimeInfo.
void HostedRenderInstances::ProvideTime(PluginTimeInfo* info)
{
    if (info != nullptr) *info = gRenderTime != nullptr ? *gRenderTime : PluginTimeInfo{};
}

void HostedRenderInstances::FillTime(int64_t blockStart)
{
    using namespace plugin_time_flags;
    // Starting from a fresh value keeps a position or flag of the previous block from surviving
    // when there is no song. In that case only tempo and metre are marked valid.
    fTime = PluginTimeInfo{};
    fTime.sampleRate = fSampleRate;
    fTime.tempo = kRenderDefaultTempo;
    fTime.timeSigNumerator = 4;
    fTime.timeSigDenominator = 4;
    fTime.flags = kTempoValid | kTimeSigValid;
    if (fSong == nullptr) return;
    // The render plays the song from its start, frame 0 being its tick 0.
    const int32_t tick = fSong->TimeToTicks(std::max<int64_t>(blockStart, 0));
    const float tempo = fSong->GetTempoAt(tick);
    const TimeSignature signature = fSong->GetTimeSignatureAt(tick);
    fTime.tempo = tempo > 0.0f ? tempo : kRenderDefaultTempo;
    fTime.timeSigNumerator = signature.numerator;
    fTime.timeSigDenominator = signature.denominator;
    fTime.samplePos = static_cast<double>(blockStart);
    // A quarter note has 256 ticks, so tick 640 gives 2.5; the floating-point divisor keeps the
    // fraction.
    fTime.ppqPos = tick / 256.0;
    fTime.barStartPos = 0.0;
    fTime.flags |= kTransportPlaying | kPpqPosValid | kBarsValid;
}

void HostedRenderInstances::RenderBlock(int64_t blockStart, int32_t frames, float* left, float* right)
{
    FillTime(blockStart);
    // Must be set before any instance renders, as they ask for the time from within their
    // RenderBlock. It is cleared at the end so that nothing reads this object's fTime through it
    // later.
    gRenderTime = &fTime;
    // In the live instances' order: VST2 instruments first, then VST3 ones, so the sums round alike.
    for (const Instance& instance : fInstances)
        if (!instance.effect && instance.vst2 != nullptr && instance.vst2->IsActive())
            instance.vst2->RenderBlock(*fBuffers, blockStart, frames, left, right, this);
    for (const Instance& instance : fInstances)
        if (!instance.effect && instance.plugin != nullptr && instance.plugin->IsRunning())
            instance.plugin->RenderBlock(*fBuffers, blockStart, frames, left, right, this);
    gRenderTime = nullptr;
}

// The event's time is the list's base time plus offset, so BeginBlock must have run for this
// block: with a base of 48000, offset 100 is stored as 48100. False means an unknown instrument or
// an event the list did not take.
bool HostedRenderInstances::AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind,
                                             uint8_t channel, uint8_t data1, uint8_t data2)
{
    Instance* instance = Find(instrument);
    VQMIDIEventList* list = instance != nullptr ? RenderBlockList(instance->plugin, instance->vst2) : nullptr;
    return list != nullptr && list->Insert({kind, channel, data1, data2, 0, 0, list->BaseTime() + offset});
}

// Takes an absolute time and goes to the timed list, so it does not depend on BeginBlock's base
// time.
bool HostedRenderInstances::AppendTimedEvent(uint32_t instrument, int64_t time, uint8_t kind, uint8_t channel,
                                             uint8_t data1, uint8_t data2)
{
    Instance* instance = Find(instrument);
    VQMIDIEventList* list = instance != nullptr ? RenderTimedList(instance->plugin, instance->vst2) : nullptr;
    return list != nullptr && list->Insert({kind, channel, data1, data2, 0, 0, time});
}

void HostedRenderInstances::DropTimedEventsAfter(uint32_t instrument, int64_t time)
{
    Instance* instance = Find(instrument);
    VQMIDIEventList* list = instance != nullptr ? RenderTimedList(instance->plugin, instance->vst2) : nullptr;
    // An unknown instrument or a list that cannot be locked leaves the queued events as they are.
    if (list == nullptr || !list->Lock()) return;
    list->RemoveAfter(time);
    list->Unlock();
}

// Matches the full id, unlike Find: effect 0x0305 is not found under 0x0300. An effect without a
// second instance gives false and leaves the buffers untouched.
bool HostedRenderInstances::ProcessEffect(int32_t effect, float** inputs, float** outputs, int32_t frames)
{
    for (const Instance& instance : fInstances)
    {
        if (!instance.effect || instance.id != static_cast<instrument_id>(effect)) continue;
        return ProcessHostedEffect(instance.vst2, instance.plugin, inputs, outputs, frames);
    }
    return false;
}
