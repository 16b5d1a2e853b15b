// Presses on the phrase envelope of a lane: a double click on a point removes it and beside the points adds
// one that then follows the pointer; a press on a point drags it. The song's envelope in the global mode, the
// track's own (copied from the song's on the first press) in the track mode.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace phrase_editor_envelope_clicks_test
{

using namespace editing_flags;

namespace
{
// A lane of 800 × 200 pixels: a quarter every 64 pixels from x 0, rows of 10 pixels from pitch 48 at the
// bottom. The song's envelope has points at (0, 60), (512, 64) and (1024, 62).
struct EnvelopeLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element;
    std::vector<int> codes;

    explicit EnvelopeLane(EditingMode2 mode) : element(nullptr, 0, mode)
    {
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        MIDICCCurve& global = Curve(song.globalEnvelope);
        global.RemoveAllPoints();
        for (auto [tick, value] : std::vector<std::pair<int, float>>{{0, 60}, {512, 64}, {1024, 62}})
            global.AddPoint(tick, value);
        element.window = &window;
        element.SetFrame(PRect{0, 0, 800, 200});
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.AddTrack(track);
        element.callbacks.notification = [this](int code) { codes.push_back(code); };
    }

    static MIDICCCurve& Curve(PhraseController& envelope) { return envelope.ParameterAt(0)->curve; }
    // Where the point of the tick and the pitch is drawn.
    PPoint At(int tick, float pitch) const { return PPoint{element.XForTick(tick), 200 - (pitch - 48) * 10}; }
    std::vector<int> Ticks(PhraseController& envelope)
    {
        std::vector<int> ticks;
        for (const MIDICCPoint& point : Curve(envelope).Points())
            ticks.push_back(point.tick);
        return ticks;
    }
};
} // namespace

// A double click closer than 10 pixels to a point removes it; at 10 pixels it adds a point under the pointer
// instead. Only the song's envelope changes in the global mode.
TEST(PhraseEditorEnvelopeClicks, ADoubleClickWithinTenPixelsRemovesElseAdds)
{
    const struct
    {
        float dx, dy;
        std::vector<int> ticks;
        std::vector<int> codes;
    } rows[] = {
        {0, 0, {0, 1024}, {16}},
        {7, 7, {0, 1024}, {16}},
        {6, 8, {0, 512, 536, 1024}, {17}}, // exactly 10 pixels away, 24 ticks later
        {0, -30, {0, 512, 512, 1024}, {17}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.dx << "," << row.dy);
        EnvelopeLane lane(EM_GLOBAL_ENVELOPE);
        const PPoint at = lane.At(512, 64);
        lane.element.MouseDown(PPoint{at.x + row.dx, at.y + row.dy}, 1, 2, 0);
        EXPECT_EQ(lane.Ticks(lane.song.globalEnvelope), row.ticks);
        EXPECT_EQ(lane.codes, row.codes);
    }

    EnvelopeLane lane(EM_GLOBAL_ENVELOPE);
    lane.element.MouseDown(PPoint{400, 20}, 1, 1, 0);
    EXPECT_EQ(lane.Ticks(lane.song.globalEnvelope), (std::vector<int>{0, 512, 1024}))
        << "a single click beside";
    lane.element.MouseDown(lane.At(512, 64), 2, 2, 0);
    EXPECT_EQ(lane.Ticks(lane.song.globalEnvelope).size(), 3u) << "the right button never edits";
}

// A drag moves the point with the pointer, its value in fractions of a pitch and its tick unsnapped; points
// it passes go. In the track mode the track takes the song's envelope first and keeps its own afterwards.
TEST(PhraseEditorEnvelopeClicks, ADragCarriesThePointAndTheTrackKeepsItsOwnEnvelope)
{
    EnvelopeLane lane(EM_TRACK_ENVELOPE);
    ASSERT_EQ(lane.track->hasPhraseEnvelope, 0);
    lane.window.trackPoints = {lane.At(700, 65.5f), lane.At(1100, 66.25f)};
    lane.element.MouseDown(lane.At(512, 64), 1, 1, 0);
    EXPECT_EQ(lane.track->hasPhraseEnvelope, 1);
    EXPECT_EQ(lane.Ticks(lane.track->phraseEnvelope), (std::vector<int>{0, 1100})) << "the point passed 1024";
    EXPECT_FLOAT_EQ(EnvelopeLane::Curve(lane.track->phraseEnvelope).PointAt(1).value, 66.25f);
    EXPECT_EQ(lane.Ticks(lane.song.globalEnvelope), (std::vector<int>{0, 512, 1024})) << "the song's stays";
    EXPECT_EQ(lane.codes, (std::vector<int>{17}));

    // From now on the track's own envelope is edited, whatever the song's does.
    EnvelopeLane::Curve(lane.song.globalEnvelope).RemoveAllPoints();
    lane.window.trackPoints = {};
    lane.element.MouseDown(lane.At(0, 60), 1, 2, 0);
    EXPECT_EQ(lane.Ticks(lane.track->phraseEnvelope), (std::vector<int>{1100}));
}
} // namespace phrase_editor_envelope_clicks_test
