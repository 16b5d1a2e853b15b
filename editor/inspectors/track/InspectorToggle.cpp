/*
 * Closes whichever of seven known inspectors are open, or reopens the set closed last. Each press
 * looks the inspectors up afresh into fixed slots, and just the slot flags survive between
 * presses. The command handler owns the toggle that keeps those flags.
 */
#include "editor/inspectors/track/InspectorToggle.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PPoint.h"

#include <memory>

namespace
{
// Where a remembered inspector opens when it has no stored place yet.
constexpr float kShowAt = 100;

UIInspector* InspectorNamed(Context* parent, const char* name)
{
    // A missing child and a child of another type both end as null, so callers need one test.
    return parent != nullptr ? dynamic_cast<UIInspector*>(parent->FindChild(name)) : nullptr;
}
} // namespace

std::array<UIInspector*, InspectorToggle::kSlots> InspectorToggle::Find(TESKEditor& editor)
{
    std::array<UIInspector*, kSlots> found{};
    Context* bus = editor.GetBusContext();
    // Without a bus all slots stay null, even the note inspector's, which is found without it.
    if (bus == nullptr) return found;
    found[0] = InspectorNamed(bus, "MasterTrack");
    found[1] = InspectorNamed(bus, kTrackInspectorName);
    found[2] = InspectorNamed(bus, "Phrase");
    found[3] = InspectorNamed(bus, "Timeline");
    // The page's note inspector is a child of the page, found by the page's name.
    ContextRef page = Context::FindByName("phraseeditor");
    found[4] = InspectorNamed(page.Get(), "Note");
    if (auto* songEditor = dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")))
        if (SongView* view = songEditor->GetSongView())
            found[5] = dynamic_cast<UIInspector*>(view->note_inspector);
    found[6] = InspectorNamed(bus, "IdeaPhraseGen");
    return found;
}

void InspectorToggle::Toggle(TESKEditor& editor)
{
    const std::array<UIInspector*, kSlots> inspectors = Find(editor);
    // Settled over all slots before anything closes: one open inspector is enough to make this
    // press a closing one.
    bool anyOpen = false;
    for (UIInspector* inspector : inspectors)
        if (inspector != nullptr && inspector->displayer.IsOpen()) anyOpen = true;
    if (anyOpen)
    {
        // The new set replaces the old one. With slots 0 and 2 remembered and just slot 3 open,
        // slot 3 alone is remembered afterwards.
        fRemembered.fill(false);
        for (int slot = 0; slot < kSlots; ++slot)
        {
            UIInspector* inspector = inspectors[static_cast<size_t>(slot)];
            if (inspector == nullptr || !inspector->displayer.IsOpen()) continue;
            inspector->displayer.Close();
            fRemembered[static_cast<size_t>(slot)] = true;
        }
        return;
    }
    UIWindowBase* window = editor.GetWindow();
    // The remembered set is untouched here, so a later press with a window can still show it.
    if (window == nullptr) return;
    for (int slot = 0; slot < kSlots; ++slot)
        if (UIInspector* inspector = inspectors[static_cast<size_t>(slot)];
            inspector != nullptr && fRemembered[static_cast<size_t>(slot)])
            inspector->displayer.Go(window, PPoint(kShowAt, kShowAt), UILayerDisplayer::kStoredPosition);
}

void RegisterInspectorToggle(TESKEditor& editor)
{
    // The handler's copy of the shared pointer keeps the flags alive from press to press.
    auto toggle = std::make_shared<InspectorToggle>();
    editor.MutableCommandTable().Add(FourCC("CABI"),
                                     [toggle](TESKEditor& owner, PMessage&) { toggle->Toggle(owner); });
}
