// The master track inspector in a started editor, beside the song view and the docked library browsers:
// where its shortcut's scale list opens, and how a saved progression is shown in its browser.
#include "StartedEditorFixture.h"

#include "editor/BrowserPages.h"
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "library/DatabaseRecord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

class MasterTrackStarted : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& started) override { RegisterMasterTrackInspector(started); }
    void SetUp() override
    {
        StartedEditor::SetUp();
        if (HasFatalFailure()) return;
        inspector = dynamic_cast<UIMasterTrackInspector*>(editor->GetBusContext()->FindChild("MasterTrack"));
        ASSERT_NE(inspector, nullptr);
        Frames();
    }
    // The first chord slot of the song.
    SongFragment* FirstSlot()
    {
        SongFragment* at = editor->GetSong()->rootFragment;
        while (at != nullptr && at->level < 3)
            at = at->CountChildren() > 0 ? at->ChildAt(0) : nullptr;
        return at;
    }

    UIMasterTrackInspector* inspector = nullptr;
};

// From the shortcut, the list of fitting scales points at the bottom centre of the song view's current chord;
// without a current chord it is centred over the window.
TEST_F(MasterTrackStarted, TheShortcutsScaleListHangsUnderTheCurrentChord)
{
    SongView* view = songEditor->GetSongView();
    ASSERT_NE(view, nullptr);
    SongFragment* slot = FirstSlot();
    ASSERT_NE(slot, nullptr);
    PRect cell;
    SongFragment* line = slot->parent;
    ASSERT_GE(line->CountChildren(), 4);
    OnWindow(
        [&]
        {
            editor->GetSong()->rootFragment->ClearSelection();
            // Four chromatic chords: few scales hold them all, so the list is short enough to hang below.
            const char* names[] = {"C", "C#", "D", "D#"};
            for (int i = 0; i < 4; ++i)
            {
                line->ChildAt(i)->chord.Assign(BasicChord(names[i]), false);
                line->ChildAt(i)->selected = true;
            }
            PMessage open(FourCC("open"));
            open.AddPointer("fragment", slot);
            inspector->MessageReceived(&open);
            view->last_clicked_chord = slot;
            cell = view->GetChordCellRect(slot);
        });
    ASSERT_GE(cell.right, cell.left) << "the slot is not laid out";

    const auto scaleListLayer = [&](bool* found, PPoint* tip, int* side)
    {
        OnWindow(
            [&]
            {
                const int32_t before = window->CountLayers();
                PMessage shortcut(FourCC("colS"));
                inspector->MessageReceived(&shortcut);
                *found = window->CountLayers() == before + 1;
                if (!*found) return;
                const layer_id id = window->LayerAt(window->CountLayers() - 1)->id;
                auto* bubble = dynamic_cast<UIBubbleLayer*>(window->GetLayerElement(id, nullptr, nullptr));
                *side = -1;
                if (bubble != nullptr)
                {
                    const PRect frame = bubble->GetFrame();
                    *tip =
                        PPoint(frame.left + bubble->GetPointerTip().x, frame.top + bubble->GetPointerTip().y);
                    *side = bubble->pointerSide;
                }
                window->CloseLayer(id, true, true);
            });
    };
    bool found = false;
    PPoint tip;
    int side = -2;
    scaleListLayer(&found, &tip, &side);
    ASSERT_TRUE(found);
    const PRect frame = view->GetFrame();
    EXPECT_EQ(side, UIBubbleLayer::kTop) << "below the chord, pointing up at it";
    EXPECT_NEAR(tip.y, frame.top + cell.bottom, 1.0);
    EXPECT_NEAR(tip.x, frame.left - view->RoundedScroll().x + (cell.left + cell.right) / 2, 1.0);

    OnWindow([&] { view->last_clicked_chord = nullptr; });
    scaleListLayer(&found, &tip, &side);
    ASSERT_TRUE(found);
    EXPECT_NE(side, UIBubbleLayer::kTop) << "centred over the window";
}

// With "Open progressions browser" on, a saved progression brings the progressions tab up, its record
// selected.
TEST_F(MasterTrackStarted, ASavedProgressionIsShownInItsBrowser)
{
    auto* browser = dynamic_cast<UIProgressionDB*>(editor->GetBusContext()->FindChild("UIProgressionDB"));
    ASSERT_NE(browser, nullptr);
    UITabGroup* tabs = songEditor->BrowserTabs();
    ASSERT_NE(tabs, nullptr);
    UIElement* page = browser_pages::Find("UIProgressionDB");
    ASSERT_NE(page, nullptr);
    OnWindow([&] { tabs->SelectTab(0, false); });
    ASSERT_NE(tabs->TabAt(tabs->GetSelectedTab())->page, page);

    DatabaseRecord* record = nullptr;
    OnWindow(
        [&]
        {
            auto* progression = new ChordProgression;
            progression->InsertChord(BasicChord("C"), -1);
            progression->InsertChord(BasicChord("G"), -1);
            progression->SetName("Saved from the master track");
            ChordProgressionDB* library = GetChordProgressionDB();
            ASSERT_NE(library, nullptr);
            library->AddProgression(progression, "Mine");
            inspector->ShowSavedProgression("Saved from the master track", "Mine");
            record = library->FindRecord("Saved from the master track", "Mine");
        });
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(tabs->TabAt(tabs->GetSelectedTab())->page, page);
    EXPECT_TRUE(record->HasFlag(record_flag::kSelected));
}

} // namespace
