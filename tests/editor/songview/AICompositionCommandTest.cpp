// The Composition page's "AI suggestions": the request and prompt it hands the local generator, its click on
// a headless editor window (the options layer, Ctrl-click with the last settings, the settings message while
// no model is installed), 'NAI!' through the editor's message handler, and real generations with the tiny
// models the build writes (a continuation's new track among them).
#include "SongViewFixture.h"

#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/MIDIGenParameters.h"
#include "ai/midigen/ModelFiles.h"
#include "editor/EditorCommands.h"
#include "editor/songview/AICompositionJob.h"
#include "editor/songview/AICompositionOptions.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PEvent.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/CompositionHistory.h"
#include "model/song/TimeSignature.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kind = midi_event_kind;

namespace
{

// A composition of four bars and a track per row, named as the row says.
class AICompositionPrompt : public ::testing::Test
{
protected:
    // The song gets 4096 ticks, four bars of 1024, and the structure is updated before a test adds
    // tracks or phrases to it.
    void SetUp() override
    {
        song.CreateDefaultStructure(4096, nullptr);
        song.UpdateStructure();
    }
    // Appends a track and returns a pointer for the test to adjust further. The fixture doesn't
    // delete the track after handing it to the song. Tests rely on the order of calls here,
    // because the prompt numbers tracks in song order.
    Track* AddTrack(const char* name, int32_t type = Track::kTypeMIDI)
    {
        auto* track = new Track(type, song.GetTrackCount() + 1, nullptr, &song, false);
        track->name.SetTo(name);
        // A plug-in carries no General MIDI program of its own: the track's name decides.
        track->GetInstrument().kind = InstrumentKind::kVST3Instrument;
        // In track order: a plain add puts the track first.
        const int count = song.GetTrackCount();
        // On a song without tracks there is no last one to insert after, so null is passed instead
        // of asking for index -1.
        song.InsertTrackAfter(track, count > 0 ? song.GetTrack(count - 1) : nullptr);
        return track;
    }
    // A phrase at tick with notes {start, pitch, level}, 1024 long.
    struct note_spec
    {
        int32_t start;
        int pitch;
        int level;
    };
    // Puts a phrase on the track and hands its ownership over. The ASSERT needs a void function,
    // and when it fails it leaves only this helper, not the calling test.
    void AddPhrase(Track* track, int32_t tick, std::initializer_list<note_spec> notes)
    {
        auto phrase = std::make_unique<PhraseInstance>();
        for (const note_spec& n : notes)
            phrase->definition.notes.AddEvent(PhraseNoteEvent(n.start, 100, n.pitch, n.level));
        phrase->definition.notes.length = 1024;
        phrase->definition.length = 1024;
        phrase->length = 1024;
        // The copies come after the events and the length are set, so all three note lists agree
        // and carry the length 1024.
        phrase->edit_notes = phrase->definition.notes;
        phrase->rendered_notes = phrase->definition.notes;
        ASSERT_NE(track->AddNewPhrase(std::move(phrase), tick), nullptr);
    }
    // Copies the events into a standard vector for the matchers. The copy also outlives the
    // temporary array that the builder returns.
    static std::vector<AIMIDIEvent> Events(const TArray<AIMIDIEvent>& prompt)
    {
        return std::vector<AIMIDIEvent>(prompt.begin(), prompt.end());
    }

