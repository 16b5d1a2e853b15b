// How a MarkovState learns: reading the source notes, finding the scale, turning pitches into scale steps
// and folding fast runs and chords into main notes with ornaments.
#include "generate/generators/MarkovState.h"

#include "model/phrase/PhraseNoteList.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{
constexpr int32_t kLongFinalNote = 2048;
// The scale kinds the fitting looks among (major and minor forms and the church modes).
constexpr uint8_t kFittedScaleKinds = 15;

int CountPositive(const std::array<int64_t, 12>& weights)
{
    return static_cast<int>(std::count_if(weights.begin(), weights.end(), [](int64_t w) { return w > 0; }));
}

// The weights become those of the scale that best fits them; unchanged when there is no scale library or no
// scale fits.
void FitScaleToWeights(std::array<int64_t, 12>& weights)
{
    ScaleDB* library = GetScaleDB();
    if (library == nullptr) return;
    Scale best;
    library->FindBestScaleForNoteWeights(weights, &best, kFittedScaleKinds);
    if (best.intervals.Count() == 0) return;
    weights.fill(0);
    for (const int16_t interval : best.intervals)
        weights[static_cast<size_t>(((interval + best.root) % 12 + 12) % 12)] = 1000;
}

int MarkovPitchClass(int32_t pitch)
{
    return ((pitch % 12) + 12) % 12;
}
} // namespace

void MarkovState::AdoptLearned(std::vector<MarkovNote>&& learned)
{
    notes = std::move(learned);
    analysisStatus = 0;
    PrepareScale();
    GroupFastNotes();
}

int32_t MarkovState::LearnFromNoteList(const PhraseNoteList& list, const char* name)
{
    ResetGeneration();
    notes.clear();
    sourceName.SetTo(name != nullptr ? name : "Phrase");
    sourceTracks = kFromPhrase;
    analysisStatus = 0;
    std::vector<MarkovNote> learned;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = list.EventAt(i);
        if (event.note_index < 0) continue;
        MarkovNote added;
        added.step = event.note_index;
        added.velocity = event.level;
        added.length = event.length;
        const int32_t next = i + 1 < list.CountEvents() ? list.EventAt(i + 1).start : list.length;
        added.ioi = next - event.start;
        learned.push_back(std::move(added));
    }
    if (learned.empty())
    {
        analysisStatus = -1;
        return -1;
    }
    AdoptLearned(std::move(learned));
    return 0;
}

void MarkovState::PrepareScale()
{
    for (MarkovNote& note : notes)
        note.pitch = note.step;
    scaleIntervals.clear();

    std::array<int64_t, 12> weights{};
    if (scaleOption == 0)
    {
        weights.fill(1000);
    }
    else
    {
        for (const MarkovNote& note : notes)
            weights[static_cast<size_t>(MarkovPitchClass(note.pitch))] += note.length;
        if (scaleOption == 2 || CountPositive(weights) < 7)
        {
            FitScaleToWeights(weights);
        }
        else
        {
            while (CountPositive(weights) > 7)
            {
                size_t smallest = 12;
                for (size_t pc = 0; pc < 12; ++pc)
                    if (weights[pc] > 0 && (smallest == 12 || weights[pc] < weights[smallest])) smallest = pc;
                weights[smallest] = 0;
            }
        }
    }
    // Notes that weigh nothing (all of no length, no library scale) still need a scale: the chromatic one.
    if (CountPositive(weights) == 0) weights.fill(1000);

    auto weighs = [&weights](int32_t pitch)
    { return weights[static_cast<size_t>(MarkovPitchClass(pitch))] > 0; };
    std::vector<int32_t> moved;
    if (dropOutOfScale != 0)
        notes.erase(std::remove_if(notes.begin(), notes.end(),
                                   [&](const MarkovNote& note) { return !weighs(note.pitch); }),
                    notes.end());
    for (MarkovNote& note : notes)
    {
        int32_t pitch = note.pitch;
        note.chroma = 0;
        if (!weighs(pitch))
        {
            if (weighs(pitch - 1))
            {
                pitch -= 1;
                note.chroma = 1;
            }
            else if (weighs(pitch + 1))
            {
                pitch += 1;
                note.chroma = -1;
            }
            else
            {
                int below = -1;
                for (int d = 1; d <= 11 && pitch - d >= 0; ++d)
                    if (weighs(pitch - d))
                    {
                        below = pitch - d;
                        break;
                    }
                int above = -1;
                for (int d = 1; d <= 11 && pitch + d < 128; ++d)
                    if (weighs(pitch + d))
                    {
                        above = pitch + d;
                        break;
                    }
                int target = 0;
                if (below >= 0 && above >= 0)
                    target = (pitch - below < above - pitch) ? below : above;
                else if (below >= 0)
                    target = below;
                else if (above >= 0)
                    target = above;
                note.chroma = target == 0 && below < 0 && above < 0 ? 0 : static_cast<int8_t>(pitch - target);
                pitch = target;
            }
        }
        moved.push_back(pitch);
    }

    int root = -1;
    for (int pc = 0; pc < 12; ++pc)
        if (weights[static_cast<size_t>(pc)] > 0)
        {
            if (root < 0) root = pc;
            scaleIntervals.push_back(static_cast<int16_t>(pc - root));
        }
    rootPitch = static_cast<int16_t>(48 + root);
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i].step = StepOf(moved[i]);
}

