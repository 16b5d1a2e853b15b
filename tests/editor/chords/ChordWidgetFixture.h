#pragma once

#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordGroup.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PFontManager.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The chord library as the program ships it, loaded once for the test program: chord names are read
// against it.
inline void LoadShippedChords()
{
    static ChordDB* database = nullptr;
    if (database != nullptr) return;
    const char* source = std::getenv("VQ_SOURCE_DIR");
    const std::string root = source != nullptr && *source != 0 ? std::string(source)
                                                               : std::filesystem::path(__FILE__)
                                                                     .parent_path()
                                                                     .parent_path()
                                                                     .parent_path()
                                                                     .parent_path()
                                                                     .string();
    database = new ChordDB;
    ASSERT_EQ(database->LoadListFile(nullptr, (root + "/data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
}

// The scale library as the program ships it, loaded once for the test program (the church modes and the
// scale menus come from it).
inline void LoadShippedScales()
{
    static ScaleDB* library = nullptr;
    if (library != nullptr) return;
    const char* source = std::getenv("VQ_SOURCE_DIR");
    const std::string root = source != nullptr && *source != 0 ? std::string(source)
                                                               : std::filesystem::path(__FILE__)
                                                                     .parent_path()
                                                                     .parent_path()
                                                                     .parent_path()
                                                                     .parent_path()
                                                                     .string();
    library = new ScaleDB;
    ASSERT_EQ(library->LoadListFile(nullptr, (root + "/data/Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
}

inline BasicChord ChordNamed(const char* text)
{
    BasicChord chord;
    chord.SetFromName(text);
    return chord;
}

// A group of chord buttons in a row, on settings of the test's own, drawn with the embedded fonts and the
// built-in "Dark V5" theme.
class ChordWidgetTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        LoadShippedChords();
        group.settings = &settings;
        group.scale = Scale("Major", 0, nullptr);
        row = std::make_unique<UIElement>(HORIZONTAL, "row", 0, 0.5f);
        row->SetSpacing(4);
        ChordPreviewTiming().lastStart.store(0);
        ChordPreviewTiming().stopDeadline.store(0);
    }
    void TearDown() override
    {
        settings.UnregisterButtonList(chord_list_code::kQuick, nullptr);
        row.reset();
    }

    UIChordButton* Add(const char* name, ChordButtonFlag flags)
    {
        const BasicChord chord = ChordNamed(name);
        auto* button = new UIChordButton(&chord, &group, flags);
        group.buttons.AddItem(button);
        row->AddChild(button);
        button->UpdateColor();
        return button;
    }

    // Lays the row out at its preferred size from (0, 0).
    PRect Layout()
    {
        row->CalculateGroupLimits();
        const float width = row->PreferredWidth();
        const float height = row->PreferredHeight();
        row->SetFrame(PRect{0, 0, width, height});
        row->RecalculateLayout(width, height);
        return row->GetFrame();
    }

    ThemeScope theme{"Dark V5"};
    UIChordSettings settings;
    UIChordGroup group;
    std::unique_ptr<UIElement> row;
};
