#include "model/song/PhraseOrder.h"
#include "model/song/TrackDisplayDefaults.h"
#include "tests/model/song/TrackCoreTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using TrackCore = TrackCoreFixture;

TEST_F(TrackCore, HueStepsBy54DegreesPerIdFrom230)
{
    const struct
    {
        int32_t id;
        float hue;
    } cases[] = {{1, 230.0f}, {2, 284.0f}, {3, 338.0f}, {4, 32.0f}, {0, 176.0f}};
    for (const auto& c : cases)
    {
        Track track(Track::kTypeMIDI, c.id, nullptr, nullptr, false);
        EXPECT_FLOAT_EQ(track.colour.hue, c.hue) << "id " << c.id;
        EXPECT_FLOAT_EQ(track.colour.chroma, 0.2f);
        EXPECT_FLOAT_EQ(track.colour.lightness, 0.8f);
        EXPECT_FLOAT_EQ(track.colour.alpha, 1.0f);
    }
}

TEST_F(TrackCore, NewTrackDefaults)
{
    Track track(Track::kTypeMIDI, 5, nullptr, &song, false);
    EXPECT_EQ(track.GetID(), 5);
    EXPECT_EQ(track.GetSong(), &song);
    EXPECT_EQ(track.autoChannel, 1); // made without a preset
    EXPECT_EQ(track.instrumentShared, 0);
    EXPECT_EQ(track.dirty, 0);
    EXPECT_EQ(track.dirtyStart, 0);
    EXPECT_EQ(track.dirtyEnd, 0x7FFFFF);
    EXPECT_EQ(track.folderId, -1);
    EXPECT_EQ(track.folderOpen, 1);
    EXPECT_EQ(track.showKeyboard, 1);
    EXPECT_EQ(track.lowestNote, 64);
    EXPECT_EQ(track.highestNote, 64);
    EXPECT_EQ(track.pitchBendRange, 2);
    EXPECT_EQ(track.ghostOfId, -1);
    EXPECT_EQ(track.ghostOf, nullptr);
    EXPECT_EQ(track.generatorChannel, -1);
    EXPECT_EQ(track.defaultArticulationValue, -1);
    EXPECT_EQ(track.midiOutputDevice, -1);
    EXPECT_EQ(track.viewLaneHeight, 160);
    EXPECT_EQ(track.savedNoteColouring, 11);
    EXPECT_EQ(track.ideaPhraseCount, 2);
    EXPECT_EQ(track.endwith, 128);
    EXPECT_EQ(track.guitarSetup.tuning.stringCount, 6);
    EXPECT_EQ(track.guitarSetup.tuning.notes[0], 40);
    EXPECT_EQ(track.guitarSetup.tuning.notes[5], 64);
    EXPECT_GT(track.GetLaneHeight(), 0);
    // The instrument plays on the track's own channel and device.
    track.channel = 12;
    EXPECT_EQ(track.GetInstrument().Channel(), 12);
}

TEST_F(TrackCore, DisplayOptionsComeFromTheEditorDefaults)
{
    const TrackDisplayDefaults saved = GetTrackDisplayDefaults();
    TrackDisplayDefaults changed;
    changed.noteColouring = 12;
    changed.phraseLabels = 2;
    changed.showChordNotes = 0;
    changed.showAllNotes = 1;
    changed.noteShading = 3;
    changed.phraseBackground = 0;
    changed.noteLabels = 3;
    changed.showPhraseEnvelope = 1;
    changed.keyboardNoteNames = 1;
    changed.applyVoicingOnChord = 1;
    SetTrackDisplayDefaults(changed);
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    SetTrackDisplayDefaults(saved);

    EXPECT_EQ(track.noteColouring, 12);
    EXPECT_EQ(track.phraseLabels, 2);
    EXPECT_EQ(track.showChordNotes, 0);
    EXPECT_EQ(track.showAllNotes, 1);
    EXPECT_EQ(track.noteShading, 3);
    EXPECT_EQ(track.phraseBackground, 0);
    EXPECT_EQ(track.noteLabels, 3);
    EXPECT_EQ(track.showPhraseEnvelope, 1);
    EXPECT_EQ(track.keyboardNoteNames, 1);
    EXPECT_EQ(track.applyVoicingOnChord, 1);
}

