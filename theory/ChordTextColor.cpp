/*
 * Turns a chord's intervals and root into formula text, note names, display colours and a
 * complexity score. The interval functions work straight from the semitone list, while those that
 * need an absolute root resolve a copy first, so the chord itself never changes. Colours are
 * packed with alpha in the top byte, then red, green and blue. Their base values are read from the
 * theory settings at each call, so a changed setting shows at the next one.
 */
#include "theory/ChordDisplayName.h"

#include "framework/ColorConversion.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace
{

// Indexed by semitones above the chord's first interval, 0 to 22. GetFormulaText shows a question
// mark for distances outside that range.
constexpr std::array<const char*, 23> kIntervalLabels = {
    "R", "\u266D2", "2", "\u266D3", "3",        "4",  "\u266D5",  "5",  "\u266F5",  "6",  "\u266D7", "7",
    "8", "\u266D9", "9", "\u266F9", "\u266D11", "11", "\u266F11", "12", "\u266D13", "13", "\u266F13"};

// Indexed by semitones, 0 to 23. The common chord tones are cheap: a major triad 0, 4, 7 costs 0 +
// 1 + 1 = 2, a minor one 0 + 2 + 1 = 3.
constexpr std::array<int, 24> kIntervalCosts = {0, 80,  12,  2,   1,   13,  22,  1,   9,   6,   4,   9,
                                                0, 210, 200, 220, 310, 300, 320, 510, 500, 520, 710, 720};
constexpr int kFarIntervalCost = 1000;

uint32_t Colour(const TheorySetting& setting)
{
    return static_cast<uint32_t>(ReadTheorySetting(setting));
}

// first × (256 - f) + second × f, per colour byte; alpha from first.
uint32_t Blend(uint32_t first, uint32_t second, int f)
{
    // The weight runs from 0, which returns first, to 256, which takes the colour bytes of second.
    // Bytes 0 and 255 at weight 128 give 127, as the division rounds down.
    uint32_t result = first & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int a = static_cast<int>((first >> shift) & 0xFF);
        const int b = static_cast<int>((second >> shift) & 0xFF);
        const int c = (a * (256 - f) + b * f) / 256;
        result |= static_cast<uint32_t>(std::clamp(c, 0, 255)) << shift;
    }
    return result;
}

} // namespace

PString BasicChord::GetFormulaText() const
{
    PString text;
    for (int i = 0; i < intervals.Count(); ++i)
    {
        // Measured from the first interval, not from zero, so the first label is R whatever that
        // interval is. 0, 3, 7 reads R-♭3-5.
        const int distance = intervals[i] - intervals[0];
        if (i > 0) text += "-";
        text += distance >= 0 && distance < static_cast<int>(kIntervalLabels.size())
                    ? kIntervalLabels[static_cast<size_t>(distance)]
                    : "?";
    }
    return text;
}

PString BasicChord::GetNoteNamesText(const Scale* scale) const
{
    BasicChord resolved(*this);
    resolved.ResolveScaleDegree(scale);
    PString text;
    for (int i = 0; i < resolved.intervals.Count(); ++i)
    {
        if (i > 0) text += ", ";
        text += GetNoteName(PitchClassOf(resolved.root + resolved.intervals[i]), false, scale, true);
    }
    return text;
}