int16_t MarkovState::StepOf(int32_t pitch) const
{
    const int count = static_cast<int>(scaleIntervals.size());
    int octaves = 0;
    if (pitch < rootPitch)
        octaves = -((rootPitch - pitch + 11) / 12);
    else if (pitch > rootPitch + 11)
        octaves = (pitch - rootPitch) / 12;
    const int pc = MarkovPitchClass(pitch - 12 * octaves - MarkovPitchClass(rootPitch));
    const auto found = std::find(scaleIntervals.begin(), scaleIntervals.end(), pc);
    const int degree = found == scaleIntervals.end() ? -1 : static_cast<int>(found - scaleIntervals.begin());
    return static_cast<int16_t>(degree + octaves * count);
}

int16_t MarkovState::StepOfNearest(int32_t pitch, int8_t& chroma) const
{
    chroma = 0;
    if (InScale(pitch)) return StepOf(pitch);
    if (InScale(pitch + 1))
    {
        chroma = -1;
        return StepOf(pitch + 1);
    }
    if (InScale(pitch - 1))
    {
        chroma = 1;
        return StepOf(pitch - 1);
    }
    int below = -1;
    for (int d = 1; d <= 11 && pitch - d > 0; ++d)
        if (InScale(pitch - d))
        {
            below = pitch - d;
            break;
        }
    int above = -1;
    for (int d = 1; d <= 11 && pitch + d < 128; ++d)
        if (InScale(pitch + d))
        {
            above = pitch + d;
            break;
        }
    if (below < 0 && above < 0) return 0;
    int chosen = above;
    if (above < 0 || (below >= 0 && pitch - below < above - pitch)) chosen = below;
    chroma = static_cast<int8_t>(pitch - chosen);
    return StepOf(chosen);
}

void MarkovState::GroupFastNotes()
{
    if (notes.empty()) return;
    const int32_t threshold = graceThreshold;
    if (notes.back().ioi == 0) notes.back().ioi = notes.back().length;
    if (notes.size() > 3 && notes.back().length > kLongFinalNote)
    {
        notes.pop_back();
        while (!notes.empty() && notes.back().ioi < threshold)
            notes.pop_back();
    }
    if (notes.empty()) return;

    std::vector<MarkovNote> grouped;
    grouped.reserve(notes.size());
    size_t i = 0;
    while (i < notes.size())
    {
        if (notes[i].ioi >= threshold)
        {
            grouped.push_back(std::move(notes[i]));
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < notes.size() && notes[last].ioi < threshold)
            ++last;
        size_t main = i;
        for (size_t k = i + 1; k <= last; ++k)
            if (notes[k].step > notes[main].step) main = k;
        int64_t span = 0;
        int32_t groupSpan = 0;
        int64_t mainOffset = 0;
        for (size_t k = i; k <= last; ++k)
        {
            if (k < main) mainOffset += notes[k].ioi;
            if (k > i) groupSpan = std::max(groupSpan, notes[k].length);
        }
        MarkovNote mainNote = std::move(notes[main]);
        int64_t offset = 0;
        for (size_t k = i; k <= last; ++k)
        {
            const int32_t ioi = notes[k].ioi;
            if (k != main)
            {
                MarkovNote ornament = std::move(notes[k]);
                ornament.step = static_cast<int16_t>(ornament.pitch - mainNote.pitch);
                ornament.velocity = static_cast<int8_t>(ornament.velocity - mainNote.velocity);
                ornament.ioi = static_cast<int32_t>(offset);
                mainNote.ornaments.push_back(std::move(ornament));
                span += ioi;
            }
            else
            {
                span += mainNote.ioi;
            }
            offset += k != main ? ioi : mainNote.ioi;
        }
        mainNote.groupSpan = groupSpan;
        mainNote.mainOffset = static_cast<int32_t>(mainOffset);
        mainNote.ioi = static_cast<int32_t>(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX));
        grouped.push_back(std::move(mainNote));
        i = last + 1;
    }
    notes = std::move(grouped);
    if (notes.empty()) return;
    MarkovNote& final = notes.back();
    final.ioi = std::max({final.ioi, final.length, final.groupSpan});
}
