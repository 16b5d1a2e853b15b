#pragma once

// The phrase editor page of an editor whose song is one part in C major over a C major chord, in a
// headless window of 1280×720, with the shipped chord and scale libraries and the page's feedback lines.

#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace phrase_editor_page_test
{
inline std::filesystem::path PhrasePageSourceTree()
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    if (source != nullptr && *source != 0) return source;
    return std::filesystem::absolute(std::filesystem::path(__FILE__)
                                         .parent_path()
                                         .parent_path()
                                         .parent_path()
                                         .parent_path()
                                         .parent_path());
}

// An absolute note: start, length, pitch, velocity.
inline PhraseNoteEvent PhrasePageNote(int32_t start, int32_t length, int32_t pitch, int8_t level = 100)
{
    PhraseNoteEvent note;
    note.start = start;
    note.length = length;
    note.flags = PhraseNoteEvent::kAbsoluteNote;
    note.note_index = static_cast<int8_t>(pitch);
    note.note_rendered = static_cast<int16_t>(pitch);
    note.note_fixed = static_cast<int16_t>(pitch);
    note.level = level;
    return note;
}

class PhraseEditorPageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path data = PhrasePageSourceTree() / "data";
        ASSERT_EQ(chords.LoadListFile(nullptr, (data / "Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        ASSERT_EQ(scales.LoadListFile(nullptr, (data / "Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        PFontManager::Get()->LoadEmbeddedFonts();
        auto* song = new Song;
        SongFragment* root = song->GetRootFragment();
        root->scale.SetMajor();
        auto* part = new SongFragment;
        part->name = "Verse";
        root->AddChild(part);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        part->AddChild(slot);
        song->SetStructureChanged(false);
        song->UpdateStructure();
        editor.SetSong(song);

        bus = new Context(nullptr, "phrasepagetestroot");
        page = new PhraseEditorPage(bus, editor);
        page->showFeedback = [this](const char* text, bool error)
        { feedback.push_back((error ? "error: " : "info: ") + std::string(text)); };
        page->askYesNo = [this](const char*, const char*) { return answerYes; };
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "phrasepage", "Phrase Editor");
        window->SetRootElement(page->GeneratePhraseEditorPanel(editor.GetSong()), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        window->Quit();
        page->Release();
        bus->Release();
    }

    PhraseInstance& Work() { return *page->WorkInstance(); }
    PhraseNoteList& Notes() { return page->WorkInstance()->edit_notes; }
    PhraseDef& Edited() { return editor.PhraseHistory().EditedPhrase(); }

    // The working notes replaced by these, as one edit of the piano roll.
    void PutNotes(const std::vector<PhraseNoteEvent>& notes, bool selected = false)
    {
        Notes().events.MakeEmpty();
        for (PhraseNoteEvent note : notes)
        {
            if (selected) note.flags |= PhraseNoteEvent::kSelected;
            Notes().AddEventCopy(note);
        }
        Notes().SortEvents();
        page->AfterPianoRollEdit(true);
    }

    std::vector<int32_t> Starts()
    {
        std::vector<int32_t> starts;
        for (const PhraseNoteEvent& note : Notes().events)
            if (!note.IsDeleted()) starts.push_back(note.start);
        return starts;
    }

    ChordDB chords;
    ScaleDB scales;
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context* bus = nullptr;
    PhraseEditorPage* page = nullptr;
    UIKitWindow* window = nullptr;
    std::vector<std::string> feedback;
    bool answerYes = true;
};
} // namespace phrase_editor_page_test
