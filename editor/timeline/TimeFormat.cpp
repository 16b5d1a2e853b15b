/*
 * Turns song positions in ticks into text and typed text back into ticks, for musical, clock,
 * timecode and sample formats. Both directions work on a position relative to the end of the
 * count-in: formatting subtracts the count-in first and parsing adds it last. Musical formats
 * split the ticks by the time signature, while the others go through the song's tempo conversion
 * to samples and, except for the plain sample count, on to milliseconds. The two tables give the
 * formats their names and their order for lookup by index.
 */
#include "editor/timeline/TimeFormat.h"

#include "framework/LocaleFreeNumbers.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
struct FormatEntry
{
    const char* name;
    int code;
};

constexpr std::array<FormatEntry, 7> kPrimaryFormats{{
    {"Beats.hundredths", time_format::kBeatsHundredths},
    {"Beats.ticks", time_format::kBeatsTicks},
    {"Beats.16ths", time_format::kBeatsSixteenths},
    {"Bars.Beats.hundredths", time_format::kBarsBeatsHundredths},
    {"Bars.Beats.ticks", time_format::kBarsBeatsTicks},
    {"Bars.Beats.16ths", time_format::kBarsBeatsSixteenths},
    {"Bars.Beats.16ths.ticks", time_format::kBarsBeatsSixteenthsTicks},
}};

constexpr std::array<FormatEntry, 9> kSecondaryFormats{{
    {"MM:SS.hundredths", time_format::kMinutesSecondsHundredths},
    {"MM:SS.thousandths", time_format::kMinutesSecondsThousandths},
    {"HH:MM:SS.hundredths", time_format::kHoursHundredths},
    {"HH:MM:SS.thousandths", time_format::kHoursThousandths},
    {"SMPTE 24 fps", time_format::kSMPTE24},
    {"SMPTE 25 fps", time_format::kSMPTE25},
    {"SMPTE 29.97 fps", time_format::kSMPTE2997},
    {"SMPTE 30 fps", time_format::kSMPTE30},
    {"Samples", time_format::kSamples},
}};

constexpr int kSixteenthTicks = 64;
// Each typed number is held here so that no product of the parser overflows 64 bits; larger numbers only
// mean "far beyond the song" anyway.
constexpr int64_t kTypedNumberLimit = 1'000'000'000;
// Milliseconds beyond about 30 years are held there before they are turned into samples.
constexpr int64_t kTypedMillisecondsLimit = 1'000'000'000'000;

int CountInOf(const Song* song)
{
    return song != nullptr ? song->countIn : 0;
}

// The rate that belongs to the sample counts of TicksToSamples. Without a song, or with an empty
// tempo map, the engine's rate stands in. TicksOfMilliseconds uses the same rate, so formatting
// and parsing agree on the length of a second.
int32_t SampleRateOf(const SongPositionContext& context)
{
    if (context.song == nullptr || context.song->tempoMap.Read()->IsEmpty()) return context.engineSampleRate;
    return context.song->GetTimeUnitsPerSecond();
}

// Without a song the result is 0, so the clock, timecode and sample formats then show zero for any
// position.
int64_t TicksToSamples(const SongPositionContext& context, int32_t relative)
{
    return context.song != nullptr ? context.song->TicksToTime(relative) : 0;
}

