#include "playback/SF2Roster.h"

#include "framework/DebugLog.h"
#include "framework/PMessage.h"
#include "playback/AudioRenderer.h"
#include "playback/FluidLoadThreads.h"
#include "playback/FluidLogCapture.h"
#include "playback/KeptFontFile.h"
#include "playback/RosterRenderState.h"
#include "playback/RosterSnapshot.h"
#include "playback/RosterWorkers.h"
#include "playback/SF2RosterLoadedFont.h"
#include "playback/SharedEffects.h"
#include "playback/StereoResampler.h"

#include <fluidsynth.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <thread>
#include <utility>

namespace
{

std::mutex gInstanceMutex;
// Held on the heap and ended only by DestroyInstance: a process that exits without it (a host that calls
// exit() with the plug-in loaded, an error path) must not run the roster's destructor from its exit
// handlers, while a host's audio thread may still render through it and FluidSynth may still allocate.
SF2Roster* gInstance = nullptr;

// The resampler takes one 64-frame step at a time, so its output per step is bounded by the rate ratio. The
// device rates are bounded so that the step's output always fits the pending buffers.
constexpr int32_t kMaxRateRatio = 16;
static_assert(SF2Roster::kStepFrames * kMaxRateRatio + 128 <= RosterRenderState::kLongestRunFrames);
constexpr int32_t kMinOutputRate = 1000;

bool EndsWithSfz(std::string_view path)
{
    return path.size() >= 4 && (path.ends_with(".sfz") || path.ends_with(".SFZ"));
}

// sendsOnly: the synthesiser runs no effects of its own but hands its voices' sends out through its effect
// outputs (reverb's and chorus's left ones), which it does with its LADSPA host present, for SharedEffects.
fluid_settings_t* MakeSettings(float gain, bool reverb, bool chorus, double rate, int32_t groups,
                               bool sendsOnly)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.reverb.active", reverb && !sendsOnly ? 1 : 0);
    fluid_settings_setint(settings, "synth.chorus.active", chorus && !sendsOnly ? 1 : 0);
    if (sendsOnly) fluid_settings_setint(settings, "synth.ladspa.active", 1);
    fluid_settings_setnum(settings, "synth.gain", gain);
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setint(settings, "synth.midi-channels", SF2Roster::kChannels);
    fluid_settings_setint(settings, "synth.audio-channels", groups);
    fluid_settings_setint(settings, "synth.audio-groups", groups);
    // Only the render thread ever calls this synthesiser, so its API lock would only cost time.
    fluid_settings_setint(settings, "synth.threadsafe-api", 0);
    return settings;
}

fluid_synth_t* MakeLoader(fluid_settings_t*& settings)
{
    settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.polyphony", 1);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    return new_fluid_synth(settings);
}

// Loads an SF2 file on a loader synthesiser and takes the font off it again: the font, or null with
// FluidSynth's reason.
fluid_sfont_t* LoadSf2(fluid_synth_t* loader, const std::string& file, std::string& reason)
{
    int loaded = FLUID_FAILED;
    KeepFluidLoadsOnThisThread();
    {
        FluidLogCapture capture;
        loaded = fluid_synth_sfload(loader, file.c_str(), 0);
        reason = capture.Text();
    }
    fluid_sfont_t* sfont = loaded == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(loader, loaded);
    if (sfont == nullptr) return nullptr;
    FluidLogCapture quiet; // the loader's channels find no presets once the font is gone
    fluid_synth_remove_sfont(loader, sfont);
    return sfont;
}

// The synthesiser's nearest rate to the device's.
int32_t AllowedSynthRate(int32_t rate)
{
    fluid_settings_t* probe = new_fluid_settings();
    double low = 0, high = 0;
    const bool known = fluid_settings_getnum_range(probe, "synth.sample-rate", &low, &high) == FLUID_OK;
    delete_fluid_settings(probe);
    if (!known) return rate;
    return static_cast<int32_t>(std::clamp(static_cast<double>(rate), std::ceil(low), std::floor(high)));
}

// Our channels of a mask besides the drums.
int32_t NonDrumChannels(uint64_t channels)
{
    return std::popcount(channels & ~(uint64_t{1} << 9));
}

// The parts' outputs together.
int32_t TotalGroups(const std::vector<std::unique_ptr<RosterRenderState::Part>>& parts)
{
    int32_t groups = 0;
    for (const auto& part : parts)
        groups += part->groups;
    return groups;
}

// Loads the further parts' copies of a font side by side, one on each loader: FluidSynth keeps a loaded
// file's sample data for the next load of the same file, so the copies share it (and read it no more) and
// only their presets are made again. A copy that fails is null, with its reason.
void LoadCopies(const std::vector<std::pair<void*, void*>>& loaders, size_t first, const std::string& file,
                std::vector<fluid_sfont_t*>& copies, std::vector<std::string>& reasons)
{
    copies.assign(loaders.size() - first, nullptr);
    reasons.assign(loaders.size() - first, {});
    // A file that went since it was loaded fails every copy alike: said once here, rather than by each
    // loader's FluidSynth side by side (its error path converts texts through shared library state).
    if (std::FILE* probe = std::fopen(file.c_str(), "rb"))
    {
        std::fclose(probe);
    }
    else
    {
        const std::string reason = "cannot open " + file + ": " + std::strerror(errno);
        reasons.assign(copies.size(), reason);
        return;
    }
    std::vector<std::thread> copying;
    for (size_t i = 0; i < copies.size(); ++i)
        copying.emplace_back(
            [&, i] {
                copies[i] = LoadSf2(static_cast<fluid_synth_t*>(loaders[first + i].first), file, reasons[i]);
            });
    for (std::thread& thread : copying)
        thread.join();
}

