#include "tests/editor/EditorFilesFixture.h"

#include "ai/midigen/MIDIGenParameters.h"
#include "editor/LiveTargetRouting.h"
#include "fileio/AudioSamplePool.h"
#include "fileio/MIDIDropContext.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseInstance.h"
#include "playback/RTMidiEventHandler.h"

#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/song/SongFragment.h"
#include "tests/editor/LiveTargetReset.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

namespace
{
std::string SlotRoots(Song& song)
{
    static const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::string roots;
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    for (int i = 0; i < line->CountChildren(); ++i)
    {
        if (!roots.empty()) roots += " ";
        roots += kNames[line->ChildAt(i)->chord.root % 12];
    }
    return roots;
}
} // namespace

TEST_F(EditorFilesTest, DefaultCompositionSpreadsTonicSubdominantDominantOverTheFirstLine)
{
    struct Row
    {
        int32_t length;
        const char* roots;
    };
    for (const Row& row :
         {Row{1, "C"}, Row{3, "C F G"}, Row{4, "C F G C"}, Row{5, "C C F G C"}, Row{8, "C C F F G G C C"}})
    {
        SCOPED_TRACE(row.length);
        editor->Options().newDefaultLength = row.length;
        std::unique_ptr<Song> song(editor->CreateDefaultComposition());
        EXPECT_EQ(SlotRoots(*song), row.roots);
    }

    editor->Options().newDefaultLength = 4;
    editor->Options().lastComposer.SetTo("Ada");
    std::unique_ptr<Song> song(editor->CreateDefaultComposition());
    EXPECT_EQ(song->GetName(), "Untitled");
    EXPECT_EQ(song->composer, "Ada");
    EXPECT_TRUE(song->filePath.IsEmpty());
    EXPECT_EQ(song->rootFragment->scale.root, 0);
    EXPECT_EQ(song->rootFragment->scale.name, "Major");
    EXPECT_EQ(song->rootFragment->ruleSetName, "Default Major Scale Rules");
    ASSERT_EQ(song->GetTrackCount(), 1);
    EXPECT_EQ(song->GetTrack(0)->GetName(), "{preset}");
    SongFragment* part = song->rootFragment->ChildAt(0);
    EXPECT_EQ(part->name, "Part 1");
    EXPECT_EQ(part->ChildAt(0)->name, "Line 1");
    EXPECT_EQ(part->ChildAt(0)->ChildAt(1)->name, "AB");
    EXPECT_EQ(part->ChildAt(0)->ChildAt(0)->length, 1024);

    editor->Options().newNoChords = 1;
    std::unique_ptr<Song> tonic(editor->CreateDefaultComposition());
    EXPECT_EQ(SlotRoots(*tonic), "C C C C");
}

