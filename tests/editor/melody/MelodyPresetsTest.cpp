// Melody presets: fixtures of each version written field by field, a preset cut short, data that is no
// preset, and a round trip through the page's preset store under a hostile name.
#include "editor/melody/MelodyEditorContext.h"

#include "framework/PBuffer.h"
#include "framework/TList.h"
#include "library/GenericPresetDB.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/editor/melody/MelodyEditorFixture.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace melody_editor_test;

namespace
{
constexpr int32_t kTag = 0x4D656C58;

class MelodyPresets : public MelodyEditorFixture
{
protected:
    void SetUp() override
    {
        MelodyEditorFixture::SetUp();
        melody->SetPresetsFolder(folder.Path().c_str());
        // The melody a preset holds: three sections over two motives.
        MakeMelody({{1, 1, 1024}, {2, 2, 512}, {1, 2, 1024}}, 2);
        stored = std::make_unique<MelodyEditorSettings>(Settings());
        ASSERT_TRUE(scaleLibrary.FindScale("Minor", &minor));
        minor.root = 9;
    }

    // A preset of a version, field by field: its header, the settings, then what the version adds.
    PBuffer Fixture(int32_t version, bool chords = false)
    {
        PBuffer out;
        out.AddInt32(kTag);
        out.AddInt32(version);
        out.AddInt32(12); // quarter notes
        out.AddInt32(3);  // motives
        out.AddInt32(1);  // rhythms
        out.AddInt32(2);  // feel: swing
        const float tempo = 90.0f;
        int32_t bits = 0;
        std::memcpy(&bits, &tempo, sizeof bits);
        out.AddInt32(bits);
        stored->Flatten(&out);
        if (version >= 2) minor.Flatten(&out);
        if (version >= 3)
        {
            out.AddInt32(chords ? 1 : 0);
            if (chords)
            {
                ChordProgression progression(PString("Am Dm E"));
                for (int i = 0; i < progression.CountChords(); ++i)
                    progression.GetChord(i)->length = 1024;
                progression.Flatten(&out);
            }
        }
        if (version >= 4)
            for (int32_t value : {1, 1, 64, 0, 3})
                out.AddInt32(value);
        PhraseNoteList(PhraseNoteList::kEmpty).Flatten(out);
        return out;
    }

    // Loads the bytes as the store's preset "p".
    bool Load(PBuffer bytes)
    {
        melody->Presets().SetPreset("", "p", bytes);
        return melody->LoadPreset("", "p");
    }

    ScratchFolder folder;
    std::unique_ptr<MelodyEditorSettings> stored;
    Scale minor;
};
} // namespace

