/*
 * Builds a song view inside a headless window so that tests can open the chord tools and look at
 * what they show. SetUp loads the chord library, names the rule set, lays the view out and gathers
 * the chord slots; the helpers then read the live view and its window layers, so they belong after
 * SetUp. Layer ids come from the chord tools' own record, and an id of 0 means that no such layer
 * is open.
 */
#pragma once

#include "SongViewFixture.h"

#include "editor/chords/UIChordButton.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "platform/kit/HeadlessPlatform.h"
#include "theory/ChordDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// An unset or empty VQ_SOURCE_DIR falls back to this header's own path: four parent steps lead
// from tests/editor/songview/ChordToolsFixture.h up to the source root. Moving the header to
// another depth means changing that count.
inline std::string SourceFile(const char* relative)
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    const std::filesystem::path root =
        source != nullptr && *source != 0
            ? std::filesystem::path(source)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
    return (root / relative).string();
}

// A song editor context ended as the framework ends one, by its last reference: the looper its notifications
// started stops before any part of the context goes.
struct context_release
{
    void operator()(Context* context) const { context->Release(); }
};
using OwnedSongContext = std::unique_ptr<SongEditorContext, context_release>;

// The song view fixture in a headless window, with the shipped chord library and the built-in rule sets;
// the composition names "Default Major Scale Rules".
class ChordTools : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        ASSERT_EQ(chords.LoadListFile(nullptr, SourceFile("data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        song.rootFragment->ruleSetName.SetTo("Default Major Scale Rules");
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "chordtools", "Chord tools");
        auto* root = new UIElement(VERTICAL, "root", 0, 0);
        shown = new SongView(&editor, &host);
        shown->SetSong(&song);
        shown->SetFrame(PRect(0, 0, 1280, 720));
        root->AddChild(shown);
        window->SetRootElement(root, nullptr, true, false);
        shown->UpdateLayout(false);
        // Plain pointers into the song, gathered once: the list does not follow later changes to
        // the song's structure.
        ForEachChordSlot(song.rootFragment, [&](SongFragment* slot) { slots.push_back(slot); });
        // Tests may index slots 0 to 3 without checking.
        ASSERT_GE(slots.size(), 4u);
    }
    void TearDown() override
    {
        // The window quits before the base teardown because its view points at the base fixture's
        // song, editor and host.
        window->Quit();
        SongViewTest::TearDown();
    }

    PRect Cell(SongFragment* slot) { return shown->GetChordCellRect(slot); }
    ChordToolLayers& Tools() { return shown->fChordTools.Layers(); }
    UIElement* Layer(uint32_t id)
    {
        return id != 0 ? window->GetLayerElement(id, nullptr, nullptr) : nullptr;
    }
    std::vector<UIChordButton*> Suggestions()
    {
        // Empty when the tool layer is closed or has no "allchords" child. Children of another
        // type, such as the "norule" text, are skipped, and the buttons keep their child order.
        std::vector<UIChordButton*> found;
        if (UIElement* all =
                Layer(Tools().toolLayer) ? Layer(Tools().toolLayer)->FindChild("allchords") : nullptr)
            for (int i = 0; i < all->CountChildren(); ++i)
                if (auto* button = dynamic_cast<UIChordButton*>(all->ChildAt(i))) found.push_back(button);
        return found;
    }
    // An empty result does not tell a closed layer from a missing or blank text, so a test that
    // expects no text should also check that the layer is open.
    std::string NoRuleText()
    {
        UIElement* layer = Layer(Tools().toolLayer);
        UIElement* all = layer != nullptr ? layer->FindChild("allchords") : nullptr;
        UIElement* text = all != nullptr ? all->FindChild("norule") : nullptr;
        auto* string = dynamic_cast<UIString*>(text);
        return string != nullptr ? std::string(string->GetText().String()) : std::string();
    }

    ChordDB chords;
    ChordProgressionRuleDB rules{nullptr};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    SongView* shown = nullptr;
    std::vector<SongFragment*> slots;
};
