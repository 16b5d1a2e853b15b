// A folder's band with its "eye" on shows the notes of the folder's own visible tracks, each in its track's
// colour; with the eye off it shows nothing. The note view is made anew at every build and never serves a
// track's band.
#include "SongViewFixture.h"

#include "editor/phraseeditor/EditingFlags2.h"
#include "framework/FourCC.h"
#include "framework/LCHColor.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace song_view_folder_note_view_test
{
namespace
{
using namespace editing_flags;

class FolderNoteView : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        // Two clearly different colours for the folder's two tracks.
        childMuted->colour = Colour(0xFF2E8BFF);
        childSoloed->colour = Colour(0xFFFF8A1E);
        childMuted->muted = 0;
        childSoloed->solo = 0;
        strings = AddNotes(childMuted, 0, 1024, {{0, 256, 72}, {512, 256, 76}});
        bass = AddNotes(childSoloed, 1024, 1024, {{0, 256, 40}, {512, 256, 43}});
    }

    static LCHColor Colour(uint32_t argb)
    {
        LCHColor colour;
        ColorToHCL(&argb, &colour.hue, &colour.chroma, &colour.lightness, &colour.alpha);
        return colour;
    }

    PhraseInstance* AddNotes(Track* track, int32_t start, int32_t length,
                             const std::vector<std::array<int32_t, 3>>& notes)
    {
        auto* instance = new PhraseInstance();
        instance->length = length;
        instance->definition.length = length;
        instance->definition.name = "Notes";
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = length;
        for (const auto& n : notes)
        {
            PhraseNoteEvent event(n[0], n[1], n[2], 100);
            list.AddEvent(event);
        }
        instance->definition.notes = list;
        instance->edit_notes = list;
        instance->rendered_notes = list;
        track->AddPhrase(instance, start);
        return instance;
    }

    PhraseEditorElement2* Lane(const Track* track) const
    {
        const segmentinfo* band = BandOf(track);
        return band != nullptr ? band->piano_roll : nullptr;
    }

    static std::vector<const Track*> TracksOf(const PhraseEditorElement2* roll)
    {
        std::vector<const Track*> out;
        for (const Track* track : roll->tracks)
            out.push_back(track);
        return out;
    }

    PDrawSurface Paint(SongView& v, int width, int height)
    {
        PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
        v.SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        v.Draw(&surface);
        return surface;
    }

    static int Distance(uint32_t a, uint32_t b)
    {
        int sum = 0;
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        return sum;
    }

    PhraseInstance* strings = nullptr;
    PhraseInstance* bass = nullptr;
};

