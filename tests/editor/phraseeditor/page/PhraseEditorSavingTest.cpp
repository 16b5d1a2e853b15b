// The phrase editor page's way in and out: the version names, Apply back into the composition or the
// library, Add to composition, Save as with its tokens and counter, and opening library records, rendered
// phrases and composition phrases.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/IncrementNameNumber.h"
#include "editor/ai/AIChat.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Track.h"
#include "tests/editor/DragButtonPress.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "tests/support/ScratchFolder.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace phrase_editor_page_test;

namespace
{
// Notes are laid a quarter apart (256 ticks) and last half of that, so {60, 62} start at 0 and
// 256. The length goes into the definition as well as its note list, and the number of pitches is
// not checked against it: a phrase of 512 ticks has room for two.
std::unique_ptr<PhraseDef> SavingTestPhrase(const char* name, int32_t length, std::vector<int32_t> pitches)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = name;
    def->length = length;
    def->notes.length = length;
    int32_t start = 0;
    for (int32_t pitch : pitches)
    {
        def->notes.AddEventCopy(PhrasePageNote(start, 128, pitch));
        start += 256;
    }
    return def;
}

// The page's actions return a C string that is null when there is nothing to say. A std::string
// must not be built from null, so the tests compare with "(none)" to expect that case, as after an
// Apply that worked.
std::string SavingText(const char* text)
{
    return text != nullptr ? text : "(none)";
}

class PhrasePageSaving : public PhraseEditorPageFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it makes the page that the hooks below are put on.
        PhraseEditorPageFixture::SetUp();
        phrases = std::make_unique<PhraseDB>(folder.Path().c_str());
        // Both hooks record instead of acting: undo step labels are collected in order, and a
        // copied phrase is kept as a copy of its definition, so a test can still look at it after
        // the page has let go of the instance.
        page->recordStep = [this](const char* label) { steps.emplace_back(label); };
        page->copyToClipboard = [this](PhraseInstance* phrase)
        { clipboard.emplace_back(phrase->definition); };
    }
    void TearDown() override
    {
        // The database closes before the base takes the editor down, and while its folder still
        // exists, since the folder is a member and outlives this call.
        phrases.reset();
        PhraseEditorPageFixture::TearDown();
    }

    // A MIDI track of the song holding one phrase of these pitches at tick 0.
    PhraseInstance* CompositionPhrase(const char* name, int32_t type = Track::kTypeMIDI)
    {
        // Each call appends a new track and points the track member at it, so after a second call
        // that member no longer names the first phrase's track. The definition built here is freed
        // on return; the instance carries its own.
        Song* song = editor.GetSong();
        track = new Track(type, song->GetTrackCount() + 1, nullptr, song, false, 0);
        song->tracks.AddItem(track);
        std::unique_ptr<PhraseDef> def = SavingTestPhrase(name, 1024, {60, 62});
        auto* phrase = new PhraseInstance(def.get());
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(track->AddPhrase(phrase, 0));
        return phrase;
    }

    // Both fields are written on each call, so an empty group clears whatever group an earlier
    // step left there.
    void Type(const char* name, const char* group)
    {
        page->NameField()->SetText(name, "Name");
        page->GroupField()->SetText(group, "Group");
    }

    ScratchFolder folder;
    // Declared after the folder, so it is destroyed before it even if TearDown does not get to
    // reset it.
    std::unique_ptr<PhraseDB> phrases;
    Track* track = nullptr;
    std::vector<std::string> steps;
    std::vector<PhraseDef> clipboard;
};
} // namespace

