#include "editor/EditorDropCommands.h"

#include "editor/DragSources.h"
#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIWindowBase.h"

namespace
{

// The context of the element under the point takes the drop when its handler says so.
bool OfferToElement(TESKEditor& editor, PMessage& message, PPoint point)
{
    UIWindowBase* window = editor.GetWindow();
    UIElement* element = window != nullptr ? window->FindElement(point, UISearchKind::Any, 0) : nullptr;
    Context* context = element != nullptr ? element->GetContext() : nullptr;
    return context != nullptr && context->MessageReceived(&message);
}

// The copy a phrase drag handed over stays waiting when the drop found no taker: it goes with the drop.
void ForgetDraggedPhrase(const PMessage& message)
{
    int32_t ticket = 0;
    if (message.GetBool("delete_phrase") && message.FindInt32("phrase", &ticket) == 0)
        DraggedPhrases().Take(ticket);
}

// A progression the song view shows where it would land lands there, whatever element the drop point is
// over.
bool DropIntoPreview(TESKEditor& editor, PMessage& message)
{
    if (message.what != FourCC("DRpr")) return false;
    UIWindowBase* window = editor.GetWindow();
    if (window != nullptr && !window->LockWindow()) return false;
    const bool taken = editor.PageHooks().DropIntoSongViewPreview(&message);
    if (window != nullptr) window->UnlockWindow();
    return taken;
}

void Drop(TESKEditor& editor, PMessage& message, bool offer)
{
    if (DropIntoPreview(editor, message)) return;
    PPoint point;
    if (message.FindPoint("drop_point", &point) == 0)
    {
        // The drop runs on the window's looper and changes the elements and the song that the main thread
        // draws: with the window locked, as the window's own drops. A window being taken down refuses it,
        // and then nobody takes the drop.
        UIWindowBase* window = editor.GetWindow();
        if (window == nullptr || window->LockWindow())
        {
            if (!(offer && OfferToElement(editor, message, point)))
                editor.PageHooks().DropOnSongView(&message, point);
            if (window != nullptr) window->UnlockWindow();
        }
    }
    if (message.what == FourCC("DRph")) ForgetDraggedPhrase(message);
}

} // namespace

void AddDropCommands(EditorCommandTable& table)
{
    for (const uint32_t code : {FourCC("DRch"), FourCC("DRin"), FourCC("DRsc"), FourCC("DRpr"),
                                FourCC("DRph"), FourCC("DRmo"), FourCC("DRtt")})
        table.Add(code, [](TESKEditor& editor, PMessage& message) { Drop(editor, message, true); });
    table.Add(FourCC("DRcv"), [](TESKEditor& editor, PMessage& message) { Drop(editor, message, false); });
}
