#pragma once

#include "platform/sfz/SfzModulationSources.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SfzEffectBus;
class SfzEffectPlugins;
class SfzInstrumentData;
class SfzVoice;
struct SfzChannelMix;
struct SfzRegion;

// Plays one SFZ instrument on one MIDI channel: load a .sfz file, then send it notes, controllers and pitch
// bend and pull stereo float frames from it.
//
// Threads: Load and SetSampleRate allocate and belong to the owner's thread, before the player is handed to
// the audio thread or while no one renders it. Once it renders, the note, controller, bend and Render calls
// come from that one thread and never allocate, free or lock. SetGain may come from any thread.
class SfzPlayer
{
public:
    static constexpr int32_t kDefaultVoices = 128;
    static constexpr int32_t kMaxVoices = 4096;

    // sampleRate is clamped to 8,000 … 384,000 frames per second, voices to 1 … kMaxVoices.
    explicit SfzPlayer(int32_t sampleRate, int32_t voices = kDefaultVoices);
    ~SfzPlayer();
    SfzPlayer(const SfzPlayer&) = delete;
    SfzPlayer& operator=(const SfzPlayer&) = delete;

    // Reads the instrument and every sample it names. On failure it returns false, LastError says what and
    // where ("path:line: reason" or "path: reason"), and the instrument loaded before stays in place.
    bool Load(const std::string& path);
    const std::string& LastError() const { return fLastError; }
    // Opcodes and headers of the last load that this player leaves out.
    const std::vector<std::string>& Warnings() const { return fWarnings; }
    // Told the share of the instrument's sample files read so far, 0 … 100, during Load.
    void SetLoadProgress(std::function<void(float percent)> progress);
    size_t RegionCount() const;

    // Silences every voice and plays at the new rate from then on.
    void SetSampleRate(int32_t sampleRate);
    int32_t SampleRate() const { return fSampleRate; }
    // A gain applied to everything the player renders, its sounding voices included.
    void SetGain(float gain) { fGain.store(gain, std::memory_order_relaxed); }
    float Gain() const { return fGain.load(std::memory_order_relaxed); }

    // Keys and values outside 0 … 127 are ignored; a velocity of 0 is a note-off.
    void NoteOn(int32_t key, int32_t velocity);
    void NoteOff(int32_t key);
    // 7 volume, 10 pan, 64 sustain pedal, 120 all sound off, 121 reset controllers, 123 all notes off; every
    // controller also moves what the instrument's regions modulate by it (amplitude, volume, pan, cutoff and
    // pitch through their curves) and chooses the regions whose locc/hicc ranges it meets. Volume starts at
    // 100 and pan at 64, as on a General MIDI channel, so the player sits at the same level as the SF2
    // synthesiser beside it; volume scales by (value / 127)², pan moves the sound with constant power. A
    // newly loaded instrument starts the other controllers at its own set_ccN values, else expression (11) at
    // 127 and the rest at 0; volume and pan stay the channel's unless it sets them. Resetting the controllers
    // (121) puts every one but volume and pan back there.
    void ControlChange(int32_t controller, int32_t value);
    // value 0 … 16383, 8192 is the centre. Besides the pitch it moves what regions modulate by it.
    void PitchBend(int32_t value);
    // Aftertouch of the whole channel and of one key, 0 … 127: they move what regions modulate by them (the
    // chanaft and polyaft opcodes and the extended controllers 129 and 130); a key's starts at 0 with each
    // note. Resetting the controllers puts both back to 0.
    void ChannelAftertouch(int32_t value);
    void PolyAftertouch(int32_t key, int32_t value);
    // Releases every sounding note as a note-off would, pedal or not; release regions are not triggered.
    void AllNotesOff();
    // Stops every voice at once.
    void AllSoundOff();

    // Writes frames of the instrument's sound over left and right; any count, no allocation. Voices whose
    // regions send to an effect bus (effect1 … effect4) add that share to the bus too, and each bus's effects
    // add their output after them, at the bus's level (fx1tomain …), to the voices' at theirs (directtomain).
    void Render(float* left, float* right, int32_t frames);

    int32_t ActiveVoiceCount() const;
    // Fixes the sequence that lorand/hirand regions draw from.
    void SetRandomSeed(uint64_t seed);

private:
    void StartRegions(int32_t key, int32_t velocity, bool release);
    // The region of that index, making room for it under its group and polyphony limits.
    void StartVoice(size_t index, int32_t key, int32_t velocity, uint64_t serial, const SfzChannelMix& mix,
                    bool playsThrough);
    void StartControllerRegions(int32_t controller, int32_t previous, int32_t value);
    bool ConditionsAllow(const SfzRegion& region) const;
    // Turns off the oldest voices that match until no more than keep are left, sparing the note's own.
    template <typename Matches> void LimitVoices(const Matches& matches, int32_t keep, uint64_t serial);
    void ResetControllers(bool keepVolumeAndPan);
    SfzChannelMix ChannelMix() const;
    void ReleaseKey(int32_t key);
    SfzVoice* TakeVoice();
    void UpdateVoiceMix();
    // The effects of the instrument's buses at the player's rate; a bus one of whose effects will not run
    // plays dry, each reason said once in warnings.
    void MakeBuses(const SfzInstrumentData& instrument, std::vector<std::string>* warnings);
    void RenderThroughBuses(float* left, float* right, int32_t frames);
    // The voices' own output at directtomain's level.
    void ScaleDirect(float* left, float* right, int32_t frames) const;
    double NextRandom();

    int32_t fSampleRate;
    std::unique_ptr<SfzInstrumentData> fInstrument;
    std::vector<SfzVoice> fVoices;
    std::unique_ptr<SfzEffectPlugins> fPlugins;
    std::array<std::unique_ptr<SfzEffectBus>, 4> fBuses;
    bool fHasBuses = false;
    float fDirectLevel = 1.0f;
    std::array<float, 4> fReturnLevels{1.0f, 1.0f, 1.0f, 1.0f};
    // A voice that sends renders here first, so that its output reaches the buses as well as the mix.
    std::vector<float> fVoiceLeft;
    std::vector<float> fVoiceRight;
    std::vector<uint32_t> fSequenceCounters;
    std::function<void(float)> fProgress;
    std::string fLastError;
    std::vector<std::string> fWarnings;
    std::atomic<float> fGain{1.0f};

    // Volume and pan are controllers 7 and 10.
    std::array<uint8_t, 128> fControllers{};
    // Past the 128 controllers: pitch bend, the two aftertouches and the note's own sources.
    std::array<bool, kSfzSources> fModulatingControllers{};
    bool fAlternate = false; // flips with each note
    std::array<bool, 128> fTriggeringControllers{};
    bool fPedal = false;
    int32_t fLastSwitch = -1;
    int32_t fPreviousKey = -1;
    double fBend = 0;
    uint8_t fChannelAftertouch = 0;
    std::array<uint8_t, 128> fPolyAftertouch{};
    std::array<uint8_t, 128> fKeyVelocity{};
    std::array<bool, 128> fKeyDown{};
    std::array<bool, 128> fKeySustained{};
    uint64_t fSerial = 0;
    uint64_t fRandomState = 0x9E3779B97F4A7C15ull;
};