TEST(PhraseEditorNaming, AppliedNamesCountTheirVersionOn)
{
    // Only a closing "v" with digits or nothing after it counts as a version: 9 goes to 10 as a
    // number, and a bare "v" takes 1. In "Bass v2b" the letter after the digit makes it part of
    // the name, so " v1" is appended. 99999999999 is beyond a 32-bit integer and is likewise kept
    // as text. An empty name becomes "Edited".
    const std::pair<const char*, const char*> cases[] = {
        {"Bass v9", "Bass v10"},
        {"Bass", "Bass v1"},
        {"", "Edited"},
        {"Riff v2", "Riff v3"},
        {"Riffv", "Riffv1"},
        {"Bass v2b", "Bass v2b v1"},
        {"v", "v1"},
        {"Loop v99999999999", "Loop v99999999999 v1"},
    };
    for (const auto& [name, advanced] : cases)
        EXPECT_STREQ(AdvancePhraseVersion(PString(name)).String(), advanced) << name;
}

// Apply copies notes one way, from the working phrase into the source, while the two names part:
// the working phrase moves on to the next version and the source is not renamed.
TEST_F(PhrasePageSaving, ApplyIntoTheCompositionAdvancesTheNameAndKeepsTheSourcesOwn)
{
    PhraseInstance* source = CompositionPhrase("Bass v9");
    page->EditCompositionPhrase(source, track, editor.GetSong()->GetRootFragment());
    EXPECT_STREQ(page->NameField()->GetText(), "Bass v9");
    PutNotes({PhrasePageNote(0, 256, 48), PhrasePageNote(256, 256, 50), PhrasePageNote(512, 256, 52)});
    EXPECT_EQ(SavingText(page->ApplyChanges()), "(none)");
    EXPECT_STREQ(Work().definition.name.String(), "Bass v10");
    EXPECT_STREQ(source->definition.name.String(), "Bass v9") << "the source keeps its own name";
    ASSERT_EQ(source->definition.notes.CountEvents(), 3);
    EXPECT_EQ(source->definition.notes.EventAt(2).note_index, 52);
    // Masking and comparing with the whole constant asks for all of its bits; a plain truth test
    // would pass with just one of them set.
    EXPECT_EQ(source->definition.flags & PhraseDef::kRegenerateState, PhraseDef::kRegenerateState);
    EXPECT_EQ(steps, (std::vector<std::string>{"Phrase edited"}));

    // A changed Name field names the working phrase instead.
    Type("Walking", "");
    page->ApplyChanges();
    EXPECT_STREQ(Work().definition.name.String(), "Walking");
    // An emptied field gives the same "Edited" that AdvancePhraseVersion makes of an empty name.
    Type("", "");
    page->ApplyChanges();
    EXPECT_STREQ(Work().definition.name.String(), "Edited");
}

// Two stages of loss give two different messages: first the track is still in the song but no
// longer holds the phrase, then the track itself is missing from the song. Neither may write notes
// or record an undo step.
TEST_F(PhrasePageSaving, ApplyAfterTheSourceWentChangesNothing)
{
    PhraseInstance* source = CompositionPhrase("Lead");
    page->EditCompositionPhrase(source, track, editor.GetSong()->GetRootFragment());
    PutNotes({PhrasePageNote(0, 256, 72)});
    // The phrase leaves its track (the test keeps it alive to look at it).
    std::unique_ptr<PhraseInstance> removed(track->RemovePhrase(source, false, false));
    // RemovePhrase hands the instance over, and the unique_ptr frees it at the end of the test.
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(SavingText(page->ApplyChanges()), "Cannot apply edited phrase: original phrase was deleted!");
    // 60 is the first pitch CompositionPhrase put in; 72 here would mean that Apply had written
    // into a phrase outside the song.
    EXPECT_EQ(removed->definition.notes.EventAt(0).note_index, 60) << "unchanged";
    EXPECT_TRUE(steps.empty());
    // The track goes as well.
    editor.GetSong()->tracks.RemoveItem(track);
    EXPECT_EQ(SavingText(page->ApplyChanges()),
              "Cannot apply edited phrase: track or original phrase was deleted!");
    // RemoveItem only took the track off the song's list, so the song will not free it.
    delete track;
    // One message was shown for each of the two refused calls.
    EXPECT_EQ(feedback.size(), 2u);
}

