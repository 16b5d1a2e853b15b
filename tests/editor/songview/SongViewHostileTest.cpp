/*
 * Builds songs with extreme lane heights, thousands of chords and folders that contain each other,
 * then puts each one through a shared routine that lays out, draws and checks the bands in five
 * editing modes. The tests change the fixture's song before they make the view, so its first
 * layout already meets the odd data.
 */
#include "SongViewFixture.h"

#include "tests/support/PixelTable.h"

#include <climits>

namespace
{
// Compositions a damaged or hostile file can hold must lay out and draw without fault.
class SongViewHostile : public SongViewTest
{
public:
    void LayOutAndDrawInEveryMode(SongView& v)
    {
        for (int mode : {0, 1, 4, 6, 7})
        {
            v.editing_mode = mode;
            v.RebuildLayout();
            v.UpdateLayout(true);
            PDrawSurface surface = MakeSurface(640, 360, 0xFF000000);
            v.SetFrame(PRect{0, 0, 640, 360});
            v.Draw(&surface);
            v.DrawAfterChildren(&surface);
            int32_t y = 0;
            for (const segmentinfo& band : v.segments)
            {
                // The bands must stack without gap or overlap: the first starts at 0 and the next
                // at the sum of the heights before it, so heights of 20 and 30 put the third band
                // at 50.
                ASSERT_EQ(band.y, y) << "mode " << mode;
                ASSERT_GE(band.height, 0) << "mode " << mode;
                y += band.height;
            }
        }
    }
};

TEST_F(SongViewHostile, ExtremeStoredHeights)
{
    instrument->laneHeight = INT_MAX;
    percussion->laneHeight = INT_MIN;
    guitar->laneHeight = -1;
    rhythm->laneHeight = 0;
    song.viewState.Set("voicing_track_height", KeyedValue(int32_t{INT_MIN}));
    song.viewState.Set("master_track_height", KeyedValue(int32_t{-300}));
    SongView& v = MakeView();
    v.show_voicing_track = 1;
    LayOutAndDrawInEveryMode(v);
}

TEST_F(SongViewHostile, ThousandsOfChordsAndEmptyFragments)
{
    SongFragment* part = AddNode(song.rootFragment);
    AddNode(part);              // a line without slots
    AddNode(song.rootFragment); // a part without lines
    SongFragment* line = AddNode(part);
    for (int i = 0; i < 4000; ++i)
        AddChordSlot(line, i % 12, i % 2 == 0, 64 + (i % 3) * 64);
    song.SetStructureChanged(false);
    song.mergePending = 1;
    song.UpdateStructure();
    SongView& v = MakeView();
    v.pixels_per_beat = 0.5f;
    LayOutAndDrawInEveryMode(v);
    EXPECT_GE(v.segments[1].phrases->size(), 4008u);
}

TEST_F(SongViewHostile, DanglingAndCircularFolderIds)
{
    childMuted->folderId = 12345;
    childSoloed->folderId = childSoloed->id;
    folder->folderId = childMuted->id; // folder inside its own child
    childMuted->folderId = folder->id;
    Track* other = AddTrack(Track::kTypeFolder, "Loop", 30);
    other->folderId = folder->id;
    folder->folderId = other->id;
    Track* inside = AddTrack(Track::kTypeMIDI, "Inside", 40);
    inside->folderId = other->id;
    SongView& v = MakeView();
    LayOutAndDrawInEveryMode(v);
    // Here folder and other are each other's parent, so a walk up from this track never reaches a
    // root. It must still end, and the track must still get its band.
    EXPECT_NE(BandOf(inside), nullptr);
}
} // namespace
