#include "model/song/TrackSoundOutput.h"
#include "tests/library/InstrumentTestSupport.h"
#include "tests/model/song/TrackCoreTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Records what the tracks ask of the synthesiser and the outputs.
class RecordingOutput : public TrackSoundOutput
{
public:
    RecordingOutput() { SetTrackSoundOutput(this); }
    ~RecordingOutput() override { SetTrackSoundOutput(nullptr); }

    void SetChannelGain(int32_t channel, float gain) override { gains.push_back({channel, gain}); }
    void SetChannelPitchBendRange(int32_t channel, int32_t semitones) override
    {
        bendRanges.push_back({channel, semitones});
    }
    void SendToMIDIOutput(int32_t device, int32_t channel, std::span<const ControllerValue> values) override
    {
        midiSends.push_back({device, channel, {values.begin(), values.end()}});
    }
    void SendToPlugin(instrument_id, int32_t channel, std::span<const ControllerValue> values) override
    {
        pluginSends.push_back({0, channel, {values.begin(), values.end()}});
    }

    struct Gain
    {
        int32_t channel;
        float gain;
        bool operator==(const Gain&) const = default;
    };
    struct Range
    {
        int32_t channel, semitones;
        bool operator==(const Range&) const = default;
    };
    struct Send
    {
        int32_t device, channel;
        std::vector<ControllerValue> values;
    };
    std::vector<Gain> gains;
    std::vector<Range> bendRanges;
    std::vector<Send> midiSends;
    std::vector<Send> pluginSends;
};

Instrument SoundFont(const char* path, int32_t program = 5, int32_t bank = 1)
{
    Instrument preset;
    preset.kind = InstrumentKind::kSoundFont;
    preset.name = "Piano";
    preset.file = path;
    preset.program = program;
    preset.bankMSB = bank;
    return preset;
}

class TrackSound : public TrackCoreFixture
{
protected:
    // A folder track holding the given tracks.
    Track* Folder(std::initializer_list<Track*> members)
    {
        Track* folder = Add(Track::kTypeFolder);
        for (Track* member : members)
            member->folderId = folder->id;
        return folder;
    }

    FakeRoster roster;
    RecordingOutput output;
};
} // namespace

// ---- mute and solo

