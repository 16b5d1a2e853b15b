/*
 * Checks that a pitch written as a note description, relative to a scale, a chord or a bass, has
 * the expected fields and resolves back to the same pitch. Encode is the single way in: it fills a
 * note by one of two encoders, and Fields lifts out the five values to compare. A table pins
 * single descriptions, two tests send ranges of pitches through the encoder and back through
 * CalculatePitch, and the last one goes to extreme pitches, where only the sign of the result is
 * checked.
 */
#include "model/phrase/PitchResolution.h"

#include "model/phrase/PhraseNoteEvent.h"
#include "tests/model/phrase/PitchResolutionTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace pitch_resolution_encode_test
{

using namespace pitch_test;
namespace enc = pitch_encoding;

namespace
{
using Note = PhraseNoteEvent;

struct Encoded
{
    uint32_t flags;
    int index;
    int steps;
    int semi;
    int oct;
};

// Starts from a note full of leftovers: every output must be written.
Note Encode(int type, int pitch, const Scale* scale, const BasicChord* chord, bool inChord = false)
{
    // Expected flags such as 0x4000 and 0x12 share no bit, so a leftover flag would fail at least
    // one row of the table.
    Note note = MakeNote(Note::kSelected | Note::kChordTone, 9, 9, 9, 9);
    if (inChord)
        EncodePitchInChord(type, pitch, scale, chord, &note.flags, &note.note_index, &note.steps, &note.semi,
                           &note.oct);
    else
        Note::EncodePitch(type, pitch, scale, chord, &note.flags, &note.note_index, &note.steps, &note.semi,
                          &note.oct);
    return note;
}

Encoded Fields(const Note& note)
{
    return {note.flags, note.note_index, note.steps, note.semi, note.oct};
}

// EXPECT_EQ finds this and the stream operator by argument-dependent lookup, so both must stay in
// the namespace that holds Encoded.
bool operator==(const Encoded& a, const Encoded& b)
{
    return a.flags == b.flags && a.index == b.index && a.steps == b.steps && a.semi == b.semi &&
           a.oct == b.oct;
}

std::ostream& operator<<(std::ostream& out, const Encoded& e)
{
    return out << "{0x" << std::hex << e.flags << std::dec << " index " << e.index << " steps " << e.steps
               << " semi " << e.semi << " oct " << e.oct << "}";
}
} // namespace

TEST(EncodePitch, DescriptionsOfEachKind)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    // A chord without notes is not the same as a null chord: its row expects 0x90, the flags of
    // the bass semitone rows, while the null chord gives an absolute description.
    const BasicChord empty;
    struct Case
    {
        const char* label;
        int type;
        int pitch;
        const Scale* scale;
        const BasicChord* chord;
        Encoded expected;
    };
    // The scale rows count from 60: B below is index 6, which is 11 semitones up, and octave -2,
    // so 60 + 11 - 24 = 47. In the chord rows index 1 is E, 64, and F lies one step or one
    // semitone above it. F# is not in C major, so even the step-based kind writes it as G less a
    // semitone. For the bass, 65 stays 60 + 5, but 66 is written as 72 - 6.
    const Case cases[] = {
        {"absolute", enc::kAbsolute, 70, &major, &c, {0x4000, 70, 0, 0, 0}},
        {"scale relative without a scale is absolute",
         enc::kScaleRelative,
         70,
         nullptr,
         &c,
         {0x4000, 70, 0, 0, 0}},
        {"scale relative: E", enc::kScaleRelative, 64, &major, &c, {0x12, 2, 0, 0, 0}},
        {"scale relative: E an octave up", enc::kScaleRelative, 76, &major, &c, {0x12, 2, 0, 0, 1}},
        {"scale relative: C# is C and a semitone", enc::kScaleRelative, 61, &major, &c, {0x12, 0, 0, 1, 0}},
        {"scale relative: B below", enc::kScaleRelative, 47, &major, &c, {0x12, 6, 0, 0, -2}},
        {"chord tone: F is the third and a semitone",
         enc::kChordToneSemitone,
         65,
         &major,
         &c,
         {0x11, 1, 0, 1, 0}},
        {"chord relative: F is the third and a step",
         enc::kChordRelative,
         65,
         &major,
         &c,
         {0x41, 1, 1, 0, 0}},
        {"chord relative (menu kind): the same", enc::kChordRelativeAlt, 65, &major, &c, {0x41, 1, 1, 0, 0}},
        {"chord relative: F# is off the scale", enc::kChordRelative, 66, &major, &c, {0x11, 2, 0, -1, 0}},
        {"chord relative: an exact chord note", enc::kChordRelative, 79, &major, &c, {0x41, 2, 0, 0, 1}},
        {"chord relative: no chord notes", enc::kChordRelative, 65, &major, &empty, {0x90, 0, 0, 0, 0}},
        {"bass semitone: 66 is the bass an octave up less six",
         enc::kBassSemitone,
         66,
         &major,
         &c,
         {0x90, 0, 0, -6, 1}},
        {"bass semitone: 65 is the bass and five", enc::kBassSemitone, 65, &major, &c, {0x90, 0, 0, 5, 0}},
        {"bass semitone: the octave is the next bass",
         enc::kBassSemitone,
         72,
         &major,
         &c,
         {0x90, 0, 0, 0, 1}},
        {"bass relative: D is a step up", enc::kBassRelative, 62, &major, &c, {0xC0, 0, 1, 0, 0}},
        {"bass relative: G below is three steps down",
         enc::kBassRelative,
         55,
         &major,
         &c,
         {0xC0, 0, -3, 0, 0}},
        {"bass relative: F# keeps semitones", enc::kBassRelative, 66, &major, &c, {0x90, 0, 0, -6, 1}},
        {"chord kinds without a chord are absolute",
         enc::kChordRelative,
         65,
         &major,
         nullptr,
         {0x4000, 65, 0, 0, 0}},
    };
    for (const Case& x : cases)
        EXPECT_EQ(Fields(Encode(x.type, x.pitch, x.scale, x.chord)), x.expected) << x.label;
}

