#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/SafeFileWriter.h"
#include "model/phrase/MissingAudioReport.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/model/controller/ControllerTestSupport.h"
#include "tests/support/BufferView.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WrittenBytes.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/GuitarSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace song_file_test
{

namespace
{
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
Bytes U8(uint8_t value)
{
    return {value};
}
Bytes U16(uint16_t value)
{
    return {uint8_t(value), uint8_t(value >> 8)};
}
Bytes I32(int64_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
Bytes I64(uint64_t value)
{
    return Cat({I32(int64_t(value & 0xFFFFFFFFu)), I32(int64_t(value >> 32))});
}
Bytes Str(const char* text)
{
    Bytes bytes(text, text + std::strlen(text));
    bytes.push_back(0);
    return bytes;
}
Bytes Tag(const char (&text)[5])
{
    return {uint8_t(text[3]), uint8_t(text[2]), uint8_t(text[1]), uint8_t(text[0])};
}
Bytes Masked(Bytes bytes)
{
    for (uint8_t& byte : bytes)
        byte ^= Song::kBodyMask;
    return bytes;
}

// The body without its date of writing (six int32 behind the name and the composer), which differs
// between writes.
Bytes WithoutDate(Bytes bytes)
{
    size_t at = 8;
    for (int text = 0; text < 2; ++text)
    {
        while (at < bytes.size() && bytes[at] != 0)
            ++at;
        ++at;
    }
    if (at + 24 <= bytes.size()) bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + 24));
    return bytes;
}

// Equal bytes; otherwise the first offset where they differ, with a few bytes of each from there.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected)
{
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    if (at == actual.size() && at == expected.size()) return ::testing::AssertionSuccess();
    auto around = [at](const Bytes& bytes)
    {
        std::string text;
        for (size_t i = at; i < bytes.size() && i < at + 16; ++i)
            text += std::to_string(bytes[i]) + " ";
        return text;
    };
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at " << at
           << ": [" << around(actual) << "] vs [" << around(expected) << "]";
}

Bytes Flat(Song& song)
{
    PBuffer out;
    EXPECT_EQ(song.FlattenBinary(&out), 0);
    return WrittenBytes(out);
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

Bytes ReadBytes(const std::string& path)
{
    std::string text = ReadTextFile(path);
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> Names(SongFragment* node)
{
    std::vector<std::string> names;
    node->ForEach([&names](SongFragment* each) { names.emplace_back(each->name.String()); });
    return names;
}

class SongFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
    }

    SongFragment* Add(SongFragment* parent, const char* name, int32_t length = 0)
    {
        auto* node = new SongFragment;
        node->name.SetTo(name);
        node->length = length;
        parent->AddChild(node);
        return node;
    }

    PhraseInstance* Put(Song& song, Track* track, const char* name, int32_t start, int32_t length,
                        uint32_t flags = 0)
    {
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes.length = length;
        def.flags = flags;
        for (int i = 0; i < 4; ++i)
        {
            PhraseNoteEvent& note = def.notes.AddEvent();
            note.start = i * 256;
            note.length = 200;
            note.note_index = static_cast<int8_t>(i % 3);
            note.flags = 0x1;
        }
        if (flags & PhraseDef::kGenerated)
        {
            def.note_generator = std::make_unique<PhraseController>();
            def.note_generator->name = "Test Generator";
            def.note_generator->AddParameter();
        }
        auto p = std::make_unique<PhraseInstance>(&def);
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        track->phrases.AddItem(p.get());
        return p.release();
    }

    Track* AddTrack(Song& song, int32_t type, const char* name)
    {
        auto* track = new Track(type, 0, nullptr, &song, false);
        track->SetName(name);
        song.AddTrack(track);
        return track;
    }

    // Two parts (the second with its own tempo, signature and scale, one of its slots with a tempo change),
    // chords on every slot, and tracks holding plain, generated, linked (on the track and across tracks),
    // varied and audio phrases; song options, view state, preview settings and live settings away from their
    // defaults.
    void BuildRichSong(Song& song)
    {
        song.SetName("Round Trip");
        song.composer.SetTo("Tester");
        SongFragment* root = song.rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();

        SongFragment* verse = Add(root, "Verse");
        for (int l = 0; l < 2; ++l)
        {
            SongFragment* line = Add(verse, l == 0 ? "Line 1" : "Line 2");
            for (int s = 0; s < 4; ++s)
                Add(line, "", 1024)->chord.SetTriad((s * 5 + l * 2) % 12, s % 2 == 1);
        }
        SongFragment* chorus = Add(root, "Chorus");
        chorus->tempo = 100.0f;
        chorus->signature = TimeSignature(3, 4);
        chorus->scale = Scale("Major", 0, nullptr);
        chorus->scale.root = 7;
        chorus->scale.UpdateDegreeTable();
        SongFragment* line = Add(chorus, "Line 1");
        for (int s = 0; s < 3; ++s)
            Add(line, "", 768)->chord.SetTriad(7 + s, false);
        line->ChildAt(2)->tempo = 90.0f;
        song.SetStructureChanged(false);
        song.UpdateStructure();

        Track* keys = AddTrack(song, Track::kTypeMIDI, "Keys");
        PhraseInstance* source = Put(song, keys, "Plain", 0, 1024);
        Put(song, keys, "Generated", 1024, 1024, PhraseDef::kGenerated);
        PhraseInstance* copy = Put(song, keys, "Copy", 2048, 1024);
        copy->source = source;
        PhraseInstance* varied = Put(song, keys, "Varied", 3072, 1024);
        varied->AddVariation(*controller_test::MakeTestVariation(), -1);

        Track* drums = AddTrack(song, Track::kTypePercussion, "Drums");
        PhraseInstance* audio = Put(song, drums, "Loop", 0, 2048, PhraseDef::kAudio);
        audio->definition.audio_path = "loops/beat.wav";
        PhraseInstance* remote = Put(song, drums, "Remote copy", 4096, 1024);
        remote->source = source; // a link across tracks, resolved by the song after loading
        AddTrack(song, Track::kTypeFolder, "Folder");

        song.noteShading = 1;
        song.chordNotesDisplay = 3;
        song.phraseBackground = 4;
        song.phraseLabels = 5;
        song.noteColouring = 6;
        song.compositeOverwriteMode = 7;
        song.noteLabels = 8;
        song.keyboardNoteNames = 9;
        song.compositeLaneHeight = 200;
        song.dawView = 1;
        song.showCompositeTrack = 1;
        SongViewState state;
        state.rangeStart = 512;
        state.rangeStop = 4096;
        state.pixelsPerBeat = 12.5f;
        state.activeViewPath = "song/editor";
        song.SetViewState(state);
        std::array<PreviewSetting, kPreviewKinds> previews;
        previews[0] = {"Pianos", "Grand", 3};
        previews[7] = {"Guitars", "Nylon", 5};
        song.SetPreviewSettings(previews);
        song.liveTriggerOctave = 4;
        song.liveTriggerMode = 2;
        song.activeMasterTrack = 1;
        song.compositionGeneratorBlock.AddBytes("generator", 9);
        song.liveQuantisationA = 128;
        song.liveQuantisationB = 64;
        song.liveByteA = 0;
        song.keyAssignmentMode = 3;
        song.triggerKeyLimit = 72;
        song.liveOctaveShift = 1;
        song.liveInputTrackId = drums->id;
        song.globalEnvelope.parameters[0].value = 0.75f;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    ScratchFolder folder;
};
} // namespace

TEST_F(SongFileTest, RichCompositionSavesAndLoadsBackEqual)
{
    Song song;
    BuildRichSong(song);
    const std::string path = folder / "Round Trip.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0);
    EXPECT_TRUE(song.filePath.IsEmpty()); // Save leaves the path to the caller

    // The file is one 'Sng5' block around the body.
    const Bytes file = ReadBytes(path);
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), Tag("Sng5"));
    const Bytes written = Flat(song);
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), I32(static_cast<int64_t>(written.size())));

    Song loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 0) << loaded.fileError.String();
    EXPECT_EQ(loaded.filePath, PString(path.c_str()));
    EXPECT_TRUE(loaded.fileError.IsEmpty());
    EXPECT_TRUE(SameBytes(WithoutDate(Flat(loaded)), WithoutDate(written)));

    // The model.
    EXPECT_EQ(loaded.name, "Round Trip");
    EXPECT_EQ(loaded.composer, "Tester");
    EXPECT_EQ(loaded.songId, song.songId);
    EXPECT_EQ(Names(loaded.rootFragment), Names(song.rootFragment));
    SongFragment* chorus = loaded.rootFragment->ChildAt(1);
    EXPECT_FLOAT_EQ(chorus->tempo, 100.0f);
    EXPECT_EQ(chorus->signature, TimeSignature(3, 4));
    EXPECT_EQ(chorus->scale.root, 7);
    EXPECT_FLOAT_EQ(chorus->ChildAt(0)->ChildAt(2)->tempo, 90.0f);
    EXPECT_EQ(loaded.rootFragment->ChildAt(0)->ChildAt(1)->ChildAt(3)->chord.root,
              song.rootFragment->ChildAt(0)->ChildAt(1)->ChildAt(3)->chord.root);
    EXPECT_EQ(loaded.GetTimeSignatureAt(0), TimeSignature::FourFour());
    EXPECT_EQ(loaded.GetTimeSignatureAt(chorus->start), TimeSignature(3, 4));
    EXPECT_FLOAT_EQ(loaded.GetTempoAt(chorus->start), 100.0f);
    EXPECT_EQ(loaded.tempoMap.CountItems(), song.tempoMap.CountItems());

    ASSERT_EQ(loaded.GetTrackCount(), 3);
    Track* keys = loaded.GetTrack(0);
    Track* drums = loaded.GetTrack(1);
    EXPECT_EQ(keys->name, "Keys");
    EXPECT_EQ(drums->type, Track::kTypePercussion);
    EXPECT_EQ(loaded.GetTrack(2)->type, Track::kTypeFolder);
    ASSERT_EQ(keys->GetPhraseCount(), 4);
    EXPECT_EQ(keys->GetPhrase(2)->source, keys->GetPhrase(0));
    EXPECT_TRUE(keys->GetPhrase(1)->definition.IsGenerated());
    EXPECT_EQ(keys->GetPhrase(3)->GetVariationCount(), 1);
    ASSERT_EQ(drums->GetPhraseCount(), 2);
    PhraseInstance* remote = drums->GetPhrase(1);
    EXPECT_EQ(drums->GetPhrase(0)->definition.audio_path, "loops/beat.wav");
    // No sample pool here: the audio phrase's file is missing, reported, and the phrase kept as it was.
    EXPECT_EQ(GetMissingAudioReport(), "Audio file not found:\nloops/beat.wav\n");
    EXPECT_EQ(drums->GetPhrase(0)->definition.flags, PhraseDef::kAudio);
    EXPECT_EQ(remote->source, keys->GetPhrase(0)); // resolved across tracks
    EXPECT_EQ(remote->link_id, 0);
    for (Track* track : loaded.tracks)
        for (PhraseInstance* p : track->phrases)
            EXPECT_EQ(p->link_id, 0);

    EXPECT_EQ(loaded.noteLabels, 8);
    EXPECT_EQ(loaded.compositeLaneHeight, 200);
    EXPECT_EQ(loaded.dawView, 1);
    EXPECT_EQ(loaded.dawSizesSet, 0);
    EXPECT_EQ(loaded.showCompositeTrack, 1);
    EXPECT_EQ(loaded.GetViewState().rangeStop, 4096);
    EXPECT_FLOAT_EQ(loaded.GetViewState().pixelsPerBeat, 12.5f);
    EXPECT_EQ(loaded.GetPreviewSettings()[7].name, "Nylon");
    EXPECT_EQ(loaded.activeMasterTrack, 1);
    EXPECT_EQ(loaded.triggerKeyLimit, 72);
    EXPECT_EQ(loaded.liveInputTrackId, drums->id);
    EXPECT_EQ(WrittenBytes(loaded.compositionGeneratorBlock), WrittenBytes(song.compositionGeneratorBlock));
    EXPECT_FLOAT_EQ(loaded.globalEnvelope.parameters[0].value, 0.75f);
}