TEST_F(PhrasePageSaving, AReplacedCompositionLeavesThePageWithoutASource)
{
    PhraseInstance* source = CompositionPhrase("Drums", Track::kTypePercussion);
    page->EditCompositionPhrase(source, track, editor.GetSong()->GetRootFragment());
    PutNotes({PhrasePageNote(0, 128, 36)});
    // Another composition replaces this one, and the old one with its tracks goes.
    Song* old = editor.GetSong();
    // The editor gets its new song before the old one is deleted, so it is not left pointing at
    // freed memory. After the delete both source and the track member dangle, and nothing below
    // may use them.
    auto* replacement = new Song;
    replacement->GetRootFragment()->scale.SetMajor();
    editor.SetSong(replacement);
    delete old;
    // Undo reloads the page, which must not reach into the gone track.
    page->PhraseEditorUndo();
    EXPECT_EQ(page->sourceTrack, nullptr);
    // The source sat on a percussion track, so the roll had reason to be in drum mode; without a
    // source track the reload has to drop that flag.
    EXPECT_EQ(page->PianoRoll()->flags & editing_flags::EF_DRUMS, 0u);
    EXPECT_EQ(SavingText(page->ApplyChanges()),
              "Cannot apply edited phrase: track or original phrase was deleted!");
}

TEST_F(PhrasePageSaving, AddToCompositionGoesToTheFirstTrackAtThePlaybackPosition)
{
    CompositionPhrase("Existing");
    // 2048 ticks is two bars of 1024, clear of the existing phrase, which ends at 1024. The step
    // label gives the same place in quarters: 2048 / 256 = 8.00.
    editor.GetTransportModel().SetCursorQuietly(2048);
    PutNotes({PhrasePageNote(0, 256, 64)});
    EXPECT_EQ(SavingText(page->AddToComposition()), "Added to composition");
    ASSERT_EQ(track->GetPhraseCount(), 2);
    EXPECT_EQ(track->phrases.ItemAt(1)->start, 2048);
    EXPECT_EQ(track->phrases.ItemAt(1)->definition.notes.EventAt(0).note_index, 64);
    // The count is asserted before the element is read, as indexing an empty vector is undefined.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], "Phrase added to track from phrase editor @8.00");

    EXPECT_EQ(SavingText(page->AddToClipboard()), "Added to clipboard");
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0].notes.EventAt(0).note_index, 64);
}

TEST_F(PhrasePageSaving, SaveAsExpandsTokensCountsOnAndRefusesPresets)
{
    PutNotes({PhrasePageNote(0, 256, 60)});
    Type("", "Mine");
    EXPECT_EQ(SavingText(page->SaveAs()), "Empty name?");

    // Auto Increment counts the typed name on after each save.
    editor.Options().phraseEditorAutoIncrement = 1;
    // The counter keeps the width of the typed number, so 099 goes to 100, and lets it grow when
    // needed, so 9 goes to 10. A name without a number continues with a three-digit 002.
    const std::pair<const char*, const char*> counted[] = {
        {"Loop 9", "Loop 10"}, {"Take 099", "Take 100"}, {"Intro", "Intro002"}};
    for (const auto& [typed, next] : counted)
    {
        Type(typed, "Mine");
        EXPECT_EQ(SavingText(page->SaveAs()), "Phrase saved") << typed;
        EXPECT_STREQ(page->NameField()->GetText(), next) << typed;
        // The record is stored under the name as typed; the advanced name is only left in the
        // field for the next save.
        EXPECT_NE(phrases->FindRecord(typed, "Mine"), nullptr) << typed;
    }

    // A token is stored expanded while the field keeps the token.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    // The counter works on the unexpanded text. That ends in a brace and not in a digit, so it
    // gets 002 after the token, even though the stored name ends in the digits of the date.
    Type("Riff {date}", "Mine");
    page->SaveAs();
    EXPECT_NE(phrases->FindRecord((std::string("Riff ") + today).c_str(), "Mine"), nullptr);
    EXPECT_STREQ(page->NameField()->GetText(), "Riff {date}002");

    // An existing name is overwritten only when the answer is yes.
    answerYes = false;
    // "Loop 9" was stored by the loop above, so this save meets an existing record. A refused save
    // must leave the field uncounted: the second SaveAs relies on still asking about "Loop 9" and
    // not saving a fresh "Loop 10".
    Type("Loop 9", "Mine");
    EXPECT_EQ(SavingText(page->SaveAs()), "Name already exists");
    answerYes = true;
    EXPECT_EQ(SavingText(page->SaveAs()), "Phrase saved");

    // A preset of that name in the group is never overwritten.
    phrases->AddPhraseDef(true, SavingTestPhrase("Hook", 512, {67}), "Presets", false);
    // The answer is still yes at this point, so the refusal comes from the record being a preset
    // and not from the question. The unchanged length of 512 shows that the stored phrase was left
    // alone.
    Type("Hook", "Presets");
    EXPECT_EQ(SavingText(page->SaveAs()),
              "A preset phrase or generator cannot be overwritten.\nPlease choose a different group.");
    EXPECT_EQ(phrases->GetPhraseDef(phrases->FindRecord("Hook", "Presets"))->length, 512);
}

