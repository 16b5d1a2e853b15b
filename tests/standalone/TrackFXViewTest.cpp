// The effect menu over a fixture of available plug-ins, and the track effect chain view on real effects
// (Debian's DPF plug-ins: Kars as the instrument, MVerb and 3BandEQ as effects): scripted adds, removals,
// moves and mutes reach the instance's chain, and the view as drawn.
#include "standalone/TrackFXView.h"
#include "standalone/FXMenu.h"
#include "standalone/HostedStateSaveDialog.h"

#include "framework/PApplication.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/HostedStatePreset.h"
#include "tests/standalone/settings/SettingsPageWindow.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIKitWindow.h"

#include "framework/PFormattedText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr const char* kFXKars = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kFXMVerb = "/usr/lib/vst/MVerb-vst.so";
constexpr const char* kFXEqualizer = "/usr/lib/vst/3BandEQ-vst.so";

struct menu_fixture
{
    int32_t kind;
    bool instrument;
    const char* name;
    const char* path;
};

std::vector<std::string> MenuLines(const std::vector<menu_fixture>& available)
{
    for (const menu_fixture& f : available)
        InstrumentManager::Get()->AddAvailable(f.kind, f.instrument, f.path, f.name, "", "", "");
    UIPopUp menu;
    menu.AddItems("stale");
    BuildFXMenu(&menu, false);
    for (const menu_fixture& f : available)
        InstrumentManager::Get()->RemoveAvailable(f.path);
    std::vector<std::string> lines;
    for (UIMenuItem* item : menu.Items())
    {
        std::string line = item->IsSeparator() ? "-" : item->Label().String();
        if (!item->IsSeparator() && !item->IsEnabled()) line = "(" + line + ")";
        if (item->Message() != nullptr && item->Message()->GetString("path") != nullptr)
            line += " " + std::string(item->Message()->GetString("path"));
        lines.push_back(line);
    }
    return lines;
}

