#include "platform/sfz/SfzRegion.h"
#include "framework/LocaleFreeNumbers.h"
#include "platform/sfz/SfzCurves.h"
#include "platform/sfz/SfzFlexOpcodes.h"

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
    Width,
    Effect1,
    Effect2,
    Effect3,
    Effect4,
    AmpVeltrack,
    LoopMode,
    LoopStart,
    LoopEnd,
    Offset,
    End,
    Delay,
    AmpRandom,
    XfinLokey,
    XfinHikey,
    XfoutLokey,
    XfoutHikey,
    XfinLovel,
    XfinHivel,
    XfoutLovel,
    XfoutHivel,
    XfKeycurve,
    XfVelcurve,
    XfCccurve,
    PitchRandom,
    FilRandom,
    DelayRandom,
    OffsetRandom,
    Trigger,
    SeqLength,
    SeqPosition,
    Lorand,
    Hirand,
    BendUp,
    BendDown,
    BendSmooth,
    BendStep,
    BendStepUp,
    BendStepDown,
    Group,
    OffBy,
    OffMode,
    OffTime,
    Polyphony,
    NotePolyphony,
    FilType,
    Cutoff,
    Resonance,
    FilKeytrack,
    FilKeycenter,
    FilVeltrack,
    FilGain,
    Fil2Type,
    Cutoff2,
    Resonance2,
    Fil2Keytrack,
    Fil2Keycenter,
    Fil2Veltrack,
    Fil2Gain,
    FilegDepth,
    FilegVel2Depth,
    PitchegDepth,
    PitchegVel2Depth,
    AmpKeytrack,
    AmpKeycenter,
    SwLokey,
    SwHikey,
    SwLast,
    SwDefault,
    SwDown,
    SwUp,
    SwPrevious,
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
constexpr double kMaxCents = 12000.0;
constexpr double kMaxPolyphony = 100000.0;
constexpr double kMaxCurve = double(kSfzMaxCurves - 1);
constexpr double kMaxSmoothMs = 10000.0;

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
    OpcodeSpec{"width", OpcodeId::Width, OpcodeKind::Real, -100, 100},
    OpcodeSpec{"effect1", OpcodeId::Effect1, OpcodeKind::Real, 0, 100},
    OpcodeSpec{"effect2", OpcodeId::Effect2, OpcodeKind::Real, 0, 100},
    OpcodeSpec{"effect3", OpcodeId::Effect3, OpcodeKind::Real, 0, 100},
    OpcodeSpec{"effect4", OpcodeId::Effect4, OpcodeKind::Real, 0, 100},
    OpcodeSpec{"amp_veltrack", OpcodeId::AmpVeltrack, OpcodeKind::Real, -100, 100},
    OpcodeSpec{"loop_mode", OpcodeId::LoopMode, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"loopmode", OpcodeId::LoopMode, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"loop_start", OpcodeId::LoopStart, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"loopstart", OpcodeId::LoopStart, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"loop_end", OpcodeId::LoopEnd, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"loopend", OpcodeId::LoopEnd, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"offset", OpcodeId::Offset, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"end", OpcodeId::End, OpcodeKind::Integer, -1, kMaxFrame},
    OpcodeSpec{"delay", OpcodeId::Delay, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"amp_random", OpcodeId::AmpRandom, OpcodeKind::Real, 0, 24},
    OpcodeSpec{"xfin_lokey", OpcodeId::XfinLokey, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"xfin_hikey", OpcodeId::XfinHikey, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"xfout_lokey", OpcodeId::XfoutLokey, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"xfout_hikey", OpcodeId::XfoutHikey, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"xfin_lovel", OpcodeId::XfinLovel, OpcodeKind::Integer, 0, 127},
    OpcodeSpec{"xfin_hivel", OpcodeId::XfinHivel, OpcodeKind::Integer, 0, 127},
    OpcodeSpec{"xfout_lovel", OpcodeId::XfoutLovel, OpcodeKind::Integer, 0, 127},
    OpcodeSpec{"xfout_hivel", OpcodeId::XfoutHivel, OpcodeKind::Integer, 0, 127},
    OpcodeSpec{"xf_keycurve", OpcodeId::XfKeycurve, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"xf_velcurve", OpcodeId::XfVelcurve, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"xf_cccurve", OpcodeId::XfCccurve, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"pitch_random", OpcodeId::PitchRandom, OpcodeKind::Real, 0, 9600},
    OpcodeSpec{"fil_random", OpcodeId::FilRandom, OpcodeKind::Real, 0, 9600},
    OpcodeSpec{"delay_random", OpcodeId::DelayRandom, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"offset_random", OpcodeId::OffsetRandom, OpcodeKind::Integer, 0, kMaxFrame},
    OpcodeSpec{"trigger", OpcodeId::Trigger, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"seq_length", OpcodeId::SeqLength, OpcodeKind::Integer, 1, 100},
    OpcodeSpec{"seq_position", OpcodeId::SeqPosition, OpcodeKind::Integer, 1, 100},
    OpcodeSpec{"lorand", OpcodeId::Lorand, OpcodeKind::Real, 0, 1},
    OpcodeSpec{"hirand", OpcodeId::Hirand, OpcodeKind::Real, 0, 1},
    OpcodeSpec{"bend_up", OpcodeId::BendUp, OpcodeKind::Integer, -9600, 9600},
    OpcodeSpec{"bend_down", OpcodeId::BendDown, OpcodeKind::Integer, -9600, 9600},
    OpcodeSpec{"bend_smooth", OpcodeId::BendSmooth, OpcodeKind::Real, 0, kMaxSmoothMs},
    OpcodeSpec{"bend_step", OpcodeId::BendStep, OpcodeKind::Integer, 1, 1200},
    OpcodeSpec{"bend_stepup", OpcodeId::BendStepUp, OpcodeKind::Integer, 1, 1200},
    OpcodeSpec{"bend_stepdown", OpcodeId::BendStepDown, OpcodeKind::Integer, 1, 1200},
    OpcodeSpec{"group", OpcodeId::Group, OpcodeKind::Integer, -kMaxGroup - 1, kMaxGroup},
    OpcodeSpec{"off_by", OpcodeId::OffBy, OpcodeKind::Integer, -kMaxGroup - 1, kMaxGroup},
    OpcodeSpec{"off_mode", OpcodeId::OffMode, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"off_time", OpcodeId::OffTime, OpcodeKind::Real, 0, kMaxSeconds},
    OpcodeSpec{"polyphony", OpcodeId::Polyphony, OpcodeKind::Integer, 1, kMaxPolyphony},
    OpcodeSpec{"note_polyphony", OpcodeId::NotePolyphony, OpcodeKind::Integer, 1, kMaxPolyphony},
    OpcodeSpec{"fil_type", OpcodeId::FilType, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"filtype", OpcodeId::FilType, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"cutoff", OpcodeId::Cutoff, OpcodeKind::Real, 0, 100000},
    OpcodeSpec{"resonance", OpcodeId::Resonance, OpcodeKind::Real, 0, 40},
    OpcodeSpec{"fil_keytrack", OpcodeId::FilKeytrack, OpcodeKind::Real, -1200, 1200},
    OpcodeSpec{"fil_keycenter", OpcodeId::FilKeycenter, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"fil_veltrack", OpcodeId::FilVeltrack, OpcodeKind::Real, -9600, 9600},
    OpcodeSpec{"fil_gain", OpcodeId::FilGain, OpcodeKind::Real, -96, 24},
    OpcodeSpec{"fil2_type", OpcodeId::Fil2Type, OpcodeKind::Word, 0, 0},
    OpcodeSpec{"cutoff2", OpcodeId::Cutoff2, OpcodeKind::Real, 0, 100000},
    OpcodeSpec{"resonance2", OpcodeId::Resonance2, OpcodeKind::Real, 0, 40},
    OpcodeSpec{"fil2_keytrack", OpcodeId::Fil2Keytrack, OpcodeKind::Real, -1200, 1200},
    OpcodeSpec{"fil2_keycenter", OpcodeId::Fil2Keycenter, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"fil2_veltrack", OpcodeId::Fil2Veltrack, OpcodeKind::Real, -9600, 9600},
    OpcodeSpec{"fil2_gain", OpcodeId::Fil2Gain, OpcodeKind::Real, -96, 24},
    OpcodeSpec{"fileg_depth", OpcodeId::FilegDepth, OpcodeKind::Real, -kMaxCents, kMaxCents},
    OpcodeSpec{"pitcheg_depth", OpcodeId::PitchegDepth, OpcodeKind::Real, -kMaxCents, kMaxCents},
    OpcodeSpec{"fileg_vel2depth", OpcodeId::FilegVel2Depth, OpcodeKind::Real, -kMaxCents, kMaxCents},
    OpcodeSpec{"pitcheg_vel2depth", OpcodeId::PitchegVel2Depth, OpcodeKind::Real, -kMaxCents, kMaxCents},
    OpcodeSpec{"amp_keytrack", OpcodeId::AmpKeytrack, OpcodeKind::Real, -96, 12},
    OpcodeSpec{"amp_keycenter", OpcodeId::AmpKeycenter, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"sw_lokey", OpcodeId::SwLokey, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"sw_hikey", OpcodeId::SwHikey, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"sw_last", OpcodeId::SwLast, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"sw_default", OpcodeId::SwDefault, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"sw_down", OpcodeId::SwDown, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"sw_up", OpcodeId::SwUp, OpcodeKind::Key, 0, 127},
    OpcodeSpec{"sw_previous", OpcodeId::SwPrevious, OpcodeKind::Key, 0, 127},
};

