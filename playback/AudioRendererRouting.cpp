/*
 * Sends notes, controllers and previews to one of three outputs picked by instrument kind: a
 * hosted plug-in, the synthesiser's queue or a MIDI device. Callers give ticks and a packed
 * articulation word; these become frames counted from Now() and a decoded Articulation, which
 * PlayArticulatedNote turns into events. Device events run through the hub's device sequencer when
 * there is one and through Schedule otherwise. The note, message and live-thru entry points drop
 * their input while IsHeldForOfflineRender() is true. The last functions answer a plug-in's
 * queries about tempo, position and transport.
 */
#include "fileio/AudioSamplePool.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Song.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/HostedInstrumentSink.h"
#include "playback/MIDIDeviceSink.h"
#include "playback/PluginTimeInfo.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include <algorithm>

namespace
{
constexpr float kRoutingDefaultTempo = 120.0f;
// The synthesiser's keyswitch plays at a fixed velocity; its release carries none.
constexpr uint8_t kSynthKeyswitchVelocity = 100;
constexpr uint8_t kDeviceKeyswitchRelease = 64;
// A hosted instrument's keyswitch is released with this velocity too.
constexpr uint8_t kHostedKeyswitchRelease = 64;
// The length a preview's note-on carries to a hosted instrument: its note-off comes when the user lets go,
// so the mark only says "long" (ten seconds at 48 kHz).
constexpr int32_t kPreviewNoteFrames = 480000;

// Limits instead of masking: 130 becomes 127, where masking with 0x7F would give 2.
uint8_t RoutingClamp7(int32_t value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 127));
}

uint8_t RoutingChannelByte(const Track& track)
{
    return static_cast<uint8_t>(track.channel & 0xFF);
}

// Negative ticks are read as tick 0. A track without a song, or a tempo that is not above zero,
// gives 120.
float TempoOf(const Track& track, int32_t tick)
{
    if (track.song == nullptr) return kRoutingDefaultTempo;
    const float tempo = track.song->GetTempoAt(std::max(tick, 0));
    return tempo > 0.0f ? tempo : kRoutingDefaultTempo;
}
} // namespace

// A set flag bit means the part is absent: bit 31 for the keyswitch, bit 15 for the controller.
// 0x18648000 thus decodes to keyswitch note 24 at velocity 100 and no controller. A word of 0 is
// not empty, since it asks for keyswitch note 0 and controller 0; 0x80008000 asks for neither.
AudioRenderer::Articulation AudioRenderer::DecodeArticulation(uint32_t word)
{
    Articulation articulation;
    if ((word & 0x80000000u) == 0)
    {
        articulation.keyswitch = true;
        articulation.keyswitchNote = static_cast<uint8_t>((word >> 24) & 0x7F);
        articulation.keyswitchVelocity = static_cast<uint8_t>((word >> 16) & 0x7F);
    }
    if ((word & 0x8000u) == 0)
    {
        articulation.controlChange = true;
        articulation.controller = static_cast<uint8_t>((word >> 8) & 0x7F);
        articulation.value = static_cast<uint8_t>(word & 0x7F);
    }
    return articulation;
}

// At tempo 120 and 48000 Hz, 256 ticks give 48000 × 256 × 15 = 184320000, divided by 64 × 120 =
// 7680, so 24000 frames. The fraction is cut off. Zero or negative ticks give 0, so a negative
// offset starts at once.
int64_t AudioRenderer::FramesForTicks(int64_t ticks, float tempo, int32_t rate)
{
    if (ticks <= 0) return 0;
    if (!(tempo > 0.0f)) tempo = kRoutingDefaultTempo;
    // 256 ticks to the quarter note: a tick lasts 60 / (256 × T) s, that is 15 / (64 × T).
    const int64_t product = static_cast<int64_t>(rate) * ticks * 15;
    return static_cast<int64_t>(static_cast<double>(product) / (64.0 * static_cast<double>(tempo)));
}