TEST_F(PhrasePageSaving, ApplyToALibraryPhraseReplacesItUnlessItIsAPreset)
{
    DatabaseRecord* mine =
        phrases->AddPhraseDef(false, SavingTestPhrase("Groove", 1024, {60}), "Mine", false);
    page->EditLibraryPhrase(mine);
    EXPECT_TRUE(page->libraryFlag);
    EXPECT_STREQ(page->libraryGroup.String(), "Mine");
    EXPECT_STREQ(page->ApplyButton()->Label().String(), "Apply changes to phrase in library");
    PutNotes({PhrasePageNote(0, 256, 65)});
    EXPECT_EQ(SavingText(page->ApplyChanges()), "(none)");
    // The record is looked up again by name and group, so the check does not depend on whether
    // Apply keeps the old record or puts another in its place.
    const PhraseDef* stored = phrases->GetPhraseDef(phrases->FindRecord("Groove", "Mine"));
    ASSERT_EQ(stored->notes.CountEvents(), 1);
    EXPECT_EQ(stored->notes.EventAt(0).note_index, 65);

    DatabaseRecord* preset =
        phrases->AddPhraseDef(true, SavingTestPhrase("Factory", 1024, {60}), "Presets", false);
    page->EditLibraryPhrase(preset);
    PutNotes({PhrasePageNote(0, 256, 65)});
    EXPECT_EQ(SavingText(page->ApplyChanges()), "A preset phrase or generator cannot be overwritten.\nClick "
                                                "on 'Save As' to save it to another group.");
    // The refusal has to leave the stored notes as they were: 60 is the preset's own pitch, 65 the
    // one drawn on the page.
    EXPECT_EQ(phrases->GetPhraseDef(phrases->FindRecord("Factory", "Presets"))->notes.EventAt(0).note_index,
              60);
}

