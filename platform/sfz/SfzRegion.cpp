#include "platform/sfz/SfzRegion.h"
#include "framework/LocaleFreeNumbers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace
{

enum class OpcodeKind
{
    Key,     // a key number or note name
    Integer, // a number rounded to the nearest whole one
    Real,
    Word,
};

enum class OpcodeId
{
    Key,
    Lokey,
    Hikey,
    Lovel,
    Hivel,
    PitchKeycenter,
    PitchKeytrack,
    Transpose,
    Tune,
    Volume,
    Amplitude,
    Pan,
    AmpVeltrack,
    AmpegDelay,
    AmpegAttack,
    AmpegHold,
    AmpegDecay,
    AmpegSustain,
    AmpegRelease,
    LoopMode,
    LoopStart,
    LoopEnd,
    Offset,
    Trigger,
    SeqLength,
    SeqPosition,
    Lorand,
    Hirand,
    BendUp,
    BendDown,
    Group,
    OffBy,
};

struct OpcodeSpec
{
    std::string_view name;
    OpcodeId id;
    OpcodeKind kind;
    double min;
    double max;
};

constexpr double kMaxFrame = 4294967295.0; // sample positions are 32-bit in every file format we read
constexpr double kMaxGroup = 2147483647.0;
constexpr double kMaxSeconds = 100.0;

constexpr std::array kOpcodes = {
    OpcodeSpec{"key", OpcodeId::Key, OpcodeKind::Key, -1, 127},
    OpcodeSpec{"lokey", OpcodeId::Lokey, OpcodeKind::Key, -1, 127},
    OpcodeSpec{"hikey", OpcodeId::Hikey, OpcodeKind::Key, -1, 127},
    OpcodeSpec{"lovel", OpcodeId::Lovel, OpcodeKind::Integer, 0, 127},
    OpcodeSpec{"hivel", OpcodeId::Hivel, OpcodeKind::Integer, 0, 127},
    OpcodeSpec{"pitch_keycenter", OpcodeId::PitchKeycenter, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"pitch_keytrack", OpcodeId::PitchKeytrack, OpcodeKind::Integer, -1200, 1200},
    OpcodeSpec{"transpose", OpcodeId::Transpose, OpcodeKind::Integer, -127, 127},
    OpcodeSpec{"tune", OpcodeId::Tune, OpcodeKind::Real, -9600, 9600},
    OpcodeSpec{"volume", OpcodeId::Volume, OpcodeKind::Real, -144, 48},
    OpcodeSpec{"amplitude", OpcodeId::Amplitude, OpcodeKind::Real, 0, 100},
    OpcodeSpec{"pan", OpcodeId::Pan, OpcodeKind::Real, -100, 100},
    OpcodeSpec{"amp_veltrack", OpcodeId::AmpVeltrack, OpcodeKind::Real, -100, 100},
    OpcodeSpec{"ampeg_delay", OpcodeId::AmpegDelay, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"ampeg_attack", OpcodeId::AmpegAttack, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"ampeg_hold", OpcodeId::AmpegHold, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"ampeg_decay", OpcodeId::AmpegDecay, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"ampeg_sustain", OpcodeId::AmpegSustain, OpcodeKind::Real, 0, 100},
    OpcodeSpec{"ampeg_release", OpcodeId::AmpegRelease, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"loop_mode", OpcodeId::LoopMode, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"loopmode", OpcodeId::LoopMode, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"loop_start", OpcodeId::LoopStart, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"loopstart", OpcodeId::LoopStart, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"loop_end", OpcodeId::LoopEnd, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"loopend", OpcodeId::LoopEnd, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"offset", OpcodeId::Offset, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"trigger", OpcodeId::Trigger, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"seq_length", OpcodeId::SeqLength, OpcodeKind::Integer, 1, 100},
    OpcodeSpec{"seq_position", OpcodeId::SeqPosition, OpcodeKind::Integer, 1, 100},
    OpcodeSpec{"lorand", OpcodeId::Lorand, OpcodeKind::Real, 0, 1},
    OpcodeSpec{"hirand", OpcodeId::Hirand, OpcodeKind::Real, 0, 1},
    OpcodeSpec{"bend_up", OpcodeId::BendUp, OpcodeKind::Integer, -9600, 9600},
    OpcodeSpec{"bend_down", OpcodeId::BendDown, OpcodeKind::Integer, -9600, 9600},
    OpcodeSpec{"group", OpcodeId::Group, OpcodeKind::Integer, -kMaxGroup - 1, kMaxGroup},
    OpcodeSpec{"off_by", OpcodeId::OffBy, OpcodeKind::Integer, -kMaxGroup - 1, kMaxGroup},
};

struct WordValue
{
    std::string_view text;
    int32_t value;
};

constexpr std::array kLoopModes = {
    WordValue{"no_loop", static_cast<int32_t>(SfzLoopMode::NoLoop)},
    WordValue{"one_shot", static_cast<int32_t>(SfzLoopMode::OneShot)},
    WordValue{"loop_continuous", static_cast<int32_t>(SfzLoopMode::LoopContinuous)},
    WordValue{"loop_sustain", static_cast<int32_t>(SfzLoopMode::LoopSustain)},
};

constexpr std::array kTriggers = {
    WordValue{"attack", static_cast<int32_t>(SfzTrigger::Attack)},
    WordValue{"release", static_cast<int32_t>(SfzTrigger::Release)},
};

// Semitones above C of the note letters a to g.
constexpr std::array<int32_t, 7> kLetterSemitones = {9, 11, 0, 2, 4, 5, 7};

// Long values are cut in messages: a hostile file may hold a number of a million digits.
std::string Shown(std::string_view value)
{
    constexpr size_t kShown = 40;
    if (value.size() <= kShown) return std::string(value);
    return std::string(value.substr(0, kShown)) + "...";
}

bool ParseNumber(std::string_view text, double* out)
{
    if (text.empty() || text.size() > 64) return false;
    const std::string copy(text);
    char* end = nullptr;
    const double value = locale_free::ToDouble(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
    // strtod also reads "0x1p3" and "infinity"; a file of ours only writes decimal numbers.
    for (char c : copy)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' ||
              c == 'E'))
            return false;
    *out = value;
    return true;
}

