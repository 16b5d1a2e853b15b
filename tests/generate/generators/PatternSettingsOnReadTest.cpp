// The settings the piano chord pattern and strum pattern panels edit in codings of their own, and the two
// ends of a range slider, read from a phrase chunk as values those controls can set, and played as such;
// values the controls can set read back exactly, so such a phrase writes back byte for byte.
#include "../PitchGeneratorFixture.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseDef.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pattern_settings_on_read_test
{
namespace
{
using namespace pitch_generator_test;
using Bytes = std::vector<uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr const char* kPiano = "Piano Chord Pattern Generator";
constexpr const char* kStrum = "Strum Pattern Generator";
constexpr uint32_t kEmptiedFirstStep = 1u << 30;

Bytes BytesOf(const PhraseDef& def)
{
    PBuffer out;
    def.Flatten(&out);
    return {out.Data(), out.Data() + out.Length()};
}

// The phrase as the phrase chunk's reader gives it back, in a phrase of its own.
std::unique_ptr<PhraseInstance> Read(PhraseInstance& phrase)
{
    const Bytes bytes = BytesOf(phrase.definition);
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    PhraseDef def;
    EXPECT_EQ(def.Unflatten(&in), 0);
    auto back = std::make_unique<PhraseInstance>(&def);
    back->SetLengthOnly(phrase.GetLength());
    return back;
}

struct Heard
{
    std::vector<int> starts, lengths, levels, pitches;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& heard, std::ostream* out)
{
    *out << heard.starts.size() << " notes:";
    for (size_t i = 0; i < heard.starts.size() && i < 12; ++i)
        *out << " " << heard.starts[i] << "/" << heard.lengths[i] << "/" << heard.levels[i] << "/"
             << heard.pitches[i];
}

Heard Hear(const PhraseNoteList& notes)
{
    return {Starts(notes), Lengths(notes), Levels(notes), Pitches(notes)};
}

void ExpectMIDINotes(const PhraseNoteList& notes, const std::string& what)
{
    for (const PhraseNoteEvent& note : notes.events)
    {
        const bool silent = note.note_rendered == PhraseNoteEvent::kSilentPitch &&
                            (note.flags & PhraseNoteEvent::kNonExistent) != 0;
        EXPECT_TRUE(silent || (note.note_rendered >= 0 && note.note_rendered <= 127))
            << what << ": pitch " << note.note_rendered;
        EXPECT_GE(note.level, -3) << what << ": neither a velocity nor an accent";
        EXPECT_GE(note.length, 0) << what;
    }
}

// One stored value and the value the read gives.
struct Setting
{
    const char* key;
    float stored;
    float expected;
};

// One strum step as stored (the string delay in its value) and as read.
struct Step
{
    const char* what;
    uint32_t word;
    uint8_t shape;
    float delay;
    uint32_t wordRead;
    uint8_t shapeRead;
    float delayRead;
};

PhraseNoteList FourQuarters()
{
    return RhythmOf({{0, 256}, {256, 256}, {512, 256}, {768, 256}}, 1024);
}

class PatternSettingsOnRead : public PitchGeneratorFixture
{
protected:
    // A phrase whose random states are set, so two of them draw alike.
    std::unique_ptr<PhraseInstance> Seeded(const char* generator,
                                           const PhraseNoteList& rhythm = FixedRhythm())
    {
        auto phrase = Phrase(generator, rhythm);
        uint64_t n = 11;
        for (PhraseParameter& parameter : Generator(*phrase).parameters)
            parameter.random_state = SeedNumber(n++);
        return phrase;
    }

    static float Value(PhraseInstance& phrase, const char* key)
    {
        PhraseController& generator = Generator(phrase);
        const PhraseParameter* parameter = generator.ParameterAt(generator.FindParameter(key));
        EXPECT_NE(parameter, nullptr) << key;
        return parameter != nullptr ? parameter->value : kNaN;
    }

    // For every setting: the value read, and what the read phrase plays against the same phrase given the
    // expected value directly.
    void ExpectReadAndPlayed(const char* generator, const Setting* begin, const Setting* end)
    {
        for (const Setting* c = begin; c != end; ++c)
        {
            const std::string what = std::string(c->key) + " " + std::to_string(c->stored);
            auto hostile = Seeded(generator);
            Generator(*hostile).SetParamValueByKey(c->key, c->stored);
            std::unique_ptr<PhraseInstance> read = Read(*hostile);
            const float got = Value(*read, c->key);
            EXPECT_EQ(got, c->expected) << what;
            EXPECT_FALSE(std::signbit(got) && got == 0.0f) << what << ": minus zero";

            auto meant = Seeded(generator);
            Generator(*meant).SetParamValueByKey(c->key, c->expected);
            const PhraseNoteList played = Render(*read, CMajorSong());
            ExpectMIDINotes(played, what);
            EXPECT_EQ(Hear(played), Hear(Render(*meant, CMajorSong()))) << what;
        }
    }

    static void ExpectSameSettings(const PhraseController& got, const PhraseController& stored,
                                   const std::string& what)
    {
        ASSERT_EQ(got.CountParameters(), stored.CountParameters()) << what;
        for (int32_t i = 0; i < stored.CountParameters(); ++i)
        {
            const PhraseParameter& a = *got.ParameterAt(i);
            const PhraseParameter& b = *stored.ParameterAt(i);
            const std::string which = what + " " + b.key.String();
            EXPECT_EQ(a.value, b.value) << which;
            EXPECT_EQ(a.value2, b.value2) << which;
            EXPECT_EQ(a.value3, b.value3) << which;
            ASSERT_EQ(a.curve.CountPoints(), b.curve.CountPoints()) << which;
            for (int p = 0; p < b.curve.CountPoints(); ++p)
            {
                EXPECT_EQ(a.curve.PointAt(p).tick, b.curve.PointAt(p).tick) << which;
                EXPECT_EQ(a.curve.PointAt(p).shape, b.curve.PointAt(p).shape) << which;
                EXPECT_EQ(a.curve.PointAt(p).value, b.curve.PointAt(p).value) << which;
            }
        }
    }

    static MIDICCCurve& Steps(PhraseInstance& phrase) { return Generator(phrase).ParameterAt(0)->curve; }

    static void AddStep(PhraseInstance& phrase, uint32_t word, uint8_t shape, float delay)
    {
        MIDICCPoint point;
        point.tick = static_cast<int32_t>(word);
        point.shape = shape;
        point.value = delay;
        Steps(phrase).AppendPoint(point);
    }
};
} // namespace

TEST_F(PatternSettingsOnRead, PianoSettingsReadAsThePanelSetsThemAndPlayAsSuch)
{
    const Setting cases[] = {
        // The hands word: the two hand bits, and bit 0 of a pattern never shown (both hands).
        {"pianopattern", kNaN, 0},
        {"pianopattern", -1, 0},
        {"pianopattern", 1e30f, 0},
        {"pianopattern", 511, 385},
        {"pianopattern", 384.5f, 384},
        {"pianopattern", 128, 128},
        {"position", kNaN, 0},
        {"position", 7, 3},
        {"position", -2, 0},
        {"position", 2.5f, 2},
        // A mode the generator does not know plays rhythmic chords.
        {"mode", kNaN, 0},
        {"mode", 30, 0},
        {"mode", -1, 0},
        {"mode", 1e9f, 0},
        {"mode", 12.75f, 12},
        // Placements: none, with the root, 3rd or 5th, or every Nth event up to the slider's 16.
        {"7th", kNaN, 0},
        {"7th", 1000, 16},
        {"7th", kInf, 16},
        {"9th", -4, 0},
        {"11th", -2.5f, -2},
        {"13th", -0.5f, 0},
        {"13th", -12, 0},
        {"9thdrop", kNaN, 0},
        {"9thdrop", 5, 1},
        {"rootless", -3, 1},
        // Bass: the placements and the figures, no code between.
        {"bass", kNaN, 0},
        {"bass", -9, 0},
        {"bass", -4, -4},
        {"bass", -5, 0},
        {"bass", -28, 0},
        {"bass", -1e30f, 0},
        {"bass", 17, 16},
        {"bass", -27.5f, -27},
        // The velocity slider stops at 1.
        {"bassvelo", 0, 0},
        {"bassvelo", -50, 0},
        {"bassvelo", 200, 127},
        {"bassvelo", kNaN, 1},
        // Not on the panel, not read: kept as stored.
        {"humanstart", 5, 5},
    };
    ExpectReadAndPlayed(kPiano, std::begin(cases), std::end(cases));
}

TEST_F(PatternSettingsOnRead, StrumSettingsReadAsThePanelSetsThemAndPlayAsSuch)
{
    const Setting cases[] = {
        {"strongpluckvelo", 300, 127},
        {"medpluckvelo", -5, 0},
        {"softpluckvelo", kNaN, 0},
        {"softpluckvelo", 99.9f, 99},
        {"muteks", 128, 127},
        {"muteks", -1e30f, 0},
        {"nonmuteks", kInf, 127},
        {"usesoftstrumasmute", 2, 1},
        {"usenonmutedks", kNaN, 0},
        {"useautomute", -1, 1},
        {"automute", 0, 1},
        {"automute", 9, 8},
        {"automute", kNaN, 1},
        {"automute", 3.5f, 3},
        // Written by every run with its event count.
        {"lastusedstrm", kNaN, 0},
        {"lastusedstrm", -3, 0},
        {"lastusedstrm", 1e30f, 16777216},
    };
    ExpectReadAndPlayed(kStrum, std::begin(cases), std::end(cases));
}

TEST_F(PatternSettingsOnRead, StrumStepsReadAsTheGridSetsThem)
{
    const uint32_t six = 0x6318C63; // all six strings, normal strums
    const Step cases[] = {
        {"actions past hard ring, their randomisation kept", six | 0x1F | (0x1Fu << 25), 1, 3,
         (six & ~0x3E000007u) | 0x18 | (0x18u << 25), 1, 3},
        {"the bits above the cells stay", six | 0xC0000000u, 2, 3, six | 0xC0000000u, 2, 3},
        {"no direction plays and reads as down", six, 0, 3, six, 1, 3},
        {"flag bits no button sets are dropped", six, 0xFF, 3, six, 0x1F, 3},
        {"delay past the options' 32", six, 3, 40, six, 3, 32},
        {"NaN delay", six, 1, kNaN, six, 1, 0},
        {"negative delay", six, 1, -3, six, 1, 0},
        {"fractional delay", six, 1, 2.5f, six, 1, 2},
    };
    for (const Step& c : cases)
    {
        auto hostile = Seeded(kStrum, FourQuarters());
        AddStep(*hostile, six, 1, 3);
        AddStep(*hostile, c.word, c.shape, c.delay);
        auto meant = Seeded(kStrum, FourQuarters());
        AddStep(*meant, six, 1, 3);
        AddStep(*meant, c.wordRead, c.shapeRead, c.delayRead);

        std::unique_ptr<PhraseInstance> read = Read(*hostile);
        ASSERT_EQ(Steps(*read).CountPoints(), 2) << c.what;
        const MIDICCPoint& step = Steps(*read).PointAt(1);
        EXPECT_EQ(static_cast<uint32_t>(step.tick), c.wordRead) << c.what;
        EXPECT_EQ(step.shape, c.shapeRead) << c.what;
        EXPECT_EQ(step.value, c.delayRead) << c.what;
        const PhraseNoteList played = Render(*read, CMajorSong());
        ExpectMIDINotes(played, c.what);
        EXPECT_EQ(Hear(played), Hear(Render(*meant, CMajorSong()))) << c.what;
    }

    // A first step left with no string is marked as emptied, so the generator keeps the pattern rather than
    // drawing a new one over it.
    auto hostile = Seeded(kStrum, FourQuarters());
    AddStep(*hostile, 0x7, 1, 3);
    AddStep(*hostile, six, 1, 3);
    std::unique_ptr<PhraseInstance> read = Read(*hostile);
    ASSERT_EQ(Steps(*read).CountPoints(), 2);
    EXPECT_EQ(static_cast<uint32_t>(Steps(*read).PointAt(0).tick), kEmptiedFirstStep);
    Render(*read, CMajorSong());
    ASSERT_EQ(Steps(*read).CountPoints(), 4);
    EXPECT_EQ(static_cast<uint32_t>(Steps(*read).PointAt(0).tick), kEmptiedFirstStep);
    EXPECT_EQ(static_cast<uint32_t>(Steps(*read).PointAt(1).tick), six);
}

TEST_F(PatternSettingsOnRead, RangeEndsReadWithinTheSliderAndInOrder)
{
    struct Case
    {
        const char* generator;
        const char* key;
        float low, high, gap;
        float lowRead, highRead, gapRead;
    };
    const Case cases[] = {
        // Note Range 0..127 with a gap of 1; crossed ends meet as a drag of the low knob leaves them.
        {"Random Note Generator", "noterange", kNaN, kNaN, 1, 0, 0, 1},
        {"Random Note Generator", "noterange", 60, 40, 1, 60, 61, 1},
        {"Random Note Generator", "noterange", 200, -5, 1, 126, 127, 1},
        {"Random Note Generator", "velocity", -kInf, kInf, 1, 0, 127, 1},
        {"Random Note Generator", "velocity", 90, 90, kNaN, 90, 90, 0},
        // Note Range 12..96 with a gap of 6.
        {"Melody Generator", "noterange", 50, 20, 6, 50, 56, 6},
        {"Melody Generator", "noterange", 95, 90, 6, 90, 96, 6},
        {"Melody Generator", "noterange", 0, 500, 6, 12, 96, 6},
        {"Melody Generator", "noterange", 30, 70, 1000, 30, 70, 84},
        {"Melody Generator", "noterange", 30, 70, -2, 30, 70, 0},
        {"Melody Generator", "noterange", 70, 30, kNaN, 70, 70, 0},
        // Ends in order stay, even nearer than the gap.
        {"Melody Generator", "noterange", 40, 42.5f, 6, 40, 42.5f, 6},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.generator) + " " + c.key + " " + std::to_string(c.low) + ".." +
                                 std::to_string(c.high) + " gap " + std::to_string(c.gap);
        auto hostile = Seeded(c.generator);
        PhraseController& generator = Generator(*hostile);
        PhraseParameter* range = generator.ParameterAt(generator.FindParameter(c.key));
        ASSERT_NE(range, nullptr) << what;
        range->value = c.low;
        range->value2 = c.high;
        range->value3 = c.gap;
        std::unique_ptr<PhraseInstance> read = Read(*hostile);
        const PhraseParameter* got = Generator(*read).ParameterAt(generator.FindParameter(c.key));
        ASSERT_NE(got, nullptr) << what;
        EXPECT_EQ(got->value, c.lowRead) << what;
        EXPECT_EQ(got->value2, c.highRead) << what;
        EXPECT_EQ(got->value3, c.gapRead) << what;

        const PhraseNoteList played = Render(*read, CMajorSong());
        ExpectMIDINotes(played, what);
        // The random note lies in its range; the melody generators may leave theirs for a chord's note.
        if (std::string_view(c.generator) != "Random Note Generator" ||
            std::string_view(c.key) != "noterange")
            continue;
        for (const PhraseNoteEvent& note : played.events)
            if (note.note_rendered != PhraseNoteEvent::kSilentPitch)
            {
                EXPECT_GE(note.note_rendered, static_cast<int>(c.lowRead)) << what;
                EXPECT_LE(note.note_rendered, static_cast<int>(std::ceil(c.highRead))) << what;
            }
    }
}

