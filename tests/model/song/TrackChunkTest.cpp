#include "TrackTestSupport.h"

#include "framework/PBuffer.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/controller/ControllerTemplates.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "tests/model/controller/ControllerTestSupport.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using controller_test::Bytes;
using controller_test::Concat;
using controller_test::Text;
using controller_test::View;

namespace
{
Bytes I32(int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

const Bytes kHeader = {'k', 'a', 'r', 't', 1};

// The note forwarding rule of the folder fixture: "Forward note range to track", muted, 48 to -1, target 3.
const Bytes kRoute = {'T', 'U', 'O', 'R', 2, 5, 1, 48, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 3, 0,
                      0,   0,   8,   7,   6, 5, 4, 3,  2, 1, 9, 0,    0,    0,    0,    0, 0, 0, 0, 0};

// A folder track (no instrument section) with every extension block.
const Bytes kFolderTrack = Concat({
    kHeader,
    I32(7),                   // id
    I32(-1),                  // folder
    I32(3),                   // channel
    I32(4),                   // type: folder
    {0, 0, 0, 0x3F},          // volume 0.5
    Text("Keys"),             //
    I32(40),                  // lane height
    I32(0),                   // legacy colour
    I32(12),                  // note colouring
    {0x01, 0x98, 0xA6, 0x00}, // flags: muted, all notes hidden, shading 2, background 1, labels 1, note
                              // labels 3, folder open
    I32(0),                   // voicing kind
    I32(1),                   // master voicing
    Text(""),                 // voicing preset
    Text(""),                 // output device
    I32(0),                   // phrases
    I32(0),                   // processors
    I32(0),                   // legacy curves
    I32(0),                   // no envelope
    {0xF9, 0x00},             // extension bits 0, 3 to 7
    {0, 0, 0xC0, 0x3F},
    I32(2),
    I32(5), // zoom 1.5, row 2, offset 5
    I32(0),
    I32(160),
    I32(11),                                             // lane heights, saved colouring
    {0, 0, 0xB4, 0x42, 0, 0, 0x80, 0x3E, 0, 0, 0, 0x3F}, // hue 90, chroma 0.25, lightness 0.5
    {'T', 'I', 'U', 'G', 1, 4, 28, 33, 38, 43, 2, 0,
     24,  3,   4,   3,   2, 1, 0,  0,  0,  0,  0, 0}, // a bass with capo 2
    {0x03},                                           // tab converted and editable
    I32(1),
    kRoute,             // one forwarding rule
    {2, 0, 0xFF, 2, 1}, // master track B, timing -1/8, tempo 200 %, key velocity
});

// A MIDI track playing the built-in "Host" preset, with its generation settings. The "trki" block starts at
// offset 108: two gap bytes after the program at 102.
const Bytes kInstrumentTrack = Concat({
    kHeader,
    I32(2),
    I32(-1),
    I32(9),
    I32(0),             // id, folder, channel, type
    {0, 0, 0x80, 0x3F}, // volume 1.0
    Text("Bass"),       //
    I32(64),
    I32(0),
    I32(139),                 // lane height, legacy colour, note colouring
    {0x00, 0x58, 0x2A, 0x00}, // flags: the display defaults of a new track
    I32(0),
    I32(1),
    Text(""),
    Text(""),
    // instrument section
    Text("Plug-in Host"),
    Text("Host"),
    I32(0),
    I32(-1), // file, preset, kind, instance
    I32(0),
    I32(0),
    I32(0),
    I32(-1),       // articulation set, group, default, default value
    {12, 0, 0, 0}, // pitch-bend range 12, unused
    I32(5),        // program
    {0, 0},        // gap to the multiple of 4
    // "trki"
    I32(140),
    {'t', 'r', 'k', 'i'},
    I32(1),
    I32(1),
    I32(0),
    I32(3),
    I32(-3),
    I32(2),
    I32(1), // enabled, -, phrases, custom order, rhythms, variations
    {0, 0, 0, 0x3F},
    I32(2),
    Text("AB"),
    I32(0),
    I32(1), // 0.5 per phrase, magnet 2, order, -, lock
    I32(0),
    I32(0),
    I32(0),
    I32(1),
    Text("Pop"), // -, -, -, rule based, rule set
    I32(2),
    I32(3),
    I32(1),
    I32(3),
    I32(50),
    I32(1),
    I32(128),
    I32(1),
    I32(0),
    I32(1),
    I32(0),
    I32(1),
    I32(0),
    Text(""),
    I32(0),
    I32(0),
    I32(0), // no pools; 248 is a multiple of 4
    // phrases, processors, legacy curves, envelope
    I32(0),
    I32(0),
    I32(0),
    I32(0),
    {0xF9, 0x00},
    {0, 0, 0x80, 0xBF},
    I32(-1),
    I32(0), // zoom -1
    I32(0),
    I32(160),
    I32(11),                                                            //
    {0, 0, 0x8E, 0x43, 0xCD, 0xCC, 0x4C, 0x3E, 0xCD, 0xCC, 0x4C, 0x3F}, // hue 284, 0.2, 0.8
    {'T', 'I', 'U', 'G', 1, 6, 40, 45, 50, 55, 59, 64, 0, 0, 24, 3, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0},
    {0x00},
    I32(0),
    {0, 0, 0, 0, 0},
});

Bytes Flat(const Track& track, int32_t offset = 0)
{
    PBuffer out;
    for (int32_t i = 0; i < offset; ++i)
        out.AddUInt8(0xEE);
    track.Flatten(out);
    Bytes bytes = WrittenBytes(out);
    bytes.erase(bytes.begin(), bytes.begin() + offset);
    return bytes;
}

// A variation the library knows, registered for the tests of this file.
class TrackChunkTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        controller_templates::Register(TemplateKind::Variation, "Test Variation",
                                       [] { return controller_test::MakeTestVariation(); });
    }
    void TearDown() override
    {
        controller_templates::Unregister(TemplateKind::Variation, "Test Variation");
        TrackTest::TearDown();
    }