// Milliseconds of a sample count; a song without a rate has no clock time.
int64_t MillisecondsOf(int64_t samples, int32_t rate)
{
    if (rate <= 0) return 0;
    // Samples near the 64-bit ends would overflow the product: split off whole seconds first.
    return samples / rate * 1000 + samples % rate * 1000 / rate;
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The musical fields of a relative position: bar and beat counted from 0, the beat length and the remainder
// of the position within its beat (truncating, as the bar and beat counting does).
struct BeatPosition
{
    int32_t bar = 0;
    int32_t beat = 0;
    int32_t beatTicks = 256;
    int32_t remainder = 0;
    int32_t beats = 0;
};

// Without a song, 4/4 with 256 ticks per beat and 1024 per bar is assumed. Position 1300 then
// gives bar 1, beat 1, remainder 20 and 5 whole beats, which reads "2.2.020" in bars, beats and
// ticks and "6.020" in beats and ticks.
BeatPosition BeatPositionOf(const Song* song, int32_t relative)
{
    BeatPosition at;
    TimeSignature signature = TimeSignature::FourFour();
    if (song != nullptr)
        song->GetBarAndBeatAt(relative, &at.bar, &at.beat, &signature, nullptr);
    else
    {
        at.bar = relative / 1024;
        at.beat = relative % 1024 / 256;
    }
    at.beatTicks = signature.TicksPerBeat();
    // The whole position is divided by the beat length in force at that position, independently of
    // the bar and beat above.
    at.beats = relative / at.beatTicks;
    at.remainder = relative % at.beatTicks;
    return at;
}

// Fields counted from 0 are shown from 1, except ticks and hundredths, which start at 0. The
// default case takes the last musical format, so a new code needs its own case here.
void FormatMusical(char* out, int format, const Song* song, int32_t relative)
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    const BeatPosition at = BeatPositionOf(song, relative);
    const int32_t r = at.remainder;
    switch (format)
    {
    case time_format::kBeatsHundredths:
        std::snprintf(
            out, kSongPositionTextSize, "%.2f",
            static_cast<double>(static_cast<float>(relative) / static_cast<float>(at.beatTicks) + 1.0f));
        break;
    case time_format::kBeatsTicks:
        std::snprintf(out, kSongPositionTextSize, "%d.%03d", at.beats + 1, r);
        break;
    case time_format::kBeatsSixteenths:
        std::snprintf(out, kSongPositionTextSize, "%d.%02d", at.beats + 1, r / kSixteenthTicks + 1);
        break;
    case time_format::kBarsBeatsHundredths:
        std::snprintf(out, kSongPositionTextSize, "%d.%d.%02d", at.bar + 1, at.beat + 1,
                      static_cast<int>(static_cast<float>(r) / static_cast<float>(at.beatTicks) * 100.0f));
        break;
    case time_format::kBarsBeatsTicks:
        std::snprintf(out, kSongPositionTextSize, "%d.%d.%03d", at.bar + 1, at.beat + 1, r);
        break;
    case time_format::kBarsBeatsSixteenths:
        std::snprintf(out, kSongPositionTextSize, "%d.%02d.%02d", at.bar + 1, at.beat + 1,
                      r / kSixteenthTicks + 1);
        break;
    default: // Bars.Beats.16ths.ticks
        // A remainder of 130 ticks gives sixteenth 130 / 64 + 1 = 3 and 130 % 64 = 2 ticks, shown
        // as "03.02".
        std::snprintf(out, kSongPositionTextSize, "%d.%02d.%02d.%02d", at.bar + 1, at.beat + 1,
                      r / kSixteenthTicks + 1, r % kSixteenthTicks);
        break;
    }
}

// The sign is written separately and the fields come from the magnitude, since the remainders of a
// negative number would each carry a minus. -61234 ms becomes "-1:01.23"; hundredths are cut off,
// not rounded.
void FormatClock(char* out, int format, int64_t ms)
{
    const char* sign = ms < 0 ? "-" : "";
    // The magnitude of the most negative value does not fit: no song reaches it, but a text must not wrap.
    const auto m =
        static_cast<long long>(ms < 0 ? (ms == std::numeric_limits<int64_t>::min() ? -(ms + 1) : -ms) : ms);
    const long long seconds = m % 60000 / 1000;
    switch (format)
    {
    case time_format::kMinutesSecondsHundredths:
        std::snprintf(out, kSongPositionTextSize, "%s%lld:%02lld.%02lld", sign, m / 60000, seconds,
                      m % 1000 / 10);
        break;
    case time_format::kMinutesSecondsThousandths:
        std::snprintf(out, kSongPositionTextSize, "%s%lld:%02lld.%03lld", sign, m / 60000, seconds, m % 1000);
        break;
    case time_format::kHoursHundredths:
        std::snprintf(out, kSongPositionTextSize, "%s%02lld:%02lld:%02lld.%02lld", sign, m / 3600000,
                      m % 3600000 / 60000, seconds, m % 1000 / 10);
        break;
    default: // HH:MM:SS.thousandths
        std::snprintf(out, kSongPositionTextSize, "%s%02lld:%02lld:%02lld.%03lld", sign, m / 3600000,
                      m % 3600000 / 60000, seconds, m % 1000);
        break;
    }
}