// Every version gives the same melody and header values; versions 1 and 2 turn the chords track off, only 2
// and later bring a scale, only 4 the playback values. Each load is one undo step.
TEST_F(MelodyPresets, EachVersionLoadsWhatItHolds)
{
    struct version_case
    {
        int32_t version;
        bool chords;
        bool scaleRestored;
        int32_t chordsOn;
        int32_t playChords, rootPosition, velocity, instrument;
    };
    const std::vector<version_case> cases = {
        {1, false, false, 0, 0, 0, 100, -1},
        {2, false, true, 0, 0, 0, 100, -1},
        {3, true, true, 1, 0, 0, 100, -1},
        {4, true, true, 1, 1, 1, 64, 3},
    };
    for (const version_case& c : cases)
    {
        SCOPED_TRACE(c.version);
        melody->ResetToNewMelody(true);
        melody->scale = Scale();
        ASSERT_TRUE(scaleLibrary.FindScale("Major", &melody->scale));
        melody->chordsTrackOn = 1; // versions 1 and 2 turn it off
        melody->playChordsTrack = 0;
        melody->chordsRootPosition = 0;
        melody->chordsVelocity = 100;
        melody->chordsInstrumentIndex = -1;
        const int32_t steps = melody->CountHistory();
        feedback.clear();
        ASSERT_TRUE(Load(Fixture(c.version, c.chords))) << (feedback.empty() ? "" : feedback.back());
        EXPECT_TRUE(feedback.empty());
        EXPECT_EQ(ShapeOf(Settings()), ShapeOf(*stored));
        EXPECT_EQ(melody->melodyLength, 10) << "the page shows the length of the melody it holds";
        EXPECT_EQ(melody->motiveCount, 3);
        EXPECT_EQ(melody->rhythmCount, 1);
        EXPECT_EQ(melody->rhythmFeel, 2);
        EXPECT_FLOAT_EQ(melody->tempo, 90.0f);
        EXPECT_EQ(melody->scale.root, c.scaleRestored ? 9 : 0);
        EXPECT_EQ(melody->chordsTrackOn, c.chordsOn);
        if (c.chords)
        {
            EXPECT_EQ(melody->chordsTrack.CountChords(), 3);
        }
        EXPECT_EQ(melody->playChordsTrack, c.playChords);
        EXPECT_EQ(melody->chordsRootPosition, c.rootPosition);
        EXPECT_EQ(melody->chordsVelocity, c.velocity);
        EXPECT_EQ(melody->chordsInstrumentIndex, c.instrument);
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
        EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
    }
    // Without "restore scale" the page keeps its own.
    melody->restoreScale = 0;
    melody->scale.root = 2;
    ASSERT_TRUE(Load(Fixture(2)));
    EXPECT_EQ(melody->scale.root, 2);
}

// A version 2 preset ending right after its settings: the error is shown, the melody is rendered from the
// settings read. Data that is no preset changes nothing but still re-renders; nothing crashes.
TEST_F(MelodyPresets, DamagedPresetsSayWhyAndKeepWhatWasRead)
{
    PBuffer whole = Fixture(2);
    PBuffer header;
    header.AddInt32(kTag);
    header.AddInt32(2);
    for (int32_t value : {12, 3, 1, 2, 0})
        header.AddInt32(value);
    stored->Flatten(&header);
    melody->ResetToNewMelody(true);
    feedback.clear();
    EXPECT_FALSE(Load(header));
    ASSERT_FALSE(feedback.empty());
    EXPECT_EQ(feedback.back(), "error: Preset error. Melody preset could not be loaded.");
    EXPECT_EQ(ShapeOf(Settings()), ShapeOf(*stored)) << "the settings read are kept";
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));

    melody->ResetToNewMelody(true);
    const auto shape = ShapeOf(Settings());
    std::vector<PBuffer> hostile;
    hostile.emplace_back();                      // empty
    hostile.emplace_back().AddInt32(kTag);       // the tag alone
    hostile.emplace_back().AddInt32(0x11223344); // another tag
    for (int32_t version : {0, 5, -1})
    {
        PBuffer& data = hostile.emplace_back();
        data.AddInt32(kTag);
        data.AddInt32(version);
    }
    // Cut inside the settings and inside the scale.
    PBuffer settingsOnly;
    stored->Flatten(&settingsOnly);
    for (int32_t keep : {28 + settingsOnly.Length() / 2, 28 + settingsOnly.Length() + 6})
        hostile.emplace_back().AddBytes(whole.Data(), keep);
    for (size_t i = 0; i < hostile.size(); ++i)
    {
        SCOPED_TRACE(i);
        feedback.clear();
        PBuffer copy;
        copy.AddBuffer(hostile[i]);
        EXPECT_FALSE(Load(copy));
        ASSERT_FALSE(feedback.empty());
        if (i < 6)
        {
            EXPECT_EQ(ShapeOf(Settings()), shape) << "no preset: nothing changes";
        }
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    }
}