// The envelopes: prefix_stage for the stages of kEnvelopeStages.
struct EnvelopeSpec
{
    std::string_view prefix;
    SfzEnvelopeSettings SfzRegion::*settings;
};

constexpr std::array kEnvelopes = {
    EnvelopeSpec{"ampeg_", &SfzRegion::ampeg},
    EnvelopeSpec{"fileg_", &SfzRegion::fileg},
    EnvelopeSpec{"pitcheg_", &SfzRegion::pitcheg},
};

// stage (ampeg_attack) sets the time, vel2stage (ampeg_vel2attack) what velocity adds to it.
struct EnvelopeStageSpec
{
    std::string_view stage;
    double SfzEnvelopeTimes::*field;
    double max;
    bool byVelocity;
};

constexpr std::array kEnvelopeStages = {
    EnvelopeStageSpec{"delay", &SfzEnvelopeTimes::delay, kMaxSeconds, false},
    EnvelopeStageSpec{"attack", &SfzEnvelopeTimes::attack, kMaxSeconds, false},
    EnvelopeStageSpec{"hold", &SfzEnvelopeTimes::hold, kMaxSeconds, false},
    EnvelopeStageSpec{"decay", &SfzEnvelopeTimes::decay, kMaxSeconds, false},
    EnvelopeStageSpec{"sustain", &SfzEnvelopeTimes::sustain, 100, false},
    EnvelopeStageSpec{"release", &SfzEnvelopeTimes::release, kMaxSeconds, false},
    EnvelopeStageSpec{"vel2delay", &SfzEnvelopeTimes::delay, kMaxSeconds, true},
    EnvelopeStageSpec{"vel2attack", &SfzEnvelopeTimes::attack, kMaxSeconds, true},
    EnvelopeStageSpec{"vel2hold", &SfzEnvelopeTimes::hold, kMaxSeconds, true},
    EnvelopeStageSpec{"vel2decay", &SfzEnvelopeTimes::decay, kMaxSeconds, true},
    EnvelopeStageSpec{"vel2sustain", &SfzEnvelopeTimes::sustain, 100, true},
    EnvelopeStageSpec{"vel2release", &SfzEnvelopeTimes::release, kMaxSeconds, true},
};

struct LfoSpec
{
    std::string_view prefix;
    SfzLfo SfzRegion::*lfo;
    double maxDepth; // dB for the amplitude, cents for the others
};