// Every way the editor makes an instrument track without a named preset (the new composition's track, a new
// track of the track menu or a drop, the AI and phrase commands' track) starts it with the preset that
// "Default instrument for new tracks" chooses, read when the track is made; a preset the library lacks
// leaves the program's own default.
TEST_F(EditorFilesTest, NewTracksStartWithTheChosenDefaultInstrument)
{
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& file, const std::string& lines)
    { std::ofstream(folder + "/" + file) << lines; };
    const auto font = [](const char* name, const char* file, int program)
    {
        return "name=\"" + std::string(name) + "\"; kind=\"SF2\"; file=\"" + file +
               "\"; _program=" + std::to_string(program) + "; \r\n";
    };
    write("VQPiano.sf2.vqINST", font("Piano", "VQPiano.sf2", 0));
    write("Strings.sf2.vqINST", font("Violin", "Strings.sf2", 40));
    // The piano is not the file's first preset: the choice asks for its program.
    write("GeneralMIDI.vqINST", "name=\"Bright Piano\"; kind=\"MIDI\"; _program=1; \r\n"
                                "name=\"Acoustic Piano\"; kind=\"MIDI\"; _program=0; \r\n"
                                "name=\"No Patch Change\"; kind=\"MIDI\"; _program=-1; \r\n");
    InstrumentDB instruments(folder.c_str());
    const auto load = [&](const char* file)
    { ASSERT_EQ(instruments.LoadListFile(folder.c_str(), (folder + "/" + file).c_str(), 0), 0); };
    load("VQPiano.sf2.vqINST");
    load("Strings.sf2.vqINST");
    load("GeneralMIDI.vqINST");
    PreviewInstrumentSetting& chordPreview =
        editor->Options().previews[static_cast<size_t>(PreviewRole::Chord)];
    chordPreview.group = "Strings.sf2";
    chordPreview.instrument = "Violin";
    OnWindow([&] { editor->Previews().InitPreviewInstruments(nullptr); });

    // The presets each way gives: the new composition's first track, then a new track of the song.
    using Presets = std::pair<const DatabaseRecord*, const DatabaseRecord*>;
    const auto madeWith = [&]() -> Presets
    {
        std::unique_ptr<Song> song(editor->CreateDefaultComposition());
        const DatabaseRecord* first = song->GetTrack(0)->GetInstrument().record;
        Track* added = nullptr;
        OnWindow([&] { added = editor->AddNewTrack(nullptr, Track::kTypeMIDI, false, 0); });
        return {first, added != nullptr ? added->GetInstrument().record : nullptr};
    };
    const auto recordOf = [&](const char* file, const char* preset) -> const DatabaseRecord*
    {
        const Instrument* found = instruments.FindInstrument(file, preset);
        return found != nullptr ? found->record : nullptr;
    };
    const DatabaseRecord* host = instruments.FindInstrumentNext(InstrumentDB::kHostSourceFile, 0)->record;

    // The default choice without its sound font, as this install has it: the program's default.
    ASSERT_EQ(editor->Preferences().default_instrument_for_new_tracks, 4);
    EXPECT_EQ(madeWith(), Presets(host, host));

    write("GeneralUser GS-VQ.sf2.vqINST", font("Acoustic Grand", "GeneralUser GS-VQ.sf2", 0) +
                                              font("Stereo Grand", "GeneralUser GS-VQ.sf2", 0));
    load("GeneralUser GS-VQ.sf2.vqINST");
    const struct
    {
        int32_t choice;
        const char* file;
        const char* preset;
    } cases[] = {{0, "VQPiano.sf2", "Piano"},
                 {4, "GeneralUser GS-VQ.sf2", "Stereo Grand"},
                 {1, "GeneralMIDI", "Acoustic Piano"},
                 {2, "GeneralMIDI", "No Patch Change"},
                 {3, "Strings.sf2", "Violin"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.preset);
        editor->Preferences().default_instrument_for_new_tracks = c.choice;
        const DatabaseRecord* expected = recordOf(c.file, c.preset);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(madeWith(), Presets(expected, expected));
    }

    // A named preset wins, and a percussion track keeps the program's default: the choices are melodic.
    editor->Preferences().default_instrument_for_new_tracks = 0;
    Track* named = nullptr;
    Track* drums = nullptr;
    OnWindow(
        [&]
        {
            named = editor->AddNewTrack(instruments.FindInstrument("GeneralMIDI", "Bright Piano"),
                                        Track::kTypeMIDI, false, 0);
            drums = editor->AddNewTrack(nullptr, Track::kTypePercussion, false, 0);
        });
    ASSERT_NE(named, nullptr);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(named->GetInstrument().record, recordOf("GeneralMIDI", "Bright Piano"));
    EXPECT_EQ(drums->GetInstrument().record, host);
    // A value no row offers, as an edited settings file may hold: the program's default.
    editor->Preferences().default_instrument_for_new_tracks = 9;
    EXPECT_EQ(madeWith(), Presets(host, host));
}

TEST_F(EditorFilesTest, NewCompositionBarsFollowTheNewSignature)
{
    editor->Options().newSignatureNumerator = 3;
    editor->Options().newSignatureDenominator = 8;
    std::unique_ptr<Song> song(editor->CreateDefaultComposition());
    EXPECT_EQ(song->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0)->length, 3 * 128);
}

TEST_F(EditorFilesTest, NewCompositionLoadsTheUsersDefaultFileAsAnUntitledSong)
{
    editor->Preferences().open_default_vqcomp = 1;
    // No default file: the built-in composition, without a word.
    std::unique_ptr<Song> builtIn(editor->NewComposition());
    EXPECT_EQ(SlotRoots(*builtIn), "C F G C");
    EXPECT_TRUE(ShownTexts().empty());

    Current()->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord.SetRoot(9);
    Current()->SetName("My Default");
    ASSERT_EQ(Current()->Save((scratch / "default.vqCOMP").c_str()), 0);
    std::unique_ptr<Song> loaded(editor->NewComposition());
    EXPECT_EQ(SlotRoots(*loaded), "A F G C");
    EXPECT_EQ(loaded->GetName(), "Untitled");
    EXPECT_TRUE(loaded->filePath.IsEmpty());
}

