// The colour page of the settings, visited in an editor started as the program starts it: the entries that
// nothing names (a theme's, a theme file's) leave the colour manager before the page lists the entries, and
// no page of the window looks any different for it.
#include "StartedEditorFixture.h"

#include "editor/melody/MelodyEditorContext.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/settings/SettingsListPage.h"
#include "editor/settings/SettingsWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UITabGroup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
class ColourPageEntries : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& e) override
    {
        RegisterPhraseEditorPage(e);
        RegisterMelodyEditorPage(e);
        RegisterSettingsWindow(e, SettingsDeliverable::Standalone, nullptr);
    }

    // The window as it shows the main page of that name, drawn whole.
    std::vector<uint32_t> PageShown(const char* name)
    {
        UITabGroup* tabs = editor->MainTabs();
        const int index = tabs != nullptr ? tabs->FindTab(name) : -1;
        EXPECT_GE(index, 0) << name;
        OnWindow(
            [&]
            {
                tabs->SelectTab(index, false);
                window->RedrawAll();
            });
        Drain();
        Frames();
        const PDrawSurface* surface = platform.GetWindowSurface(window->GetNativeWindow());
        if (surface == nullptr || surface->Pixels() == nullptr) return {};
        return std::vector<uint32_t>(surface->Pixels(), surface->Pixels() + size_t(surface->Width()) *
                                                                                size_t(surface->Height()));
    }

    // Id to name of every entry; unnamed: those the manager drops as invalid.
    static std::map<uint32_t, std::string> Entries(std::vector<uint32_t>* unnamed)
    {
        std::map<uint32_t, std::string> named;
        UIColorManager* colours = UIColorManager::Current();
        for (int i = 0; colours != nullptr && i < colours->CountEntries(); ++i)
        {
            color_entry entry;
            if (!colours->EntryAt(i, &entry)) continue;
            if (entry.name[0] == '\0' || (entry.id & 0xFFF000) == 0 || entry.id >= 0x1000000)
                unnamed->push_back(entry.id);
            else
                named[entry.id] = entry.name;
        }
        return named;
    }
};
} // namespace

TEST_F(ColourPageEntries, VisitingTheColourPageDropsTheUnnamedEntriesAndNoPageChanges)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    // An entry a theme file brought for a number no panel uses.
    OnWindow([] { UIColorManager::Current()->RegisterColor(0xD70000, 0xFF123456, ""); });
    std::vector<uint32_t> unnamedBefore;
    const std::map<uint32_t, std::string> namedBefore = Entries(&unnamedBefore);
    EXPECT_EQ(unnamedBefore, std::vector<uint32_t>{0xD70000})
        << "the theme's other entries are all named by the panels that read them";
    const char* pages[] = {"Composition", "Phrase Editor", "Melody Editor"};
    std::vector<std::vector<uint32_t>> before;
    // A page's first showing still settles its layout: the pictures are those of the next.
    for (const char* page : pages)
        PageShown(page);
    for (const char* page : pages)
    {
        before.push_back(PageShown(page));
        ASSERT_FALSE(before.back().empty()) << page;
    }

    // The user opens the settings on the User Interface page.
    SettingsListPage* colourPage = nullptr;
    OnWindow(
        [&]
        {
            UITabGroup* mainTabs = editor->MainTabs();
            const int settings = mainTabs->FindTab("Settings");
            ASSERT_GE(settings, 0);
            mainTabs->SelectTab(settings, false);
            UIElement* holder = mainTabs->TabAt(settings)->page;
            UITabGroup* inner = dynamic_cast<UITabGroup*>(holder);
            if (inner == nullptr)
                inner = dynamic_cast<UITabGroup*>(
                    holder->FindIf([](UIElement* e) { return dynamic_cast<UITabGroup*>(e) != nullptr; }));
            ASSERT_NE(inner, nullptr);
            const int page = inner->FindTab("User Interface");
            ASSERT_GE(page, 0);
            inner->SelectTab(page, true);
            colourPage = dynamic_cast<SettingsListPage*>(inner->PageAt(page));
        });
    ASSERT_NE(colourPage, nullptr);
    Drain();

    std::vector<uint32_t> unnamedAfter;
    EXPECT_EQ(Entries(&unnamedAfter), namedBefore) << "every named entry stays, with its name";
    EXPECT_TRUE(unnamedAfter.empty());
    int unnamedRows = 0;
    OnWindow(
        [&]
        {
            for (int i = 0; i < colourPage->List()->CountItems(); ++i)
                if (std::string(colourPage->List()->ItemAt(i)->searchText.View()) == "(Unnamed)")
                    ++unnamedRows;
        });
    EXPECT_EQ(unnamedRows, 0);

    for (size_t i = 0; i < std::size(pages); ++i)
        EXPECT_TRUE(PageShown(pages[i]) == before[i]) << pages[i] << " looks different";
}
