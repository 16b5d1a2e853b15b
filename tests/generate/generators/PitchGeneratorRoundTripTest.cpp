#include "../PitchGeneratorFixture.h"

#include "framework/PBuffer.h"
#include "generate/generators/StrumPatternGenerator.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pitch_generator_round_trip_test
{

namespace
{
using namespace pitch_generator_test;

// The generators with algorithms of their own here, each with settings under which a renewal of its random
// states must change what it plays (empty: it draws nothing).
struct Subject
{
    const char* name;
    std::vector<std::pair<const char*, float>> drawing;
};
const Subject kSubjects[] = {
    {"Chord Generator", {}},
    {"Generic Generator", {{"chordscalenotes", 50}}},
    {"Bass Generator", {{"gmove", 4}}},
    {"Arpeggiator", {{"shape", 13}, {"keyrange", 7}}},
    {"Piano Chord Pattern Generator", {}},
    {"Modern Chord Pattern Generator", {{"chordpolyphony", 1}, {"chordnote", 1023}}},
    {"Strum Pattern Generator", {}},
};

std::vector<uint8_t> Bytes(const PhraseController& controller)
{
    PBuffer out;
    controller.Flatten(&out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// Every parameter moved off its default to another value its control holds, every random state set, and a
// note-set text of its own for the allowed-notes parameters.
void Vary(PhraseController& controller, uint64_t salt)
{
    for (int i = 0; i < controller.CountParameters(); ++i)
    {
        PhraseParameter& parameter = *controller.ParameterAt(i);
        parameter.random_state = SeedNumber(salt * 31 + static_cast<uint64_t>(i));
        if (i == 0 && (parameter.kind == 24 || parameter.kind == 25)) continue; // the panels' own value
        const float lo = std::min(parameter.min, parameter.max);
        const float hi = std::max(parameter.min, parameter.max);
        // A shown parameter takes a value its control holds, as one read from a file does.
        const auto held = [&parameter](float number)
        { return (parameter.flags & PhraseParameter::kHidden) != 0 ? number : parameter.Constrain(number); };
        float value = held(std::floor(lo + (hi - lo) * 0.7f));
        if (value == parameter.value) value = held(lo);
        parameter.value = value;
        if (parameter.kind == 32) parameter.format = PString("#1,#3,#2,(#4)");
    }
    // The modern pattern's placement and polyphony would land on "None" and on no tone, leaving nothing to
    // compare.
    controller.SetParamValueByKey("chordplacement", 2);
    controller.SetParamValueByKey("chordpolyphony", 1);
}

class PitchGeneratorRoundTrip : public PitchGeneratorFixture
{
protected:
    void TearDown() override
    {
        for (const std::filesystem::path& path : written)
            std::filesystem::remove(path);
    }
    std::filesystem::path TempFile(const char* name)
    {
        written.push_back(std::filesystem::temp_directory_path() /
                          (std::string("vq_pitch_round_trip_") + std::to_string(getpid()) + "_" + name));
        return written.back();
    }
    std::vector<std::filesystem::path> written;
};
} // namespace

// Over many seeds and settings every note is a MIDI pitch 0-127 (or a chord note the chord lacks, which
// stays silent), and every level a velocity or an accent.
TEST_F(PitchGeneratorRoundTrip, PitchesStayInRangeOverManySeeds)
{
    for (const Subject& subject : kSubjects)
        for (const Progression* song : Songs())
            for (uint64_t seed = 0; seed < 25; ++seed)
            {
                SCOPED_TRACE(std::string(subject.name) + " seed " + std::to_string(seed));
                auto phrase = Phrase(subject.name);
                if (seed % 2 == 1) Vary(Generator(*phrase), seed);
                for (const auto& [key, value] : subject.drawing)
                    if (seed % 3 == 0) Generator(*phrase).SetParamValueByKey(key, value);
                for (PhraseParameter& parameter : Generator(*phrase).parameters)
                    parameter.random_state = SeedNumber(seed * 7 + 3);
                const PhraseNoteList notes = Render(*phrase, *song);
                // Varied settings may place nothing (the modern pattern's placements "None").
                if (seed % 2 == 0)
                {
                    EXPECT_GT(notes.CountEvents(), 0);
                }
                for (const PhraseNoteEvent& note : notes.events)
                {
                    const bool silent = note.note_rendered == PhraseNoteEvent::kSilentPitch &&
                                        (note.flags & PhraseNoteEvent::kNonExistent) != 0;
                    EXPECT_TRUE(silent || (note.note_rendered >= 0 && note.note_rendered <= 127))
                        << note.note_rendered << " flags " << std::hex << note.flags;
                    EXPECT_GE(note.level, -3);
                }
            }
}

// The same stored state plays the same notes and stays as it is; renewed states play anew where the
// generator draws.
TEST_F(PitchGeneratorRoundTrip, RepeatsUntilRenewed)
{
    for (const Subject& subject : kSubjects)
    {
        SCOPED_TRACE(subject.name);
        auto phrase = Phrase(subject.name);
        for (const auto& [key, value] : subject.drawing)
            Generator(*phrase).SetParamValueByKey(key, value);
        // The first run seeds the states (and sets up the piano and strum patterns).
        const Heard first = Hear(Render(*phrase, AMinorSong()));
        const std::vector<uint8_t> stored = Bytes(Generator(*phrase));
        EXPECT_EQ(Hear(Render(*phrase, AMinorSong())), first);
        EXPECT_EQ(Hear(Render(*phrase, AMinorSong())), first);
        EXPECT_EQ(Bytes(Generator(*phrase)), stored);

        const bool strum = std::string_view(subject.name) == "Strum Pattern Generator";
        phrase->definition.RequestRegeneration(false, true, strum);
        Heard renewed = Hear(Render(*phrase, AMinorSong()));
        if (subject.drawing.empty() && !strum)
            EXPECT_EQ(renewed, first);
        else
        {
            // States are renewed from the clock, and a renewal may draw the same notes by chance (the
            // arpeggiator's random shape over the few notes of its range did, about once in 400 runs): one of
            // five renewals must play anew.
            for (int again = 0; again < 4 && renewed == first; ++again)
            {
                phrase->definition.RequestRegeneration(false, true, strum);
                renewed = Hear(Render(*phrase, AMinorSong()));
            }
            EXPECT_NE(renewed, first);
        }
    }
}

// Parameters, random states, note-set texts and the strum steps (in their order, with their delays) survive
// the controller chunk, and the copy plays the same notes.
TEST_F(PitchGeneratorRoundTrip, ControllerChunkKeepsEverything)
{
    uint64_t salt = 0;
    for (const Subject& subject : kSubjects)
    {
        SCOPED_TRACE(subject.name);
        auto phrase = Phrase(subject.name);
        Vary(Generator(*phrase), ++salt);
        if (std::string_view(subject.name) == "Strum Pattern Generator")
        {
            // Steps out of the order of their string words.
            AppendRandomStrums(Generator(*phrase), 0, 10, &Generator(*phrase).ParameterAt(0)->random_state,
                               0);
            MIDICCPoint last = Generator(*phrase).ParameterAt(0)->curve.PointAt(0);
            last.tick = 0x63;
            last.flags = 7;
            last.value = 7;
            Generator(*phrase).ParameterAt(0)->curve.AppendPoint(last);
        }
        const Heard expected = Hear(Render(*phrase, CMajorSong()));
        EXPECT_FALSE(expected.starts.empty());
        const std::vector<uint8_t> bytes = Bytes(Generator(*phrase));

        auto copy = Phrase(subject.name);
        PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(Generator(*copy).Unflatten(&in), 0);
        EXPECT_EQ(Bytes(Generator(*copy)), bytes);
        EXPECT_EQ(Hear(Render(*copy, CMajorSong())), expected);
    }
}

TEST_F(PitchGeneratorRoundTrip, CompositionFileKeepsEveryPhrase)
{
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    const int phrases = static_cast<int>(std::size(kSubjects));
    for (int bar = 0; bar < kBars * phrases; ++bar)
    {
        auto* slot = new SongFragment;
        slot->length = kBar;
        line->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    uint64_t salt = 50;
    for (int i = 0; i < phrases; ++i)
    {
        auto phrase = Phrase(kSubjects[i].name);
        Vary(Generator(*phrase), ++salt);
        Render(*phrase, CMajorSong());
        auto placed = std::make_unique<PhraseInstance>(&phrase->definition);
        placed->start = i * kSongLength;
        placed->length = kSongLength;
        placed->track = track;
        placed->id = song.nextPhraseId++;
        track->phrases.AddItem(placed.release());
    }

    const std::filesystem::path first = TempFile("first.vqCOMP");
    const std::filesystem::path second = TempFile("second.vqCOMP");
    std::unique_ptr<Song> loaded;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // The file holds the time it was written: both saves must fall within one second.
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(song.Save(first.c_str()), 0);
        loaded = std::make_unique<Song>();
        ASSERT_EQ(loaded->Load(first.c_str()), 0) << loaded->fileError.String();
        ASSERT_EQ(loaded->Save(second.c_str()), 0);
        if (std::time(nullptr) == before) break;
    }
    EXPECT_EQ(FileBytes(second), FileBytes(first));

    Track* back = loaded->tracks.ItemAt(0);
    ASSERT_EQ(back->phrases.CountItems(), phrases);
    for (int i = 0; i < phrases; ++i)
    {
        SCOPED_TRACE(kSubjects[i].name);
        PhraseInstance& before = *track->phrases.ItemAt(i);
        PhraseInstance& after = *back->phrases.ItemAt(i);
        ASSERT_NE(after.definition.note_generator, nullptr);
        EXPECT_EQ(Bytes(*after.definition.note_generator), Bytes(*before.definition.note_generator));
        EXPECT_EQ(Starts(after.definition.rhythm), Starts(before.definition.rhythm));
        // Each phrase regenerated where it stood, under the same progression moved to its place.
        PhraseInstance beforeAtZero(&before.definition);
        beforeAtZero.SetLengthOnly(kSongLength);
        PhraseInstance afterAtZero(&after.definition);
        afterAtZero.SetLengthOnly(kSongLength);
        EXPECT_EQ(Hear(Render(afterAtZero, AMinorSong())), Hear(Render(beforeAtZero, AMinorSong())));
        EXPECT_GT(afterAtZero.rendered_notes.CountEvents(), 0);
    }
}
} // namespace pitch_generator_round_trip_test
