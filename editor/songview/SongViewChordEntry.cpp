#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// The layer flags of the chord tools' panels and bubbles.
constexpr uint32_t kChordPanelLayerFlags = 0x794;
// What the master track inspector is asked through its context.
constexpr uint32_t kRegenerateChords = FourCC("genP");
constexpr uint32_t kEditProgression = FourCC("ChPR");
constexpr uint32_t kGlueChords = FourCC("ChGl");

void SendToMasterTrackInspector(uint32_t what)
{
    // The master track inspector's context takes these when it is there; without it they go nowhere.
    if (ContextRef inspector = Context::FindByName("MasterTrackInspector"))
        inspector->SendMessage(what, true, 0);
}

uint32_t IconCode(const char* text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<uint8_t>(text[i]);
    return code;
}

UIButton* MakePanelButton(const char* name, const char* icon, float iconScale, const char* help,
                          std::function<void(UIButton*)> click)
{
    const float side = PFontManager::ScaleSize(2.2f);
    auto* button = new UIButton("", std::move(click));
    button->SetName(name);
    button->SetupAsIconButton(IconCode(icon), 0, true, help, static_cast<int>(side), iconScale, 0, 0);
    button->SetRounded(0xA30000, static_cast<int>(side / 2), false);
    button->SetHelpText(help);
    return button;
}
} // namespace

ChordToolLayers& SongView::ChordTools()
{
    if (chord_context != nullptr) return chord_context->chord_tools;
    if (fOwnChordTools == nullptr) fOwnChordTools = std::make_unique<ChordToolLayers>();
    return *fOwnChordTools;
}

UIWindowBase* SongView::ChordToolWindow() const
{
    return dynamic_cast<UIWindowBase*>(Window());
}

PPoint SongView::ToWindowPoint(PPoint point) const
{
    const float scroll = DataPosition() != nullptr ? DataPosition()->scroll.x : 0;
    return PPoint(GetFrame().left + point.x - scroll, GetFrame().top + point.y);
}

void SongView::CloseChordLayers()
{
    ChordToolLayers& tools = ChordTools();
    UIWindowBase* window = ChordToolWindow();
    if (window != nullptr)
    {
        if (tools.toolLayer != 0) window->CloseLayer(tools.toolLayer, true, true);
        if (tools.topLayer != 0) window->CloseLayer(tools.topLayer, true, true);
    }
    tools.toolLayer = 0;
    tools.topLayer = 0;
}

uint32_t SongView::OpenChordToolBubble(UIElement* content, PPoint anchor, uint32_t extraFlags)
{
    UIWindowBase* window = ChordToolWindow();
    if (window == nullptr)
    {
        delete content;
        return 0;
    }
    auto* bubble = new UIBubbleLayer(0xF00000);
    bubble->SetGroupKind(VERTICAL);
    bubble->cornerRadius = 12;
    bubble->pointerSide = UIBubbleLayer::kTop;
    bubble->pointerLength = 8;
    bubble->SetMargins(10, 14, 10, 10);
    bubble->AddChild(content);
    PPoint at = anchor;
    const uint32_t id = window->AddLayer(bubble, at, 1, kChordPanelLayerFlags | extraFlags,
                                         position_hint::kMayPassBottom, true);
    if (UIWindowBase::layer_info* layer = window->FindLayer(id)) layer->flags |= extraFlags;
    return id;
}

void SongView::OpenChordTool(int32_t tool, SongFragment* slot, PRect cell)
{
    switch (tool)
    {
    case chord_tool::kQuickSuggestions:
        OpenQuickSuggestionLayer(slot, cell);
        break;
    case chord_tool::kChordNames:
        OpenKeyboardLayer(slot, cell);
        break;
    default:
        // The MIDI keyboard, the circle of fifths, the Tonnetz and the chord builder have no layers yet.
        break;
    }
}

void SongView::OpenChordToolsForSlot(SongFragment* slot, PRect cell)
{
    if (slot == nullptr) return;
    ChordToolLayers& tools = ChordTools();
    const EditorPreferences* preferences = editor != nullptr ? &editor->Preferences() : nullptr;
    if (preferences != nullptr && preferences->master_track_guitar_chord != 0)
        cell.bottom += chord_cell_height;
    auto preview = [&]
    {
        if (preferences == nullptr || preferences->master_track_chord_preview == 0) return;
        BasicChord chord(slot->chord);
        PreviewChordsOrPhrase(editor, chord_preview_option::kGuitarStrum, chord, slot->GetScale(),
                              ChordToolWindow());
    };
    UIWindowBase* window = ChordToolWindow();
    const bool topOpen = tools.topLayer != 0 && (window == nullptr || window->HasLayer(tools.topLayer));
    if (slot == tools.topSlot || first_chord_click)
    {
        first_chord_click = 0;
        if (topOpen && slot == tools.topSlot)
        {
            // A second click on the slot whose tools are open does not reopen them.
            tools.topLayer = 0;
            return;
        }
    }
    else if (!topOpen)
    {
        tools.topSlot = slot;
        preview();
        return;
    }
    preview();
    OpenChordOptionsTopLayer(slot, cell);
    OpenChordTool(active_chord_tool, slot, cell);
}