TEST_F(PatternSettingsOnRead, SettingsThePanelsCanSetWriteBackByteForByte)
{
    using Held = std::pair<const char*, float>;
    auto piano = Seeded(kPiano);
    // The N and the velocity sliders set any number in their range, fractions included.
    const Held pianoHeld[] = {
        {"pianopattern", 1}, {"position", 3},      {"mode", 29},    {"7th", -3},
        {"9th", 16},         {"11th", 3.4f},       {"13th", 1},     {"7thdrop", 0},
        {"bass", -27},       {"bassvelo", 64.25f}, {"rootless", 1}, {"humanvelo", 0.5f},
    };
    for (const auto& [key, value] : pianoHeld)
        Generator(*piano).SetParamValueByKey(key, value);
    auto strum = Seeded(kStrum, FourQuarters());
    const Held strumHeld[] = {
        {"strongpluckvelo", 127}, {"softpluckvelo", 0},      {"muteks", 0},   {"nonmuteks", 127},
        {"lastusedstrm", 500},    {"usesoftstrumasmute", 1}, {"automute", 8}, {"useautomute", 1},
    };
    for (const auto& [key, value] : strumHeld)
        Generator(*strum).SetParamValueByKey(key, value);
    AddStep(*strum, kEmptiedFirstStep | 0x80000000u, 3, 0);
    AddStep(*strum, 0x6318C63 | (0x18u << 5) | 0x18, 0x1F, 32);
    AddStep(*strum, 0x6018000, 2, 1);
    auto melody = Seeded("Melody Generator");
    PhraseController& generator = Generator(*melody);
    PhraseParameter* range = generator.ParameterAt(generator.FindParameter("noterange"));
    ASSERT_NE(range, nullptr);
    range->value = 12;
    range->value2 = 12.5f;
    range->value3 = 84;

    for (PhraseInstance* phrase : {piano.get(), strum.get(), melody.get()})
    {
        const std::string what = Generator(*phrase).name.String();
        // The rhythm's note list settles its length on a first read, whatever the settings: bytes are
        // compared from there on.
        std::unique_ptr<PhraseInstance> once = Read(*phrase);
        ExpectSameSettings(Generator(*once), Generator(*phrase), what);
        const Bytes settled = BytesOf(once->definition);
        EXPECT_EQ(BytesOf(Read(*once)->definition), settled) << what;
        // What a run writes back (the strum's event count, the steps it draws) reads as it is, too.
        Render(*once, CMajorSong());
        const Bytes run = BytesOf(once->definition);
        std::unique_ptr<PhraseInstance> afterRun = Read(*once);
        ExpectSameSettings(Generator(*afterRun), Generator(*once), what + " after a run");
        EXPECT_EQ(BytesOf(afterRun->definition), run) << what;
    }
}
} // namespace pattern_settings_on_read_test