TEST_F(FolderNoteView, TheEyeShowsTheNotesOfTheFoldersTracksInTheirColours)
{
    ASSERT_NE(folder->showChordNotes, 0) << "a new folder starts with its eye on";
    folder->folderOpen = 0;
    // Tall enough for rows of several pixels (rows of one or two pixels dim the colours).
    folder->laneHeight = 160;
    SongView& v = MakeView();
    v.pixels_per_beat = 32;
    v.UpdateLayout(false);
    EXPECT_EQ(BandOf(childMuted), nullptr);
    EXPECT_EQ(BandOf(childSoloed), nullptr);

    const segmentinfo* band = BandOf(folder);
    ASSERT_NE(band, nullptr);
    PhraseEditorElement2* notes = band->piano_roll;
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(v.IsFolderNoteView(notes));
    EXPECT_TRUE(v.piano_rolls.HasItem(notes));
    EXPECT_EQ(TracksOf(notes), (std::vector<const Track*>{childMuted, childSoloed}));
    // It shows, in the tracks' colours, without phrase headers, shading or note hits.
    EXPECT_EQ(notes->mode, EM_DISPLAY);
    EXPECT_EQ(notes->flags, EditingFlags2{0x220800014B4B} & ~EditingFlags2{0x2000B00});
    EXPECT_FALSE(notes->flags & EF_NOTE_HIT);
    EXPECT_EQ(notes->noteColouring, 139);
    EXPECT_EQ(notes->titleKind, 0);
    EXPECT_EQ(notes->chordShading, 0);
    EXPECT_EQ(notes->scaleShading, 0);
    EXPECT_EQ(notes->viewStartTick, band->start);
    EXPECT_EQ(notes->viewEndTick, band->start + band->length);
    EXPECT_EQ(notes->GetPhraseBaseColor(strings), childMuted->colour.ToARGB());
    EXPECT_EQ(notes->GetPhraseBaseColor(bass), childSoloed->colour.ToARGB());

    const PDrawSurface surface = Paint(v, 1280, 600);
    const float laneLeft = notes->GetFrame().left;
    const float top = notes->GetFrame().top;
    const float bottom = notes->GetFrame().bottom;
    struct expected_note
    {
        PhraseInstance* phrase;
        const Track* track;
        const Track* other;
    };
    for (const expected_note& e :
         {expected_note{strings, childMuted, childSoloed}, expected_note{bass, childSoloed, childMuted}})
        for (const PhraseNoteEvent& note : e.phrase->rendered_notes.events)
        {
            float left = 0, noteTop = 0, right = 0, noteBottom = 0;
            notes->GetNoteRect(e.phrase, note, &left, &noteTop, &right, &noteBottom);
            // Each note stands at its song tick inside the folder's band.
            const float tickX = laneLeft + static_cast<float>(e.phrase->start + note.start - band->start) *
                                               v.pixels_per_beat / 256.0f;
            EXPECT_NEAR(left, tickX, 8.0f) << note.note_rendered;
            EXPECT_GE(noteTop, top) << note.note_rendered;
            EXPECT_LE(noteBottom, bottom) << note.note_rendered;
            const uint32_t pixel = surface.PixelAt(static_cast<int>((left + right) / 2),
                                                   static_cast<int>((noteTop + noteBottom) / 2));
            EXPECT_LT(Distance(pixel, e.track->colour.ToARGB()), Distance(pixel, e.other->colour.ToARGB()))
                << e.track->name.String() << " note " << note.note_rendered << std::hex << " pixel 0x"
                << pixel;
        }
    // Strings sound above the bass: the higher pitch stands higher in the band.
    float l = 0, stringsTop = 0, r = 0, b = 0, bassTop = 0;
    notes->GetNoteRect(strings, strings->rendered_notes.EventAt(0), &l, &stringsTop, &r, &b);
    notes->GetNoteRect(bass, bass->rendered_notes.EventAt(0), &l, &bassTop, &r, &b);
    EXPECT_LT(stringsTop, bassTop);
    EXPECT_TRUE(MatchesGolden(surface, "songview_folder_notes_collapsed"));
}

TEST_F(FolderNoteView, TheEyeOffShowsNothingAndTheEyeButtonTogglesIt)
{
    folder->showChordNotes = 0;
    SongView& v = MakeView();
    EXPECT_EQ(BandOf(folder)->piano_roll, nullptr);
    EXPECT_TRUE(v.folder_note_views.empty());
    const int lanes = v.piano_rolls.CountItems();

    // The eye turned on: the next build gives the folder its note view, beside the tracks' own lanes.
    folder->showChordNotes = 1;
    v.RebuildLayout();
    ASSERT_NE(BandOf(folder)->piano_roll, nullptr);
    EXPECT_EQ(v.piano_rolls.CountItems(), lanes + 1);
    folder->showChordNotes = 0;
    v.RebuildLayout();
    EXPECT_EQ(BandOf(folder)->piano_roll, nullptr);
    EXPECT_EQ(v.piano_rolls.CountItems(), lanes);
    // A layout pass and a paint with the eye off reach no note view.
    v.pixels_per_beat = 16;
    v.UpdateLayout(false);
    Paint(v, 1280, 560);
    EXPECT_EQ(BandOf(folder)->piano_roll, nullptr);
}

TEST_F(FolderNoteView, HiddenTracksStayOutAndAnEmptyFolderShowsAnEmptyView)
{
    // The preview track is always hidden, even when a file puts it into a folder.
    Track* preview = AddTrack(Track::kTypeMIDI, "Preview", 40);
    preview->id = Track::kPreviewTrackId;
    preview->folderId = folder->id;
    AddNotes(preview, 0, 1024, {{0, 256, 60}});
    Track* empty = AddTrack(Track::kTypeFolder, "Empty", 40);
    SongView& v = MakeView();
    ASSERT_NE(preview->hidden, 0);
    EXPECT_EQ(TracksOf(BandOf(folder)->piano_roll), (std::vector<const Track*>{childMuted, childSoloed}));
    PhraseEditorElement2* none = BandOf(empty)->piano_roll;
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->tracks.IsEmpty());
    EXPECT_TRUE(none->ShownInstances().empty());
    // An empty view draws and lays out like any other.
    v.pixels_per_beat = 8;
    v.UpdateLayout(false);
    Paint(v, 1280, 600);
    EXPECT_EQ(BandOf(empty)->piano_roll, none);
}