TEST_F(EditorFilesTest, NewTrackTakesTheNewTrackDefaults)
{
    editor->Preferences().add_midi_volume_to_new_tracks = 2;
    editor->Preferences().add_midi_pan_to_new_tracks = 1;
    editor->Preferences().add_transpose_to_new_tracks = 2;
    Track* track = nullptr;
    OnWindow([&] { track = editor->AddNewTrack(nullptr, Track::kTypePercussion, true, 0); });
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(Current()->GetTrackCount(), 2);
    EXPECT_EQ(track->GetType(), Track::kTypePercussion);
    EXPECT_EQ(std::string(CompositionHistory::Get().Entries().back().label),
              "Track '" + std::string(track->GetDisplayName().String()) + "' added");
    EXPECT_TRUE(track->HasCCCurve(7));
    EXPECT_TRUE(track->HasCCCurve(10));
    EXPECT_EQ(track->laneHeight, 200);
    EXPECT_TRUE(track->GetSelected());
    EXPECT_FALSE(Current()->GetTrack(0)->GetSelected());
    EXPECT_TRUE(editor->IsCompositionModified());
    // Percussion gets no transposition; an instrument track does, its second parameter shown.
    EXPECT_EQ(track->GetTransposeProcessor(), nullptr);
    // The variation library registers the real one; two parameters stand in for it here.
    controller_templates::Register(TemplateKind::Variation, "Transpose",
                                   []
                                   {
                                       auto made = std::make_unique<PhraseController>();
                                       made->name = "Transpose";
                                       made->AddParameter();
                                       made->AddParameter();
                                       return made;
                                   });
    Track* melodic = nullptr;
    OnWindow([&] { melodic = editor->AddNewTrack(nullptr, Track::kTypeMIDI, false, 0); });
    controller_templates::Unregister(TemplateKind::Variation, "Transpose");
    ASSERT_NE(melodic, nullptr);
    PhraseController* transpose = melodic->GetTransposeProcessor();
    ASSERT_NE(transpose, nullptr);
    EXPECT_EQ(transpose->ParameterAt(0)->flags & PhraseParameter::kEnvelopeShown, 0u);
    EXPECT_NE(transpose->ParameterAt(1)->flags & PhraseParameter::kEnvelopeShown, 0u);

    // A negative height source copies the last track's height.
    melodic->laneHeight = 77;
    Track* copyHeight = nullptr;
    OnWindow([&] { copyHeight = editor->AddNewTrack(nullptr, Track::kTypeAudio, false, -1); });
    ASSERT_NE(copyHeight, nullptr);
    EXPECT_EQ(copyHeight->GetType(), Track::kTypeAudio);
    EXPECT_EQ(copyHeight->laneHeight, 77);
}

TEST_F(EditorFilesTest, OpenedCompositionBecomesCurrentWithItsHistoryAndRenderer)
{
    const std::string path = scratch / "Song.vqCOMP";
    Current()->SetName("Opened");
    ASSERT_EQ(Current()->Save(path.c_str()), 0);
    const std::string saved = BodyOfFile(path);
    const uint64_t announced = editor->SongChangeCount();

    OnWindow([&] { EXPECT_EQ(editor->OpenComposition(path.c_str()), TESKEditor::OpenResult::kOpened); });
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), saved));
    EXPECT_STREQ(Current()->GetFilePath(), path.c_str());
    EXPECT_EQ(editor->CompositionFolder(), scratch.Path().c_str());
    EXPECT_FALSE(editor->IsCompositionModified());
    EXPECT_GT(editor->SongChangeCount(), announced);
    EXPECT_EQ(editor->StatusText(), "Composition opened");
    // One renderer, and it plays the new song.
    EXPECT_EQ(hub.CountRenderers(), 1);
    ASSERT_NE(hub.GetRenderer(0), nullptr);
    EXPECT_EQ(hub.GetRenderer(0)->GetSong(), Current());
}