TEST(FXMenu, ListsTheEffectsByKindAndName)
{
    struct Case
    {
        const char* name;
        std::vector<menu_fixture> available;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no plug-ins", {}, {"((no VST or VST3 effects added))"}},
        {"instruments only",
         {{available_kind::kVST2, true, "Synth", "/x/Synth.so"},
          {available_kind::kVST3, true, "V", "/x/V.vst3"}},
         {"((no VST or VST3 effects added))"}},
        {"VST2 effects sorted without regard to case",
         {{available_kind::kVST2, false, "b", "/x/b.so"},
          {available_kind::kVST2, false, "A", "/x/A.so"},
          {available_kind::kVST2, true, "Inst", "/x/Inst.so"},
          {available_kind::kVST2, false, "c", "/x/c.so"}},
         {"(VST effects)", "A /x/A.so", "b /x/b.so", "c /x/c.so"}},
        {"VST3 first, then a separator and VST2; equal names keep their order",
         {{available_kind::kVST2, false, "Echo", "/x/Echo.so"},
          {available_kind::kVST3, false, "same", "/x/1.vst3"},
          {available_kind::kVST3, false, "Same", "/x/2.vst3"},
          {available_kind::kVST3, false, "Delay", "/x/Delay.vst3"}},
         {"(VST3 effects)", "Delay /x/Delay.vst3", "same /x/1.vst3", "Same /x/2.vst3", "-", "(VST effects)",
          "Echo /x/Echo.so"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuLines(c.available), c.lines);
    }
}

class TrackFXViewTest : public SettingsPageWindow
{
protected:
    void SetUp() override
    {
        if (access(kFXKars, R_OK) != 0 || access(kFXMVerb, R_OK) != 0 || access(kFXEqualizer, R_OK) != 0)
            GTEST_SKIP() << "dpf-plugins-vst is not installed";
        SettingsPageWindow::SetUp();
        app.Run();
        auto* manager = InstrumentManager::Get();
        manager->AddAvailable(available_kind::kVST2, true, kFXKars, "Kars", "", "", "");
        manager->AddAvailable(available_kind::kVST2, false, kFXMVerb, "MVerb", "", "", "");
        manager->AddAvailable(available_kind::kVST2, false, kFXEqualizer, "3 Band EQ", "", "", "");
        instrument = instruments->LoadInstance(kFXKars, kSong, 0);
        ASSERT_NE(instrument, 0u);
    }
    void TearDown() override
    {
        if (instrument == 0) return;
        SettingsPageWindow::TearDown();
        while (instruments->GetReferenceCount(instrument) > 0)
            instruments->ReleaseInstance(instrument);
        for (const char* path : {kFXKars, kFXMVerb, kFXEqualizer})
            InstrumentManager::Get()->RemoveAvailable(path);
        app.Quit();
    }

    TrackFXView* Open()
    {
        TrackFXView::Hooks hooks;
        hooks.structureChanged = [this] { ++structureChanges; };
        hooks.status = [this](const char* text) { statuses.emplace_back(text); };
        hooks.openEditor = [this](instrument_id id) { editorsOpened.push_back(id); };
        auto* view = new TrackFXView(std::move(hooks));
        Place(view);
        view->ShowInstrument(instrument, kSong, "Kars");
        return view;
    }
    // Clicks "Add..." and picks the menu item with the label; false when the menu has none.
    bool AddFromMenu(TrackFXView* view, const char* label)
    {
        const std::string wanted = label;
        bool found = false;
        window.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (UIMenuItem* item : popUp->Items())
                if (wanted == item->Label().String())
                {
                    found = true;
                    return item;
                }
            return nullptr;
        };
        Click(view->AddButton());
        window.popUpAnswer = nullptr;
        return found;
    }
    void Select(TrackFXView* view, int row)
    {
        UIList* list = view->List();
        list->SelectItem(list->ItemAt(row), false, false, false);
        list->FirePendingCallback();
    }
    std::vector<FXInformation> Chain()
    {
        std::vector<FXInformation> chain;
        instruments->CopyEffectList(instrument, &chain);
        return chain;
    }
    static std::vector<std::string> RowLabels(TrackFXView* view)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < view->List()->CountItems(); ++i)
        {
            auto* row = dynamic_cast<UIStringCheckBoxItem*>(view->List()->ItemAt(i));
            labels.emplace_back(row != nullptr ? std::string(row->textBlock->Text().View()) : "?");
        }
        return labels;
    }
    // "Remove", "Up" and "Down" enabled, as three letters (R, U, D or '-').
    static std::string Buttons(TrackFXView* view)
    {
        std::string state;
        state += view->RemoveButton()->IsEnabled() ? 'R' : '-';
        state += view->UpButton()->IsEnabled() ? 'U' : '-';
        state += view->DownButton()->IsEnabled() ? 'D' : '-';
        return state;
    }

    static constexpr int64_t kSong = 0x5EED5EED;
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    instrument_id instrument = 0;
    int structureChanges = 0;
    std::vector<std::string> statuses;
    std::vector<instrument_id> editorsOpened;
};

TEST_F(TrackFXViewTest, AddedEffectsReachTheChainAndLookAsDrawn)
{
    TrackFXView* view = Open();
    EXPECT_EQ(std::string(view->Header()->GetText().View()), "Instrument effect for 'Kars':");
    EXPECT_EQ(view->List()->CountItems(), 0);
    EXPECT_EQ(Buttons(view), "---");
    EXPECT_TRUE(view->RemoveAllButton()->IsEnabled());
    EXPECT_NE(page->FindChild(TrackFXView::kScrollerName), nullptr);

    ASSERT_TRUE(AddFromMenu(view, "MVerb"));
    ASSERT_TRUE(AddFromMenu(view, "3 Band EQ"));
    const std::vector<FXInformation> chain = Chain();
    ASSERT_EQ(chain.size(), 2u);
    for (const FXInformation& entry : chain)
    {
        EXPECT_TRUE(entry.enabled);
        EXPECT_NE(static_cast<uint32_t>(entry.id) & HostedInstruments::kEffectBit, 0u);
        EXPECT_EQ(instruments->GetReferenceCount(static_cast<instrument_id>(entry.id)), 1);
    }
    EXPECT_EQ(instruments->GetPath(static_cast<instrument_id>(chain[0].id)), kFXMVerb);
    EXPECT_EQ(RowLabels(view), (std::vector<std::string>{"MVerb-vst.so", "3BandEQ-vst.so"}));
    EXPECT_EQ(structureChanges, 2);
#if !defined(__SANITIZE_THREAD__)
    // The thread-checking pass runs the program's cases in one process, where earlier cases change the fonts;
    // the normal pass compares the picture, a process per case.
    EXPECT_TRUE(MatchesGolden(Draw(), "track_fx_view"));
#endif
}