    int32_t Read(Track& track, const Bytes& bytes)
    {
        PBuffer in = View(bytes);
        const int32_t result = track.Unflatten(in);
        readTo = in.Length();
        return result;
    }

    int32_t readTo = 0;
};
} // namespace

TEST_F(TrackChunkTest, FolderTrackGolden)
{
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(Read(track, kFolderTrack), 0);
    EXPECT_EQ(readTo, static_cast<int32_t>(kFolderTrack.size()));

    EXPECT_EQ(track.id, 7);
    EXPECT_EQ(track.folderId, -1);
    EXPECT_EQ(track.channel, 3);
    EXPECT_EQ(track.type, Track::kTypeFolder);
    EXPECT_FLOAT_EQ(track.volume, 0.5f);
    EXPECT_STREQ(track.name.String(), "Keys");
    EXPECT_EQ(track.laneHeight, 40);
    EXPECT_EQ(track.noteColouring, 12);
    EXPECT_EQ(track.muted, 1);
    EXPECT_EQ(track.solo, 0);
    EXPECT_EQ(track.showChordNotes, 1);
    EXPECT_EQ(track.showAllNotes, 0);
    EXPECT_EQ(track.noteShading, 2);
    EXPECT_EQ(track.phraseBackground, 1);
    EXPECT_EQ(track.phraseLabels, 1);
    EXPECT_EQ(track.noteLabels, 3);
    EXPECT_EQ(track.showPhraseEnvelope, 1);
    EXPECT_EQ(track.folderOpen, 1);
    EXPECT_EQ(track.showKeyboard, 1);
    EXPECT_EQ(track.midiOutputDevice, 0);
    EXPECT_FLOAT_EQ(track.editorZoom, 1.5f);
    EXPECT_EQ(track.editorScrollRow, 2);
    EXPECT_EQ(track.editorScrollOffset, 5);
    EXPECT_EQ(track.viewLaneHeight, 160);
    EXPECT_EQ(track.savedNoteColouring, 11);
    EXPECT_FLOAT_EQ(track.colour.hue, 90.0f);
    EXPECT_FLOAT_EQ(track.colour.chroma, 0.25f);
    EXPECT_FLOAT_EQ(track.colour.lightness, 0.5f);
    EXPECT_FLOAT_EQ(track.colour.alpha, 1.0f);
    EXPECT_EQ(track.guitarSetup.tuning.Strings(), 4);
    EXPECT_EQ(track.guitarSetup.tuning.notes[0], 28);
    EXPECT_EQ(track.guitarSetup.tuning.capo, 2);
    EXPECT_EQ(track.tabConverted, 1);
    EXPECT_EQ(track.tabEditable, 1);
    ASSERT_EQ(track.routes.CountItems(), 1);
    EXPECT_EQ(track.routes.ItemAt(0)->condition, ForwardingRule::kForwardRange);
    EXPECT_EQ(track.routes.ItemAt(0)->targetId, 3);
    EXPECT_EQ(track.masterTrack, 2);
    EXPECT_EQ(track.timingOffset, -1);
    EXPECT_EQ(track.playbackTempo, 2);
    EXPECT_EQ(track.velocitySource, 1);
    EXPECT_EQ(track.ccCurves, nullptr);
    EXPECT_TRUE(track.phrasesChanged);
    EXPECT_TRUE(track.dirtyForce);

    EXPECT_EQ(Flat(track), kFolderTrack);
}