int32_t BoundedOutputRate(int32_t rate)
{
    return std::clamp(rate, kMinOutputRate, 96000 * kMaxRateRatio);
}

void FreeSf2Font(fluid_synth_t* loader, fluid_sfont_t* sfont)
{
    // Ownership goes back to the loading synthesiser, whose unload frees the font once no voice plays it.
    FluidLogCapture quiet;
    const int id = fluid_synth_add_sfont(loader, sfont);
    if (id != FLUID_FAILED) fluid_synth_sfunload(loader, id, 0);
}

} // namespace

SF2Roster* SF2Roster::Get(float gain, bool reverb, bool chorus, const PMessage* settings, int32_t sampleRate,
                          int32_t parts, bool partsAtOnce)
{
    {
        std::lock_guard guard(gInstanceMutex);
        if (gInstance != nullptr) return gInstance;
    }
    // Made and prepared for its first block before any audio thread can reach it, and outside the lock,
    // which an audio thread takes to find the roster. Should another call have been quicker, its roster
    // stays and this one goes (after the lock).
    auto made = std::make_unique<SF2Roster>(gain, reverb, chorus, settings, sampleRate, kOutputGroups, parts,
                                            !partsAtOnce);
    made->PrepareRendering();
    std::lock_guard guard(gInstanceMutex);
    if (gInstance == nullptr)
    {
        gInstance = made.release();
        SetSoundFontRoster(gInstance);
        SetTrackSoundOutput(gInstance);
    }
    return gInstance;
}

int32_t SF2Roster::MachineParts(int32_t most)
{
    if (const char* wanted = std::getenv("VELQUOR_SYNTH_PARTS"); wanted != nullptr && *wanted != '\0')
        return std::clamp(static_cast<int32_t>(std::strtol(wanted, nullptr, 10)), 1, kMaxParts);
    return std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency() / 3), 1,
                      std::clamp(most, 1, kMaxParts));
}

SF2Roster* SF2Roster::Instance()
{
    std::lock_guard guard(gInstanceMutex);
    return gInstance;
}

void SF2Roster::DestroyInstance()
{
    std::unique_ptr<SF2Roster> ending;
    {
        std::lock_guard guard(gInstanceMutex);
        ending.reset(std::exchange(gInstance, nullptr));
    }
    if (ending && GetSoundFontRoster() == ending.get()) SetSoundFontRoster(nullptr);
    if (ending && GetTrackSoundOutput() == ending.get()) SetTrackSoundOutput(nullptr);
}

SF2Roster::SF2Roster(float gain, bool reverb, bool chorus, const PMessage* settings, int32_t sampleRate,
                     int32_t outputGroups, int32_t parts, bool partsWhenNeeded)
    : fGain(gain), fSynthGain(gain), fReverb(reverb), fChorus(chorus),
      fOutputRate(BoundedOutputRate(sampleRate)), fSynthRate(AllowedSynthRate(fOutputRate)),
      fRender(std::make_unique<RosterRenderState>())
{
    InstallFluidLogHandler();
    if (settings != nullptr)
        for (int i = 0; const char* path = settings->GetString("path", i); ++i)
        {
            fPaths.emplace_back(path);
            const char* name = settings->GetString("name", i);
            const char* info = settings->GetString("info", i);
            fNames.emplace_back(name != nullptr ? name : "<unnamed>");
            fInfos.emplace_back(info != nullptr ? info : "<no info>");
        }

    for (auto& gain : fChannelGains)
        gain.store(1.0f, std::memory_order_relaxed);
    for (auto& peak : fChannelPeaks)
        peak.store(0.0f, std::memory_order_relaxed);
    for (auto& program : fSynthPrograms)
        program.store(-1, std::memory_order_relaxed);
    for (auto& part : fChannelParts)
        part.store(-1, std::memory_order_relaxed);
    for (auto& peak : fMasterPeaks)
        peak.store(0.0f, std::memory_order_relaxed);

    RosterRenderState& render = *fRender;
    parts = std::clamp(parts, 1, kMaxParts);
    // The outputs are shared out: channels go to the part with the fewest, so a song has as many outputs of
    // its own as with one synthesiser.
    const int32_t groups = std::clamp(outputGroups, 1, kChannels);
    fPartGroups = parts == 1 ? groups : std::max(1, (groups + parts - 1) / parts);
    fWantedParts = parts;
    render.fluidChannel.fill(-1);
    render.fluidPart.fill(-1);
    render.playedChannels = 0;
    render.parts.reserve(kMostSynthesisers);
    fParts.reserve(kMostSynthesisers);
    // The further parts' shared effects come with the first of them: here when they are all made at once.
    if (parts > 1 && !partsWhenNeeded) MakeSharedEffectsLocked();
    // Alone, the first part has outputs enough for the editor's players and a few tracks.
    MakePart(partsWhenNeeded && parts > 1 ? std::max(fPartGroups, std::min(groups, kOneSynthOutputGroups))
                                          : fPartGroups);
    for (int32_t p = 1; p < parts && !partsWhenNeeded; ++p)
        MakePart(fPartGroups);
    for (const auto& part : fParts)
        render.parts.push_back(part.get());
    render.partCount.store(static_cast<int32_t>(render.parts.size()), std::memory_order_relaxed);
    render.outputRate = fOutputRate;
    render.synthRate = fSynthRate;

    std::unique_ptr<StereoResampler> resampler;
    if (fSynthRate != fOutputRate)
    {
        DebugPrint(
            0, nullptr, 0,
            "Synthesiser: FluidSynth does not render at %d Hz; it renders at %d Hz, resampled to %d Hz",
            fOutputRate, fSynthRate, fOutputRate);
        resampler = std::make_unique<StereoResampler>(fSynthRate, fOutputRate, kStepFrames);
    }
    std::lock_guard guard(fLock);
    fResampler = std::move(resampler);
    PublishLocked();
    // The first snapshot is the render thread's starting point, so that later ones always have one to
    // compare with.
    render.applied = fCurrent.get();
    render.resampler = fResampler.get();
    fSeenGeneration.store(fCurrent->generation, std::memory_order_release);

    if (parts > 1)
        fWorkers =
            std::make_unique<RosterWorkers>(parts - 1, [this](int32_t worker) { HelpWithParts(worker); });
}