// 0 becomes 64, because a MIDI note-on with velocity 0 acts as a note-off. A value with bit 7 set
// plays at full strength, so 200 gives 127. Callers that use 0 for a release must test for it
// first.
uint8_t AudioRenderer::NoteVelocity(int32_t velocity)
{
    if (velocity == 0) return 64;
    if ((velocity & 0x80) != 0) return 127;
    return RoutingClamp7(velocity);
}

// A non-null result also proves that fHub and its DeviceSequencer() exist, which is why
// ScheduleDevice and DeviceChannelNotesOff use both without checking again.
MIDIDeviceSink* AudioRenderer::MIDIDevices() const
{
    if (fHub == nullptr || fHub->DeviceSequencer() == nullptr) return nullptr;
    return fHub->MIDIDevices();
}

bool AudioRenderer::HostedKind(int32_t kind) const
{
    // VST3 tracks belong to the host's MIDI in the plug-in; in the standalone they wait for hosting.
    return kind == InstrumentKind::kVSTInstrument ||
           (kind == InstrumentKind::kVST3Instrument && MIDIDevices() != nullptr);
}

// time is on the same clock as Now(). With Now() at 4800, an event for 5000 is placed 200 frames
// after the device sequencer's present; one already past gets a delay of 0.
void AudioRenderer::ScheduleDevice(int64_t time, uint8_t channel, uint8_t status, uint8_t data1,
                                   uint8_t data2, int32_t port)
{
    MIDIDeviceSink* devices = MIDIDevices();
    if (devices == nullptr)
    {
        Schedule(time, channel, status, data1, data2, port);
        return;
    }
    // The device sequencer runs on its own clock: the event goes as many frames after its "now" as it lies
    // after the output position.
    fHub->DeviceSequencer()->ScheduleCallbackAfterFrames(std::max<int64_t>(0, time - Now()),
                                                         &MIDIDeviceSink::SendEventCallback, devices, status,
                                                         channel & 0x0F, data1, data2, port);
}

// With a device sink this uses the sequencer and callback that ScheduleDevice feeds, so the
// note-offs take the route of the notes they end. Otherwise the renderer's own sequencer is used,
// if it has one.
void AudioRenderer::DeviceChannelNotesOff(uint8_t channel, int32_t port)
{
    if (MIDIDeviceSink* devices = MIDIDevices())
    {
        RTSequencer& sequencer = *fHub->DeviceSequencer();
        sequencer.ScheduleAllNotesOff(sequencer.CurrentSamplePosition(), devices, channel & 0x0F, port,
                                      &MIDIDeviceSink::SendEventCallback);
        return;
    }
    if (fSequencer != nullptr)
        fSequencer->ScheduleAllNotesOff(fSequencer->CurrentSamplePosition(), Sink(), channel, port);
}

// Instance 0 means no plug-in, and nothing is queued. The keyswitch and controller carry the
// note's own start frame, so only the order of appending puts them ahead of it.
void AudioRenderer::QueueHosted(uint32_t instance, int64_t start, int64_t length, uint8_t channel,
                                uint8_t note, uint8_t velocity, const Articulation& articulation)
{
    HostedInstrumentSink* hosted = fHub != nullptr ? fHub->HostedInstruments() : nullptr;
    if (hosted == nullptr || instance == 0) return;
    if (articulation.keyswitch)
    {
        hosted->AppendTimedNote(instance, start, channel, articulation.keyswitchNote,
                                articulation.keyswitchVelocity, static_cast<int32_t>(kKeyswitchFrames));
        // Kind 1 is a note-off, as in LiveHostedThru; a controller passes its MIDI status byte as
        // the kind instead.
        hosted->AppendTimedEvent(instance, start + kKeyswitchFrames, 1, channel, articulation.keyswitchNote,
                                 kHostedKeyswitchRelease);
    }
    if (articulation.controlChange)
        hosted->AppendTimedEvent(instance, start, 0xB0, channel, articulation.controller, articulation.value);
    // The length passed with the note is 32 bits wide and is capped here, while the note-off below
    // is placed with the full 64-bit value.
    hosted->AppendTimedNote(instance, start, channel, note, velocity,
                            static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX)));
    hosted->AppendTimedEvent(instance, start + length, 1, channel, note, 0);
}