    // Both libraries are declared ahead of the song, so they exist before it is built and are
    // destroyed after it.
    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
};

// The program change expected for a track: time 0, with the program in the field where a note has
// its pitch and zeros after it.
AIMIDIEvent Program(uint8_t track, uint8_t channel, uint8_t program)
{
    return {kind::kPatchChange, 0, track, channel, program, 0, 0};
}
// The note expected in the prompt. Its time is absolute, counted from the start of the song, and
// the closing 100 is the duration AddPhrase gives its notes.
AIMIDIEvent Note(int32_t time, uint8_t track, uint8_t channel, uint8_t pitch, uint8_t velocity)
{
    return {kind::kNote, time, track, channel, pitch, velocity, 100};
}

// Covers which tracks take part, and the program and channel each one gets. A track left out gets
// -1 and uses up no number: audio, folder, rhythm, muted and preview stand between "Zzyzx" at 3
// and the second violin at 4.
TEST_F(AICompositionPrompt, TracksGetProgramsChannelsAndNumbers)
{
    Track* piano = AddTrack("Acoustic Piano");
    Track* drums = AddTrack("Pop Kit", Track::kTypePercussion);
    Track* unknown = AddTrack("Zzyzx");
    Track* audio = AddTrack("Audio", Track::kTypeAudio);
    Track* folder = AddTrack("Folder", Track::kTypeFolder);
    Track* rhythm = AddTrack("Rhythm", Track::kTypeRhythm);
    Track* muted = AddTrack("Violin");
    muted->muted = 1;
    Track* preview = AddTrack("Piano");
    // The id -100 is what keeps this track out of the prompt; its name and type would otherwise
    // earn it a number.
    preview->id = -100;
    Track* violin = AddTrack("Violin");
    // A MIDI preset's own program counts over the track's name; one on the drum channel is drums.
    Track* device = AddTrack("Lead");
    device->GetInstrument().kind = InstrumentKind::kMIDI;
    device->GetInstrument().program = 33;
    Track* deviceKit = AddTrack("Piano");
    // The same preset with program 33, now on channel 9. The prompt has program 0 for this track,
    // so the drum channel counts over the preset's program.
    deviceKit->AssignInstrument(&device->GetInstrument(), 9);

    // Building the prompt also writes generatorChannel on the tracks, and the rows below read that
    // side effect. False leaves the phrases alone.
    const std::vector<AIMIDIEvent> prompt = Events(BuildAICompositionPrompt(song, 2048, false));
    // The six program changes all have time 0, so their order among themselves is left open.
    EXPECT_THAT(prompt, testing::UnorderedElementsAre(Program(1, 1, 0), Program(2, 9, 0), Program(3, 3, 0),
                                                      Program(4, 4, 40), Program(5, 5, 33), Program(6, 9, 0)))
        << "a rhythm track and drums play on channel 9 with program 0; a name without a program is a piano";
    const struct
    {
        const char* label;
        const Track* track;
        int16_t number;
    } rows[] = {{"piano", piano, 1},   {"drums", drums, 2},         {"no program", unknown, 3},
                {"audio", audio, -1},  {"folder", folder, -1},      {"rhythm", rhythm, -1},
                {"muted", muted, -1},  {"preview", preview, -1},    {"violin", violin, 4},
                {"device", device, 5}, {"device kit", deviceKit, 6}};
    for (const auto& r : rows)
        EXPECT_EQ(r.track->generatorChannel, r.number) << r.label;

    // A solo silences every other track, muted or not; the soloed muted one takes part.
    violin->solo = 1;
    muted->solo = 1;
    // The numbers are given afresh on each call. The piano falls back from 1 to -1, and the soloed
    // "Violin" that was muted comes earlier in the song than the other, so they get 1 and 2.
    BuildAICompositionPrompt(song, 2048, false);
    EXPECT_EQ(piano->generatorChannel, -1);
    EXPECT_EQ(muted->generatorChannel, 1);
    EXPECT_EQ(violin->generatorChannel, 2);
}

// Number 9 is passed over for melodic tracks because drums play on channel 9 and a melodic track's
// channel equals its number. With eleven tracks, index 7 gets 8, index 8 gets 10 and index 10 gets
// 12.
TEST_F(AICompositionPrompt, TheNinthTrackIsNumberTen)
{
    std::vector<Track*> tracks;
    for (int i = 0; i < 11; ++i)
        tracks.push_back(AddTrack("Strings"));
    BuildAICompositionPrompt(song, 1024, false);
    const int16_t expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(tracks[static_cast<size_t>(i)]->generatorChannel, expected[i]) << "track " << i;
}

// A note's time in the prompt is its phrase's start plus its own start, and just those before the
// position are taken. The last piano note of the second phrase, 1024 + 1000 = 2024, is still below
// 2048.
TEST_F(AICompositionPrompt, NotesBeforeThePositionInTimeOrder)
{
    Track* piano = AddTrack("Piano");
    Track* bass = AddTrack("Bass", Track::kTypePercussion);
    // Accent levels stand for 127, 100 and 76; pitch 0 is no note.
    AddPhrase(piano, 0,
              {{0, 60, 90},
               {512, 0, 90},
               {768, 64, PhraseNoteEvent::kStrongAccent},
               {1000, 67, PhraseNoteEvent::kMediumAccent}});
    AddPhrase(piano, 1024, {{0, 72, PhraseNoteEvent::kWeakAccent}, {1000, 74, 50}});
    // The phrase at the position ends the scan: its note placed before its start stays out, as does the
    // note exactly at the position.
    AddPhrase(piano, 2048, {{-10, 48, 50}, {0, 50, 50}});
    // This note falls between piano notes at 0 and 768, so listing the tracks one after the other
    // would break the time order checked below.
    AddPhrase(bass, 256, {{0, 36, 110}});

    // The last piano phrase has a note at 2048 - 10 = 2038, before the position. It is missing
    // from the expected list because the phrase itself starts at 2048.
    const std::vector<AIMIDIEvent> prompt = Events(BuildAICompositionPrompt(song, 2048, false));
    EXPECT_THAT(prompt, testing::UnorderedElementsAre(Program(1, 1, 0), Program(2, 9, 0),
                                                      Note(0, 1, 1, 60, 90), Note(256, 2, 9, 36, 110),
                                                      Note(768, 1, 1, 64, 127), Note(1000, 1, 1, 67, 100),
                                                      Note(1024, 1, 1, 72, 76), Note(2024, 1, 1, 74, 50)));
    // Equal times pass this check, which matters because two program changes and the first piano
    // note all stand at 0.
    EXPECT_TRUE(std::is_sorted(prompt.begin(), prompt.end(),
                               [](const AIMIDIEvent& a, const AIMIDIEvent& b) { return a.time < b.time; }));
    EXPECT_EQ(piano->phrases.CountItems(), 3) << "without the delete option nothing changes";
}

// With the last argument true, building the prompt also edits the song. Cutting at 1536 keeps the
// phrase at 0, shortens the one at 1024 to 1536 - 1024 = 512 and removes the one at 3072.
TEST_F(AICompositionPrompt, TheDeleteOptionCutsTheTracksAtThePosition)
{
    Track* piano = AddTrack("Piano");
    AddPhrase(piano, 0, {{0, 60, 90}});
    AddPhrase(piano, 1024, {{0, 62, 90}, {900, 64, 90}});
    AddPhrase(piano, 3072, {{0, 65, 90}});
    ASSERT_EQ(piano->phrases.CountItems(), 3);
    BuildAICompositionPrompt(song, 1536, true);
    // Stops the test here if the count is off, since the lines below read items 0 and 1.
    ASSERT_EQ(piano->phrases.CountItems(), 2);
    EXPECT_EQ(piano->phrases.ItemAt(0)->start, 0);
    EXPECT_EQ(piano->phrases.ItemAt(1)->start, 1024);
    EXPECT_EQ(piano->phrases.ItemAt(1)->length, 512) << "the phrase across the position ends there";
}

// The first byte is the scale's root and the second is 1 for minor. Without a scale both are
// written as 0.
TEST_F(AICompositionPrompt, KeyBytesOfTheScale)
{
    // These intervals have neither a minor third (3) nor a major third (4). The expected minor
    // byte is 1, so a scale without either counts as minor, with its root 2 kept.
    Scale noTriad;
    noTriad.root = 2;
    noTriad.intervals.Clear();
    for (const int16_t interval : {0, 1, 2, 5})
        noTriad.intervals.Add(interval);
    Scale fMinor;
    fMinor.SetMajorOrMinor(5, true);
    Scale aMajor;
    aMajor.SetMajorOrMinor(9, false);
    const struct
    {
        const char* label;
        const Scale* scale;
        uint8_t key;
        uint8_t minor;
    } rows[] = {{"F minor", &fMinor, 5, 1},
                {"A major", &aMajor, 9, 0},
                {"no triad", &noTriad, 2, 1},
                {"none", nullptr, 0, 0}};
    for (const auto& r : rows)
    {
        // Neither 99 is a possible result, so an output that the call leaves unwritten shows up,
        // in the row with a null scale too.
        uint8_t key = 99;
        uint8_t minor = 99;
        AICompositionKey(r.scale, key, minor);
        EXPECT_EQ(key, r.key) << r.label;
        EXPECT_EQ(minor, r.minor) << r.label;
    }
}

// The request's signature and tempo come from the first fragment that has them, walking from the root.
TEST_F(AICompositionPrompt, SignatureAndTempoOfTheComposition)
{
    // The denominator goes into the request as a power of two: 8 gives code 3, 16 gives 4 and 2
    // gives 1. Signature and tempo are looked up independently, as the third row shows by taking
    // 7/2 from the part but its tempo from outside the song.
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    SongFragment* root = song.GetRootFragment();
    SongFragment* part = root->ChildAt(0);
    ASSERT_NE(part, nullptr);
    const TimeSignature savedSignature = root->signature;
    const float savedTempo = root->tempo;
    // The external values are the fallback when the walk finds nothing usable. They are global and
    // outlast the test, so they are set again at the end. The loop uses only EXPECT, so a failing
    // row doesn't skip that.
    external_time::SetSignature(6, 3);
    external_time::SetTempo(90);
    // A tempo of 0 is passed over like a missing one. In the last row the root's external marker
    // and its tempo of -2 end the walk at once: the part's 3/4 and 100 are ignored, and the
    // external signature comes out as 6 with code 2, the tempo as 90.
    const struct
    {
        const char* label;
        TimeSignature rootSignature;
        TimeSignature partSignature;
        float rootTempo;
        float partTempo;
        uint8_t numerator;
        uint8_t code;
        int16_t tempo;
    } rows[] = {
        {"the part's", {0, 0}, {3, 8}, 0, 100, 3, 3, 100},
        {"the root's first", {5, 16}, {3, 8}, 140, 100, 5, 4, 140},
        {"an invalid one is passed over", {20, 4}, {7, 2}, 0, 0, 7, 1, 90},
        {"no signature stops the walk", TimeSignature::ExternalMarker(), {3, 4}, -2, 100, 6, 2, 90},
    };
    for (const auto& r : rows)
    {
        root->signature = r.rootSignature;
        part->signature = r.partSignature;
        root->tempo = r.rootTempo;
        part->tempo = r.partTempo;
        MIDIGenParameters parameters;
        FillAICompositionParameters(editor, &song, parameters);
        EXPECT_EQ(parameters.numerator, r.numerator) << r.label;
        EXPECT_EQ(parameters.denominator_exp, r.code) << r.label;
        EXPECT_EQ(parameters.tempo, r.tempo) << r.label;
    }
    root->signature = savedSignature;
    root->tempo = savedTempo;
    part->signature = TimeSignature();
    part->tempo = 0;
    external_time::SetSignature(4, 4);
    external_time::SetTempo(120);
}

// Source 0 takes the editor's own list and 1 the programs of the song's tracks. 2, and a value
// outside the range such as 7, leave the list empty and have the prompt ignored. Length and top-k
// are passed on whichever source is chosen.
TEST_F(AICompositionPrompt, InstrumentsBySourceSetting)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    AddTrack("Cello");
    // Muted, so it must not show up for source 1: only the cello's 42 and the flute's 73 are
    // expected there.
    AddTrack("Drum Kit", Track::kTypePercussion)->muted = 1;
    AddTrack("Flute");
    editor.SetMIDIGenInstruments({24, 128});
    EditorPreferences& settings = editor.Preferences();
    settings.midigen_composition_length = 8192;
    settings.midigen_top_k = 7;
    const struct
    {
        uint8_t source;
        std::vector<uint8_t> programs;
        uint8_t ignorePrompt;
    } rows[] = {{0, {24, 128}, 0}, {1, {42, 73}, 0}, {2, {}, 1}, {7, {}, 1}};
    for (const auto& r : rows)
    {
        settings.midigen_use_current_track_instruments = r.source;
        MIDIGenParameters parameters;
        FillAICompositionParameters(editor, &song, parameters);
        EXPECT_EQ(std::vector<uint8_t>(parameters.programs.begin(), parameters.programs.end()), r.programs)
            << int(r.source);
        EXPECT_EQ(parameters.ignore_prompt, r.ignorePrompt) << int(r.source);
        EXPECT_EQ(parameters.length, 8192);
        EXPECT_EQ(parameters.top_k, 7);
    }
}

