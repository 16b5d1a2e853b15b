#include "platform/sfz/SfzInstrumentData.h"

#include "platform/sfz/SfzParser.h"

#include <algorithm>
#include <map>
#include <new>

namespace
{

// Enough to show what is wrong with a damaged instrument without keeping a line for each of its regions.
constexpr size_t kMaxLoopWarnings = 64;

// Puts the region's loop together from its opcodes and the sample's own loop; a loop that does not fit the
// sample is dropped and said so, and the region plays through once.
void ResolveLoop(SfzPlayableRegion& playable, std::vector<std::string>& warnings)
{
    const SfzRegion& region = playable.region;
    const SfzSample* sample = playable.sample;
    playable.frames = sample != nullptr ? sample->frames : 0;
    if (region.end >= 0) playable.frames = std::min(playable.frames, region.end + 1);
    const bool fileLoop = sample != nullptr && sample->hasLoop;
    playable.loopMode =
        region.loopModeSet ? region.loopMode : (fileLoop ? SfzLoopMode::LoopContinuous : SfzLoopMode::NoLoop);
    if (playable.loopMode != SfzLoopMode::LoopContinuous && playable.loopMode != SfzLoopMode::LoopSustain)
        return;
    const int64_t frames = playable.frames;
    int64_t start = region.loopStart >= 0 ? region.loopStart : (fileLoop ? sample->loopStart : 0);
    int64_t end = region.loopEnd >= 0 ? region.loopEnd : (fileLoop ? sample->loopEnd : frames - 1);
    if (end > frames - 1) end = frames - 1;
    if (start < 0 || start >= end)
    {
        if (warnings.size() < kMaxLoopWarnings)
            warnings.push_back(region.origin +
                               ": the loop does not fit the sample; the region plays without it");
        playable.loopMode = SfzLoopMode::NoLoop;
        return;
    }
    playable.loopStart = start;
    playable.loopEnd = end;
}

} // namespace

bool SfzInstrumentData::Load(const std::string& path, const Progress& progress, std::string* error)
{
    fRegions.clear();
    fSamples.clear();
    fWarnings.clear();
    fCurves = SfzCurveSet();
    fEffects.clear();
    fBusLevels = SfzBusLevels();
    fSwitchKeys.fill(false);
    fDefaultSwitch = -1;
    auto fail = [&](const std::string& why)
    {
        fRegions.clear();
        fSamples.clear();
        *error = why;
        return false;
    };

    try
    {
        SfzParseResult parsed = ParseSfzFile(path);
        if (!parsed.error.empty()) return fail(parsed.error);
        fWarnings = std::move(parsed.warnings);
        fEffects = std::move(parsed.effects);
        fBusLevels = parsed.busLevels;
        for (const SfzCurveDefinition& curve : parsed.curves)
            fCurves.Define(curve);
        fControllerDefaults.fill(0);
        fControllerDefaults[7] = 100;
        fControllerDefaults[10] = 64;
        fControllerDefaults[11] = 127;
        for (size_t i = 0; i < 128; ++i)
        {
            fSetControllers[i] = parsed.controllerDefaults[i] >= 0;
            if (fSetControllers[i])
                fControllerDefaults[i] = static_cast<uint8_t>(parsed.controllerDefaults[i]);
        }
        for (const SfzRegion& region : parsed.regions)
        {
            if (region.swLokey >= 0 || region.swHikey >= 0)
            {
                const int32_t lo = region.swLokey >= 0 ? region.swLokey : 0;
                const int32_t hi = region.swHikey >= 0 ? region.swHikey : 127;
                for (int32_t key = lo; key <= hi; ++key)
                    fSwitchKeys[static_cast<size_t>(key)] = true;
            }
            if (region.swLast >= 0) fSwitchKeys[static_cast<size_t>(region.swLast)] = true;
            if (region.swDefault >= 0) fDefaultSwitch = region.swDefault;
        }

        std::map<std::string, size_t> distinct;
        for (const SfzRegion& region : parsed.regions)
            if (!region.sample.starts_with('*')) distinct.emplace(region.sample, 0);

        std::map<std::string, const SfzSample*> loaded;
        int64_t floats = 0;
        size_t done = 0;
        fRegions.reserve(parsed.regions.size());
        for (SfzRegion& region : parsed.regions)
        {
            SfzPlayableRegion playable;
            if (region.sample.starts_with('*'))
            {
                if (region.sample != "*silence")
                    return fail(region.origin + ": the built-in sample " + region.sample +
                                " is not supported");
            }
            else if (auto known = loaded.find(region.sample); known != loaded.end())
                playable.sample = known->second;
            else
            {
                auto sample = std::make_unique<SfzSample>();
                std::string why;
                if (!LoadSfzSample(region.sample, sample.get(), &why))
                    return fail(region.origin + ": " + why);
                floats += static_cast<int64_t>(sample->left.size() + sample->right.size());
                if (floats > kSfzMaxInstrumentFloats)
                    return fail(region.origin + ": the instrument's samples need more than " +
                                std::to_string((kSfzMaxInstrumentFloats * 4) >> 20) + " MB");
                playable.sample = sample.get();
                loaded.emplace(region.sample, sample.get());
                fSamples.push_back(std::move(sample));
                ++done;
                if (progress)
                    progress(100.0f * static_cast<float>(done) / static_cast<float>(distinct.size()));
            }
            playable.region = std::move(region);
            ResolveLoop(playable, fWarnings);
            fRegions.push_back(std::move(playable));
        }
    }
    catch (const std::bad_alloc&)
    {
        return fail(path + ": not enough memory to load the instrument");
    }
    return true;
}
