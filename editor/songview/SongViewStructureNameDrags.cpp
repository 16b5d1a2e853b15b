// The line-by-line view's name buttons as drag handles: a part or line dragged by its button and dropped on
// another button moves there with its content, as one undo step.
#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr uint32_t kNameDragPart = FourCC("part");
constexpr uint32_t kNameDragLine = FourCC("line");
// The window background's colour token.
constexpr uint32_t kWindowBackground = 0xF00000;
constexpr const char* kNameDropBusyText = "The composition is busy: nothing was moved.";

// Each hint is shown once per run of the program.
std::atomic<bool> gPartDragHintShown{false};
std::atomic<bool> gLineDragHintShown{false};

// The fragment a header drag carries, when it belongs to this song's tree (a drag from another editor's
// song, or of a node removed meanwhile, carries nothing usable).
SongFragment* DraggedNode(const PMessage* message, const char* name, Song* song)
{
    void* pointer = nullptr;
    if (message == nullptr || message->FindPointer(name, &pointer) != 0 || pointer == nullptr) return nullptr;
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    auto* node = static_cast<SongFragment*>(pointer);
    return root != nullptr && root->FindInTree(node) != nullptr ? node : nullptr;
}

// A drop that would leave the order as it is: onto itself or onto the sibling right after it.
bool LeavesOrderAsItIs(const SongFragment* dragged, const SongFragment* target)
{
    if (dragged == target) return true;
    const SongFragment* parent = dragged->parent;
    if (parent == nullptr || parent != target->parent) return false;
    return parent->IndexOfChild(target) == parent->IndexOfChild(dragged) + 1;
}
} // namespace

void SongStructureView::StartStructureNameDrag(SongFragment* fragment, UIButton* button, PPoint where)
{
    if (fragment == nullptr || button == nullptr || fView.song == nullptr) return;
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    const bool part = fragment->level == 1;
    std::atomic<bool>& hint = part ? gPartDragHintShown : gLineDragHintShown;
    if (!hint.exchange(true))
        window->ShowFeedbackMessage(0xaf0000, 0, 0,
                                    part ? "Drop the part on another part to rearrange parts"
                                         : "Drop the line on another line to rearrange lines",
                                    0, 0, nullptr, 0, 0, true);

    PDrawSurface image;
    const bool drawn = DrawStructureNameDragImage(fragment, button, &image);
    // A part's picture is its whole header row: the pointer holds it where it pressed the row.
    const PRect frame =
        part && button->Parent() != nullptr ? button->Parent()->GetFrame() : button->GetFrame();
    const float width = drawn ? static_cast<float>(image.Width()) : 0;
    const PPoint hot(std::clamp(where.x - frame.left, 0.0f, width), 2);

    PMessage message(part ? kNameDragPart : kNameDragLine);
    message.AddPointer(part ? "part" : "line", fragment);
    window->RunDrag(&message, drawn ? &image : nullptr, hot, nullptr, nullptr);
}

bool SongStructureView::DrawStructureNameDragImage(SongFragment* fragment, UIButton* button,
                                                   PDrawSurface* image) const
{
    if (fragment == nullptr || button == nullptr || image == nullptr) return false;
    UIElement* header = fragment->level == 1 ? button->Parent() : nullptr;
    UIElementWindow* window = button->Window();
    if (header != nullptr && window != nullptr && window->GetRootElement() != nullptr)
    {
        // The part's header row as the window shows it: everything drawn inside the row's rectangle, on the
        // window's background.
        const PRect row = header->GetFrame();
        const float width = std::ceil(std::max(row.Width(), 1.0f));
        const float height = std::ceil(std::max(row.Height(), 1.0f));
        const PRect bounds(row.left, row.top, row.left + width, row.top + height);
        if (!image->Reset(bounds)) return false;
        image->FillRect(image->Bounds(), pixel_mode::Copy,
                        UIColorManager::Get()->GetColor(kWindowBackground));
        UIWindowBase::DrawDetached(window->GetRootElement(), bounds, image);
        return true;
    }

    // A line's picture: a button of the line's name and colour at its own size, not the full-width row
    // button.
    UIButton shown(fragment->GetName().String(), std::function<void(UIButton*)>{});
    shown.SetRounded(fragment->colour, -1, true);
    shown.SetFillTokens(fragment->colour, fragment->colour, fragment->colour);
    shown.CalculateLimits();
    const float width = std::ceil(std::max(shown.PreferredWidth(), 16.0f));
    const float height = std::ceil(std::max(shown.PreferredHeight(), 8.0f));
    shown.SetFrame(PRect(0, 0, width, height));
    if (!image->Reset(PRect(0, 0, width, height))) return false;
    image->FillRect(image->Bounds(), pixel_mode::Copy, 0);
    shown.Draw(image);
    return true;
}

bool SongStructureView::DropOnStructureName(SongFragment* target, const PMessage* message)
{
    if (target == nullptr || fView.song == nullptr || message == nullptr) return false;
    auto refuse = [this](const char* text)
    {
        last_structure_refusal = text;
        fView.last_feedback = text;
        if (auto* host = dynamic_cast<UIWindowBase*>(fView.Window()))
            UIWindowBase::ShowErrorFeedback(host, text);
        return false;
    };
    SongFragment* part = target->level == 1 ? DraggedNode(message, "part", fView.song) : nullptr;
    SongFragment* line = part == nullptr ? DraggedNode(message, "line", fView.song) : nullptr;
    if (target->level == 1 && part == nullptr && line == nullptr)
        return refuse("Only parts or lines can be dropped here");
    if (target->level == 2 && line == nullptr) return refuse("Only lines can be dropped here");
    if (target->level != 1 && target->level != 2) return false;
    SongFragment* dragged = part != nullptr ? part : line;
    if (dragged->level != (part != nullptr ? 1 : 2)) return false;

    // A line dropped on a part becomes its first line.
    SongFragment* before = target;
    if (target->level == 1 && line != nullptr)
    {
        if (target->CountChildren() == 0) return false;
        before = target->ChildAt(0);
    }
    if (LeavesOrderAsItIs(dragged, before)) return false;

    if (fView.editor != nullptr && fView.editor->IsSongPlaying()) fView.editor->StopPlayback(false, false);
    SongFragment* emptied = nullptr;
    TList<SongFragment*> detached;
    {
        if (!fView.BeginStructureEdit())
        {
            // The refusal was said already; the view keeps its own account of it.
            last_structure_refusal = kNameDropBusyText;
            fView.last_feedback = kNameDropBusyText;
            return false;
        }
        SongFragment* oldParent = dragged->parent;
        const bool moved = SongFragment_MoveBefore(dragged, before);
        // A part whose last line left is gone with it: a part without lines has no time to stand for.
        if (moved && line != nullptr && oldParent != nullptr && oldParent->CountChildren() == 0)
        {
            emptied = oldParent;
            emptied->DetachInto(detached);
            fView.song->SetStructureChanged(false);
            fView.song->currentFragment = nullptr;
            fView.song->UpdateStructure();
        }
        fView.EndStructureEdit();
        if (!moved) return refuse(kNameDropBusyText);
    }
    RegenerateSongView();
    fView.BroadcastChange("SongStructureChanged", nullptr);
    fView.RecordUndo(part != nullptr ? "Parts rearranged" : "Lines rearranged");
    // Freed last: the rows just rebuilt and the broadcast no longer point at it.
    for (SongFragment* gone : detached)
        delete gone;
    return true;
}