TEST(EncodePitch, EveryKindResolvesBackToThePitch)
{
    const Scale major = CMajor();
    const Scale minor = AMinor();
    const Scale pentatonic = CPentatonic();
    const Scale dorian = DDorian();
    struct Harmony
    {
        const char* label;
        Scale scale;
        BasicChord chord;
    };
    // The mix covers a bass other than the root (4 under a chord on 0), a scale of five notes
    // rather than seven, and a ninth, whose interval of 14 reaches past the octave.
    std::vector<Harmony> harmonies = {
        {"C major, C", major, CTriad(major)},
        {"C major, G7", major, G7(major)},
        {"C major, C/E", major, MakeChord("Major", 0, {0, 4, 7}, major, 4)},
        {"A minor, Am", minor, MakeChord("Minor", 9, {0, 3, 7}, minor)},
        {"C pentatonic, Am7", pentatonic, MakeChord("Minor 7th", 9, {0, 3, 7, 10}, pentatonic)},
        {"D dorian, Dm9", dorian, MakeChord("Minor 9th", 2, {0, 3, 7, 10, 14}, dorian)},
    };
    // Stepping from kScaleRelative to kAbsolute reaches every kind only while the kinds are
    // consecutive numbers with these two at the ends.
    for (Harmony& h : harmonies)
        for (int type = enc::kScaleRelative; type <= enc::kAbsolute; ++type)
            for (int pitch = 24; pitch <= 108; ++pitch)
            {
                Note note = Encode(type, pitch, &h.scale, &h.chord);
                // CalculatePitch takes the chord by non-const pointer, so each call gets a copy
                // and nothing it may change reaches the next pitch.
                BasicChord chord = h.chord;
                EXPECT_EQ(note.CalculatePitch(&chord, &h.scale, false, false, 0, 0, true), pitch)
                    << h.label << ", kind " << type << ", pitch " << pitch;
            }
}

TEST(EncodePitchInChord, UsesTheVoicedNotesAsTheyStand)
{
    const Scale major = CMajor();
    BasicChord inversion = CTriad(major);
    // Second inversion a fourth below, as the editors may show it: the notes are not recalculated.
    inversion.voicedNotes.Assign(std::vector<int16_t>{55, 60, 64});

    // The notes count as listed: 55 is index 0 with octave 0 and 60 is index 1. So 61 is index 1
    // and a semitone, and 57, an A, is one scale step above 55.
    EXPECT_EQ(Fields(Encode(enc::kChordRelative, 55, &major, &inversion, true)), (Encoded{0x41, 0, 0, 0, 0}));
    EXPECT_EQ(Fields(Encode(enc::kChordToneSemitone, 61, &major, &inversion, true)),
              (Encoded{0x11, 1, 0, 1, 0}));
    // The bass kinds become chord relative.
    EXPECT_EQ(Fields(Encode(enc::kBassRelative, 57, &major, &inversion, true)), (Encoded{0x41, 0, 1, 0, 0}));
    EXPECT_EQ(Fields(Encode(enc::kAbsolute, 57, &major, &inversion, true)), (Encoded{0x4000, 57, 0, 0, 0}));

    for (int type = enc::kScaleRelative; type <= enc::kAbsolute; ++type)
        for (int pitch = 30; pitch <= 100; ++pitch)
        {
            Note note = Encode(type, pitch, &major, &inversion, true);
            BasicChord chord = inversion;
            EXPECT_EQ(note.CalculatePitch(&chord, &major, false, false, 0, 0, false), pitch)
                << "kind " << type << ", pitch " << pitch;
        }
}

TEST(EncodePitch, WildPitchesDoNotWrapTheBytes)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    // Both values fit in an int but lie far outside the bytes of the note. Cut down to a signed
    // byte without a limit, 200 would come back as -56.
    for (int pitch : {-2000000000, 2000000000})
        for (int type = enc::kScaleRelative; type <= enc::kAbsolute; ++type)
        {
            const Note note = Encode(type, pitch, &major, &c);
            const int sign = pitch > 0 ? 1 : -1;
            // The fields are added as ints, so the sum itself cannot wrap; it has to be zero or
            // point the same way as the pitch.
            EXPECT_GE(sign * (note.note_index + note.oct + note.steps + note.semi), 0)
                << "kind " << type << ", pitch " << pitch;
        }
}
} // namespace pitch_resolution_encode_test