// The tag list and the editor's instrument list are two separate states. Choosing a code updates
// both, while removing a tag runs the callback, which refills the editor's list from the tags that
// are left.
TEST(AICompositionTags, DrumsStayShownButLeaveTheSelectionAfterARemoval)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(editor.MIDIGenInstruments(), std::vector<uint8_t>{0}) << "one acoustic piano at start";
    // The callback holds the editor by reference, so the editor has to be declared before the tags
    // and outlive them.
    InstrumentTagList tags("Remove instrument", nullptr,
                           [&editor](InstrumentTagList* list) { RefillInstrumentsFromTags(editor, *list); });
    FillInstrumentTags(tags, editor.MIDIGenInstruments());
    ASSERT_EQ(tags.CountTags(), 1);
    EXPECT_STREQ(tags.Entries()[0].name.String(), "Acoustic Piano");

    ChooseInstrumentCode(editor, tags, kStandardDrumsCode);
    EXPECT_EQ(editor.MIDIGenInstruments(), (std::vector<uint8_t>{0, 128}));
    EXPECT_STREQ(tags.Entries()[1].name.String(), "['prc2'] Standard drums");
    // The piano's "x".
    tags.RemoveButtonAt(0)->Invoke(1);
    // The drums tag is still shown, but its code is 128. The refill takes only programs below 128,
    // so the editor's list ends up empty although one tag is left.
    ASSERT_EQ(tags.CountTags(), 1);
    EXPECT_EQ(tags.Entries()[0].value, kStandardDrumsCode);
    EXPECT_TRUE(editor.MIDIGenInstruments().empty()) << "only programs below 128 are taken back";

    // A chosen code that is there already goes instead of coming twice.
    ChooseInstrumentCode(editor, tags, 33);
    // The second choice of 33 works as a toggle and removes the tag that the first one added,
    // leaving the drums alone.
    ChooseInstrumentCode(editor, tags, 33);
    EXPECT_EQ(tags.CountTags(), 1);
    // Counting the children as well shows that the removed tags' elements are gone too, not just
    // their entries.
    EXPECT_EQ(tags.CountChildren(), 2) << "the add button and the drums tag";
}

