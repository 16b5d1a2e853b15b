/*
 * Opens the panel of icon buttons above a chord's box and wires each button to its action. Toggle
 * buttons open one chord tool at a time through OpenChordTool, while the push buttons ask the
 * editor window for the chord selector or open the AI options. The layer ids in Layers() and
 * active_chord_tool carry the state between clicks and between openings: a panel that is still
 * open is closed first, and the new one lights the button of the tool that is still active.
 */
#include "editor/TESKEditor.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t kTopLayerFlags = 0x794;
// How far right of its box's left edge the panel's middle may go, and how far right of the track headers
// it stays.
constexpr float kMaxAnchorOffset = 160;
constexpr float kMinHeaderGap = 60;

struct top_button
{
    // The handlers for "pale" and "ai" are chosen by this name, so renaming either changes what
    // its button does.
    const char* name;
    // Needs at least four characters, because TopIconCode reads exactly four.
    const char* icon;
    float iconScale;
    const char* help;
    int32_t tool; // 0: a push button
};

// In layout order: four columns of two.
constexpr std::array<top_button, 8> kTopButtons = {{
    {"tonn", "tonn", 0.9f, "Open Tonnetz", 5},
    {"pale", "pale", 0.9f, "Open chord selector in a separate window", 0},
    {"cof5ths", "cof5", 0.8f, "Open the 'circle of fifths' chart", 4},
    {"sugg", "help", 0.9f, "Open quick suggestions", 1},
    {"keys", "keyb", 0.8f, "Enter chords from your computer keyboard", 2},
    {"midi", "piaw", 0.8f, "Enter chords from your MIDI keyboard", 3},
    {"ai", "AI!!", 1.0f, "AI suggestion for chord replacement", 0},
    {"cbuilder", "chdB", 0.9f, "Open chord builder", 6},
}};

// Packs the characters with the first one in the highest byte: "AI!!" becomes 0x41492121. The cast
// to uint8_t keeps a negative char from spreading its sign bits over the code.
uint32_t TopIconCode(const char* text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<uint8_t>(text[i]);
    return code;
}
} // namespace