bool LookUpWord(std::string_view text, std::span<const WordValue> words, int32_t* out)
{
    for (const WordValue& word : words)
        if (word.text == text)
        {
            *out = word.value;
            return true;
        }
    return false;
}

} // namespace

std::optional<int32_t> ParseSfzKey(std::string_view text)
{
    double number = 0;
    if (ParseNumber(text, &number))
    {
        if (number != std::floor(number) || number < -1 || number > 127) return std::nullopt;
        return static_cast<int32_t>(number);
    }
    if (text.size() < 2) return std::nullopt;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g') return std::nullopt;
    int32_t semitone = kLetterSemitones[static_cast<size_t>(letter - 'a')];
    size_t at = 1;
    if (text[at] == '#')
    {
        ++semitone;
        ++at;
    }
    else if (text[at] == 'b')
    {
        --semitone;
        ++at;
    }
    const std::string_view octaveText = text.substr(at);
    if (octaveText.empty() || octaveText.size() > 3) return std::nullopt;
    double octave = 0;
    if (!ParseNumber(octaveText, &octave) || octave != std::floor(octave)) return std::nullopt;
    const double key = (octave + 1) * 12 + semitone;
    if (key < 0 || key > 127) return std::nullopt;
    return static_cast<int32_t>(key);
}