TEST_F(PhrasePageSaving, OpeningLibraryRecords)
{
    // A plain record opens as it is.
    DatabaseRecord* plain =
        phrases->AddPhraseDef(false, SavingTestPhrase("Plain", 768, {60, 64, 67}), "Mine", false);
    page->EditLibraryPhrase(plain);
    // 768 ticks is three quarters, not a whole bar, and must not be rounded up to 1024.
    EXPECT_EQ(Edited().length, 768);
    EXPECT_EQ(Notes().CountEvents(), 3);
    EXPECT_FALSE(Edited().IsGenerated());
    // Opening a record leaves a history of exactly one entry, the phrase as opened.
    EXPECT_EQ(editor.PhraseHistory().Count(), 1);

    // A generator record opens as a plain phrase of its notes; one without a length over one bar.
    DatabaseRecord* generator = phrases->FindRecord("Generic Generator", PhraseDB::kGeneratorGroup);
    ASSERT_NE(generator, nullptr);
    // A copy is changed, so the library's own generator record keeps its length and name. The copy
    // is then moved into the database, after which this pointer is empty.
    auto unmeasured = std::make_unique<PhraseDef>(*phrases->GetPhraseDef(generator));
    ASSERT_TRUE(unmeasured->IsGenerated());
    unmeasured->length = 0;
    unmeasured->name = "No Length";
    DatabaseRecord* record = phrases->AddPhraseDef(false, std::move(unmeasured), "Mine", false);
    page->EditLibraryPhrase(record);
    EXPECT_FALSE(Edited().IsGenerated());
    EXPECT_EQ(Edited().note_generator, nullptr);
    EXPECT_EQ(Edited().length, 1024);
    EXPECT_STREQ(page->libraryName.String(), "No Length");

    // A rhythm record takes its group from the rhythm library; a record without a group has none.
    ScratchFolder rhythmFolder;
    RhythmDB rhythms(rhythmFolder.Path().c_str());
    // Four groups are made so that "D" has index 3. A record stores just that index, which means
    // nothing without the library it belongs to, so the page must look it up in the rhythm
    // library.
    for (const char* group : {"A", "B", "C", "D"})
        rhythms.FindOrAddGroup(group);
    std::unique_ptr<PhraseDef> beat = SavingTestPhrase("Beat", 1024, {36, 38});
    beat->flags |= 0x1;
    ASSERT_TRUE(rhythms.AddRhythm(std::move(beat), "D", false));
    DatabaseRecord* rhythm = rhythms.FindRecord("Beat", "D");
    ASSERT_NE(rhythm, nullptr);
    ASSERT_EQ(rhythm->group, 3);
    page->EditLibraryPhrase(rhythm);
    EXPECT_STREQ(page->libraryGroup.String(), "D");
    EXPECT_STREQ(page->ApplyButton()->Label().String(), "Apply changes to rhythm in library");
    rhythm->group = -1;
    page->EditLibraryPhrase(rhythm);
    EXPECT_STREQ(page->libraryGroup.String(), "");
}

// Library records whose stored bytes no longer read (garbage, a packed block that does not unpack, nothing
// at all) open without fault: the page gets an empty phrase of the new phrase's length under the record's
// name, which can be edited.
TEST_F(PhrasePageSaving, BrokenLibraryRecordsOpenAsEmptyPhrases)
{
    // The label also serves as the record's name, which the page still has to show when the
    // contents cannot be read.
    const struct
    {
        const char* label;
        uint8_t flag;
        std::vector<uint8_t> bytes;
    } rows[] = {{"garbage", record_flag::kFlat, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01}},
                {"a packed block that does not unpack", record_flag::kPacked, {0x78, 0x9C, 0x01}},
                {"no bytes", record_flag::kFlat, {}}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.label);
        // A note is put on the page first, so the count of 0 after opening shows that the old
        // contents were cleared and not merely that nothing was loaded.
        PutNotes({PhrasePageNote(0, 256, 60)});
        DatabaseRecord* record =
            phrases->AddPhraseDef(false, SavingTestPhrase(r.label, 768, {60, 64}), "Mine", false);
        ASSERT_NE(record, nullptr);
        // The record's payload pointer can stand for a phrase or for raw bytes. The cast names
        // what it holds now, so that the right destructor runs before the buffer takes its place.
        delete static_cast<PhraseDef*>(record->payload);
        auto* stored = new PBuffer;
        // The row without bytes skips this and leaves a buffer that exists but is empty, which is
        // a different case from a null payload.
        if (!r.bytes.empty()) stored->AddBytes(r.bytes.data(), static_cast<int32_t>(r.bytes.size()));
        record->payload = stored;
        // The flag has to change together with the payload, because the record no longer holds a
        // ready PhraseDef but bytes in the form the flag names.
        record->SetFlag(r.flag);
        page->EditLibraryPhrase(record);
        EXPECT_EQ(Notes().CountEvents(), 0);
        EXPECT_EQ(Edited().length, PhraseEditorPage::kNewPhraseLength);
        EXPECT_STREQ(page->libraryName.String(), r.label);
        EXPECT_STREQ(page->LengthField()->Label().String(), "4/4");
        PutNotes({PhrasePageNote(256, 256, 62)});
        EXPECT_EQ(Starts(), std::vector<int32_t>{256});
    }
}