SF2Roster::~SF2Roster()
{
    if (GetSoundFontRoster() == this) SetSoundFontRoster(nullptr);
    if (GetTrackSoundOutput() == this) SetTrackSoundOutput(nullptr);
    fWorkers.reset();
    RosterRenderState& render = *fRender;
    auto* loader = static_cast<fluid_synth_t*>(LoaderLocked());
    // The synthesisers own the fonts they hold; hand them back so that each font is freed exactly once, by
    // the loading synthesiser, after the render synthesisers and their voices are gone. A part the render
    // thread never took over holds none.
    std::vector<fluid_sfont_t*> fonts;
    for (size_t p = 0; p < fParts.size(); ++p)
    {
        RosterRenderState::Part& part = *fParts[p];
        if (render.applied != nullptr && p < render.applied->partFonts.size() && p < render.parts.size())
            for (fluid_sfont_t* sfont : render.applied->partFonts[p])
            {
                fluid_synth_remove_sfont(part.synth, sfont);
                fonts.push_back(sfont);
            }
        delete_fluid_synth(part.synth);
        delete_fluid_settings(part.settings);
    }
    auto keep = [&](fluid_sfont_t* sfont)
    {
        if (sfont != nullptr && std::find(fonts.begin(), fonts.end(), sfont) == fonts.end())
            fonts.push_back(sfont);
    };
    for (const auto& font : fFonts)
        for (fluid_sfont_t* sfont : font->sfonts)
            keep(sfont);
    for (Retired& retired : fRetired)
        for (void* sfont : retired.sfonts)
            keep(static_cast<fluid_sfont_t*>(sfont));
    for (fluid_sfont_t* sfont : fonts)
        fluid_synth_add_sfont(loader, sfont);
    delete_fluid_synth(loader);
    delete_fluid_settings(static_cast<fluid_settings_t*>(fLoaderSettings));
    // The copies' loaders hold nothing any more (their fonts went to the first loader above).
    for (auto& [copyLoader, copySettings] : fCopyLoaders)
    {
        delete_fluid_synth(static_cast<fluid_synth_t*>(copyLoader));
        delete_fluid_settings(static_cast<fluid_settings_t*>(copySettings));
    }
}

// ---------------------------------------------------------------------------------------------------------
// The changing threads

SF2Roster::LoadedFont* SF2Roster::FindFont(int32_t id)
{
    for (const auto& font : fFonts)
        if (font->id == id) return font.get();
    return nullptr;
}

const SF2Roster::LoadedFont* SF2Roster::FindFont(int32_t id) const
{
    for (const auto& font : fFonts)
        if (font->id == id) return font.get();
    return nullptr;
}

void SF2Roster::NoteFailure(const std::string& path, const std::string& reason)
{
    fLastError = "Could not load the sound font \"" + path + "\": " + reason;
    DebugPrint(0, nullptr, 0, "%s", fLastError.c_str());
    for (FailedFont& failed : fFailed)
        if (failed.path == path)
        {
            failed.reason = reason;
            return;
        }
    fFailed.push_back({path, reason});
}