TEST_F(TrackChunkTest, InstrumentTrackGoldenFindsItsPresetAndAlignsItsSettings)
{
    InstrumentDB instruments;
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(Read(track, kInstrumentTrack), 0);
    EXPECT_EQ(readTo, static_cast<int32_t>(kInstrumentTrack.size()));

    EXPECT_STREQ(track.instrument.name.String(), "Host");
    EXPECT_EQ(track.channel, 9); // the chunk's channel, not the preset's
    EXPECT_EQ(track.instrument.Channel(), 9);
    EXPECT_EQ(track.pitchBendRange, 12);
    EXPECT_EQ(track.program, 5);
    EXPECT_EQ(track.defaultArticulationValue, -1);
    EXPECT_EQ(track.ideaEnabled, 1);
    EXPECT_EQ(track.ideaPhraseCount, 3);
    EXPECT_EQ(track.ideaArrangement, -3);
    EXPECT_FLOAT_EQ(track.ideaVariationsPerPhrase, 0.5f);
    EXPECT_STREQ(track.ideaCustomOrder.String(), "AB");
    EXPECT_EQ(track.ideaLock, 1);
    EXPECT_EQ(track.algo, 1);
    EXPECT_STREQ(track.rulename.String(), "Pop");
    EXPECT_EQ(track.expectedness, 50);
    EXPECT_EQ(track.endwith, 128);
    EXPECT_EQ(track.ideaRandomPhrases, 1);
    EXPECT_EQ(track.ideaRemoveUsed, 0);
    EXPECT_FLOAT_EQ(track.editorZoom, -1.0f);
    EXPECT_FLOAT_EQ(track.colour.hue, 284.0f);

    EXPECT_EQ(Flat(track), kInstrumentTrack);

    // Written one byte further on, the block still starts on a multiple of 4: one gap byte instead of two.
    const Bytes shifted = Flat(track, 1);
    EXPECT_EQ(shifted.size() + 1, kInstrumentTrack.size());
    PBuffer padded;
    padded.AddUInt8(0xEE);
    padded.AddBytes(shifted.data(), static_cast<int32_t>(shifted.size()));
    PBuffer in = padded.ReadingView();
    in.SetLength(1);
    Track again(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(again.Unflatten(in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Flat(again), kInstrumentTrack);
}

TEST_F(TrackChunkTest, ChunkEndingAfterItsVersionGivesTheDefaultsAndFailsForTheMissingSettings)
{
    Track track(Track::kTypeGuitarTab, 5, nullptr, nullptr, false);
    track.volume = 0.3f;
    track.showKeyboard = 0;
    EXPECT_EQ(Read(track, kHeader), -1);
    EXPECT_EQ(track.id, 0);
    EXPECT_EQ(track.type, 0);
    EXPECT_FLOAT_EQ(track.volume, 1.0f);
    EXPECT_EQ(track.laneHeight, 64);
    EXPECT_EQ(track.noteShading, 2);
    EXPECT_EQ(track.phraseBackground, 1);
    EXPECT_EQ(track.phraseLabels, 1);
    EXPECT_EQ(track.showChordNotes, 1);
    EXPECT_EQ(track.showAllNotes, 1);
    EXPECT_EQ(track.showPhraseEnvelope, 1);
    EXPECT_EQ(track.showKeyboard, 1);
}

TEST_F(TrackChunkTest, CorrectedMainFields)
{
    struct Case
    {
        Bytes volume;
        int32_t laneHeight;
        float expectedVolume;
        int32_t expectedLaneHeight;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 5, 1.0f, 64},          // no volume, lane too low
        {{0, 0, 0xC0, 0x7F}, 5000, 1.0f, 64}, // not a number, lane too high
        {{0, 0, 0x80, 0x3E}, 8, 0.25f, 8},    // the edges of the lane range hold
        {{0, 0, 0x80, 0x3E}, 4095, 0.25f, 4095},
    };
    for (const Case& c : cases)
    {
        // A folder track cut short after its lane height: the rest takes defaults, and nothing fails.
        const Bytes bytes =
            Concat({kHeader, I32(1), I32(-1), I32(0), I32(4), c.volume, Text(""), I32(c.laneHeight)});
        Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
        ASSERT_EQ(Read(track, bytes), 0);
        EXPECT_FLOAT_EQ(track.volume, c.expectedVolume) << c.laneHeight;
        EXPECT_EQ(track.laneHeight, c.expectedLaneHeight);
        // Neither block 0 nor 4 was there: zoom -1, the colour of the legacy ARGB 0.
        EXPECT_FLOAT_EQ(track.editorZoom, -1.0f);
        EXPECT_FLOAT_EQ(track.colour.lightness, 0.0f);
        EXPECT_FLOAT_EQ(track.colour.alpha, 0.0f);
    }
}

TEST_F(TrackChunkTest, NoteShadingOfThreeReadsBackAsTwo)
{
    Track track(Track::kTypeFolder, 1, nullptr, nullptr, false);
    track.noteShading = 3;
    track.phraseBackground = 0;
    track.phraseLabels = 2;
    Track copy(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(Read(copy, Flat(track)), 0);
    EXPECT_EQ(copy.noteShading, 2);
    EXPECT_EQ(copy.phraseBackground, 0);
    EXPECT_EQ(copy.phraseLabels, 2);
}

TEST_F(TrackChunkTest, LegacyColourAndCurvesOfOlderFiles)
{
    // Extension bits 1 and 4 absent; an old curve list holds one modulation curve.
    const Bytes curve = {'r', 't',  'c', 'm', 1, 1, 0, 0, 0, 0xB0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0,
                         0,   0x2A, 0,   0,   0, 1, 0, 0, 0, 0,    0, 0x80, 0x42, 0, 1, 0, 0, 0, 0};
    const Bytes bytes =
        Concat({kHeader,     I32(1),   I32(-1),
                I32(0),      I32(4),   {0, 0, 0x80, 0x3F},
                Text("Old"), I32(64),  {0xFF, 0xFF, 0xFF, 0xFF}, // legacy colour: opaque white
                I32(0),      I32(0),   I32(0),
                I32(0),      Text(""), Text(""),
                I32(0),      I32(0),   I32(1),
                curve,       I32(0),   {0x00, 0x00}});
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    track.ccCurves = std::make_unique<MIDICCCurveList>();
    track.ccCurves->AddCurve(7, 0);
    ASSERT_EQ(Read(track, bytes), 0);
    EXPECT_EQ(readTo, static_cast<int32_t>(bytes.size()));

    EXPECT_NEAR(track.colour.lightness, 1.0f, 0.0001f);
    EXPECT_LT(track.colour.chroma, 0.0001f);
    EXPECT_FLOAT_EQ(track.colour.alpha, 1.0f);
    // The list held before is gone; the old curve arrived in a new one.
    ASSERT_NE(track.ccCurves, nullptr);
    ASSERT_EQ(track.ccCurves->CountCurves(), 1);
    EXPECT_EQ(track.ccCurves->CurveAt(0)->Controller(), 1);
    EXPECT_EQ(track.ccCurves->CurveAt(0)->CountPoints(), 1);
}

TEST_F(TrackChunkTest, PhrasesProcessorsEnvelopeAndCurvesRoundTrip)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseInstance* source = Put(track, "Source", 0, 1024);
    PhraseInstance* copy = Put(track, "Copy", 1024, 0);
    copy->source = source;
    PhraseInstance* orphan = Put(track, "Orphan", 2048, 512);
    orphan->link_id = 999; // a source that is not on this track
    PhraseInstance* fresh = Put(track, "Fresh", 3072, 512);
    fresh->id = 0;
    track->processors.AddItem(controller_test::MakeTestVariation().release());
    auto unknown = controller_test::MakeTestVariation("Retired Variation");
    track->processors.AddItem(unknown.release());
    track->hasPhraseEnvelope = 1;
    track->phraseEnvelope.ParameterAt(0)->flags = PhraseParameter::kSingleValue;
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    track->ccCurves->AddCurve(11, 2)->AddNotePoint(256, 0.5f, false, nullptr, nullptr, 0);
    ForwardingRule rule;
    rule.condition = ForwardingRule::kTransposeUpBelow;
    rule.value1 = 60;
    track->routes.Add(rule);
    track->ideaPhrases.AddItem(MakePhrase("Idea", 1024).release());
    auto rhythm = std::make_unique<PhraseDef>();
    rhythm->name = "Clave";
    track->ideaRhythms.AddItem(rhythm.release());
    track->ideaVariations.AddItem(controller_test::MakeTestVariation().release());

    controller_templates::Unregister(TemplateKind::Variation, "Retired Variation");
    const Bytes stored = Flat(*track);

    // Read into a track of the song: the phrase stored without id takes the song's next one.
    const int32_t nextId = song.nextPhraseId;
    auto* loaded = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(loaded);
    ASSERT_EQ(Read(*loaded, stored), 0);
    EXPECT_EQ(readTo, static_cast<int32_t>(stored.size()));

    ASSERT_EQ(loaded->GetPhraseCount(), 4);
    PhraseInstance* loadedSource = loaded->GetPhrase(0);
    EXPECT_EQ(loaded->GetPhrase(1)->source, loadedSource);
    EXPECT_EQ(loaded->GetPhrase(1)->link_id, 0);
    EXPECT_EQ(loaded->GetPhrase(2)->source, nullptr);
    EXPECT_EQ(loaded->GetPhrase(2)->link_id, 999);
    EXPECT_EQ(loaded->GetPhrase(3)->id, nextId);
    for (const PhraseInstance* p : loaded->phrases)
        EXPECT_EQ(p->track, loaded);

    ASSERT_EQ(loaded->processors.CountItems(), 2);
    EXPECT_STREQ(loaded->processors.ItemAt(0)->name.String(), "Test Variation");
    EXPECT_FALSE(loaded->processors.ItemAt(0)->IsMissing());
    EXPECT_TRUE(loaded->processors.ItemAt(1)->IsMissing()); // kept as data
    EXPECT_TRUE(loaded->processorsChanged);
    EXPECT_TRUE(loaded->hasPhraseEnvelope);
    EXPECT_EQ(loaded->phraseEnvelope.ParameterAt(0)->flags, 0u); // the curve is in force
    ASSERT_NE(loaded->ccCurves, nullptr);
    EXPECT_EQ(loaded->ccCurves->CountCurves(), 1);
    EXPECT_EQ(loaded->routes.CountItems(), 1);
    ASSERT_EQ(loaded->ideaPhrases.CountItems(), 1);
    EXPECT_EQ(loaded->ideaPhrases.ItemAt(0)->track, loaded);
    EXPECT_EQ(loaded->ideaRhythms.CountItems(), 1);
    EXPECT_EQ(loaded->ideaVariations.CountItems(), 1);

    // Written again it is the same, but for the id the fresh phrase took and the envelope flag cleared.
    track->GetPhrase(3)->id = nextId;
    track->phraseEnvelope.ParameterAt(0)->flags = 0;
    EXPECT_EQ(Flat(*loaded), Flat(*track));
}

TEST_F(TrackChunkTest, GhostTracksStoreNoPhrasesButTheirSource)
{
    BuildSong(4);
    Track* source = AddTrack();
    Track* ghost = AddTrack();
    Put(ghost, "Mirrored", 0, 1024);
    ghost->ghostOf = source;
    ghost->ghostApplyVariations = 1;

    Track loaded(Track::kTypeMIDI, 0, nullptr, &song, false);
    ASSERT_EQ(Read(loaded, Flat(*ghost)), 0);
    EXPECT_EQ(loaded.GetPhraseCount(), 0);
    EXPECT_EQ(loaded.ghostOfId, source->id);
    EXPECT_EQ(loaded.ghostOf, nullptr); // the song resolves it
    EXPECT_EQ(loaded.ghostApplyVariations, 1);
}

TEST_F(TrackChunkTest, BrokenChunksAreRefused)
{
    Track model(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    model.processors.AddItem(controller_test::MakeTestVariation().release());
    const Bytes good = Flat(model);
    Bytes wrongSettingsTag = good;
    // The "trki" tag follows the 4-aligned size; find it and spoil it.
    const auto at = std::search(wrongSettingsTag.begin(), wrongSettingsTag.end(), std::begin("trki"),
                                std::begin("trki") + 4);
    ASSERT_NE(at, wrongSettingsTag.end());
    (*at) = 'x';
    Bytes hugePhraseCount = Concat({Bytes(kFolderTrack.begin(), kFolderTrack.begin() + 56), I32(0x7FFFFFFF)});
    ASSERT_EQ(I32(0), Bytes(kFolderTrack.begin() + 56, kFolderTrack.begin() + 60)); // the phrase count
    hugePhraseCount.insert(hugePhraseCount.end(), kFolderTrack.begin() + 60, kFolderTrack.end());
    Bytes brokenPhrase = Concat({Bytes(kFolderTrack.begin(), kFolderTrack.begin() + 56),
                                 I32(1),
                                 {'s', 'r', 'h', 'p', 99}}); // a "phrs" chunk of an unknown version
    Bytes negativeRoutes = kFolderTrack;
    const size_t routeCount = kFolderTrack.size() - 5 - kRoute.size() - 4;
    for (int i = 0; i < 4; ++i)
        negativeRoutes[routeCount + i] = 0xFF;

    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"tag only", {'k', 'a', 'r', 't'}},
        {"wrong tag", Concat({{'k', 'a', 'r', 'x', 1}, Bytes(kFolderTrack.begin() + 5, kFolderTrack.end())})},
        {"version 2", Concat({{'k', 'a', 'r', 't', 2}, Bytes(kFolderTrack.begin() + 5, kFolderTrack.end())})},
        {"settings tag", wrongSettingsTag},
        {"cut before the settings", Bytes(good.begin(), good.begin() + 87)},
        {"settings size cut", Bytes(good.begin(), good.begin() + 90)},
        {"huge phrase count", hugePhraseCount},
        {"broken phrase", brokenPhrase},
        {"negative route count", negativeRoutes},
    };
    for (const auto& [label, bytes] : cases)
    {
        Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
        EXPECT_EQ(Read(track, bytes), -1) << label;
        EXPECT_LE(readTo, static_cast<int32_t>(bytes.size())) << label;
    }
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    EXPECT_EQ(Read(track, good), 0);
}