// HostedKind is asked first, then the synthesiser; every other kind takes the device route. Each
// route sends keyswitch, controller, note and release in that order, and the caller need not stop
// the note because its end is queued at once.
void AudioRenderer::PlayArticulatedNote(int32_t kind, uint32_t instance, int64_t start, int64_t length,
                                        uint8_t channel, int32_t port, uint8_t note, uint8_t velocity,
                                        const Articulation& articulation)
{
    if (HostedKind(kind))
    {
        QueueHosted(instance, start, length, channel, note, velocity, articulation);
        return;
    }
    if (kind == InstrumentKind::kSoundFont)
    {
        if (articulation.keyswitch)
        {
            QueueSynth(start, channel, 0x90, articulation.keyswitchNote, articulation.keyswitchVelocity);
            QueueSynth(start + kKeyswitchFrames, channel, 0x80, articulation.keyswitchNote, 0);
        }
        if (articulation.controlChange)
            QueueSynth(start, channel, 0xB0, articulation.controller, articulation.value);
        QueueSynth(start, channel, 0x90, note, velocity);
        QueueSynth(start + length, channel, 0x80, note, 0);
        return;
    }
    if (articulation.keyswitch)
    {
        ScheduleDevice(start, channel, 0x90, articulation.keyswitchNote, articulation.keyswitchVelocity,
                       port);
        ScheduleDevice(start + kKeyswitchFrames, channel, 0x80, articulation.keyswitchNote,
                       kDeviceKeyswitchRelease, port);
    }
    if (articulation.controlChange)
        ScheduleDevice(start, channel, 0xB0, articulation.controller, articulation.value, port);
    ScheduleDevice(start, channel, 0x90, note, velocity, port);
    ScheduleDevice(start + length, channel, 0x80, note, 0, port);
}

// Velocity 0 means a release here. No end is queued for the previewed note, so a sounding preview
// needs a second call with the same channel and note and velocity 0.
void AudioRenderer::PlayPreviewEvent(const Instrument* setting, uint8_t channel, int32_t note,
                                     int32_t velocity, uint32_t articulationWord)
{
    if (IsHeldForOfflineRender()) return;
    if (setting == nullptr) return;
    if (HostedKind(setting->kind))
    {
        HostedInstrumentSink* hosted = fHub != nullptr ? fHub->HostedInstruments() : nullptr;
        if (hosted == nullptr || setting->pluginInstance == 0) return;
        const uint32_t instance = setting->pluginInstance;
        const int64_t p = Now();
        const Articulation articulation = DecodeArticulation(articulationWord);
        if (articulation.keyswitch)
        {
            hosted->AppendTimedNote(instance, p, channel, articulation.keyswitchNote,
                                    articulation.keyswitchVelocity, static_cast<int32_t>(kKeyswitchFrames));
            hosted->AppendTimedEvent(instance, p + kKeyswitchFrames, 1, channel, articulation.keyswitchNote,
                                     kHostedKeyswitchRelease);
        }
        if (articulation.controlChange)
            hosted->AppendTimedEvent(instance, p, 0xB0, channel, articulation.controller, articulation.value);
        // The zero test has to come before NoteVelocity, which would turn a release into a new
        // note of velocity 64.
        if (velocity != 0)
            hosted->AppendTimedNote(instance, p, channel, RoutingClamp7(note), NoteVelocity(velocity),
                                    kPreviewNoteFrames);
        else
            hosted->AppendTimedEvent(instance, p, 1, channel, RoutingClamp7(note), 0);
        return;
    }
    const int64_t p = Now();
    const uint8_t status = velocity != 0 ? 0x90 : 0x80;
    const uint8_t sent = (velocity & 0x80) != 0 ? 127 : RoutingClamp7(velocity);
    const Articulation articulation = DecodeArticulation(articulationWord);
    if (setting->kind == InstrumentKind::kSoundFont)
    {
        if (articulation.keyswitch)
        {
            QueueSynth(p, channel, 0x90, articulation.keyswitchNote, kSynthKeyswitchVelocity);
            QueueSynth(p + kKeyswitchFrames, channel, 0x80, articulation.keyswitchNote, 0);
        }
        if (articulation.controlChange)
            QueueSynth(p, channel, 0xB0, articulation.controller, articulation.value);
        QueueSynth(p, channel, status, RoutingClamp7(note), sent);
        return;
    }
    const int32_t port = setting->Port();
    if (articulation.keyswitch)
    {
        ScheduleDevice(p, channel, 0x90, articulation.keyswitchNote, articulation.keyswitchVelocity, port);
        ScheduleDevice(p + kKeyswitchFrames, channel, 0x80, articulation.keyswitchNote,
                       kDeviceKeyswitchRelease, port);
    }
    if (articulation.controlChange)
        ScheduleDevice(p, channel, 0xB0, articulation.controller, articulation.value, port);
    // After the keyswitch and the controller, which a device must have before the note.
    ScheduleDevice(p + kDeviceNoteDelay, channel, status, RoutingClamp7(note), sent, port);
}

