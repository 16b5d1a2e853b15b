#include "TrackTestSupport.h"

#include "tests/theory/TheoryTestSupport.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/FittedChords.h"
#include "theory/ChordDB.h"
#include "theory/GuitarVoicing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

class TrackChordFittingTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        const char* source = std::getenv("VQ_SOURCE_DIR");
        const std::filesystem::path root =
            source != nullptr && *source != 0
                ? std::filesystem::path(source)
                : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
        ASSERT_EQ(db.LoadListFile(nullptr, (root / "data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        // C | Am | F | G7 in C major, a bar each.
        BuildSong(4);
        const char* chords[] = {"C", "Am", "F", "G7"};
        for (int i = 0; i < 4; ++i)
            Slot(i)->chord = BasicChord(chords[i]);
        song.SetStructureChanged(false);
        track = AddTrack();
    }
    SongFragment* Slot(int i) { return song.rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(i); }

    static Event Note(int32_t start, uint32_t flags, int index, int semi = 0)
    {
        Event note(start, 128, 0, 100);
        note.flags = flags;
        note.note_index = static_cast<int8_t>(index);
        note.semi = static_cast<int8_t>(semi);
        return note;
    }

    // A phrase over the four bars: the root of C, a G written 8 ticks before the Am bar, the F of the
    // scale (degree 3) and the B of G7 as an absolute note; transposed up a tone (the A sounds then).
    PhraseInstance* Melody(uint32_t definitionFlags = 0)
    {
        PhraseInstance* p = Put(track, "Melody", 0, 4096, definitionFlags);
        p->definition.notes.Clear(4096);
        p->definition.notes.AddEvent(Note(0, Event::kChordTone, 0));
        Event early(1016, 128, 67, 100);
        p->definition.notes.AddEvent(early);
        p->definition.notes.AddEvent(Note(2048, Event::kScaleDegree, 3));
        p->definition.notes.AddEvent(Event(3072, 128, 71, 100));
        p->transpose_amount = 2;
        p->transpose_mode = PhraseInstance::kTransposePhrase;
        return p;
    }

    // What each note sounds at under the harmony where it plays (its nominal start), with p's transposition.
    std::vector<int> Sounding(const PhraseInstance* p)
    {
        std::vector<int> out;
        for (Event note : p->definition.notes.events)
        {
            SongFragment* slot = song.GetFragmentAt(p->start + note.NominalStart(), -1);
            BasicChord chord(*slot->GetChord());
            if (pitch_resolution::TrackUsesOwnGuitarVoicing(track))
            {
                BasicChord plain(chord);
                ApplyGuitarVoicing(plain, &chord);
            }
            chord.CalculateNotes(slot->GetScale(0));
            out.push_back(note.CalculatePitch(&chord, slot->GetScale(0), true, false, p->transpose_mode,
                                              p->transpose_amount, false));
        }
        return out;
    }

    ChordDB db;
    Track* track = nullptr;
};

// Every note kind keeps the pitches the phrase had; the transposition becomes neutral; the note 8 ticks
// before the Am bar is described under Am.
TEST_F(TrackChordFittingTest, FittingKeepsEveryPitchInEachKind)
{
    struct Case
    {
        int kind;
        uint32_t kindFlag; // the kind every note is described in
    };
    const Case cases[] = {
        {pitch_encoding::kScaleRelative, Event::kScaleDegree},
        {pitch_encoding::kChordToneSemitone, Event::kChordTone},
        {pitch_encoding::kChordRelative, Event::kChordTone},
        {pitch_encoding::kBassRelative, Event::kBass},
        {pitch_encoding::kAbsolute, Event::kAbsolute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        track->RemovePhrase(track->GetPhrase(0), true, false);
        PhraseInstance* p = Melody();
        p->definition.notes.EventAt(0).flags |= Event::kSelected | Event::kFrozen | Event::kSnapToScale;
        const std::vector<int> before = Sounding(p);
        // The root of C moved up a tone by inversion sounds as its third.
        ASSERT_EQ(before, (std::vector<int>{64, 69, 67, 73}));
        track->dirty = false;

        track->FitPhraseToChords(c.kind, p);
        EXPECT_EQ(p->transpose_amount, 0);
        EXPECT_EQ(p->transpose_mode, PhraseInstance::kTransposePhrase);
        EXPECT_TRUE(track->dirty);
        EXPECT_EQ(Sounding(p), before);
        EXPECT_EQ(p->definition.notes.EventAt(1).NominalStart(), 1024);
        for (const Event& note : p->definition.notes.events)
        {
            EXPECT_EQ(note.Kind(), c.kindFlag);
            EXPECT_NE(note.flags & Event::kFixedPitch, 0u);
            EXPECT_EQ(note.note_fixed, note.note_rendered);
        }
        // Only the editors' marks survive a new description.
        EXPECT_EQ(p->definition.notes.EventAt(0).flags &
                      (Event::kSelected | Event::kFrozen | Event::kSnapToScale),
                  Event::kSelected | Event::kFrozen);
        if (c.kind == pitch_encoding::kChordToneSemitone)
        {
            // A (69) is the root of Am: index 0 without offset there, never a C-chord tone without one.
            EXPECT_EQ(p->definition.notes.EventAt(1).note_index, 0);
            EXPECT_EQ(p->definition.notes.EventAt(1).semi, 0);
        }
    }
}

TEST_F(TrackChordFittingTest, AGeneratedPhraseIsLeftAlone)
{
    // A generated phrase keeps its notes and its transposition.
    PhraseInstance* generated = Melody(PhraseDef::kGenerated);
    const PhraseNoteList notes = generated->definition.notes;
    track->FitPhraseToChords(pitch_encoding::kChordToneSemitone, generated);
    EXPECT_EQ(generated->transpose_amount, 2);
    for (int i = 0; i < notes.CountEvents(); ++i)
        EXPECT_TRUE(generated->definition.notes.EventAt(i).IsSameNote(notes.EventAt(i)));
}

// A track that voices chords for the acoustic guitar itself fits notes to the fingering's notes: the same
// phrase sounds otherwise there, and keeps that sound through the fitting.
TEST_F(TrackChordFittingTest, OwnGuitarVoicingFitsToTheFingering)
{
    const std::vector<int> onPlainChords = Sounding(Melody());

    Track* guitar = AddTrack();
    guitar->useMasterVoicing = 0;
    guitar->voicingKind = 1;
    ASSERT_TRUE(pitch_resolution::TrackUsesOwnGuitarVoicing(guitar));
    track = guitar;
    PhraseInstance* p = Melody();
    const std::vector<int> before = Sounding(p);
    // The root of the C shape is the fifth string's C3.
    EXPECT_EQ(before[0], 48);
    EXPECT_NE(before, onPlainChords);
    track->FitPhraseToChords(pitch_encoding::kChordToneSemitone, p);
    EXPECT_EQ(Sounding(p), before);
}

// The import fits all tracks with the chords shared, and the notes that read alike under chords that come out
// alike worked out once: each phrase gets what a fitting of its own gives, in every kind, whatever the bar's
// chord (two alike, one over another bass, one another chord) or the phrase's transposition.
TEST_F(TrackChordFittingTest, FittingsSharingTheChordsGiveWhatEachFittingAloneGives)
{
    const char* chords[] = {"C", "C", "C", "Am"};
    for (int i = 0; i < 4; ++i)
        Slot(i)->chord = BasicChord(chords[i]);
    Slot(2)->chord.bass = 4; // over E
    song.SetStructureChanged(false);
    Track* other = AddTrack();
    // The same pitches in every bar, some twice, and a chord tone, a bass note and a selected note.
    const auto melody = [&](Track* on, int amount)
    {
        PhraseInstance* p = Put(on, "Melody", 0, 4096);
        p->definition.notes.Clear(4096);
        for (int bar = 0; bar < 4; ++bar)
        {
            for (int k = 0; k < 8; ++k)
                p->definition.notes.AddEvent(Event(bar * 1024 + k * 120, 100, 55 + (k * 5) % 14, 100));
            p->definition.notes.AddEvent(Note(bar * 1024 + 960, Event::kChordTone, 1));
            p->definition.notes.AddEvent(Note(bar * 1024 + 990, Event::kBass, 0));
            p->definition.notes.EventAt(bar * 10 + 3).flags |= Event::kSelected;
        }
        p->transpose_amount = amount;
        p->transpose_mode = PhraseInstance::kTransposePhrase;
        return p;
    };
    const auto fitted = [](const PhraseInstance* p)
    {
        std::vector<std::tuple<uint32_t, int, int, int, int, int, int, int, int, int, int>> out;
        for (const Event& n : p->definition.notes.events)
            out.emplace_back(n.flags, n.note_index, n.steps, n.semi, n.oct, n.note_rendered, n.note_fixed,
                             n.note_class, n.class_index, n.label_number, n.label_accidental);
        return out;
    };
    const auto clear = [&]
    {
        for (Track* t : {track, other})
            while (t->phrases.CountItems() > 0)
                t->RemovePhrase(t->GetPhrase(0), true, false);
    };
    // Also under an "Auto" line scale: each slot's scale is worked out from its chord into storage the
    // next lookup reuses, so the shared fitting must look it up for every track again.
    TestScaleLibrary scales;
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    const Scale stored = line->scale;
    Scale automatic = *line->GetScale(0);
    automatic.name = "Auto";
    for (const bool autoScale : {false, true})
        for (int kind :
             {pitch_encoding::kScaleRelative, pitch_encoding::kChordToneSemitone,
              pitch_encoding::kChordRelative, pitch_encoding::kBassRelative, pitch_encoding::kAbsolute})
        {
            SCOPED_TRACE(std::to_string(kind) + (autoScale ? ", Auto scale" : ""));
            line->scale = autoScale ? automatic : stored;
            // One slot's "Auto" scale is read before the next lookup reuses its storage.
            const int lastRoot = Slot(3)->GetScale(0)->root;
            if (autoScale)
            {
                ASSERT_NE(lastRoot, Slot(0)->GetScale(0)->root);
            }
            clear();
            PhraseInstance* first = melody(track, 2);
            PhraseInstance* second = melody(other, 0);
            track->FitPhraseToChords(kind, first);
            other->FitPhraseToChords(kind, second);
            const auto alone = std::make_pair(fitted(first), fitted(second));
            clear();
            first = melody(track, 2);
            second = melody(other, 0);
            FittedChords shared;
            FitPhraseToChords(*track, kind, first, shared);
            FitPhraseToChords(*other, kind, second, shared);
            EXPECT_EQ(fitted(first), alone.first);
            EXPECT_EQ(fitted(second), alone.second);
        }
}

// A long song's fitting finds its fragments from an index once it has looked up many: a fitting of two long
// tracks with shared chords gives every note what fittings of short pieces (each with chords of its own, too
// few lookups for the index) give, over lines of slots, a line without slots and a part after it, and leaves
// the song's current fragment where the lookups leave it.
TEST_F(TrackChordFittingTest, LongFittingsFindTheFragmentsTheStructureGives)
{
    const char* chords[] = {"C", "Am", "F", "G7", "Dm", "E7", "Bb"};
    SongFragment* part = song.rootFragment->ChildAt(0);
    auto* slotted = new SongFragment;
    part->AddChild(slotted);
    for (int i = 0; i < 1500; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 256 + 128 * (i % 3);
        slot->chord = BasicChord(chords[i % 7]);
        slotted->AddChild(slot);
    }
    auto* bare = new SongFragment; // a line of its own chord, without slots
    bare->length = 2048;
    bare->chord = BasicChord("D");
    part->AddChild(bare);
    auto* later = new SongFragment;
    song.rootFragment->AddChild(later);
    auto* laterLine = new SongFragment;
    later->AddChild(laterLine);
    for (int i = 0; i < 40; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 512;
        slot->chord = BasicChord(chords[(i * 3) % 7]);
        laterLine->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    const int32_t end = song.rootFragment->length;
    ASSERT_GT(end, 4096 + 1500 * 256 + 2048);
    Track* other = AddTrack();
    // Three notes every 200 ticks: an absolute pitch, a chord tone and a scale degree.
    const auto notesFrom = [](PhraseInstance* p, int32_t from, int32_t to)
    {
        p->definition.notes.Clear(to - from);
        for (int32_t at = from; at + 120 < to; at += 200)
        {
            p->definition.notes.AddEvent(Event(at - from, 100, 48 + (at / 200) % 30, 100));
            p->definition.notes.AddEvent(Note(at - from + 50, Event::kChordTone, (at / 200) % 3));
            p->definition.notes.AddEvent(Note(at - from + 120, Event::kScaleDegree, (at / 200) % 7));
        }
    };
    const auto fitted = [](const PhraseInstance* p)
    {
        std::vector<std::tuple<uint32_t, int, int, int, int, int, int>> out;
        for (const Event& n : p->definition.notes.events)
            out.emplace_back(n.flags, n.note_index, n.steps, n.semi, n.oct, n.note_rendered, n.note_class);
        return out;
    };
    // Also with the long line's scale "Auto": each slot's scale is worked out into storage the next lookup
    // reuses, so what a lookup gives there is never kept.
    TestScaleLibrary scales;
    const Scale stored = slotted->scale;
    Scale automatic = *slotted->GetScale(0);
    automatic.name = "Auto";
    for (const bool autoScale : {false, true})
        for (int kind : {pitch_encoding::kChordRelative, pitch_encoding::kScaleRelative})
        {
            SCOPED_TRACE(std::to_string(kind) + (autoScale ? ", Auto scale" : ""));
            slotted->scale = autoScale ? automatic : stored;
            for (Track* t : {track, other})
                while (t->phrases.CountItems() > 0)
                    t->RemovePhrase(t->GetPhrase(0), true, false);
            // Pieces of 4,000 ticks, each fitted with chords of its own.
            std::vector<std::tuple<uint32_t, int, int, int, int, int, int>> pieces;
            for (int32_t from = 0; from < end; from += 4000)
            {
                PhraseInstance* piece = Put(track, "Piece", from, std::min(4000, end - from));
                notesFrom(piece, from, from + piece->definition.length);
                track->FitPhraseToChords(kind, piece);
                const auto notes = fitted(piece);
                pieces.insert(pieces.end(), notes.begin(), notes.end());
            }
            SongFragment* const leftByPieces = song.currentFragment;
            ASSERT_NE(leftByPieces, nullptr);
            FittedChords shared;
            for (Track* t : {track, other})
            {
                PhraseInstance* whole = Put(t, "Whole", 0, end);
                notesFrom(whole, 0, end);
                song.currentFragment = nullptr;
                FitPhraseToChords(*t, kind, whole, shared);
                EXPECT_EQ(fitted(whole), pieces);
                EXPECT_EQ(song.currentFragment, leftByPieces);
            }
        }
}

} // namespace

// The chords heard in a phrase of plain notes become the master track's slots at the phrase, and the notes
// are fitted to them keeping their pitches.
TEST_F(TrackChordFittingTest, PhraseChordsAreWrittenIntoTheMasterTrack)
{
    PhraseInstance* p = Put(track, "Chords", 1024, 2048);
    p->definition.notes.Clear(2048);
    for (int pitch : {50, 53, 57})
        p->definition.notes.AddEvent(Event(0, 1024, pitch, 100));
    for (int pitch : {55, 59, 62, 65})
        p->definition.notes.AddEvent(Event(1024, 1024, pitch, 100));
    song.UpdateStructure();
    const std::vector<int> before = Sounding(p);

    track->ApplyPhraseChords(Event::kChordTone, p, 0);

    song.UpdateStructure();
    std::vector<std::string> slots;
    for (int i = 0; i < 4; ++i)
    {
        SongFragment* slot = song.GetFragmentAt(i * 1024, -1);
        ASSERT_NE(slot, nullptr);
        BasicChord chord(*slot->GetChord());
        slots.push_back(std::string(chord.GetDisplayNamePlain(15, nullptr, true, false).View()) + "@" +
                        std::to_string(slot->start));
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"C@0", "Dm@1024", "G7@2048", "G7@3072"}));
    EXPECT_EQ(Sounding(p), before);
    for (const Event& note : p->definition.notes.events)
        EXPECT_NE(note.flags & 0x8000u, 0u) << "every note was fitted";
}