int32_t SF2Roster::Load(const char* path)
{
    if (path == nullptr || *path == '\0') return -1;
    std::unique_lock guard(fLock);
    ReclaimLocked();
    const std::string file(path);
    for (const auto& font : fFonts)
        if (font->path == file)
        {
            ++font->references;
            return font->id;
        }

    // A pipe or a device would keep the loader reading (or waiting) for ever.
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // A missing SFZ file is the SFZ player's to report, with its own reason.
    if (!std::filesystem::exists(status) && !EndsWithSfz(file))
    {
        NoteFailure(file, "the file does not exist");
        return -1;
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    {
        NoteFailure(file, "it is not a regular file");
        return -1;
    }

    auto font = std::make_unique<LoadedFont>();
    font->path = file;
    font->references = 1;
    if (EndsWithSfz(file))
    {
        if (fSfzLoader == nullptr)
        {
            NoteFailure(file, "no SFZ player is installed");
            return -1;
        }
        // The samples load without the roster's lock: the progress callback draws the waiting window, whose
        // frame takes the song's locks, which a render holds while it takes this one. A rate changed
        // meanwhile loads the file again for the new rate; a load of the same file that finished first is
        // shared.
        SfzInstrumentLoader* sfzLoader = fSfzLoader;
        const std::function<void(float)> progress = fLoadProgress;
        SfzInstrumentLoader::Result result;
        float gain = fGain;
        for (int32_t rate = 0; rate != fSynthRate;)
        {
            rate = fSynthRate;
            gain = fGain;
            guard.unlock();
            result = sfzLoader->Load(file, rate, gain, progress);
            guard.lock();
            for (const auto& loaded : fFonts)
                if (loaded->path == file)
                {
                    ++loaded->references;
                    return loaded->id;
                }
            if (!result.instrument) break;
        }
        if (result.instrument && gain != fGain) result.instrument->SetGain(fGain);
        if (!result.instrument)
        {
            NoteFailure(file, result.error.empty() ? "the SFZ player could not read it" : result.error);
            return -1;
        }
        font->sfz = std::move(result.instrument);
        font->id = fNextSfzId++;
    }
    else
    {
        auto* loader = static_cast<fluid_synth_t*>(LoaderLocked());
        font->file = KeptFontFile(file);
        std::string reason;
        fluid_sfont_t* sfont = LoadSf2(loader, file, reason);
        // The further parts' copies load after the first.
        std::vector<fluid_sfont_t*> copies;
        std::vector<std::string> copyReasons;
        if (sfont != nullptr) LoadCopies(fCopyLoaders, 0, file, copies, copyReasons);
        const bool copied =
            std::none_of(copies.begin(), copies.end(), [](fluid_sfont_t* c) { return c == nullptr; });
        if (sfont == nullptr || !copied)
        {
            for (fluid_sfont_t* loaded : copies)
                if (loaded != nullptr) FreeFontLocked(loaded);
            if (sfont != nullptr)
            {
                FreeFontLocked(sfont);
                for (const std::string& copyReason : copyReasons)
                    if (!copyReason.empty()) reason = copyReason;
            }
            EndLoaderLocked();
            if (reason.empty()) reason = "FluidSynth cannot read it as a SoundFont";
            NoteFailure(file, reason);
            return -1;
        }
        if (const char* name = fluid_sfont_get_name(sfont)) font->name = name;
        fluid_sfont_iteration_start(sfont);
        while (fluid_preset_t* preset = fluid_sfont_iteration_next(sfont))
        {
            const char* presetName = fluid_preset_get_name(preset);
            font->presets.push_back({presetName != nullptr ? presetName : "",
                                     fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)});
        }
        EndLoaderLocked();
        font->sfonts.push_back(sfont);
        font->sfonts.insert(font->sfonts.end(), copies.begin(), copies.end());
        font->id = fNextSf2Id++;
    }
    std::erase_if(fFailed, [&](const FailedFont& failed) { return failed.path == file; });
    const int32_t id = font->id;
    fFonts.push_back(std::move(font));
    PublishLocked();
    return id;
}

bool SF2Roster::AddReference(int32_t fontId)
{
    std::lock_guard guard(fLock);
    LoadedFont* font = FindFont(fontId);
    if (font == nullptr) return false;
    ++font->references;
    return true;
}

void SF2Roster::Unload(int32_t fontId)
{
    std::lock_guard guard(fLock);
    auto it = std::find_if(fFonts.begin(), fFonts.end(),
                           [&](const std::unique_ptr<LoadedFont>& font) { return font->id == fontId; });
    if (it == fFonts.end()) return;
    LoadedFont& font = **it;
    if (--font.references > 0) return;

    for (int32_t c = 0; c < kChannels; ++c)
        if (fSlotFont[c] == fontId)
        {
            fSlotFont[c] = 0;
            // An SFZ slot empties; an SF2 channel loses its program when the synthesiser lets go of the font.
            if (fSlotSfz[c]) ++fSlotSerial[c];
            fSlotSfz[c] = false;
        }
    Retired retired;
    retired.sfonts.assign(font.sfonts.begin(), font.sfonts.end());
    retired.sfz = std::move(font.sfz);
    fFonts.erase(it);
    PublishLocked();
    retired.generation = fGeneration;
    fRetired.push_back(std::move(retired));
    ReclaimLocked();
}

void SF2Roster::SetChannelProgram(int32_t fontId, int32_t program, int32_t bank, int32_t channel)
{
    if (channel < 0 || channel >= kChannels) return;
    std::lock_guard guard(fLock);
    ReclaimLocked();
    if (sound_font_id::IsSfz(fontId))
    {
        const LoadedFont* font = FindFont(fontId);
        if (font == nullptr || font->sfz == nullptr) return;
        if (fSlotSfz[channel]) return; // an occupied slot keeps its instrument
        fSlotFont[channel] = fontId;
        fSlotSfz[channel] = true;
    }
    else
    {
        // A preset that names no bank (a library line without one) is of the melodic bank.
        if (bank < 0) bank = 0;
        const LoadedFont* font = FindFont(fontId);
        const bool hasPreset = font != nullptr && !font->sfonts.empty() &&
                               fluid_sfont_get_preset(font->sfonts[0], bank, program);
        if (!hasPreset)
        {
            // The channel keeps its preset, but an SFZ instrument still gives its slot up.
            if (!fSlotSfz[channel]) return;
            fSlotSfz[channel] = false;
            fSlotFont[channel] = 0;
            ++fSlotSerial[channel];
            PublishLocked();
            return;
        }
        fSlotFont[channel] = fontId;
        fSlotSfz[channel] = false;
        fSlotBank[channel] = bank;
        fSlotProgram[channel] = program;
        // Made before the render thread hands the channel out, so that it finds every part there, and an
        // output of its own.
        if (channel != 9) fProgramChannels |= uint64_t{1} << channel;
        if (std::popcount(fProgramChannels) > kChannelsOnOnePart) SpreadLocked();
        GrowOutputsLocked(NonDrumChannels(fProgramChannels | fGivenChannels.load(std::memory_order_relaxed)));
    }
    ++fSlotSerial[channel];
    PublishLocked();
}

