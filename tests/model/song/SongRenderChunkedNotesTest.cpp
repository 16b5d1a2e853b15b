// Once a song's notes together are large, new note lists take their storage from huge-page chunks instead of
// the plain allocator: a song rendered there must come out note for note as the same song rendered while the
// data was small.
#include "framework/BulkStorage.h"
#include "framework/PBuffer.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace song_render_chunked_notes_test
{

namespace
{

constexpr int32_t kBar = 1024;
constexpr int kBars = 64;

// Lines of four one-bar slots, a chord per bar and a scale per line; tracks of phrases of one, two and four
// bars of chord tones, scale degrees and absolute notes in turn, one of them with linked copies (whose notes
// are copied from their source's) and one a percussion track.
std::unique_ptr<Song> MakeSong(int bars = kBars)
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    static const short kTriad[] = {0, 4, 7};
    static const short kSeventh[] = {0, 3, 7, 10};
    for (int bar = 0; bar < bars; bar += 4)
    {
        auto* line = new SongFragment;
        line->scale.SetMajorOrMinor((bar / 4) % 3 * 5, (bar / 4) % 2 == 1);
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = kBar;
            BasicChord chord =
                (bar + i) % 3 == 0 ? BasicChord("seventh", 4, kSeventh) : BasicChord("triad", 3, kTriad);
            chord.SetRoot((bar + i) * 7 % 12);
            slot->chord = chord;
            line->AddChild(slot);
        }
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();

    const int32_t types[] = {Track::kTypeMIDI, Track::kTypeMIDI, Track::kTypeMIDI, Track::kTypePercussion};
    for (int t = 0; t < 4; ++t)
    {
        auto* track = new Track(types[t], 0, nullptr, song.get(), false);
        song->AddTrack(track);
        const int phraseBars = 1 << (t % 3);
        PhraseInstance* source = nullptr;
        for (int bar = 0; bar < bars; bar += phraseBars)
        {
            PhraseDef def;
            def.name = "Notes";
            def.length = phraseBars * kBar;
            def.notes.length = def.length;
            for (int32_t tick = 0; tick < def.length; tick += 96 + 32 * t)
            {
                PhraseNoteEvent note(tick, 200, 50 + tick / 96 % 20, 80 + t);
                const int step = tick / 96;
                if (step % 3 == 0)
                {
                    note.flags = PhraseNoteEvent::kChordTone;
                    note.note_index = static_cast<int8_t>(step % 5);
                }
                else if (step % 3 == 1)
                {
                    note.flags = PhraseNoteEvent::kScaleDegree;
                    note.note_index = static_cast<int8_t>(step % 9);
                }
                def.notes.AddEvent(note);
            }
            def.notes.SortEvents();
            auto p = std::make_unique<PhraseInstance>(&def);
            p->start = bar * kBar;
            p->track = track;
            p->id = song->nextPhraseId++;
            if (t == 1 && bar % 8 == 0) source = p.get();
            if (t == 1 && bar % 8 != 0) p->source = source;
            track->phrases.AddItem(p.release());
        }
        track->MarkAllDirty(true);
    }
    return song;
}

std::string NoteText(const PhraseNoteEvent& n)
{
    return std::to_string(n.start) + " " + std::to_string(n.length) + " flags " + std::to_string(n.flags) +
           " pitch " + std::to_string(n.note_rendered) + " index " + std::to_string(n.note_index) +
           " class " + std::to_string(n.note_class) + "/" + std::to_string(n.class_index) + " level " +
           std::to_string(n.level) + " expr " + std::to_string(n.expr);
}

// Every list of every phrase the render writes, written out so that a difference names its place.
std::vector<std::string> Rendered(const Song& song)
{
    std::vector<std::string> out;
    for (const Track* track : song.tracks)
    {
        out.push_back("track " + std::to_string(track->id) + " range " + std::to_string(track->lowestNote) +
                      ".." + std::to_string(track->highestNote) + " kinds " +
                      std::to_string(track->noteKinds));
        for (const PhraseInstance* p : track->phrases)
        {
            out.push_back(" phrase " + std::to_string(p->start) + " range " +
                          std::to_string(p->rendered_lowest) + ".." + std::to_string(p->rendered_highest));
            for (const PhraseNoteList* list : {&p->rendered_notes, &p->edit_notes, &p->definition.notes})
            {
                out.push_back("  list of " + std::to_string(list->length));
                for (const PhraseNoteEvent& n : list->events)
                    out.push_back("   " + NoteText(n));
            }
        }
    }
    return out;
}

TEST(SongRenderChunkedNotes, ASongRenderedInChunkedStorageIsNoteForNoteTheSongRenderedInPlainStorage)
{
    const size_t mapped = BulkStorage::MappedChunks();
    const size_t held = BulkStorage::HeldBytes();
    std::vector<std::string> plain;
    {
        std::unique_ptr<Song> song = MakeSong();
        ASSERT_TRUE(song->RenderPhrases());
        ASSERT_EQ(BulkStorage::MappedChunks(), mapped) << "the song alone must be small data";
        plain = Rendered(*song);
    }
    ASSERT_GT(plain.size(), 1000u);

    {
        // Notes held elsewhere (another song open) make the data large: every list of the song made now is
        // carved from chunks, and so is every list its render makes.
        PhraseNoteList other{PhraseNoteList::kEmpty};
        other.events.SetCount(static_cast<int>(BulkStorage::kLargeDataBytes / sizeof(PhraseNoteEvent)) + 1);
        std::unique_ptr<Song> song = MakeSong();
        ASSERT_GT(BulkStorage::MappedChunks(), mapped);
        ASSERT_TRUE(song->RenderPhrases());
        EXPECT_EQ(Rendered(*song), plain);

        // Rendered again over lists that already hold notes, with blocks given back and taken again.
        for (Track* track : song->tracks)
            track->MarkAllDirty(true);
        ASSERT_TRUE(song->RenderPhrases());
        EXPECT_EQ(Rendered(*song), plain);
    }
    // Every block went back and with the data's end every chunk.
    EXPECT_EQ(BulkStorage::HeldBytes(), held);
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

// The song of a state or a file, read and rendered.
std::unique_ptr<Song> Read(const PBuffer& state)
{
    auto song = std::make_unique<Song>();
    PBuffer view = state.ReadingView();
    if (song->Unflatten(&view) != 0) return nullptr;
    song->RenderPhrases();
    return song;
}

std::unique_ptr<Song> Open(const std::string& path)
{
    auto song = std::make_unique<Song>();
    if (song->Load(path.c_str()) != 0) return nullptr;
    song->RenderPhrases();
    return song;
}

// An undo reads the song's earlier state and renders it while the edited song still lives, then lets the
// edited one go; so does a file opened in its place. The new song's lists must not settle into the room the
// edit left in the edited song's chunks: once that song is gone, the new one takes the chunks of the same
// song read on its own.
TEST(SongRenderChunkedNotes, ASongReadBesideTheOneItReplacesTakesNoMoreChunksThanOneReadAlone)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string file = folder / "edited.vqCOMP";
    for (bool fromFile : {false, true})
    {
        SCOPED_TRACE(fromFile ? "opened from its file" : "restored from its state");
        const size_t mapped = BulkStorage::MappedChunks();
        {
            // Notes held elsewhere keep the data large throughout, so that every read carves from chunks.
            PhraseNoteList other{PhraseNoteList::kEmpty};
            other.events.SetCount(static_cast<int>(BulkStorage::kLargeDataBytes / sizeof(PhraseNoteEvent)) +
                                  1);
            std::unique_ptr<Song> song = MakeSong(2048);
            ASSERT_TRUE(song->RenderPhrases());
            // The edit leaves holes all through the song's chunks: three phrases in four go from the tracks
            // without linked copies.
            for (Track* track : song->tracks)
            {
                if (track == song->tracks.ItemAt(1)) continue;
                for (int32_t i = track->GetPhraseCount() - 1; i >= 0; --i)
                    if (i % 4 != 0) track->RemovePhrase(track->GetPhrase(i), true, false);
                track->MarkAllDirty(true);
            }
            ASSERT_TRUE(song->RenderPhrases());
            const size_t edited = BulkStorage::MappedChunks();
            PBuffer state;
            ASSERT_EQ(song->FlattenBinary(&state), 0);
            ASSERT_EQ(song->Save(file.c_str()), 0);
            auto read = [&] { return fromFile ? Open(file) : Read(state); };

            std::unique_ptr<Song> replacement = read();
            ASSERT_NE(replacement, nullptr);
            song = std::move(replacement);
            const size_t besideChunks = BulkStorage::MappedChunks();
            const std::vector<std::string> notes = Rendered(*song);

            song.reset();
            song = read();
            ASSERT_NE(song, nullptr);
            const size_t aloneChunks = BulkStorage::MappedChunks();
            ASSERT_GT(edited, aloneChunks + 2) << "the edit must leave the song in more chunks than it needs";
            EXPECT_EQ(Rendered(*song), notes);
            // The reserve chunk besides.
            EXPECT_LE(besideChunks, aloneChunks + 1);
        }
        EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
    }
}

} // namespace

} // namespace song_render_chunked_notes_test