// The rows lie on straight lines: temperature 0.3 + 1.4c, top-p 0.8 + 0.36c held at 0.98, and
// top-k 2 + 20c. For c = 0.25 that gives 0.65, 0.89 and 7; at 0.5 the top-p line has just reached
// its cap, so 1.0 gives the same 0.98.
TEST(AICompositionCreativity, TheKnobSetsTheThreeSamplingValues)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const struct
    {
        float creativity;
        float temperature;
        float topP;
        int32_t topK;
    } rows[] = {
        {0.0f, 0.3f, 0.8f, 2}, {0.25f, 0.65f, 0.89f, 7}, {0.5f, 1.0f, 0.98f, 12}, {1.0f, 1.7f, 0.98f, 22}};
    for (const auto& r : rows)
    {
        ApplyMIDIGenCreativity(editor, r.creativity);
        const EditorPreferences& settings = editor.Preferences();
        EXPECT_NEAR(settings.midigen_temperature, r.temperature, 1e-5) << r.creativity;
        EXPECT_NEAR(settings.midigen_top_p, r.topP, 1e-5) << r.creativity;
        EXPECT_EQ(settings.midigen_top_k, r.topK) << r.creativity;
    }
}

// The editor on a headless window whose looper runs the editor's message handler, with the Composition page
// built and a models folder in a scratch data folder.
class AICompositionCommand : public ::testing::Test
{
protected:
    // The order matters: model host and history point into the scratch folder before the editor
    // exists, the handler is registered before the window runs, and the song and page are built on
    // the window's own looper.
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ModelFileHost files;
        // The host keeps this address, and its callback captures the fixture. It is set for the
        // whole process, so TearDown has to clear it before the fixture goes away.
        files.modelsFolderSetting = &modelsSetting;
        files.dataFolder = [this] { return PString(scratch.Path().c_str()); };
        SetModelFileHost(files);

        // There is one history for the process. Its folder is set before it is opened, so this
        // test works in its own scratch folder.
        CompositionHistory& history = CompositionHistory::Get();
        history.settingsFolder.SetTo((scratch / "Settings").c_str());
        history.Open(nullptr, true);

