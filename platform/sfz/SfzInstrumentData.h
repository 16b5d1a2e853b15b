#pragma once

#include "platform/sfz/SfzCurves.h"
#include "platform/sfz/SfzEffects.h"
#include "platform/sfz/SfzRegion.h"
#include "platform/sfz/SfzSample.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A region as voices play it: its sample (null for "*silence"), the part of it played and the loop it ends
// up with once the region's opcodes, the sample's own loop and the sample's length are taken together.
struct SfzPlayableRegion
{
    SfzRegion region;
    const SfzSample* sample = nullptr;
    SfzLoopMode loopMode = SfzLoopMode::NoLoop;
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    int64_t frames = 0; // played of the sample: up to the region's end, if it gives one inside the sample
};

// Every sample frame of an instrument together may take no more than this many floats (1 GiB).
inline constexpr int64_t kSfzMaxInstrumentFloats = int64_t(1) << 28;

// The regions of one .sfz file with their samples, each sample file read once however many regions name it.
// Immutable once loaded, so voices may point into it.
class SfzInstrumentData
{
public:
    // percent (0 … 100) is reported after each sample file.
    using Progress = std::function<void(float percent)>;

    // False with the reason in error; the instrument is then empty.
    bool Load(const std::string& path, const Progress& progress, std::string* error);

    const std::vector<SfzPlayableRegion>& Regions() const { return fRegions; }
    const std::vector<std::string>& Warnings() const { return fWarnings; }
    size_t SampleCount() const { return fSamples.size(); }
    const SfzCurveSet& Curves() const { return fCurves; }
    // The effects of the buses fx1 … fx4 that the instrument's <effect> headers set up, in file order.
    const std::vector<SfzEffectSettings>& Effects() const { return fEffects; }
    const SfzBusLevels& BusLevels() const { return fBusLevels; }
    // Each controller's value before any is received: <control>'s set_ccN, else the channel's usual start
    // (volume 100, pan 64, expression 127, the others 0).
    const std::array<uint8_t, 128>& ControllerDefaults() const { return fControllerDefaults; }
    bool SetsController(int32_t controller) const
    {
        return fSetControllers[static_cast<size_t>(controller & 127)];
    }
    // The keys that switch between the regions of sw_last: those of every sw_lokey … sw_hikey range and every
    // sw_last key. Pressing one makes it the last switch.
    bool IsSwitchKey(int32_t key) const
    {
        return key >= 0 && key < 128 && fSwitchKeys[static_cast<size_t>(key)];
    }
    // The last switch before any is pressed (sw_default), -1 for none.
    int32_t DefaultSwitch() const { return fDefaultSwitch; }

private:
    std::vector<SfzPlayableRegion> fRegions;
    SfzCurveSet fCurves;
    std::vector<SfzEffectSettings> fEffects;
    SfzBusLevels fBusLevels;
    std::array<uint8_t, 128> fControllerDefaults{};
    std::array<bool, 128> fSetControllers{};
    std::array<bool, 128> fSwitchKeys{};
    int32_t fDefaultSwitch = -1;
    std::vector<std::unique_ptr<SfzSample>> fSamples;
    std::vector<std::string> fWarnings;
};