// A body written from the layout around the nested chunks of a default song (their owners test their own
// bytes): version 2, the current layout, no tracks and every optional section.
TEST_F(SongFileTest, GoldenBodyReadsItsFieldsAndWritesBack)
{
    Song defaults;
    PBuffer sngi, frag, ctrl, guit;
    defaults.FlattenGeneratorSettings(sngi);
    auto* part = new SongFragment;
    part->name.SetTo("Intro");
    auto* line = new SongFragment;
    part->AddChild(line);
    auto* slot = new SongFragment;
    slot->length = 1024;
    line->AddChild(slot);
    defaults.rootFragment->AddChild(part);
    defaults.SetStructureChanged(false);
    defaults.UpdateStructure();
    defaults.rootFragment->Flatten(&frag);
    defaults.globalEnvelope.Flatten(&ctrl);
    FlattenGuitarSetup(GetGlobalGuitarSetup(), &guit);

    const Bytes body = Cat({
        Tag("VQ40"),
        I32(2),
        Str("Golden"),
        Str("Someone"),
        I32(2026),
        I32(12),
        I32(17),
        I32(9),
        I32(30),
        I32(0),                     // date, skipped
        I32(12),                    // next track id
        I64(0x0123456789ABCDEFull), // song id
        I32(1),
        I32(2),
        I32(3),
        I32(4),
        I32(5),
        I32(6),
        I32(7),
        I32(8),           // display values
        I32(33),          // next phrase id
        I32(240),         // lane height
        I32(0x80 | 0x20), // current layout, song flag B
        I32(1),
        I32(static_cast<int64_t>(KeyedValueTable::KeyOf("range_start"))),
        U8(0),
        I32(96), // view state
        WrittenBytes(sngi),
        U8(1),  // preview marker
        I32(0), // preview settings: empty
        WrittenBytes(frag),
        I32(0), // no tracks
        WrittenBytes(ctrl),
        I32(0),
        U16(0x7F),
        WrittenBytes(guit),
        U8(3),
        U8(0), // live trigger octave and mode
        U8(1), // active master track
        I32(3),
        {'a', 'b', 'c'}, // generator block
        I32(512),
        I32(128),
        U8(1),
        U8(2), // live quantisation, byte A, key mode
        U8(48),
        U8(2),
        U8(0),
        I32(0),  // key limit, octave shift, skipped
        I32(-5), // live input track
    });

    Song song;
    PBuffer in = View(body);
    ASSERT_EQ(song.Unflatten(&in), 0) << song.fileError.String();
    EXPECT_EQ(in.Length(), static_cast<int32_t>(body.size()));
    EXPECT_EQ(song.name, "Golden");
    EXPECT_EQ(song.composer, "Someone");
    EXPECT_EQ(song.nextTrackId, 12);
    EXPECT_EQ(song.songId, 0x0123456789ABCDEFull);
    EXPECT_EQ(song.noteShading, 1);
    EXPECT_EQ(song.chordNotesDisplay, 2);
    EXPECT_EQ(song.phraseBackground, 3);
    EXPECT_EQ(song.phraseLabels, 4);
    EXPECT_EQ(song.noteColouring, 5);
    EXPECT_EQ(song.compositeOverwriteMode, 6);
    EXPECT_EQ(song.noteLabels, 7);
    EXPECT_EQ(song.keyboardNoteNames, 8);
    EXPECT_EQ(song.nextPhraseId, 33);
    EXPECT_EQ(song.compositeLaneHeight, 240);
    EXPECT_EQ(song.dawSizesSet, 1);
    EXPECT_EQ(song.dawView, 0);
    EXPECT_EQ(song.showCompositeTrack, 0);
    EXPECT_EQ(song.GetViewState().rangeStart, 96);
    EXPECT_EQ(Names(song.rootFragment), Names(defaults.rootFragment));
    EXPECT_EQ(song.rootFragment->ChildAt(0)->name, "Intro");
    EXPECT_EQ(song.liveTriggerOctave, 3);
    EXPECT_EQ(song.liveTriggerMode, 0);
    EXPECT_EQ(song.activeMasterTrack, 1);
    EXPECT_EQ(WrittenBytes(song.compositionGeneratorBlock), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(song.liveQuantisationA, 512);
    EXPECT_EQ(song.liveQuantisationB, 128);
    EXPECT_EQ(song.liveByteA, 1);
    EXPECT_EQ(song.keyAssignmentMode, 2);
    EXPECT_EQ(song.triggerKeyLimit, 48);
    EXPECT_EQ(song.liveOctaveShift, 2);
    EXPECT_EQ(song.liveInputTrackId, -5);

    EXPECT_TRUE(SameBytes(WithoutDate(Flat(song)), WithoutDate(body)));

    // The same body under the mask reads the same.
    Song masked;
    const Bytes hidden = Masked(body);
    PBuffer maskedIn = View(hidden);
    ASSERT_EQ(masked.Unflatten(&maskedIn), 0);
    EXPECT_EQ(maskedIn.Length(), static_cast<int32_t>(body.size()));
    EXPECT_TRUE(SameBytes(WithoutDate(Flat(masked)), WithoutDate(body)));
}

namespace
{
// The nested chunks a test body is built around: a default song's generator settings and envelope and a
// one-part tree, as their owners write them.
struct NestedChunks
{
    NestedChunks()
    {
        Song song;
        PBuffer out;
        song.FlattenGeneratorSettings(out);
        sngi = WrittenBytes(out);
        auto* part = new SongFragment;
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
        song.rootFragment->AddChild(part);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        PBuffer tree;
        song.rootFragment->Flatten(&tree);
        frag = WrittenBytes(tree);
        PBuffer bare;
        song.rootFragment->DeleteChildren();
        song.rootFragment->Flatten(&bare);
        emptyFrag = WrittenBytes(bare);
        PBuffer envelope;
        song.globalEnvelope.Flatten(&envelope);
        ctrl = WrittenBytes(envelope);
    }
    Bytes sngi, frag, emptyFrag, ctrl;
};

Bytes Head(int32_t version, const char* name = "Old")
{
    return Cat({Tag("VQ40"), I32(version), Str(name), Str("Composer"), I32(2001), I32(2), I32(3), I32(4),
                I32(5), I32(6)});
}

float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
} // namespace

// Version 1 has no song id; with option bit 7 clear the view state and the previews are the legacy blocks.
// A preview marker below 8 has no guitar entry: the guitar takes the metronome (me) channel.
TEST_F(SongFileTest, VersionOneLegacyBodyReads)
{
    NestedChunks nested;
    Bytes legacyPreview;
    const char* strings[] = {"cg", "cn", "rg", "rn", "sg", "sn", "bg", "bn", "mg", "mn", "pg", "pn"};
    for (const char* text : strings)
        legacyPreview = Cat({legacyPreview, Str(text)});
    for (int channel = 1; channel <= 6; ++channel)
        legacyPreview = Cat({legacyPreview, I32(channel)});
    legacyPreview = Cat({legacyPreview, Str("eg"), Str("en"), I32(9)});

    const Bytes body = Cat({
        Head(1),
        I32(4), // next track id, then no song id
        I32(1),
        I32(1),
        I32(1),
        I32(1),
        I32(1),
        I32(1),
        I32(1),
        I32(1),
        I32(7),
        I32(0),                                // lane height 0
        I32(0x01 | 0x02 | 0x08 | 0x10 | 0x40), // legacy: loop, region, loop regen, DAW, composite
        I32(100),
        I32(200),
        I32(300),
        I32(1),
        I32(2),
        I32(3),   // range, position, formats, speed
        I32(512), // count-in
        I32(0x41000000),
        I32(0x3F800000),
        I32(0x40000000), // pixels per beat 8, position 1, 2
        I32(0x40400000),
        I32(0x40800000),
        I32(0x40A00000),
        I32(0x40C00000), // rectangle 3, 4, 5, 6
        I32(90),
        Str("view/path"), // master track height, view path
        nested.sngi,
        U8(5),
        legacyPreview,
        nested.frag,
        I32(0),
        nested.ctrl,
    });

    Song song;
    PBuffer in = View(body);
    ASSERT_EQ(song.Unflatten(&in), 0) << song.fileError.String();
    EXPECT_NE(song.songId, 0u);
    EXPECT_NE(song.songId, 0x0000000100000001ull); // not made from the display values that follow
    EXPECT_EQ(song.nextTrackId, 4);
    EXPECT_EQ(song.nextPhraseId, 7);
    EXPECT_EQ(song.compositeLaneHeight, 160);
    EXPECT_EQ(song.dawView, 1);
    EXPECT_EQ(song.showCompositeTrack, 1);
    EXPECT_EQ(song.countIn, 512);

    SongViewState state = song.GetViewState();
    EXPECT_EQ(state.loopMode, 1);
    EXPECT_EQ(state.regionMode, 1);
    EXPECT_EQ(state.loopRegeneration, 1);
    EXPECT_EQ(state.rangeStart, 100);
    EXPECT_EQ(state.timelinePosition, 300);
    EXPECT_EQ(state.playbackSpeed, 3);
    EXPECT_FLOAT_EQ(state.pixelsPerBeat, FloatOf(0x41000000));
    EXPECT_FLOAT_EQ(state.dataRectBottom, 6.0f);
    EXPECT_EQ(state.masterTrackHeight, 90);
    EXPECT_EQ(state.activeViewPath, "view/path");

    auto previews = song.GetPreviewSettings();
    EXPECT_EQ(previews[0].group, "cg");
    EXPECT_EQ(previews[5].name, "pn");
    EXPECT_EQ(previews[3].channel, 4);
    EXPECT_EQ(previews[6].group, "eg");
    EXPECT_EQ(previews[6].channel, 9);
    EXPECT_TRUE(previews[7].group.IsEmpty());
    EXPECT_TRUE(previews[7].name.IsEmpty());
    EXPECT_EQ(previews[7].channel, 9);
}

TEST_F(SongFileTest, BodyEndingAfterTheComposerIsRefused)
{
    const Bytes body = Cat({Tag("VQ40"), I32(2), Str("Short"), Str("Composer")});
    Song song;
    PBuffer in = View(body);
    EXPECT_EQ(song.Unflatten(&in), -1);
    EXPECT_FALSE(song.fileError.IsEmpty());
    EXPECT_LE(in.Length(), static_cast<int32_t>(body.size()));
}

TEST_F(SongFileTest, TreeWithoutPartsIsRepaired)
{
    NestedChunks nested;
    const Bytes body = Cat({Head(2), I32(1),      I64(5), I32(0), I32(0),           I32(0),   I32(0),
                            I32(0),  I32(0),      I32(0), I32(0), I32(1),           I32(160), I32(0x80),
                            I32(0),  nested.sngi, U8(1),  I32(0), nested.emptyFrag, I32(0),   nested.ctrl});
    Song song;
    PBuffer in = View(body);
    ASSERT_EQ(song.Unflatten(&in), 0) << song.fileError.String();
    ASSERT_EQ(song.rootFragment->CountChildren(), 1);
    SongFragment* part = song.rootFragment->ChildAt(0);
    EXPECT_EQ(part->name, "Corrupted Part");
    ASSERT_EQ(part->CountChildren(), 1);
    EXPECT_EQ(part->ChildAt(0)->name, "Corrupted Line");
    ASSERT_EQ(part->ChildAt(0)->CountChildren(), 1);
    SongFragment* slot = part->ChildAt(0)->ChildAt(0);
    EXPECT_EQ(slot->name, "AA");
    EXPECT_EQ(slot->length, 1024);
    EXPECT_EQ(slot->chord.root, 0);
    EXPECT_EQ(slot->chord.name, "Major");
}

TEST_F(SongFileTest, UncompressedPlainMaskedAndOlderFiles)
{
    Song song;
    BuildRichSong(song);
    const Bytes body = Flat(song);

    const std::string plain = folder / "plain.vqCOMP";
    WriteBytes(plain, body);
    Song fromPlain;
    ASSERT_EQ(fromPlain.Load(plain.c_str()), 0) << fromPlain.fileError.String();
    EXPECT_TRUE(SameBytes(WithoutDate(Flat(fromPlain)), WithoutDate(body)));

    const std::string masked = folder / "masked.vqCOMP";
    WriteBytes(masked, Masked(body));
    Song fromMasked;
    ASSERT_EQ(fromMasked.Load(masked.c_str()), 0) << fromMasked.fileError.String();
    EXPECT_TRUE(SameBytes(WithoutDate(Flat(fromMasked)), WithoutDate(body)));

    // The older generation: "VelQ" behind the first four bytes, plain or masked.
    const Bytes older = Cat({I32(1), {'V', 'e', 'l', 'Q'}, I32(0), I32(0)});
    for (const Bytes& bytes : {older, Masked(older)})
    {
        const std::string path = folder / "older.vqCOMP";
        WriteBytes(path, bytes);
        Song target;
        EXPECT_EQ(target.Load(path.c_str()), Song::kOlderGenerationFile);
        EXPECT_TRUE(target.filePath.IsEmpty());
        EXPECT_FALSE(target.fileError.IsEmpty());
    }
}

// The program that hosts plug-ins ends its files with -1 and the record of the song's instances. Elsewhere
// such a record is checked and passed over (nothing here runs plug-ins); anything else after the body is
// refused.
TEST_F(SongFileTest, AHostedInstanceRecordAfterTheBodyIsAcceptedAndOtherBytesAreNot)
{
    Song song;
    BuildRichSong(song);
    const Bytes body = Flat(song);
    const Bytes instance = Cat({I64(0x1122334455667788),
                                I32(2),
                                Tag("IMin"),
                                U8(1),
                                I32(0x30000100),
                                Str("/usr/lib/vst3/Gone.vst3"),
                                I32(3),
                                {1, 2, 3},
                                U8(1),
                                Tag("FXQu"),
                                U8(1),
                                I32(1),
                                I32(int32_t(0xB0000200)),
                                U8(1)});
    const Bytes header = Cat({I32(-1), Tag("IMcx"), U8(1)});
    struct Case
    {
        const char* name;
        Bytes tail;
        bool loads;
    };
    const Case cases[] = {
        {"no record (an older file)", {}, true},
        {"an empty record", Cat({header, I32(0)}), true},
        {"a record ending after its version", header, true},
        {"one instance with state and effects", Cat({header, I32(1), instance}), true},
        {"a count above the instances", Cat({header, I32(2), instance}), false},
        {"an instance cut short", Cat({header, I32(1), Bytes(instance.begin(), instance.end() - 3)}), false},
        {"a state length past the end",
         Cat({header,
              I32(1),
              I64(1),
              I32(1),
              Tag("IMin"),
              U8(1),
              I32(0x30000100),
              Str("x.vst3"),
              I32(1000),
              {1, 2, 3}}),
         false},
        {"a wrong record tag", Cat({I32(-1), Tag("IMcy"), U8(1), I32(0)}), false},
        {"a wrong version", Cat({I32(-1), Tag("IMcx"), U8(2), I32(0)}), false},
        {"the marker alone", I32(-1), false},
        {"other bytes", Cat({I32(7), Tag("IMcx"), U8(1), I32(0)}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "hosted.vqCOMP";
        WriteBytes(path, Cat({body, c.tail}));
        Song loaded;
        EXPECT_EQ(loaded.Load(path.c_str()), c.loads ? 0 : -1) << loaded.fileError.String();
        if (c.loads)
        {
            EXPECT_TRUE(SameBytes(WithoutDate(Flat(loaded)), WithoutDate(body)));
        }
    }
}

TEST_F(SongFileTest, DuplicateTrackIdsAreRenumberedAndTheMetronomeIsNotStored)
{
    Song song;
    BuildRichSong(song);
    const int32_t firstId = song.GetTrack(0)->id;
    song.GetTrack(2)->id = firstId;
    auto* metronome = new Track(Track::kTypeMIDI, Track::kPreviewTrackId, nullptr, &song, false);
    song.tracks.AddItem(metronome);
    const int32_t next = song.nextTrackId;

    PBuffer out;
    ASSERT_EQ(song.FlattenBinary(&out), 0);
    EXPECT_EQ(song.GetTrack(2)->id, next);
    EXPECT_EQ(song.nextTrackId, next + 1);
    EXPECT_EQ(song.GetTrack(0)->id, firstId);

    Song loaded;
    PBuffer in = out.ReadingView();
    ASSERT_EQ(loaded.Unflatten(&in), 0);
    ASSERT_EQ(loaded.GetTrackCount(), 3);
    EXPECT_EQ(loaded.GetTrack(2)->id, next);
    for (Track* track : loaded.tracks)
        EXPECT_NE(track->id, Track::kPreviewTrackId);
}

// Only a damaged file names these across tracks: a phrase as its own source would copy itself, and a
// linked copy as a source starts a chain that can loop. Either reads as no link; a good link beside them
// still resolves.
TEST_F(SongFileTest, LinksNamingThemselvesOrACopyAreDropped)
{
    Song song;
    Track* keys = AddTrack(song, Track::kTypeMIDI, "Keys");
    Track* pads = AddTrack(song, Track::kTypeMIDI, "Pads");
    PhraseInstance* root = Put(song, keys, "Root", 0, 256);
    PhraseInstance* copy = Put(song, keys, "Copy", 256, 256);
    PhraseInstance* self = Put(song, keys, "Self", 512, 256);
    PhraseInstance* remote = Put(song, pads, "Remote copy", 0, 256);
    PhraseInstance* copyOfCopy = Put(song, pads, "Copy of a copy", 256, 256);
    copy->source = root;
    remote->source = root;
    self->link_id = self->id;
    copyOfCopy->link_id = copy->id;

    PBuffer out;
    ASSERT_EQ(song.FlattenBinary(&out), 0);
    Song loaded;
    PBuffer in = out.ReadingView();
    ASSERT_EQ(loaded.Unflatten(&in), 0) << loaded.fileError.String();
    ASSERT_EQ(loaded.GetTrackCount(), 2);
    Track* first = loaded.GetTrack(0);
    Track* second = loaded.GetTrack(1);
    ASSERT_EQ(first->GetPhraseCount(), 3);
    ASSERT_EQ(second->GetPhraseCount(), 2);
    EXPECT_EQ(first->GetPhrase(1)->source, first->GetPhrase(0));
    EXPECT_EQ(first->GetPhrase(2)->source, nullptr) << "its own link";
    EXPECT_EQ(second->GetPhrase(0)->source, first->GetPhrase(0));
    EXPECT_EQ(second->GetPhrase(1)->source, nullptr) << "a linked copy as its source";
    for (Track* track : loaded.tracks)
        for (PhraseInstance* p : track->phrases)
            EXPECT_EQ(p->link_id, 0);
}

TEST_F(SongFileTest, SaveNeedsAPathAndNeverHalfWritesAFile)
{
    Song song;
    BuildRichSong(song);
    EXPECT_EQ(song.Save(nullptr), -1);
    EXPECT_FALSE(song.fileError.IsEmpty());
    EXPECT_TRUE(fs::is_empty(folder.Path()));

    // With its own path set, a null path saves there.
    const std::string path = folder / "Own.vqCOMP";
    song.SetFilePath(path.c_str());
    ASSERT_EQ(song.Save(nullptr), 0);
    const Bytes good = ReadBytes(path);

    // A save that cannot complete leaves the old file as it was.
    const std::string missing = folder / "no such folder/Song.vqCOMP";
    EXPECT_EQ(song.Save(missing.c_str()), -1);
    fs::permissions(folder.Path(), fs::perms::owner_write, fs::perm_options::remove);
    const bool canWrite = ::access(folder.Path().c_str(), W_OK) == 0; // root ignores permissions
    if (!canWrite)
    {
        song.SetName("Changed");
        EXPECT_EQ(song.Save(nullptr), -1);
    }
    fs::permissions(folder.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(path), good);
}

// A save onto a disk with no room left is refused with that reason, as a read-only file is, and the file
// saved before stays whole. The disk is a small memory file system, which only a privileged process can
// mount: elsewhere the test is skipped.
TEST_F(SongFileTest, ASaveOntoAFullDiskSaysTheDiskIsFull)
{
    const std::string disk = folder / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    struct Unmount
    {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    Song song;
    const std::string path = disk + "/Full.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0);
    const Bytes saved = ReadBytes(path);
    // The rest of the disk taken by another file.
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
        {
        }
    }
    BuildRichSong(song);
    EXPECT_EQ(song.Save(path.c_str()), -1);
    EXPECT_EQ(song.fileError.View(), "Could not write the file \"" + path + "\": " + kDiskFullText);
    EXPECT_EQ(ReadBytes(path), saved);
    for (const auto& entry : fs::directory_iterator(disk))
        EXPECT_TRUE(entry.path().filename() == "Full.vqCOMP" || entry.path().filename() == "filler")
            << "left behind: " << entry.path();

    // With room again, the same save goes through.
    fs::remove(disk + "/filler");
    EXPECT_EQ(song.Save(path.c_str()), 0);
    EXPECT_TRUE(song.fileError.IsEmpty());
}

// Each damaged file is refused with a reason, nothing is read past its bytes (sanitizer builds), and the
// song it was loaded into keeps its content and its path.
TEST_F(SongFileTest, DamagedFilesAreRefusedAndLeaveTheSongAsItWas)
{
    Song source;
    BuildRichSong(source);
    const Bytes body = Flat(source);
    auto packedBody = [](const Bytes& raw)
    {
        PBuffer data, out;
        data.AddBytes(raw.data(), int32_t(raw.size()));
        data.Compress(&out, FourCC("Sng5"));
        return WrittenBytes(out);
    };
    const Bytes file = packedBody(body);

    // Offsets into the body: the first track chunk's tag, and the track count before it.
    const Bytes trackTag = Tag("trak");
    auto trak = std::search(body.begin(), body.end(), trackTag.begin(), trackTag.end());
    ASSERT_NE(trak, body.end());
    const size_t trakAt = static_cast<size_t>(trak - body.begin());

    Bytes corrupted = body;
    corrupted[trakAt] ^= 0xFF; // the first track chunk's tag
    Bytes hugeCount = body;
    Bytes count = I32(0x7FFFFFFF);
    std::copy(count.begin(), count.end(), hugeCount.begin() + long(trakAt - 4));
    Bytes wrongMarker = file;
    wrongMarker[0] = 'X';

    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"truncated file", Bytes(file.begin(), file.begin() + long(file.size() / 2))},
        {"truncated header", Bytes(file.begin(), file.begin() + 6)},
        {"wrong marker", wrongMarker},
        {"corrupted track chunk", packedBody(corrupted)},
        {"huge track count", packedBody(hugeCount)},
        {"body cut inside the tracks", packedBody(Bytes(body.begin(), body.begin() + long(trakAt + 40)))},
        {"empty file", Bytes()},
    };

    Song current;
    BuildRichSong(current);
    const std::string ownPath = folder / "Current.vqCOMP";
    current.SetFilePath(ownPath.c_str());
    const Bytes before = WithoutDate(Flat(current));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "damaged.vqCOMP";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(current.Load(path.c_str()), -1);
        EXPECT_FALSE(current.fileError.IsEmpty());
        EXPECT_EQ(current.filePath, PString(ownPath.c_str()));
        EXPECT_EQ(WithoutDate(Flat(current)), before);
    }

    // A missing file, too.
    EXPECT_EQ(current.Load((folder / "absent.vqCOMP").c_str()), -1);
    EXPECT_NE(std::string(current.fileError.String()).find("absent.vqCOMP"), std::string::npos);
}