constexpr std::array kLfos = {
    LfoSpec{"amplfo_", &SfzRegion::amplfo, 48},
    LfoSpec{"pitchlfo_", &SfzRegion::pitchlfo, kMaxCents},
    LfoSpec{"fillfo_", &SfzRegion::fillfo, kMaxCents},
};

struct LfoSettingSpec
{
    std::string_view setting;
    double SfzLfo::*field;
    double min;
    double max; // 0: the LFO's own depth range
};

constexpr std::array kLfoSettings = {
    LfoSettingSpec{"freq", &SfzLfo::frequency, 0, 100},
    LfoSettingSpec{"depth", &SfzLfo::depth, 0, 0},
    LfoSettingSpec{"delay", &SfzLfo::delay, 0, kMaxSeconds},
    LfoSettingSpec{"fade", &SfzLfo::fade, 0, kMaxSeconds},
};

// Opcodes that end in a controller number: the name without the number, what it sets and its range.
enum class CcOpcodeKind
{
    Depth,
    Curve,
    Lo,
    Hi,
    FadeInLo,
    FadeInHi,
    FadeOutLo,
    FadeOutHi,
    TriggerLo,
    TriggerHi,
    Smooth,
};

struct CcOpcodeSpec
{
    std::string_view stem;
    CcOpcodeKind kind;
    SfzCcTarget target;
    double min;
    double max;
};

