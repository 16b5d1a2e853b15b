// Where a phrase and a track take their content from: a phrase's link and the end of its chain of links, a
// track's source track, and a track's envelope, which follows the song's until the track has its own.
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

TEST(TrackLinkAccess, APhraseChainEndsAtItsRootAndALoopEndsWhereItCloses)
{
    PhraseInstance root, middle, last;
    EXPECT_EQ(root.GetLinkSource(), nullptr);
    EXPECT_EQ(root.GetRootLinkSource(), nullptr) << "not linked";
    middle.source = &root;
    last.source = &middle;
    EXPECT_EQ(last.GetLinkSource(), &middle);
    EXPECT_EQ(last.GetRootLinkSource(), &root);

    // A chain that closes on itself ends where it closes instead of running forever.
    root.source = &last;
    PhraseInstance* end = last.GetRootLinkSource();
    EXPECT_EQ(end, &root);
    root.source = nullptr;
}

TEST(TrackLinkAccess, ATrackTakesTheSongsEnvelopeUntilItHasItsOwn)
{
    Song song;
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    auto* ghost = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
    song.AddTrack(ghost);
    EXPECT_EQ(track->GetSourceTrack(), nullptr);
    ghost->ghostOf = track;
    EXPECT_EQ(ghost->GetSourceTrack(), track);

    MIDICCCurve& global = song.globalEnvelope.ParameterAt(0)->curve;
    global.RemoveAllPoints();
    global.AddPoint(0, 60);
    EXPECT_EQ(track->GetEnvelope().ParameterAt(0)->curve.CountPoints(), 1);
    global.AddPoint(512, 64);
    EXPECT_EQ(track->GetEnvelope().ParameterAt(0)->curve.CountPoints(), 2) << "still following the song's";

    track->hasPhraseEnvelope = 1;
    global.AddPoint(1024, 62);
    EXPECT_EQ(track->GetEnvelope().ParameterAt(0)->curve.CountPoints(), 2) << "its own from now on";
}