        window = new UIKitWindow(&platform, PRect(0, 0, 1000, 700), "editorwindow", "Velquor");
        // The clock stands still at one fixed value, so nothing on the window that is timed by it
        // depends on how fast the test runs.
        window->SetTickClock([] { return int64_t(1'000'000'000); }, true);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->AttachWindowAndHub(window, &hub);
        // Registered for any code, so a posted 'NAI!' or 'HUnd' reaches the editor as it would in
        // the application. The handler gets the plain editor pointer.
        window->AddHandler(looper_code::kAnyCode, mainwindow_message_handler, editor.get());
        window->Run();
        OnWindow(
            [&]
            {
                // The song is replaced before the context is given one; the other way round the
                // context would start with the song that was just replaced.
                editor->ReplaceSong(editor->CreateDefaultComposition(), false, nullptr);
                context = new SongEditorContext(editor.get(), editor->GetBusContext(), &host);
                context->SetSong(editor->GetSong());
                page.reset(context->CreatePanel());
                page->SetFrame(PRect{0, 0, 1000, 700});
            });
    }
    // Takes things down in reverse dependency order: pending work first, then the page on the
    // looper, the renderers, the editor that points to the window and the hub, and only then the
    // window.
    void TearDown() override
    {
        Drain();
        OnWindow([&] { page.reset(); });
        hub.RemoveAllRenderers();
        editor.reset();
        window->Quit();
        SetModelFileHost({});
        // A later test may install a different token model under the same file name, so loaded
        // ones must not carry over.
        UnloadMIDIGenModels();
        // A replaced song has the synthesiser drop its queue, which starts the process's roster.
        SF2Roster::DestroyInstance();
        CompositionHistory::Get().Open(nullptr, true);
    }

    // The tiny models as the installed generator, with the sizes a download would have verified.
    void InstallModels(const char* tokenModel = "token.ort")
    {
        // Copies base.ort as model1.ort and the given token model as model2.ort, then records each
        // name with its size. A test picks the generator's behaviour through the token model
        // alone.
        const std::string folder = scratch / "Models";
        std::filesystem::create_directories(folder);
        {
            // The enclosing block closes this stream before ModelsInstalled looks at the folder;
            // otherwise the lines could still sit in the buffer.
            std::ofstream record(folder + "/models.verified");
            for (const auto& [from, to] :
                 {std::pair{"base.ort", "model1.ort"}, std::pair{tokenModel, "model2.ort"}})
            {
                const std::string source = std::string(VQ_MIDIGEN_MODELS_DIR) + "/" + from;
                std::filesystem::copy_file(source, folder + "/" + to,
                                           std::filesystem::copy_options::overwrite_existing);
                record << to << ' ' << std::filesystem::file_size(source) << '\n';
            }
        }
        ASSERT_TRUE(ModelsInstalled());
    }

    // Returns once the window's looper has worked through what was queued. It has to be called
    // from the test's thread, as the looper would otherwise wait for itself.
    void Drain()
    {
        // Work handled before the first marker may post further messages, which queue up behind
        // that marker. The second marker comes after those.
        for (int round = 0; round < 2; ++round)
        {
            // Shared ownership keeps the event alive for the lambda even if the wait below gives
            // up and this function returns first.
            auto done = std::make_shared<PEvent>();
            window->PostLambda(
                [done](PMessage*, void*)
                {
                    done->Signal();
                    return true;
                });
            ASSERT_TRUE(done->WaitFor(60'000'000));
        }
    }
    // Runs the work on the window's looper, waits for it to end and then drains what it posted, so
    // the caller sees the finished effect. Work that opens a question must not go through here:
    // the test's thread would be stuck waiting and could not answer it.
    template <typename Work> void OnWindow(Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        ASSERT_TRUE(done.WaitFor(60'000'000));
        Drain();
    }
    // The left click of the toolbar button, as its press gives it.
    void ClickAIButton()
    {
        OnWindow([&] { context->AIButton()->Invoke(1); });
    }
    // The click returns only after the queue is drained, so Ctrl is still held while messages
    // posted by the click are handled.
    void CtrlClickAIButton()
    {
        platform.SetModifiers(key_modifier::kControl);
        ClickAIButton();
        platform.SetModifiers(0);
    }
    // A track "Piano" with one phrase of four notes in the first bar.
    Track* AddPiano()
    {
        Track* piano = nullptr;
        OnWindow(
            [&]
            {
                piano = editor->AddNewTrack(nullptr, 0, false, 0);
                piano->name.SetTo("Piano");
                auto phrase = std::make_unique<PhraseInstance>();
                // The notes start at 0, 256, 512 and 768 with pitches 60, 62, 64 and 66, so they
                // all lie before a continuation point of 1024.
                for (int i = 0; i < 4; ++i)
                    phrase->definition.notes.AddEvent(PhraseNoteEvent(i * 256, 200, 60 + 2 * i, 90));
                phrase->definition.notes.length = 1024;
                phrase->definition.length = 1024;
                phrase->length = 1024;
                phrase->edit_notes = phrase->definition.notes;
                phrase->rendered_notes = phrase->definition.notes;
                piano->AddNewPhrase(std::move(phrase), 0);
            });
        return piano;
    }
    // Finds the entry whose id is the current one. The search starts at the second entry, so the
    // result is empty when the first entry is current or no id matches.
    static std::string CurrentHistoryLabel()
    {
        const CompositionHistory& history = CompositionHistory::Get();
        for (size_t i = 1; i < history.Entries().size(); ++i)
            if (history.Entries()[i].id == history.GetCurrentId()) return history.Entries()[i].label;
        return {};
    }
    // The element of that name in the options layer, or null.
    UIElement* InOptions(const char* name)
    {
        // Searches by element name, which isn't the label: the button named "Create" may read
        // "Create/Continue". The pointer is good only while the options layer stays open.
        UIElement* found = nullptr;
        OnWindow(
            [&]
            {
                UIElement* layer = window->GetLayerElement(context->AIOptionsLayer(), nullptr, nullptr);
                // No open layer leaves the result null. The name is tested first because building
                // a std::string from null is undefined.
                if (layer != nullptr)
                    found = layer->FindIf(
                        [&](UIElement* element)
                        { return element->GetName() != nullptr && std::string(element->GetName()) == name; });
            });
        return found;
    }
    // Gathers the text of every layer on the window, so a message shown outside the options layer
    // is found as well.
    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        OnWindow(
            [&]
            {
                for (int i = 0; i < window->CountLayers(); ++i)
                    Collect(window->LayerAt(i)->element, texts);
            });
        return texts;
    }
    // Walks the tree depth first and takes the text of UIString elements only. A layer without an
    // element adds nothing.
    static void Collect(UIElement* element, std::vector<std::string>& out)
    {
        if (element == nullptr) return;
        if (auto* label = dynamic_cast<UIString*>(element)) out.emplace_back(label->GetText().String());
        for (int i = 0; i < element->CountChildren(); ++i)
            Collect(element->ChildAt(i), out);
    }

    // Declared first and therefore destroyed last, so the folder is there for as long as the other
    // members.
    ScratchFolder scratch;
    PString modelsSetting;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    RTSongRendererHandler hub;
    ScriptedSongViewHost host;
    std::unique_ptr<TESKEditor> editor;
    SongEditorContext* context = nullptr;
    std::unique_ptr<UIElement> page;
};

TEST_F(AICompositionCommand, WithoutTheModelTheClickTellsWhereToInstallIt)
{
    Song* before = editor->GetSong();
    // Posted directly instead of through OnWindow, because the click stays inside the question
    // until it is answered, and the answer comes from this thread further down.
    window->PostLambda(
        [&](PMessage*, void*)
        {
            context->AIButton()->Invoke(1);
            return true;
        });
    question_answers::asked_question asked;
    ASSERT_TRUE(question_answers::AnswerQuestion(platform, *window, 0, &asked));
    // The answered click may still be running; the checks wait until it has returned.
    Drain();
    EXPECT_EQ(asked.title, "AI model not installed");
    EXPECT_THAT(asked.text, testing::HasSubstr("920 MB"));
    EXPECT_THAT(asked.text, testing::HasSubstr("'Talvek Phrase Engine model'"));
    // 0 means that no options layer is open.
    EXPECT_EQ(context->AIOptionsLayer(), 0u);
    EXPECT_EQ(editor->GetSong(), before);
}

// A plain click opens the options; "Create" closes them and starts the job, which finds the model files
// gone by then.
TEST_F(AICompositionCommand, AClickOpensTheOptionsAndCreatePostsTheJob)
{
    InstallModels();
    ClickAIButton();
    ASSERT_NE(context->AIOptionsLayer(), 0u);
    auto* create = dynamic_cast<UIButton*>(InOptions("Create"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->Label(), "Create") << "the cursor is at 0";
    EXPECT_EQ(InOptions("continue choice"), nullptr);
    auto* use = dynamic_cast<UIButton*>(InOptions("Use:"));
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->GetState(), 1);

    // Removing the record is enough to make the models count as missing, though the .ort files
    // stay. It happens after the options are open, since a click without the record would bring up
    // the question instead.
    std::filesystem::remove(scratch / "Models/models.verified");
    Song* before = editor->GetSong();
    // The click closes the layer that owns this button, so the pointer must not be used after it.
    OnWindow([&] { create->Invoke(1); });
    EXPECT_EQ(context->AIOptionsLayer(), 0u);
    EXPECT_THAT(ShownTexts(), testing::Contains("MIDI generator model not yet downloaded"));
    EXPECT_EQ(editor->GetSong(), before);
}

TEST_F(AICompositionCommand, AtAPositionTheButtonOffersToContinue)
{
    InstallModels();
    // A beat is 256 ticks, so 4096 is beat 16, the "16/4" in the label below.
    OnWindow([&] { context->GetSongView()->SetTimelinePosition(4096, true, false); });
    ClickAIButton();
    auto* create = dynamic_cast<UIButton*>(InOptions("Create"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->Label(), "Create/Continue");
    auto* choice = dynamic_cast<UIButton*>(InOptions("continue choice"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->Label(), "Continue composition from 16/4");
    EXPECT_EQ(choice->GetState(), 0) << "the last choice was to create";
    // Opening the options stores nothing yet. The position is written only when the choice is
    // switched on below.
    EXPECT_EQ(editor->Preferences().midigen_composition_continue, 0);
    UIElement* overwrite = InOptions("Overwrite notes");
    ASSERT_NE(overwrite, nullptr);
    EXPECT_FALSE(overwrite->IsEnabled()) << "creating: the continuation's options wait";
    // The layer stays open through this click, so the element fetched earlier can be checked
    // again.
    OnWindow([&] { choice->Invoke(1); });
    EXPECT_EQ(editor->Preferences().midigen_composition_continue, 4096);
    EXPECT_TRUE(overwrite->IsEnabled());
    EXPECT_FALSE(InOptions("Use:")->IsEnabled()) << "a continuation keeps the tracks' instruments";
}

// Ctrl with no stored position creates a new composition at once: the real generation on the window's
// looper, its settings kept in the song and one undo step.
TEST_F(AICompositionCommand, CtrlClickCreatesAtOnceWithTheLastSettings)
{
    InstallModels();
    // A stored position of 0 is what makes the Ctrl-click create instead of continue.
    editor->Preferences().midigen_composition_continue = 0;
    editor->Preferences().midigen_use_last_seed = 1;
    editor->SetMIDIGenInstruments({0, 128});
    // Together with the use_last_seed setting, this makes the request carry 12345, which is read
    // back from the new song's stored settings below.
    SetLastMIDIGenSeed(12345);
    Song* before = editor->GetSong();
    platform.SetModifiers(key_modifier::kControl);
    ClickAIButton();
    platform.SetModifiers(0);
    EXPECT_EQ(context->AIOptionsLayer(), 0u) << "no options are shown";
    // The generation runs on the window's looper and the click drains it, so the new song is
    // already in place here.
    Song* made = editor->GetSong();
    ASSERT_NE(made, before);
    EXPECT_GT(made->compositionGeneratorBlock.Length(), 0) << "the request's settings travel with the song";
    MIDIGenParameters stored;
    PBuffer view = made->compositionGeneratorBlock.ReadingView();
    // Read returns 0 on success; anything else would leave the checks below comparing default
    // values.
    ASSERT_EQ(stored.Read(view), 0);
    EXPECT_EQ(stored.seed, 12345);
    EXPECT_EQ(std::vector<uint8_t>(stored.programs.begin(), stored.programs.end()),
              (std::vector<uint8_t>{0, 128}));
    EXPECT_EQ(made->GetRootFragment()->length, editor->Preferences().midigen_composition_length);
    const std::vector<HistoryEntry>& steps = CompositionHistory::Get().Entries();
    ASSERT_FALSE(steps.empty());
    EXPECT_STREQ(steps.back().label, "Composition generated");
    EXPECT_EQ(context->GetSongView()->song, made);
}

// The two radios exclude each other, and the tag list is enabled only while "Use:" is on. The
// setting follows each click: 1 for the tracks' instruments and 0 for the list.
TEST_F(AICompositionCommand, TheInstrumentSourceRadiosSwitchTheTagList)
{
    InstallModels();
    ClickAIButton();
    auto* current = dynamic_cast<UIButton*>(InOptions("Use current track instruments"));
    auto* use = dynamic_cast<UIButton*>(InOptions("Use:"));
    UIElement* tags = InOptions("instruments");
    ASSERT_TRUE(current != nullptr && use != nullptr && tags != nullptr);
    EXPECT_TRUE(tags->IsEnabled());
    auto* list = dynamic_cast<InstrumentTagList*>(tags);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountTags(), 1);
    EXPECT_STREQ(list->Entries()[0].name.String(), "Acoustic Piano");
    OnWindow([&] { current->Invoke(1); });
    EXPECT_FALSE(tags->IsEnabled());
    EXPECT_EQ(use->GetState(), 0);
    EXPECT_EQ(editor->Preferences().midigen_use_current_track_instruments, 1);
    OnWindow([&] { use->Invoke(1); });
    EXPECT_TRUE(tags->IsEnabled());
    EXPECT_EQ(editor->Preferences().midigen_use_current_track_instruments, 0);
}

// With a stored continuation point Ctrl continues the tracks of the composition in place.
TEST_F(AICompositionCommand, CtrlClickContinuesFromTheStoredPosition)
{
    InstallModels();
    EditorPreferences& settings = editor->Preferences();
    // 1024 is exactly where the phrase from AddPiano ends, so all of it belongs to the prompt and
    // none of it to the continuation.
    settings.midigen_composition_continue = 1024;
    settings.midigen_last_create_or_continue_selection = 1;
    settings.midigen_use_last_seed = 1;
    SetLastMIDIGenSeed(12345);
    Song* song = editor->GetSong();
    Track* piano = AddPiano();
    ASSERT_NE(piano, nullptr);
    CtrlClickAIButton();
    EXPECT_EQ(context->AIOptionsLayer(), 0u);
    EXPECT_EQ(editor->GetSong(), song) << "a continuation keeps the composition";
    EXPECT_EQ(settings.midigen_composition_continue, 1024);
    // Tracks that take part are numbered from 1 when the prompt is built and others get -1, so a
    // positive value shows that the piano was included.
    EXPECT_GT(piano->generatorChannel, 0) << "the new track took part in the prompt";
    ASSERT_GE(piano->phrases.CountItems(), 1);
    EXPECT_EQ(piano->phrases.ItemAt(0)->start, 0) << "the prompt's phrase stays";
    // The tiny model may write nothing for the piano, in which case the loop has no rounds. The
    // rule applies only to phrases that were generated.
    for (int i = 1; i < piano->phrases.CountItems(); ++i)
        EXPECT_GE(piano->phrases.ItemAt(i)->start, 1024) << "generated phrases start at the position";
}

// The token model that writes nothing but notes of track 127 on channel 15, the first 127 beats after the
// prompt: no track of the prompt carries that number. Its notes are dropped unless new tracks are allowed,
// and then they are a new track; each continuation is one undo step.
TEST_F(AICompositionCommand, AContinuationAddsTheModelsNewTrackOnlyWhenAllowed)
{
    InstallModels("bias_note.ort");
    EditorPreferences& settings = editor->Preferences();
    settings.midigen_composition_continue = 1024;
    settings.midigen_last_create_or_continue_selection = 1;
    // Without the last seed the run chooses its own, so the 0 stored before the first click is
    // replaced only if a generation took place.
    settings.midigen_use_last_seed = 0;
    // With top-k 1 only the likeliest token remains, so the output doesn't depend on the seed.
    settings.midigen_top_k = 1;
    Track* piano = AddPiano();
    ASSERT_NE(piano, nullptr);
    Song* song = editor->GetSong();
    // The generation runs to the composition's end: room for the first generated note only.
    constexpr int32_t kLength = 160 * 256;
    // The length is 40960 ticks. A step of 127 beats is 32512, which from around 1024 still falls
    // inside; two steps, 65024, go past the end.
    OnWindow(
        [&]
        {
            SongFragment* root = song->GetRootFragment();
            // Only the missing time is inserted, at the root's end, so the piano's phrase in the
            // first bar keeps its place.
            song->InsertTimeInChordSlot(root->length, kLength - root->length);
            song->UpdateStructure();
            // Records the piano and the longer song as a step of their own, so the undo at the end
            // of the test goes back to a state that has both.
            editor->Do("Piano added");
        });
    ASSERT_EQ(song->GetRootFragment()->length, kLength);
    // Doubles as the index of the track that the second run adds, since a new track comes last.
    const int tracks = song->GetTrackCount();

    settings.midigen_composition_continue_add_new_tracks = 0;
    SetLastMIDIGenSeed(0);
    CtrlClickAIButton();
    ASSERT_EQ(editor->GetSong(), song) << "a continuation keeps the composition";
    EXPECT_NE(LastMIDIGenSeed(), 0) << "the model ran";
    EXPECT_EQ(song->GetTrackCount(), tracks) << "the list of track 127 is dropped";
    EXPECT_EQ(piano->phrases.CountItems(), 1);
    EXPECT_EQ(CurrentHistoryLabel(), "Composition continued");
    // The first continuation added no track and left the piano with one phrase, so the second run
    // starts from the same material. Only its step count is compared.
    const size_t steps = CompositionHistory::Get().Entries().size();

    settings.midigen_composition_continue_add_new_tracks = 1;
    CtrlClickAIButton();
    ASSERT_EQ(editor->GetSong(), song);
    ASSERT_EQ(song->GetTrackCount(), tracks + 1);
    EXPECT_EQ(piano->phrases.CountItems(), 1) << "the piano was not in the model's output";
    const Track* added = song->GetTrack(tracks);
    EXPECT_EQ(added->type, Track::kTypeMIDI) << "channel 15 is no drum channel";
    ASSERT_EQ(added->phrases.CountItems(), 1);
    const PhraseInstance* phrase = added->phrases.ItemAt(0);
    EXPECT_EQ(phrase->start, 1024);
    // The phrase reaches from the position to the end of the composition, 40960 - 1024 = 39936
    // ticks, not just to its single note.
    EXPECT_EQ(phrase->length, kLength - 1024);
    ASSERT_EQ(phrase->definition.notes.CountEvents(), 1);
    EXPECT_EQ(phrase->definition.notes.EventAt(0).note_rendered, 127);
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), steps + 1) << "one step for the whole continuation";
    EXPECT_EQ(CurrentHistoryLabel(), "Composition continued");