// A preset's sections set the length the page shows, held inside what the length options can make: far too
// long, or a section of negative length. What the page then saves loads back to the same bytes.
TEST_F(MelodyPresets, SectionsPastThePagesLengthsAreShownInsideThem)
{
    struct length_case
    {
        std::vector<SectionShape> sections;
        int32_t shownLength;
    };
    const std::vector<length_case> cases = {
        {{{1, 1, 4135278 * 256}}, MelodyEditorContext::kMaxMelodyQuarters},
        {{{1, 1, 1024}, {2, 2, -4096}}, 1},
        {{{1, 1, 1024}, {2, 2, 1024}}, 8},
    };
    for (const length_case& c : cases)
    {
        SCOPED_TRACE(c.shownLength);
        MakeMelody(c.sections, 2);
        stored = std::make_unique<MelodyEditorSettings>(Settings());
        ASSERT_TRUE(Load(Fixture(4)));
        EXPECT_EQ(melody->melodyLength, c.shownLength);
        EXPECT_GE(melody->WorkInstance()->definition.length, 0);
        PBuffer saved;
        melody->FlattenPreset(saved);
        PBuffer again;
        again.AddBuffer(saved);
        ASSERT_TRUE(Load(again));
        PBuffer resaved;
        melody->FlattenPreset(resaved);
        ASSERT_EQ(saved.Length(), resaved.Length());
        EXPECT_EQ(std::memcmp(saved.Data(), resaved.Data(), saved.Length()), 0);
    }
}

// Saved under a name that is no file name, the preset stays inside the store's folder and loads back the same
// melody; a new store reading the folder finds it.
TEST_F(MelodyPresets, ASavedPresetComesBackFromItsFile)
{
    PBuffer data;
    melody->FlattenPreset(data);
    const char* name = "../Lead: A/B";
    ASSERT_EQ(melody->Presets().SavePreset("", name, data), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().parent_path(), std::filesystem::path(folder.Path())) << entry.path();
    const auto shape = ShapeOf(Settings());
    const auto notes = NotesOf(melody->WorkInstance()->edit_notes);
    melody->ResetToNewMelody(true);
    melody->SetPresetsFolder(folder.Path().c_str());
    TList<GenericPreset*> found;
    melody->Presets().GetPresets("", &found);
    ASSERT_EQ(found.CountItems(), 1);
    const std::string fileName(found.ItemAt(0)->name.String());
    ASSERT_TRUE(melody->LoadPreset("", fileName.c_str()));
    EXPECT_EQ(ShapeOf(Settings()), shape);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), notes);
}

// A preset shows the melody it stored, not a new rendering of its settings; undo goes back to before it.
TEST_F(MelodyPresets, TheStoredNotesAreShownAsStored)
{
    // Notes the settings would not render: the page shows what was saved.
    PhraseNoteList shown(PhraseNoteList::kEmpty);
    shown.length = 2560;
    for (int32_t start : {0, 768, 2048})
    {
        PhraseNoteEvent note;
        note.start = start;
        note.length = 256;
        note.note_index = 4;
        note.note_rendered = 72;
        note.level = 90;
        shown.AddEvent(note);
    }
    melody->WorkInstance()->edit_notes = shown;
    melody->chordsRootPosition = 1;
    PBuffer data;
    melody->FlattenPreset(data);
    ASSERT_NE(NotesOf(shown), EngineNotes(Settings()));

    melody->ResetToNewMelody(true);
    melody->chordsRootPosition = 0;
    const auto before = ShapeOf(Settings());
    ASSERT_TRUE(Load(data));
    EXPECT_EQ(ShapeOf(Settings()), ShapeOf(*stored));
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), NotesOf(shown));
    EXPECT_EQ(NotesOf(melody->WorkInstance()->rendered_notes), NotesOf(shown));
    EXPECT_EQ(melody->WorkInstance()->edit_lowest, 72);
    EXPECT_EQ(melody->WorkInstance()->edit_highest, 72);
    EXPECT_EQ(melody->chordsRootPosition, 1);
    ASSERT_TRUE(melody->Undo());
    EXPECT_EQ(ShapeOf(Settings()), before);
}