// Does nothing without a device sink. trackLock is held across the loop, so code that takes the
// same lock cannot change the track list midway.
void AudioRenderer::PrepareSongOutputs(Song* song)
{
    MIDIDeviceSink* devices = MIDIDevices();
    if (song == nullptr || devices == nullptr) return;
    PAutoLock guard(song->trackLock);
    for (const Track* track : song->tracks)
    {
        if (track->type == Track::kTypeFolder || track->type == Track::kTypeAudio ||
            track->instrument.kind != InstrumentKind::kMIDI)
            continue;
        devices->SendProgramChange(static_cast<uint8_t>(track->channel & 0x0F), track->instrument.program,
                                   track->instrument.bankMSB, track->instrument.bankLSB,
                                   track->midiOutputDevice);
    }
}

// One tempo, read at tick offsetTicks, converts both offset and length, so a tempo change during
// the note does not move its end. At 120 and 48000 Hz, an offset of 128 ticks starts the note
// 12000 frames after Now(), and a length of 64 ticks ends it 6000 frames later.
void AudioRenderer::PlayTrackNote(Track* track, int32_t offsetTicks, int32_t lengthTicks, int32_t note,
                                  int32_t velocity, uint32_t articulation)
{
    if (IsHeldForOfflineRender()) return;
    if (track == nullptr) return;
    const float tempo = TempoOf(*track, offsetTicks);
    const int64_t start = Now() + FramesForTicks(offsetTicks, tempo, SampleRate());
    const int64_t length = FramesForTicks(lengthTicks, tempo, SampleRate());
    PlayArticulatedNote(track->instrument.kind, track->instrument.pluginInstance, start, length,
                        RoutingChannelByte(*track), track->midiOutputDevice, RoutingClamp7(note),
                        NoteVelocity(velocity), DecodeArticulation(articulation));
}

// The channel comes from the track, so the channel bits in status are dropped: 0x93 is routed as
// 0x90 on the track's channel.
void AudioRenderer::SendTrackMessage(const Track* track, uint8_t status, uint8_t data1, uint8_t data2)
{
    if (IsHeldForOfflineRender()) return;
    if (track == nullptr) return;
    Route(track->instrument.kind, Now(), RoutingChannelByte(*track), static_cast<uint8_t>(status & 0xF0),
          data1, data2, track->midiOutputDevice);
}

// Like PlayTrackNote, but without a track: the caller supplies tempo and channel, and the setting
// its port. A tempo of 0 still works, since FramesForTicks replaces it with 120.
void AudioRenderer::PlayInstrumentNote(float tempo, const Instrument* setting, uint8_t channel,
                                       int32_t offsetTicks, int32_t lengthTicks, int32_t note,
                                       int32_t velocity, uint32_t articulation)
{
    if (IsHeldForOfflineRender()) return;
    if (setting == nullptr) return;
    const int64_t start = Now() + FramesForTicks(offsetTicks, tempo, SampleRate());
    const int64_t length = FramesForTicks(lengthTicks, tempo, SampleRate());
    PlayArticulatedNote(setting->kind, setting->pluginInstance, start, length, channel, setting->Port(),
                        RoutingClamp7(note), NoteVelocity(velocity), DecodeArticulation(articulation));
}

