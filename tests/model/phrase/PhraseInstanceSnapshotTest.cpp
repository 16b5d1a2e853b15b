#include "framework/TList.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
PhraseNoteEvent SnapshotNote(int32_t start, int32_t length, int pitch)
{
    PhraseNoteEvent note(start, length, pitch, 100);
    note.note_rendered = static_cast<int16_t>(pitch);
    return note;
}

} // namespace

TEST(PhraseSnapshot, APlainPhraseWithTheOthersPlaceAndSnapshot)
{
    PhraseDef def;
    def.name = "Source";
    def.length = 2048;
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated | PhraseDef::kAutoScale;
    PhraseInstance other(&def);
    other.start = 512;
    other.transpose_amount = 3;
    other.transpose_mode = 1;
    other.id = 9;
    other.snapshot_notes.Clear(2048);
    other.snapshot_notes.AddEvent(SnapshotNote(0, 100, 60));
    other.snapshot_notes_alt.Clear(2048);
    other.snapshot_notes_alt.AddEvent(SnapshotNote(100, 100, 62));
    PhraseInstance source;
    other.source = &source;

    PhraseInstance copy;
    copy.source = &other;
    copy.CopySnapshotFrom(other);
    EXPECT_EQ(copy.start, 512);
    EXPECT_EQ(copy.transpose_amount, 3);
    EXPECT_EQ(copy.transpose_mode, 1);
    EXPECT_EQ(copy.id, 9);
    EXPECT_EQ(copy.source, nullptr);
    EXPECT_EQ(copy.definition.name, "Source");
    EXPECT_EQ(copy.definition.flags, PhraseDef::kAutoScale);
    EXPECT_EQ(copy.definition.length, 2048);
    EXPECT_EQ(Starts(copy.definition.notes), std::vector<int32_t>{0});

    other.muted = 1;
    copy.CopySnapshotFrom(other);
    EXPECT_EQ(copy.definition.notes.CountEvents(), 0);
}

TEST(PhraseSnapshot, ClearArticulationsInTheDefinitionAndTheEditList)
{
    PhraseInstance instance;
    PhraseNoteEvent note = SnapshotNote(0, 100, 60);
    note.articulation = 0x01020304;
    instance.definition.notes.AddEvent(note);
    instance.edit_notes.AddEvent(note);
    instance.rendered_notes.AddEvent(note);
    instance.ClearArticulations();
    EXPECT_EQ(instance.definition.notes.EventAt(0).articulation, -1);
    EXPECT_EQ(instance.edit_notes.EventAt(0).articulation, -1);
    EXPECT_EQ(instance.rendered_notes.EventAt(0).articulation, 0x01020304);
}