SfzOpcodeResult ApplySfzOpcode(SfzRegion& region, std::string_view name, std::string_view value,
                               std::string* error)
{
    const OpcodeSpec* spec = nullptr;
    for (const OpcodeSpec& candidate : kOpcodes)
        if (candidate.name == name) spec = &candidate;
    if (spec == nullptr) return SfzOpcodeResult::Unknown;

    auto fail = [&](const std::string& why)
    {
        if (error != nullptr) *error = why;
        return SfzOpcodeResult::Invalid;
    };

    double number = 0;
    int32_t word = 0;
    switch (spec->kind)
    {
    case OpcodeKind::Key:
    {
        const std::optional<int32_t> key = ParseSfzKey(value);
        number = key.value_or(-2);
        if (!key || number < spec->min)
            return fail("value " + Shown(value) + " of " + std::string(name) + " is not a key from " +
                        std::to_string(static_cast<int>(spec->min)) + " to 127 or a note name");
        break;
    }
    case OpcodeKind::Integer:
    case OpcodeKind::Real:
        if (!ParseNumber(value, &number))
            return fail("value " + Shown(value) + " of " + std::string(name) + " is not a number");
        if (number < spec->min || number > spec->max)
        {
            char range[96];
            const locale_free::NumericScope numbers; // a dot as the decimal mark
            std::snprintf(range, sizeof(range), "%.10g to %.10g", spec->min, spec->max);
            return fail("value " + Shown(value) + " of " + std::string(name) + " is out of range (" + range +
                        ")");
        }
        if (spec->kind == OpcodeKind::Integer) number = std::round(number);
        break;
    case OpcodeKind::Word:
    {
        const bool known = spec->id == OpcodeId::LoopMode ? LookUpWord(value, kLoopModes, &word)
                                                          : LookUpWord(value, kTriggers, &word);
        if (!known) return fail("value " + Shown(value) + " of " + std::string(name) + " is not known");
        break;
    }
    }

    // Frame counts (offsets, loop points) go beyond an int; only the 64-bit value is used for them, but the
    // int is taken from every number, so it is clamped first.
    const auto whole = static_cast<int32_t>(std::clamp(number, double(INT32_MIN), double(INT32_MAX)));
    const auto frame = static_cast<int64_t>(number);
    switch (spec->id)
    {
    case OpcodeId::Key:
        region.lokey = region.hikey = whole;
        if (whole >= 0) region.pitchKeycenter = whole;
        break;
    case OpcodeId::Lokey:
        region.lokey = whole;
        break;
    case OpcodeId::Hikey:
        region.hikey = whole;
        break;
    case OpcodeId::Lovel:
        region.lovel = whole;
        break;
    case OpcodeId::Hivel:
        region.hivel = whole;
        break;
    case OpcodeId::PitchKeycenter:
        region.pitchKeycenter = whole;
        break;
    case OpcodeId::PitchKeytrack:
        region.pitchKeytrack = whole;
        break;
    case OpcodeId::Transpose:
        region.transpose = whole;
        break;
    case OpcodeId::Tune:
        region.tune = number;
        break;
    case OpcodeId::Volume:
        region.volume = number;
        break;
    case OpcodeId::Amplitude:
        region.amplitude = number;
        break;
    case OpcodeId::Pan:
        region.pan = number;
        break;
    case OpcodeId::AmpVeltrack:
        region.ampVeltrack = number;
        break;
    case OpcodeId::AmpegDelay:
        region.ampegDelay = number;
        break;
    case OpcodeId::AmpegAttack:
        region.ampegAttack = number;
        break;
    case OpcodeId::AmpegHold:
        region.ampegHold = number;
        break;
    case OpcodeId::AmpegDecay:
        region.ampegDecay = number;
        break;
    case OpcodeId::AmpegSustain:
        region.ampegSustain = number;
        break;
    case OpcodeId::AmpegRelease:
        region.ampegRelease = number;
        break;
    case OpcodeId::LoopMode:
        region.loopMode = static_cast<SfzLoopMode>(word);
        region.loopModeSet = true;
        break;
    case OpcodeId::LoopStart:
        region.loopStart = frame;
        break;
    case OpcodeId::LoopEnd:
        region.loopEnd = frame;
        break;
    case OpcodeId::Offset:
        region.offset = frame;
        break;
    case OpcodeId::Trigger:
        region.trigger = static_cast<SfzTrigger>(word);
        break;
    case OpcodeId::SeqLength:
        region.seqLength = whole;
        break;
    case OpcodeId::SeqPosition:
        region.seqPosition = whole;
        break;
    case OpcodeId::Lorand:
        region.lorand = number;
        break;
    case OpcodeId::Hirand:
        region.hirand = number;
        break;
    case OpcodeId::BendUp:
        region.bendUp = whole;
        break;
    case OpcodeId::BendDown:
        region.bendDown = whole;
        break;
    case OpcodeId::Group:
        region.group = frame;
        break;
    case OpcodeId::OffBy:
        region.offBy = frame;
        break;
    }
    return SfzOpcodeResult::Applied;
}
