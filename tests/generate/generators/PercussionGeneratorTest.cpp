/*
 * Renders percussion phrases from rows that pair a drum number or a negative chord or bass code
 * with a rhythm controller, and compares the merged notes with lists worked out by hand. Each test
 * starts with one empty bar and no rows, adds rows with fixed or drawn hits, and then runs the
 * generator. A run yields two views: the notes stored in the phrase, which show row codes and
 * flags, and the rendered notes, which show the sounding pitches. Drawn rows repeat as long as
 * their random states do, so tests about change renew or alter the row settings between runs.
 */
#include "framework/PBuffer.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/UtilityControllers.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace percussion_generator_test
{

namespace
{
using namespace pitch_generator_test;

using Row = PhraseController::PercussionTrackInfo;

// The list stores the row's pointer itself, so a change made through the returned pointer after
// this call, such as muting, reaches the next run.
Row* AddRow(PhraseController& controller, int16_t note, const PhraseNoteList& rhythm, int32_t offset = 0)
{
    if (!controller.percussion_tracks)
        controller.percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
    auto* row = new Row;
    row->note = note;
    row->offset = offset;
    InitManualEditing(*row->controller, &rhythm);
    // This is the period at which the row's pattern repeats: a 256 tick rhythm in a bar of 1024
    // sounds four times.
    row->controller->rhythm_length = rhythm.length;
    controller.percussion_tracks->AddItem(row);
    return row;
}

// The hits come from the random states of the row controller's parameters, so a test that compares
// exact hits across rows should set those states itself.
Row* AddRandomRow(PhraseController& controller, int16_t note)
{
    if (!controller.percussion_tracks)
        controller.percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
    auto* row = new Row;
    row->note = note;
    row->controller = CreateRhythmController("Probabilistic Rhythm");
    controller.percussion_tracks->AddItem(row);
    return row;
}

class PercussionGenerator : public PitchGeneratorFixture
{
protected:
    void SetUp() override
    {
        PitchGeneratorFixture::SetUp();
        phrase = Phrase("Percussion Generator", RhythmOf({}, kBar));
        // Drops whatever rows the new generator holds, so a run plays just what the test adds; the
        // row helpers create the list again when it is null.
        Generator(*phrase).percussion_tracks.reset();
    }
    // Returns a copy of the phrase's own notes, so earlier results stay comparable after later
    // runs, while the member holding the rendered notes is overwritten by each run.
    PhraseNoteList Run()
    {
        rendered = Render(*phrase, CMajorSong());
        return phrase->definition.notes;
    }

    std::unique_ptr<PhraseInstance> phrase;
    PhraseNoteList rendered{PhraseNoteList::kEmpty};
    const PhraseNoteList quarters = RhythmOf({{0, 256}, {256, 256}, {512, 256}, {768, 256}}, kBar);
    const PhraseNoteList eighths = RhythmOf(
        {{0, 128}, {128, 128}, {256, 128}, {384, 128}, {512, 128}, {640, 128}, {768, 128}, {896, 128}}, kBar);
};
} // namespace

TEST_F(PercussionGenerator, MergesEachRowWithItsDrumNote)
{
    PhraseController& controller = Generator(*phrase);
    AddRow(controller, 36, quarters);
    // The offset moves each eighth by 64, so 0, 128, 256 become 64, 192, 320 and interleave with
    // the quarters in order of start.
    AddRow(controller, 42, eighths, 64);
    const PhraseNoteList notes = Run();
    EXPECT_EQ(Starts(notes), (std::vector<int>{0, 64, 192, 256, 320, 448, 512, 576, 704, 768, 832, 960}));
    EXPECT_EQ(Pitches(rendered), (std::vector<int>{36, 42, 42, 36, 42, 42, 36, 42, 42, 36, 42, 42}));
    for (const PhraseNoteEvent& note : notes.events)
        EXPECT_EQ(note.flags, 0x4800u);
    EXPECT_EQ(notes.length, kBar);
}

TEST_F(PercussionGenerator, ChordAndBassCodes)
{
    PhraseController& controller = Generator(*phrase);
    // Code -3 becomes chord note index 2, counted from zero, which over C major is G, pitch class
    // 7.
    AddRow(controller, -3, RhythmOf({{0, 256}}, kBar));
    AddRow(controller, -11, RhythmOf({{512, 256}}, kBar));
    const PhraseNoteList notes = Run();
    ASSERT_EQ(notes.CountEvents(), 2);
    EXPECT_EQ(notes.EventAt(0).flags, 0x801u);
    EXPECT_EQ(notes.EventAt(0).note_index, 2);
    EXPECT_EQ(notes.EventAt(1).flags, 0x880u);
    EXPECT_EQ(notes.EventAt(1).oct, -2);
    EXPECT_EQ(PitchClass(rendered.EventAt(0).note_rendered), 7); // the fifth of C
    EXPECT_EQ(PitchClass(rendered.EventAt(1).note_rendered), 0); // the bass of C
}

TEST_F(PercussionGenerator, MuteLockAndRenewal)
{
    PhraseController& controller = Generator(*phrase);
    Row* kick = AddRow(controller, 36, quarters);
    Row* locked = AddRandomRow(controller, 38);
    locked->locked = true;
    AddRandomRow(controller, 42);
    // Set after all rows exist, since each row's controller has parameters of its own.
    for (Row* row : *controller.percussion_tracks)
        for (PhraseParameter& parameter : row->controller->parameters)
            parameter.random_state = kSeedA;

    auto hitsOf = [](const PhraseNoteList& notes, int note)
    {
        std::vector<int> starts;
        for (const PhraseNoteEvent& event : notes.events)
            if (event.note_index == note) starts.push_back(event.start);
        return starts;
    };
    const PhraseNoteList first = Run();
    // Repeatable from the stored states.
    EXPECT_EQ(Starts(Run()), Starts(first));

    // Muting one row must not shift the draws of the others, so their hits are compared with the
    // first run.
    kick->muted = true;
    const PhraseNoteList muted = Run();
    EXPECT_TRUE(hitsOf(muted, 36).empty());
    EXPECT_EQ(hitsOf(muted, 38), hitsOf(first, 38));
    EXPECT_EQ(hitsOf(muted, 42), hitsOf(first, 42));

    // Renewal: the locked row keeps its hits, the unlocked one draws anew (over several tries, as two
    // draws may agree by chance).
    bool changed = false;
    for (int attempt = 0; attempt < 20 && !changed; ++attempt)
    {
        // A run alone repeats the stored draws, as checked above; this call before it is what
        // renews the unlocked rows.
        controller.PrepareForRun();
        const PhraseNoteList renewed = Run();
        EXPECT_EQ(hitsOf(renewed, 38), hitsOf(first, 38));
        changed = hitsOf(renewed, 42) != hitsOf(first, 42);
    }
    EXPECT_TRUE(changed);
}

// A row's length setting is read afresh on every run: a drawn row follows a change of it, and a generated
// row set to the phrase's length makes one pattern over the phrase after it was made longer.
TEST_F(PercussionGenerator, ARowFollowsItsLengthSettingFromRunToRun)
{
    PhraseController& controller = Generator(*phrase);
    Row* drawn = AddRow(controller, 36, RhythmOf({{0, 128}}, 256));
    drawn->controller->rhythm_length = 256;
    Row* divided = AddRandomRow(controller, 42);
    divided->controller = CreateRhythmController("Simple Divisions");
    divided->controller->SetParamValueByKey("division", 6);    // quarters
    divided->controller->SetParamValueByKey("accentevery", 3); // the strong ones show the pattern's length
    // Zero stands for the phrase's length, whatever that is at the time of the run.
    divided->controller->rhythm_length = 0;
    // The starts of a row's hits, or of its strong ones only.
    auto hitsOf = [this](int note, bool strongOnly)
    {
        std::vector<int> starts;
        for (const PhraseNoteEvent& event : Run().events)
            if (event.note_index == note && (!strongOnly || event.level == -1)) starts.push_back(event.start);
        return starts;
    };
    EXPECT_EQ(hitsOf(36, false), (std::vector<int>{0, 256, 512, 768}));
    // Every third quarter is strong, so of 0, 256, 512 and 768 the first and the fourth remain.
    EXPECT_EQ(hitsOf(42, true), (std::vector<int>{0, 768}));

    drawn->controller->rhythm_length = 512;
    EXPECT_EQ(hitsOf(36, false), (std::vector<int>{0, 512}));

    phrase->SetLengthOnly(2 * kBar);
    // Eight quarters in one pattern have strong ones at indexes 0, 3 and 6. A one bar pattern
    // played twice would give 0, 768, 1024 and 1792 instead.
    EXPECT_EQ(hitsOf(42, true), (std::vector<int>{0, 768, 1536}));
    // A run must not store the resolved length here, or later runs would stop following the
    // phrase.
    EXPECT_EQ(divided->controller->rhythm_length, 0);
}

TEST_F(PercussionGenerator, SkipsDrumsTheTracksMapLacksAndCodesOutOfRange)
{
    Song song;
    Track track(Track::kTypeMIDI, 0, nullptr, &song, false);
    track.drumMap.AddEntry("Kick", 36, 1);
    phrase->track = &track;
    PhraseController& controller = Generator(*phrase);
    AddRow(controller, 36, quarters);
    AddRow(controller, 42, eighths);   // not in the map
    AddRow(controller, 300, quarters); // no MIDI note
    AddRow(controller, -40, quarters); // no chord or bass code
    const PhraseNoteList notes = Run();
    // The track is local while the phrase belongs to the fixture, so the pointer is cleared before
    // the track is destroyed.
    phrase->track = nullptr;
    // Had the out of range rows played, their quarters would appear as repeated starts; the
    // unmapped eighths would add starts such as 128.
    EXPECT_EQ(Starts(notes), (std::vector<int>{0, 256, 512, 768}));
}

TEST_F(PercussionGenerator, StoredRowCountsAreBounded)
{
    // A chunk that claims more rows than any file may hold is refused before anything is made.
    PhraseController controller = Generator(*phrase);
    AddRow(controller, 36, quarters);
    PBuffer out;
    controller.WritePercussionTracks(&out);
    std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Length());
    // The count follows the tag and the version byte.
    for (size_t at = 0; at + 4 <= bytes.size() && at < 16; ++at)
    {
        // Writes the largest positive 32-bit number, high byte first, at each early offset in
        // turn, so the count is hit without the test knowing its exact place.
        std::vector<uint8_t> hostile = bytes;
        hostile[at] = 0x7F;
        hostile[at + 1] = 0xFF;
        hostile[at + 2] = 0xFF;
        hostile[at + 3] = 0xFF;
        PBuffer in = PBuffer::Borrow(hostile.data(), static_cast<int32_t>(hostile.size()));
        PhraseController target;
        target.ReadPercussionTracks(&in);
        if (target.percussion_tracks)
        {
            EXPECT_LE(target.percussion_tracks->CountItems(), PhraseController::kMaxPercussionRows);
        }
    }
    // The most rows a file may hold still regenerate.
    PhraseController& many = Generator(*phrase);
    // The row above went into a copy of the controller, so the phrase itself still has none and
    // the total is exactly four hits per row. Rows sharing a drum number and start are not merged.
    for (int i = 0; i < PhraseController::kMaxPercussionRows; ++i)
        AddRow(many, static_cast<int16_t>(35 + i % 20), quarters);
    EXPECT_EQ(Run().CountEvents(), 4 * PhraseController::kMaxPercussionRows);
}
} // namespace percussion_generator_test
