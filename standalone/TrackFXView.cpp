#include "standalone/TrackFXView.h"

#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "standalone/FXMenu.h"
#include "standalone/hosting/HostedInstruments.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextListItems.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace
{
constexpr uint32_t kHeaderToken = 0xFF0000;
constexpr uint32_t kButtonToken = 0xA30000;
constexpr float kFXListMinimumWidth = 260;
constexpr float kFXListMinimumHeight = 320;
constexpr float kFXLargest = 64000;

// The effect library's file name: what follows the last '/' or '\'.
std::string FXLeafName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

UIButton* NewFXTextButton(const char* label, uint32_t what, const char* help)
{
    auto* button = new UIButton(label, what, nullptr);
    button->SetName(label);
    button->SetHelpText(help);
    return button;
}

UIButton* NewFXHeaderButton(const char* name, uint32_t icon, const char* tooltip)
{
    auto* button = new UIButton(name, icon, nullptr);
    button->SetName(name);
    const float height = 0.75f * PFontManager::Get()->GetFontHeight();
    button->SetupAsIconButton(icon, icon, true, tooltip, static_cast<int>(std::lround(height)), 0.8f,
                              kButtonToken, kButtonToken);
    return button;
}

// Rows carry their effect's id, not a pointer into the chain: a row left standing while the window's lock
// was refused must not point at an entry that is gone.
int32_t FXEffectOf(const UIListItem* row)
{
    return row != nullptr ? static_cast<int32_t>(reinterpret_cast<intptr_t>(row->GetData())) : 0;
}

// Holds the window's lock while it lives, when it could be taken (a view in no window needs none).
class FXWindowLock
{
public:
    explicit FXWindowLock(UIElementWindow* window)
        : fWindow(window), fHeld(window == nullptr || window->LockWindow())
    {
    }
    ~FXWindowLock()
    {
        if (fWindow != nullptr && fHeld) fWindow->UnlockWindow();
    }
    FXWindowLock(const FXWindowLock&) = delete;
    FXWindowLock& operator=(const FXWindowLock&) = delete;
    explicit operator bool() const { return fHeld; }

private:
    UIElementWindow* fWindow;
    bool fHeld;
};
} // namespace

TrackFXView::TrackFXView(Hooks hooks) : UIElement(VERTICAL, kName, 0, 0), fHooks(std::move(hooks))
{
    SetSpacing(4);

    // 1. The header: the label and the two list buttons.
    auto* header = new UIElement(HORIZONTAL, nullptr, 0, 0);
    header->SetSpacing(4);
    fHeader = new UIString("Instrument effects:", nullptr, kHeaderToken, false);
    header->AddChild(fHeader);
    header->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, kFXLargest, 1, 1, 1, 0));
    fCollapse = NewFXHeaderButton("collapse_all_button_", kCollapseAll, "Collapse All");
    fCollapse->SetClickHandler([this](UIButton*) { fList->CollapseAll(); });
    fExpand = NewFXHeaderButton("expand_all_button_", kExpandAll, "Expand All");
    fExpand->SetClickHandler([this](UIButton*) { fList->ExpandAll(); });
    header->AddChild(fCollapse);
    header->AddChild(fExpand);
    AddChild(header);

    // 2. The effect list.
    fList = new UIList(UIL_SINGLE_SELECTION | UIL_REPORT_DESELECTION | UIL_CLICK_EMPTY_DESELECTS,
                       &TrackFXView::ListNotified);
    fList->SetSizeLimits(kFXListMinimumWidth, kFXLargest, kFXListMinimumHeight, kFXLargest, 1, 1);
    fList->SetHelpText("Add audio effect plug-ins to the list.");
    fScroller = new UIScrollGroup(0, kScrollerName, 0, 2, fList);
    fScroller->SetSizeLimits(kFXListMinimumWidth, kFXLargest, kFXListMinimumHeight, kFXLargest, 1, 1);
    AddChild(fScroller);

    // 3. The buttons.
    auto* actions = new UIElement(HORIZONTAL, nullptr, 0, 0);
    actions->SetSpacing(4);
    fAdd = NewFXTextButton("Add...", kAdd, "Select an effect to add to the track instrument. ");
    fAdd->SetSizeLimits(10, 300, 13, 50, 0, 0);
    fAdd->SetClickHandler(
        [this](UIButton* button)
        {
            std::unique_ptr<UIPopUp> menu(BuildAddMenu());
            UIElementWindow* window = Window();
            if (window == nullptr) return;
            const PRect frame = button->GetFrame();
            UIMenuItem* chosen = menu->Go(PPoint(frame.left, frame.bottom), window, button);
            if (chosen == nullptr || chosen->Message() == nullptr) return;
            if (const char* path = chosen->Message()->GetString("path")) AddEffect(path);
        });
    fRemove = NewFXTextButton("Remove", kRemove, "Remove selected effect.");
    fRemove->SetClickHandler([this](UIButton*) { RemoveSelected(); });
    fRemove->SetEnabled(false);
    fRemoveAll = NewFXTextButton("Remove All", kRemoveAll, "Remove all effects for this instrument.");
    fRemoveAll->SetClickHandler([this](UIButton*) { RemoveAll(); });
    fUp = NewFXTextButton("Up", kUp, "Move up selected effect.");
    fUp->SetClickHandler([this](UIButton*) { MoveSelectedUp(); });
    fUp->SetEnabled(false);
    fDown = NewFXTextButton("Down", kDown, "Move down selected effect.");
    fDown->SetClickHandler([this](UIButton*) { MoveSelectedDown(); });
    fDown->SetEnabled(false);
    actions->AddChild(fAdd);
    actions->AddChild(fRemove);
    actions->AddChild(fRemoveAll);
    actions->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, kFXLargest, 1, 1, 1, 0));
    actions->AddChild(fUp);
    actions->AddChild(fDown);
    AddChild(actions);
}