    window->PostMessage(FourCC("HUnd"));
    Drain();
    // The composition is asked for again, so the check doesn't depend on the undo keeping the same
    // Song object.
    Song* undone = editor->GetSong();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->GetTrackCount(), tracks) << "one undo takes the new track back";
}

TEST_F(AICompositionCommand, NAIClosesTheFileMenuAndOpensTheOptionsAtTheStart)
{
    InstallModels();
    uint32_t menu = 0;
    OnWindow(
        [&]
        {
            PPoint where(10, 10);
            menu =
                window->AddLayer(new UIString("File menu", nullptr, 0xff0000, false), where, 1, 0, 0, true);
            // Stands in for the open File menu: the context has to know the layer's id for the
            // handler to close it and reset the id to 0.
            context->file_menu_layer = menu;
            // Moves the cursor off the start, so that the 0 checked below can only come from the
            // handler. The button's "Create" label follows from that as well.
            editor->GetSongViewPort().SetTimelinePosition(2048);
        });
    ASSERT_NE(menu, 0u);
    window->PostMessage(FourCC("NAI!"));
    Drain();
    EXPECT_FALSE(window->HasLayer(menu));
    EXPECT_EQ(context->file_menu_layer, 0u);
    EXPECT_EQ(editor->GetSongViewPort().Cursor(), 0);
    ASSERT_NE(context->AIOptionsLayer(), 0u);
    auto* create = dynamic_cast<UIButton*>(InOptions("Create"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->Label(), "Create");
}

TEST_F(AICompositionCommand, NAIStopsWhenTheSavePromptIsCancelled)
{
    InstallModels();
    // The modified mark makes 'NAI!' ask about saving first; in the test above, on an unmodified
    // composition, no question appears.
    OnWindow([&] { editor->MarkCompositionModified(); });
    // Posted without waiting, as the handler is held up by the question until this thread answers
    // it.
    window->PostMessage(FourCC("NAI!"));
    question_answers::asked_question asked;
    // Answer 2 is the cancelling one, which has to end the command before the options open.
    ASSERT_TRUE(question_answers::AnswerQuestion(platform, *window, 2, &asked));
    Drain();
    EXPECT_EQ(asked.title, "Composition Changed");
    EXPECT_EQ(context->AIOptionsLayer(), 0u);
}

} // namespace
