#include "standalone/hosting/VST2Plugin.h"

#include "standalone/hosting/PluginEditorWindow.h"
#include "standalone/hosting/VST2Roster.h"

#include "standalone/hosting/HostedRenderBuffers.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
// The plug-in whose entry point runs on this thread: its effect is not known yet when it first calls back.
thread_local VST2Plugin* tLoadingVST2 = nullptr;

constexpr int32_t kHostVersion = 2400;
constexpr const char* kHostVendor = "Sorvanel";
constexpr const char* kHostProduct = "Velquor";
constexpr int32_t kParameterRecord = 40;
constexpr int32_t kParameterNameRoom = 36;

std::string TextOf(const char* buffer)
{
    return std::string(buffer, strnlen(buffer, 1023));
}
} // namespace

VST2Plugin::VST2Plugin(const char* path, bool noWindow)
{
    const std::string file = path != nullptr ? path : "";
    size_t leaf = file.find_last_of('\\');
    if (leaf == std::string::npos) leaf = file.find_last_of('/');
    const std::string fileName = leaf == std::string::npos ? file : file.substr(leaf + 1);
    fFileName.SetTo(fileName.c_str());
    fStatus = -1;

    fLibrary = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fLibrary == nullptr)
    {
        const char* error = ::dlerror();
        fErrorText = error != nullptr ? error : "";
        fStatus = -5;
        return;
    }
    // Linux VST2 plug-ins of many makers export only the old name.
    auto entry = reinterpret_cast<vst2::EntryFunction>(::dlsym(fLibrary, "VSTPluginMain"));
    if (entry == nullptr) entry = reinterpret_cast<vst2::EntryFunction>(::dlsym(fLibrary, "main"));
    if (entry == nullptr)
    {
        fStatus = -6;
        ::dlclose(fLibrary);
        fLibrary = nullptr;
        return;
    }
    tLoadingVST2 = this;
    try
    {
        fEffect = entry(&VST2Plugin::HostCallback);
    }
    catch (...)
    {
        tLoadingVST2 = nullptr;
        fStatus = -2;
        fKeepLoaded = true;
        fEffect = nullptr;
        return;
    }
    tLoadingVST2 = nullptr;
    if (fEffect == nullptr || fEffect->magic != vst2::kMagic)
    {
        fEffect = nullptr;
        ::dlclose(fLibrary);
        fLibrary = nullptr;
        return;
    }
    // The host's own slot in the effect: the callback finds this object by it.
    fEffect->reserved1 = reinterpret_cast<intptr_t>(this);
    fStatus = 0;
    try
    {
        Dispatch(vst2::op::kOpen);
        Dispatch(vst2::op::kMainsChanged, 0, 0);
    }
    catch (...)
    {
        fStatus = -2;
        fKeepLoaded = true;
        return;
    }

    const intptr_t version = Dispatch(vst2::op::kGetVstVersion);
    fVstVersion = version == 2 || version >= 2000 ? static_cast<int32_t>(version) : 1;
    fNumPrograms = fEffect->numPrograms;
    fNumParams = fEffect->numParams;
    fNumInputs = fEffect->numInputs;
    fNumOutputs = fEffect->numOutputs;
    fUniqueID = fEffect->uniqueID;
    fVersion = fEffect->version;
    fFlags = fEffect->flags;

    char text[1024] = {};
    Dispatch(vst2::op::kGetEffectName, 0, 0, text);
    fName = TextOf(text);
    if (fName.find("Container") != std::string::npos) fName = fileName + " (SynthEdit)";
    std::memset(text, 0, sizeof text);
    Dispatch(vst2::op::kGetVendorString, 0, 0, text);
    fVendor = TextOf(text);
    std::memset(text, 0, sizeof text);
    Dispatch(vst2::op::kGetProductString, 0, 0, text);
    fProduct = TextOf(text);
    if (fName.empty() && !fProduct.empty()) fName = fProduct;
    if (fName.empty()) fName = fileName;
    if (fProduct.empty()) fProduct = fileName;

    fIsInstrument = (fFlags & vst2::flag::kIsSynth) != 0;
    fHasEditor = (fFlags & vst2::flag::kHasEditor) != 0;
    fUsesChunks = (fFlags & vst2::flag::kProgramChunks) != 0;
    if (fNumPrograms <= 1 && Dispatch(vst2::op::kCanDo, 0, 0, const_cast<char*>("midiProgramNames")) == 1 &&
        fUniqueID != 0x464C3136 && fUniqueID != 0x464C3031)
    {
        vst2::MidiProgramName record{};
        fHasMidiProgramNames = Dispatch(vst2::op::kGetMidiProgramName, 0, 0, &record) > 1;
    }
    if (fHasEditor && !noWindow) MakeEditorWindow();
}