TrackFXView::~TrackFXView() = default;

void TrackFXView::ShowInstrument(instrument_id instrument, int64_t songKey, const char* instrumentName)
{
    fInstrument = instrument;
    fSongKey = songKey;
    fHeader->SetText(
        PString::Format("Instrument effect for '%s':", instrumentName != nullptr ? instrumentName : "")
            .String());
    UpdateTrackFXView();
}

void TrackFXView::UpdateTrackFXView()
{
    HostedInstruments::Get()->CopyEffectList(fInstrument, &fChain);
    RebuildRows(0);
}

void TrackFXView::RebuildRows(int32_t selectEffect)
{
    const FXWindowLock lock(Window());
    if (!lock) return;
    fList->RemoveAllItems();
    HostedInstruments* instruments = HostedInstruments::Get();
    UIListItem* selected = nullptr;
    for (const FXInformation& entry : fChain)
    {
        const auto effect = static_cast<instrument_id>(entry.id);
        // An entry whose effect is not loaded (a failed load) plays nothing and shows nothing.
        if (effect == 0 || instruments->GetReferenceCount(effect) == 0) continue;
        const int32_t id = entry.id;
        auto* mute =
            new UIButton("", [this, id](UIButton* toggle) { ToggleMute(id, toggle->GetState() != 0); });
        mute->SetBehaviour(UIB_TOGGLE);
        mute->SetupAsIconButton(FourCC("chck"), FourCC("chck"), false, "Click to mute/unmute effect", 0, 1,
                                kButtonToken, kButtonToken);
        mute->SetBehaviour(UIB_TOGGLE);
        mute->SetState(entry.enabled ? 1 : 0);
        auto* edit = new UIButton("Edit", kEdit, nullptr);
        edit->SetName("Edit");
        edit->SetupAsIconButton(kEdit, kEdit, true, "Open effect editor window", 0, 0.9f, kButtonToken,
                                kButtonToken);
        edit->SetClickHandler([this, id](UIButton*) { OpenEditor(id); });
        auto* row = new UIStringCheckBoxItem(FXLeafName(instruments->GetPath(effect)).c_str(), mute);
        row->AddChild(edit);
        edit->CalculateLimits();
        UIElement::ResizeTo(edit, std::max(edit->PreferredWidth(), 1.0f),
                            std::max(edit->PreferredHeight(), 1.0f), false);
        row->sideElement = edit;
        row->data = reinterpret_cast<void*>(static_cast<intptr_t>(entry.id));
        fList->AddItem(row, nullptr);
        if (selectEffect != 0 && entry.id == selectEffect) selected = row;
    }
    if (selected != nullptr) fList->SelectItem(selected, false, false, false);
    fList->RequestRelayout();
    SelectionChanged();
}

void TrackFXView::ListNotified(UIList* list, int, int)
{
    for (UIElement* up = list != nullptr ? list->Parent() : nullptr; up != nullptr; up = up->Parent())
        if (auto* view = dynamic_cast<TrackFXView*>(up))
        {
            view->SelectionChanged();
            return;
        }
}

void TrackFXView::SelectionChanged()
{
    const int entry = SelectedEntry();
    fRemove->SetEnabled(entry >= 0);
    fUp->SetEnabled(entry >= 0 && fList->SelectedIndex(0) > 0);
    fDown->SetEnabled(entry >= 0 && entry + 1 < static_cast<int>(fChain.size()));
}

int TrackFXView::IndexOfEffect(int32_t effect) const
{
    if (effect == 0) return -1;
    for (size_t i = 0; i < fChain.size(); ++i)
        if (fChain[i].id == effect) return static_cast<int>(i);
    return -1;
}

int TrackFXView::SelectedEntry() const
{
    return IndexOfEffect(FXEffectOf(fList->SelectedItem(0)));
}

