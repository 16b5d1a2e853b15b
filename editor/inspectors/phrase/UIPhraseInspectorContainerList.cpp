// The phrase container's list of possible phrases on the Generator page: the phrases its arrangements take
// their letters from, added from the phrase browser's selection, removed and reordered. The list is used by
// the next regeneration; editing it regenerates nothing.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/browsers/LibraryBrowser.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "generate/generators/PhraseDB.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/DatabaseUI.h"

#include <cstring>
#include <memory>
#include <utility>

namespace
{
constexpr uint32_t kContainerCaption = 0xFF0000;
constexpr uint32_t kArrowColour = 0xFF808080;
constexpr uint32_t kArrowOnToken = 0xC20000;
constexpr uint32_t kArrowDisabledToken = 0xB20000;

// The controls the list's commands enable and disable; they live as long as the list's group.
struct container_list_controls
{
    // All four pointers are filled in while the group is being built, and UpdateContainerButtons
    // follows them without a null check, so it may run only once the list and the three buttons
    // exist.
    UIList* list = nullptr;
    UIButton* remove = nullptr;
    UIButton* up = nullptr;
    UIButton* down = nullptr;
};

// Rebuilds the rows from phrase_defs, which stays the one source of truth. A companion that yields
// no definition gets no row, so a row's index can differ from its position in the vector.
void RefillContainerList(UIList* list, PhraseController& controller)
{
    list->RemoveAllItems();
    for (const auto& companion : controller.phrase_defs)
        if (PhraseDef* def = PhraseDefOf(companion.get()))
        {
            // Integer division drops a partial beat: a length of 1024 shows as 4 beats, 1000 as 3.
            UIListItem* row = list->AddString(
                PString::Format("%s (%d beats)", def->name.String(), def->length / 256).String(), nullptr);
            // The row borrows the definition's pointer as its identity; IndexOfPhrase later
            // compares it to find the entry again.
            row->data = def;
        }
}

// Maps a row's data back to a position in phrase_defs by pointer comparison. The first match wins,
// and -1 means no entry has that definition, so callers check before indexing.
int32_t IndexOfPhrase(const PhraseController& controller, const void* def)
{
    for (size_t i = 0; i < controller.phrase_defs.size(); ++i)
        if (PhraseDefOf(controller.phrase_defs[i].get()) == def) return static_cast<int32_t>(i);
    return -1;
}

// Derives the button states from the first selected row; a negative index means no selection and
// disables all three. With three rows, selecting row 0 enables Remove and Down, while selecting
// row 2 enables Remove and Up.
void UpdateContainerButtons(const container_list_controls& controls)
{
    UIList* list = controls.list;
    const int first = list->SelectedIndex(0);
    controls.remove->SetEnabled(first >= 0);
    controls.up->SetEnabled(first > 0);
    controls.down->SetEnabled(first >= 0 && first < list->CountItems() - 1);
}

UIButton* ContainerArrow(const char* label, uint32_t icon, const char* help,
                         std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(icon, icon, true, help, 0, 1.0f, kArrowColour, kArrowOnToken);
    button->SetFillTokens(button->FillToken(), kArrowOnToken, kArrowDisabledToken);
    // Nothing is selected when the arrow is created; UpdateContainerButtons enables it later.
    button->SetEnabled(false);
    return button;
}
} // namespace