// Load reads into a scratch song and moves what it read into the song: afterwards every track, phrase and
// fragment belongs to the song itself (the scratch is gone), and the song is what a fresh load gives.
TEST_F(SongFileTest, ALoadOverAnotherCompositionLeavesNothingPointingAtTheScratch)
{
    Song small;
    small.SetName("Small");
    SongFragment* line = Add(Add(small.rootFragment, "Only"), "Line 1");
    Add(line, "", 2048)->chord.SetTriad(2, true);
    small.SetStructureChanged(false);
    small.UpdateStructure();
    Put(small, AddTrack(small, Track::kTypeMIDI, "Bass"), "Riff", 0, 1024);
    small.generatorSettings.tempo = 133.0f;
    const std::string smallPath = folder / "Small.vqCOMP";
    ASSERT_EQ(small.Save(smallPath.c_str()), 0);
    Song rich;
    BuildRichSong(rich);
    const std::string richPath = folder / "Rich.vqCOMP";
    ASSERT_EQ(rich.Save(richPath.c_str()), 0);

    Song current;
    BuildRichSong(current);
    current.generatorSettings.tempo = 97.0f;

    // A plain body cut short, which only the read itself finds damaged: the generator settings the scratch
    // read over come back with the rest.
    const std::string damaged = folder / "Damaged.vqCOMP";
    const Bytes body = Flat(small);
    WriteBytes(damaged, Bytes(body.begin(), body.end() - 3));
    EXPECT_EQ(current.Load(damaged.c_str()), -1);
    EXPECT_FLOAT_EQ(current.generatorSettings.tempo, 97.0f);

    auto expectOwnedBy = [](Song& song)
    {
        std::vector<SongFragment*> open{song.rootFragment};
        while (!open.empty())
        {
            SongFragment* node = open.back();
            open.pop_back();
            EXPECT_EQ(node->song, &song) << node->name.String();
            for (int i = 0; i < node->CountChildren(); ++i)
                open.push_back(node->ChildAt(i));
        }
        for (Track* track : song.tracks)
        {
            EXPECT_EQ(track->GetSong(), &song);
            for (PhraseInstance* phrase : track->phrases)
                EXPECT_EQ(phrase->track, track);
        }
    };

    const struct
    {
        const char* name;
        const std::string& path;
        Song& saved;
    } steps[] = {{"small over rich", smallPath, small}, {"rich over small", richPath, rich}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(current.Load(step.path.c_str()), 0) << current.fileError.String();
        Song fresh;
        ASSERT_EQ(fresh.Load(step.path.c_str()), 0);
        EXPECT_TRUE(SameBytes(WithoutDate(Flat(current)), WithoutDate(Flat(fresh))));
        EXPECT_EQ(current.songId, step.saved.songId);
        EXPECT_EQ(current.filePath, PString(step.path.c_str()));
        expectOwnedBy(current);
        // The structure and the tempo map are the song's own and up to date.
        SongFragment* first = current.GetFragmentAt(0, -1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->song, &current);
        EXPECT_EQ(current.tempoMap.CountItems(), fresh.tempoMap.CountItems());
    }
    EXPECT_FLOAT_EQ(current.generatorSettings.tempo, rich.generatorSettings.tempo);
    EXPECT_EQ(current.GetTrack(0)->GetPhrase(2)->source, current.GetTrack(0)->GetPhrase(0));
}