void SF2Roster::PublishLocked()
{
    auto next = std::make_unique<RosterSnapshot>();
    next->generation = ++fGeneration;
    next->parts.reserve(fParts.size());
    for (const auto& part : fParts)
        next->parts.push_back(part.get());
    next->sharedEffects = fSharedEffects.get();
    next->partFonts.resize(fParts.size());
    // A slot names its SF2 font by the font's place in the parts' lists, the same for every part.
    std::vector<std::pair<int32_t, int32_t>> sf2Index; // (font id, place)
    for (const auto& font : fFonts)
        if (!font->sfonts.empty())
        {
            sf2Index.emplace_back(font->id, static_cast<int32_t>(next->partFonts[0].size()));
            for (size_t p = 0; p < next->partFonts.size(); ++p)
                next->partFonts[p].push_back(font->sfonts[p]);
        }
    for (int32_t c = 0; c < kChannels; ++c)
    {
        RosterSnapshot::Slot& slot = next->slots[c];
        slot.serial = fSlotSerial[c];
        if (fSlotFont[c] == 0) continue;
        if (fSlotSfz[c])
        {
            if (const LoadedFont* font = FindFont(fSlotFont[c])) slot.sfz = font->sfz.get();
            continue;
        }
        for (const auto& [id, place] : sf2Index)
            if (id == fSlotFont[c])
            {
                slot.font = place;
                slot.bank = fSlotBank[c];
                slot.program = fSlotProgram[c];
            }
    }
    next->outputRate = fOutputRate;
    next->synthRate = fSynthRate;
    next->resampler = fResampler.get();
    fPublished.store(next.get(), std::memory_order_release);
    if (fCurrent)
    {
        Retired retired;
        retired.generation = next->generation;
        retired.snapshot = std::move(fCurrent);
        fRetired.push_back(std::move(retired));
    }
    fCurrent = std::move(next);
}

void SF2Roster::Reclaim()
{
    std::lock_guard guard(fLock);
    ReclaimLocked();
}

void SF2Roster::ReclaimLocked()
{
    if (!fOutputsSharedLogged && fOutputsShared.load(std::memory_order_relaxed))
    {
        fOutputsSharedLogged = true;
        DebugPrint(0, nullptr, 0,
                   "Synthesiser: more than %d channels besides the drums have played; the channels beyond "
                   "share the volume and level meter of another channel",
                   TotalGroups(fParts) - 1);
    }
    if (fOutputsShort.exchange(false, std::memory_order_relaxed))
        GrowOutputsLocked(NonDrumChannels(fGivenChannels.load(std::memory_order_relaxed)));
    const uint64_t seen = fSeenGeneration.load(std::memory_order_acquire);
    std::erase_if(fRetired,
                  [&](Retired& retired)
                  {
                      if (retired.generation > seen) return false;
                      for (void* sfont : retired.sfonts)
                          FreeFontLocked(static_cast<fluid_sfont_t*>(sfont));
                      return true;
                  });
}

void* SF2Roster::LoaderLocked()
{
    if (fLoaderSynth == nullptr)
    {
        fluid_settings_t* settings = nullptr;
        fLoaderSynth = MakeLoader(settings);
        fLoaderSettings = settings;
        fluid_settings_setnum(settings, "synth.gain", fGain);
    }
    return fLoaderSynth;
}

void SF2Roster::FreeFontLocked(void* sfont)
{
    // FluidSynth frees a font that voices still play later, on a timer of the synthesiser's, and ending the
    // synthesiser waits for that timer: the loader stays from here on.
    fLoaderKept = true;
    FreeSf2Font(static_cast<fluid_synth_t*>(LoaderLocked()), static_cast<fluid_sfont_t*>(sfont));
}

void SF2Roster::EndLoaderLocked()
{
    // Every font it loaded has left it by now: the fonts in use are owned by the parts.
    if (fLoaderSynth == nullptr || fLoaderKept) return;
    delete_fluid_synth(static_cast<fluid_synth_t*>(fLoaderSynth));
    delete_fluid_settings(static_cast<fluid_settings_t*>(fLoaderSettings));
    fLoaderSynth = nullptr;
    fLoaderSettings = nullptr;
}

std::string SF2Roster::LastError() const
{
    std::lock_guard guard(fLock);
    return fLastError;
}

std::vector<SF2Roster::FailedFont> SF2Roster::FailedFonts() const
{
    std::lock_guard guard(fLock);
    return fFailed;
}