void VST2Plugin::MakeEditorWindow()
{
    PluginEditorWindow::Callbacks callbacks;
    callbacks.onClose = [this] { VST2Roster::Get()->EditorCloseRequested(this); };
    callbacks.onKey = [](int32_t key) { VST2Roster::Get()->EditorKeyDown(key); };
    fEditorWindow = PluginEditorWindow::Create("VST Editor", 100, 100, true, std::move(callbacks));
    // Without a window the editor cannot be opened; the plug-in plays all the same.
    if (!fEditorWindow) return;
    VST2Roster::Get()->AddEditor(this);
    vst2::Rect* rect = nullptr;
    Dispatch(vst2::op::kEditGetRect, 0, 0, &rect);
    Dispatch(vst2::op::kEditOpen, 0, 0, reinterpret_cast<void*>(fEditorWindow->Handle()));
    rect = nullptr;
    Dispatch(vst2::op::kEditGetRect, 0, 0, &rect);
    // X11 windows have no frame of their own: the editor's rectangle is the client area.
    if (rect != nullptr && rect->right > rect->left && rect->bottom > rect->top)
        fEditorWindow->ResizeClient(rect->right - rect->left, rect->bottom - rect->top);
    else
        fEditorWindow->ResizeClient(200, 100);
    if (VST2Roster::Get()->OpenEditorOnLoad()) VST2Roster::Get()->OpenEditorWindow(this);
}

void VST2Plugin::CloseEditorWindow()
{
    if (!fEditorWindow) return;
    VST2Roster::Get()->ForgetEditor(this);
    if (fEffect != nullptr && fStatus != -2) Dispatch(vst2::op::kEditClose);
    fEditorWindow.reset();
}

void VST2Plugin::EditorIdle()
{
    if (fEditorWindow && fEffect != nullptr) Dispatch(vst2::op::kEditIdle);
}

VST2Plugin::~VST2Plugin()
{
    if (fStatus == -2 && fEffect != nullptr)
    {
        // A plug-in that threw is never called again, not even to close: its effect stays as it is, where
        // the process can still see it.
        static std::vector<vst2::Effect*>* const kept = new std::vector<vst2::Effect*>();
        static std::mutex keptMutex;
        std::lock_guard<std::mutex> hold(keptMutex);
        kept->push_back(fEffect);
    }
    CloseEditorWindow();
    Close();
}

void VST2Plugin::Close()
{
    if (fStatus == 0 && fLibrary != nullptr && fEffect != nullptr)
    {
        try
        {
            Dispatch(vst2::op::kMainsChanged, 0, 0);
        }
        catch (...)
        {
        }
        if (fUniqueID != 0x4948726D && fUniqueID != 0x4B4C4356)
        {
            try
            {
                Dispatch(vst2::op::kClose);
            }
            catch (...)
            {
            }
        }
        if (fUniqueID != 0x4948726D && !fKeepLoaded) ::dlclose(fLibrary);
        fLibrary = nullptr;
        fEffect = nullptr;
    }
}

