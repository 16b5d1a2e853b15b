/*
 * Builds the set-up panel, shows it as a modal layer of the editor window, and rebuilds the song's
 * structure from the values chosen there. The controls are bound to the inspector's own fields,
 * and the rebuild reads those fields, never the controls. The button only posts the rebuild, which
 * then takes the window lock first and the song lock inside it. The song is released before the
 * change is broadcast, the window after the panel's layer is gone. fSetupLayer ties the steps
 * together: it holds the id of the open panel, or 0.
 */
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cstdio>

namespace
{
constexpr uint32_t kSetupTextToken = 0xFF0000;
}

// Returns true as well when the panel is already open, without making a second one. The stored id
// is checked against the window, because a nonzero id alone does not prove that the layer still
// exists.
bool UIStructureInspector::SetupStructure()
{
    UIWindowBase* window = EditorWindow();
    if (window == nullptr) return false;
    if (fSetupLayer != 0 && window->HasLayer(fSetupLayer)) return true;
    UIElement* panel = PrepareSetupStructureElement();
    fSetupLayer = window->OpenStandardModalLayer2(panel, "Set up structure", ModalButtons{}, 0, nullptr);
    if (fSetupLayer == 0) return false;
    window->SetHandlerById(fSetupLayer, [this](uint32_t) { fSetupLayer = 0; });
    return true;
}

UIElement* UIStructureInspector::PrepareSetupStructureElement()
{
    auto* panel = new UIElement(VERTICAL, "set up structure", 0, 0);
    auto* body = new UIElement(VERTICAL, "set up fields", 0, 0);
    const float margin = PFontManager::ScaleSize(1);
    body->SetMargins(margin, margin, margin, margin);

    Song* song = CurrentSong();
    const SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    // This text stays when there is no song or the root has no valid signature.
    char signature[48] = "Using current signature: -/-";
    if (root != nullptr && root->signature.IsValid())
        std::snprintf(signature, sizeof signature, "Using current signature: %d/%d",
                      root->signature.numerator, root->signature.denominator);
    body->AddChild(new UIString(signature, kSetupTextToken, 0, 0, 1));

    auto none = [](UIElement*) {};
    fSetupControls[0] = CreateUIElementFor(
        introBars, "Intro bars:<AUTO>[%d  bar]{0, 32, 1, 1}(MODERN,ADDS)('Intro bars (optional)')", none);
    fSetupControls[1] = CreateUIElementFor(
        barsPerLine,
        "Bars/line:<AUTO>[%d  bar]{1, 128, 1, 1}(MODERN,ADDS)('Set how many bars should be in a line')",
        none);
    fSetupControls[2] = CreateUIElementFor(
        linesPerPart,
        "Lines/part:<AUTO>[%d  line]{1, 32, 1, 1}(MODERN,ADDS)('Set how many lines should be in a part')",
        none);
    for (UIElement* control : fSetupControls)
        if (control != nullptr)
        {
            // The three counts can be edited only while the single-line choice is off. It is
            // applied here too, because useOneLongLine is a field of the inspector and may already
            // be set when the panel is built.
            control->SetEnabled(useOneLongLine == 0);
            body->AddChild(control);
        }
    UIElement* single = CreateUIElementFor(
        useOneLongLine, "[X] Make a single line  ('Create a single part with a single long line')",
        [this](UIElement*)
        {
            for (UIElement* control : fSetupControls)
                if (control != nullptr) control->SetEnabled(useOneLongLine == 0);
        });
    if (single != nullptr) body->AddChild(single);

    auto* row = new UIElement(HORIZONTAL, "set up buttons", 0, 0);
    // Takes the spare width of the row, so that the button added after it sits at the far end.
    row->AddChild(new UIElement(PRect{0, 0, 1, 1}, "stretch", 0, 1, 64000, 1, 1, 1, 0));
    // The rebuild closes the panel that holds the button: it runs once the window has finished with the
    // click, never inside it.
    UIElement* rebuild =
        CreateUIElementFor("[Rebuild structure]('Existing tracks, phrases, chords are not affected.')",
                           [this](UIElement*)
                           {
                               if (UIWindowBase* window = EditorWindow())
                                   window->PostLambda(
                                       [this](PMessage*, void*)
                                       {
                                           RebuildFromSetup(nullptr);
                                           return true;
                                       });
                           });
    if (rebuild != nullptr)
    {
        rebuild->SetName("Rebuild structure");
        row->AddChild(rebuild);
    }
    panel->AddChildren(body, row);
    return panel;
}

// Returns false, with the structure unchanged, when either lock is refused. button may be null, as
// in the posted call; the panel is then found through fSetupLayer.
bool UIStructureInspector::RebuildFromSetup(UIElement* button)
{
    UIWindowBase* window = EditorWindow();
    // A busy window keeps the panel open and changes nothing.
    if (window == nullptr || !window->TryLockWindow()) return false;
    Song* song = LockSong();
    if (song == nullptr)
    {
        // Nothing was rebuilt: the panel stays, and says so instead of closing as if it had.
        window->UnlockWindow();
        return false;
    }
    song->RebuildStructure(introBars, barsPerLine, linesPerPart, useOneLongLine);
    SongFragment* root = song->GetRootFragment();
    // Numbers and colours are set on the new tree while the song is still locked, so whoever waits
    // for the lock finds them complete.
    RenumberFragments(root);
    SetUpColours(root);
    song->InvalidateAll();
    song->UpdateStructure();
    UnlockSong(song);
    // May point at a fragment of the old tree, so it is cleared before the broadcast makes anyone
    // look at the inspector again.
    fInspected = nullptr;
    BroadcastStructure(nullptr, true);
    Record("Structure rebuilt");
    UIElement* top = button != nullptr ? button->TopAncestor() : nullptr;
    if (top == nullptr && fSetupLayer != 0)
        if (UIWindowBase::layer_info* open = window->FindLayer(fSetupLayer)) top = open->element;
    // The loop ends after one removal, since removing a layer shifts the indexes it walks. With no
    // panel found, top is null and the loop does not run.
    for (int i = window->CountLayers() - 1; i >= 0 && top != nullptr; --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i); layer != nullptr && layer->element == top)
        {
            window->RemoveLayer(layer, true, true);
            break;
        }
    if (fSetupLayer != 0 && !window->HasLayer(fSetupLayer)) fSetupLayer = 0;
    window->UnlockWindow();
    // Done after the window is unlocked. The flag is cleared before the diagram opens, so one
    // request opens it once.
    if (fReopenDiagram && fStructureButton != nullptr)
    {
        fReopenDiagram = false;
        OpenStructureDiagram();
    }
    return true;
}
