// The preset store's pop-up panel: what it lists for a store's presets, its remove, load and "Save as" rows
// in a headless window's pop-up layer, and its picture.
#include "ui/widgets/GenericPresetPanel.h"

#include "framework/PBuffer.h"
#include "library/GenericPresetDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/standalone/settings/SettingsPageWindow.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The size is passed explicitly, so the buffer holds exactly the text's bytes without a closing
// zero.
PBuffer Bytes(const std::string& text)
{
    PBuffer buffer;
    buffer.AddBytes(text.data(), static_cast<int32_t>(text.size()));
    return buffer;
}

// Written bytes end at Length(); bytes read from a file at Capacity().
std::string Text(const PBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

std::string FileText(const PBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Capacity()));
}

// Uses FindIf as a plain walk: the predicate notes matches but returns false, so the search never
// ends early and later matches are found too. The result is in the order of the walk, which the
// tests on listing order rely on.
std::vector<UIElement*> Named(UIElement* root, const char* name)
{
    std::vector<UIElement*> found;
    root->FindIf(
        [&](UIElement* element)
        {
            // An element may have no name, and a string_view must not be made from a null pointer;
            // such an element counts as named "".
            if (std::string_view(element->GetName() != nullptr ? element->GetName() : "") == name)
                found.push_back(element);
            return false;
        });
    return found;
}

// The cast is unchecked, so the name "load" must be used in the panel for URL strings only.
std::vector<std::string> Links(UIElement* root)
{
    std::vector<std::string> names;
    for (UIElement* link : Named(root, "load"))
        names.emplace_back(static_cast<UIURLString*>(link)->GetText().View());
    return names;
}

// The dynamic_cast picks elements by type, including types derived from UIString, so the result
// can hold more than headings; callers look at one child or search for one text.
std::vector<std::string> Labels(UIElement* root)
{
    std::vector<std::string> texts;
    root->FindIf(
        [&](UIElement* element)
        {
            if (auto* text = dynamic_cast<UIString*>(element)) texts.emplace_back(text->GetText().View());
            return false;
        });
    return texts;
}

// Gives each test its own scratch folder. The folder member is only a path below it, so a store
// made on it starts without presets.
class GenericPresetPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        folder = scratch / "MelodyPresets";
    }
    // Stores the presets in the group "" in the order given, each with its own content. The
    // assertion leaves only this helper, not the calling test.
    void Save(GenericPresetDB& store, const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
        {
            PBuffer data = Bytes("bytes of " + name);
            ASSERT_EQ(store.SavePreset("", name.c_str(), data), 0) << name;
        }
    }

    ScratchFolder scratch;
    std::string folder;
};

TEST_F(GenericPresetPanel, ListsThePresetsInByteOrderDirectlyUpToTenAndScrollingFromEleven)
{
    // A title that is given, even an empty one, is not replaced by the group: "" with no group
    // gives plain "Presets", while null with the group "Lead" gives "Lead Presets". Ten and eleven
    // are the two sides of the limit from which the list scrolls.
    const struct
    {
        const char* what;
        int count;
        const char* title;
        const char* group;
        const char* heading;
        bool scrolls;
    } cases[] = {
        {"none", 0, "", "", "Presets", false},
        {"group title", 0, nullptr, "Lead", "Lead Presets", false},
        {"ten", 10, "Melody Presets", "", "Melody Presets", false},
        {"eleven", 11, "Melody Presets", "", "Melody Presets", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so the presets of the case before must go before the new
        // store reads it.
        std::filesystem::remove_all(folder);
        GenericPresetDB store(folder.c_str(), "vqMLDY");
        std::vector<std::string> names;
        // Counts down, so ten presets are saved from "Preset J" to "Preset A". A panel that listed
        // them in the order of saving would fail the comparison with the sorted names.
        for (int i = c.count; i-- > 0;)
            names.push_back("Preset " + std::string(1, static_cast<char>('A' + i)));
        Save(store, names);
        UIElement* panel = BuildPresetMenu(store, c.group, c.title, {}, {});
        ASSERT_NE(panel, nullptr);
        ASSERT_GE(panel->CountChildren(), 3);
        EXPECT_EQ(Labels(panel->ChildAt(0)), std::vector<std::string>{c.heading});
        EXPECT_EQ(static_cast<int>(Named(panel, "presetrow").size()), c.count);
        UIElement* scroller = panel->FindChild("scroller");
        EXPECT_EQ(scroller != nullptr, c.scrolls);
        if (scroller != nullptr)
        {
            EXPECT_NE(dynamic_cast<UIScrollGroup*>(scroller), nullptr);
            // Index 0 exists here because only the case with eleven rows expects a scroller. The
            // rows then hang under "list" and no longer directly under the panel.
            EXPECT_STREQ(Named(panel, "presetrow")[0]->Parent()->GetName(), "list");
        }
        else if (c.count > 0)
        {
            EXPECT_EQ(Named(panel, "presetrow")[0]->Parent(), panel);
        }
        const std::vector<std::string> labels = Labels(panel);
        const bool saysNone = std::find(labels.begin(), labels.end(), "(No presets found)") != labels.end();
        EXPECT_EQ(saysNone, c.count == 0);
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Links(panel), sorted);
        // The panel was never given to a window, so the test frees it.
        delete panel;
    }

    // Names that differ only in case are two presets, listed in byte order (capitals first).
    std::filesystem::remove_all(folder);
    GenericPresetDB store(folder.c_str(), "vqMLDY");
    Save(store, {"bass", "Bass", "arp"});
    // A second store reads the files back, so the order seen does not come from what the first
    // store has in memory.
    GenericPresetDB reread(folder.c_str(), "vqMLDY");
    UIElement* panel = BuildPresetMenu(reread, "", "Melody Presets", {}, {});
    // By bytes 'B' (0x42) comes before 'a' (0x61) and 'b' (0x62), which puts "Bass" first and
    // "bass" last.
    EXPECT_EQ(Links(panel), (std::vector<std::string>{"Bass", "arp", "bass"}));
    delete panel;
}