// 29 is not a true rate but the mark by which FormatSMPTE recognises drop-frame numbering, so the
// two must change together. 30 fps is the default case.
int FramesPerSecond(int format)
{
    switch (format)
    {
    case time_format::kSMPTE24:
        return 24;
    case time_format::kSMPTE25:
        return 25;
    case time_format::kSMPTE2997:
        return 29;
    default:
        return 30;
    }
}

void FormatTimecode(char* out, int format, int64_t ms, int32_t speed)
{
    // Dividing before negating keeps the most negative value from overflowing.
    int64_t centiseconds = (ms < 0 ? -(ms / 10) : ms / 10);
    // A speed of 0 is never offered; it is read as 1x.
    if (speed >= 1)
        centiseconds *= speed;
    else if (speed < 0)
        centiseconds /= -int64_t{speed};
    char* at = out;
    // The sign goes in front because FormatSMPTE is given a magnitude; `at` then points to where
    // the digits begin.
    if (ms < 0) *at++ = '-';
    FormatSMPTE(at, centiseconds, FramesPerSecond(format));
}

// The numbers of a typed text: runs of decimal digits, everything else (signs too) separates them.
std::array<int64_t, 4> ReadNumbers(const char* text)
{
    std::array<int64_t, 4> numbers{};
    const char* p = text;
    for (int64_t& number : numbers)
    {
        while (*p != 0 && (*p < '0' || *p > '9'))
            ++p;
        if (*p == 0) break;
        int64_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            value = std::min(value * 10 + (*p - '0'), kTypedNumberLimit);
        number = value;
    }
    return numbers;
}

// Takes the root fragment's signature, then the external default, then 4/4, moving on whenever one
// is missing or invalid. ParseRelative reads the whole text with this single signature.
TimeSignature BaseSignatureOf(const Song* song)
{
    if (song != nullptr && song->GetRootFragment() != nullptr)
    {
        const TimeSignature own = song->GetRootFragment()->GetTimeSignature();
        if (own.IsValid()) return own;
    }
    const TimeSignature fallback = external_time::DefaultSignature();
    return fallback.IsValid() ? fallback : TimeSignature::FourFour();
}

// Relative ticks of a clock time typed in milliseconds.
int64_t TicksOfMilliseconds(const SongPositionContext& context, int64_t ms)
{
    if (context.song == nullptr) return 0;
    // The limit must come before the multiplication: at a rate of 48000 the largest product is
    // 4.8e16, well inside 64 bits.
    ms = std::min(ms, kTypedMillisecondsLimit);
    return context.song->TimeToTicks(ms * SampleRateOf(context) / 1000);
}