TEST_F(PhrasePageSaving, OpeningPhrasesOfTheComposition)
{
    // A linked copy edits the phrase it is linked to; the song view's double click reaches the page by name.
    PhraseInstance* original = CompositionPhrase("Original");
    std::unique_ptr<PhraseDef> other = SavingTestPhrase("Copy", 512, {80});
    auto* linked = new PhraseInstance(other.get());
    // The copy's own note is 80 and the original's is 60, so the pitch found on the page tells
    // which of the two was opened.
    linked->source = original;
    ASSERT_TRUE(track->AddPhrase(linked, 2048));
    ContextRef found = Context::FindByName("phraseeditor");
    ASSERT_EQ(found.Get(), page);
    PMessage open(FourCC("EdPh"));
    open.AddPointer("instance", linked);
    open.AddPointer("track", track);
    open.AddPointer("fragment", editor.GetSong()->GetFragmentAt(2048, -1));
    found->MessageReceived(&open);
    // Only the contents come from the original. The source stays the linked copy, and the harmony
    // is taken at the copy's place, tick 2048, not at the original's at tick 0.
    EXPECT_EQ(page->sourceInstance, linked);
    EXPECT_EQ(page->harmonyPosition, editor.GetSong()->GetFragmentAt(2048, -1)->start);
    EXPECT_STREQ(Edited().name.String(), "Original");
    EXPECT_EQ(Notes().EventAt(0).note_index, 60);

    // An audio phrase does not open.
    std::unique_ptr<PhraseDef> audio = SavingTestPhrase("Audio", 1024, {});
    audio->flags = PhraseDef::kAudio;
    auto* clip = new PhraseInstance(audio.get());
    ASSERT_TRUE(track->AddPhrase(clip, 4096));
    // An audio phrase is turned away both by the direct call and by the message, and the page
    // keeps the phrase it had, which is why "Original" is expected after each.
    page->EditCompositionPhrase(clip, track, nullptr);
    EXPECT_STREQ(Edited().name.String(), "Original");
    PMessage openAudio(FourCC("EdPh"));
    openAudio.AddPointer("instance", clip);
    openAudio.AddPointer("track", track);
    page->MessageReceived(&openAudio);
    EXPECT_STREQ(Edited().name.String(), "Original");

    // A drum phrase transposed by +2 opens as it sounds.
    PhraseInstance* drums = CompositionPhrase("Drums", Track::kTypePercussion);
    // From here the track member is the new percussion track. The stored pitch 60 is shown as 60 +
    // 2 = 62.
    drums->SetTransposeAndInversion(2, -1, false);
    page->EditCompositionPhrase(drums, track, editor.GetSong()->GetRootFragment());
    EXPECT_EQ(Notes().EventAt(0).note_index, 62);
    // The choice is a zero-based track index, and the drum track was appended last.
    EXPECT_EQ(page->previewInstrumentChoice, editor.GetSong()->GetTrackCount() - 1);
}

TEST_F(PhrasePageSaving, AChatPhraseOpensWithTheTitleGroupAndNoSource)
{
    RegisterPhraseEditorPage(editor);
    std::unique_ptr<PhraseDef> def = SavingTestPhrase("Suggestion", 1024, {60, 67});
    PhraseInstance reply(def.get());
    reply.rendered_notes = def->notes;
    // A 3/4 signature is set beforehand so that finding 4/4 afterwards proves the opening resets
    // it.
    page->signature = TimeSignature(3, 4);
    // The chat's "Edit" goes through the service the page's registration installs.
    ASSERT_TRUE(AIChat::Of(editor).services.loadPhraseIntoPhraseEditor);
    AIChat::Of(editor).services.loadPhraseIntoPhraseEditor(&reply);
    EXPECT_STREQ(page->libraryGroup.String(), "{title}");
    // The reply lives on this test's stack, so the page must not keep it as a source; with nothing
    // to write back to, the Apply button is disabled.
    EXPECT_EQ(page->sourceInstance, nullptr);
    EXPECT_EQ(page->signature, TimeSignature::FourFour());
    EXPECT_EQ(Notes().CountEvents(), 2);
    EXPECT_FALSE(page->ApplyButton()->IsEnabled());
}