TEST_F(TrackCore, ProcessorChainAndPhraseEnvelopeDependOnTheType)
{
    const struct
    {
        int32_t type;
        const char* processor; // null: no processor
        bool envelope;
    } cases[] = {
        {Track::kTypeMIDI, "Expression", true},      {Track::kTypePercussion, "Expression", true},
        {Track::kTypeGuitarTab, "Expression", true}, {Track::kTypeAudio, "Audio Gain", false},
        {Track::kTypeFolder, "Expression", false},   {Track::kTypeRhythm, nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        Track track(c.type, 1, nullptr, nullptr, false);
        if (c.processor == nullptr)
        {
            EXPECT_EQ(track.processors.CountItems(), 0);
        }
        else
        {
            ASSERT_EQ(track.processors.CountItems(), 1);
            EXPECT_EQ(track.processors.ItemAt(0)->name, c.processor);
        }
        EXPECT_EQ(track.hasPhraseEnvelope, 0);
        if (c.envelope)
        {
            ASSERT_EQ(track.phraseEnvelope.CountParameters(), 1);
            EXPECT_EQ(track.phraseEnvelope.name, "Track Phrase Envelope");
            EXPECT_EQ(track.phraseEnvelope.ParameterAt(0)->label, "Envelope Segments");
            EXPECT_EQ(track.phraseEnvelope.ParameterAt(0)->curve.CountPoints(), 0);
        }
        else
        {
            EXPECT_EQ(track.phraseEnvelope.CountParameters(), 0);
        }
    }
}

TEST_F(TrackCore, AnAudioPresetMakesTheChainAudioGain)
{
    Instrument audio;
    audio.kind = InstrumentKind::kAudio;
    Track track(Track::kTypeMIDI, 1, &audio, nullptr, false);
    ASSERT_EQ(track.processors.CountItems(), 1);
    EXPECT_EQ(track.processors.ItemAt(0)->name, "Audio Gain");
}

TEST_F(TrackCore, AdoptedPresetKeepsItsChannelAndDevice)
{
    const int32_t presetChannel = 21;
    const int32_t presetPort = 3;
    Instrument preset;
    preset.name = "Strings";
    preset.BindChannel(&presetChannel);
    preset.BindPort(&presetPort);

    Track adopted(Track::kTypeMIDI, 1, &preset, &song, true);
    EXPECT_EQ(adopted.instrumentShared, 1);
    EXPECT_EQ(adopted.autoChannel, 0);
    EXPECT_EQ(adopted.channel, 21);
    EXPECT_EQ(adopted.midiOutputDevice, 3);
    EXPECT_EQ(adopted.instrument.name, "Strings");
    // The copy reads the track's fields from now on, not the preset's.
    adopted.channel = 4;
    EXPECT_EQ(adopted.instrument.Channel(), 4);
    EXPECT_EQ(presetChannel, 21);

    // A sound font that failed to load is not adopted: the track assigns it itself.
    Instrument unloaded;
    unloaded.kind = InstrumentKind::kSoundFont;
    unloaded.fontId = -1;
    Track assigned(Track::kTypeMIDI, 2, &unloaded, nullptr, true);
    EXPECT_EQ(assigned.instrumentShared, 0);
    EXPECT_EQ(assigned.autoChannel, 0); // consumed by the assignment
}

TEST_F(TrackCore, AutomaticChannelPicksPercussionOrTheSongsFreeChannel)
{
    Instrument drums;
    drums.function = instrument_function::kPercussion;
    Track* first = Add();
    first->channel = 0;
    Track* second = Add();
    second->channel = 1;

    Track percussion(Track::kTypePercussion, 10, &drums, &song, false);
    EXPECT_EQ(percussion.channel, 9);

    Instrument piano;
    piano.name = "Piano";
    Track melodic(Track::kTypeMIDI, 11, &piano, &song, false);
    EXPECT_EQ(melodic.channel, 2);
    EXPECT_EQ(melodic.autoChannel, 0);
    EXPECT_EQ(melodic.GetName(), "Piano"); // an unnamed track takes the preset's name

    // An explicit channel wins over the automatic choice.
    melodic.AssignInstrument(&piano, 7);
    EXPECT_EQ(melodic.channel, 7);
}

TEST_F(TrackCore, DisplayNameWithoutTokensIsTheNameItself)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    track.SetName("Bass");
    EXPECT_EQ(&track.GetDisplayName(), &track.name);
    EXPECT_TRUE(track.displayName.IsEmpty());
    track.SetName(nullptr);
    EXPECT_EQ(track.GetDisplayName(), "");
}

