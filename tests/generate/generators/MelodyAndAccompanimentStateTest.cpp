/*
 * Runs each generator named in one table through the pitch generator fixture and checks that its
 * stored state alone decides its notes. Subject builds a phrase, Generate or Render makes its
 * notes, and Described and Bytes turn notes and controller into plain vectors that can be
 * compared. Two tests send the controller through its own flattened form and through a saved
 * composition, then generate again and expect equal notes. Two more look only at the rendered
 * pitch, under renewed states and under extreme parameter values. PrepareForRun is the call that
 * renews states, so a test that needs repeatable notes must not call it between the runs it
 * compares.
 */
#include "framework/PBuffer.h"
#include "generate/generators/UtilityControllers.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace melody_and_accompaniment_state_test
{

namespace
{
using namespace pitch_generator_test;

// One row of the table the tests loop over; the name is both the key for building the phrase and
// the label in failure traces.
struct StateSubject
{
    const char* name;
    bool draws; // renewing its states gives a new result
};

// Order matters only in the composition test, where a row's index sets the phrase's start and its
// place in the track. A row with draws set to false still takes part in every test and skips just
// the check that renewal changes the notes.
constexpr StateSubject kSubjects[] = {
    {"Melody Generator", true},        {"Melody Generator v2", true},
    {"Random Melody Generator", true}, {"Ostinato Generator", true},
    {"Fingerpicking Generator", true}, {"Phrase Container", true},
    {"Percussion Generator", true},    {"Rest", false},
    {"Random Note Generator", true},   {"Dyads Run Generator", false},
};

// The flattened form stands for the whole stored state, so two controllers count as equal when
// these bytes match. The result is a copy because the buffer ends with the function.
std::vector<uint8_t> Bytes(const PhraseController& controller)
{
    PBuffer out;
    controller.Flatten(&out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector, so callers must first assert that the
    // save succeeded.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything a generator decides about a note, in list order.
std::vector<std::vector<int>> Described(const PhraseNoteList& notes)
{
    // The rendered pitch is not among the columns; the range tests read note_rendered themselves.
    std::vector<std::vector<int>> rows;
    for (const PhraseNoteEvent& note : notes.events)
        rows.push_back({note.start, note.length, static_cast<int>(note.flags), note.note_index, note.steps,
                        note.semi, note.oct, note.level});
    return rows;
}

class MelodyAndAccompanimentState : public PitchGeneratorFixture
{
protected:
    void TearDown() override
    {
        // Runs after a failed assertion too. Removing a path that was never created is not an
        // error, so a test may stop before writing its files.
        for (const std::filesystem::path& path : written)
            std::filesystem::remove(path);
    }

    // A phrase of the generator over the fixed rhythm; the container gets a list of four plain phrases and
    // draws three of them at random.
    std::unique_ptr<PhraseInstance> Subject(const char* name)
    {
        std::unique_ptr<PhraseInstance> phrase = Phrase(name);
        PhraseController& controller = Generator(*phrase);
        if (std::string(name) == "Phrase Container")
        {
            // Emptied first so that the choice is among the four phrases built here and nothing
            // else.
            controller.phrase_defs.clear();
            for (int i = 0; i < 4; ++i)
            {
                PhraseDef def;
                const std::string name = "plain" + std::to_string(i);
                def.name = PString(name.c_str(), static_cast<int>(name.size()));
                def.length = kBar;
                def.notes.length = kBar;
                // Pitches shift with i, so the last phrase (i = 3) has 63 and 67 where the first
                // has 60 and 64. A different choice of phrases therefore shows up in the notes.
                def.notes.AddEvent(PhraseNoteEvent(0, 256, 60 + i, 100));
                def.notes.AddEvent(PhraseNoteEvent(512, 256, 64 + i, 100));
                controller.phrase_defs.push_back(std::make_unique<PhraseDefCompanion>(def));
            }
            controller.SetParamValueByKey("numphr", 2);
            controller.SetParamValueByKey("arrangement", 7);
        }
        return phrase;
    }

    std::filesystem::path TempFile(const char* name)
    {
        // The process id keeps test processes running at the same time from sharing a file. The
        // path is recorded before anything is written, so TearDown knows of it even if the save
        // fails halfway.
        written.push_back(std::filesystem::temp_directory_path() /
                          (std::string("vq_melody_state_") + std::to_string(getpid()) + "_" + name));
        return written.back();
    }

    std::vector<std::filesystem::path> written;
};
} // namespace

// The same stored states give the same notes and are left as they were; renewed states give new notes.
TEST_F(MelodyAndAccompanimentState, RepeatableUntilRenewed)
{
    for (const StateSubject& subject : kSubjects)
    {
        SCOPED_TRACE(subject.name);
        std::unique_ptr<PhraseInstance> phrase = Subject(subject.name);
        const auto first = Described(Generate(*phrase, CMajorSong()));
        // Taken after the first run, so this compares the state before and after the second run:
        // generating again must not alter it.
        const std::vector<uint8_t> stored = Bytes(Generator(*phrase));
        EXPECT_EQ(Described(Generate(*phrase, CMajorSong())), first);
        EXPECT_EQ(Bytes(Generator(*phrase)), stored);
        if (!subject.draws) continue;
        // A renewal may by chance repeat the first notes, so up to four are tried and one
        // differing result is enough. Each result is compared with the first run, not with the one
        // before it.
        bool renewed = false;
        for (int attempt = 0; attempt < 4 && !renewed; ++attempt)
        {
            Generator(*phrase).PrepareForRun();
            renewed = Described(Generate(*phrase, CMajorSong())) != first;
        }
        EXPECT_TRUE(renewed);
    }
}

// Over many renewed states and both songs every note sounds inside MIDI's range.
TEST_F(MelodyAndAccompanimentState, EveryPitchIsAMidiNote)
{
    for (const StateSubject& subject : kSubjects)
        for (const Progression* song : Songs())
        {
            SCOPED_TRACE(std::string(subject.name) + ", " + song->label);
            std::unique_ptr<PhraseInstance> phrase = Subject(subject.name);
            // The same phrase is kept for all 40 rounds, with its states renewed before each
            // render.
            for (int n = 0; n < 40; ++n)
            {
                Generator(*phrase).PrepareForRun();
                for (const PhraseNoteEvent& note : Render(*phrase, *song).events)
                    ASSERT_TRUE(note.note_rendered >= 0 && note.note_rendered <= 127) << note.note_rendered;
            }
        }
}

TEST_F(MelodyAndAccompanimentState, ControllerChunkKeepsEveryByteAndRegeneratesTheSameNotes)
{
    for (const StateSubject& subject : kSubjects)
    {
        SCOPED_TRACE(subject.name);
        std::unique_ptr<PhraseInstance> original = Subject(subject.name);
        const auto expected = Described(Generate(*original, CMajorSong()));
        const std::vector<uint8_t> bytes = Bytes(Generator(*original));

        // Built with Phrase, not Subject, so the container's four phrases and its two settings can
        // reach the copy only through the bytes.
        std::unique_ptr<PhraseInstance> copy = Phrase(subject.name);
        PhraseController& read = Generator(*copy);
        PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Zero means success, and the checks below make sense only after a complete read.
        ASSERT_EQ(read.Unflatten(&in), 0);
        // Compared before the copy generates anything, so a difference comes from reading or
        // writing and not from a run.
        EXPECT_EQ(Bytes(read), bytes);
        EXPECT_EQ(Described(Generate(*copy, CMajorSong())), expected);
    }
}

TEST_F(MelodyAndAccompanimentState, CompositionFileKeepsEveryByteAndRegeneratesTheSameNotes)
{
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    // Gives the line kBars slots of one bar for each subject, since the phrases are laid one after
    // another and not on top of each other.
    for (size_t bar = 0; bar < std::size(kSubjects) * kBars; ++bar)
    {
        auto* slot = new SongFragment;
        slot->length = kBar;
        line->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    std::vector<std::vector<std::vector<int>>> expected;
    for (size_t i = 0; i < std::size(kSubjects); ++i)
    {
        std::unique_ptr<PhraseInstance> phrase = Subject(kSubjects[i].name);
        // A stored rhythm controller, as a saved phrase carries one.
        const PhraseNoteList rhythm = FixedRhythm();
        phrase->definition.rhythm_generator = std::make_unique<PhraseController>();
        InitManualEditing(*phrase->definition.rhythm_generator, &rhythm);
        phrase->definition.rhythm_generator->rhythm_length = kSongLength;
        phrase->definition.flags |= PhraseDef::kRhythmGenerated;
        // Generated while the phrase has no track or new start yet; the loaded phrase is put back
        // into that condition before its notes are compared.
        expected.push_back(Described(Generate(*phrase, CMajorSong())));
        // Phrases follow one another at steps of kSongLength: subject 0 starts at 0, subject 3 at
        // 3 * kSongLength.
        phrase->start = static_cast<int32_t>(i) * kSongLength;
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        // The unique_ptr gives the phrase up here, so from now on it is reached through the
        // track's list.
        track->phrases.AddItem(phrase.release());
    }

    const std::filesystem::path first = TempFile("first.vqCOMP");
    const std::filesystem::path second = TempFile("second.vqCOMP");
    std::unique_ptr<Song> loaded;
    // Five tries at most. If the clock reads 100 before the first save and 101 after the second,
    // both saves are repeated with a new Song; after the fifth try the files are compared whatever
    // the clock says.
    for (int attempt = 0;; ++attempt)
    {
        // The file holds the second it was written: both saves must fall within one to compare bytes.
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(song.Save(first.c_str()), 0);
        loaded = std::make_unique<Song>();
        ASSERT_EQ(loaded->Load(first.c_str()), 0) << loaded->fileError.String();
        ASSERT_EQ(loaded->Save(second.c_str()), 0);
        if (std::time(nullptr) == before || attempt == 4) break;
    }
    EXPECT_EQ(FileBytes(second), FileBytes(first));

    Track* back = loaded->tracks.ItemAt(0);
    // Must hold before the loop, which indexes both lists by subject and matches phrases by
    // position.
    ASSERT_EQ(back->phrases.CountItems(), static_cast<int>(std::size(kSubjects)));
    for (size_t i = 0; i < std::size(kSubjects); ++i)
    {
        SCOPED_TRACE(kSubjects[i].name);
        PhraseInstance& phrase = *back->phrases.ItemAt(static_cast<int>(i));
        ASSERT_NE(phrase.definition.note_generator, nullptr);
        // The original phrases are still in memory, so the loaded controller is compared with its
        // source, before the loaded phrase generates.
        EXPECT_EQ(Bytes(*phrase.definition.note_generator),
                  Bytes(*track->phrases.ItemAt(static_cast<int>(i))->definition.note_generator));
        // Undoes the placement in the song, so that the run has the same start and lack of track
        // as the one that gave expected[i].
        phrase.track = nullptr;
        phrase.start = 0;
        EXPECT_EQ(Described(Generate(phrase, CMajorSong())), expected[i]);
    }
}

// Values no control produces, as envelopes and damaged files can hold them: every generator still runs, and
// every note it writes sounds inside MIDI's range or not at all.
TEST_F(MelodyAndAccompanimentState, HostileValuesStillGiveMidiNotes)
{
    // The large values lie far outside MIDI's range yet still fit a 32-bit integer, while 127 and
    // -1 sit at its edges. NaN makes every ordered comparison false, so a limit written with < and
    // > alone can let it through.
    const float kHostile[] = {1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(), 127.0f, -1.0f};
    for (const StateSubject& subject : kSubjects)
        for (const float value : kHostile)
        {
            SCOPED_TRACE(std::string(subject.name) + ", " + std::to_string(value));
            std::unique_ptr<PhraseInstance> phrase = Subject(subject.name);
            PhraseController& controller = Generator(*phrase);
            for (PhraseParameter& parameter : controller.parameters)
            {
                // Both values are set for every parameter, including those that also get a curve.
                parameter.value = value;
                parameter.value2 = value;
                // Half of them through an envelope.
                if ((&parameter - controller.parameters.data()) % 2 == 1)
                {
                    // With the flag cleared and one point at 0, the odd-numbered parameters (1, 3,
                    // 5) carry the value in their curve as well. The index comes from the
                    // element's distance to data(), so the loop must go over references and not
                    // copies.
                    parameter.flags &= ~PhraseParameter::kSingleValue;
                    parameter.curve.AddPoint(0, value);
                }
            }
            // Expectations, unlike the assertions of the 40-round test, let the loop go on, so one
            // run reports every bad note for each generator and value.
            for (const PhraseNoteEvent& note : Render(*phrase, AMinorSong()).events)
                EXPECT_TRUE(note.note_rendered >= 0 && note.note_rendered <= 127) << note.note_rendered;
        }
}
} // namespace melody_and_accompaniment_state_test