intptr_t VST2Plugin::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (fEffect == nullptr || fEffect->dispatcher == nullptr) return 0;
    return fEffect->dispatcher(fEffect, opcode, index, value, ptr, opt);
}

int32_t VST2Plugin::GetProgram(char* name, int32_t size)
{
    if (name != nullptr && size > 0)
    {
        // Plug-ins write up to 24 characters and some more: the name goes through room of our own.
        char room[1024] = {};
        Dispatch(vst2::op::kGetProgramName, 0, 0, room);
        std::memset(name, 0, static_cast<size_t>(size));
        std::strncpy(name, room, static_cast<size_t>(size - 1));
    }
    return static_cast<int32_t>(Dispatch(vst2::op::kGetProgram));
}

void VST2Plugin::GetProgramNameIndexed(int32_t index, char* name, int32_t size)
{
    if (name == nullptr || size <= 0) return;
    std::memset(name, 0, static_cast<size_t>(size));
    if (fNumPrograms < 1)
    {
        std::strncpy(name, "Default", static_cast<size_t>(size - 1));
        return;
    }
    char room[1024] = {};
    if (Dispatch(vst2::op::kGetProgramNameIndexed, index, 2, room) == 0)
    {
        Dispatch(vst2::op::kSetProgram, 0, index);
        Dispatch(vst2::op::kGetProgramName, 0, 0, room);
    }
    std::strncpy(name, room, static_cast<size_t>(size - 1));
}

bool VST2Plugin::GetMidiProgramName(int32_t index, int32_t channel, vst2::MidiProgramName* record,
                                    std::string* category)
{
    if (record == nullptr) return false;
    *record = {};
    record->thisProgramIndex = index;
    const intptr_t answer = Dispatch(vst2::op::kGetMidiProgramName, channel, 0, record);
    if (answer == 0 || answer < index || record->thisProgramIndex < 0) return false;
    if (category != nullptr)
    {
        category->clear();
        int32_t parent = record->parentCategoryIndex;
        // A plug-in whose categories form a loop must not hold the host: a category tree is never this deep.
        for (int32_t steps = 0; parent >= 0 && steps < 128; ++steps)
        {
            vst2::MidiProgramCategory node{};
            node.thisCategoryIndex = parent;
            if (Dispatch(vst2::op::kGetMidiProgramCategory, channel, 0, &node) <= 0) break;
            const std::string name = std::string(node.name, strnlen(node.name, sizeof node.name));
            if (name.empty()) break;
            *category = name + "/" + *category;
            parent = node.parentCategoryIndex;
        }
    }
    return true;
}

uint32_t VST2Plugin::StateChecksum(const void* data, int32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (int32_t i = 0; i < size; i += 4)
    {
        uint32_t word = 0;
        for (int32_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < size ? bytes[i + k] : 0u);
        sum += word;
    }
    return sum;
}

void VST2Plugin::GetState(const void** data, int32_t* size)
{
    *data = nullptr;
    *size = 0;
    if (fStatus != 0) return;
    if (fUsesChunks)
    {
        void* chunk = nullptr;
        const intptr_t length = Dispatch(vst2::op::kGetChunk, 0, 0, &chunk);
        if (chunk == nullptr || length <= 0 || length > INT32_MAX) return;
        *data = chunk;
        *size = static_cast<int32_t>(length);
        fChecksum = StateChecksum(chunk, *size);
        fChangedSinceChecksum.store(false);
        return;
    }
    fParameterState.assign(static_cast<size_t>(fNumParams + 1) * kParameterRecord, 0);
    for (int32_t i = 0; i <= fNumParams; ++i)
    {
        uint8_t* record = fParameterState.data() + static_cast<size_t>(i) * kParameterRecord;
        char name[1024] = {};
        float value = 0.0f;
        if (i < fNumParams)
        {
            value = fEffect->getParameter != nullptr ? fEffect->getParameter(fEffect, i) : 0.0f;
            Dispatch(vst2::op::kGetParamName, i, 0, name);
            name[31] = 0;
        }
        else
        {
            GetProgram(name, kParameterNameRoom);
        }
        std::memcpy(record, &value, sizeof value);
        std::memcpy(record + 4, name, std::min<size_t>(std::strlen(name), kParameterNameRoom - 1));
    }
    *data = fParameterState.data();
    *size = static_cast<int32_t>(fParameterState.size());
    fChecksum = 0;
}