TEST_F(TrackCore, DisplayNameExpandsChannelTokens)
{
    const struct
    {
        const char* name;
        int32_t channel;
        const char* expected;
    } cases[] = {
        {"{preset}", 20, "Ch 21 (Bus 2 Ch 5)"}, {"{preset}", 3, "Channel 4"}, {"{preset}", 15, "Channel 16"},
        {"{preset}", 16, "Ch 17 (Bus 2 Ch 1)"}, {"{ch}", 20, "21"},           {"Lead {ch}", 0, "Lead 1"},
        {"{unknown} x", 0, "{unknown} x"},      {"open {ch", 0, "open {ch"},
    };
    for (const auto& c : cases)
    {
        Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
        track.channel = c.channel;
        track.SetName(c.name);
        EXPECT_EQ(track.GetDisplayName(), c.expected) << c.name << " on " << c.channel;
    }
}

TEST_F(TrackCore, ExpandedDisplayNameIsCachedUntilTheNameChanges)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    track.channel = 3;
    track.SetName("{ch}");
    EXPECT_EQ(track.GetDisplayName(), "4");
    track.channel = 8; // a channel setter clears the cache; the field alone does not
    EXPECT_EQ(track.GetDisplayName(), "4");
    track.SetName("{ch}");
    EXPECT_EQ(track.GetDisplayName(), "9");
    // Changing the preset clears it as well.
    track.channel = 10;
    track.AssignInstrument(nullptr, -1);
    EXPECT_EQ(track.GetDisplayName(), "11");
}