constexpr std::array kCcOpcodes = {
    CcOpcodeSpec{"locc", CcOpcodeKind::Lo, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"hicc", CcOpcodeKind::Hi, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"xfin_locc", CcOpcodeKind::FadeInLo, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"xfin_hicc", CcOpcodeKind::FadeInHi, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"xfout_locc", CcOpcodeKind::FadeOutLo, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"xfout_hicc", CcOpcodeKind::FadeOutHi, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"on_locc", CcOpcodeKind::TriggerLo, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"on_hicc", CcOpcodeKind::TriggerHi, SfzCcTarget::Volume, 0, 127},
    CcOpcodeSpec{"amplitude_oncc", CcOpcodeKind::Depth, SfzCcTarget::Amplitude, -100, 100},
    CcOpcodeSpec{"amplitude_cc", CcOpcodeKind::Depth, SfzCcTarget::Amplitude, -100, 100},
    CcOpcodeSpec{"amplitude_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Amplitude, 0, kMaxCurve},
    CcOpcodeSpec{"volume_oncc", CcOpcodeKind::Depth, SfzCcTarget::Volume, -144, 48},
    CcOpcodeSpec{"volume_cc", CcOpcodeKind::Depth, SfzCcTarget::Volume, -144, 48},
    CcOpcodeSpec{"gain_oncc", CcOpcodeKind::Depth, SfzCcTarget::Volume, -144, 48},
    CcOpcodeSpec{"gain_cc", CcOpcodeKind::Depth, SfzCcTarget::Volume, -144, 48},
    CcOpcodeSpec{"volume_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Volume, 0, kMaxCurve},
    CcOpcodeSpec{"gain_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Volume, 0, kMaxCurve},
    CcOpcodeSpec{"pan_oncc", CcOpcodeKind::Depth, SfzCcTarget::Pan, -200, 200},
    CcOpcodeSpec{"pan_cc", CcOpcodeKind::Depth, SfzCcTarget::Pan, -200, 200},
    CcOpcodeSpec{"pan_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Pan, 0, kMaxCurve},
    CcOpcodeSpec{"width_oncc", CcOpcodeKind::Depth, SfzCcTarget::Width, -200, 200},
    CcOpcodeSpec{"width_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Width, 0, kMaxCurve},
    CcOpcodeSpec{"cutoff_oncc", CcOpcodeKind::Depth, SfzCcTarget::Cutoff, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"cutoff_cc", CcOpcodeKind::Depth, SfzCcTarget::Cutoff, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"cutoff_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Cutoff, 0, kMaxCurve},
    CcOpcodeSpec{"cutoff2_oncc", CcOpcodeKind::Depth, SfzCcTarget::Cutoff2, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"cutoff2_cc", CcOpcodeKind::Depth, SfzCcTarget::Cutoff2, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"cutoff2_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Cutoff2, 0, kMaxCurve},
    CcOpcodeSpec{"pitch_oncc", CcOpcodeKind::Depth, SfzCcTarget::Pitch, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"pitch_cc", CcOpcodeKind::Depth, SfzCcTarget::Pitch, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"tune_oncc", CcOpcodeKind::Depth, SfzCcTarget::Pitch, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"tune_cc", CcOpcodeKind::Depth, SfzCcTarget::Pitch, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"pitch_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Pitch, 0, kMaxCurve},
    CcOpcodeSpec{"tune_curvecc", CcOpcodeKind::Curve, SfzCcTarget::Pitch, 0, kMaxCurve},
    CcOpcodeSpec{"amplfo_freqcc", CcOpcodeKind::Depth, SfzCcTarget::AmplitudeLfoRate, -100, 100},
    CcOpcodeSpec{"amplfo_freq_oncc", CcOpcodeKind::Depth, SfzCcTarget::AmplitudeLfoRate, -100, 100},
    CcOpcodeSpec{"pitchlfo_freqcc", CcOpcodeKind::Depth, SfzCcTarget::PitchLfoRate, -100, 100},
    CcOpcodeSpec{"pitchlfo_freq_oncc", CcOpcodeKind::Depth, SfzCcTarget::PitchLfoRate, -100, 100},
    CcOpcodeSpec{"fillfo_freqcc", CcOpcodeKind::Depth, SfzCcTarget::FilterLfoRate, -100, 100},
    CcOpcodeSpec{"fillfo_freq_oncc", CcOpcodeKind::Depth, SfzCcTarget::FilterLfoRate, -100, 100},
    CcOpcodeSpec{"amplfo_depthcc", CcOpcodeKind::Depth, SfzCcTarget::AmplitudeLfoDepth, -48, 48},
    CcOpcodeSpec{"amplfo_depth_oncc", CcOpcodeKind::Depth, SfzCcTarget::AmplitudeLfoDepth, -48, 48},
    CcOpcodeSpec{"pitchlfo_depthcc", CcOpcodeKind::Depth, SfzCcTarget::PitchLfoDepth, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"pitchlfo_depth_oncc", CcOpcodeKind::Depth, SfzCcTarget::PitchLfoDepth, -kMaxCents,
                 kMaxCents},
    CcOpcodeSpec{"fillfo_depthcc", CcOpcodeKind::Depth, SfzCcTarget::FilterLfoDepth, -kMaxCents, kMaxCents},
    CcOpcodeSpec{"fillfo_depth_oncc", CcOpcodeKind::Depth, SfzCcTarget::FilterLfoDepth, -kMaxCents,
                 kMaxCents},
    CcOpcodeSpec{"eq1_gaincc", CcOpcodeKind::Depth, SfzCcTarget::Eq1Gain, -96, 24},
    CcOpcodeSpec{"eq1_gain_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq1Gain, -96, 24},
    CcOpcodeSpec{"eq1_freqcc", CcOpcodeKind::Depth, SfzCcTarget::Eq1Frequency, -30000, 30000},
    CcOpcodeSpec{"eq1_freq_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq1Frequency, -30000, 30000},
    CcOpcodeSpec{"eq1_bwcc", CcOpcodeKind::Depth, SfzCcTarget::Eq1Bandwidth, -4, 4},
    CcOpcodeSpec{"eq1_bw_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq1Bandwidth, -4, 4},
    CcOpcodeSpec{"eq2_gaincc", CcOpcodeKind::Depth, SfzCcTarget::Eq2Gain, -96, 24},
    CcOpcodeSpec{"eq2_gain_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq2Gain, -96, 24},
    CcOpcodeSpec{"eq2_freqcc", CcOpcodeKind::Depth, SfzCcTarget::Eq2Frequency, -30000, 30000},
    CcOpcodeSpec{"eq2_freq_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq2Frequency, -30000, 30000},
    CcOpcodeSpec{"eq2_bwcc", CcOpcodeKind::Depth, SfzCcTarget::Eq2Bandwidth, -4, 4},
    CcOpcodeSpec{"eq2_bw_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq2Bandwidth, -4, 4},
    CcOpcodeSpec{"eq3_gaincc", CcOpcodeKind::Depth, SfzCcTarget::Eq3Gain, -96, 24},
    CcOpcodeSpec{"eq3_gain_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq3Gain, -96, 24},
    CcOpcodeSpec{"eq3_freqcc", CcOpcodeKind::Depth, SfzCcTarget::Eq3Frequency, -30000, 30000},
    CcOpcodeSpec{"eq3_freq_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq3Frequency, -30000, 30000},
    CcOpcodeSpec{"eq3_bwcc", CcOpcodeKind::Depth, SfzCcTarget::Eq3Bandwidth, -4, 4},
    CcOpcodeSpec{"eq3_bw_oncc", CcOpcodeKind::Depth, SfzCcTarget::Eq3Bandwidth, -4, 4},
    CcOpcodeSpec{"amplitude_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Amplitude, 0, kMaxSmoothMs},
    CcOpcodeSpec{"volume_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Volume, 0, kMaxSmoothMs},
    CcOpcodeSpec{"gain_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Volume, 0, kMaxSmoothMs},
    CcOpcodeSpec{"pan_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Pan, 0, kMaxSmoothMs},
    CcOpcodeSpec{"width_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Width, 0, kMaxSmoothMs},
    CcOpcodeSpec{"cutoff_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Cutoff, 0, kMaxSmoothMs},
    CcOpcodeSpec{"cutoff2_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Cutoff2, 0, kMaxSmoothMs},
    CcOpcodeSpec{"pitch_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Pitch, 0, kMaxSmoothMs},
    CcOpcodeSpec{"tune_smoothcc", CcOpcodeKind::Smooth, SfzCcTarget::Pitch, 0, kMaxSmoothMs},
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
    WordValue{"first", static_cast<int32_t>(SfzTrigger::First)},
    WordValue{"legato", static_cast<int32_t>(SfzTrigger::Legato)},
};

constexpr std::array kCrossfadeCurves = {
    WordValue{"gain", 0},
    WordValue{"power", 1},
};

constexpr std::array kOffModes = {
    WordValue{"fast", static_cast<int32_t>(SfzOffMode::Fast)},
    WordValue{"normal", static_cast<int32_t>(SfzOffMode::Normal)},
    WordValue{"time", static_cast<int32_t>(SfzOffMode::Time)},
};

constexpr std::array kFilterTypes = {
    WordValue{"lpf_1p", static_cast<int32_t>(SfzFilterType::LowPass1Pole)},
    WordValue{"lpf_2p", static_cast<int32_t>(SfzFilterType::LowPass2Pole)},
    WordValue{"hpf_1p", static_cast<int32_t>(SfzFilterType::HighPass1Pole)},
    WordValue{"hpf_2p", static_cast<int32_t>(SfzFilterType::HighPass2Pole)},
    WordValue{"bpf_2p", static_cast<int32_t>(SfzFilterType::BandPass2Pole)},
    WordValue{"brf_2p", static_cast<int32_t>(SfzFilterType::BandReject2Pole)},
    WordValue{"pkf_2p", static_cast<int32_t>(SfzFilterType::Peaking)},
    WordValue{"lsh", static_cast<int32_t>(SfzFilterType::LowShelf)},
    WordValue{"hsh", static_cast<int32_t>(SfzFilterType::HighShelf)},
};

// Steeper and other kinds of the same families, played with the filter of their family nearest to them.
constexpr std::array kNearFilterTypes = {
    WordValue{"lpf_4p", static_cast<int32_t>(SfzFilterType::LowPass2Pole)},
    WordValue{"lpf_6p", static_cast<int32_t>(SfzFilterType::LowPass2Pole)},
    WordValue{"lpf_2p_sv", static_cast<int32_t>(SfzFilterType::LowPass2Pole)},
    WordValue{"hpf_4p", static_cast<int32_t>(SfzFilterType::HighPass2Pole)},
    WordValue{"hpf_6p", static_cast<int32_t>(SfzFilterType::HighPass2Pole)},
    WordValue{"hpf_2p_sv", static_cast<int32_t>(SfzFilterType::HighPass2Pole)},
    WordValue{"bpf_1p", static_cast<int32_t>(SfzFilterType::BandPass2Pole)},
    WordValue{"bpf_4p", static_cast<int32_t>(SfzFilterType::BandPass2Pole)},
    WordValue{"bpf_6p", static_cast<int32_t>(SfzFilterType::BandPass2Pole)},
    WordValue{"bpf_2p_sv", static_cast<int32_t>(SfzFilterType::BandPass2Pole)},
    WordValue{"brf_1p", static_cast<int32_t>(SfzFilterType::BandReject2Pole)},
    WordValue{"brf_2p_sv", static_cast<int32_t>(SfzFilterType::BandReject2Pole)},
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

SfzEnvelopeTimes SfzEnvelopeSettings::At(int32_t noteVelocity, const uint8_t* controllerValues,
                                         const SfzCurveSet* curves) const
{
    constexpr std::array kStages = {&SfzEnvelopeTimes::delay,   &SfzEnvelopeTimes::attack,
                                    &SfzEnvelopeTimes::hold,    &SfzEnvelopeTimes::decay,
                                    &SfzEnvelopeTimes::sustain, &SfzEnvelopeTimes::release};
    const double share = std::clamp(noteVelocity, 0, 127) / 127.0;
    SfzEnvelopeTimes result = times;
    for (double SfzEnvelopeTimes::*stage : kStages)
        result.*stage += velocity.*stage * share;
    if (controllerValues != nullptr)
        for (const SfzEnvelopeCcModulation& modulation : controllers)
        {
            const uint8_t value = controllerValues[static_cast<size_t>(modulation.controller)];
            result.*modulation.stage +=
                modulation.amount *
                (curves != nullptr ? curves->Value(modulation.curve, value) : value / 127.0);
        }
    for (double SfzEnvelopeTimes::*stage : kStages)
        result.*stage =
            std::clamp(result.*stage, 0.0, stage == &SfzEnvelopeTimes::sustain ? 100.0 : kMaxSeconds);
    return result;
}

double SfzCrossfade::Gain(int32_t value, bool power) const
{
    double share = 1.0;
    if (value < inHi) share = value <= inLo ? 0.0 : double(value - inLo) / double(inHi - inLo);
    if (value > outLo) share *= value >= outHi ? 0.0 : double(outHi - value) / double(outHi - outLo);
    return power ? std::sqrt(share) : share;
}

bool ParseSfzNumber(std::string_view text, double* out)
{
    return ParseNumber(text, out);
}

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

namespace
{

SfzOpcodeResult Refused(std::string* error, const std::string& why)
{
    if (error != nullptr) *error = why;
    return SfzOpcodeResult::Invalid;
}

// A number of the opcode within min … max.
SfzOpcodeResult ReadRanged(std::string_view name, std::string_view value, double min, double max,
                           double* number, std::string* error)
{
    if (!ParseNumber(value, number))
        return Refused(error, "value " + Shown(value) + " of " + std::string(name) + " is not a number");
    if (*number < min || *number > max)
    {
        char range[96];
        const locale_free::NumericScope numbers; // a dot as the decimal mark
        std::snprintf(range, sizeof(range), "%.10g to %.10g", min, max);
        return Refused(error, "value " + Shown(value) + " of " + std::string(name) + " is out of range (" +
                                  range + ")");
    }
    return SfzOpcodeResult::Applied;
}

// The modulation of target by controller, made on first use so that a depth and a curve given apart (in any
// order, at any level) end up in one.
SfzCcModulation& ModulationOf(SfzRegion& region, SfzCcTarget target, int32_t controller)
{
    for (SfzCcModulation& modulation : region.ccModulations)
        if (modulation.target == target && modulation.controller == controller) return modulation;
    region.ccModulations.push_back({target, controller, 0.0, 0, 0.0, false});
    return region.ccModulations.back();
}

SfzCrossfade& CrossfadeOf(SfzRegion& region, int32_t controller)
{
    for (SfzCcCrossfade& crossfade : region.ccCrossfades)
        if (crossfade.controller == controller) return crossfade.fade;
    region.ccCrossfades.push_back({controller, SfzCrossfade{}});
    return region.ccCrossfades.back().fade;
}

SfzCcRange& RangeIn(std::vector<SfzCcRange>& ranges, int32_t controller)
{
    for (SfzCcRange& range : ranges)
        if (range.controller == controller) return range;
    ranges.push_back({controller, 0, 127});
    return ranges.back();
}

SfzCcRange& RangeOf(SfzRegion& region, int32_t controller)
{
    return RangeIn(region.ccRanges, controller);
}

// A number of at most three digits (a controller, a velocity) no greater than max.
std::optional<int32_t> SmallIndex(std::string_view digits, int32_t max)
{
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    int32_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    if (value > max) return std::nullopt;
    return value;
}

// An envelope's stage (fileg_attack), what velocity adds to it (fileg_vel2attack) or what a controller adds
// to it (fileg_attack_oncc74, fileg_attackcc74). Nothing when the name is none of these.
std::optional<SfzOpcodeResult> ApplyEnvelopeOpcode(SfzRegion& region, std::string_view name,
                                                   std::string_view value, std::string* error)
{
    double number = 0;
    for (const EnvelopeSpec& envelope : kEnvelopes)
    {
        if (!name.starts_with(envelope.prefix)) continue;
        SfzEnvelopeSettings& settings = region.*envelope.settings;
        const std::string_view rest = name.substr(envelope.prefix.size());
        for (const EnvelopeStageSpec& stage : kEnvelopeStages)
        {
            if (rest == stage.stage)
            {
                const SfzOpcodeResult read =
                    ReadRanged(name, value, stage.byVelocity ? -stage.max : 0, stage.max, &number, error);
                SfzEnvelopeTimes& target = stage.byVelocity ? settings.velocity : settings.times;
                if (read == SfzOpcodeResult::Applied) target.*stage.field = number;
                return read;
            }
            if (stage.byVelocity || !rest.starts_with(stage.stage)) continue;
            std::string_view controllerText = rest.substr(stage.stage.size());
            const bool curve = controllerText.starts_with("_curvecc");
            if (curve)
                controllerText.remove_prefix(8);
            else if (controllerText.starts_with("_oncc"))
                controllerText.remove_prefix(5);
            else if (controllerText.starts_with("cc"))
                controllerText.remove_prefix(2);
            else
                continue;
            const std::optional<int32_t> controller = SmallIndex(controllerText, 127);
            if (!controller) return SfzOpcodeResult::Unknown;
            const SfzOpcodeResult read = curve
                                             ? ReadRanged(name, value, 0, kMaxCurve, &number, error)
                                             : ReadRanged(name, value, -stage.max, stage.max, &number, error);
            if (read != SfzOpcodeResult::Applied) return read;
            std::vector<SfzEnvelopeCcModulation>& list = settings.controllers;
            auto known = std::find_if(list.begin(), list.end(),
                                      [&](const SfzEnvelopeCcModulation& modulation) {
                                          return modulation.stage == stage.field &&
                                                 modulation.controller == *controller;
                                      });
            if (known == list.end())
            {
                list.push_back({stage.field, *controller, 0.0, 0});
                known = list.end() - 1;
            }
            if (curve)
                known->curve = static_cast<int32_t>(std::round(number));
            else
                known->amount = number;
            return read;
        }
    }
    return std::nullopt;
}

// An LFO's setting (pitchlfo_depth). Nothing when the name is none.
std::optional<SfzOpcodeResult> ApplyLfoOpcode(SfzRegion& region, std::string_view name,
                                              std::string_view value, std::string* error)
{
    double number = 0;
    for (const LfoSpec& lfo : kLfos)
    {
        if (!name.starts_with(lfo.prefix)) continue;
        for (const LfoSettingSpec& setting : kLfoSettings)
            if (name.substr(lfo.prefix.size()) == setting.setting)
            {
                const double min = setting.max > 0 ? setting.min : -lfo.maxDepth;
                const double max = setting.max > 0 ? setting.max : lfo.maxDepth;
                const SfzOpcodeResult read = ReadRanged(name, value, min, max, &number, error);
                if (read == SfzOpcodeResult::Applied) (region.*lfo.lfo).*setting.field = number;
                return read;
            }
    }
    return std::nullopt;
}

// A point of the velocity curve (amp_velcurve_100=0.8). Nothing when the name is none.
std::optional<SfzOpcodeResult> ApplyVelocityCurveOpcode(SfzRegion& region, std::string_view name,
                                                        std::string_view value, std::string* error)
{
    constexpr std::string_view kVelocityCurve = "amp_velcurve_";
    if (!name.starts_with(kVelocityCurve)) return std::nullopt;
    const std::optional<int32_t> velocity = SmallIndex(name.substr(kVelocityCurve.size()), 127);
    if (!velocity) return SfzOpcodeResult::Unknown;
    double number = 0;
    const SfzOpcodeResult read = ReadRanged(name, value, 0, 1, &number, error);
    if (read != SfzOpcodeResult::Applied) return read;
    auto known =
        std::find_if(region.ampVelcurve.begin(), region.ampVelcurve.end(),
                     [&](const SfzRegion::VelocityPoint& point) { return point.velocity == *velocity; });
    if (known != region.ampVelcurve.end())
        known->level = number;
    else
        region.ampVelcurve.push_back({*velocity, number});
    return read;
}

// The opcodes that end in a controller number (cutoff_oncc74, locc1, xfin_hicc1).
SfzOpcodeResult ApplyControllerOpcode(SfzRegion& region, std::string_view name, std::string_view value,
                                      std::string* error)
{
    // The aftertouch forms name their source in words (cutoff_chanaft, amplfo_depthpolyaft) and otherwise
    // stand for the controller forms of the same stem (cutoff_cc, amplfo_depthcc).
    std::string afterStem;
    std::optional<int32_t> number;
    std::string_view stem;
    for (const auto& [word, source] : {std::pair{std::string_view("chanaft"), kSfzChannelAftertouchSource},
                                       std::pair{std::string_view("polyaft"), kSfzPolyAftertouchSource}})
        if (name.ends_with(word))
        {
            afterStem = std::string(name.substr(0, name.size() - word.size())) + "cc";
            stem = afterStem;
            number = source;
        }
    if (!number)
    {
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
            --digits;
        stem = name.substr(0, digits);
        // Past 127 only the sources a voice follows (bend, aftertouch); the other extended ones are left out
        // like any opcode not known.
        number = SmallIndex(name.substr(digits), kSfzSources - 1);
    }
    if (!number || !IsSfzSource(*number)) return SfzOpcodeResult::Unknown;
    const int32_t controller = *number;
    // pitch_stepcc1=300: the controller's effect on the setting moves in steps of that size.
    constexpr std::string_view kStep = "_stepcc";
    if (stem.ends_with(kStep))
    {
        const std::string depthStem = std::string(stem.substr(0, stem.size() - kStep.size())) + "_oncc";
        for (const CcOpcodeSpec& spec : kCcOpcodes)
        {
            if (spec.kind != CcOpcodeKind::Depth || spec.stem != depthStem) continue;
            double amount = 0;
            const SfzOpcodeResult read =
                ReadRanged(name, value, 0, std::max(-spec.min, spec.max), &amount, error);
            if (read == SfzOpcodeResult::Applied) ModulationOf(region, spec.target, controller).step = amount;
            return read;
        }
        return SfzOpcodeResult::Unknown;
    }
    for (const CcOpcodeSpec& spec : kCcOpcodes)
    {
        if (spec.stem != stem) continue;
        const bool modulation = spec.kind == CcOpcodeKind::Depth || spec.kind == CcOpcodeKind::Curve ||
                                spec.kind == CcOpcodeKind::Smooth;
        if (controller > 127 && !modulation) return SfzOpcodeResult::Unknown;
        double amount = 0;
        const SfzOpcodeResult read = ReadRanged(name, value, spec.min, spec.max, &amount, error);
        if (read != SfzOpcodeResult::Applied) return read;
        const auto whole = static_cast<int32_t>(std::round(amount));
        switch (spec.kind)
        {
        case CcOpcodeKind::Depth:
        {
            SfzCcModulation& modulation = ModulationOf(region, spec.target, controller);
            modulation.depth = amount;
            modulation.depthSet = true;
            break;
        }
        case CcOpcodeKind::Curve:
            ModulationOf(region, spec.target, controller).curve = whole;
            break;
        case CcOpcodeKind::Smooth:
            ModulationOf(region, spec.target, controller).smooth = amount;
            break;
        case CcOpcodeKind::Lo:
            RangeOf(region, controller).lo = whole;
            break;
        case CcOpcodeKind::Hi:
            RangeOf(region, controller).hi = whole;
            break;
        case CcOpcodeKind::FadeInLo:
            CrossfadeOf(region, controller).inLo = whole;
            break;
        case CcOpcodeKind::FadeInHi:
            CrossfadeOf(region, controller).inHi = whole;
            break;
        case CcOpcodeKind::FadeOutLo:
            CrossfadeOf(region, controller).outLo = whole;
            break;
        case CcOpcodeKind::FadeOutHi:
            CrossfadeOf(region, controller).outHi = whole;
            break;
        case CcOpcodeKind::TriggerLo:
            RangeIn(region.ccTriggers, controller).lo = whole;
            break;
        case CcOpcodeKind::TriggerHi:
            RangeIn(region.ccTriggers, controller).hi = whole;
            break;
        }
        return read;
    }
    return SfzOpcodeResult::Unknown;
}

struct EqSettingSpec
{
    std::string_view setting;
    double SfzEqBand::*field;
    double min;
    double max;
};

constexpr std::array kEqSettings = {
    EqSettingSpec{"freq", &SfzEqBand::frequency, 0, 30000},
    EqSettingSpec{"bw", &SfzEqBand::bandwidth, 0.001, 4},
    EqSettingSpec{"gain", &SfzEqBand::gain, -96, 24},
    EqSettingSpec{"vel2gain", &SfzEqBand::velocityGain, -96, 24},
    EqSettingSpec{"vel2freq", &SfzEqBand::velocityFrequency, -30000, 30000},
};

// A setting of an equaliser band (eq2_gain). Nothing when the name is none.
std::optional<SfzOpcodeResult> ApplyEqOpcode(SfzRegion& region, std::string_view name, std::string_view value,
                                             std::string* error)
{
    if (name.size() < 5 || !name.starts_with("eq") || name[3] != '_' || name[2] < '1' ||
        name[2] > static_cast<char>('0' + kSfzEqBands))
        return std::nullopt;
    SfzEqBand& band = region.eq[static_cast<size_t>(name[2] - '1')];
    for (const EqSettingSpec& setting : kEqSettings)
        if (name.substr(4) == setting.setting)
        {
            double number = 0;
            const SfzOpcodeResult read = ReadRanged(name, value, setting.min, setting.max, &number, error);
            if (read == SfzOpcodeResult::Applied) band.*setting.field = number;
            return read;
        }
    return std::nullopt;
}

// The opcodes whose names follow a pattern rather than standing in the table.
SfzOpcodeResult ApplyPatternedOpcode(SfzRegion& region, std::string_view name, std::string_view value,
                                     std::string* error)
{
    if (const auto result = ApplySfzFlexOpcode(region, name, value, error)) return *result;
    if (const auto result = ApplyEnvelopeOpcode(region, name, value, error)) return *result;
    if (const auto result = ApplyLfoOpcode(region, name, value, error)) return *result;
    if (const auto result = ApplyVelocityCurveOpcode(region, name, value, error)) return *result;
    if (const auto result = ApplyEqOpcode(region, name, value, error)) return *result;
    return ApplyControllerOpcode(region, name, value, error);
}

} // namespace

SfzOpcodeResult ReadSfzNumberInRange(std::string_view name, std::string_view value, double min, double max,
                                     double* number, std::string* error)
{
    return ReadRanged(name, value, min, max, number, error);
}

SfzOpcodeResult ApplySfzOpcode(SfzRegion& region, std::string_view name, std::string_view value,
                               std::string* error, bool inGroup)
{
    const OpcodeSpec* spec = nullptr;
    for (const OpcodeSpec& candidate : kOpcodes)
        if (candidate.name == name) spec = &candidate;
    if (spec == nullptr) return ApplyPatternedOpcode(region, name, value, error);

    auto fail = [&](const std::string& why) { return Refused(error, why); };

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
    {
        const SfzOpcodeResult read = ReadRanged(name, value, spec->min, spec->max, &number, error);
        if (read != SfzOpcodeResult::Applied) return read;
        if (spec->kind == OpcodeKind::Integer) number = std::round(number);
        break;
    }
    case OpcodeKind::Word:
    {
        if (spec->id == OpcodeId::FilType || spec->id == OpcodeId::Fil2Type)
        {
            SfzFilterType& type = (spec->id == OpcodeId::FilType ? region.filter : region.filter2).type;
            if (LookUpWord(value, kFilterTypes, &word))
            {
                type = static_cast<SfzFilterType>(word);
                return SfzOpcodeResult::Applied;
            }
            if (error != nullptr) *error = "filter type " + Shown(value) + " is not built";
            if (LookUpWord(value, kNearFilterTypes, &word))
            {
                type = static_cast<SfzFilterType>(word);
                if (error != nullptr) *error += "; the region plays through the nearest of its kind";
            }
            else
            {
                type = SfzFilterType::None;
                if (error != nullptr) *error += "; the region plays unfiltered";
            }
            return SfzOpcodeResult::Substituted;
        }
        bool known = false;
        if (spec->id == OpcodeId::LoopMode)
            known = LookUpWord(value, kLoopModes, &word);
        else if (spec->id == OpcodeId::OffMode)
            known = LookUpWord(value, kOffModes, &word);
        else if (spec->id == OpcodeId::XfKeycurve || spec->id == OpcodeId::XfVelcurve ||
                 spec->id == OpcodeId::XfCccurve)
            known = LookUpWord(value, kCrossfadeCurves, &word);
        else
            known = LookUpWord(value, kTriggers, &word);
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
    case OpcodeId::Width:
        region.width = number;
        break;
    case OpcodeId::Effect1:
    case OpcodeId::Effect2:
    case OpcodeId::Effect3:
    case OpcodeId::Effect4:
        region.effectSends[static_cast<size_t>(spec->id) - static_cast<size_t>(OpcodeId::Effect1)] =
            static_cast<float>(number / 100.0);
        break;
    case OpcodeId::AmpVeltrack:
        region.ampVeltrack = number;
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
    case OpcodeId::End:
        region.end = frame;
        break;
    case OpcodeId::Delay:
        region.delay = number;
        break;
    case OpcodeId::AmpRandom:
        region.ampRandom = number;
        break;
    case OpcodeId::XfinLokey:
        region.keyCrossfade.inLo = whole;
        break;
    case OpcodeId::XfinHikey:
        region.keyCrossfade.inHi = whole;
        break;
    case OpcodeId::XfoutLokey:
        region.keyCrossfade.outLo = whole;
        break;
    case OpcodeId::XfoutHikey:
        region.keyCrossfade.outHi = whole;
        break;
    case OpcodeId::XfinLovel:
        region.velocityCrossfade.inLo = whole;
        break;
    case OpcodeId::XfinHivel:
        region.velocityCrossfade.inHi = whole;
        break;
    case OpcodeId::XfoutLovel:
        region.velocityCrossfade.outLo = whole;
        break;
    case OpcodeId::XfoutHivel:
        region.velocityCrossfade.outHi = whole;
        break;
    case OpcodeId::XfKeycurve:
        region.keyCrossfadePower = word == 1;
        break;
    case OpcodeId::XfVelcurve:
        region.velocityCrossfadePower = word == 1;
        break;
    case OpcodeId::XfCccurve:
        region.ccCrossfadePower = word == 1;
        break;
    case OpcodeId::PitchRandom:
        region.pitchRandom = number;
        break;
    case OpcodeId::FilRandom:
        region.filRandom = number;
        break;
    case OpcodeId::DelayRandom:
        region.delayRandom = number;
        break;
    case OpcodeId::OffsetRandom:
        region.offsetRandom = frame;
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
    case OpcodeId::BendSmooth:
        region.bendSmooth = number;
        break;
    case OpcodeId::BendStep:
        region.bendStepUp = whole;
        region.bendStepDown = whole;
        break;
    case OpcodeId::BendStepUp:
        region.bendStepUp = whole;
        break;
    case OpcodeId::BendStepDown:
        region.bendStepDown = whole;
        break;
    case OpcodeId::Group:
        region.group = frame;
        break;
    case OpcodeId::OffBy:
        region.offBy = frame;
        break;
    case OpcodeId::OffMode:
        region.offMode = static_cast<SfzOffMode>(word);
        break;
    case OpcodeId::OffTime:
        region.offTime = number;
        break;
    case OpcodeId::Polyphony:
        (inGroup ? region.groupPolyphony : region.polyphony) = whole;
        break;
    case OpcodeId::NotePolyphony:
        region.notePolyphony = whole;
        break;
    case OpcodeId::FilType: // handled with the words above
    case OpcodeId::Fil2Type:
        break;
    case OpcodeId::Cutoff:
    case OpcodeId::Cutoff2:
    {
        SfzFilterSettings& filter = spec->id == OpcodeId::Cutoff ? region.filter : region.filter2;
        filter.cutoff = number;
        filter.cutoffSet = true;
        break;
    }
    case OpcodeId::Resonance:
        region.filter.resonance = number;
        break;
    case OpcodeId::Resonance2:
        region.filter2.resonance = number;
        break;
    case OpcodeId::FilKeytrack:
        region.filter.keytrack = number;
        break;
    case OpcodeId::Fil2Keytrack:
        region.filter2.keytrack = number;
        break;
    case OpcodeId::FilKeycenter:
        region.filter.keycenter = whole;
        break;
    case OpcodeId::Fil2Keycenter:
        region.filter2.keycenter = whole;
        break;
    case OpcodeId::FilVeltrack:
        region.filter.veltrack = number;
        break;
    case OpcodeId::Fil2Veltrack:
        region.filter2.veltrack = number;
        break;
    case OpcodeId::FilGain:
        region.filter.gain = number;
        break;
    case OpcodeId::Fil2Gain:
        region.filter2.gain = number;
        break;
    case OpcodeId::FilegDepth:
        region.filegDepth = number;
        break;
    case OpcodeId::PitchegDepth:
        region.pitchegDepth = number;
        break;
    case OpcodeId::FilegVel2Depth:
        region.filegVel2Depth = number;
        break;
    case OpcodeId::PitchegVel2Depth:
        region.pitchegVel2Depth = number;
        break;
    case OpcodeId::AmpKeytrack:
        region.ampKeytrack = number;
        break;
    case OpcodeId::AmpKeycenter:
        region.ampKeycenter = whole;
        break;
    case OpcodeId::SwLokey:
        region.swLokey = whole;
        break;
    case OpcodeId::SwHikey:
        region.swHikey = whole;
        break;
    case OpcodeId::SwLast:
        region.swLast = whole;
        break;
    case OpcodeId::SwDefault:
        region.swDefault = whole;
        break;
    case OpcodeId::SwDown:
        region.swDown = whole;
        break;
    case OpcodeId::SwUp:
        region.swUp = whole;
        break;
    case OpcodeId::SwPrevious:
        region.swPrevious = whole;
        break;
    }
    return SfzOpcodeResult::Applied;
}
