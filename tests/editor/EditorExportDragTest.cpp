// The drag messages of the browsers, field by field, and phrases dragged out as MIDI files.
#include "tests/editor/EditorExportFixture.h"

#include "editor/DragSources.h"
#include "generate/generators/PhraseDB.h"
#include "model/song/TimeSignature.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ScaleDB.h"

namespace
{
// Climbs from this source to the top folder: the first parent_path drops the file name, the second
// "editor", the third "tests". Moving the source to another depth breaks the path.
std::filesystem::path DefaultData(const char* file)
{
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / file;
}

// One field name holds a list here, so the index runs until the first null and the files come back
// in the order they were added.
std::vector<std::string> FileFields(const PMessage& message)
{
    std::vector<std::string> files;
    for (int i = 0; message.GetString("file", i) != nullptr; ++i)
        files.emplace_back(message.GetString("file", i));
    return files;
}

// Lays the pitches end to end, 256 ticks each: {60, 64} gives notes at 0 and 256. The length is
// independent of them and may be 0, which is how the tests make a phrase without length that still
// has notes.
std::unique_ptr<PhraseDef> Phrase(const char* name, int32_t length, std::initializer_list<int> pitches)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = name;
    def->length = length;
    def->notes.Clear(length);
    int32_t start = 0;
    for (int pitch : pitches)
    {
        def->notes.AddEvent(PhraseNoteEvent(start, 256, pitch, 100));
        start += 256;
    }
    return def;
}
} // namespace