// A preview does not start while anything is playing, nor when the pool returns no valid id or no
// file. The sample id is stored in the phrase before the file is fetched, so it stays there even
// if the fetch fails.
void AudioRenderer::PlayAudioPreview(Track* track, PhraseDef* audioPhrase)
{
    if (IsHeldForOfflineRender()) return;
    if (track == nullptr || audioPhrase == nullptr) return;
    if (fHub != nullptr && fHub->IsAnyPlaying()) return;
    AudioSamplePool* pool = AudioSamplePool::Get();
    const int32_t id = pool->AddSample(audioPhrase->audio_path.String());
    if (id <= 0) return;
    audioPhrase->audio_sample = id;
    std::shared_ptr<const AudioFile> file = pool->GetAudioFile(id);
    if (file == nullptr) return;
    SetAudioPreview(std::move(file));
    // The file is set first so that the first callback already finds it. A callback that is
    // already installed is left in place.
    if (fHub != nullptr && !fHub->HasAudioCallback()) fHub->SetAudioCallback(&AudioPreviewCallback, this);
}

// data is the this pointer registered by PlayAudioPreview, so the renderer has to outlive the
// registration.
void AudioRenderer::AudioPreviewCallback(int64_t position, int32_t frames, float* mix, void* data)
{
    if (auto* self = static_cast<AudioRenderer*>(data)) self->MixAudioPreview(position, frames, mix);
}

void AudioRenderer::SelectInstrumentProgram(const Instrument* setting, uint8_t channel)
{
    if (setting == nullptr || setting->kind != InstrumentKind::kMIDI) return;
    if (MIDIDeviceSink* devices = MIDIDevices())
        devices->SendProgramChange(channel & 0x0F, setting->program, setting->bankMSB, setting->bankLSB,
                                   setting->Port());
}

bool AudioRenderer::HostsInstruments() const
{
    return fHub != nullptr && fHub->HostedInstruments() != nullptr;
}

// message holds the status in its lowest byte, then the two data bytes: 0x643C90 is a note-on for
// note 60 at velocity 100. Its own channel bits give way to the channel argument, and a negative
// time means now.
void AudioRenderer::LiveHostedThru(uint32_t instance, uint32_t message, uint8_t channel, int64_t time)
{
    if (IsHeldForOfflineRender()) return;
    HostedInstrumentSink* hosted = fHub != nullptr ? fHub->HostedInstruments() : nullptr;
    if (hosted == nullptr || instance == 0) return;
    const auto status = static_cast<uint8_t>(message & 0xF0);
    const auto data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    const auto data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
    if (status < 0x80 || status == 0xF0) return;
    // Note-on becomes 0, note-off 1, and other messages keep their status byte. A note-on with
    // velocity 0 counts as a note-off, as MIDI defines it.
    uint8_t kind = status;
    if (status == 0x90) kind = data2 != 0 ? 0 : 1;
    if (status == 0x80) kind = 1;
    hosted->AppendTimedEvent(instance, time >= 0 ? time : Now(), kind, channel, data1,
                             status == 0x80 ? 0 : data2);
}

