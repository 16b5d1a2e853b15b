#include "playback/AudioRenderer.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"
#include "framework/PString.h"
#include "library/Instrument.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "playback/HostedInstrumentSink.h"
#include "playback/MIDIDeviceSink.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace
{
std::atomic<AudioRenderer*> gAudioRenderer{nullptr};

constexpr float kDefaultTempo = 120.0f;

uint8_t Clamp7(int32_t value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 127));
}

uint8_t TrackChannelByte(const Track& track)
{
    return static_cast<uint8_t>(track.channel & 0xFF);
}
} // namespace

AudioRenderer::AudioRenderer()
{
    // Audio phrases whose clips are not decoded yet are decoded by the pool's loader while an output plays
    // them; it ends with the last output, so the plug-in's unload leaves no thread of ours behind.
    AudioSamplePool::Get()->HoldLoader();
    gAudioRenderer.store(this);
}

AudioRenderer::~AudioRenderer()
{
    // The device side's threads render with the hub: they end before it is let go.
    fDevices.reset();
    if (fHub != nullptr) fHub->LinkOutput(nullptr);
    AudioSamplePool::Get()->ReleaseLoader();
    AudioRenderer* self = this;
    gAudioRenderer.compare_exchange_strong(self, nullptr);
}

AudioRenderer* AudioRenderer::Get()
{
    return gAudioRenderer.load();
}

void* AudioRenderer::Sink()
{
    // Sequencer events need a user pointer; nothing reads what it points at.
    static struct
    {
        int64_t unused[4];
    } sink{};
    return &sink;
}

uint8_t AudioRenderer::NoteListVelocity(uint8_t velocity)
{
    if (velocity < 128) return velocity;
    if (velocity == 255) return 127;
    if (velocity == 253) return 76;
    return 100;
}

void AudioRenderer::LinkToHub(RTSongRendererHandler* hub)
{
    if (fHub != nullptr && fHub != hub) fHub->LinkOutput(nullptr);
    fHub = hub;
    fSequencer = hub != nullptr ? &hub->Sequencer() : nullptr;
    if (hub != nullptr) hub->LinkOutput(&fValues);
}

void AudioRenderer::SetSampleRate(int32_t rate)
{
    if (rate <= 0) return;
    fValues.sampleRate.store(rate, std::memory_order_relaxed);
    if (fHub != nullptr)
        fHub->SetSampleRate(rate);
    else if (SF2Roster* synth = SF2Roster::Instance())
        synth->SetSampleRate(rate);
    // Audio clips are kept decoded at the output's rate.
    AudioSamplePool::Get()->SetSampleRate(rate);
}