// Selection, moves, mutes and removals, each reaching the instance's chain.
TEST_F(TrackFXViewTest, ScriptedEditsOfTheChain)
{
    TrackFXView* view = Open();
    ASSERT_TRUE(AddFromMenu(view, "MVerb"));
    ASSERT_TRUE(AddFromMenu(view, "3 Band EQ"));
    ASSERT_TRUE(AddFromMenu(view, "MVerb"));
    const std::vector<FXInformation> added = Chain();
    ASSERT_EQ(added.size(), 3u);
    EXPECT_NE(added[0].id, added[2].id) << "the same plug-in twice: two instances";
    EXPECT_EQ(RowLabels(view), (std::vector<std::string>{"MVerb-vst.so", "3BandEQ-vst.so", "MVerb-vst.so"}));
    Click(view->EditButtonAt(0));
    Click(view->EditButtonAt(2));
    EXPECT_EQ(editorsOpened, (std::vector<instrument_id>{static_cast<instrument_id>(added[0].id),
                                                         static_cast<instrument_id>(added[2].id)}));

    Select(view, 0);
    EXPECT_EQ(Buttons(view), "R-D") << "the first row";
    Select(view, 2);
    EXPECT_EQ(Buttons(view), "RU-") << "the last row";

    Click(view->UpButton());
    EXPECT_EQ(Chain()[1].id, added[2].id);
    EXPECT_EQ(Chain()[2].id, added[1].id);
    EXPECT_EQ(view->EntryAt(1)->id, added[2].id) << "the moved row stays selected";
    EXPECT_EQ(Buttons(view), "RUD");
    Click(view->DownButton());
    EXPECT_EQ(Chain()[2].id, added[2].id);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Effect moved up", "Effect moved down"}));

    // A mute keeps the row and the instance; the chain skips the entry from the next block on.
    Click(view->MuteToggleAt(1));
    EXPECT_FALSE(Chain()[1].enabled);
    EXPECT_EQ(view->List()->CountItems(), 3);
    EXPECT_EQ(instruments->GetReferenceCount(static_cast<instrument_id>(added[1].id)), 1);
    Click(view->MuteToggleAt(1));
    EXPECT_TRUE(Chain()[1].enabled);

    Select(view, 1);
    Click(view->RemoveButton());
    EXPECT_EQ(Chain().size(), 2u);
    EXPECT_EQ(instruments->GetReferenceCount(static_cast<instrument_id>(added[1].id)), 0) << "released";
    EXPECT_EQ(statuses.back(), "Effect removed");
    EXPECT_EQ(Buttons(view), "---");

    Click(view->RemoveAllButton());
    EXPECT_TRUE(Chain().empty());
    EXPECT_EQ(view->List()->CountItems(), 0);
    EXPECT_EQ(instruments->GetReferenceCount(static_cast<instrument_id>(added[0].id)), 0);
    EXPECT_EQ(statuses.back(), "All effects removed");
    EXPECT_EQ(Buttons(view), "---");
}

