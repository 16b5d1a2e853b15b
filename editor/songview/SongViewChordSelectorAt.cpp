// The Chord Selector opened on one chord cell of the master track, below the cell.
#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

// The address is only compared, never dereferenced, so a pointer to a cell that no longer exists
// simply gives null. The result points into the view's own phrases and should not be kept once
// they are rebuilt.
const segmentphrase* MasterTrackChordTools::FindChordCell(const void* address)
{
    if (address == nullptr) return nullptr;
    for (const segmentinfo& band : fView.segments)
    {
        if (band.kind != segment_kind::SEG_MASTER_TRACK || !band.phrases) continue;
        for (const segmentphrase& cell : *band.phrases)
            if (static_cast<const void*>(&cell) == address) return &cell;
    }
    return nullptr;
}

// On false, neither the request nor chord_selector_target has been touched.
bool MasterTrackChordTools::PrepareChordSelectorRequest(const segmentphrase* segment, PMessage* request)
{
    if (segment == nullptr || segment->fragment == nullptr || request == nullptr) return false;
    const PRect frame = fView.GetFrame();
    const PPoint scroll = fView.RoundedScroll();
    // A cell at x 400 in a view at 10, scrolled by 150, gives 400 + 10 - 150 + 1 = 261.
    const PPoint below{static_cast<float>(segment->x) + frame.left - scroll.x + 1,
                       static_cast<float>(segment->y) + frame.top + static_cast<float>(segment->height) + 1};
    // The Chord Selector is a window of its own: it is placed on the screen.
    PPoint screen = below;
    // For any other kind of window the point stays in window coordinates.
    if (auto* window = dynamic_cast<UIKitWindow*>(fView.Window())) window->WindowToScreen(&screen, below);
    chord_selector_target = segment->fragment;
    request->what = FourCC("PAL!");
    request->AddPointer("fragment", segment->fragment);
    request->AddPoint("position", screen);
    return true;
}

// Does nothing for a null cell or one without a fragment.
void MasterTrackChordTools::OpenChordSelectorAt(const segmentphrase* segment)
{
    PMessage open(FourCC("PAL!"));
    if (!PrepareChordSelectorRequest(segment, &open)) return;
    if (fView.editor != nullptr && fView.editor->GetWindow() != nullptr)
        fView.editor->GetWindow()->PostMessage(&open);
}