bool SF2Roster::HasFailed(const std::string& path) const
{
    std::lock_guard guard(fLock);
    return std::any_of(fFailed.begin(), fFailed.end(), [&](const FailedFont& f) { return f.path == path; });
}

int32_t SF2Roster::Synthesisers() const
{
    std::lock_guard guard(fLock);
    return static_cast<int32_t>(fParts.size());
}

void SF2Roster::MakePart(int32_t groups)
{
    auto part = std::make_unique<RosterRenderState::Part>();
    part->groups = groups;
    part->fluidOwner.fill(-1);
    part->groupOwner.fill(-1);
    // The first part runs its own effects; the further ones send theirs to the shared ones.
    const bool sendsOnly = fSharedEffects != nullptr && !fParts.empty();
    part->settings = MakeSettings(fGain, fReverb, fChorus, fSynthRate, part->groups, sendsOnly);
    part->synth = new_fluid_synth(part->settings);
    // FluidSynth leaves part of a new synthesiser's reverb as its memory was (valgrind finds it read, and a
    // new roster's first blocks could sound the tail of whatever used that memory before): a reset clears it.
    // Only where the part's own effects run: the reset writes every page of their lines.
    if (part->synth != nullptr && (fReverb || fChorus) && !sendsOnly) fluid_synth_system_reset(part->synth);
    part->dryPointers.fill(nullptr);
    part->effectPointers = {part->effects[0].data(), part->effects[2].data(), part->effects[1].data(),
                            part->effects[3].data()};
    part->effectCount = fReverb || fChorus ? 4 : 0;
    if (!fParts.empty())
    {
        fluid_settings_t* copySettings = nullptr;
        fluid_synth_t* copyLoader = MakeLoader(copySettings);
        fCopyLoaders.emplace_back(copyLoader, copySettings);
    }
    fParts.push_back(std::move(part));
}

void SF2Roster::MakeSharedEffectsLocked()
{
    if (fSharedEffects || fSharedEffectsFailed || (!fReverb && !fChorus)) return;
    std::string reason;
    fSharedEffects = SharedEffects::Make(fReverb, fChorus, fSynthRate, reason);
    if (!fSharedEffects)
    {
        fSharedEffectsFailed = true;
        DebugPrint(0, nullptr, 0, "Synthesiser: each synthesiser runs a reverb and chorus of its own: %s",
                   reason.c_str());
        return;
    }
    // Its buffers are touched here, off the render thread, as the parts' are (its effects sit the run out).
    fSharedEffects->Warm(RosterRenderState::kRunFrames);
}

void SF2Roster::SpreadLocked()
{
    if (fSpreadFailed || static_cast<int32_t>(fParts.size()) >= fWantedParts) return;
    const std::vector<int32_t> groups(static_cast<size_t>(fWantedParts) - fParts.size(), fPartGroups);
    if (AddPartsLocked(groups))
        DebugPrint(0, nullptr, 0, "Synthesiser: the channels now spread over %d synthesisers",
                   static_cast<int32_t>(fParts.size()));
}

void SF2Roster::GrowOutputsLocked(int32_t needed)
{
    // The first part keeps one output for the drums.
    auto enough = [&] { return needed + kSpareOutputs <= TotalGroups(fParts) - 1; };
    if (enough()) return;
    SpreadLocked();
    const int32_t total = TotalGroups(fParts);
    if (enough() || fSpreadFailed || total >= kChannels ||
        static_cast<int32_t>(fParts.size()) >= kMostSynthesisers)
        return;
    if (AddPartsLocked({kChannels - total}))
        DebugPrint(0, nullptr, 0,
                   "Synthesiser: more channels play than it has outputs; one more synthesiser gives the "
                   "channels beyond outputs of their own");
}

