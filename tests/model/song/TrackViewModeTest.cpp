/*
 * Checks that entering the view mode and leaving it again are inverse steps for a track's lane
 * height, note colouring and marks. Entering stores the normal values beside the live ones, in
 * further track fields and in a second flag bit of each parameter and curve; leaving reads them
 * back. Entering takes one track, while leaving takes the song's whole track list.
 */
#include "model/song/TrackViewMode.h"
#include "tests/model/song/TrackCoreTestSupport.h"

#include <vector>

namespace track_view_mode_test
{

namespace
{
constexpr uint32_t kMark = 0x2;

class TrackViewMode : public TrackCoreFixture
{
protected:
    // A track with two processor parameters and two curves, the first of each marked.
    Track* MarkedTrack()
    {
        Track* track = Add();
        track->laneHeight = 120;
        track->noteColouring = 12;
        PhraseController* processor = track->processors.ItemAt(0);
        // The 0x1 bit has nothing to do with marks and shows that entering leaves other flags
        // alone.
        processor->parameters.at(0).flags = kMark | 0x1;
        processor->AddParameter().flags = 0x4; // a stale saved mark without the mark itself
        track->ccCurves = std::make_unique<MIDICCCurveList>();
        track->ccCurves->AddCurve(7, 0)->SetFlags(kMark);
        // Curves save their mark in 0x10, where parameters use 0x4; this one too starts with a
        // stale saved bit and no mark.
        track->ccCurves->AddCurve(10, 0)->SetFlags(0x10);
        return track;
    }

    static std::vector<uint32_t> ParameterFlags(const Track* track)
    {
        std::vector<uint32_t> flags;
        for (const PhraseParameter& p : track->processors.ItemAt(0)->parameters)
            flags.push_back(p.flags);
        return flags;
    }
    static std::vector<uint32_t> CurveFlags(const Track* track)
    {
        std::vector<uint32_t> flags;
        for (int i = 0; i < track->ccCurves->CountCurves(); ++i)
            flags.push_back(track->ccCurves->CurveAt(i)->Flags());
        return flags;
    }
};
} // namespace

TEST_F(TrackViewMode, EnteringSwapsHeightColouringAndSavesMarks)
{
    Track* track = MarkedTrack();
    track->altLaneHeight = 48;
    ApplyTrackViewMode({.colourByTrackAndVelocity = 1, .clearMarks = 1}, track);
    EXPECT_EQ(track->laneHeight, 48);
    EXPECT_EQ(track->viewLaneHeight, 120);
    EXPECT_EQ(track->savedNoteColouring, 12);
    EXPECT_EQ(track->noteColouring, 139);
    // The first parameter goes from 0x3 to 0x5, its mark moved into the saved bit. The second goes
    // from 0x4 to 0, because entering rewrites the saved bit from the present mark.
    EXPECT_EQ(ParameterFlags(track), (std::vector<uint32_t>{0x1 | 0x4, 0}));
    EXPECT_EQ(CurveFlags(track), (std::vector<uint32_t>{0x10, 0}));

    Track* plain = MarkedTrack();
    plain->altLaneHeight = 48;
    ApplyTrackViewMode({}, plain);
    EXPECT_EQ(plain->noteColouring, 12);
    // Without clearMarks the mark is still saved, but it also stays visible.
    EXPECT_EQ(ParameterFlags(plain), (std::vector<uint32_t>{0x1 | kMark | 0x4, 0}));
    EXPECT_EQ(CurveFlags(plain), (std::vector<uint32_t>{kMark | 0x10, 0}));
}

TEST_F(TrackViewMode, LeavingWithoutChangesRestoresEverything)
{
    for (const TrackViewModeOptions options : {TrackViewModeOptions{}, TrackViewModeOptions{1, 1}})
    {
        // Restoring works on every track in the song, so the track of the round before must not be
        // there.
        song.DeleteAllTracks();
        Track* track = MarkedTrack();
        track->altLaneHeight = 48;
        const auto parameters = ParameterFlags(track);
        ApplyTrackViewMode(options, track);
        RestoreTrackViewMode(song.tracks);
        EXPECT_EQ(track->laneHeight, 120);
        EXPECT_EQ(track->noteColouring, 12);
        // The marks come back; the stale saved bit of the second parameter does not mark it.
        EXPECT_EQ(ParameterFlags(track)[0] & kMark, kMark);
        EXPECT_EQ(ParameterFlags(track)[1] & kMark, 0u);
        EXPECT_EQ(CurveFlags(track)[0] & kMark, kMark);
        EXPECT_EQ(CurveFlags(track)[1] & kMark, 0u);
        // Guards the checks above: the mark was there before the mode was entered.
        EXPECT_EQ(parameters[0] & kMark, kMark);
    }
}

TEST_F(TrackViewMode, HeightChangedInTheModeComesBackNextTime)
{
    Track* track = MarkedTrack();
    track->altLaneHeight = 48;
    ApplyTrackViewMode({}, track);
    track->laneHeight = 77; // the user resizes the lane while the mode is on
    RestoreTrackViewMode(song.tracks);
    EXPECT_EQ(track->laneHeight, 120);
    // Leaving swaps rather than discards: 77 is kept as the mode's height while the lane returns
    // to 120, so the next entry shows 77 and not the 48 set at first.
    EXPECT_EQ(track->altLaneHeight, 77);
    ApplyTrackViewMode({}, track);
    EXPECT_EQ(track->laneHeight, 77);
}

TEST_F(TrackViewMode, ItemsUnmarkedBeforeAreUnmarkedAfterWhateverHappenedInBetween)
{
    Track* track = MarkedTrack();
    ApplyTrackViewMode({}, track);
    // Marks everything during the mode. Leaving has to set the mark from the saved bit, clearing
    // it where that bit is 0; merely adding saved marks would leave the second items marked.
    for (PhraseParameter& p : track->processors.ItemAt(0)->parameters)
        p.flags |= kMark;
    for (int i = 0; i < track->ccCurves->CountCurves(); ++i)
        track->ccCurves->CurveAt(i)->SetFlags(track->ccCurves->CurveAt(i)->Flags() | kMark);
    RestoreTrackViewMode(song.tracks);
    EXPECT_EQ(ParameterFlags(track)[1] & kMark, 0u);
    EXPECT_EQ(CurveFlags(track)[1] & kMark, 0u);
    EXPECT_EQ(ParameterFlags(track)[0] & kMark, kMark);
    EXPECT_EQ(CurveFlags(track)[0] & kMark, kMark);
}

TEST_F(TrackViewMode, ATrackWithoutAHeightForTheModeKeepsItsLane)
{
    Track* track = MarkedTrack();
    // Zero stands for no height chosen yet, so entering must not copy it into the lane.
    ASSERT_EQ(track->altLaneHeight, 0);
    ApplyTrackViewMode({}, track);
    EXPECT_EQ(track->laneHeight, 120);
    RestoreTrackViewMode(song.tracks);
    EXPECT_EQ(track->laneHeight, 120);
    // Leaving stores the lane's current height even so, and from then on the track has a height
    // for the mode.
    EXPECT_EQ(track->altLaneHeight, 120);
}
} // namespace track_view_mode_test