TEST_F(TrackChunkTest, PercussionTracksStoreTheirDrumMapBeforeTheSettings)
{
    Track drums(Track::kTypePercussion, 3, nullptr, nullptr, false);
    drums.drumMap.SetName("Kit");
    drums.drumMap.AddEntry("Kick", 36, 1);
    drums.drumMap.AddEntry("Snare", 38, 0);
    drums.drumMap.UpdateVisibleNotes();
    const Bytes stored = Flat(drums);
    // After the 56 bytes of main fields: the two empty instrument names and 28 bytes of instrument values.
    const Bytes drumMapStart(stored.begin() + 86, stored.begin() + 90);
    EXPECT_EQ(drumMapStart, (Bytes{'0', 'm', 'r', 'd'}));

    Track loaded(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(Read(loaded, stored), 0);
    EXPECT_EQ(loaded.type, Track::kTypePercussion);
    EXPECT_TRUE(loaded.drumMap == drums.drumMap);
    EXPECT_EQ(loaded.drumMap.shownCount, 1);
    EXPECT_EQ(Flat(loaded), stored);

    // Other types store no map.
    Track keys(Track::kTypeMIDI, 4, nullptr, nullptr, false);
    keys.drumMap = drums.drumMap;
    const Bytes plain = Flat(keys);
    EXPECT_EQ(std::search(plain.begin(), plain.end(), drumMapStart.begin(), drumMapStart.end()), plain.end());
}

TEST_F(TrackChunkTest, TemplateTrackReadsItsInstanceRecordAndLosesItsId)
{
    const Bytes instance = Concat({{'n', 'i', 'M', 'I', 1}, I32(0x1200), Text("Synth"), I32(0), {0}});
    const Bytes stored = Concat({kFolderTrack, instance});
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    PBuffer in = View(stored);
    ASSERT_EQ(track.UnflattenTemplate(in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(track.id, 0);
    EXPECT_STREQ(track.name.String(), "Keys");

    EXPECT_FALSE(track.templateTrackDamaged);

    // A damaged track chunk still reads as far as it goes; the instance record behind it is looked for all
    // the same, and the id is given up either way.
    track.id = 9;
    const Bytes wrongTag = {'k', 'a', 'r', 'x', 1};
    PBuffer broken = View(wrongTag);
    EXPECT_EQ(track.UnflattenTemplate(broken), 0);
    EXPECT_TRUE(track.templateTrackDamaged);
    EXPECT_EQ(track.id, 0);
}

// One stored processor that cannot be read costs that processor, not the track: the reader finds the
// next one behind it, keeps everything else and says what it left out.
TEST_F(TrackChunkTest, ADamagedProcessorIsLeftOutAndReported)
{
    BuildSong(4);
    Track* model = AddTrack();
    model->SetName("Lead");
    Put(model, "Verse", 0, 1024);
    auto first = controller_test::MakeTestVariation();
    first->SetParamValue(0, 10.0f);
    auto second = controller_test::MakeTestVariation();
    second->SetParamValue(0, 20.0f);
    auto third = controller_test::MakeTestVariation();
    third->SetParamValue(0, 30.0f);
    model->processors.AddItem(first.release());
    model->processors.AddItem(second.release());
    model->processors.AddItem(third.release());
    model->hasPhraseEnvelope = 1;
    const Bytes good = Flat(*model);

    // The n-th "ctrl" chunk of the processor chain (the envelope's is the last one).
    const auto nth = [](Bytes& bytes, int which)
    {
        auto at = bytes.begin();
        for (int i = 0; i <= which; ++i)
            at = std::search(i == 0 ? at : at + 1, bytes.end(), std::begin("lrtc"), std::begin("lrtc") + 4);
        return at;
    };
    const auto damage = [&](int which)
    {
        Bytes bytes = good;
        const auto at = nth(bytes, which);
        EXPECT_NE(at, bytes.end());
        *(at + 4) = 42; // a "ctrl" version nobody wrote
        return bytes;
    };
    struct Case
    {
        int damaged;
        std::vector<float> kept;
    };
    const Case cases[] = {{0, {20.0f, 30.0f}}, {1, {10.0f, 30.0f}}, {2, {10.0f, 20.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.damaged);
        alerts.clear();
        const Bytes bytes = damage(c.damaged);
        Track loaded(Track::kTypeMIDI, 0, nullptr, &song, false);
        ASSERT_EQ(Read(loaded, bytes), 0);
        EXPECT_EQ(readTo, static_cast<int32_t>(bytes.size()));
        std::vector<float> values;
        for (const PhraseController* p : loaded.processors)
            values.push_back(p->GetParamValue(0));
        EXPECT_EQ(values, c.kept);
        EXPECT_EQ(loaded.unreadableProcessors, 1);
        EXPECT_EQ(loaded.GetPhraseCount(), 1);
        EXPECT_TRUE(loaded.hasPhraseEnvelope);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("Track 'Lead': processor " + std::to_string(c.damaged + 1) + " of 3"),
                  std::string::npos)
            << alerts[0];
    }

    // Nothing behind the damaged processor that reads as the rest of the track: the track is refused.
    Bytes cut = damage(2);
    cut.erase(nth(cut, 2) + 20, cut.end());
    Track refused(Track::kTypeMIDI, 0, nullptr, &song, false);
    EXPECT_EQ(Read(refused, cut), -1);
}

TEST_F(TrackChunkTest, ALoadedSelectedTrackReceivesLiveInput)
{
    std::vector<Track*> targets;
    Song::SetLiveTargetHook([&targets](Track* t) { targets.push_back(t); });
    Track selected(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    selected.selected = 1;
    Track plain(Track::kTypeMIDI, 2, nullptr, nullptr, false);

    Track loadedSelected(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(Read(loadedSelected, Flat(selected)), 0);
    Track loadedPlain(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(Read(loadedPlain, Flat(plain)), 0);
    Song::SetLiveTargetHook(nullptr);
    EXPECT_EQ(targets, std::vector<Track*>{&loadedSelected});
}

namespace
{
std::vector<std::string> gFeedbackTexts;

void* RecordFeedback(int, void*, void*, const char* text, float)
{
    if (text != nullptr) gFeedbackTexts.emplace_back(text);
    return nullptr;
}
} // namespace

// The stored preset is selected the way the user selects one, so a sound font being loaded for it shows its
// progress; the library's preset lends its instance number only for the selection.
TEST_F(TrackChunkTest, TheStoredPresetIsSelectedWithItsLoadingFeedback)
{
    InstrumentDB instruments;
    Instrument* host = instruments.FindInstrument(nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    host->kind = InstrumentKind::kSoundFont;
    host->file = "/nowhere/Kit.sfz";
    const auto ownInstance = host->pluginInstance;
    gFeedbackTexts.clear();
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    track.feedbackCallback = &RecordFeedback;
    ASSERT_EQ(Read(track, kInstrumentTrack), 0);
    ASSERT_FALSE(gFeedbackTexts.empty());
    EXPECT_NE(gFeedbackTexts.front().find("Loading"), std::string::npos) << gFeedbackTexts.front();
    EXPECT_NE(gFeedbackTexts.front().find("Kit.sfz"), std::string::npos) << gFeedbackTexts.front();
    EXPECT_STREQ(track.instrument.file.String(), "/nowhere/Kit.sfz");
    EXPECT_EQ(host->pluginInstance, ownInstance);
    EXPECT_EQ(track.channel, 9);
}

namespace
{
// An instance as a host registers it; it stores nothing of its own here.
class NoStateInstance : public HostedInstance
{
public:
    void SaveState(PBuffer*) const override {}
};

// The instance field of kInstrumentTrack: after the header, the main fields and the two names and the kind.
constexpr size_t kInstanceField = 78;

int32_t InstanceFieldOf(const Bytes& chunk)
{
    int32_t value = 0;
    std::memcpy(&value, chunk.data() + kInstanceField, sizeof value);
    return value;
}
} // namespace

// A track that plays through a hosted instance names it (low byte cleared) in its chunk while the registry
// holds it; a track whose number no host holds, or that is no plug-in track, writes -1, which reads as none.
TEST_F(TrackChunkTest, AHostedTrackNamesItsInstanceWhileTheRegistryHoldsIt)
{
    InstrumentDB instruments;
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    ASSERT_EQ(Read(track, kInstrumentTrack), 0);
    EXPECT_EQ(track.instrument.pluginInstance, 0u) << "-1 is no instance";
    ASSERT_EQ(InstanceFieldOf(kInstrumentTrack), -1);

    NoStateInstance instance;
    InstrumentManager::Get()->AddLoadedPlugin(0x30000500, "/x/Synth.vst3", &instance);
    struct Case
    {
        const char* name;
        int32_t kind;
        instrument_id id;
        int32_t written;
    };
    const Case cases[] = {
        {"a VST3 track", InstrumentKind::kVST3Instrument, 0x30000512, 0x30000500},
        {"a VST2 track", InstrumentKind::kVSTInstrument, 0x30000500, 0x30000500},
        {"a number no host holds", InstrumentKind::kVST3Instrument, 0x30000600, -1},
        {"a sound-font track", InstrumentKind::kSoundFont, 0x30000500, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        track.instrument.kind = c.kind;
        track.instrument.pluginInstance = c.id;
        EXPECT_EQ(InstanceFieldOf(Flat(track)), c.written);
    }
    InstrumentManager::Get()->RemoveLoadedPlugin(0x30000500);
    track.instrument.kind = InstrumentKind::kVST3Instrument;
    track.instrument.pluginInstance = 0x30000500;
    EXPECT_EQ(InstanceFieldOf(Flat(track)), -1) << "released";
}

// After a composition's record is read, each track plays on the id its instance has now; a number the record
// does not name plays nothing.
TEST_F(TrackChunkTest, RelinkingPointsTracksAtTheirRestoredInstances)
{
    Song song;
    const instrument_id stored[] = {0x30000500, 0x30000505, 0x20000600, 0x30000700, 0};
    for (instrument_id id : stored)
    {
        auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
        track->instrument.kind = InstrumentKind::kVST3Instrument;
        track->instrument.pluginInstance = id;
        song.tracks.AddItem(track);
    }
    // Instance 6 came back under 5's old number while 5 moved on: each track takes its own link once (no
    // chaining 6 -> 5 -> 9), a low byte is ignored, and 7 and the plain track play on none.
    song.RelinkHostedInstances({{0x30000500, 0x30000900}, {0x20000600, 0x30000500}});
    const instrument_id expected[] = {0x30000900, 0x30000900, 0x30000500, 0, 0};
    for (int i = 0; i < song.tracks.CountItems(); ++i)
        EXPECT_EQ(song.tracks.ItemAt(i)->instrument.pluginInstance, expected[i]) << i;
}

namespace
{
// A track's own guitar setup with one field (or all) out of what a chord search can use, as a damaged or
// hand-made file may hold it: written as it stands, read back into a track with the defaults.
TEST_F(TrackChunkTest, ATracksGuitarSetupOutOfRangeKeepsItsDefaultsFieldByField)
{
    const guitar_setup defaults;
    const struct
    {
        const char* what;
        std::function<void(guitar_setup&)> spoil;
    } rows[] = {
        {"no strings", [](guitar_setup& s) { s.tuning.stringCount = 0; }},
        {"a negative note", [](guitar_setup& s) { s.tuning.notes[2] = -7; }},
        {"from fret above to fret", [](guitar_setup& s) { s.fromFret = 20, s.toFret = 5; }},
        {"to fret beyond the neck", [](guitar_setup& s) { s.toFret = 90; }},
        {"a capo at the to fret", [](guitar_setup& s) { s.tuning.capo = 24; }},
        {"a negative spread", [](guitar_setup& s) { s.maxSpread = -1; }},
        {"six fingers", [](guitar_setup& s) { s.maxFingers = 6; }},
        {"one note a chord", [](guitar_setup& s) { s.minNotes = 1; }},
        {"an interval of 100", [](guitar_setup& s) { s.minInterval = 100; }},
        {"all of them",
         [](guitar_setup& s)
         {
             s.tuning.stringCount = 0;
             s.tuning.capo = -3;
             s.fromFret = -9;
             s.toFret = 127;
             s.maxSpread = 50;
             s.maxFingers = -2;
             s.minNotes = 9;
             s.minInterval = -4;
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Track written(Track::kTypeGuitarTab, 5, nullptr, nullptr, false);
        row.spoil(written.guitarSetup);
        ASSERT_FALSE(IsSearchableGuitarSetup(written.guitarSetup));
        const Bytes bytes = Flat(written);
        Track read(Track::kTypeGuitarTab, 5, nullptr, nullptr, false);
        ASSERT_EQ(Read(read, bytes), 0);
        const guitar_setup& s = read.guitarSetup;
        EXPECT_TRUE(IsSearchableGuitarSetup(s));
        EXPECT_EQ(s, defaults);
        EXPECT_EQ(s.tuning.capo, defaults.tuning.capo);
    }

    // A setup a search can use comes in as it was written.
    Track written(Track::kTypeGuitarTab, 5, nullptr, nullptr, false);
    written.guitarSetup.tuning.stringCount = 4;
    written.guitarSetup.tuning.notes[0] = 28;
    written.guitarSetup.tuning.capo = 2;
    written.guitarSetup.fromFret = 1;
    written.guitarSetup.toFret = 12;
    written.guitarSetup.maxFingers = 3;
    Track read(Track::kTypeGuitarTab, 5, nullptr, nullptr, false);
    ASSERT_EQ(Read(read, Flat(written)), 0);
    EXPECT_EQ(read.guitarSetup, written.guitarSetup);
    EXPECT_EQ(read.guitarSetup.tuning.capo, 2);
}
} // namespace
