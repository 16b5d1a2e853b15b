/*
 * Drives the transport model through its ports, with no engine or window. The ports here share one
 * model, so a value set on one can be read back from another or from the model itself. A listener
 * bound to a port receives the changes that port passes on until its id is unbound.
 */
#include "editor/EditorTransportModel.h"
#include "editor/SongViewPort.h"
#include "editor/TimelinePort.h"
#include "editor/TransportPort.h"

#include <gtest/gtest.h>

#include <vector>

TEST(EditorTransportModel, EachPortHearsOnlyItsOwnChangesAndMayLetGoWhileHearing)
{
    EditorTransportModel model;
    TransportPort transport(model);
    TimelinePort timeline(model);
    SongViewPort songView(model);
    std::vector<TransportChange> heardByTransport, heardByTimeline, heardBySongView;
    const int32_t transportId = transport.Bind([&](TransportChange c) { heardByTransport.push_back(c); });
    timeline.Bind([&](TransportChange c) { heardByTimeline.push_back(c); });
    // Declared ahead of Bind because the callback captures it by reference and needs the id that
    // Bind returns. Captured by value, it would still be 0.
    int32_t songViewId = 0;
    songViewId = songView.Bind(
        [&](TransportChange c)
        {
            heardBySongView.push_back(c);
            songView.Unbind(songViewId);
        });

    songView.SetTimelinePosition(512);
    // The listener is already gone, so no second Cursor is recorded, yet the model still moves on
    // to 768.
    songView.SetTimelinePosition(768);
    timeline.SetSelection(256, 1024);
    transport.SetPlayButton(1);
    transport.Unbind(transportId);
    transport.SetLoop(true);

    EXPECT_EQ(heardBySongView, std::vector<TransportChange>{TransportChange::Cursor}) << "unbound itself";
    EXPECT_EQ(heardByTimeline, std::vector<TransportChange>{TransportChange::Selection});
    EXPECT_EQ(heardByTransport, std::vector<TransportChange>{TransportChange::PlayState});
    EXPECT_EQ(songView.Cursor(), 768);
}

TEST(EditorTransportModel, ValuesKeepTheirRanges)
{
    EditorTransportModel model;
    struct Case
    {
        int32_t cursor, expected;
    };
    // -4096 is the lowest cursor kept; one tick lower goes to 0, not to the nearest limit.
    for (const Case c : {Case{-4096, -4096}, Case{-4097, 0}, Case{100000, 100000}})
    {
        model.SetCursor(c.cursor);
        EXPECT_EQ(model.Cursor(), c.expected) << c.cursor;
    }
    struct SpeedCase
    {
        int32_t speed, expected;
    };
    // 0 and -1 both become 1. Beyond the ends the speed is clamped, 9 to 4 and -40 to -4.
    for (const SpeedCase c : {SpeedCase{2, 2}, SpeedCase{-3, -3}, SpeedCase{0, 1}, SpeedCase{-1, 1},
                              SpeedCase{9, 4}, SpeedCase{-40, -4}})
    {
        model.SetSpeed(c.speed);
        EXPECT_EQ(model.Speed(), c.expected) << c.speed;
    }

    // An empty or reversed span is no selection; the region needs one.
    TransportPort transport(model);
    model.SetSelection(1024, 1024);
    EXPECT_FALSE(model.HasValidSelection());
    transport.SetLoopAndRegion(true, true);
    EXPECT_TRUE(transport.Loop());
    EXPECT_FALSE(transport.Region());
    model.SetSelection(1024, 2048);
    transport.SetLoopAndRegion(true, true);
    EXPECT_TRUE(transport.Region());
}

TEST(EditorTransportModel, APendingReturnPositionIsUsedOnce)
{
    EditorTransportModel model;
    TransportPort transport(model);
    // With no return position pending, the cursor goes to the tick given here.
    transport.PlaybackEnded(3000);
    EXPECT_EQ(model.Cursor(), 3000);
    transport.SetReturnPosition(512);
    transport.PlaybackEnded(3000);
    EXPECT_EQ(model.Cursor(), 512);
    EXPECT_EQ(transport.ReturnPosition(), EditorTransportModel::kNoReturnPosition);
    // The call before used up the 512, so 2000 counts.
    transport.PlaybackEnded(2000);
    EXPECT_EQ(model.Cursor(), 2000);
}
