// A rhythm track's lane in compact display: its patterns repeat until the next one, and the lane paints the
// phrase the track keeps of all their hits over the whole song under the patterns' own phrases.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

namespace phrase_editor_rhythm_track_draw_test
{

using namespace editing_flags;

namespace
{
// The flags of the song view's rhythm lanes.
constexpr EditingFlags2 kRhythmTrackLaneFlags = 0x5B0B | 0x80100000;

// A song of four bars with a rhythm track holding one pattern of a bar: hits on the first and third beats.
struct RhythmTrackLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* track = nullptr;

    RhythmTrackLane()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = song.AddRhythmTrack();
        PhraseInstance* pattern = MakeInstance(0, 1024, {{0, 128, 60}, {512, 128, 60}}).release();
        pattern->track = track;
        pattern->id = song.nextPhraseId++;
        track->phrases.AddItem(pattern);
        track->MarkAllDirty(true);
        track->Update();
    }
    PDrawSurface Paint(EditingFlags2 flags)
    {
        PhraseEditorElement2 element(nullptr, flags, EM_DISPLAY);
        element.AddTrack(track);
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(16); // the four bars in 256 pixels
        element.rowHeight = 20;
        PDrawSurface surface = MakeSurface(256, 24, 0xFF000000);
        element.SetFrame(PRect{0, 0, 256, 24});
        element.Draw(&surface);
        return surface;
    }
};
} // namespace

TEST(PhraseEditorRhythmTrackDraw, ACompactRhythmLanePaintsTheRepeatedHits)
{
    RhythmTrackLane lane;
    ASSERT_EQ(lane.track->rhythmPhrase.rendered_notes.CountEvents(), 8) << "the bar's two hits, four times";
    const PDrawSurface compact = lane.Paint(kRhythmTrackLaneFlags);
    EXPECT_TRUE(MatchesGolden(compact, "phrase_editor_rhythm_track_compact"));
    // The last three bars hold only the repeated hits: without them those bars look empty.
    lane.track->rhythmPhrase.rendered_notes.Clear(4096);
    const PDrawSurface withoutHits = lane.Paint(kRhythmTrackLaneFlags);
    bool differs = false;
    for (int y = 0; y < 24 && !differs; ++y)
        for (int x = 70; x < 256 && !differs; ++x)
            differs = compact.PixelAt(x, y) != withoutHits.PixelAt(x, y);
    EXPECT_TRUE(differs);
}
} // namespace phrase_editor_rhythm_track_draw_test