TEST_F(TrackCore, GhostLabelIsRebuiltOnEveryCall)
{
    Track source(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    Track ghost(Track::kTypeMIDI, 2, nullptr, nullptr, false);
    ghost.ghostOf = &source;
    ghost.SetName("Bass");
    EXPECT_EQ(ghost.GetDisplayName(), "['ghst'] Bass");
    ghost.name = "Keys"; // no SetName: nothing cached survives
    EXPECT_EQ(ghost.GetDisplayName(), "['ghst'] Keys");

    ghost.channel = 20;
    ghost.SetName("{ch} Pad");
    EXPECT_EQ(ghost.GetDisplayName(), "['ghst'] 21 Pad");
}

TEST_F(TrackCore, MarkDirtyWidensThePendingRange)
{
    Track* track = Add();
    auto setMessages = [&]
    {
        track->status.Set("track", 1);
        song.status.Set("song", 2);
    };

    setMessages();
    track->MarkDirty(100, 200, false);
    EXPECT_EQ(track->dirty, 1);
    EXPECT_EQ(track->dirtyForce, 0);
    EXPECT_EQ(track->dirtyStart, 100);
    EXPECT_EQ(track->dirtyEnd, 200);
    EXPECT_TRUE(track->status.text.IsEmpty());
    EXPECT_TRUE(song.status.text.IsEmpty());

    // Already covered: nothing changes, force is not raised and the messages stay.
    setMessages();
    track->MarkDirty(150, 180, true);
    EXPECT_EQ(track->dirtyForce, 0);
    EXPECT_EQ(track->dirtyStart, 100);
    EXPECT_EQ(track->dirtyEnd, 200);
    EXPECT_EQ(track->status.text, "track");
    EXPECT_EQ(song.status.text, "song");

    track->MarkDirty(50, 300, true);
    EXPECT_EQ(track->dirtyStart, 50);
    EXPECT_EQ(track->dirtyEnd, 300);
    EXPECT_EQ(track->dirtyForce, 1);
    EXPECT_TRUE(track->status.text.IsEmpty());
    EXPECT_TRUE(song.status.text.IsEmpty());

    // Force is never taken back by a later mark without it.
    track->MarkDirty(0, 400, false);
    EXPECT_EQ(track->dirtyForce, 1);

    // On a clean track the next mark replaces range and force.
    track->dirty = 0;
    track->MarkDirty(10, 20, false);
    EXPECT_EQ(track->dirtyForce, 0);
    EXPECT_EQ(track->dirtyStart, 10);
    EXPECT_EQ(track->dirtyEnd, 20);

    track->MarkAllDirty(true);
    EXPECT_EQ(track->dirtyStart, 0);
    EXPECT_EQ(track->dirtyEnd, 0x7FFFFF);
    EXPECT_EQ(track->dirtyForce, 1);
}

TEST_F(TrackCore, MarkPhrasesChangedClearsTheMessages)
{
    Track* track = Add();
    track->status.Set("track", 1);
    song.status.Set("song", 1);
    track->MarkPhrasesChanged(false);
    EXPECT_EQ(track->phrasesChanged, 1);
    EXPECT_TRUE(track->status.text.IsEmpty());
    EXPECT_TRUE(song.status.text.IsEmpty());
}

TEST_F(TrackCore, PercussionTracksNeverTakePartInTheCompositeTrack)
{
    Track melodic(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    Track drums(Track::kTypePercussion, 2, nullptr, nullptr, false);
    EXPECT_FALSE(melodic.IsInComposite());
    melodic.SetInComposite(true);
    drums.SetInComposite(true);
    EXPECT_TRUE(melodic.IsInComposite());
    EXPECT_FALSE(drums.IsInComposite());
}

namespace
{
// Counts its own destruction, to show the controller holding it was destroyed with its owner.
class CountedCompanion : public ControllerCompanion
{
public:
    explicit CountedCompanion(int* destroyed) : fDestroyed(destroyed) {}
    ~CountedCompanion() override { ++*fDestroyed; }
    std::unique_ptr<ControllerCompanion> Clone() const override
    {
        return std::make_unique<CountedCompanion>(fDestroyed);
    }
    void Flatten(PBuffer*) const override {}
    int32_t Unflatten(PBuffer*) override { return 0; }

private:
    int* fDestroyed;
};
} // namespace

TEST_F(TrackCore, DestroyingATrackFreesWhatItOwns)
{
    // The controllers (processors and idea variations) show their destruction here; the phrases, curves,
    // clipboard and idea pools have no such witness: LeakSanitizer, in the SAN=1 pass, fails this test when
    // any of them outlives the track.
    int destroyed = 0;
    auto counted = [&destroyed]
    {
        auto* controller = new PhraseController;
        controller->phrase_defs.push_back(std::make_unique<CountedCompanion>(&destroyed));
        return controller;
    };
    auto track = std::make_unique<Track>(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    track->velocityCurve = std::make_unique<MIDICCCurve>(129);
    track->phrases.AddItem(new PhraseInstance);
    track->clipboard.AddItem(new PhraseInstance);
    track->ideaPhrases.AddItem(new PhraseInstance);
    track->ideaRhythms.AddItem(new PhraseDef);
    track->ideaVariations.AddItem(counted());
    track->processors.AddItem(counted());
    track.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(TrackCore, PhraseOrderIsByStartWithSourcesBeforeTheirCopies)
{
    PhraseInstance root;
    root.start = 0;
    PhraseInstance other;
    other.start = 512;
    PhraseInstance copyA;
    copyA.start = 512;
    copyA.source = &root;
    PhraseInstance copyB;
    copyB.start = 512;
    copyB.source = &root;
    PhraseInstance late;
    late.start = 1024;

    const std::vector<PhraseInstance*> inputs[] = {
        {&late, &copyB, &copyA, &other, &root},
        {&copyA, &root, &late, &other, &copyB},
        {&other, &copyB, &root, &copyA, &late},
    };
    std::vector<PhraseInstance*> first;
    for (std::vector<PhraseInstance*> list : inputs)
    {
        std::sort(list.begin(), list.end(), ComparePhraseInstances);
        EXPECT_EQ(list[0], &root);
        EXPECT_EQ(list[1], &other); // the unlinked phrase of tick 512 first
        EXPECT_EQ(list[4], &late);
        if (first.empty()) first = list;
        EXPECT_EQ(list, first); // the same order whatever the input order
    }
}