// Without a device sink the message goes to the renderer's own Send calls, and port and targeted
// play no part. With one it goes straight to the sink, not through the device sequencer.
// Polyphonic pressure (0xA0) and program change (0xC0) are dropped on both paths.
void AudioRenderer::LiveMIDIThru(uint32_t message, uint8_t channel, int32_t port, bool targeted)
{
    if (IsHeldForOfflineRender()) return;
    const auto kind = static_cast<uint8_t>(message & 0xF0);
    const auto data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    const auto data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
    MIDIDeviceSink* devices = MIDIDevices();
    if (devices == nullptr)
    {
        switch (kind)
        {
        case 0x80:
            SendNoteOff(channel, data1, data2);
            break;
        case 0x90:
            SendNoteOn(channel, data1, data2);
            break;
        case 0xB0:
            SendControlChange(channel, data1, data2);
            break;
        case 0xD0:
            SendChannelPressure(channel, data1);
            break;
        case 0xE0:
            // Joins two 7-bit halves, the high one in data2: 64 and 0 give 8192, the centre of the
            // bend range.
            SendPitchBend(channel, data2 * 128 + data1);
            break;
        default:
            break;
        }
        return;
    }
    // Without a targeted track the fallback instrument plays on channel 0.
    if (!targeted) channel = 0;
    channel &= 0x0F;
    switch (kind)
    {
    case 0x80:
        devices->NoteOff(channel, data1, data2, port);
        break;
    case 0x90:
        devices->NoteOn(channel, data1, data2, port);
        break;
    case 0xB0:
        devices->ControlChange(channel, data1, data2, port);
        break;
    case 0xD0:
        // Channel pressure is kept from the fallback instrument, which still gets notes,
        // controllers and bends.
        if (targeted) devices->ChannelPressure(channel, data1, port);
        break;
    case 0xE0:
        devices->PitchBend(channel, data2 * 128 + data1, port);
        break;
    default:
        break;
    }
}

// The defaults of 120 and 4/4 are written first, so a plug-in gets a usable tempo and signature
// even when no renderer or song is found; fill then overwrites them.
void AudioRenderer::FillPluginTimeInfo(PluginTimeInfo& info)
{
    using namespace plugin_time_flags;
    info = PluginTimeInfo{};
    info.flags = kTempoValid | kTimeSigValid;
    info.tempo = kRoutingDefaultTempo;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    auto fill = [&](RTSongRenderer& renderer)
    {
        Song* song = renderer.GetSong();
        if (song == nullptr) return;
        const int64_t position = std::max<int64_t>(OutputPosition(), 0) + renderer.StartOffset();
        const int32_t tick = song->TimeToTicks(position);
        const float tempo = song->GetTempoAt(tick);
        const TimeSignature signature = song->GetTimeSignatureAt(tick);
        info.tempo = tempo > 0.0f ? tempo : kRoutingDefaultTempo;
        info.timeSigNumerator = signature.numerator;
        info.timeSigDenominator = signature.denominator;
        info.flags |= kPpqPosValid;
        const bool playing = renderer.IsPlaying();
        // While stopped, samplePos and ppqPos keep their PluginTimeInfo{} values, though tempo and
        // signature still follow the tick found above.
        if (playing)
        {
            info.samplePos = static_cast<double>(position);
            // Counted in quarter notes of 256 ticks: tick 640 is 2.5.
            info.ppqPos = tick / 256.0;
            info.flags |= kTransportPlaying;
        }
        // exchange stores the present state and returns the former one, so the flag is raised only
        // for the query that first sees a start or stop.
        if (fTimeInfoPlaying.exchange(playing) != playing) info.flags |= kTransportChanged;
        info.barStartPos = renderer.StartTick() / 256.0;
        info.cycleStartPos = renderer.LoopStartTick() / 256.0;
        info.cycleEndPos = renderer.EndTick() / 256.0;
        info.flags |= kBarsValid | kCyclePosValid;
        if (renderer.IsLooping()) info.flags |= kTransportCycleActive;
    };
    if (fHub != nullptr) fHub->ForHostSyncedRenderer(fill);
    info.sampleRate = SampleRate();
    info.nanoSeconds = static_cast<double>(vq::os::SystemTimeMicros()) * 1000.0;
}

void AudioRenderer::PluginTimeInfoProvider(PluginTimeInfo* info)
{
    AudioRenderer* renderer = Get();
    if (info == nullptr) return;
    if (renderer != nullptr)
        renderer->FillPluginTimeInfo(*info);
    else
        *info = PluginTimeInfo{};
}