TEST_F(TrackSound, EffectiveMuteFollowsOwnMuteSoloPreviewAndFolderRules)
{
    struct Case
    {
        const char* what;
        int32_t type;
        int32_t id; // 0: the next id
        bool muted, soloed, otherSoloed, expected;
    };
    const Case cases[] = {
        {"plain, nothing set", Track::kTypeMIDI, 0, false, false, false, false},
        {"plain, muted", Track::kTypeMIDI, 0, true, false, false, true},
        {"plain, another track soloed", Track::kTypeMIDI, 0, false, false, true, true},
        {"soloed and muted", Track::kTypeMIDI, 0, true, true, false, false},
        {"soloed while another is too", Track::kTypeMIDI, 0, false, true, true, false},
        {"folder, another track soloed", Track::kTypeFolder, 0, false, false, true, false},
        {"folder, muted", Track::kTypeFolder, 0, true, false, false, true},
        {"preview, another track soloed", Track::kTypeMIDI, Track::kPreviewTrackId, false, false, true,
         false},
        {"preview, muted", Track::kTypeMIDI, Track::kPreviewTrackId, true, false, true, true},
        {"second preview id, another soloed", Track::kTypeMIDI, Track::kPreviewTrackId2, false, false, true,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        song.DeleteAllTracks();
        Track* other = Add();
        Track* track = Add(c.type);
        if (c.id != 0) track->id = c.id;
        track->muted = c.muted;
        track->solo = c.soloed;
        other->solo = c.otherSoloed;
        // The headers' rule and the renderer's are one.
        EXPECT_EQ(track->IsEffectivelyMuted(), c.expected);
        EXPECT_EQ(track->IsMuted(), c.expected);
    }
}

TEST_F(TrackSound, SoloCollectsTheSilencedTracksButNeverPreviewOrFolder)
{
    Track* a = Add();
    Track* b = Add();
    Track* c = Add();
    Track* preview = Add();
    preview->id = Track::kPreviewTrackId;
    Track* folder = Add(Track::kTypeFolder);

    song.muteChanged = 0;
    TList<Track*> silenced;
    a->SetSolo(true, &silenced);
    EXPECT_EQ(song.muteChanged, 1);
    ASSERT_EQ(silenced.CountItems(), 2);
    EXPECT_EQ(silenced.ItemAt(0), b);
    EXPECT_EQ(silenced.ItemAt(1), c);
    EXPECT_FALSE(preview->IsMuted());
    EXPECT_FALSE(folder->IsMuted());

    // Unsoloing leaves only the tracks muted on their own.
    c->muted = 1;
    silenced.MakeEmpty();
    a->SetSolo(false, &silenced);
    ASSERT_EQ(silenced.CountItems(), 1);
    EXPECT_EQ(silenced.ItemAt(0), c);
    EXPECT_FALSE(b->IsMuted());
}

TEST_F(TrackSound, FolderMuteFollowsItsMembersUpThroughNestedFolders)
{
    Track* a = Add();
    Track* b = Add();
    Track* inner = Folder({a, b});
    Track* c = Add();
    c->muted = 1;
    Track* outer = Folder({inner, c});

    a->SetMute(true);
    EXPECT_FALSE(inner->muted);
    b->SetMute(true);
    EXPECT_TRUE(inner->muted);
    EXPECT_TRUE(outer->muted) << "the inner folder and c are both muted";
    a->SetMute(false);
    EXPECT_FALSE(inner->muted);
    EXPECT_FALSE(outer->muted);
}

TEST_F(TrackSound, FolderSoloFollowsItsMembers)
{
    Track* a = Add();
    Track* b = Add();
    Track* folder = Folder({a, b});

    a->SetSolo(true, nullptr);
    EXPECT_FALSE(folder->solo);
    b->SetSolo(true, nullptr);
    EXPECT_TRUE(folder->solo);
    a->SetSolo(false, nullptr);
    EXPECT_FALSE(folder->solo);
}

TEST_F(TrackSound, FoldersThatContainEachOtherDoNotLoopForever)
{
    Track* a = Add();
    Track* f1 = Add(Track::kTypeFolder);
    Track* f2 = Add(Track::kTypeFolder);
    a->folderId = f1->id;
    f1->folderId = f2->id;
    f2->folderId = f1->id; // damaged data

    // Each walk ends; f1 also holds f2, which is neither muted nor soloed.
    a->SetMute(true);
    EXPECT_TRUE(a->muted);
    EXPECT_FALSE(f1->muted);
    a->SetSolo(true, nullptr);
    EXPECT_FALSE(f1->solo);
    f2->SetSolo(true, nullptr);
    EXPECT_TRUE(f1->solo);
}

// ---- channel and instrument

TEST_F(TrackSound, AutomaticChannelIsChosenOnceAndPercussionGoesToChannelTen)
{
    Instrument drums;
    drums.kind = InstrumentKind::kMIDI;
    drums.name = "Drums";
    drums.function = instrument_function::kPercussion;
    Instrument piano;
    piano.kind = InstrumentKind::kMIDI;
    piano.name = "Piano";

    Track* track = Add();
    ASSERT_TRUE(track->autoChannel) << "a track made without a preset waits for one";
    track->AssignInstrument(&drums, -1);
    EXPECT_EQ(track->channel, 9);
    EXPECT_EQ(track->name, "Drums");
    track->AssignInstrument(&piano, -1);
    EXPECT_EQ(track->channel, 9) << "the automatic choice happens once";
    track->AssignInstrument(&piano, 4);
    EXPECT_EQ(track->channel, 4);
    EXPECT_EQ(track->instrument.Channel(), 4);

    Track* other = Add();
    other->AssignInstrument(&piano, -1);
    EXPECT_NE(other->channel, 9) << "a plain MIDI preset takes a free channel from the song";
}

TEST_F(TrackSound, SetInstrumentLoadsTheFontForTheTrackChannelAndReleasesTheOldOne)
{
    Track* track = Add();
    track->SetChannel(6);
    track->volume = 0.5f;
    track->pitchBendRange = 12;
    const Instrument first = SoundFont("/fonts/a.sf2", 5, 1);
    track->SetInstrument(&first);
    const int32_t firstId = track->instrument.fontId;
    ASSERT_GE(firstId, 0);
    EXPECT_EQ(roster.References(firstId), 1);
    ASSERT_EQ(roster.selections.size(), 1u);
    EXPECT_EQ(roster.selections[0], (FakeRoster::Selection{firstId, 5, 1, 6}));
    EXPECT_EQ(track->name, "Piano");
    EXPECT_EQ(track->instrument.Channel(), 6);
    // The volume and bend range are applied again to the new slot.
    ASSERT_FALSE(output.gains.empty());
    EXPECT_EQ(output.gains.back(), (RecordingOutput::Gain{6, 0.5f}));
    ASSERT_FALSE(output.bendRanges.empty());
    EXPECT_EQ(output.bendRanges.back(), (RecordingOutput::Range{6, 12}));

    const Instrument second = SoundFont("/fonts/b.sf2");
    track->SetInstrument(&second);
    EXPECT_EQ(roster.References(firstId), 0);
    EXPECT_EQ(roster.References(track->instrument.fontId), 1);

    // The track's own preset: nothing is loaded again.
    const size_t loads = roster.log.size();
    track->SetInstrument(&track->instrument);
    EXPECT_EQ(roster.log.size(), loads);
}

TEST_F(TrackSound, AFontThatDoesNotLoadKeepsThePresetWithoutAProgram)
{
    roster.failing["/fonts/broken.sf2"] = 1;
    Track* track = Add();
    const Instrument broken = SoundFont("/fonts/broken.sf2");
    track->SetInstrument(&broken);
    EXPECT_EQ(track->instrument.kind, InstrumentKind::kSoundFont);
    EXPECT_EQ(track->instrument.file, "/fonts/broken.sf2");
    EXPECT_EQ(track->instrument.fontId, -1);
    EXPECT_TRUE(roster.selections.empty());
}

TEST_F(TrackSound, LoadingAnSfzReportsThroughTheFeedbackCallback)
{
    struct Call
    {
        int kind;
        void* entry;
        std::string text;
        float progress;
        Track::FontLoadFeedback during;
    };
    static std::vector<Call> calls;
    static int entryToken = 0;
    calls.clear();

    Track* track = Add();
    int userData = 0;
    track->feedbackUserData = &userData;
    track->feedbackCallback = [](int kind, void* user, void* entry, const char* text, float progress) -> void*
    {
        EXPECT_NE(user, nullptr);
        calls.push_back({kind, entry, text, progress, Track::CurrentFontLoadFeedback()});
        return &entryToken;
    };
    const Instrument sfz = SoundFont("C:\\Sounds\\strings/Violin.SFZ");
    track->SetInstrument(&sfz);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, 0);
    EXPECT_EQ(calls[0].entry, nullptr);
    EXPECT_EQ(calls[0].text, "['wait'] Loading [m]Violin.SFZ");
    EXPECT_EQ(calls[0].progress, 0.0f);
    EXPECT_EQ(calls[1].kind, 1);
    EXPECT_EQ(calls[1].entry, &entryToken);
    EXPECT_EQ(calls[1].text, "['chck'] Loaded [m]Violin.SFZ");
    EXPECT_EQ(calls[1].progress, -1.0f);
    EXPECT_EQ(calls[1].during.callback, nullptr) << "the loader's values are cleared before the last report";
    EXPECT_EQ(Track::CurrentFontLoadFeedback().entry, nullptr);

    // An SF2 opens no entry.
    calls.clear();
    const Instrument sf2 = SoundFont("/fonts/a.sf2");
    track->SetInstrument(&sf2);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TrackSound, VolumeReachesTheSynthesiserOnlyForAFontOnASynthChannel)
{
    struct Case
    {
        const char* what;
        int32_t type, kind, channel;
        bool applied;
    };
    const Case cases[] = {
        {"font on channel 5", Track::kTypeMIDI, InstrumentKind::kSoundFont, 5, true},
        {"font on channel 63", Track::kTypeMIDI, InstrumentKind::kSoundFont, 63, true},
        {"font on channel 70", Track::kTypeMIDI, InstrumentKind::kSoundFont, 70, false},
        {"font on channel -1", Track::kTypeMIDI, InstrumentKind::kSoundFont, -1, false},
        {"MIDI preset", Track::kTypeMIDI, InstrumentKind::kMIDI, 5, false},
        {"folder track", Track::kTypeFolder, InstrumentKind::kSoundFont, 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Track* track = Add(c.type);
        track->instrument.kind = c.kind;
        track->channel = c.channel;
        output.gains.clear();
        track->SetVolume(0.25f);
        EXPECT_EQ(track->volume, 0.25f);
        EXPECT_EQ(output.gains.size(), c.applied ? 1u : 0u);
        if (c.applied)
        {
            EXPECT_EQ(output.gains[0], (RecordingOutput::Gain{c.channel, 0.25f}));
        }
    }
}

TEST_F(TrackSound, PitchBendRangeGoesWhereThePresetPlays)
{
    Track* font = Add();
    font->instrument.kind = InstrumentKind::kSoundFont;
    font->channel = 3;
    font->SetPitchBendRange(7);
    EXPECT_EQ(font->pitchBendRange, 7);
    EXPECT_EQ(output.bendRanges, (std::vector<RecordingOutput::Range>{{3, 7}}));

    Track* midi = Add();
    midi->instrument.kind = InstrumentKind::kMIDI;
    midi->channel = 20;
    midi->midiOutputDevice = 2;
    midi->SetPitchBendRange(12);
    ASSERT_EQ(output.midiSends.size(), 1u);
    EXPECT_EQ(output.midiSends[0].device, 2);
    EXPECT_EQ(output.midiSends[0].channel, 20);
    EXPECT_EQ(output.midiSends[0].values,
              (std::vector<ControllerValue>{{101, 0}, {100, 0}, {6, 12}, {101, 127}, {100, 127}}));

    Track* plugin = Add();
    plugin->instrument.kind = InstrumentKind::kVSTInstrument;
    plugin->SetPitchBendRange(200);
    EXPECT_EQ(plugin->pitchBendRange, 127) << "kept within what controller 6 can carry";
    ASSERT_EQ(output.pluginSends.size(), 1u);
    EXPECT_EQ(output.pluginSends[0].values,
              (std::vector<ControllerValue>{{101, 0}, {100, 0}, {6, 127}, {101, 127}}));

    for (int32_t type : {Track::kTypeAudio, Track::kTypeFolder})
    {
        Track* silent = Add(type);
        silent->pitchBendRange = 2;
        silent->SetPitchBendRange(9);
        EXPECT_EQ(silent->pitchBendRange, 2);
    }
    EXPECT_EQ(output.bendRanges.size(), 1u);
}

TEST_F(TrackSound, ChannelAndDeviceNameSettersClearTheCachedLabel)
{
    Track* track = Add();
    track->instrument.kind = InstrumentKind::kSoundFont;
    track->SetName("{ch}");
    EXPECT_EQ(track->GetDisplayName(), "1");
    output.gains.clear();
    track->SetChannel(4);
    EXPECT_EQ(track->GetDisplayName(), "5");
    EXPECT_EQ(output.gains.size(), 1u) << "the new slot takes the volume";

    track->SetMidiOutputDeviceName("Port A");
    EXPECT_EQ(track->midiOutputDeviceName, "Port A");
    track->SetMidiOutputDeviceName(nullptr);
    EXPECT_TRUE(track->midiOutputDeviceName.IsEmpty());
}

// ---- selection, conversion, curves and envelopes

TEST_F(TrackSound, SelectingRaisesTheSelectionMarkAndRoutesLiveInput)
{
    std::vector<Track*> targets;
    Song::SetLiveTargetHook([&targets](Track* t) { targets.push_back(t); });
    Track* track = Add();
    song.selectionChanged = 0;
    track->SetSelected(true);
    EXPECT_TRUE(track->selected);
    EXPECT_EQ(song.selectionChanged, 1);
    track->SetSelected(false);
    EXPECT_FALSE(track->selected);
    Song::SetLiveTargetHook(nullptr);
    EXPECT_EQ(targets, (std::vector<Track*>{track, nullptr}));
}

TEST_F(TrackSound, OnlyARhythmTrackConvertsToMIDIAndGetsOneExpression)
{
    auto expressions = [](const Track* t)
    {
        int n = 0;
        for (const PhraseController* p : t->processors)
            n += p->name == "Expression" ? 1 : 0;
        return n;
    };
    Track* normal = Add();
    const int32_t height = normal->laneHeight;
    normal->ConvertToMIDITrack();
    EXPECT_EQ(normal->laneHeight, height);

    Track* rhythm = Add(Track::kTypeRhythm);
    ASSERT_EQ(expressions(rhythm), 0);
    rhythm->ConvertToMIDITrack();
    EXPECT_EQ(rhythm->type, Track::kTypeMIDI);
    EXPECT_EQ(rhythm->laneHeight, 200);
    EXPECT_EQ(expressions(rhythm), 1);

    rhythm->type = Track::kTypeRhythm;
    rhythm->ConvertToMIDITrack();
    EXPECT_EQ(expressions(rhythm), 1) << "an existing Expression is kept, none added";
}

TEST_F(TrackSound, EnvelopeDisplayExpandsAndCollapses)
{
    Track* track = Add();
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* visible = track->ccCurves->AddCurve(7, 0);
    MIDICCCurve* excluded = track->ccCurves->AddCurve(10, 0);
    excluded->SetFlags(0x01);

    // Parameters: an envelope, a fixed-value envelope already shown, a plain one.
    auto* processor = new PhraseController();
    processor->AddParameter().envelope_flags = PhraseParameter::kOffersEnvelope;
    processor->AddParameter();
    processor->AddParameter();
    processor->parameters[1].flags = PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown;
    processor->parameters[1].envelope_flags = PhraseParameter::kOffersEnvelope;
    track->processors.AddItem(processor);
    auto shown = [&](int i)
    { return (processor->parameters[i].flags & PhraseParameter::kEnvelopeShown) != 0; };

    track->SetEnvelopesExpanded(true);
    EXPECT_TRUE(visible->Flags() & MIDICCCurve::kShown);
    EXPECT_FALSE(excluded->Flags() & MIDICCCurve::kShown);
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(2)) << "not an envelope";

    track->SetEnvelopesExpanded(false);
    EXPECT_FALSE(visible->Flags() & MIDICCCurve::kShown);
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(1)) << "fixed values are left alone";

    // Already expanded: nothing changes, even where the bits disagree.
    track->SetEnvelopesExpanded(true);
    visible->SetFlags(0);
    track->SetEnvelopesExpanded(true);
    EXPECT_FALSE(visible->Flags() & MIDICCCurve::kShown);
}

