// The browsers' ways into the Chord Selector, in an editor started as the program starts it: a double-clicked
// progression and the progression properties' "Edit" open it in the progression editor with the record's
// group, the phrase browser's "Open Chord Selector For Preview" opens it with the phrase browser's preview.
#include "tests/editor/browsers/StartedEditorFixture.h"

#include "editor/browsers/UIPhraseDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Starts the editor with the chord palette registered and stores one four-chord progression in the
// library, so a test can send a browser the request a user would make and then read the palette's
// state directly. Work on the editor goes through OnWindow, while the reads of the palette
// afterwards are plain calls, which relies on the palette finishing its work before the request
// returns. The record found in SetUp links the two sides: the tests hand it to the progression
// browser, and ExpectOpenedOnTheFixture checks that its chords and group arrived.
class BrowserChordSelectorLinks : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& started) override { RegisterChordPalette(started); }
    void SetUp() override
    {
        StartedEditor::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would go on to use an editor that may not have started.
        if (HasFatalFailure()) return;
        palette = ChordPaletteContext::Current();
        ASSERT_NE(palette, nullptr);
        // The window's work is done where it is asked for: the test reads the result at once.
        palette->runLooper = false;
        progressions = dynamic_cast<UIProgressionDB*>(editor->GetBusContext()->FindChild("UIProgressionDB"));
        ASSERT_NE(progressions, nullptr);
        OnWindow(
            [&]
            {
                auto* progression = new ChordProgression;
                // The index -1 appends: the chords are expected back later in this same order, Am,
                // F, C, G.
                for (const char* name : {"Am", "F", "C", "G"})
                    progression->InsertChord(BasicChord(name), -1);
                progression->SetName("Links fixture");
                ChordProgressionDB* library = GetChordProgressionDB();
                // Inside the lambda a failed assertion leaves just the lambda, so record would
                // stay null; the assertion after OnWindow is what stops the test then.
                ASSERT_NE(library, nullptr);
                library->AddProgression(progression, "Mine/Pop");
                record = library->FindRecord("Links fixture", "Mine/Pop");
            });
        ASSERT_NE(record, nullptr);
    }

    // Reads the chords back as long names, so "Am" put in by SetUp comes out as "A Minor".
    std::vector<std::string> PaletteChords()
    {
        std::vector<std::string> names;
        const ChordProgression& chords = palette->Progression().Chords();
        for (int i = 0; i < chords.CountChords(); ++i)
        {
            BasicChord chord(*chords.GetChord(i));
            names.emplace_back(chord.GetName(0, nullptr).String());
        }
        return names;
    }
    void ExpectOpenedOnTheFixture()
    {
        EXPECT_TRUE(palette->IsWindowVisible());
        EXPECT_EQ(palette->Target(), kTargetProgression);
        EXPECT_EQ(PaletteChords(), (std::vector<std::string>{"A Minor", "F Major", "C Major", "G Major"}));
        EXPECT_STREQ(palette->ProgressionGroup().String(), "Mine/Pop");
    }

    ChordPaletteContext* palette = nullptr;
    UIProgressionDB* progressions = nullptr;
    DatabaseRecord* record = nullptr;
};

TEST_F(BrowserChordSelectorLinks, ADoubleClickedProgressionOpensInTheProgressionEditor)
{
    // A plain click only selects.
    PMessage click(LibraryBrowser::kListCode);
    // Both messages carry the same record and "selected"; the "invoked" flag is the one difference
    // that makes the second a double click. The check between them also shows that the palette was
    // still hidden before it.
    click.AddPointer("record", record);
    click.AddBool("selected", true);
    OnWindow([&] { progressions->MessageReceived(&click); });
    EXPECT_FALSE(palette->IsWindowVisible());

    PMessage twice(LibraryBrowser::kListCode);
    twice.AddPointer("record", record);
    twice.AddBool("selected", true);
    twice.AddBool("invoked", true);
    OnWindow([&] { progressions->MessageReceived(&twice); });
    ExpectOpenedOnTheFixture();
}

TEST_F(BrowserChordSelectorLinks, EditInTheProgressionPropertiesOpensTheFirstSelected)
{
    // Sets the flag on all records, not just the fixture's, so any earlier selection is cleared
    // and the first selected record can be no other.
    for (DatabaseRecord* each : GetChordProgressionDB()->Records())
        each->SetFlag(record_flag::kSelected, each == record);
    OnWindow(
        [&]
        {
            // The pointer owns the whole properties tree and edit points into it, so the button
            // has to be invoked before this lambda ends.
            std::unique_ptr<UIElement> properties(progressions->PreparePhraseProperties());
            auto* edit = dynamic_cast<UIButton*>(properties->FindChild("Edit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_STREQ(edit->HelpText().String(), "Edit chord progression in the Chord Selector");
            // Edit comes before Remove in the row.
            ASSERT_NE(properties->FindChild("Remove"), nullptr);
            EXPECT_EQ(edit->Parent(), properties->FindChild("Remove")->Parent());
            EXPECT_EQ(edit->Parent()->IndexOfChild(edit), 0);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
            // The properties editor with its Edit button, at the popup's size.
            properties->CalculateGroupLimits();
            // The width has a floor of 300: a preferred 240 is drawn at 300, a preferred 410 stays
            // 410. The golden image depends on this size.
            const int width = std::max(300, static_cast<int>(properties->PreferredWidth()));
            const int height = static_cast<int>(properties->PreferredHeight());
            properties->SetFrame(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
            properties->RecalculateLayout(static_cast<float>(width), static_cast<float>(height));
            PDrawSurface surface = WindowCanvas(width, height);
            DrawElementTree(&surface, properties.get(), surface.Bounds());
            EXPECT_TRUE(MatchesGolden(surface, "progression_properties"));
#endif
            // Stands outside the sanitizer condition, so opening the palette is tested even in
            // builds that skip the picture.
            edit->Invoke(1);
        });
    ExpectOpenedOnTheFixture();
}

TEST_F(BrowserChordSelectorLinks, ThePhraseBrowserOpensTheSelectorForItsPreview)
{
    auto* phrases = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild("UIPhraseDB"));
    // Catches both a missing child and one of another type, since the cast gives null for either.
    ASSERT_NE(phrases, nullptr);
    OnWindow([&] { EXPECT_TRUE(phrases->OpenChordSelectorForPreview()); });
    EXPECT_TRUE(palette->IsWindowVisible());
    EXPECT_EQ(palette->Target(), kTargetPreview);
    EXPECT_EQ(palette->previewKind, 5);
    // Its one-click preview with the selector's settings is the selector's to play.
    OnWindow([&] { EXPECT_TRUE(phrases->PreviewWithChordSelector()); });
}

} // namespace