void VST2Plugin::SetState(const void* data, int32_t size)
{
    if (data == nullptr || size <= 0 || fStatus != 0) return;
    const uint32_t checksum = StateChecksum(data, size);
    // The same state again while the plug-in has not changed since: nothing to do.
    if (fChecksum != 0 && checksum == fChecksum && !fChangedSinceChecksum.load()) return;
    fChecksum = checksum;
    fChangedSinceChecksum.store(false);
    if (fUsesChunks)
    {
        Dispatch(vst2::op::kSetChunk, 0, size, const_cast<void*>(data));
        return;
    }
    const int32_t records = size / kParameterRecord;
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto recordName = [bytes](int32_t r)
    {
        const char* text =
            reinterpret_cast<const char*>(bytes + static_cast<size_t>(r) * kParameterRecord + 4);
        return std::string(text, strnlen(text, kParameterNameRoom));
    };
    auto parameterName = [this](int32_t i)
    {
        char name[1024] = {};
        Dispatch(vst2::op::kGetParamName, i, 0, name);
        name[31] = 0;
        return std::string(name);
    };
    for (int32_t r = 0; r + 1 < records; ++r)
    {
        const std::string name = recordName(r);
        float value = 0.0f;
        std::memcpy(&value, bytes + static_cast<size_t>(r) * kParameterRecord, sizeof value);
        int32_t match = -1;
        if (r < fNumParams && parameterName(r) == name)
            match = r;
        else
            for (int32_t i = 0; i < fNumParams && match < 0; ++i)
                if (parameterName(i) == name) match = i;
        if (match >= 0 && fEffect->setParameter != nullptr) fEffect->setParameter(fEffect, match, value);
    }
    if (records > 0)
    {
        std::string last = recordName(records - 1);
        Dispatch(vst2::op::kSetProgramName, 0, 0, last.data());
    }
}

void VST2Plugin::Start(int32_t sampleRate, int32_t blockSize)
{
    if (sampleRate > 0) fSampleRate = static_cast<float>(sampleRate);
    if (blockSize > 0) fBlockSize = blockSize;
    Dispatch(vst2::op::kSetSampleRate, 0, 0, nullptr, fSampleRate);
    Dispatch(vst2::op::kSetBlockSize, 0, fBlockSize);
    Dispatch(vst2::op::kSetProgram, 0, fCurrentProgram.load());
    fHeld = {};
    Dispatch(vst2::op::kMainsChanged, 0, 1);
    fActive.store(true, std::memory_order_release);
}

void VST2Plugin::Resume()
{
    fHeld = {};
    Dispatch(vst2::op::kMainsChanged, 0, 1);
    fActive.store(true, std::memory_order_release);
}

void VST2Plugin::SetUpProcessing(int32_t sampleRate, int32_t blockSize)
{
    const bool rateChanged = sampleRate > 0 && static_cast<float>(sampleRate) != fSampleRate;
    const bool sizeChanged = blockSize > 0 && blockSize != fBlockSize;
    if (rateChanged)
    {
        fSampleRate = static_cast<float>(sampleRate);
        Dispatch(vst2::op::kSetSampleRate, 0, 0, nullptr, fSampleRate);
    }
    if (sizeChanged)
    {
        fBlockSize = blockSize;
        Dispatch(vst2::op::kSetBlockSize, 0, fBlockSize);
    }
}

void VST2Plugin::Suspend()
{
    fActive.store(false, std::memory_order_release);
    Dispatch(vst2::op::kMainsChanged, 0, 0);
}

