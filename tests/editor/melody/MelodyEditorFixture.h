#pragma once

// A melody editor context over the real chord, scale and phrase libraries of data/, with a fixed program-wide
// random state so that every generated melody is the same, and the feedback lines it showed.

#include "editor/melody/MelodyEditorContext.h"
#include "framework/Context.h"
#include "framework/PRandom.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyRendering.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace melody_editor_test
{
inline std::filesystem::path MelodySourceTree()
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    if (source != nullptr && *source != 0) return source;
    return std::filesystem::absolute(
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path());
}

inline constexpr RandomState kMelodySeed{0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};

// A section as (motive letter, rhythm letter, length).
using SectionShape = std::tuple<int32_t, int32_t, int32_t>;

inline std::vector<SectionShape> ShapeOf(const MelodyEditorSettings& settings)
{
    std::vector<SectionShape> shape;
    for (const auto& section : settings.segments)
        shape.emplace_back(section.motive, section.rhythm, section.length);
    return shape;
}

// The rendered notes as (start, length, scale degree).
inline std::vector<std::tuple<int32_t, int32_t, int32_t>> NotesOf(const PhraseNoteList& list)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = list.EventAt(i);
        notes.emplace_back(event.start, event.length, event.note_index);
    }
    return notes;
}

// What the engine alone renders of the settings (the editor shows it with no section under the mouse).
inline std::vector<std::tuple<int32_t, int32_t, int32_t>> EngineNotes(const MelodyEditorSettings& settings)
{
    MelodyEditorSettings copy(settings);
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RenderMelody(copy, out, -1);
    return NotesOf(out);
}

class MelodyEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path data = MelodySourceTree() / "data";
        ASSERT_EQ(chordLibrary.LoadListFile(nullptr, (data / "Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        ASSERT_EQ(scaleLibrary.LoadListFile(nullptr, (data / "Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        phrases = std::make_unique<PhraseDB>();
        SetGlobalRandomState(kMelodySeed);
        root = new Context(nullptr, "melodytestroot");
        melody = new MelodyEditorContext(root, nullptr, nullptr);
        melody->showFeedback = [this](const char* text, bool error)
        { feedback.push_back((error ? "error: " : "info: ") + std::string(text)); };
        melody->showAlert = [this](const char* title, const char* text)
        { alerts.push_back(std::string(title) + ": " + text); };
        melody->ResetToNewMelody(true);
    }
    void TearDown() override
    {
        melody->Release();
        root->Release();
    }

    MelodyEditorSettings& Settings() { return *melody->Settings(); }

    // Sections of the given letters and lengths, each with a motive of one note per quarter (motives
    // 1 … motiveCount exist).
    void MakeMelody(const std::vector<SectionShape>& sections, int32_t motiveCount)
    {
        MelodyEditorSettings& settings = Settings();
        settings.motives.clear();
        settings.segments.clear();
        for (int32_t m = 0; m < motiveCount; ++m)
        {
            auto list = std::make_unique<NoteList>(1024);
            for (int32_t q = 0; q < 4; ++q)
            {
                BasicNote note;
                note.start = q * 256;
                note.length = 256;
                note.note = m + q;
                list->AddNote(note);
            }
            settings.motives.push_back(std::make_unique<NoteListWithOptions>(std::move(list)));
        }
        for (const auto& [motive, rhythm, length] : sections)
        {
            MelodyEditorSettings::MelodySegment section;
            section.motive = motive;
            section.rhythm = rhythm;
            section.length = length;
            section.variations.clear();
            settings.segments.push_back(section);
        }
        melody->UpdateMelody(true, true);
    }

    ChordDB chordLibrary;
    ScaleDB scaleLibrary;
    std::unique_ptr<PhraseDB> phrases;
    Context* root = nullptr;
    MelodyEditorContext* melody = nullptr;
    std::vector<std::string> feedback;
    std::vector<std::string> alerts;
};
} // namespace melody_editor_test