TEST_F(TrackSound, HasEnvelopesIgnoresExcludedCurvesAndFixedOrHiddenParameters)
{
    Track* track = Add();
    for (PhraseController* p : track->processors)
        delete p;
    track->processors.MakeEmpty();
    EXPECT_FALSE(track->HasEnvelopes());

    track->ccCurves = std::make_unique<MIDICCCurveList>();
    track->ccCurves->AddCurve(7, 0)->SetFlags(0x01);
    auto* processor = new PhraseController();
    processor->AddParameter().flags = PhraseParameter::kSingleValue;
    processor->AddParameter().flags = PhraseParameter::kHidden;
    track->processors.AddItem(processor);
    EXPECT_FALSE(track->HasEnvelopes());

    processor->AddParameter();
    EXPECT_TRUE(track->HasEnvelopes());
}

TEST_F(TrackSound, ResendCurvesMarksEveryCurve)
{
    Track* track = Add();
    track->ResendCurves(); // no curve list yet
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    track->ccCurves->AddCurve(7, 0);
    track->ccCurves->AddCurve(10, 0)->SetFlags(MIDICCCurve::kShown);
    track->ResendCurves();
    for (int i = 0; i < track->ccCurves->CountCurves(); ++i)
        EXPECT_TRUE(track->ccCurves->CurveAt(i)->Flags() & MIDICCCurve::kResend);
    EXPECT_TRUE(track->ccCurves->CurveAt(1)->Flags() & MIDICCCurve::kShown);
}
