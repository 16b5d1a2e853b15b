#include "platform/sfz/SfzPlayer.h"

#include "platform/sfz/SfzEffectBus.h"
#include "platform/sfz/SfzInstrumentData.h"
#include "platform/sfz/SfzVoice.h"

#include <algorithm>
#include <new>

namespace
{

constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 384000;
constexpr int32_t kVolumeController = 7;
constexpr int32_t kPanController = 10;
constexpr int32_t kExpressionController = 11;
constexpr int32_t kPedalController = 64;

int32_t ClampedRate(int32_t rate)
{
    return std::clamp(rate, kMinRate, kMaxRate);
}

} // namespace

SfzPlayer::SfzPlayer(int32_t sampleRate, int32_t voices)
    : fSampleRate(ClampedRate(sampleRate)), fVoices(static_cast<size_t>(std::clamp(voices, 1, kMaxVoices)))
{
    fControllers[kVolumeController] = 100;
    fControllers[kPanController] = 64;
    fControllers[kExpressionController] = 127;
}

SfzPlayer::~SfzPlayer() = default;

bool SfzPlayer::Load(const std::string& path)
{
    std::string error;
    try
    {
        auto instrument = std::make_unique<SfzInstrumentData>();
        if (!instrument->Load(path, fProgress, &error))
        {
            fLastError = error;
            return false;
        }
        std::vector<uint32_t> counters(instrument->Regions().size(), 0);
        std::vector<std::string> warnings = instrument->Warnings();
        MakeBuses(*instrument, &warnings);
        AllSoundOff();
        fWarnings = std::move(warnings);
        fSequenceCounters = std::move(counters);
        fInstrument = std::move(instrument);
        fModulatingControllers.fill(false);
        fTriggeringControllers.fill(false);
        for (const SfzPlayableRegion& playable : fInstrument->Regions())
        {
            for (const SfzCcModulation& modulation : playable.region.ccModulations)
                fModulatingControllers[static_cast<size_t>(modulation.controller)] = true;
            for (const SfzFlexEnvelopeSettings& envelope : playable.region.flexEnvelopes)
                for (const SfzFlexSourceDepth& depth : envelope.depths.sources)
                    fModulatingControllers[static_cast<size_t>(depth.source)] = true;
            for (const SfzFlexLfoSettings& lfo : playable.region.flexLfos)
            {
                for (const SfzFlexSourceDepth& depth : lfo.depths.sources)
                    fModulatingControllers[static_cast<size_t>(depth.source)] = true;
                for (const SfzFlexStepSource& step : lfo.stepSources)
                    fModulatingControllers[static_cast<size_t>(step.source)] = true;
            }
            for (const SfzCcCrossfade& crossfade : playable.region.ccCrossfades)
                fModulatingControllers[static_cast<size_t>(crossfade.controller)] = true;
            for (const SfzCcRange& trigger : playable.region.ccTriggers)
                fTriggeringControllers[static_cast<size_t>(trigger.controller)] = true;
        }
        ResetControllers(false);
        fLastSwitch = fInstrument->DefaultSwitch();
        fPreviousKey = -1;
    }
    catch (const std::bad_alloc&)
    {
        fLastError = path + ": not enough memory to load the instrument";
        return false;
    }
    fLastError.clear();
    return true;
}

