#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class SfzLoopMode
{
    NoLoop,
    OneShot,
    LoopContinuous,
    LoopSustain,
};

enum class SfzTrigger
{
    Attack,
    Release,
};

// One playable region with every opcode it inherited from its <global>, <master> and <group> applied.
// Times are seconds, levels are the file's own units (dB, percent, cents).
struct SfzRegion
{
    std::string sample; // a full path after loading, or "*silence"
    std::string origin; // "file:line" of the <region> header, for messages

    int32_t lokey = 0;
    int32_t hikey = 127;
    int32_t lovel = 1;
    int32_t hivel = 127;
    int32_t pitchKeycenter = 60;
    int32_t pitchKeytrack = 100;
    int32_t transpose = 0;
    double tune = 0;

    double volume = 0;
    double amplitude = 100;
    double pan = 0;
    double ampVeltrack = 100;

    double ampegDelay = 0;
    double ampegAttack = 0;
    double ampegHold = 0;
    double ampegDecay = 0;
    double ampegSustain = 100;
    double ampegRelease = 0;

    // Without a loop_mode, a sample that carries a loop of its own loops continuously, any other plays once.
    bool loopModeSet = false;
    SfzLoopMode loopMode = SfzLoopMode::NoLoop;
    // -1 when the region names none: the sample file's loop then applies. The end is the loop's last frame.
    int64_t loopStart = -1;
    int64_t loopEnd = -1;
    int64_t offset = 0;

    SfzTrigger trigger = SfzTrigger::Attack;
    int32_t seqLength = 1;
    int32_t seqPosition = 1;
    double lorand = 0;
    double hirand = 1;
    int32_t bendUp = 200;
    int32_t bendDown = -200;
    int64_t group = 0;
    int64_t offBy = 0;
};

enum class SfzOpcodeResult
{
    Applied,
    Unknown,
    Invalid, // the error text says why
};

// Sets one opcode of the region from its text. Numbers outside an opcode's range are refused rather than
// clamped: a value that far off means the file is damaged or hostile, and playing it would only hide that.
SfzOpcodeResult ApplySfzOpcode(SfzRegion& region, std::string_view name, std::string_view value,
                               std::string* error);

// A MIDI key from a number (-1 stands for no key) or a note name ("c4" is 60, "f#3", "eb5"); nothing when
// the text is neither.
std::optional<int32_t> ParseSfzKey(std::string_view text);