TEST_F(SongFileTest, MissingOptionalSectionsLeaveTheMembers)
{
    Song source;
    BuildRichSong(source);
    Bytes body = Flat(source);
    // Cut at the int32 0 that precedes the section flags: the size of all sections from the end.
    PBuffer guit;
    FlattenGuitarSetup(GetGlobalGuitarSetup(), &guit);
    const size_t sections = 2 + size_t(guit.Length()) + 2 + 1 + 4 + 9 + 10 + 7 + 4;
    body.resize(body.size() - sections - 4);

    Song song;
    song.triggerKeyLimit = 11;
    song.activeMasterTrack = 0;
    PBuffer in = View(body);
    ASSERT_EQ(song.Unflatten(&in), 0) << song.fileError.String();
    EXPECT_EQ(song.triggerKeyLimit, 11);
    EXPECT_EQ(song.activeMasterTrack, 0);
    EXPECT_EQ(song.GetTrackCount(), 3);

    // A song told not to load tracks keeps the structure and settings only, once.
    Song structureOnly;
    structureOnly.loadTracks = 0;
    PBuffer again = View(body);
    ASSERT_EQ(structureOnly.Unflatten(&again), 0);
    EXPECT_EQ(structureOnly.GetTrackCount(), 0);
    EXPECT_EQ(structureOnly.loadTracks, 1);
    EXPECT_EQ(Names(structureOnly.rootFragment), Names(source.rootFragment));
}