void VST2Plugin::SetPeaks(float left, float right)
{
    fLeftPeak.store(left, std::memory_order_relaxed);
    fRightPeak.store(right, std::memory_order_relaxed);
}

intptr_t VST2Plugin::ProcessEvents(void* events)
{
    return Dispatch(vst2::op::kProcessEvents, 0, 0, events);
}

void VST2Plugin::ProcessReplacing(float** inputs, float** outputs, int32_t frames)
{
    if (fEffect == nullptr || fEffect->processReplacing == nullptr) return;
    for (int32_t i = std::max(0, fNumInputs); i < 64; ++i)
        inputs[i] = HostedSilentInput();
    for (int32_t i = 2; i < std::min(fNumOutputs, 64); ++i)
        outputs[i] = HostedDiscardOutput();
    fEffect->processReplacing(fEffect, inputs, outputs, std::min(frames, HostedRenderBuffers::kMaxFrames));
}

void VST2Plugin::Collect(HostedRenderBuffers& buffers, const VQMIDIEvent& event, int32_t delta, int32_t flags,
                         bool blockList)
{
    auto append = [&buffers](uint8_t status, uint8_t data1, uint8_t data2, int32_t at, int32_t eventFlags,
                             int32_t length = 0)
    {
        if (buffers.eventCount >= HostedRenderBuffers::kMaxEvents) return;
        vst2::MidiEvent& midi = buffers.midiEvents[static_cast<size_t>(buffers.eventCount)];
        midi = {};
        midi.type = vst2::kMidiType;
        midi.byteSize = sizeof(vst2::MidiEvent);
        midi.deltaFrames = std::max(0, at);
        midi.flags = eventFlags;
        midi.noteLength = length;
        midi.midiData[0] = static_cast<char>(status);
        midi.midiData[1] = static_cast<char>(data1);
        midi.midiData[2] = static_cast<char>(data2);
        buffers.midiEventList.events[buffers.eventCount] = &midi;
        ++buffers.eventCount;
    };
    const uint8_t channel = event.channel & 0x0F;
    const uint8_t status = event.kind == 0 ? 0x90 : event.kind == 1 ? 0x80 : event.kind;
    if (status == 0xB0 && event.data1 == 123)
    {
        // From the timed list the controller goes too; from a block it is only its note-offs.
        if (!blockList) append(static_cast<uint8_t>(0xB0 | channel), 123, event.data2, delta, flags);
        for (int32_t note = 0; note < 128; ++note)
            for (uint8_t& held = fHeld[channel][static_cast<size_t>(note)]; held > 0; --held)
                append(static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 0, 0, flags);
        return;
    }
    uint8_t& held = fHeld[channel][event.data1 & 0x7F];
    if (status == 0x90 && held < 255) ++held;
    if (status == 0x80 && held > 0) --held;
    const uint8_t data2 = blockList && status == 0x80 ? 0 : event.data2;
    append(static_cast<uint8_t>(status | channel), event.data1, data2, delta, flags,
           status == 0x90 ? event.length : 0);
}