const FXInformation* TrackFXView::EntryAt(int row) const
{
    const int index =
        row >= 0 && row < fList->CountItems() ? IndexOfEffect(FXEffectOf(fList->ItemAt(row))) : -1;
    return index >= 0 ? &fChain[static_cast<size_t>(index)] : nullptr;
}

UIButton* TrackFXView::MuteToggleAt(int row) const
{
    auto* item = row >= 0 && row < fList->CountItems()
                     ? dynamic_cast<UIStringCheckBoxItem*>(fList->ItemAt(row))
                     : nullptr;
    return item != nullptr ? dynamic_cast<UIButton*>(item->checkElement) : nullptr;
}

UIButton* TrackFXView::EditButtonAt(int row) const
{
    auto* item = row >= 0 && row < fList->CountItems()
                     ? dynamic_cast<UIStringCheckBoxItem*>(fList->ItemAt(row))
                     : nullptr;
    return item != nullptr ? dynamic_cast<UIButton*>(item->sideElement) : nullptr;
}

void TrackFXView::Commit()
{
    auto* list = new TObjectList<FXInformation*>();
    for (const FXInformation& entry : fChain)
        list->AddItem(new FXInformation(entry));
    HostedInstruments::Get()->SetEffectList(fInstrument, list);
}

UIPopUp* TrackFXView::BuildAddMenu()
{
    auto* menu = new UIPopUp();
    BuildFXMenu(menu, false);
    return menu;
}

void TrackFXView::AddEffect(const char* path)
{
    HostedInstruments* instruments = HostedInstruments::Get();
    if (fInstrument == 0 || instruments->GetReferenceCount(fInstrument) == 0) return;
    instrument_id effect = 0;
    {
        const HostedInstruments::ShownLoadProgress shown(*instruments, fHooks.loadFeedback,
                                                         fHooks.loadFeedbackUser);
        effect = instruments->LoadInstance(path, fSongKey, 0);
    }
    // The chain as the instance holds it now (an instance without one gets one), then the new entry.
    instruments->CopyEffectList(fInstrument, &fChain);
    fChain.push_back(FXInformation{static_cast<int32_t>(effect), true});
    Commit();
    RebuildRows(0);
    if (fHooks.structureChanged) fHooks.structureChanged();
}

void TrackFXView::RemoveSelected()
{
    const int index = SelectedEntry();
    if (index < 0) return;
    const auto effect = static_cast<instrument_id>(fChain[static_cast<size_t>(index)].id);
    fChain.erase(fChain.begin() + index);
    // Out of the chain before the instance goes: the render thread never meets a released effect.
    Commit();
    HostedInstruments::Get()->ReleaseInstance(effect);
    RebuildRows(0);
    if (fHooks.structureChanged) fHooks.structureChanged();
    Announce("Effect removed");
}

void TrackFXView::RemoveAll()
{
    const std::vector<FXInformation> gone = std::exchange(fChain, {});
    Commit();
    for (const FXInformation& entry : gone)
        HostedInstruments::Get()->ReleaseInstance(static_cast<instrument_id>(entry.id));
    RebuildRows(0);
    Announce("All effects removed");
}

void TrackFXView::MoveSelectedUp()
{
    const int index = SelectedEntry();
    if (index <= 0) return;
    const FXWindowLock lock(Window());
    if (!lock) return;
    const int32_t effect = fChain[static_cast<size_t>(index)].id;
    std::swap(fChain[static_cast<size_t>(index)], fChain[static_cast<size_t>(index - 1)]);
    Commit();
    if (fHooks.structureChanged) fHooks.structureChanged();
    RebuildRows(effect);
    Announce("Effect moved up");
}

void TrackFXView::MoveSelectedDown()
{
    const int index = SelectedEntry();
    if (index < 0 || index + 1 >= static_cast<int>(fChain.size())) return;
    const FXWindowLock lock(Window());
    if (!lock) return;
    const int32_t effect = fChain[static_cast<size_t>(index)].id;
    std::swap(fChain[static_cast<size_t>(index)], fChain[static_cast<size_t>(index + 1)]);
    Commit();
    if (fHooks.structureChanged) fHooks.structureChanged();
    RebuildRows(effect);
    Announce("Effect moved down");
}

void TrackFXView::ToggleMute(int32_t effect, bool on)
{
    for (FXInformation& entry : fChain)
        if (entry.id == effect) entry.enabled = on;
    Commit();
}

void TrackFXView::OpenEditor(int32_t effect)
{
    if (fHooks.openEditor)
        fHooks.openEditor(static_cast<instrument_id>(effect));
    else
        HostedInstruments::Get()->OpenEditor(static_cast<instrument_id>(effect));
}

void TrackFXView::Announce(const char* status)
{
    if (fHooks.status) fHooks.status(status);
}