void SfzPlayer::MakeBuses(const SfzInstrumentData& instrument, std::vector<std::string>* warnings)
{
    std::array<std::vector<std::unique_ptr<SfzBusEffect>>, kSfzEffectBuses> chains;
    std::array<bool, kSfzEffectBuses> dry{};
    std::vector<std::string> said;
    if (fPlugins == nullptr) fPlugins = std::make_unique<SfzEffectPlugins>();
    for (const SfzEffectSettings& settings : instrument.Effects())
    {
        const size_t bus = static_cast<size_t>(SfzEffectBusIndex(settings.bus));
        // Made even on a bus that already plays dry, so that every missing plug-in is named.
        SfzEffectProblem problem;
        std::unique_ptr<SfzBusEffect> effect = MakeSfzBusEffect(settings, *fPlugins, fSampleRate, &problem);
        if (effect == nullptr)
        {
            // Half a bus would play what its other effects make of the sound: none of it plays.
            dry[bus] = true;
            chains[bus].clear();
            if (std::find(said.begin(), said.end(), problem.key) != said.end()) continue;
            said.push_back(problem.key);
            warnings->push_back(problem.warning);
            continue;
        }
        if (!dry[bus]) chains[bus].push_back(std::move(effect));
    }
    std::array<std::unique_ptr<SfzEffectBus>, kSfzEffectBuses> buses;
    for (size_t bus = 0; bus < buses.size(); ++bus)
        if (!chains[bus].empty()) buses[bus] = std::make_unique<SfzEffectBus>(std::move(chains[bus]));
    const SfzBusLevels& levels = instrument.BusLevels();
    fDirectLevel = static_cast<float>(levels.direct / 100.0);
    for (size_t bus = 0; bus < fReturnLevels.size(); ++bus)
        fReturnLevels[bus] = static_cast<float>(levels.returns[bus] / 100.0);
    fHasBuses = std::any_of(buses.begin(), buses.end(), [](const auto& bus) { return bus != nullptr; });
    if (fHasBuses && fVoiceLeft.empty())
    {
        fVoiceLeft.assign(kSfzBusBlock, 0.0f);
        fVoiceRight.assign(kSfzBusBlock, 0.0f);
    }
    fBuses = std::move(buses);
}

void SfzPlayer::SetLoadProgress(std::function<void(float percent)> progress)
{
    fProgress = std::move(progress);
}

size_t SfzPlayer::RegionCount() const
{
    return fInstrument != nullptr ? fInstrument->Regions().size() : 0;
}

void SfzPlayer::SetSampleRate(int32_t sampleRate)
{
    AllSoundOff();
    fSampleRate = ClampedRate(sampleRate);
    // A plug-in instance runs at the rate it was made for.
    std::vector<std::string> ignored;
    if (fInstrument != nullptr) MakeBuses(*fInstrument, &ignored);
}

void SfzPlayer::SetRandomSeed(uint64_t seed)
{
    fRandomState = seed != 0 ? seed : 0x9E3779B97F4A7C15ull;
}