TEST_F(FolderNoteView, NestedFoldersEachShowTheirOwnTracksAndRebuildsNeverTakeTheirViews)
{
    // Folder holds Strings, Bass and Inner; Inner holds Lead.
    Track* inner = AddTrack(Track::kTypeFolder, "Inner", 40);
    inner->folderId = folder->id;
    Track* lead = AddTrack(Track::kTypeMIDI, "Lead", 72);
    lead->folderId = inner->id;
    AddNotes(lead, 0, 2048, {{0, 1024, 79}});
    SongView& v = MakeView();
    PhraseEditorElement2* outer = BandOf(folder)->piano_roll;
    PhraseEditorElement2* nested = BandOf(inner)->piano_roll;
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(TracksOf(outer), (std::vector<const Track*>{childMuted, childSoloed, inner}));
    EXPECT_EQ(TracksOf(nested), (std::vector<const Track*>{lead}));

    const std::vector<const Track*> own = {childMuted, childSoloed, lead};
    std::vector<PhraseEditorElement2*> lanes;
    for (const Track* track : own)
        lanes.push_back(Lane(track));
    for (int build = 0; build < 3; ++build)
    {
        v.RebuildLayout();
        // Each track keeps its own lane holding that one track; the folders get new note views.
        for (size_t i = 0; i < own.size(); ++i)
        {
            EXPECT_EQ(Lane(own[i]), lanes[i]) << own[i]->name.String() << " build " << build;
            EXPECT_EQ(TracksOf(Lane(own[i])), (std::vector<const Track*>{own[i]}));
            EXPECT_FALSE(v.IsFolderNoteView(Lane(own[i])));
        }
        EXPECT_NE(BandOf(folder)->piano_roll, outer);
        EXPECT_NE(BandOf(inner)->piano_roll, nested);
        EXPECT_NE(BandOf(folder)->piano_roll, BandOf(inner)->piano_roll);
        outer = BandOf(folder)->piano_roll;
        nested = BandOf(inner)->piano_roll;
        EXPECT_EQ(v.folder_note_views, (std::vector<PhraseEditorElement2*>{outer, nested}));
    }
}

TEST_F(FolderNoteView, TheLayoutPassGivesTheViewTheZoomAndFitsItAgain)
{
    SongView& v = MakeView();
    PhraseEditorElement2* notes = BandOf(folder)->piano_roll;
    ASSERT_NE(notes, nullptr);
    v.pixels_per_beat = 48;
    notes->fixedLowPitch = 50;
    notes->verticalResetPending = 0;
    v.UpdateLayout(false);
    EXPECT_EQ(BandOf(folder)->piano_roll, notes);
    EXPECT_FLOAT_EQ(notes->pixelsPerQuarter, 48.0f);
    EXPECT_EQ(notes->fixedLowPitch, -1);
    EXPECT_EQ(notes->verticalResetPending, 1);
}

TEST_F(FolderNoteView, NoteEditingOfTheTracksIsNotDoubledByTheFoldersView)
{
    SongView& v = MakeView();
    v.editing_mode = 1;
    v.RebuildLayout();
    ASSERT_NE(BandOf(folder)->piano_roll, nullptr);
    for (PhraseNoteEvent& note : strings->edit_notes.events)
        note.flags |= PhraseNoteEvent::kSelected;
    v.CopySelectedNotesToClipboard();
    ASSERT_NE(v.note_clipboard, nullptr);
    EXPECT_EQ(v.note_clipboard->definition.notes.CountEvents(), 2);

    // A selection rule for the selected track works in that track's own lane, not in the folder's view.
    instrument->selected = 0;
    childSoloed->selected = 1;
    v.DeselectAllNotes();
    EXPECT_TRUE(v.ApplyNoteSelectionRule(FourCC("=1/4")));
    for (const PhraseNoteEvent& note : bass->edit_notes.events)
        EXPECT_TRUE(note.flags & PhraseNoteEvent::kSelected) << note.note_rendered;
    for (const PhraseNoteEvent& note : bass->rendered_notes.events)
        EXPECT_FALSE(note.flags & PhraseNoteEvent::kSelected) << note.note_rendered;
    for (const PhraseNoteEvent& note : strings->edit_notes.events)
        EXPECT_FALSE(note.flags & PhraseNoteEvent::kSelected) << note.note_rendered;
}
} // namespace
} // namespace song_view_folder_note_view_test