// Adds a window on the headless platform, so that closing the panel can be observed as its layer
// going away. The two callbacks write to and read from the members loads, acceptLoad and state,
// which is how a test plays the owner.
class GenericPresetPanelInWindow : public GenericPresetPanel
{
protected:
    void SetUp() override
    {
        GenericPresetPanel::SetUp();
        window = new UIKitWindow(&platform, PRect(0, 0, 600, 500), "presets", "Presets");
        window->SetRootElement(new UIElement(PRect(0, 0, 600, 500), "root", 0, 1, 64000, 1, 64000, 1, 1),
                               nullptr, true, false);
        window->RunFrame();
    }
    void TearDown() override { window->Quit(); }

    // Opens the panel as the owners do, in a pop-up layer that closes on an outside click.
    layer_id Open(GenericPresetDB& store)
    {
        // Both callbacks read the members when they are called, not when the panel is built, so a
        // test may change acceptLoad or state while the panel is open. The value returned from the
        // load callback decides whether the panel closes.
        panel = BuildPresetMenu(
            store, "", "Melody Presets",
            [this](const char* group, const char* name)
            {
                loads.push_back(std::string(group) + "|" + name);
                return acceptLoad;
            },
            [this](const char*, PBuffer* data) { *data = Bytes(state); });
        // The window has the panel from here on, so the tests do not delete it. Once the layer has
        // closed they leave the pointer alone until the next Open sets it again.
        return window->OpenStandardModalLayer(PRect(10, 10, 60, 30), 0, panel, nullptr, 0, 0, {});
    }
    // Finds a row by the text of its link, since all rows have the same element name. Returns null
    // for an unknown name, and the callers use the result unchecked, so they must ask for a preset
    // they saved.
    UIElement* Row(const char* name)
    {
        for (UIElement* row : Named(panel, "presetrow"))
            if (static_cast<UIURLString*>(row->FindChild("load"))->GetText() == name) return row;
        return nullptr;
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIElement* panel = nullptr;
    std::vector<std::string> loads;
    bool acceptLoad = false;
    std::string state = "current state";
};

TEST_F(GenericPresetPanelInWindow, RemovingAPresetDeletesItsFileAndOnlyItsRow)
{
    GenericPresetDB store(folder.c_str(), "vqMLDY");
    Save(store, {"Arp", "Bass", "Chords"});
    const layer_id id = Open(store);
    ASSERT_NE(id, 0u);
    // Taken while the preset still exists and kept as a string, so the same path can be checked
    // before and after the removal.
    const std::string bass = store.PresetPath("", "Bass").String();
    ASSERT_TRUE(std::filesystem::exists(bass));
    auto* remove = static_cast<UIButton*>(Row("Bass")->FindChild("remove"));
    remove->Invoke(1);
    EXPECT_FALSE(std::filesystem::exists(bass));
    EXPECT_EQ(store.FindPreset("", "Bass"), nullptr);
    EXPECT_EQ(Links(panel), (std::vector<std::string>{"Arp", "Chords"}));
    EXPECT_TRUE(window->HasLayer(id)) << "the panel stays open";
}

TEST_F(GenericPresetPanelInWindow, ALoadThatTheOwnerTakesClosesThePanel)
{
    GenericPresetDB store(folder.c_str(), "vqMLDY");
    Save(store, {"Arp", "Bass"});
    const layer_id id = Open(store);
    auto* link = static_cast<UIURLString*>(Row("Bass")->FindChild("load"));
    link->onClick(link);
    // The group is empty, so nothing stands before the bar.
    EXPECT_EQ(loads, std::vector<std::string>{"|Bass"});
    EXPECT_TRUE(window->HasLayer(id)) << "refused by the owner: the panel stays";

    // The panel is still the same one: the callback now returns true, and the second click on the
    // same link closes the layer.
    acceptLoad = true;
    link->onClick(link);
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_FALSE(window->HasLayer(id));
}

TEST_F(GenericPresetPanelInWindow, SaveAsStoresTheOwnersStateUnderTheFieldsNameAndClosesThePanel)
{
    GenericPresetDB store(folder.c_str(), "vqMLDY");
    // Both rounds use the same store and the field's suggested name, so the second save meets an
    // existing preset and must replace its data instead of adding a second one.
    for (const char* stored : {"first state", "second state"})
    {
        SCOPED_TRACE(stored);
        // Must be set before "save" is invoked, because the panel fetches the state only then.
        state = stored;
        const layer_id id = Open(store);
        auto* field = static_cast<UITextControl*>(panel->FindChild("presetname"));
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field->GetText(), "New Preset");
        static_cast<UIButton*>(panel->FindChild("save"))->Invoke(1);
        EXPECT_FALSE(window->HasLayer(id));
        ASSERT_EQ(store.CountPresets(), 1) << "saving again under the name replaces the preset";
        EXPECT_EQ(Text(store.FindPreset("", "New Preset")->data), stored);
        PBuffer file;
        // The store's memory and the file are checked separately; a save that updated only one of
        // them would pass one check and fail the other.
        ASSERT_EQ(file.ReadFile(store.PresetPath("", "New Preset").String()), 0);
        EXPECT_EQ(FileText(file), stored);
    }