TEST_F(TrackFXViewTest, FailedLoadsMissingInstrumentsAndARefusedLock)
{
    TrackFXView* view = Open();
    view->AddEffect("/nonexistent/Gone.so");
    ASSERT_EQ(Chain().size(), 1u);
    EXPECT_EQ(Chain()[0].id, 0) << "the failed load's entry";
    EXPECT_EQ(view->List()->CountItems(), 0) << "shows no row";

    ASSERT_TRUE(AddFromMenu(view, "MVerb"));
    ASSERT_TRUE(AddFromMenu(view, "3 Band EQ"));
    ASSERT_EQ(view->List()->CountItems(), 2);
    const std::vector<FXInformation> before = Chain();
    Select(view, 1);

    // The window held elsewhere: a move changes nothing, a removal changes the chain but not the rows.
    window.BindLockElsewhere();
    view->MoveSelectedUp();
    EXPECT_EQ(Chain()[1].id, before[1].id);
    view->RemoveSelected();
    window.UnbindLock();
    EXPECT_EQ(Chain().size(), 2u);
    EXPECT_EQ(view->List()->CountItems(), 2) << "rows until the next rebuild";
    EXPECT_EQ(view->EntryAt(1), nullptr) << "the stale row names no entry";
    view->UpdateTrackFXView();
    EXPECT_EQ(RowLabels(view), (std::vector<std::string>{"MVerb-vst.so"}));

    // A track whose instrument has no loaded instance gets no chain.
    view->ShowInstrument(0, kSong, "Nothing");
    view->AddEffect(kFXMVerb);
    EXPECT_EQ(view->List()->CountItems(), 0);
    std::vector<FXInformation> none;
    EXPECT_FALSE(instruments->CopyEffectList(0, &none));
}
// 'VSTa' asks for the preset's name in the window and saves under it: a VST2 instrument's preset is named
// after the plug-in's program and marked "(VSTi)"; a database that cannot write is reported, an empty name
// is not.
TEST_F(TrackFXViewTest, TheInstrumentsStateIsSavedAsAPreset)
{
    const std::string folder = scratch / "Instruments";
    auto database = std::make_unique<InstrumentDB>(folder.c_str());
    HeadlessPlatform platform;
    auto* dialogWindow = new UIKitWindow(&platform, PRect(0, 0, 600, 400), "editor", "Test");
    dialogWindow->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
    dialogWindow->RunFrame();
    // Opens the dialog, types the name and presses OK; false when the dialog has no field or OK.
    const auto save = [&](const std::string& name)
    {
        const int32_t layers = dialogWindow->CountLayers();
        AskToSaveHostedState(dialogWindow, InstrumentKind::kVSTInstrument, instrument, 2);
        UITextControl* field = nullptr;
        UIButton* ok = nullptr;
        for (int32_t i = layers; i < dialogWindow->CountLayers(); ++i)
            if (UIElement* element = dialogWindow->LayerAt(i)->element)
            {
                if (field == nullptr)
                    field = dynamic_cast<UITextControl*>(element->FindIf(
                        [](UIElement* each) {
                            return each->GetName() != nullptr &&
                                   std::string(each->GetName()) == "preset name";
                        }));
                if (ok == nullptr)
                    ok = dynamic_cast<UIButton*>(element->FindIf(
                        [](UIElement* each)
                        {
                            auto* button = dynamic_cast<UIButton*>(each);
                            return button != nullptr && std::string(button->Label().String()) == "OK";
                        }));
            }
        if (field == nullptr || ok == nullptr) return false;
        field->SetText(name.c_str());
        ok->Invoke(1);
        return true;
    };
    const auto showsError = [&]
    {
        for (int32_t i = 0; i < dialogWindow->CountLayers(); ++i)
            if (UIElement* element = dialogWindow->LayerAt(i)->element)
                if (element->FindIf(
                        [](UIElement* each)
                        {
                            auto* text = dynamic_cast<UIString*>(each);
                            return text != nullptr &&
                                   std::string(text->GetText().String()) == hosted_state_preset::kSaveError;
                        }) != nullptr)
                    return true;
        return false;
    };

    const std::string proposed = hosted_state_preset::ProposedName(instrument);
    EXPECT_FALSE(proposed.empty()) << "the program's name";
    ASSERT_TRUE(save(proposed));
    const Instrument* preset = database->FindInstrument(nullptr, (proposed + " (VSTi)").c_str());
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->kind, InstrumentKind::kVSTInstrument);
    EXPECT_STREQ(preset->file.String(), kFXKars);
    EXPECT_EQ(preset->stateChannel, 2);
    std::vector<uint8_t> stored;
    EXPECT_TRUE(database->ReadPresetState(*preset, &stored));
    EXPECT_EQ(stored, instruments->GetInstanceState(instrument));

    ASSERT_TRUE(save(""));
    EXPECT_FALSE(showsError()) << "an empty name saves nothing and says nothing";

    database.reset();
    const std::string blocked = scratch / "blocked";
    ASSERT_EQ(symlink("/proc/self/nonexistent", blocked.c_str()), 0);
    database = std::make_unique<InstrumentDB>(blocked.c_str());
    ASSERT_TRUE(save("Dark"));
    EXPECT_TRUE(showsError());
    dialogWindow->Quit();
}
} // namespace
