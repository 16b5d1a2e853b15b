#include "TrackTestSupport.h"

#include "tests/theory/TheoryTestSupport.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/SongSideBySideRender.h"
#include "theory/ChordDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace TrackRenderLinesTest
{
using Event = PhraseNoteEvent;

class TrackRenderLines : public TrackTest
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
    }
    ChordDB db;
};

using Resolved = std::vector<std::tuple<int, int, int, int, int>>;

Resolved Notes(const PhraseNoteList& list)
{
    Resolved out;
    for (const Event& n : list.events)
        out.emplace_back(n.start, n.note_rendered, n.note_class, n.class_index, n.label_number);
    return out;
}

// Tracks rendered one after another with the lines' harmonies shared look their lines and the lines'
// harmonies up in an index once they have looked up many: over two parts of many lines of chords, a line
// without slots between them and phrases that cross lines (one track's transposed), every phrase's notes
// come out as a render of its own track alone gives them, and the song's current fragment is left where the
// lookups leave it. Rendered side by side, the tracks give the same notes.
TEST_F(TrackRenderLines, SharedRendersOfManyLinesGiveWhatEachTrackAloneGives)
{
    const char* chords[] = {"C", "Am", "F", "G7", "Dm", "E7", "Bb"};
    SongFragment* root = song.rootFragment;
    root->signature = TimeSignature::FourFour();
    const auto part = [&](int lines, int slots)
    {
        auto* made = new SongFragment;
        root->AddChild(made);
        for (int l = 0; l < lines; ++l)
        {
            auto* line = new SongFragment;
            made->AddChild(line);
            for (int s = 0; s < slots; ++s)
            {
                auto* slot = new SongFragment;
                slot->length = 512;
                slot->chord = BasicChord(chords[(l * slots + s) % 7]);
                line->AddChild(slot);
            }
        }
        return made;
    };
    part(300, 2);
    auto* bare = new SongFragment; // a line of its own chord, without slots
    bare->length = 4096;
    bare->chord = BasicChord("D");
    root->ChildAt(0)->AddChild(bare);
    part(200, 4);
    song.SetStructureChanged(false);
    song.UpdateStructure();
    const int32_t end = root->length;
    ASSERT_GT(end, 300 * 1024 + 4096);

    std::vector<Track*> tracks = {AddTrack(), AddTrack(), AddTrack()};
    // Phrases of 1,536 ticks (a line and a half) of chord tones, scale degrees and absolute notes.
    for (size_t t = 0; t < tracks.size(); ++t)
        for (int32_t at = static_cast<int32_t>(t) * 256; at + 1536 <= end; at += 1536)
        {
            PhraseInstance* p = Put(tracks[t], "Phrase", at, 1536);
            // The second track's phrases transposed: their lines' harmonies are their own.
            p->transpose_amount = t == 1 ? 2 : 0;
            p->transpose_mode = PhraseInstance::kTransposePhrase;
            p->definition.notes.Clear(1536);
            for (int k = 0; k < 6; ++k)
            {
                Event note(k * 256, 200, 50 + (at / 256 + k) % 30, 100);
                note.flags = k % 3 == 0   ? Event::kChordTone
                             : k % 3 == 1 ? Event::kScaleDegree
                                          : Event::kAbsolute;
                note.note_index = static_cast<int8_t>(k % 3 == 2 ? note.note_index : k % 4);
                p->definition.notes.AddEvent(note);
            }
        }
    const auto renderedNotes = [&]
    {
        std::vector<std::pair<Resolved, Resolved>> out;
        for (Track* t : tracks)
            for (int i = 0; i < t->phrases.CountItems(); ++i)
                out.emplace_back(Notes(t->phrases.ItemAt(i)->rendered_notes),
                                 Notes(t->phrases.ItemAt(i)->edit_notes));
        return out;
    };
    std::vector<SongFragment*> leftAlone;
    for (Track* t : tracks)
    {
        t->MarkAllDirty(true);
        t->RenderPhrases(false);
        leftAlone.push_back(song.currentFragment);
    }
    const auto alone = renderedNotes();
    ASSERT_NE(leftAlone.back(), nullptr);

    pitch_resolution::WindowHarmonyCache harmonies;
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        tracks[t]->MarkAllDirty(true);
        song.currentFragment = nullptr;
        tracks[t]->RenderPhrases(false, harmonies);
        EXPECT_EQ(song.currentFragment, leftAlone[t]) << t;
    }
    EXPECT_EQ(renderedNotes(), alone);

    // Side by side on three threads, each with harmonies of its own, from lists left with other pitches.
    for (Track* t : tracks)
    {
        t->MarkAllDirty(true);
        for (int i = 0; i < t->phrases.CountItems(); ++i)
            for (Event& note : t->phrases.ItemAt(i)->rendered_notes.events)
                note.note_rendered = 1;
    }
    RenderSongTracksSideBySide(song, 3);
    EXPECT_EQ(renderedNotes(), alone);
}
} // namespace TrackRenderLinesTest