    // A name that is no file name is stored in safe form and comes back unchanged.
    state = "odd";
    Open(store);
    static_cast<UITextControl*>(panel->FindChild("presetname"))->SetText("Lead: A/B?");
    static_cast<UIButton*>(panel->FindChild("save"))->Invoke(1);
    // Only a store that reads the folder afresh shows that the original name, with its ':', '/'
    // and '?', can be recovered from what was written.
    GenericPresetDB reread(folder.c_str(), "vqMLDY");
    ASSERT_NE(reread.FindPreset("", "Lead: A/B?"), nullptr);
    EXPECT_EQ(Text(reread.FindPreset("", "Lead: A/B?")->data), "odd");
}

class GenericPresetPanelLooks : public ::testing::Test
{
protected:
    // The colours are acquired after the font and theme members exist and released in TearDown
    // before those end, so they are held only while the theme is in force.
    void SetUp() override { colours = UIColorManager::Acquire(nullptr); }
    void TearDown() override { UIColorManager::Release(nullptr); }

    BaseFontScope fonts;
    ThemeScope theme{"Dark V5"};
    UIColorManager* colours = nullptr;
    ScratchFolder scratch;
};

TEST_F(GenericPresetPanelLooks, ThreePresets)
{
    const std::string folder = scratch / "MelodyPresets";
    GenericPresetDB store(folder.c_str(), "vqMLDY");
    for (const char* name : {"Walking Bass", "Arpeggio Up", "Chorus Lead"})
    {
        PBuffer data = Bytes(name);
        ASSERT_EQ(store.SavePreset("", name, data), 0);
    }
    UIElement* panel = BuildPresetMenu(store, "", "Melody Presets", {}, {});
    TestWindow window;
    window.Adopt(panel);
    window.pending = true;
    // The canvas size is taken from the frame this call produces, so it has to run before
    // GetFrame.
    panel->RecalculateLayout(0, 0);
    window.pending = false;
    const PRect frame = panel->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    UIWindowBase::DrawDetached(panel, surface.Bounds(), &surface);
    EXPECT_TRUE(MatchesGolden(surface, "generic_preset_panel"));
    // Freed by hand while the window that adopted it still exists, as the window is a local that
    // ends after this line.
    delete panel;
}

} // namespace
