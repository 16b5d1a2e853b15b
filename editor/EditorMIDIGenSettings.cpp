// The local generator's settings that a composition keeps: the "OMIM" chunk in the song's generator block.
#include "editor/TESKEditor.h"

#include "ai/midigen/MIDIGenParameters.h"
#include "framework/PBuffer.h"
#include "model/song/Song.h"

#include <algorithm>
#include <cmath>

namespace
{
// The ranges the preference load allows these settings: a file gives them no wider.
constexpr int32_t kMaxGenerationLength = 1 << 24;
constexpr float kMaxTemperature = 4.0f;
constexpr int32_t kMaxTopK = 100000;

float FiniteWithin(float value, float low, float high, float fallback)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}
} // namespace

bool TESKEditor::ReadMIDIGenSettings(const Song* song)
{
    if (song == nullptr || song->compositionGeneratorBlock.Length() == 0) return false;
    PBuffer view = song->compositionGeneratorBlock.ReadingView();
    MIDIGenParameters stored;
    stored.length = 1024;
    if (stored.Read(view) != 0) return false;

    EditorPreferences& settings = fPreferences;
    settings.midigen_composition_length = std::clamp(stored.length, 1, kMaxGenerationLength);
    settings.midigen_use_last_seed = stored.reuse_seed != 0 ? 1 : 0;
    settings.midigen_temperature = FiniteWithin(stored.temperature, 0.0f, kMaxTemperature, 1.0f);
    settings.midigen_top_p = FiniteWithin(stored.top_p, 0.0f, 1.0f, 0.98f);
    settings.midigen_top_k = std::clamp(stored.top_k, 1, kMaxTopK);
    fMIDIGenInstruments.clear();
    for (int i = 0; i < stored.programs.CountItems(); ++i)
        fMIDIGenInstruments.push_back(*stored.programs.ItemAt(i));
    // "Use last seed" goes on from the seed this composition was made with.
    SetLastMIDIGenSeed(stored.seed);
    return true;
}

void TESKEditor::KeepMIDIGenParameters(Song* song, const MIDIGenParameters& parameters)
{
    if (song == nullptr) return;
    PBuffer chunk;
    parameters.Write(chunk);
    song->compositionGeneratorBlock = std::move(chunk);
}