void VST2Plugin::RenderBlock(HostedRenderBuffers& buffers, int64_t blockStart, int32_t frames, float* left,
                             float* right, HostedEffectProcessor* effects)
{
    frames = std::clamp(frames, 0, HostedRenderBuffers::kMaxFrames);
    buffers.eventCount = 0;
    if (fTimedEvents.Lock())
    {
        while (const VQMIDIEvent* event = fTimedEvents.First())
        {
            if (event->time >= blockStart + frames) break;
            const int32_t delta = event->time == 0 ? 0 : static_cast<int32_t>(event->time - blockStart);
            Collect(buffers, *event, delta, event->time == 0 ? vst2::kMidiEventIsRealtime : 0, false);
            fTimedEvents.RemoveFirst();
        }
        fTimedEvents.Unlock();
    }
    if (fBlockEvents.Lock())
    {
        for (int32_t i = 0; i < fBlockEvents.Count(); ++i)
        {
            const VQMIDIEvent& event = fBlockEvents.At(i);
            Collect(buffers, event, static_cast<int32_t>(event.time - fBlockEvents.BaseTime()), 0, true);
        }
        fBlockEvents.Unlock();
    }
    if (buffers.eventCount > 0)
    {
        buffers.midiEventList.numEvents = buffers.eventCount;
        buffers.midiEventList.reserved = 0;
        ProcessEvents(&buffers.midiEventList);
    }

    float* workLeft = buffers.work[0].data();
    float* workRight = buffers.work[1].data();
    std::fill(workLeft, workLeft + frames, 0.0f);
    std::fill(workRight, workRight + frames, 0.0f);
    buffers.inputs.fill(nullptr);
    buffers.outputs.fill(nullptr);
    buffers.outputs[0] = workLeft;
    buffers.outputs[1] = workRight;
    ProcessReplacing(buffers.inputs.data(), buffers.outputs.data(), frames);

    float* sourceLeft = workLeft;
    float* sourceRight = fNumOutputs == 1 ? workLeft : workRight;
    if (effects != nullptr && fEffects != nullptr)
    {
        int pair = 1;
        for (int32_t index = 0; index < fEffects->CountItems(); ++index)
        {
            const FXInformation* fx = fEffects->ItemAt(index);
            if (fx == nullptr || !fx->enabled) continue;
            float* destLeft = buffers.work[static_cast<size_t>(2 * pair)].data();
            float* destRight = buffers.work[static_cast<size_t>(2 * pair + 1)].data();
            std::fill(destLeft, destLeft + frames, 0.0f);
            std::fill(destRight, destRight + frames, 0.0f);
            float* in[2] = {sourceLeft, sourceRight};
            float* out[2] = {destLeft, destRight};
            if (!effects->ProcessEffect(fx->id, in, out, frames)) continue;
            sourceLeft = destLeft;
            sourceRight = destRight;
            pair = 1 - pair;
        }
    }
    const float gain = OutputGain();
    float peakLeft = LeftPeak();
    float peakRight = RightPeak();
    for (int32_t i = 0; i < frames; ++i)
    {
        const float l = gain == 1.0f ? sourceLeft[i] : sourceLeft[i] * gain;
        const float r = gain == 1.0f ? sourceRight[i] : sourceRight[i] * gain;
        left[i] += l;
        right[i] += r;
        peakLeft = std::max(peakLeft, l);
        peakRight = std::max(peakRight, r);
    }
    SetPeaks(peakLeft, peakRight);
}

intptr_t VST2Plugin::HostCallback(vst2::Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt)
{
    VST2Plugin* plugin = effect != nullptr && effect->magic == vst2::kMagic && effect->reserved1 != 0
                             ? reinterpret_cast<VST2Plugin*>(effect->reserved1)
                             : tLoadingVST2;
    if (opcode == vst2::host_op::kVersion) return kHostVersion;
    if (plugin == nullptr)
    {
        if (opcode == vst2::host_op::kCurrentId) return effect != nullptr ? effect->uniqueID : -1;
        return 0;
    }
    if (plugin->fEffect == nullptr && effect != nullptr) plugin->fEffect = effect;
    return plugin->AnswerHost(opcode, index, value, ptr, opt);
}

bool VST2Plugin::NoteProgramChange()
{
    // A plug-in reports the display while it is still being opened: only a running one has a program to
    // follow.
    if (fEffect == nullptr || fStatus != 0) return false;
    const auto program = static_cast<int32_t>(Dispatch(vst2::op::kGetProgram));
    if (program == fCurrentProgram.load()) return false;
    // Kept as ours, so that a restart of the plug-in (a device change) does not set the old one again.
    fCurrentProgram.store(program);
    VST2Roster::Get()->ProgramChanged(this);
    return true;
}