// Builds the group and returns null when there is no controller, so the caller must allow for
// that. The callbacks share the controls through a shared_ptr, which outlives this call, but hold
// the controller as a raw pointer, so it must outlive the group's callbacks.
UIElement* UIPhraseInspector::ContainerPhraseList(PhraseController* controller)
{
    if (controller == nullptr) return nullptr;
    auto controls = std::make_shared<container_list_controls>();
    auto* group = new UIElement(VERTICAL, "container_phrases", 0, 0);
    group->SetSpacing(4);
    group->AddChild(new UIString("Possible phrases:", kContainerCaption, 0, 0, 0));
    auto* list = new UIList(0);
    controls->list = list;
    // Minimum and maximum height are the same, six text lines, so longer lists scroll instead of
    // growing the page.
    const float height = 6 * PFontManager::Get()->GetFontHeight();
    auto* scroller = new UIScrollGroup(0, "modscroller", 0, 1, list);
    scroller->SetSizeLimits(210, 2100, height, height, 0, -1);
    group->AddChild(scroller);

    auto* buttons = new UIElement(HORIZONTAL, "container_commands", 0, 0);
    auto* add = new UIButton("Add selection",
                             [this, controller, controls](UIButton*)
                             {
                                 // The vector changes first, then the rows are rebuilt from it,
                                 // then the buttons follow the new rows.
                                 AddBrowserSelectionToContainer(*controller);
                                 RefillContainerList(controls->list, *controller);
                                 UpdateContainerButtons(*controls);
                             });
    add->SetSizeLimits(10, 300, -1, -1, NO_RESIZE, -1);
    add->SetHelpText("Add selected phrase from the library\nto the list of possible phrases.");
    buttons->AddChild(add);
    auto* remove =
        new UIButton("Remove",
                     [this, controller, controls](UIButton* self)
                     {
                         for (UIListItem* row : controls->list->GetSelectedItems())
                         {
                             // Checked before each removal, so one phrase survives even if every
                             // row is selected: with three selected, two go and the third brings
                             // up the message.
                             if (controller->phrase_defs.size() < 2)
                             {
                                 ErrorFeedback("Please leave at least one phrase in the list");
                                 break;
                             }
                             // Looked up afresh for each row, because every erase shifts the
                             // entries behind it.
                             const int32_t index = IndexOfPhrase(*controller, row->GetData());
                             if (index >= 0)
                                 controller->phrase_defs.erase(controller->phrase_defs.begin() + index);
                         }
                         RefillContainerList(controls->list, *controller);
                         UpdateContainerButtons(*controls);
                         self->SetEnabled(false);
                     });
    remove->SetSizeLimits(10, 300, -1, -1, NO_RESIZE, -1);
    remove->SetHelpText("Remove phrase from the list of possible phrases.");
    remove->SetEnabled(false);
    controls->remove = remove;
    buttons->AddChild(remove);
    buttons->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 64000, 1, 1, 1, 0));
    // Shared by both arrows: -1 moves the first selected row up, 1 moves it down. A move past
    // either end does nothing.
    const auto move = [controller, controls](int direction)
    {
        UIList* rows = controls->list;
        const int first = rows->SelectedIndex(0);
        const int other = first + direction;
        if (first < 0 || other < 0 || other >= rows->CountItems()) return;
        // Row indices can't index the vector directly. If phrase_defs holds A, an entry without a
        // definition, then B, the rows are A and B; moving B up swaps entries 2 and 0.
        const int32_t a = IndexOfPhrase(*controller, rows->ItemAt(first)->GetData());
        const int32_t b = IndexOfPhrase(*controller, rows->ItemAt(other)->GetData());
        if (a < 0 || b < 0) return;
        std::swap(controller->phrase_defs[static_cast<size_t>(a)],
                  controller->phrase_defs[static_cast<size_t>(b)]);
        // The row is moved to match the swap without a refill, and the buttons are refreshed
        // because it may now be at an end of the list.
        rows->MoveItem(rows->ItemAt(first), other);
        UpdateContainerButtons(*controls);
    };
    controls->up =
        ContainerArrow("Up", FourCC("up!!"), "Move up selected phrase.", [move](UIButton*) { move(-1); });
    controls->down =
        ContainerArrow("Down", FourCC("down"), "Move down selected phrase.", [move](UIButton*) { move(1); });
    buttons->AddChild(controls->up);
    buttons->AddChild(controls->down);
    group->AddChild(buttons);

    RefillContainerList(list, *controller);
    // The list's own selection changes enable the buttons; the list goes before the subscription's owner.
    list->Subscribe(group, list_mask::kSelected,
                    [controls](Publisher*, uint32_t bits, void*, int32_t)
                    {
                        if ((bits & list_mask::kSelected) != 0) UpdateContainerButtons(*controls);
                    });
    return group;
}

// Finds the phrase browser by name in this inspector's tree and appends its selected phrases. With
// no browser, list model or phrase library it returns without changing the controller.
void UIPhraseInspector::AddBrowserSelectionToContainer(PhraseController& controller)
{
    Context* root = GetRoot();
    Context* found = nullptr;
    if (root == nullptr) return;
    // The root is compared by itself before its descendants are searched.
    if (std::strcmp(root->Name(), "UIPhraseDB") == 0)
        found = root;
    else if (!root->FindDescendant("UIPhraseDB", &found))
        return;
    auto* browser = dynamic_cast<LibraryBrowser*>(found);
    DatabaseUI* model = browser != nullptr ? browser->ListModel() : nullptr;
    auto* library = browser != nullptr ? dynamic_cast<PhraseDB*>(browser->Library()) : nullptr;
    if (model == nullptr || library == nullptr) return;
    // Walks the selection by ordinal until GetSelectedRecord returns null.
    for (int32_t n = 0; DatabaseRecord* record = model->GetSelectedRecord(n); ++n)
    {
        PhraseDef* def = library->GetPhraseDef(record);
        if (def == nullptr) continue;
        if (def->name == "Phrase Container")
        {
            ErrorFeedback("Phrase Container cannot be added here");
            // Ends the whole addition, not just this record, and keeps what was already appended:
            // selecting A, Phrase Container, B adds only A.
            return;
        }
        // The controller owns the new companion. Existing entries aren't compared, so adding a
        // phrase again appends another entry.
        controller.phrase_defs.push_back(std::make_unique<PhraseDefCompanion>(*def));
    }
}