bool SF2Roster::AddPartsLocked(const std::vector<int32_t>& groups)
{
    if (groups.empty()) return false;
    const size_t made = fParts.size();
    const size_t firstLoader = fCopyLoaders.size();
    MakeSharedEffectsLocked();
    for (const int32_t g : groups)
        MakePart(g);
    // Every loaded SF2 font gets its copies on the new parts, or none does.
    std::vector<std::vector<fluid_sfont_t*>> fontCopies;
    std::string failure;
    for (const auto& font : fFonts)
    {
        if (font->sfonts.empty()) continue;
        std::vector<fluid_sfont_t*> copies;
        std::vector<std::string> reasons;
        LoadCopies(fCopyLoaders, firstLoader, font->file.CopyPath(), copies, reasons);
        fontCopies.push_back(std::move(copies));
        for (size_t i = 0; i < fontCopies.back().size(); ++i)
            if (fontCopies.back()[i] == nullptr)
                failure = font->path + ": " + (reasons[i].empty() ? "FluidSynth cannot read it" : reasons[i]);
        if (!failure.empty()) break;
    }
    if (!failure.empty())
    {
        DebugPrint(0, nullptr, 0, "Synthesiser: stays on %d synthesiser(s), a font's copy did not load: %s",
                   static_cast<int32_t>(made), failure.c_str());
        fSpreadFailed = true;
        for (const auto& copies : fontCopies)
            for (fluid_sfont_t* copy : copies)
                if (copy != nullptr) FreeFontLocked(copy);
        for (size_t p = made; p < fParts.size(); ++p)
        {
            delete_fluid_synth(fParts[p]->synth);
            delete_fluid_settings(fParts[p]->settings);
        }
        fParts.resize(made);
        for (size_t i = firstLoader; i < fCopyLoaders.size(); ++i)
        {
            delete_fluid_synth(static_cast<fluid_synth_t*>(fCopyLoaders[i].first));
            delete_fluid_settings(static_cast<fluid_settings_t*>(fCopyLoaders[i].second));
        }
        fCopyLoaders.resize(firstLoader);
        // Shared effects made for these parts serve none (the render thread has never seen them).
        if (made == 1) fSharedEffects.reset();
        return false;
    }
    size_t next = 0;
    for (const auto& font : fFonts)
        if (!font->sfonts.empty())
        {
            const auto& copies = fontCopies[next++];
            font->sfonts.insert(font->sfonts.end(), copies.begin(), copies.end());
        }
    // The new synthesisers' buffers are touched here, off the render thread, as set-up does for the first
    // (a silent run without the effects, so that their modulation does not move).
    std::vector<std::vector<float>> scratch(
        2 * static_cast<size_t>(*std::max_element(groups.begin(), groups.end())),
        std::vector<float>(RosterRenderState::kRunFrames));
    for (size_t p = made; p < fParts.size(); ++p)
    {
        RosterRenderState::Part& part = *fParts[p];
        std::array<float*, 2 * kChannels> everyGroup{};
        for (size_t g = 0; g < scratch.size(); ++g)
            everyGroup[g] = scratch[g].data();
        // A further part's effects are the shared ones, when there are.
        const bool ownEffects = fSharedEffects == nullptr || p == 0;
        if (fReverb && ownEffects) fluid_synth_reverb_on(part.synth, -1, 0);
        if (fChorus && ownEffects) fluid_synth_chorus_on(part.synth, -1, 0);
        fluid_synth_process(part.synth, RosterRenderState::kRunFrames, part.effectCount,
                            part.effectPointers.data(), 2 * part.groups, everyGroup.data());
        if (fReverb && ownEffects) fluid_synth_reverb_on(part.synth, -1, 1);
        if (fChorus && ownEffects) fluid_synth_chorus_on(part.synth, -1, 1);
    }
    PublishLocked();
    return true;
}

int32_t SF2Roster::References(int32_t fontId) const
{
    std::lock_guard guard(fLock);
    const LoadedFont* font = FindFont(fontId);
    return font != nullptr ? font->references : 0;
}

int64_t SF2Roster::LiveFrame(int64_t arrivalMicros, int64_t laterMicros) const
{
    return fLiveClock.FrameOf(arrivalMicros, Frame(), laterMicros);
}

void SF2Roster::ResetChannel(int32_t channel)
{
    if (channel < 0 || channel >= kChannels) return;
    fQueue.ResetChannel(channel);
}

void SF2Roster::SetSampleRate(int32_t rate)
{
    std::lock_guard guard(fLock);
    const int32_t output = BoundedOutputRate(rate);
    const int32_t synth = AllowedSynthRate(output);
    if (output == fOutputRate && synth == fSynthRate) return;
    Retired retired;
    retired.resampler = std::move(fResampler);
    if (synth != output)
    {
        DebugPrint(
            0, nullptr, 0,
            "Synthesiser: FluidSynth does not render at %d Hz; it renders at %d Hz, resampled to %d Hz",
            output, synth, output);
        fResampler = std::make_unique<StereoResampler>(synth, output, kStepFrames);
    }
    // An SFZ instrument plays its samples at the rate it was loaded for: each is loaded again for the new
    // one, and its slots take the new instrument (with no voices, as after a reset). One that no longer loads
    // keeps playing at the old rate rather than falling silent.
    std::vector<Retired> reloaded;
    if (synth != fSynthRate && fSfzLoader != nullptr)
        for (const auto& font : fFonts)
        {
            if (font->sfz == nullptr) continue;
            SfzInstrumentLoader::Result result = fSfzLoader->Load(font->path, synth, fGain, {});
            if (result.instrument == nullptr)
            {
                DebugPrint(0, nullptr, 0, "Synthesiser: %s stays at %d Hz: %s", font->path.c_str(),
                           fSynthRate, result.error.c_str());
                continue;
            }
            Retired old;
            old.sfz = std::exchange(font->sfz, std::move(result.instrument));
            reloaded.push_back(std::move(old));
            for (int32_t c = 0; c < kChannels; ++c)
                if (fSlotSfz[c] && fSlotFont[c] == font->id) ++fSlotSerial[c];
        }
    fOutputRate = output;
    fSynthRate = synth;
    PublishLocked();
    retired.generation = fGeneration;
    fRetired.push_back(std::move(retired));
    for (Retired& old : reloaded)
    {
        old.generation = fGeneration;
        fRetired.push_back(std::move(old));
    }
}

int32_t SF2Roster::SampleRate() const
{
    std::lock_guard guard(fLock);
    return fOutputRate;
}

int32_t SF2Roster::SynthSampleRate() const
{
    std::lock_guard guard(fLock);
    return fSynthRate;
}

void SF2Roster::SaveSettings(PMessage& message) const
{
    std::lock_guard guard(fLock);
    for (size_t i = 0; i < fPaths.size(); ++i)
    {
        message.AddString("path", fPaths[i].c_str());
        message.AddString("name", fNames[i].c_str());
        message.AddString("info", fInfos[i].c_str());
    }
}

