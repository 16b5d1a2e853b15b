#include "playback/NoteEventExtraction.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

int32_t BinOfFrequency(float frequency)
{
    return static_cast<int32_t>(std::lround(12.0 * std::log2(frequency / 440.0) + 69.0)) - 21;
}

NoteEvent MakeNote(int32_t start, int32_t end, int32_t bin, double amplitude)
{
    NoteEvent note;
    note.startFrame = start;
    note.endFrame = end;
    note.startTime = start * kSecondsPerActivationFrame;
    note.endTime = end * kSecondsPerActivationFrame;
    note.pitch = bin + 21;
    note.amplitude = amplitude;
    return note;
}

void ClearAround(ActivationMatrix& energy, int32_t t, int32_t b)
{
    energy.At(t, b) = 0;
    if (b < energy.bins - 1) energy.At(t, b + 1) = 0;
    if (b > 0) energy.At(t, b - 1) = 0;
}

} // namespace

ActivationMatrix InferOnsets(const ActivationMatrix& onsets, const ActivationMatrix& notes)
{
    ActivationMatrix differences(notes.frames, notes.bins);
    std::fill(differences.values.begin(), differences.values.end(), 1.0f);
    for (int32_t n = 1; n <= 2; ++n)
        for (int32_t t = 0; t < notes.frames; ++t)
            for (int32_t b = 0; b < notes.bins; ++b)
            {
                const float before = t - n >= 0 ? notes.At(t - n, b) : 0.0f;
                const float d = notes.At(t, b) - before;
                float& cell = differences.At(t, b);
                if (d < cell) cell = t < 2 ? 0.0f : std::max(d, 0.0f);
            }
    const float g =
        onsets.values.empty() ? 0.0f : *std::max_element(onsets.values.begin(), onsets.values.end());
    const float h = differences.values.empty()
                        ? 0.0f
                        : *std::max_element(differences.values.begin(), differences.values.end());
    // Without any rise there is nothing to add: the model's onsets stand alone.
    if (h <= 0.0f) return onsets;
    ActivationMatrix result = onsets;
    for (size_t i = 0; i < result.values.size(); ++i)
        result.values[i] = std::max(differences.values[i] * g / h, onsets.values[i]);
    return result;
}