// Reverses the formatting, with the result still relative to the end of the count-in. Fields
// within a beat are limited to what the beat holds, so an oversized tick or sixteenth does not
// spill into the next beat.
int64_t ParseRelative(const char* text, int format, const SongPositionContext& context)
{
    const auto [a, b, c, d] = ReadNumbers(text);
    const TimeSignature signature = BaseSignatureOf(context.song);
    const int64_t h = signature.TicksPerBeat();
    const int64_t n = signature.numerator;
    // At least 1, so that the upper bound of the clamps below is never under their lower bound. A
    // beat of 256 ticks holds 4 sixteenths.
    const int64_t sixteenths = std::max<int64_t>(h / kSixteenthTicks, 1);
    // In 4/4, "3.2" gives ((3 - 1) * 4 + 2 - 1) * 256 = 2304. A missing beat counts as 1. The beat
    // has no upper limit, so "1.6" carries on to bar 2, beat 2.
    const int64_t barAndBeat = ((a - 1) * n + std::max<int64_t>(b, 1) - 1) * h;
    switch (format)
    {
    case time_format::kBeatsHundredths:
    {
        // Reads the text as one decimal number instead of using the separated digits: "2.5" gives
        // 1.5 * 256 = 384.
        const double beats =
            (static_cast<double>(locale_free::ToFloat(text, nullptr)) - 1.0) * static_cast<double>(h);
        // Only NaN differs from itself. It has to be caught here, as clamp would let it through
        // and converting it to an integer is undefined.
        if (!(beats == beats)) return 0; // NaN
        // Clamping first keeps the conversion in range, and the bounds leave room for adding the
        // count-in afterwards.
        return static_cast<int64_t>(std::clamp(beats, -4.0e18, 4.0e18));
    }
    case time_format::kBeatsTicks:
        // With 256 ticks per beat, "2.300" is held at the last tick of the beat: 256 + 255 = 511.
        return (a - 1) * h + std::min(b, h - 1);
    case time_format::kBeatsSixteenths:
        return (a - 1) * h + (std::clamp<int64_t>(b, 1, sixteenths) - 1) * kSixteenthTicks;
    case time_format::kBarsBeatsHundredths:
        return barAndBeat + h * std::min<int64_t>(c, 99) / 100;
    case time_format::kBarsBeatsTicks:
        return barAndBeat + std::min(c, h - 1);
    case time_format::kBarsBeatsSixteenths:
        return barAndBeat + (std::clamp<int64_t>(c, 1, sixteenths) - 1) * kSixteenthTicks;
    case time_format::kBarsBeatsSixteenthsTicks:
        return barAndBeat + (std::clamp<int64_t>(c, 1, 4) - 1) * kSixteenthTicks + std::min<int64_t>(d, 63);
    case time_format::kMinutesSecondsHundredths:
        // "1:02.50" gives (62 * 100 + 50) * 10 = 62500 ms.
        return TicksOfMilliseconds(context, ((a * 60 + b) * 100 + c) * 10);
    case time_format::kMinutesSecondsThousandths:
        return TicksOfMilliseconds(context, (a * 60 + b) * 1000 + c);
    case time_format::kHoursHundredths:
        return TicksOfMilliseconds(context, (((a * 60 + b) * 60 + c) * 100 + d) * 10);
    case time_format::kHoursThousandths:
        return TicksOfMilliseconds(context, ((a * 60 + b) * 60 + c) * 1000 + d);
    case time_format::kSMPTE24:
        // The fourth number counts frames, so it is scaled by the frame length: frame 12 at 24 fps
        // adds 500 ms.
        return TicksOfMilliseconds(context, ((a * 60 + b) * 60 + c) * 1000 + d * 1000 / 24);
    case time_format::kSMPTE25:
        return TicksOfMilliseconds(context, ((a * 60 + b) * 60 + c) * 1000 + d * 40);
    case time_format::kSMPTE2997:
    case time_format::kSMPTE30:
        return TicksOfMilliseconds(context, ((a * 60 + b) * 60 + c) * 1000 + d * 1000 / 30);
    case time_format::kSamples:
        return context.song != nullptr ? context.song->TimeToTicks(a) : 0;
    default:
        return 0;
    }
}

// An index outside the table returns an empty string and leaves `code` untouched, so a caller can
// step through the names until one is empty. For a valid index `code` must not be null.
PString FormatAt(const FormatEntry* entries, size_t count, int index, int* code)
{
    if (index < 0 || static_cast<size_t>(index) >= count) return PString();
    *code = entries[index].code;
    return PString(entries[index].name);
}
} // namespace