void AudioRenderer::SetMasterGain(float gain)
{
    if (!(gain >= kMinMasterGain)) gain = kMinMasterGain; // also catches NaN
    if (gain > kMaxMasterGain) gain = kMaxMasterGain;
    fValues.masterGain.store(gain, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------------
// The device side

void AudioRenderer::AttachDevices(std::unique_ptr<AudioOutputDevices> devices)
{
    fDevices = std::move(devices);
}

int32_t AudioRenderer::AttachASIO(void* notificationWindow)
{
    return fDevices != nullptr ? fDevices->AttachASIO(notificationWindow) : 0;
}

int32_t AudioRenderer::GetHostAPICount()
{
    return fDevices != nullptr ? fDevices->GetHostAPICount() : 0;
}

const char* AudioRenderer::GetHostAPIName(int32_t index)
{
    return fDevices != nullptr ? fDevices->GetHostAPIName(index) : nullptr;
}

int32_t AudioRenderer::GetDeviceCount(int32_t hostAPIIndex)
{
    return fDevices != nullptr ? fDevices->GetDeviceCount(hostAPIIndex) : 0;
}

const char* AudioRenderer::GetDeviceName(int32_t hostAPIIndex, int32_t deviceIndex)
{
    return fDevices != nullptr ? fDevices->GetDeviceName(hostAPIIndex, deviceIndex) : nullptr;
}

bool AudioRenderer::IsDeviceAvailable(int32_t hostAPIIndex, int32_t deviceIndex)
{
    return fDevices != nullptr && fDevices->IsDeviceAvailable(hostAPIIndex, deviceIndex);
}

int32_t AudioRenderer::SetDevice(const char* hostAPI, const char* deviceName, int32_t sampleRate,
                                 int32_t bufferMilliseconds, int32_t channelPair, bool start,
                                 PString* resultName)
{
    if (fDevices == nullptr) return -1;
    return fDevices->SetDevice(hostAPI, deviceName, sampleRate, bufferMilliseconds, channelPair, start,
                               resultName);
}

void AudioRenderer::ReopenASIO(int32_t sampleRate, int32_t bufferMilliseconds)
{
    if (fDevices != nullptr) fDevices->ReopenASIO(sampleRate, bufferMilliseconds);
}

int32_t AudioRenderer::Start()
{
    return fDevices != nullptr ? fDevices->Start() : -1;
}

void AudioRenderer::Stop()
{
    if (fDevices != nullptr) fDevices->Stop();
}

void AudioRenderer::GetCurrentDevice(PString* hostAPI, PString* device)
{
    if (fDevices != nullptr)
    {
        fDevices->GetCurrentDevice(hostAPI, device);
        return;
    }
    if (hostAPI != nullptr) hostAPI->SetTo("Default API");
    if (device != nullptr) device->SetTo("Default Device");
}

int32_t AudioRenderer::OpenASIOControlPanel()
{
    return fDevices != nullptr ? fDevices->OpenASIOControlPanel() : 0;
}

void AudioRenderer::SetSuspended(bool suspended)
{
    if (fDevices != nullptr) fDevices->SetSuspended(suspended);
}

int64_t AudioRenderer::Now() const
{
    return std::max<int64_t>(OutputPosition(), 0);
}

void AudioRenderer::ResetPeaks()
{
    fValues.peaks[0].store(0.0f);
    fValues.peaks[1].store(0.0f);
}

SF2Roster* AudioRenderer::Synth() const
{
    return fHub != nullptr ? fHub->Synth() : SF2Roster::Instance();
}

int64_t AudioRenderer::TicksToFrames(int64_t ticks, float tempo) const
{
    if (!(tempo > 0.0f)) tempo = kDefaultTempo;
    // 256 ticks to the quarter note: a tick lasts 60 / (256 × T) s, that is 15 / (64 × T).
    return static_cast<int64_t>(static_cast<double>(ticks) * 15.0 * SampleRate() / (64.0 * tempo));
}

void AudioRenderer::Schedule(int64_t time, uint8_t channel, uint8_t status, uint8_t data1, uint8_t data2,
                             int32_t device)
{
    if (fSequencer == nullptr) return;
    fSequencer->Schedule(time, true, Sink(), status, channel, data1, data2, device);
}

void AudioRenderer::QueueSynth(int64_t time, uint8_t channel, uint8_t status, uint8_t data1, uint8_t data2)
{
    SF2Roster* synth = Synth();
    if (synth == nullptr) return;
    // The queue counts synthesiser frames; the output position and they advance together.
    synth->QueueEvent(synth->Frame() + std::max<int64_t>(0, time - Now()), status, channel, data1, data2);
}

void AudioRenderer::Route(int32_t kind, int64_t time, uint8_t channel, uint8_t status, uint8_t data1,
                          uint8_t data2, int32_t device)
{
    if (HostedKind(kind)) return;
    if (kind == InstrumentKind::kSoundFont)
        QueueSynth(time, channel, status, data1, data2);
    else
        ScheduleDevice(time, channel, status, data1, data2, device);
}

bool AudioRenderer::IsHeldForOfflineRender() const
{
    return fHub != nullptr && fHub->IsHeldForOfflineRender();
}

// ---------------------------------------------------------------------------------------------------------
// Single messages

void AudioRenderer::SendNoteOn(uint8_t channel, int32_t note, int32_t velocity)
{
    if (IsHeldForOfflineRender()) return;
    Schedule(Now(), channel, 0x90, Clamp7(note), static_cast<uint8_t>(std::clamp(velocity, 1, 127)));
}

void AudioRenderer::SendNoteOff(uint8_t channel, int32_t note, int32_t velocity)
{
    if (IsHeldForOfflineRender()) return;
    Schedule(Now(), channel, 0x80, Clamp7(note), static_cast<uint8_t>(std::clamp(velocity, 1, 127)));
}

void AudioRenderer::SendControlChange(uint8_t channel, int32_t controller, int32_t value)
{
    if (IsHeldForOfflineRender()) return;
    Schedule(Now(), channel, 0xB0, Clamp7(controller), Clamp7(value));
}

void AudioRenderer::SendPitchBend(uint8_t channel, int32_t value)
{
    if (IsHeldForOfflineRender()) return;
    Schedule(Now(), channel, 0xE0, static_cast<uint8_t>(value & 0x7F),
             static_cast<uint8_t>((value >> 7) & 0x7F));
}

void AudioRenderer::SendChannelPressure(uint8_t channel, int32_t value)
{
    if (IsHeldForOfflineRender()) return;
    Schedule(Now(), channel, 0xD0, Clamp7(value), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Previews

void AudioRenderer::PreviewNote(Track* track, int32_t startTick, int32_t lengthTicks, int32_t note,
                                int32_t velocity)
{
    if (IsHeldForOfflineRender()) return;
    if (track == nullptr) return;
    startTick = std::max(startTick, 0);
    const float tempo = track->song != nullptr ? track->song->GetTempoAt(startTick) : kDefaultTempo;
    if (velocity == 0)
        velocity = 64;
    else if (velocity >= 128)
        velocity = 127;
    const int64_t on = Now() + TicksToFrames(startTick, tempo);
    const int64_t off = on + TicksToFrames(std::max(lengthTicks, 0), tempo);
    const uint8_t channel = TrackChannelByte(*track);
    Route(track->instrument.kind, on, channel, 0x90, Clamp7(note), Clamp7(velocity), track->midiOutputDevice);
    Route(track->instrument.kind, off, channel, 0x80, Clamp7(note), 0, track->midiOutputDevice);
}

void AudioRenderer::PreviewInstrumentNote(float tempo, const Instrument* setting, uint8_t channel,
                                          int32_t startTicks, int32_t lengthTicks, int32_t note,
                                          int32_t velocity, int32_t device)
{
    if (IsHeldForOfflineRender()) return;
    if (setting == nullptr) return;
    if (velocity == 0)
        velocity = 64;
    else if (velocity >= 128)
        velocity = 127;
    const int64_t on = Now() + TicksToFrames(std::max(startTicks, 0), tempo);
    const int64_t off = on + TicksToFrames(std::max(lengthTicks, 0), tempo);
    Route(setting->kind, on, channel, 0x90, Clamp7(note), Clamp7(velocity), device);
    Route(setting->kind, off, channel, 0x80, Clamp7(note), 0, device);
}

void AudioRenderer::PlayPhrase(Track* track, PhraseInstance* instance)
{
    if (IsHeldForOfflineRender()) return;
    if (track == nullptr || instance == nullptr || instance->muted != 0) return;
    if (fHub != nullptr && fHub->IsAnyPlaying()) return;
    const float tempo = track->song != nullptr ? track->song->GetTempoAt(instance->start) : kDefaultTempo;
    // A pickup (notes before the instance's start) plays its earliest note at once.
    const int32_t lead = std::min(instance->first_note_start, 0);
    const int32_t start = instance->start;
    const int32_t length = instance->GetLength();
    TimedEventList events;
    instance->CollectMIDIEvents(start + lead, start + length + 1, &events);
    const int64_t now = Now();
    const uint8_t channel = TrackChannelByte(*track);
    PAutoLock guard(events.lock);
    for (int32_t i = 0; i < events.events.CountItems(); ++i)
    {
        const TimedEvent& event = *events.events.ItemAt(i);
        switch (event.status & 0xF0)
        {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xD0:
        case 0xE0:
            break;
        default:
            continue;
        }
        const int64_t time = now + TicksToFrames(int64_t{event.tick} - start - lead, tempo);
        Route(track->instrument.kind, time, channel, static_cast<uint8_t>(event.status & 0xF0), event.data1,
              event.data2, track->midiOutputDevice);
    }
}

void AudioRenderer::PlayNoteList(const Instrument* setting, uint8_t channel,
                                 std::span<const PreviewNoteListNote> notes, float tempo, int32_t device)
{
    if (IsHeldForOfflineRender()) return;
    if (setting == nullptr || setting->kind == InstrumentKind::kVSTInstrument) return;
    if (fHub != nullptr && fHub->IsAnyPlaying()) return;
    const int64_t now = Now();
    for (const PreviewNoteListNote& note : notes)
    {
        if (note.pitch < 0) continue;
        const int64_t on = now + TicksToFrames(note.tick, tempo);
        const int64_t off = now + TicksToFrames(int64_t{note.tick} + note.length, tempo);
        Route(setting->kind, on, channel, 0x90, Clamp7(note.pitch), NoteListVelocity(note.velocity), device);
        Route(setting->kind, off, channel, 0x80, Clamp7(note.pitch), 0, device);
    }
}

void AudioRenderer::SetAudioPreview(std::shared_ptr<const AudioFile> file)
{
    fPreviewStart.store(0, std::memory_order_relaxed);
    fPreviewEnded.store(nullptr, std::memory_order_relaxed);
    std::atomic_store(&fPreviewFile, std::move(file));
}

void AudioRenderer::PlayAudioClip(std::shared_ptr<const AudioFile> clip)
{
    if (IsHeldForOfflineRender()) return;
    SetAudioPreview(std::move(clip));
    if (fHub != nullptr && !fHub->HasAudioCallback()) fHub->SetAudioCallback(&AudioPreviewCallback, this);
}

bool AudioRenderer::IsPlayingAudioClip(const AudioFile* clip) const
{
    return clip != nullptr && std::atomic_load(&fPreviewFile).get() == clip &&
           fPreviewEnded.load(std::memory_order_acquire) != clip;
}

bool AudioRenderer::HasAudioPreview() const
{
    return std::atomic_load(&fPreviewFile) != nullptr;
}

void AudioRenderer::MixAudioPreview(int64_t startFrame, int32_t frames, float* stereo)
{
    const std::shared_ptr<const AudioFile> file = std::atomic_load(&fPreviewFile);
    if (file == nullptr || stereo == nullptr || frames <= 0) return;
    int64_t start = fPreviewStart.load(std::memory_order_relaxed);
    if (start == 0)
    {
        start = startFrame;
        fPreviewStart.store(start, std::memory_order_relaxed);
    }
    const int32_t channels = file->Channels();
    if (channels <= 0) return;
    const std::span<const float> samples = file->Samples();
    const int64_t fileFrames = static_cast<int64_t>(samples.size()) / channels;
    const int64_t from = startFrame - start;
    if (from + frames >= fileFrames) fPreviewEnded.store(file.get(), std::memory_order_release);
    for (int32_t i = 0; i < frames; ++i)
    {
        const int64_t frame = from + i;
        if (frame < 0) continue;
        if (frame >= fileFrames) break;
        const size_t at = static_cast<size_t>(frame * channels);
        const float left = samples[at];
        const float right = channels > 1 ? samples[at + 1] : left;
        stereo[2 * i] += left;
        stereo[2 * i + 1] += right;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Silencing

int32_t AudioRenderer::StopAllNotes(Song* song)
{
    if (fHub != nullptr) fHub->SetAudioCallback(nullptr, nullptr);
    SetAudioPreview(nullptr);
    SF2Roster* synth = Synth();
    if (synth != nullptr) synth->ClearQueue();
    if (song == nullptr) return 0;
    const int64_t now = Now();
    for (Track* track : song->tracks)
    {
        if (track->type == Track::kTypeFolder || HostedKind(track->instrument.kind)) continue;
        if (track->instrument.kind == InstrumentKind::kSoundFont)
            QueueSynth(now, TrackChannelByte(*track), 0xB0, 123, 0);
        else
            DeviceChannelNotesOff(TrackChannelByte(*track), track->midiOutputDevice);
    }
    return song->tracks.CountItems();
}

void AudioRenderer::Panic(Song* song)
{
    SF2Roster* synth = Synth();
    if (synth != nullptr)
        for (int32_t channel = 0; channel < 16; ++channel)
            synth->ResetChannel(channel);
    std::set<int32_t> devices;
    if (song != nullptr)
    {
        PAutoLock guard(song->trackLock);
        StopAllNotes(song);
        for (const Track* track : song->tracks)
            if (track->type != Track::kTypeFolder && track->type != Track::kTypeAudio &&
                track->instrument.kind == InstrumentKind::kMIDI)
                devices.insert(track->midiOutputDevice);
    }
    else
        StopAllNotes(nullptr);
    if (synth != nullptr) synth->DropLaterEvents(synth->Frame());
    if (fSequencer == nullptr) return;
    fSequencer->DropAfter(Now());
    const int64_t time = fSequencer->CurrentSamplePosition();
    for (const int32_t device : devices)
        for (uint8_t channel = 0; channel < 16; ++channel)
            for (const uint8_t controller : {uint8_t{123}, uint8_t{121}, uint8_t{120}})
                fSequencer->Schedule(time, true, Sink(), 0xB0, channel, controller, 0, device);
    fSequencer->DropAfter(Now());
}

void AudioRenderer::InstrumentAllNotesOff(const Instrument* setting, uint8_t channel, int32_t device)
{
    if (setting == nullptr) return;
    if (HostedKind(setting->kind))
    {
        // The instance releases its held notes (a VST3 one note by note) and plays nothing queued later.
        HostedInstrumentSink* hosted = fHub != nullptr ? fHub->HostedInstruments() : nullptr;
        if (hosted == nullptr || setting->pluginInstance == 0) return;
        const int64_t now = Now();
        hosted->AppendTimedEvent(setting->pluginInstance, now, 0xB0, channel, 123, 0);
        hosted->DropTimedEventsAfter(setting->pluginInstance, now);
        return;
    }
    if (setting->kind == InstrumentKind::kSoundFont)
    {
        QueueSynth(Now(), channel, 0xB0, 123, 0);
        if (SF2Roster* synth = Synth()) synth->DropLaterEvents(synth->Frame());
        return;
    }
    if (MIDIDevices() != nullptr)
    {
        RTSequencer& devices = *fHub->DeviceSequencer();
        for (const uint8_t controller : {uint8_t{123}, uint8_t{120}})
            devices.ScheduleCallbackAfterFrames(0, &MIDIDeviceSink::SendEventCallback, MIDIDevices(), 0xB0,
                                                channel & 0x0F, controller, 0, device);
        return;
    }
    if (fSequencer == nullptr) return;
    const int64_t time = fSequencer->CurrentSamplePosition();
    fSequencer->Schedule(time, true, Sink(), 0xB0, channel, 123, 0, device);
    fSequencer->Schedule(time, true, Sink(), 0xB0, channel, 120, 0, device);
}

void AudioRenderer::SendControllersToDevice(int32_t device, int32_t channel,
                                            std::span<const ControllerValue> values)
{
    if (IsHeldForOfflineRender()) return;
    MIDIDeviceSink* devices = MIDIDevices();
    if (devices == nullptr) return;
    const auto onPort = static_cast<uint8_t>(channel & 0x0F);
    for (const ControllerValue& value : values)
        devices->ControlChange(onPort, value.controller, value.value, device);
}

void AudioRenderer::SendControllersToInstrument(uint32_t instance, int32_t channel,
                                                std::span<const ControllerValue> values)
{
    if (IsHeldForOfflineRender()) return;
    HostedInstrumentSink* hosted = fHub != nullptr ? fHub->HostedInstruments() : nullptr;
    if (hosted == nullptr || instance == 0) return;
    const int64_t now = Now();
    const auto channelByte = static_cast<uint8_t>(channel & 0xFF);
    for (const ControllerValue& value : values)
        hosted->AppendTimedEvent(instance, now, 0xB0, channelByte, value.controller, value.value);
}

void AudioRenderer::TrackAllNotesOff(Track* track)
{
    if (track == nullptr) return;
    const uint8_t channel = TrackChannelByte(*track);
    if (MIDIDevices() != nullptr && track->instrument.kind == InstrumentKind::kMIDI)
        MIDIDevices()->ControlChange(channel & 0x0F, 123, 0, track->midiOutputDevice);
    else if (track->instrument.kind == InstrumentKind::kMIDI)
        Schedule(Now(), channel, 0xB0, 123, 0, track->midiOutputDevice);
    else if (track->instrument.kind == InstrumentKind::kSoundFont && channel < SF2Roster::kChannels)
        // Through the queue, at once: the synthesiser (and an SFZ instrument in the slot) belongs to the
        // render thread.
        QueueSynth(Now(), channel, 0xB0, 123, 0);
    else if (HostedKind(track->instrument.kind))
        if (HostedInstrumentSink* hosted = fHub != nullptr ? fHub->HostedInstruments() : nullptr;
            hosted != nullptr && track->instrument.pluginInstance != 0)
            hosted->AppendTimedEvent(track->instrument.pluginInstance, Now(), 0xB0, channel, 123, 0);
}