void SongView::OpenChordOptionsLayerForMultipleSelection(SongFragment* slot, PRect cell, int selectedCount)
{
    ChordToolLayers& tools = ChordTools();
    UIWindowBase* window = ChordToolWindow();
    if (tools.topLayer != 0)
    {
        if (tools.topSlot == slot)
        {
            tools.topLayer = 0;
            return;
        }
        CloseChordLayers();
    }

    auto* panel = new UIRoundedBackground(0x3D0000);
    panel->SetGroupKind(HORIZONTAL);
    panel->cornerRadius = 8;
    panel->SetMargins(4, 4, 4, 4);
    panel->SetSpacing(4);
    auto* first = new UIElement(VERTICAL, "column1", 0, 0.5f);
    first->AddChild(
        MakePanelButton("dice", "dice", 0.8f,
                        "Regenerate chords using the settings\nin the master track inspector (right-click)",
                        [](UIButton*) { SendToMasterTrackInspector(kRegenerateChords); }));
    first->AddChild(MakePanelButton("edit", "penc", 0.8f, "Edit chord progression",
                                    [](UIButton*) { SendToMasterTrackInspector(kEditProgression); }));
    panel->AddChild(first);

    auto* second = new UIElement(VERTICAL, "column2", 0, 0.5f);
    if (selectedCount > 1)
        second->AddChild(MakePanelButton(
            "edit", "glue", 0.7f, "Glue chords\nYou can split and glue chords by Alt-clicking on the chords",
            [](UIButton* button)
            {
                SendToMasterTrackInspector(kGlueChords);
                button->SetEnabled(false);
            }));
    const int32_t ai = editor != nullptr ? editor->Preferences().enable_ai_functions : 0;
    if (ai >= 0)
    {
        UIButton* button = MakePanelButton("ai", "AI!!", 1.0f, "AI suggestion for chord replacement",
                                           [this](UIButton*)
                                           {
                                               // The AI chord options arrive with the assistant's panels.
                                               if (UIWindowBase* w = ChordToolWindow())
                                                   w->CloseTransientLayer();
                                           });
        button->SetEnabled(ai != 0);
        second->AddChild(button);
    }
    if (second->CountChildren() > 0)
        panel->AddChild(second);
    else
        delete second;

    if (window == nullptr)
    {
        delete panel;
        return;
    }
    panel->CalculateGroupLimits();
    const float width = panel->PreferredWidth();
    const float height = panel->PreferredHeight();
    const PPoint middle = ToWindowPoint(PPoint(cell.left + std::floor(cell.Width() / 2), cell.top));
    const float x = middle.x - std::floor(width / 2);
    const PRect bounds = window->GetBounds();
    float top = std::max(middle.y, 0.0f);
    if (top + height > bounds.Height()) top = bounds.Height() - height;
    PPoint at(x, top - height);
    panel->SetFrame(PRect(at.x, at.y, at.x + width, at.y + height));
    tools.topLayer = window->AddLayer(panel, at, 1, kChordPanelLayerFlags, 0, true);
    tools.topSlot = slot;
    window->RedrawAll();
}

bool SongView::FindRulesForSlot(SongFragment* slot, ChordProgressionRule& out, PString* name)
{
    PString ruleName;
    if (slot == nullptr) return false;
    slot->GetRuleSetName(ruleName);
    if (name != nullptr) *name = ruleName;
    if (ruleName.IsEmpty()) return false;
    ChordProgressionRuleDB* database = GetChordProgressionRuleDB();
    if (database == nullptr) return false;
    for (int i = 0; i < database->CountRecords(); ++i)
        if (ChordProgressionRule* set = database->GetRuleSet(i); set != nullptr && set->name == ruleName)
        {
            out = *set;
            return true;
        }
    return false;
}

void SongView::OpenKeyboardLayer(SongFragment* slot, PRect cell)
{
    named_slot = slot;
    // The chord-name entry's layer: its parsing of typed names arrives with the name entry.
    (void)cell;
}