namespace
{
// What an outside reader finds in a MIDI file: its track names, tempo, notes and each track's end.
std::vector<std::string> ReadDragFileWithMido(const std::string& path)
{
    // The script prints one line per fact, such as "note 64 96", with delta times summed into
    // absolute ticks from the start of each track. A note_on of velocity 0 is a note off in MIDI
    // and is left out. Tempo is rounded because MIDI stores whole microseconds per quarter: 90 BPM
    // is kept as 666667 and does not read back as exactly 90.
    const std::string script = "import mido,sys\n"
                               "f=mido.MidiFile(sys.argv[1])\n"
                               "for t in f.tracks:\n"
                               "  now=0\n"
                               "  for m in t:\n"
                               "    now+=m.time\n"
                               "    if m.type=='track_name': print('track',m.name)\n"
                               "    if m.type=='set_tempo': print('tempo',round(mido.tempo2bpm(m.tempo)))\n"
                               "    if m.type=='note_on' and m.velocity>0: print('note',m.note,now)\n"
                               "    if m.type=='end_of_track': print('end',now)\n";
    const std::string scriptPath = path + ".py";
    {
        // The inner scope closes the stream, so the script is flushed to disk before Python opens
        // it.
        std::ofstream out(scriptPath);
        out << script;
    }
    std::string output;
    // Standard error is merged into the output, so a Python failure ends up among the returned
    // lines. The expected lines are then missing and the test fails.
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        // pclose waits for the interpreter to end, so the script can be removed afterwards.
        pclose(pipe);
    }
    std::filesystem::remove(scriptPath);
    std::vector<std::string> lines;
    std::istringstream read(output);
    for (std::string line; std::getline(read, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

// The Drag button starts its drag on the press and is put back at once, without an error message.
TEST_F(PhrasePageSaving, TheDragButtonStartsTheDragOnThePress)
{
    PutNotes({PhrasePageNote(0, 256, 60)});
    ExpectTheDragToStartOnThePress(page->Panel(), *window);
    // Comparing with an empty list makes a failure print the messages that did appear.
    EXPECT_EQ(feedback, std::vector<std::string>{});
}

TEST_F(PhrasePageSaving, DraggedOutPhraseIsAMIDIFileNamedAfterTheNameField)
{
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(256, 256, 64)});
    page->tempo = 90.0f;
    Type("", "");
    const std::string first = page->WritePhraseDragFile();
    ASSERT_FALSE(first.empty());
    // The Name field does not reach the file's own name, which is fixed here; it goes into the
    // track names inside the file.
    EXPECT_EQ(std::filesystem::path(first).filename(), "PhraseDrag.mid");
    const std::vector<std::string> lines = ReadDragFileWithMido(first);
    const auto has = [&lines](const std::string& line)
    { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("track Phrase")) << "an empty Name field names the track Phrase";
    for (const std::string& line : lines)
    {
        // rfind with position 0 can only match at the start of the line, so this is a prefix test.
        if (line.rfind("track ", 0) == 0)
        {
            EXPECT_EQ(line, "track Phrase") << "every track of the file";
        }
    }
    EXPECT_TRUE(has("tempo 90"));
    EXPECT_TRUE(has("note 60 0"));
    // The second note starts at editor tick 256, one quarter, which the file counts as 96 ticks.
    EXPECT_TRUE(has("note 64 96"));
    Type("Lick", "");
    // The first file is left in place, so a program that has not yet read the earlier drop still
    // finds it there.
    const std::string second = page->WritePhraseDragFile();
    EXPECT_NE(first, second) << "a second drag never writes over the first one's file";
    EXPECT_TRUE(
        [&]
        {
            const std::vector<std::string> again = ReadDragFileWithMido(second);
            return std::find(again.begin(), again.end(), "track Lick") != again.end();
        }());
}