TEST_F(EditorFilesTest, ReplaceSongSaysWhichFileWasLoadedAndResetsAWrongSignature)
{
    struct Row
    {
        const char* path;
        const char* status;
    };
    for (const Row& row : {Row{"/music/Ballad.vqCOMP", "File 'Ballad.vqCOMP' loaded"},
                           Row{"C:\\music\\Ballad.vqCOMP", "File 'Ballad.vqCOMP' loaded"},
                           Row{"/music/", "File '' loaded"}, Row{"C:", "File '' loaded"}})
    {
        SCOPED_TRACE(row.path);
        auto* song = new Song();
        song->SetFilePath(row.path);
        OnWindow([&] { editor->ReplaceSong(song, true, nullptr); });
        EXPECT_EQ(editor->StatusText(), row.status);
    }

    auto* odd = editor->CreateDefaultComposition();
    odd->rootFragment->signature = TimeSignature(17, 4);
    OnWindow([&] { editor->ReplaceSong(odd, false, "Template loaded"); });
    EXPECT_TRUE(Current()->rootFragment->signature.IsExternalMarker());
    EXPECT_EQ(editor->StatusText(), "Template loaded");
}

TEST_F(EditorFilesTest, ProgressCallbackAddsUpdatesAndRemovesOneEntry)
{
    EXPECT_EQ(SongLoadProgressCallback(0, nullptr, nullptr, "x", 0), nullptr);
    void* entry = SongLoadProgressCallback(0, window, nullptr, "Loading", 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(window->CountFeedbackEntries(), 1);
    EXPECT_EQ(SongLoadProgressCallback(1, window, entry, "Loading tracks", 0.5f), entry);
    EXPECT_EQ(static_cast<UIWindowBase::FeedbackEntry*>(entry)->text, "Loading tracks");
    EXPECT_EQ(SongLoadProgressCallback(2, window, entry, nullptr, 0), nullptr);
    EXPECT_EQ(window->CountFeedbackEntries(), 0);
    EXPECT_EQ(SongLoadProgressCallback(7, window, nullptr, "x", 0), nullptr);
}

// The local generator's settings travel in the composition file ("OMIM") and come back when it is opened or
// swapped in; a composition without them, or with a chunk that does not read, leaves the settings alone, and
// values out of range come back within the settings' ranges.
TEST_F(EditorFilesTest, GeneratorSettingsComeBackWithTheCompositionThatKeepsThem)
{
    MIDIGenParameters made;
    made.length = 8192;
    made.reuse_seed = 1;
    made.seed = 4242;
    made.temperature = 0.7f;
    made.top_p = 0.9f;
    made.top_k = 40;
    for (const uint8_t program : {uint8_t(0), uint8_t(33), uint8_t(0x80)})
        made.programs.Add(program);
    const std::string kept = scratch / "Generated.vqCOMP";
    OnWindow(
        [&]
        {
            TESKEditor::KeepMIDIGenParameters(Current(), made);
            ASSERT_EQ(Current()->Save(kept.c_str()), 0);
        });

    EditorPreferences& settings = editor->Preferences();
    const auto forget = [&]
    {
        settings.midigen_composition_length = 4096;
        settings.midigen_use_last_seed = 0;
        settings.midigen_temperature = 1.0f;
        settings.midigen_top_p = 0.98f;
        settings.midigen_top_k = 10;
        editor->SetMIDIGenInstruments({});
        SetLastMIDIGenSeed(0);
    };
    forget();
    PostWithFile(file_command::kOpen, kept);
    EXPECT_EQ(settings.midigen_composition_length, 8192);
    EXPECT_EQ(settings.midigen_use_last_seed, 1);
    EXPECT_FLOAT_EQ(settings.midigen_temperature, 0.7f);
    EXPECT_FLOAT_EQ(settings.midigen_top_p, 0.9f);
    EXPECT_EQ(settings.midigen_top_k, 40);
    EXPECT_EQ(editor->MIDIGenInstruments(), (std::vector<uint8_t>{0, 33, 0x80}));
    EXPECT_EQ(LastMIDIGenSeed(), 4242);

    // A song made elsewhere and swapped in brings its own, clamped to what the settings allow.
    MIDIGenParameters wild = made;
    wild.length = -5;
    wild.temperature = std::numeric_limits<float>::quiet_NaN();
    wild.top_p = 3.0f;
    wild.top_k = 0;
    auto* swapped = editor->CreateDefaultComposition();
    TESKEditor::KeepMIDIGenParameters(swapped, wild);
    OnWindow([&] { editor->ReplaceSong(swapped, false, "Project created"); });
    EXPECT_EQ(settings.midigen_composition_length, 1);
    EXPECT_FLOAT_EQ(settings.midigen_temperature, 1.0f);
    EXPECT_FLOAT_EQ(settings.midigen_top_p, 1.0f);
    EXPECT_EQ(settings.midigen_top_k, 1);

    struct Row
    {
        const char* name;
        std::string block;
    };
    PBuffer written;
    made.Write(written);
    std::string chunk(reinterpret_cast<const char*>(written.Data()), static_cast<size_t>(written.Length()));
    std::string otherVersion = chunk;
    otherVersion[4] = 2;
    const Row rows[] = {
        {"none", ""}, {"another version", otherVersion}, {"another tag", "XMIM" + chunk.substr(4)}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        forget();
        settings.midigen_top_k = 77;
        const std::string path = scratch / (std::string(row.name) + ".vqCOMP");
        OnWindow(
            [&]
            {
                Current()->compositionGeneratorBlock = PBuffer();
                Current()->compositionGeneratorBlock.AddBytes(row.block.data(), int32_t(row.block.size()));
                ASSERT_EQ(Current()->Save(path.c_str()), 0);
            });
        PostWithFile(file_command::kOpen, path);
        EXPECT_STREQ(Current()->GetFilePath(), path.c_str());
        EXPECT_EQ(settings.midigen_top_k, 77);
        EXPECT_EQ(LastMIDIGenSeed(), 0);
    }
}

// A composition about to replace the current one empties the audio pool; a file that does not load leaves the
// current composition with its clips found again.
TEST_F(EditorFilesTest, ReplacingTheCompositionEmptiesTheAudioPoolButAFailedOpenKeepsTheClips)
{
    AudioSampleSource* before = GetAudioSampleSource();
    AudioSamplePool* pool = AudioSamplePool::Get();
    SetAudioSampleSource(pool);
    PhraseInstance* phrase = nullptr;
    OnWindow(
        [&]
        {
            Track* audio = Current()->AddAudioTrack();
            ASSERT_NE(audio, nullptr);
            PhraseDef def;
            def.name = "Tone";
            def.flags = PhraseDef::kAudio;
            def.audio_path = "#audio220Hz";
            auto instance = std::make_unique<PhraseInstance>(&def);
            instance->track = audio;
            instance->id = Current()->nextPhraseId++;
            audio->phrases.AddItem(instance.get());
            phrase = instance.release();
            Current()->UpdateAudioPhrases();
        });
    ASSERT_NE(phrase, nullptr);
    ASSERT_EQ(std::string(pool->GetName(phrase->definition.audio_sample).String()), "#audio220Hz");
    const int32_t unrelated = pool->AddSample("#other");

    WriteTextFile(scratch / "Broken.vqCOMP", "not a composition");
    PostWithFile(file_command::kOpen, scratch / "Broken.vqCOMP");
    EXPECT_TRUE(pool->GetName(unrelated).IsEmpty()) << "emptied for the file";
    EXPECT_EQ(std::string(pool->GetName(phrase->definition.audio_sample).String()), "#audio220Hz")
        << "the composition that stays has its clip again";

    const int32_t another = pool->AddSample("#other");
    ASSERT_FALSE(editor->IsCompositionModified());
    Post(file_command::kNew);
    EXPECT_TRUE(pool->GetName(another).IsEmpty());
    const int32_t third = pool->AddSample("#other");
    OnWindow([&] { ASSERT_EQ(Current()->Save((scratch / "Template.vqCOMP").c_str()), 0); });
    PostWithFile(file_command::kNewFromTemplate, scratch / "Template.vqCOMP");
    EXPECT_TRUE(pool->GetName(third).IsEmpty());
    SetAudioSampleSource(before);
}

// The views that build songs from dropped MIDI files give their drop context the editor's defaults: the
// tracks of a dropped file's song start as the editor's new tracks do.
TEST_F(EditorFilesTest, ADroppedFilesTracksTakeTheNewTrackDefaults)
{
    midi_event_builder::TrackBytes melody;
    melody.Note(0, 96, 60);
    midi_event_builder::TrackBytes drums;
    drums.Note(0, 24, 36, 9);
    const std::vector<uint8_t> bytes = SMFImage(1, 96, {melody.Build(), drums.Build()});
    const std::string path = scratch / "dropped.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    editor->Preferences().add_midi_volume_to_new_tracks = 2;
    editor->Preferences().add_midi_pan_to_new_tracks = 1;
    MIDIDropContext without;
    Song* plain = without.LoadSong(path.c_str(), false);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->GetTrackCount(), 2);
    EXPECT_FALSE(plain->GetTrack(0)->HasCCCurve(7)) << "no defaults unless the view gives them";

    MIDIDropContext drops;
    editor->GiveNewTrackDefaults(drops);
    for (const bool analysed : {false, true})
    {
        SCOPED_TRACE(analysed);
        Song* song = drops.LoadSong(path.c_str(), analysed);
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->GetTrackCount(), 2);
        for (int t = 0; t < 2; ++t)
        {
            EXPECT_TRUE(song->GetTrack(t)->HasCCCurve(7)) << t;
            EXPECT_TRUE(song->GetTrack(t)->HasCCCurve(10)) << t;
        }
        EXPECT_EQ(song->GetTrack(0)->GetPhrase(0)->definition.notes.CountEvents(), 1);
    }
}