// `out` needs room for kSongPositionTextSize characters and is also the return value.
char* FormatSongPosition(char* out, int position, int format, const SongPositionContext& context)
{
    // The subtraction is done in 64 bits and then clamped, so an extreme position stops at the end
    // of the range instead of wrapping.
    const int32_t relative = ClampToInt32(int64_t{position} - CountInOf(context.song));
    switch (format)
    {
    case time_format::kBeatsHundredths:
    case time_format::kBeatsTicks:
    case time_format::kBeatsSixteenths:
    case time_format::kBarsBeatsHundredths:
    case time_format::kBarsBeatsTicks:
    case time_format::kBarsBeatsSixteenths:
    case time_format::kBarsBeatsSixteenthsTicks:
        FormatMusical(out, format, context.song, relative);
        break;
    case time_format::kMinutesSecondsHundredths:
    case time_format::kMinutesSecondsThousandths:
    case time_format::kHoursHundredths:
    case time_format::kHoursThousandths:
        FormatClock(out, format, MillisecondsOf(TicksToSamples(context, relative), SampleRateOf(context)));
        break;
    case time_format::kSMPTE24:
    case time_format::kSMPTE25:
    case time_format::kSMPTE2997:
    case time_format::kSMPTE30:
        FormatTimecode(out, format, MillisecondsOf(TicksToSamples(context, relative), SampleRateOf(context)),
                       context.playbackSpeed);
        break;
    case time_format::kSamples:
    {
        const int64_t samples = TicksToSamples(context, relative);
        if (samples < 0)
            std::snprintf(out, kSongPositionTextSize, "-%llu",
                          0ull - static_cast<unsigned long long>(samples));
        else
            std::snprintf(out, kSongPositionTextSize, "%llu", static_cast<unsigned long long>(samples));
        break;
    }
    default:
        std::snprintf(out, kSongPositionTextSize, "???");
        break;
    }
    return out;
}

// Null is read like an empty text. The count-in is added in 64 bits before clamping, so numbers
// far beyond the song end at the limits of int.
int ParseSongPosition(const char* text, int format, const SongPositionContext& context)
{
    if (text == nullptr) text = "";
    return ClampToInt32(ParseRelative(text, format, context) + CountInOf(context.song));
}

// Returns the length reported by snprintf. Hours are not wrapped at 24.
int FormatSMPTE(char* out, int64_t centiseconds, int rate)
{
    const int64_t r = rate == 29 ? 30 : (rate > 0 ? rate : 30);
    int64_t frames = centiseconds * r / 100;
    if (rate == 29)
    {
        // Drop-frame numbering: two frame numbers are skipped each minute except every tenth.
        const int64_t e = (frames - 2) % 17982;
        // Each full ten-minute block of 17982 frames skips 18 numbers, two in each of nine
        // minutes.
        frames += 18 * ((centiseconds * 30) / 1798200);
        // Adds the skips inside the current block: 6000 centiseconds are frame 1800, e is 1798,
        // and the result 1802 reads 00:01:00:02. The upper bound leaves out e = 17980 and 17981,
        // the first two frames of the next block, whose 18 were added above: frame 17982 becomes
        // 18000, or 00:10:00:00.
        if (e >= 1798 && e <= 17979) frames += 2 * (e / 1798);
    }
    const int64_t seconds = frames / r;
    return std::snprintf(out, kSongPositionTextSize, "%02lld:%02lld:%02lld:%02lld",
                         static_cast<long long>(seconds / 3600), static_cast<long long>(seconds % 3600 / 60),
                         static_cast<long long>(seconds % 60), static_cast<long long>(frames % r));
}

PString GetPrimaryTimeFormat(int index, int* code)
{
    return FormatAt(kPrimaryFormats.data(), kPrimaryFormats.size(), index, code);
}

PString GetSecondaryTimeFormat(int index, int* code)
{
    return FormatAt(kSecondaryFormats.data(), kSecondaryFormats.size(), index, code);
}

// Searches both tables, so a code counts as known exactly when it has a name there.
bool IsTimeFormatCode(int code)
{
    const auto named = [code](const FormatEntry& entry) { return entry.code == code; };
    return std::any_of(kPrimaryFormats.begin(), kPrimaryFormats.end(), named) ||
           std::any_of(kSecondaryFormats.begin(), kSecondaryFormats.end(), named);
}
