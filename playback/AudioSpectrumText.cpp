/*
 * Reads level lists into bins and writes bins out as CSV. Loading gets the whole file into memory
 * and walks one pointer through it: the heading, then frequency, blanks, level and the rest of
 * each line. Magnitudes and the bin spacing are derived from what was read, since the list holds
 * neither.
 */
#include "framework/LocaleFreeNumbers.h"
#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "playback/AudioSpectrum.h"

#include <cmath>
#include <cstdlib>

namespace
{

// A level list of the largest spectrum we make (32768 bins) is under 1 MB; anything far beyond it is not one.
constexpr int64_t kMaxLevelsTextSize = int64_t(16) << 20;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

int32_t AudioSpectrum::LoadLevelsText(const char* path)
{
    PBuffer file;
    if (file.ReadFile(path, true, kMaxLevelsTextSize) != 0) return -1;
    const char* p = reinterpret_cast<const char*>(file.Data());
    const char* end = p + file.Capacity() - 1; // before the added terminator
    // The first line is a heading.
    while (p < end && !IsLineEnd(*p))
        ++p;
    while (p < end && IsLineEnd(*p))
        ++p;
    float spacing = 0;
    float previous = 0;
    while (p < end && *p != 0)
    {
        const float frequency = locale_free::ToFloat(p, nullptr);
        while (p < end && ((*p >= '0' && *p <= '9') || *p == '.'))
            ++p;
        while (p < end && static_cast<unsigned char>(*p) < '!' && *p != 0)
            ++p;
        char* after = nullptr;
        const float level = locale_free::ToFloat(p, &after);
        if (after > p) p = after;
        bins.push_back({frequency, 0, level, 0});
        // Taken once, from the first pair whose earlier frequency is above 0: a list 0, 10, 20
        // gets its spacing from 10 and 20.
        if (!(spacing > 0) && previous > 0) spacing = frequency - previous;
        previous = frequency;
        while (p < end && *p != 0 && !IsLineEnd(*p))
            ++p;
        // Runs of line ends are skipped together, so CR LF pairs and empty lines make no bins.
        while (p < end && IsLineEnd(*p))
            ++p;
    }
    resolution = spacing > 0 ? spacing : 0;
    // Covers bins that were there before the load as well, rewriting their magnitudes from their
    // levels.
    for (freq_ampl& bin : bins)
        bin.ampl = bin.dB > -120 ? std::pow(10.0f, bin.dB / 20) : 0.0f;
    return 0;
}

void AudioSpectrum::SaveCSV(const char* path, bool withPhase) const
{
    PString text(withPhase ? "Frequency,dB,Phase(Radian)\n" : "Frequency,dB\n");
    for (const freq_ampl& bin : bins)
    {
        if (withPhase)
            text +=
                PString::Format("%.6f, %.6f, %.6f\n", double(bin.freq), double(bin.dB), double(bin.phase));
        else
            text += PString::Format("%.6f, %.6f\n", double(bin.freq), double(bin.dB));
    }
    PBuffer out;
    out.AddBytes(text.String(), static_cast<int32_t>(text.Length()));
    out.WriteFile(path);
}