// However a composition is opened, the track stored as selected takes the live MIDI input, with its own
// instrument on its channel; one stored with no track selected leaves the input on none, not on a track of
// the composition that went.
TEST_F(EditorFilesTest, AnOpenedCompositionsSelectedTrackTakesTheLiveInput)
{
    InstallLiveTargetRouting();
    // The input keeps a target for each editor's bus: read and cleared on the window's thread, on its bus.
    RTMidiEventHandler& input = editor->InputHub();
    const auto target = [&](uint8_t* channel)
    {
        const Instrument* setting = nullptr;
        OnWindow([&] { setting = input.GetLiveTarget(channel); });
        return setting;
    };
    const LiveTargetReset reset{[&] { OnWindow([&] { input.SetLiveTarget(nullptr, nullptr); }); }};

    const std::string withSelection = scratch / "Selected.vqCOMP";
    const std::string withoutSelection = scratch / "Unselected.vqCOMP";
    OnWindow(
        [&]
        {
            Song* song = Current();
            song->AddTrack(new Track(Track::kTypeMIDI, 0, nullptr, song, false, 0));
            auto* strings = new Track(Track::kTypeMIDI, 0, nullptr, song, false, 5);
            strings->SetName("Strings");
            song->AddTrack(strings);
            song->SelectOnly(strings);
            ASSERT_EQ(song->Save(withSelection.c_str()), 0);
            song->DeselectAllTracks();
            ASSERT_EQ(song->Save(withoutSelection.c_str()), 0);
        });

    const struct
    {
        const char* way;
        uint32_t code;
        const char* field;
        const std::string& file;
        bool selected;
    } rows[] = {
        {"File, Open", file_command::kOpen, "file", withSelection, true},
        {"a drop", file_command::kDrop, "file", withSelection, true},
        {"the last composition at start", file_command::kOpenLast, "filename", withSelection, true},
        {"a file named at start", file_command::kOpenArgument, "filename", withSelection, true},
        {"nothing selected", file_command::kOpen, "file", withoutSelection, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.way);
        // The input starts on a track of a composition that is not the file's.
        Track* before = nullptr;
        OnWindow(
            [&]
            {
                editor->ReplaceSong(editor->CreateDefaultComposition(), false, nullptr);
                before = new Track(Track::kTypeMIDI, 0, nullptr, Current(), false, 2);
                Current()->AddTrack(before);
                Current()->SelectOnly(before);
            });
        ASSERT_EQ(target(nullptr), &before->instrument);

        PostWithFile(row.code, row.file, row.field);
        ASSERT_STREQ(Current()->GetFilePath(), row.file.c_str()) << "not opened";
        uint8_t channel = 0xFF;
        const Instrument* now = target(&channel);
        if (!row.selected)
        {
            EXPECT_EQ(now, nullptr);
            continue;
        }
        Track* strings = Current()->GetSelectedTrack(0);
        ASSERT_NE(strings, nullptr);
        ASSERT_STREQ(strings->name.String(), "Strings");
        EXPECT_EQ(now, &strings->instrument);
        EXPECT_EQ(channel, 5);
    }
}
