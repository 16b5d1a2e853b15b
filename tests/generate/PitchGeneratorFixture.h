#pragma once

// The common ground of the pitch generator tests: two four-bar songs on a fixed rhythm, harmonised with the
// real chord and scale libraries of data/, and the pitch classes their chords and scales hold, written out by
// hand and checked against tonal (an outside implementation of music theory) by PitchGeneratorFacts. The
// invariants of the generator tests compare sounding pitches with these facts, never with our own theory
// code.

#include "framework/PRandom.h"
#include "generate/generators/PhraseDB.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace pitch_generator_test
{
inline constexpr int32_t kBar = 1024;
inline constexpr int32_t kBars = 4;
inline constexpr int32_t kSongLength = kBar * kBars;

// One chord of a song: the text our chord library reads, the same chord in tonal's spelling, and its pitch
// classes with the bass first.
struct ChordFact
{
    const char* text;
    const char* tonalName;
    std::vector<int> pcs;
};

// A song of four one-bar chords under one scale.
struct Progression
{
    const char* label;
    const char* scaleText;  // as Scale::SetFromText reads it
    const char* tonalScale; // as tonal's Scale.get reads it
    std::vector<int> scalePcs;
    std::vector<ChordFact> chords; // bar by bar
};

inline const Progression& CMajorSong()
{
    static const Progression song{
        "C major: C Am F G7",
        "C Major",
        "C major",
        {0, 2, 4, 5, 7, 9, 11},
        {{"C", "C", {0, 4, 7}}, {"Am", "Am", {9, 0, 4}}, {"F", "F", {5, 9, 0}}, {"G7", "G7", {7, 11, 2, 5}}}};
    return song;
}

// The D major triad is borrowed from A major: its F# lies outside the scale.
inline const Progression& AMinorSong()
{
    static const Progression song{
        "A minor: Am F D E7",
        "A Minor",
        "A minor",
        {9, 11, 0, 2, 4, 5, 7},
        {{"Am", "Am", {9, 0, 4}}, {"F", "F", {5, 9, 0}}, {"D", "D", {2, 6, 9}}, {"E7", "E7", {4, 8, 11, 2}}}};
    return song;
}

inline std::vector<const Progression*> Songs()
{
    return {&CMajorSong(), &AMinorSong()};
}

inline int PitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

inline const ChordFact& ChordAt(const Progression& song, int32_t tick)
{
    const int bar = std::clamp(tick / kBar, 0, static_cast<int>(song.chords.size()) - 1);
    return song.chords[static_cast<size_t>(bar)];
}

inline bool Contains(const std::vector<int>& pcs, int pitch)
{
    return std::find(pcs.begin(), pcs.end(), PitchClass(pitch)) != pcs.end();
}

inline bool IsChordTone(const Progression& song, int32_t tick, int pitch)
{
    return Contains(ChordAt(song, tick).pcs, pitch);
}

inline bool IsScaleTone(const Progression& song, int pitch)
{
    return Contains(song.scalePcs, pitch);
}

// One bar of the fixed rhythm: quarters, eighths and a sixteenth pickup, with the three accent kinds and
// plain velocities.
struct Hit
{
    int32_t start;
    int32_t length;
    int8_t level;
};

inline constexpr Hit kBarRhythm[] = {
    {0, 256, -1}, {256, 256, 100}, {512, 128, -2}, {640, 128, 90}, {768, 192, 100}, {960, 64, 80},
};

// The fixed rhythm over bars bars, as a rhythm list (plain hits on middle C).
inline PhraseNoteList FixedRhythm(int bars = kBars)
{
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    rhythm.length = bars * kBar;
    for (int bar = 0; bar < bars; ++bar)
        for (const Hit& hit : kBarRhythm)
            rhythm.AddEvent(PhraseNoteEvent(bar * kBar + hit.start, hit.length, 60, hit.level));
    return rhythm;
}

// A rhythm from (start, length) pairs, level 100.
inline PhraseNoteList RhythmOf(const std::vector<std::pair<int32_t, int32_t>>& hits, int32_t length)
{
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    rhythm.length = length;
    for (const auto& [start, hitLength] : hits)
        rhythm.AddEvent(PhraseNoteEvent(start, hitLength, 60, 100));
    return rhythm;
}

// Seeds for tables of results: fixed, so every run of the test sees the same draws.
inline constexpr RandomState kSeedA{0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};
inline constexpr RandomState kSeedB{0x5555AAAA3333CCCCull, 0x1234123412341234ull};

// Many different seeds for invariants that must hold whatever is drawn.
inline RandomState SeedNumber(uint64_t n)
{
    return RandomState{0x9E3779B97F4A7C15ull * (n + 1), 0xD1B54A32D192ED03ull ^ (n << 17) ^ 0x55ull};
}

// The source tree (ctest sets VQ_SOURCE_DIR).
inline std::filesystem::path PitchTestSourceTree()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0) return source;
    return std::filesystem::absolute(
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path());
}

class PitchGeneratorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path data = PitchTestSourceTree() / "data";
        ASSERT_EQ(chordLibrary.LoadListFile(nullptr, (data / "Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        ASSERT_EQ(scaleLibrary.LoadListFile(nullptr, (data / "Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        phrases = std::make_unique<PhraseDB>();
    }

    // The song as a track would hand it to its phrases: one chord per bar, each resolved under the scale,
    // and the scale over the whole song, in the given signature (bars stay 1024 ticks long).
    static std::unique_ptr<RenderContext> Context(const Progression& song,
                                                  RenderContext::TimeSignature signature = {4, 4})
    {
        auto context = std::make_unique<RenderContext>();
        auto scale = std::make_unique<Scale>();
        scale->SetFromText(song.scaleText);
        scale->start = 0;
        scale->length = kSongLength;
        for (size_t bar = 0; bar < song.chords.size(); ++bar)
        {
            auto chord = std::make_unique<BasicChord>(song.chords[bar].text);
            chord->start = static_cast<int32_t>(bar) * kBar;
            chord->length = kBar;
            chord->CalculateNotes(scale.get());
            context->AddChord(std::move(chord));
        }
        context->AddScale(std::move(scale));
        context->signature = signature;
        return context;
    }

    // A phrase of the named generator over the whole song with the given rhythm in place of its rhythm
    // controller's, so that every generator sees the same events.
    std::unique_ptr<PhraseInstance> Phrase(const char* generator,
                                           const PhraseNoteList& rhythm = FixedRhythm())
    {
        PhraseDef def;
        EXPECT_EQ(phrases->FindGenerator(generator, &def), 0) << generator;
        // Without a rhythm generator the definition keeps (and stores) this rhythm as it is.
        def.rhythm_generator.reset();
        def.rhythm = rhythm;
        def.length = rhythm.length;
        auto phrase = std::make_unique<PhraseInstance>(&def);
        phrase->SetLengthOnly(rhythm.length);
        return phrase;
    }

    static PhraseController& Generator(PhraseInstance& phrase) { return *phrase.definition.note_generator; }

    // Runs the note generator over the song and resolves the pitches: the notes as they would sound.
    static PhraseNoteList Render(PhraseInstance& phrase, const Progression& song,
                                 RenderContext::TimeSignature signature = {4, 4})
    {
        const std::unique_ptr<RenderContext> context = Context(song, signature);
        phrase.definition.flags |= PhraseDef::kRegenerate;
        phrase.Regenerate(context.get());
        return phrase.rendered_notes;
    }

    // The note generator's own output (note descriptions, before pitch resolution).
    static PhraseNoteList Generate(PhraseInstance& phrase, const Progression& song,
                                   RenderContext::TimeSignature signature = {4, 4})
    {
        Render(phrase, song, signature);
        return phrase.definition.notes;
    }

    ChordDB chordLibrary;
    ScaleDB scaleLibrary;
    std::unique_ptr<PhraseDB> phrases;
};

// The sounding pitches of a rendered list, in list order.
inline std::vector<int> Pitches(const PhraseNoteList& notes)
{
    std::vector<int> pitches;
    for (const PhraseNoteEvent& note : notes.events)
        pitches.push_back(note.note_rendered);
    return pitches;
}

// The sounding pitches of the notes that start at tick, lowest first.
inline std::vector<int> PitchesAt(const PhraseNoteList& notes, int32_t tick)
{
    std::vector<int> pitches;
    for (const PhraseNoteEvent& note : notes.events)
        if (note.start == tick) pitches.push_back(note.note_rendered);
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

// Runs node with tonal over a facts file: an array of {"kind": "chord", "name", "pcs"} and
// {"kind": "scale", "name", "pcs"}. Skips without node or tonal, except in CI where the bootstrap installs
// both.
inline void CheckFactsWithTonal(const std::string& factsJson)
{
    const std::filesystem::path source = PitchTestSourceTree();
    const std::filesystem::path script = source / "tests" / "generate" / "check_pitch_facts.mjs";
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    const bool available =
        std::system("node --version > /dev/null 2>&1") == 0 && std::filesystem::exists(tonal);
    if (!available)
    {
        if (std::getenv("CI") != nullptr) FAIL() << "node or the tonal package is missing at " << tonal;
        GTEST_SKIP() << "node or the tonal package is not installed";
    }
    const std::filesystem::path facts =
        std::filesystem::temp_directory_path() / ("vq_pitch_facts_" + std::to_string(::getpid()) + ".json");
    std::ofstream(facts) << factsJson;
    const std::string command = "node " + script.string() + " " + facts.string() + " " + tonal.string();
    const int status = std::system(command.c_str());
    std::filesystem::remove(facts);
    EXPECT_EQ(status, 0) << command;
}
} // namespace pitch_generator_test