void SF2Roster::RemoveSoundfont(const char* path)
{
    if (path == nullptr) return;
    std::lock_guard guard(fLock);
    for (size_t i = 0; i < fPaths.size(); ++i)
        if (strcasecmp(fPaths[i].c_str(), path) == 0)
        {
            fPaths.erase(fPaths.begin() + static_cast<std::ptrdiff_t>(i));
            fNames.erase(fNames.begin() + static_cast<std::ptrdiff_t>(i));
            fInfos.erase(fInfos.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void SF2Roster::AddSoundfont(const char* path, const char* name, const char* info)
{
    std::lock_guard guard(fLock);
    fPaths.emplace_back(path != nullptr ? path : "");
    fNames.emplace_back(name != nullptr ? name : "<unnamed>");
    fInfos.emplace_back(info != nullptr ? info : "<no info>");
}

std::vector<std::string> SF2Roster::Paths() const
{
    std::lock_guard guard(fLock);
    return fPaths;
}

std::vector<std::string> SF2Roster::Names() const
{
    std::lock_guard guard(fLock);
    return fNames;
}

std::vector<std::string> SF2Roster::Infos() const
{
    std::lock_guard guard(fLock);
    return fInfos;
}

void SF2Roster::SetSfzLoader(SfzInstrumentLoader* loader)
{
    std::lock_guard guard(fLock);
    fSfzLoader = loader;
}

void SF2Roster::SetLoadProgress(std::function<void(float)> progress)
{
    std::lock_guard guard(fLock);
    fLoadProgress = std::move(progress);
}

void SF2Roster::SetGain(float gain)
{
    if (!std::isfinite(gain) || gain < 0.0f) gain = 0.0f;
    std::lock_guard guard(fLock);
    fGain = gain;
    fSynthGain.store(gain, std::memory_order_relaxed);
    for (const auto& font : fFonts)
        if (font->sfz) font->sfz->SetGain(gain);
}

float SF2Roster::Gain() const
{
    std::lock_guard guard(fLock);
    return fGain;
}

SF2Roster::SlotAssignment SF2Roster::Assignment(int32_t channel) const
{
    SlotAssignment assignment;
    if (channel < 0 || channel >= kChannels) return assignment;
    std::lock_guard guard(fLock);
    const auto slot = static_cast<size_t>(channel);
    const LoadedFont* font = fSlotFont[slot] != 0 ? FindFont(fSlotFont[slot]) : nullptr;
    if (font == nullptr) return assignment;
    assignment.path = font->path;
    assignment.sfz = fSlotSfz[slot];
    assignment.bank = fSlotBank[slot];
    assignment.program = fSlotProgram[slot];
    return assignment;
}

void SF2Roster::SetChannelGain(int32_t channel, float gain)
{
    if (channel < 0 || channel >= kChannels) return;
    fChannelGains[channel].store(gain, std::memory_order_relaxed);
}

float SF2Roster::ChannelGain(int32_t channel) const
{
    if (channel < 0 || channel >= kChannels) return 0.0f;
    return fChannelGains[channel].load(std::memory_order_relaxed);
}

void SF2Roster::SetChannelPitchBendRange(int32_t channel, int32_t semitones)
{
    if (channel < 0 || channel >= kChannels) return;
    const auto c = static_cast<uint8_t>(channel);
    const auto n = static_cast<uint8_t>(std::clamp(semitones, 0, 127));
    // Select RPN 0, set it, then deselect so that a later data entry changes nothing.
    const uint8_t sequence[][2] = {{101, 0}, {100, 0}, {6, n}, {38, 0}, {101, 127}, {100, 127}};
    const int64_t now = Frame();
    for (const auto& cc : sequence)
        fQueue.QueueEvent(now, 0xB0, c, cc[0], cc[1]);
}

void SF2Roster::SendToMIDIOutput(int32_t device, int32_t channel, std::span<const ControllerValue> values)
{
    if (AudioRenderer* renderer = AudioRenderer::Get())
        renderer->SendControllersToDevice(device, channel, values);
}

void SF2Roster::SendToPlugin(instrument_id instance, int32_t channel, std::span<const ControllerValue> values)
{
    if (AudioRenderer* renderer = AudioRenderer::Get())
        renderer->SendControllersToInstrument(instance, channel, values);
}

int32_t SF2Roster::SynthProgram(int32_t channel) const
{
    if (channel < 0 || channel >= kChannels) return -1;
    return fSynthPrograms[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
}

int32_t SF2Roster::ChannelSynthesiser(int32_t channel) const
{
    if (channel < 0 || channel >= kChannels) return -1;
    return fChannelParts[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
}

float SF2Roster::ChannelPeak(int32_t channel, int32_t side) const
{
    if (channel < 0 || channel >= kChannels || side < 0 || side > 1) return 0.0f;
    return fChannelPeaks[channel * 2 + side].load(std::memory_order_relaxed);
}

float SF2Roster::MasterPeak(int32_t side) const
{
    if (side < 0 || side > 1) return 0.0f;
    return fMasterPeaks[side].load(std::memory_order_relaxed);
}

void SF2Roster::ResetMasterPeaks()
{
    for (auto& peak : fMasterPeaks)
        peak.store(0.0f, std::memory_order_relaxed);
}

void SF2Roster::DecayPeaks()
{
    for (auto& peak : fChannelPeaks)
        peak.store(peak.load(std::memory_order_relaxed) * 0.8f, std::memory_order_relaxed);
}