void MasterTrackChordTools::OpenChordOptionsTopLayer(SongFragment* slot, PRect box)
{
    ChordToolLayers& tools = Layers();
    UIWindowBase* window = fView.ChordToolWindow();

    const PPoint boxLeft = fView.ToWindowPoint(PPoint(box.left, box.top));
    float anchorX = fView.ToWindowPoint(PPoint(box.left + std::floor(box.Width() / 2), box.top)).x;
    // A box starting at 300 and 400 wide has its middle at 500, which is cut to 460. The header
    // limit is applied after this one and so wins when the two conflict.
    anchorX = std::min(anchorX, boxLeft.x + kMaxAnchorOffset);
    anchorX =
        std::max(anchorX, static_cast<float>(fView.header_width) + fView.GetFrame().left + kMinHeaderGap);
    const float anchorY = box.top + fView.GetFrame().top;

    // Both ids are zeroed, so that no later click closes a layer by an outdated id. The active
    // tool is left as it is, for the new panel's buttons to show.
    if (tools.topLayer != 0)
    {
        if (window != nullptr) window->CloseLayer(tools.topLayer, true, true);
        tools.topLayer = 0;
        tools.toolLayer = 0;
    }

    auto* panel = new UIRoundedBackground(0x3D0000);
    panel->SetName("chordoptions");
    panel->SetGroupKind(HORIZONTAL);
    panel->cornerRadius = 8;
    panel->SetMargins(4, 4, 4, 4);
    panel->SetSpacing(4);
    const float side = PFontManager::ScaleSize(2.2f);
    // Below 0 the AI button is left out, at 0 it is shown disabled, and above 0 it can be clicked.
    const int32_t ai = fView.editor != nullptr ? fView.editor->Preferences().enable_ai_functions : 0;
    // The tool buttons know each other: turning one on turns the others off.
    auto toolButtons = std::make_shared<std::array<UIButton*, 8>>();
    // The entry of a button that is left out stays null, which the click handler checks for. The
    // handlers share this array, so they also see buttons added after them.
    toolButtons->fill(nullptr);
    UIElement* column = nullptr;
    for (size_t i = 0; i < kTopButtons.size(); ++i)
    {
        const top_button& spec = kTopButtons[i];
        if (i % 2 == 0)
        {
            column = new UIElement(VERTICAL, "column", 0.5f, 0.5f);
            panel->AddChild(column);
        }
        // The column has already been created at this point, because the chord builder button that
        // follows goes into it as well.
        if (std::string_view(spec.name) == "ai" && ai < 0)
        {
            column->SetSizeLimits(0, 64000, 0, 64000, 1.0f, 0.5f);
            continue;
        }
        auto* button = new UIButton("", std::function<void(UIButton*)>());
        button->SetName(spec.name);
        const bool toggle = spec.tool != 0;
        button->SetupAsIconButton(TopIconCode(spec.icon), 0, !toggle, spec.help, static_cast<int>(side),
                                  spec.iconScale, 0, 0);
        button->SetRounded(0xA30000, static_cast<int>(side / 2), true);
        button->SetHelpText(spec.help);
        if (toggle) button->SetState(active_chord_tool == spec.tool ? 1 : 0);
        (*toolButtons)[i] = button;
        const int32_t tool = spec.tool;
        if (toggle)
            button->SetClickHandler(
                [this, tool, slot, box, toolButtons](UIButton* pressed)
                {
                    ChordToolLayers& layers = Layers();
                    UIWindowBase* w = fView.ChordToolWindow();
                    // The state is already the one after the click, so 0 means that the user has
                    // just turned the active tool off.
                    if (pressed->GetState() == 0)
                    {
                        if (w != nullptr && layers.toolLayer != 0)
                            w->CloseLayer(layers.toolLayer, true, true);
                        layers.toolLayer = 0;
                        active_chord_tool = chord_tool::kNone;
                        return;
                    }
                    if (active_chord_tool != chord_tool::kNone && layers.toolLayer != 0)
                    {
                        if (w != nullptr) w->CloseLayer(layers.toolLayer, true, true);
                        layers.toolLayer = 0;
                    }
                    // The toggle test leaves out the push buttons, which have no lasting state to
                    // clear.
                    for (UIButton* other : *toolButtons)
                        if (other != nullptr && other != pressed && (other->Behaviour() & UIB_TOGGLE) != 0 &&
                            other->GetState() != 0)
                        {
                            other->SetState(0);
                            other->Invalidate();
                        }
                    active_chord_tool = tool;
                    OpenChordTool(tool, slot, box);
                });
        else if (std::string_view(spec.name) == "pale")
            button->SetClickHandler(
                [this, slot](UIButton*)
                {
                    // The layers make way for the chord selector window, which opens on the slot.
                    Layers().topSlot = slot;
                    CloseChordLayers();
                    if (fView.editor != nullptr && fView.editor->GetWindow() != nullptr)
                    {
                        PMessage open(FourCC("PAL!"));
                        open.AddPointer("fragment", slot);
                        fView.editor->GetWindow()->PostMessage(&open);
                    }
                });
        else
        {
            button->SetEnabled(ai != 0);
            button->SetClickHandler([this](UIButton*) { OpenAIChordOptions(); });
        }
        column->AddChild(button);
    }

    PPoint at(anchorX, anchorY);
    // Without a window no layer takes over the panel, so it is deleted here.
    if (window == nullptr)
    {
        delete panel;
        return;
    }
    if (window->LockWindow())
    {
        panel->CalculateGroupLimits();
        panel->RecalculateLayout(panel->PreferredWidth(), panel->PreferredHeight());
        const float width = panel->PreferredWidth();
        const float height = panel->PreferredHeight();
        const PRect bounds = window->GetBounds();
        float x = anchorX - std::floor(width / 2);
        // With the anchor at 900, a panel 240 wide and a window 1000 wide, x is 780 and the right
        // edge 1020, so x moves back to 760.
        if (x + width > bounds.Width()) x = bounds.Width() - width;
        const float y = std::clamp(anchorY, 0.0f, std::max(bounds.Height() - height, 0.0f));
        // y is the panel's lower edge: an anchor at 300 and a height of 90 put the top at 210,
        // leaving the chord's box uncovered.
        at = PPoint(x, y - height);
        panel->SetFrame(PRect(at.x, at.y, at.x + width, at.y + height));
        panel->RecalculateLayout(width, height);
        window->UnlockWindow();
    }
    // The id is kept so that the next opening can close this layer; 0 stands for no open panel.
    tools.topLayer = window->AddLayer(panel, at, 1, kTopLayerFlags, 0, true);
    tools.topSlot = slot;
    window->RedrawAll();
}