// A file cut anywhere fails with a reason and leaves the song as it was: no length but the whole one loads,
// neither of the compressed file nor of the plain body (where the readers would take zeros for the rest).
TEST_F(SongFileTest, EveryTruncationOfAFileFailsAndOnlyTheWholeFileLoads)
{
    // Small enough to be cut at every byte: one line of two chords, a plain and a generated phrase, the
    // options and live settings away from their defaults.
    Song source;
    source.SetName("Cut");
    SongFragment* line = Add(Add(source.rootFragment, "Verse"), "Line 1");
    Add(line, "", 1024)->chord.SetTriad(0, false);
    Add(line, "", 1024)->chord.SetTriad(7, false);
    source.SetStructureChanged(false);
    source.UpdateStructure();
    Track* keys = AddTrack(source, Track::kTypeMIDI, "Keys");
    Put(source, keys, "Plain", 0, 1024);
    Put(source, keys, "Generated", 1024, 1024, PhraseDef::kGenerated);
    source.noteLabels = 8;
    source.liveTriggerOctave = 4;
    source.liveInputTrackId = keys->id;
    const std::string savedPath = folder / "whole.vqCOMP";
    ASSERT_EQ(source.Save(savedPath.c_str()), 0);
    const Bytes body = Flat(source);
    const Bytes compressed = ReadBytes(savedPath);

    Song current;
    BuildRichSong(current);
    current.SetName("Current");
    const std::string ownPath = folder / "Current.vqCOMP";
    current.SetFilePath(ownPath.c_str());
    const Bytes before = WithoutDate(Flat(current));

    for (const Bytes* file : {&compressed, &body})
    {
        SCOPED_TRACE(file == &body ? "plain body" : "compressed file");
        const std::string path = folder / "cut.vqCOMP";
        for (size_t length = 0; length < file->size(); ++length)
        {
            WriteBytes(path, Bytes(file->begin(), file->begin() + long(length)));
            const int32_t result = current.Load(path.c_str());
            EXPECT_EQ(result, -1) << "cut to " << length << " of " << file->size();
            if (result == 0) break;
            EXPECT_FALSE(current.fileError.IsEmpty());
            EXPECT_EQ(current.filePath, PString(ownPath.c_str()));
        }
        EXPECT_EQ(WithoutDate(Flat(current)), before);

        // Bytes behind the end are damage too.
        Bytes longer = *file;
        longer.push_back(0);
        WriteBytes(path, longer);
        EXPECT_EQ(current.Load(path.c_str()), -1);
        EXPECT_NE(std::string(current.fileError.String()).find("damaged"), std::string::npos);

        WriteBytes(path, *file);
        Song whole;
        ASSERT_EQ(whole.Load(path.c_str()), 0) << whole.fileError.String();
        EXPECT_TRUE(SameBytes(WithoutDate(Flat(whole)), WithoutDate(body)));
    }
}

// A few bytes changed inside a good file: a phrase's note count near the most negative int. The readers check
// a count before they compute with it (the sanitizer pass finds an overflow), and the file is refused.
TEST_F(SongFileTest, ANegativeNoteCountInsideAFileIsRefused)
{
    Song source;
    BuildRichSong(source);
    Bytes body = Flat(source);
    const Bytes listTag = Tag("nlst");
    auto list = std::search(body.begin(), body.end(), listTag.begin(), listTag.end());
    ASSERT_NE(list, body.end());
    // Tag, version byte, length: the count follows.
    const Bytes count = I32(INT32_MIN + 3);
    std::copy(count.begin(), count.end(), list + 9);

    PBuffer raw, packed;
    raw.AddBytes(body.data(), int32_t(body.size()));
    ASSERT_EQ(raw.Compress(&packed, FourCC("Sng5")), 0);
    const std::string path = folder / "crafted.vqCOMP";
    WriteBytes(path, WrittenBytes(packed));
    Song target;
    EXPECT_EQ(target.Load(path.c_str()), -1);
    EXPECT_FALSE(target.fileError.IsEmpty());
    EXPECT_TRUE(target.filePath.IsEmpty());
}
} // namespace song_file_test