double SfzPlayer::NextRandom()
{
    // xorshift64*: a generator of our own, since the render thread may not take a lock for one.
    fRandomState ^= fRandomState >> 12;
    fRandomState ^= fRandomState << 25;
    fRandomState ^= fRandomState >> 27;
    return static_cast<double>((fRandomState * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

SfzVoice* SfzPlayer::TakeVoice()
{
    SfzVoice* oldest = nullptr;
    SfzVoice* oldestReleased = nullptr;
    for (SfzVoice& voice : fVoices)
    {
        if (!voice.IsActive()) return &voice;
        if (oldest == nullptr || voice.Serial() < oldest->Serial()) oldest = &voice;
        if (voice.IsReleased() && (oldestReleased == nullptr || voice.Serial() < oldestReleased->Serial()))
            oldestReleased = &voice;
    }
    // All voices sound: the oldest of those already fading gives way first.
    SfzVoice* taken = oldestReleased != nullptr ? oldestReleased : oldest;
    taken->Stop();
    return taken;
}

SfzChannelMix SfzPlayer::ChannelMix() const
{
    const double volume = fControllers[kVolumeController] / 127.0;
    SfzChannelMix mix;
    mix.bend = fBend;
    mix.gain = static_cast<float>(volume * volume);
    mix.pan = (fControllers[kPanController] - 64) / 63.0;
    mix.controllers = fControllers.data();
    mix.curves = fInstrument != nullptr ? &fInstrument->Curves() : nullptr;
    mix.channelAftertouch = fChannelAftertouch;
    mix.polyAftertouch = fPolyAftertouch.data();
    mix.alternate = fAlternate;
    return mix;
}

void SfzPlayer::ResetControllers(bool keepVolumeAndPan)
{
    const uint8_t volume = fControllers[kVolumeController];
    const uint8_t pan = fControllers[kPanController];
    if (fInstrument != nullptr)
        fControllers = fInstrument->ControllerDefaults();
    else
    {
        fControllers.fill(0);
        fControllers[kExpressionController] = 127;
    }
    // The channel's volume and pan are the host's and the track's, unless the instrument sets its own.
    const bool ownVolume = fInstrument != nullptr && fInstrument->SetsController(kVolumeController);
    const bool ownPan = fInstrument != nullptr && fInstrument->SetsController(kPanController);
    if (keepVolumeAndPan || !ownVolume) fControllers[kVolumeController] = volume;
    if (keepVolumeAndPan || !ownPan) fControllers[kPanController] = pan;
    fControllers[kPedalController] = fPedal ? 127 : 0;
    fChannelAftertouch = 0;
    fPolyAftertouch.fill(0);
}

bool SfzPlayer::ConditionsAllow(const SfzRegion& region) const
{
    for (const SfzCcRange& range : region.ccRanges)
    {
        const int32_t value = fControllers[static_cast<size_t>(range.controller)];
        if (value < range.lo || value > range.hi) return false;
    }
    if (region.swLast >= 0 && region.swLast != fLastSwitch) return false;
    if (region.swDown >= 0 && !fKeyDown[static_cast<size_t>(region.swDown)]) return false;
    if (region.swUp >= 0 && fKeyDown[static_cast<size_t>(region.swUp)]) return false;
    if (region.swPrevious >= 0 && region.swPrevious != fPreviousKey) return false;
    return true;
}

template <typename Matches> void SfzPlayer::LimitVoices(const Matches& matches, int32_t keep, uint64_t serial)
{
    int32_t count = 0;
    for (const SfzVoice& voice : fVoices)
        if (voice.IsActive() && !voice.IsTurnedOff() && matches(voice)) ++count;
    while (count > keep)
    {
        SfzVoice* oldest = nullptr;
        for (SfzVoice& voice : fVoices)
            if (voice.IsActive() && !voice.IsTurnedOff() && voice.Serial() != serial && matches(voice) &&
                (oldest == nullptr || voice.Serial() < oldest->Serial()))
                oldest = &voice;
        if (oldest == nullptr) return;
        oldest->TurnOff();
        --count;
    }
}

void SfzPlayer::StartRegions(int32_t key, int32_t velocity, bool release)
{
    if (fInstrument == nullptr) return;
    const std::vector<SfzPlayableRegion>& regions = fInstrument->Regions();
    const double random = NextRandom();
    const uint64_t serial = ++fSerial;
    const SfzChannelMix mix = ChannelMix();
    bool otherKeyHeld = false;
    for (size_t other = 0; other < fKeyDown.size(); ++other)
        otherKeyHeld = otherKeyHeld || (fKeyDown[other] && other != static_cast<size_t>(key));
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const SfzRegion& region = regions[i].region;
        if ((region.trigger == SfzTrigger::Release) != release || !region.ccTriggers.empty()) continue;
        if (region.trigger == SfzTrigger::First && otherKeyHeld) continue;
        if (region.trigger == SfzTrigger::Legato && !otherKeyHeld) continue;
        if (key < region.lokey || key > region.hikey || velocity < region.lovel || velocity > region.hivel)
            continue;
        if (!ConditionsAllow(region)) continue;
        // Outside its key or velocity crossfade a region would start a voice that is never heard.
        if (region.keyCrossfade.Gain(key, false) == 0.0 ||
            region.velocityCrossfade.Gain(velocity, false) == 0.0)
            continue;
        const uint32_t turn = fSequenceCounters[i]++;
        if (static_cast<int32_t>(turn % static_cast<uint32_t>(region.seqLength)) != region.seqPosition - 1)
            continue;
        if (random < region.lorand || random >= region.hirand) continue; // random < 1, so hirand=1 takes all
        if (regions[i].sample == nullptr) continue;
        StartVoice(i, key, velocity, serial, mix, release);
    }
}

void SfzPlayer::StartVoice(size_t index, int32_t key, int32_t velocity, uint64_t serial,
                           const SfzChannelMix& mix, bool playsThrough)
{
    const std::vector<SfzPlayableRegion>& regions = fInstrument->Regions();
    const SfzRegion& region = regions[index].region;
    // A region of a group ends the voices that its group turns off, except the ones of this very note.
    if (region.group != 0)
        for (SfzVoice& voice : fVoices)
            if (voice.IsActive() && voice.Serial() != serial && voice.Region().offBy == region.group)
                voice.TurnOff();
    // Room for the new voice under the region's limits.
    const SfzPlayableRegion* playable = &regions[index];
    if (region.polyphony > 0)
        LimitVoices([&](const SfzVoice& voice) { return voice.Playable() == playable; }, region.polyphony - 1,
                    serial);
    if (region.groupPolyphony > 0)
        LimitVoices([&](const SfzVoice& voice) { return voice.Region().group == region.group; },
                    region.groupPolyphony - 1, serial);
    if (region.notePolyphony > 0)
        LimitVoices([&](const SfzVoice& voice)
                    { return voice.Key() == key && voice.Region().group == region.group; },
                    region.notePolyphony - 1, serial);

    SfzVoiceRandom draws;
    if (region.ampRandom > 0 || region.pitchRandom > 0 || region.filRandom > 0 || region.delayRandom > 0 ||
        region.offsetRandom > 0)
        draws = {NextRandom(), NextRandom(), NextRandom(), NextRandom(), NextRandom()};
    SfzVoice* voice = TakeVoice();
    voice->Start(regions[index], key, velocity, serial, fSampleRate, mix, playsThrough, draws);
}

void SfzPlayer::StartControllerRegions(int32_t controller, int32_t previous, int32_t value)
{
    const std::vector<SfzPlayableRegion>& regions = fInstrument->Regions();
    const uint64_t serial = ++fSerial;
    const SfzChannelMix mix = ChannelMix();
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const SfzRegion& region = regions[i].region;
        if (regions[i].sample == nullptr) continue;
        for (const SfzCcRange& range : region.ccTriggers)
            if (range.controller == controller && value >= range.lo && value <= range.hi &&
                (previous < range.lo || previous > range.hi) && ConditionsAllow(region))
                StartVoice(i, region.pitchKeycenter, std::max(1, value), serial, mix, true);
    }
}

void SfzPlayer::NoteOn(int32_t key, int32_t velocity)
{
    if (key < 0 || key > 127 || velocity < 0 || velocity > 127) return;
    if (velocity == 0)
    {
        NoteOff(key);
        return;
    }
    fKeyDown[static_cast<size_t>(key)] = true;
    fKeySustained[static_cast<size_t>(key)] = false;
    fKeyVelocity[static_cast<size_t>(key)] = static_cast<uint8_t>(velocity);
    fPolyAftertouch[static_cast<size_t>(key)] = 0;
    if (fInstrument != nullptr && fInstrument->IsSwitchKey(key)) fLastSwitch = key;
    StartRegions(key, velocity, false);
    fAlternate = !fAlternate;
    fPreviousKey = key;
}

void SfzPlayer::NoteOff(int32_t key)
{
    if (key < 0 || key > 127 || !fKeyDown[static_cast<size_t>(key)]) return;
    fKeyDown[static_cast<size_t>(key)] = false;
    if (fPedal)
    {
        fKeySustained[static_cast<size_t>(key)] = true;
        for (SfzVoice& voice : fVoices)
            if (voice.FollowsKey() && voice.Key() == key) voice.sustained = true;
        return;
    }
    ReleaseKey(key);
}

void SfzPlayer::ReleaseKey(int32_t key)
{
    for (SfzVoice& voice : fVoices)
        if (voice.FollowsKey() && voice.Key() == key) voice.NoteOff();
    StartRegions(key, fKeyVelocity[static_cast<size_t>(key)], true);
}

void SfzPlayer::ControlChange(int32_t controller, int32_t value)
{
    if (controller < 0 || controller > 127 || value < 0 || value > 127) return;
    const int32_t previous = fControllers[static_cast<size_t>(controller)];
    if (controller != kPedalController)
        fControllers[static_cast<size_t>(controller)] = static_cast<uint8_t>(value);
    if (fModulatingControllers[static_cast<size_t>(controller)])
    {
        const SfzChannelMix mix = ChannelMix();
        for (SfzVoice& voice : fVoices)
            if (voice.IsActive()) voice.UpdateControllers(mix);
    }
    if (fTriggeringControllers[static_cast<size_t>(controller)])
        StartControllerRegions(controller, previous, value);
    switch (controller)
    {
    case kVolumeController:
    case kPanController:
        UpdateVoiceMix();
        break;
    case kPedalController:
    {
        const bool down = value >= 64;
        fControllers[kPedalController] = static_cast<uint8_t>(value);
        if (down == fPedal) break;
        fPedal = down;
        if (down) break;
        for (int32_t key = 0; key < 128; ++key)
            if (fKeySustained[static_cast<size_t>(key)])
            {
                fKeySustained[static_cast<size_t>(key)] = false;
                ReleaseKey(key);
            }
        // Voices of keys struck again while the pedal held the old ones.
        for (SfzVoice& voice : fVoices)
            if (voice.sustained) voice.NoteOff();
        break;
    }
    case 120:
        AllSoundOff();
        break;
    case 121:
    {
        // Reset all controllers leaves volume and pan as they are (General MIDI's rule).
        PitchBend(8192);
        ControlChange(kPedalController, 0);
        ResetControllers(true);
        const SfzChannelMix mix = ChannelMix();
        for (SfzVoice& voice : fVoices)
            if (voice.IsActive()) voice.UpdateControllers(mix);
        break;
    }
    case 123:
        AllNotesOff();
        break;
    default:
        break;
    }
}

void SfzPlayer::PitchBend(int32_t value)
{
    value = std::clamp(value, 0, 16383);
    fBend = value >= 8192 ? (value - 8192) / 8191.0 : (value - 8192) / 8192.0;
    const bool modulates = fModulatingControllers[kSfzBendSource];
    const SfzChannelMix mix = ChannelMix();
    for (SfzVoice& voice : fVoices)
        if (voice.IsActive())
        {
            voice.UpdatePitch(fBend);
            if (modulates) voice.UpdateControllers(mix);
        }
}

void SfzPlayer::ChannelAftertouch(int32_t value)
{
    if (value < 0 || value > 127) return;
    fChannelAftertouch = static_cast<uint8_t>(value);
    if (!fModulatingControllers[kSfzChannelAftertouchSource]) return;
    const SfzChannelMix mix = ChannelMix();
    for (SfzVoice& voice : fVoices)
        if (voice.IsActive()) voice.UpdateControllers(mix);
}

void SfzPlayer::PolyAftertouch(int32_t key, int32_t value)
{
    if (key < 0 || key > 127 || value < 0 || value > 127) return;
    fPolyAftertouch[static_cast<size_t>(key)] = static_cast<uint8_t>(value);
    if (!fModulatingControllers[kSfzPolyAftertouchSource]) return;
    const SfzChannelMix mix = ChannelMix();
    for (SfzVoice& voice : fVoices)
        if (voice.IsActive() && voice.Key() == key) voice.UpdateControllers(mix);
}

void SfzPlayer::UpdateVoiceMix()
{
    const SfzChannelMix mix = ChannelMix();
    for (SfzVoice& voice : fVoices)
        if (voice.IsActive()) voice.UpdateMix(mix);
}

void SfzPlayer::AllNotesOff()
{
    fKeyDown.fill(false);
    fKeySustained.fill(false);
    for (SfzVoice& voice : fVoices)
        if (voice.FollowsKey()) voice.NoteOff();
}

void SfzPlayer::AllSoundOff()
{
    fKeyDown.fill(false);
    fKeySustained.fill(false);
    for (SfzVoice& voice : fVoices)
        voice.Stop();
    for (const std::unique_ptr<SfzEffectBus>& bus : fBuses)
        if (bus != nullptr) bus->Silence();
}

void SfzPlayer::Render(float* left, float* right, int32_t frames)
{
    if (left == nullptr || right == nullptr || frames <= 0) return;
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    if (fHasBuses)
        RenderThroughBuses(left, right, frames);
    else
    {
        for (SfzVoice& voice : fVoices)
            voice.Render(left, right, frames);
        ScaleDirect(left, right, frames);
    }
    const float gain = fGain.load(std::memory_order_relaxed);
    if (gain != 1.0f)
        for (int32_t i = 0; i < frames; ++i)
        {
            left[i] *= gain;
            right[i] *= gain;
        }
}

void SfzPlayer::RenderThroughBuses(float* left, float* right, int32_t frames)
{
    for (int32_t done = 0; done < frames; done += kSfzBusBlock)
    {
        const int32_t block = std::min(kSfzBusBlock, frames - done);
        float* blockLeft = left + done;
        float* blockRight = right + done;
        std::array<bool, kSfzEffectBuses> received{};
        for (const std::unique_ptr<SfzEffectBus>& bus : fBuses)
            if (bus != nullptr) bus->Clear(block);
        for (SfzVoice& voice : fVoices)
        {
            if (!voice.IsActive()) continue;
            const std::array<float, 4>& sends = voice.Region().effectSends;
            bool sendsAny = false;
            for (size_t b = 0; b < fBuses.size(); ++b)
                sendsAny = sendsAny || (fBuses[b] != nullptr && sends[b] > 0.0f);
            if (!sendsAny)
            {
                voice.Render(blockLeft, blockRight, block);
                continue;
            }
            // The voice's own output on its own, added to the mix whole as it would be without buses.
            std::fill(fVoiceLeft.begin(), fVoiceLeft.begin() + block, 0.0f);
            std::fill(fVoiceRight.begin(), fVoiceRight.begin() + block, 0.0f);
            voice.Render(fVoiceLeft.data(), fVoiceRight.data(), block);
            for (int32_t i = 0; i < block; ++i)
            {
                blockLeft[i] += fVoiceLeft[static_cast<size_t>(i)];
                blockRight[i] += fVoiceRight[static_cast<size_t>(i)];
            }
            for (size_t b = 0; b < fBuses.size(); ++b)
            {
                if (fBuses[b] == nullptr || sends[b] <= 0.0f) continue;
                received[b] = true;
                float* busLeft = fBuses[b]->Left();
                float* busRight = fBuses[b]->Right();
                for (int32_t i = 0; i < block; ++i)
                {
                    busLeft[i] += fVoiceLeft[static_cast<size_t>(i)] * sends[b];
                    busRight[i] += fVoiceRight[static_cast<size_t>(i)] * sends[b];
                }
            }
        }
        ScaleDirect(blockLeft, blockRight, block);
        for (size_t b = 0; b < fBuses.size(); ++b)
            if (fBuses[b] != nullptr)
                fBuses[b]->Mix(blockLeft, blockRight, block, received[b], fReturnLevels[b]);
    }
}

void SfzPlayer::ScaleDirect(float* left, float* right, int32_t frames) const
{
    if (fDirectLevel == 1.0f) return;
    for (int32_t i = 0; i < frames; ++i)
    {
        left[i] *= fDirectLevel;
        right[i] *= fDirectLevel;
    }
}

int32_t SfzPlayer::ActiveVoiceCount() const
{
    return static_cast<int32_t>(std::count_if(fVoices.begin(), fVoices.end(),
                                              [](const SfzVoice& voice) { return voice.IsActive(); }));
}