intptr_t VST2Plugin::AnswerHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    (void)opt;
    switch (opcode)
    {
    case vst2::host_op::kCurrentId:
        return fEffect != nullptr ? fEffect->uniqueID : -1;
    case vst2::host_op::kPinConnected:
        return value == 0 ? 1 : 0;
    case vst2::host_op::kGetTime:
    {
        fTimeInfo = {};
        if (fTimeInfoProvider != nullptr)
        {
            PluginTimeInfo info;
            fTimeInfoProvider(&info);
            fTimeInfo.samplePos = info.samplePos;
            fTimeInfo.sampleRate = info.sampleRate;
            fTimeInfo.nanoSeconds = info.nanoSeconds;
            fTimeInfo.ppqPos = info.ppqPos;
            fTimeInfo.tempo = info.tempo;
            fTimeInfo.barStartPos = info.barStartPos;
            fTimeInfo.cycleStartPos = info.cycleStartPos;
            fTimeInfo.cycleEndPos = info.cycleEndPos;
            fTimeInfo.timeSigNumerator = info.timeSigNumerator;
            fTimeInfo.timeSigDenominator = info.timeSigDenominator;
            fTimeInfo.smpteOffset = info.smpteOffset;
            fTimeInfo.smpteFrameRate = info.smpteFrameRate;
            fTimeInfo.samplesToNextClock = info.samplesToNextClock;
            fTimeInfo.flags = info.flags;
        }
        else
        {
            fTimeInfo.sampleRate = 48000.0;
            fTimeInfo.tempo = 120.0;
            fTimeInfo.timeSigNumerator = 4;
            fTimeInfo.timeSigDenominator = 4;
            fTimeInfo.flags = vst2::time_flag::kTempoValid | vst2::time_flag::kTimeSigValid;
            if ((value & vst2::time_flag::kPpqPosValid) != 0)
                fTimeInfo.flags |= vst2::time_flag::kPpqPosValid;
        }
        return reinterpret_cast<intptr_t>(&fTimeInfo);
    }
    case vst2::host_op::kNeedIdle:
        Dispatch(vst2::op::kIdle);
        return 0;
    case vst2::host_op::kSizeWindow:
        VST2Roster::Get()->SizeEditorWindow(this, index, static_cast<int32_t>(value));
        return 1;
    case vst2::host_op::kGetSampleRate:
        Dispatch(vst2::op::kSetSampleRate, 0, 0, nullptr, fSampleRate);
        return static_cast<intptr_t>(fSampleRate);
    case vst2::host_op::kGetBlockSize:
        Dispatch(vst2::op::kSetBlockSize, 0, fBlockSize);
        return fBlockSize;
    case vst2::host_op::kGetVendorString:
        if (ptr != nullptr) std::memcpy(ptr, kHostVendor, std::strlen(kHostVendor) + 1);
        return 1;
    case vst2::host_op::kGetProductString:
        if (ptr != nullptr) std::memcpy(ptr, kHostProduct, std::strlen(kHostProduct) + 1);
        return 1;
    case vst2::host_op::kGetVendorVersion:
        return 1;
    case vst2::host_op::kCanDo:
    {
        if (ptr == nullptr) return 0;
        const std::string asked(static_cast<const char*>(ptr));
        for (const char* can : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "sizeWindow",
                                "sendVstMidiEventFlagIsRealtime", "supplyIdle"})
            if (asked == can) return 1;
        return 0;
    }
    case vst2::host_op::kGetLanguage:
        return 1;
    case vst2::host_op::kUpdateDisplay:
        fModified.store(1);
        fChangedSinceChecksum.store(true);
        NoteProgramChange();
        return 1;
    case vst2::host_op::kEndEdit:
        fModified.store(1);
        fChangedSinceChecksum.store(true);
        if (fEffect == nullptr) return 0;
        return NoteProgramChange() ? 1 : 0;
    default:
        (void)index;
        return 0;
    }
}