TEST_F(EditorExportTest, BrowserItemsDragAsTheirKindWithRecordAndPayload)
{
    ScaleDB scales;
    ASSERT_EQ(scales.LoadListFile(nullptr, DefaultData("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    ChordProgressionDB progressions;
    ASSERT_EQ(
        progressions.LoadListFile(nullptr, DefaultData("Progressions/DefaultProgressions.vqCHPR").c_str(), 0),
        0);
    // Record 0 is taken from each library below, so an empty one has to stop the test here.
    ASSERT_GT(chordLibrary.CountRecords(), 0);
    ASSERT_GT(scales.CountRecords(), 0);
    ASSERT_GT(progressions.CountRecords(), 0);
    DatabaseRecord* chord = chordLibrary.GetRecord(0);
    DatabaseRecord* scale = scales.GetRecord(0);
    DatabaseRecord* progression = progressions.GetRecord(0);

    // One row for each kind of drag; a null payloadField marks a kind that is checked for its
    // record alone.
    struct Case
    {
        const char* what;
        void (*fill)(DatabaseRecord*, PMessage*);
        DatabaseRecord* record;
        uint32_t code;
        const char* payloadField;
        const void* payload;
    };
    // The payload pointers are those of the library's own data, so the message has to carry the
    // object itself and not a copy. The curve row borrows the chord's record, since the checks
    // look no further than the pointer.
    const Case cases[] = {
        {"chord", ChordDragMessage, chord, drag_code::kChord, "chord", GetChordOfRecord(chord)},
        {"scale", ScaleDragMessage, scale, drag_code::kScale, "scale", GetScaleOfRecord(scale)},
        {"progression", ProgressionDragMessage, progression, drag_code::kProgression, "chordprogression",
         ChordProgressionDB::GetProgression(progression)},
        {"curve", CurveDragMessage, chord, drag_code::kCurve, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts with a foreign code and field, so a fill function that merely adds its own fields
        // is caught.
        PMessage message(FourCC("old!"));
        message.AddString("stale", "field");
        c.fill(c.record, &message);
        EXPECT_EQ(message.what, c.code);
        EXPECT_EQ(message.GetString("stale", 0), nullptr) << "the message is emptied first";
        EXPECT_EQ(message.GetPointer("record"), static_cast<void*>(c.record));
        if (c.payloadField != nullptr)
        {
            EXPECT_NE(c.payload, nullptr);
            EXPECT_EQ(message.GetPointer(c.payloadField), c.payload);
        }
    }

    // A curve item without record leaves the message alone; the palette's progression has no record.
    PMessage untouched(FourCC("keep"));
    CurveDragMessage(nullptr, &untouched);
    EXPECT_EQ(untouched.what, FourCC("keep"));
    PMessage palette;
    ChordProgression* own = ChordProgressionDB::GetProgression(progression);
    MakeProgressionDragMessage(own, &palette);
    EXPECT_EQ(palette.what, drag_code::kProgression);
    EXPECT_EQ(palette.GetPointer("chordprogression"), static_cast<void*>(own));
    EXPECT_EQ(palette.GetPointer("record"), nullptr);
}

TEST_F(EditorExportTest, DraggedPhraseIsACopyTheReceiverTakesOnce)
{
    PhraseDB phrases("");
    DatabaseRecord* record = phrases.AddPhraseDef(false, Phrase("Hook", 0, {60, 64}), "Mine", false);
    ASSERT_NE(record, nullptr);

    PMessage message;
    PhraseDragMessage(record, &message, false, {});
    EXPECT_EQ(message.what, drag_code::kPhrase);
    EXPECT_EQ(message.GetPointer("record"), static_cast<void*>(record));
    EXPECT_TRUE(message.GetBool("delete_phrase"));
    // The message carries a number, not a pointer. Take exchanges it for ownership of the phrase,
    // so a second Take with the same number comes back null.
    const int32_t ticket = message.GetInt32("phrase");
    std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(ticket);
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken.get(), phrases.GetPhraseDef(record)) << "a copy, not the library's phrase";
    EXPECT_EQ(taken->name, "Hook");
    EXPECT_EQ(taken->length, 1024) << "a phrase without length gets the default";
    EXPECT_EQ(taken->notes.CountEvents(), 2);
    EXPECT_EQ(DraggedPhrases().Take(ticket), nullptr) << "the same message cannot hand it over again";
    EXPECT_EQ(DraggedPhrases().Take(ticket + 1000), nullptr);

    const std::unique_ptr<PhraseDef> single = Phrase("Answer", 512, {67});
    // Reuses the message of the first drag, which still held a record; the null record below shows
    // that it was emptied.
    PhraseDefDragMessage(*single, &message, false);
    EXPECT_EQ(message.what, drag_code::kPhrase);
    EXPECT_EQ(message.GetPointer("record"), nullptr);
    taken = DraggedPhrases().Take(message.GetInt32("phrase"));
    ASSERT_NE(taken, nullptr);
    // A length of its own is kept; the default is for phrases of length 0.
    EXPECT_EQ(taken->length, 512);
}

// A phrase without length arrives with the default generation length, measured in the signature the view
// works in: the Idea Tool's own in its mode, else the composition's, else the host's.
TEST_F(EditorExportTest, DraggedPhraseWithoutLengthGetsTheDefaultLengthOfItsSignature)
{
    PhraseDB phrases("");
    DatabaseRecord* record = phrases.AddPhraseDef(false, Phrase("Hook", 0, {60}), "Mine", false);
    ASSERT_NE(record, nullptr);
    struct Case
    {
        const char* what;
        int32_t bars, beats;
        TimeSignature root;
        int32_t editingMode, cursor;
        int32_t expected;
        TimeSignature idea = TimeSignature::FourFour();
    };
    // A quarter is 256 ticks, so a 4/4 bar is 1024, and a 3/4 or 6/8 bar is 768. Two bars and one
    // beat of 4/4 give 2048 + 256 = 2304; one bar and two beats of 3/4 give 768 + 512 = 1280.
    const Case cases[] = {
        {"one bar of the composition's 4/4", 1, 0, TimeSignature(4, 4), 0, 0, 1024},
        {"bars and beats", 2, 1, TimeSignature(4, 4), 0, 0, 2304},
        {"the composition's 3/4", 1, 2, TimeSignature(3, 4), 0, 2100, 1280},
        {"no composition signature: the host's 6/8", 1, 0, TimeSignature(), 0, 0, 768},
        // The play cursor stands in the 3/4 slot in every Idea Tool case: it is not what counts.
        {"Idea Tool mode: the Idea Tool's 3/4", 2, 0, TimeSignature(4, 4), 4, 2100, 1536,
         TimeSignature(3, 4)},
        {"Idea Tool mode: the Idea Tool's 4/4", 2, 0, TimeSignature(4, 4), 4, 2100, 2048},
        {"Idea Tool mode without a valid signature: the composition's", 2, 0, TimeSignature(3, 4), 4, 2100,
         1536, TimeSignature()},
        {"outside the Idea Tool its signature is not read", 1, 0, TimeSignature(4, 4), 0, 2100, 1024,
         TimeSignature(3, 4)},
        {"a length of nothing is one bar", 0, 0, TimeSignature(4, 4), 0, 0, 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        generation_length::Set(c.bars, c.beats);
        // The host stays at 6/8 in every case, so a wrong fall back to it shows: the first case
        // would give 768 instead of 1024.
        external_time::SetSignature(6, 8);
        OnWindow(
            [&]
            {
                editor->GetSong()->rootFragment->signature = c.root;
                editor->GetSong()->generatorSettings.signature = c.idea;
                // Follows the change of signatures, so that the structure is brought up to date
                // before the drag asks for a length.
                editor->GetSong()->UpdateStructure();
                editor->GetTransportModel().SetEditingMode(c.editingMode);
                editor->GetTransportModel().SetCursorQuietly(c.cursor);
            });
        PMessage message;
        OnWindow([&] { PhraseDragMessage(record, &message, false, {}); });
        std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(message.GetInt32("phrase"));
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->length, c.expected);
        EXPECT_EQ(phrases.GetPhraseDef(record)->length, 0) << "the library's phrase keeps its length";
    }
    // The length and the host's signature are set outside the fixture's objects, so they are put
    // back by hand for the tests that follow.
    generation_length::Set(1, 0);
    external_time::SetSignature(4, 4);
    OnWindow([&] { editor->GetTransportModel().SetEditingMode(0); });

    // The assistant's single phrases have no view behind them: a bar of 4/4 whatever the preferences say.
    generation_length::Set(3, 0);
    PMessage single;
    PhraseDefDragMessage(*Phrase("Answer", 0, {67}), &single, false);
    std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(single.GetInt32("phrase"));
    // Reset before the assertion, because a failing ASSERT leaves the test at once and would pass
    // the three bars on. Had the preference counted, the length would be 3072.
    generation_length::Set(1, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->length, 1024);
}

TEST_F(EditorExportTest, PhrasesDraggedAsFilesAreWrittenInOrderAndDeletedAfterTheDrop)
{
    REQUIRE_MIDO_FOR_EXPORT();
    PhraseDB phrases("");
    std::vector<DatabaseRecord*> selected;
    for (const char* name : {"One", "Two/Three", "Four"})
        selected.push_back(phrases.AddPhraseDef(false, Phrase(name, 1024, {60, 62}), "Mine", false));
    // The play cursor in the second slot (Am at 90 BPM).
    editor->GetTransportModel().SetCursor(1100);

    PMessage message;
    // The dragged record is the first of the selection, yet all three selected phrases have to
    // come out as files.
    OnWindow([&] { PhraseDragMessage(selected[0], &message, true, selected); });
    EXPECT_EQ(message.what, drag_code::kFiles);
    const std::vector<std::string> files = FileFields(message);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename(), "One.mid");
    // The slash in "Two/Three" would name a subfolder, so it is replaced by a lookalike character.
    EXPECT_EQ(std::filesystem::path(files[1]).filename(), "Two\xE2\xA7\xB8Three.mid");
    EXPECT_EQ(std::filesystem::path(files[2]).filename(), "Four.mid");
    // A folder of the drag's own, not the data folder.
    const std::filesystem::path folder = std::filesystem::path(files[0]).parent_path();
    EXPECT_NE(folder, std::filesystem::path(scratch.Path()));
    for (const std::string& file : files)
        EXPECT_EQ(std::filesystem::path(file).parent_path(), folder);

    const auto chunks = Chunks(files[0]);
    ASSERT_GE(chunks.size(), 2u);
    std::vector<std::string> notes;
    std::vector<std::string> tempos;
    for (const auto& chunk : chunks)
        for (const std::string& line : chunk)
        {
            // rfind with position 0 tests whether the line begins with the word.
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
            if (line.rfind("tempo ", 0) == 0) tempos.push_back(line);
        }
    EXPECT_EQ(notes.size(), 2u);
    // At 90 beats per minute a beat lasts 60,000,000 / 90 = 666,666.67 microseconds, cut to
    // 666666; the leading 0 is the tick, so the tempo stands at the start of the file although the
    // cursor is at 1100.
    EXPECT_EQ(tempos, (std::vector<std::string>{"tempo 0 666666"})) << "the tempo at the cursor";

    // A second drag of the same phrase goes to a folder of its own.
    PMessage again;
    PhraseDefDragMessage(*phrases.GetPhraseDef(selected[0]), &again, true);
    ASSERT_EQ(FileFields(again).size(), 1u);
    EXPECT_NE(std::filesystem::path(FileFields(again)[0]).parent_path(), folder);

    // After the drop the files and their folder are gone; a path named by a forged message is not touched.
    WriteTextFile(scratch / "mine.mid", "keep");
    PMessage forged(drag_code::kFiles);
    // The path exists but did not come from a drag, so being named in a message with the right
    // code must not be enough to have it deleted.
    forged.AddString("file", (scratch / "mine.mid").c_str());
    DeleteDragFiles(forged);
    EXPECT_TRUE(std::filesystem::exists(scratch / "mine.mid"));
    DeleteDragFiles(message);
    DeleteDragFiles(again);
    for (const std::string& file : files)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The message still holds its paths after the deletion, so the folder can be looked up from
    // it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(FileFields(again)[0]).parent_path()));
}