void ExtractNoteEvents(ActivationMatrix& work, std::vector<NoteEvent>& result, const ActivationMatrix& notes,
                       const ActivationMatrix& onsetMatrix, const ActivationMatrix* contour,
                       const NoteExtractionParams& params, bool copyNotes)
{
    result.clear();
    result.reserve(1024);
    if (copyNotes) work = notes;
    const int32_t frames = notes.frames;
    if (frames == 0 || notes.bins != kNoteBins || onsetMatrix.frames != frames ||
        onsetMatrix.bins != kNoteBins || work.frames != frames || work.bins != kNoteBins)
        return;
    const ActivationMatrix inferred =
        params.inferOnsets ? InferOnsets(onsetMatrix, notes) : ActivationMatrix();
    const ActivationMatrix& onsets = params.inferOnsets ? inferred : onsetMatrix;

    const int32_t highBin =
        params.highestFrequency >= 0 ? std::clamp(BinOfFrequency(params.highestFrequency), -1, 87) : 87;
    const int32_t lowBin =
        params.lowestFrequency >= 0 ? std::clamp(BinOfFrequency(params.lowestFrequency), 0, 88) : 0;
    const int32_t tolerance = params.energyTolerance;

    for (int32_t t = frames - 2; t >= 0; --t)
        for (int32_t b = highBin; b >= lowBin; --b)
        {
            const float o = onsets.At(t, b);
            const float before = t > 0 ? onsets.At(t - 1, b) : o;
            if (o < params.onsetThreshold || o < before || o < onsets.At(t + 1, b)) continue;
            int32_t i = t + 1;
            int32_t k = 0;
            while (k < tolerance && i < frames - 1)
            {
                k = work.At(i, b) < params.frameThreshold ? k + 1 : 0;
                ++i;
            }
            const int32_t end = i - k;
            if (end - t <= params.minimumNoteLength) continue;
            double sum = 0;
            for (int32_t f = t; f < end; ++f)
                sum += work.At(f, b);
            for (int32_t f = t; f < end; ++f)
                ClearAround(work, f, b);
            result.push_back(MakeNote(t, end, b, sum / (end - t)));
        }

    if (params.melodyTrick)
    {
        std::vector<int32_t> cells(work.values.size());
        std::iota(cells.begin(), cells.end(), 0);
        std::stable_sort(cells.begin(), cells.end(),
                         [&](int32_t a, int32_t c) {
                             return work.values[static_cast<size_t>(a)] > work.values[static_cast<size_t>(c)];
                         });
        for (int32_t cell : cells)
        {
            const float value = work.values[static_cast<size_t>(cell)];
            if (value == 0.0f) continue;
            if (!(value > params.frameThreshold)) break;
            const int32_t m = cell / kNoteBins;
            const int32_t b = cell % kNoteBins;
            work.At(m, b) = 0;
            int32_t i = m + 1;
            int32_t k = 0;
            while (i < frames - 1 && k < tolerance)
            {
                const float v = work.At(i, b);
                ClearAround(work, i, b);
                k = v < params.frameThreshold ? k + 1 : 0;
                ++i;
            }
            const int32_t end = i - 1 - k;
            int32_t j = m - 1;
            k = 0;
            while (j > 0 && k < tolerance)
            {
                const float v = work.At(j, b);
                ClearAround(work, j, b);
                k = v < params.frameThreshold ? k + 1 : 0;
                --j;
            }
            const int32_t start = j + 1 + k;
            if (end - start <= params.minimumNoteLength) continue;
            double sum = 0;
            for (int32_t f = start; f < end; ++f)
                sum += notes.At(f, b);
            result.push_back(MakeNote(start, end, b, sum / (end - start)));
        }
    }

    std::stable_sort(result.begin(), result.end(),
                     [](const NoteEvent& a, const NoteEvent& c) {
                         return a.startFrame != c.startFrame ? a.startFrame < c.startFrame
                                                             : a.endFrame < c.endFrame;
                     });
    if (params.pitchBendMode != 0 && contour != nullptr && contour->frames == frames &&
        contour->bins == kContourBins)
    {
        ComputePitchBends(result, *contour);
        if (params.pitchBendMode == 1) ClearOverlappingBends(result);
    }
}

void ComputePitchBends(std::vector<NoteEvent>& notes, const ActivationMatrix& contour)
{
    for (NoteEvent& note : notes)
    {
        note.bends.clear();
        const int32_t centre = 3 * (note.pitch - 21);
        const int32_t from = std::max(centre - 25, 0);
        const int32_t to = std::min(centre + 26, kContourBins);
        for (int32_t t = note.startFrame; t < note.endFrame && t < contour.frames; ++t)
        {
            int32_t best = from;
            double bestValue = -1;
            for (int32_t k = from; k < to; ++k)
            {
                const double weighted =
                    contour.At(t, k) * std::exp(-0.02 * double(k - centre) * (k - centre));
                if (weighted > bestValue)
                {
                    bestValue = weighted;
                    best = k;
                }
            }
            note.bends.push_back(best - centre);
        }
    }
}

void ClearOverlappingBends(std::vector<NoteEvent>& notes)
{
    for (size_t i = 0; i < notes.size(); ++i)
    {
        bool overlapped = false;
        for (size_t j = i + 1; j < notes.size(); ++j)
            if (notes[j].startFrame < notes[i].endFrame)
            {
                notes[j].bends.clear();
                overlapped = true;
            }
        if (overlapped) notes[i].bends.clear();
    }
}