uint32_t BasicChord::GetTonalityColor() const
{
    using namespace chord_display_settings;
    struct TriadPattern
    {
        int a;
        int b;
        const TheorySetting* colour;
    };
    // Offsets from the interval under test. Inverted triads are listed too: 5, 9 is a major triad
    // with its fifth lowest, 4, 9 a minor one with its third lowest.
    static constexpr std::array<TriadPattern, 9> kPatterns = {{
        {4, 7, &kTonalityMajor},
        {5, 9, &kTonalityMajor},
        {3, 7, &kTonalityMinor},
        {4, 9, &kTonalityMinor},
        {2, 7, &kTonalitySuspended},
        {5, 7, &kTonalitySuspended},
        {3, 6, &kTonalityDiminished},
        {4, 6, &kTonalityDiminished},
        {4, 8, &kTonalityAugmented},
    }};
    auto has = [this](int value)
    { return std::find(intervals.begin(), intervals.end(), value) != intervals.end(); };

    int matches = 0;
    int unknown = 0;
    int sum[3] = {};
    // Every interval with at least two after it is tried as the bottom of a triad. For 0, 4, 7, 10
    // these are 0, which finds a major triad, and 4, which finds a diminished one, so the two
    // colours are averaged. One interval may match several patterns, and each match counts.
    for (int j = 0; j + 2 < intervals.Count(); ++j)
    {
        const int r = intervals[j];
        bool matched = false;
        for (const TriadPattern& pattern : kPatterns)
        {
            if (!has(r + pattern.a) || !has(r + pattern.b)) continue;
            const uint32_t colour = Colour(*pattern.colour);
            sum[0] += static_cast<int>((colour >> 16) & 0xFF);
            sum[1] += static_cast<int>((colour >> 8) & 0xFF);
            sum[2] += static_cast<int>(colour & 0xFF);
            ++matches;
            matched = true;
        }
        if (!matched) ++unknown;
    }

    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    if (matches > 0)
    {
        red = static_cast<uint8_t>(std::min(sum[0] / matches, 255));
        green = static_cast<uint8_t>(sum[1] / matches);
        blue = static_cast<uint8_t>(sum[2] / matches);
    }
    uint8_t hue = 0;
    uint8_t saturation = 0;
    uint8_t value = 0;
    RGBToHSV(red, green, blue, &hue, &saturation, &value);
    // Only the hue of the averaged colour survives; saturation and value come from the settings.
    // With a value setting of 200 and a decrease of 30, two intervals without a triad give 140.
    saturation = static_cast<uint8_t>(std::clamp(ReadTheorySetting(kTonalitySaturation), 0, 255));
    const long long newValue = static_cast<long long>(ReadTheorySetting(kTonalityValue)) -
                               static_cast<long long>(unknown) * ReadTheorySetting(kTonalityValueDecrease);
    value = static_cast<uint8_t>(std::clamp<long long>(newValue, 0, 255));
    HSVToRGB(hue, saturation, value, &red, &green, &blue);
    return 0xFF000000u | (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) | blue;
}

uint32_t BasicChord::GetFifthsColor(const Scale* scale) const
{
    if (scale == nullptr) return 0xFFFFFFFFu;
    BasicChord resolved(*this);
    resolved.ResolveScaleDegree(scale);
    int fifths = 0;
    // Steps of seven semitones pass through all twelve pitch classes, so the search ends at 11 or
    // less. From C, D is 2 steps and F is 11.
    while (fifths < 12 && PitchClassOf(scale->root + 7 * fifths) != PitchClassOf(resolved.root))
        ++fifths;
    return GetFifthsDistanceColor(fifths);
}

uint32_t GetFifthsDistanceColor(int fifths)
{
    using namespace chord_display_settings;
    long long i = fifths;
    // Beyond six steps the way down the circle is shorter: 11 becomes -1, so F lies as near to C
    // as G does.
    if (i >= 7) i -= 12;
    const long long b = 6 - std::llabs(i);
    const double c = static_cast<double>(b) / 6.0;
    const uint32_t distant = Colour(kDistanceDistant);
    if (c < 0.0) return distant;
    const uint32_t farther = Colour(kDistanceFarther);
    // The factor is 255.5 / 3, so closeness b from 0 to 3 fades distant into farther and 3 to 6
    // fades farther into close. For example, b = 2 gives weight 170, and b = 5 gives 425 - 255,
    // again 170.
    if (c < 0.5) return Blend(distant, farther, static_cast<int>(static_cast<double>(b) * 85.16667));
    return Blend(farther, Colour(kDistanceClose),
                 static_cast<int>(static_cast<double>(b) * 85.16667 - 255.5));
}

int BasicChord::GetComplexity() const
{
    // A bare fifth would score 1 from the table, below a major triad; the fixed 4 puts it above
    // both the major and minor triads.
    if (intervals.Count() == 2 && intervals[0] == 0 && intervals[1] == 7) return 4;
    int score = 0;
    for (int16_t interval : intervals)
        score += interval >= 0 && interval < static_cast<int>(kIntervalCosts.size())
                     ? kIntervalCosts[static_cast<size_t>(interval)]
                     : kFarIntervalCost;
    return score;
}
