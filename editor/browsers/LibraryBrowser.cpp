#include "editor/browsers/LibraryBrowser.h"

#include "framework/PDrawSurface.h"

#include "editor/BrowserPages.h"
#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordDragImages.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/CurveDragImage.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PPoint.h"
#include "framework/TList.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/UITagList.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
constexpr int32_t kBrowserLevel = 50;
constexpr const char* kShowSearchKey = "phr_show_search";
constexpr const char* kShowPreviewKey = "phr_show_preview";
constexpr const char* kDisplayKey = "phr_display";
constexpr const char* kGroupKey = "phr_group";
constexpr const char* kSortKey = "phr_sort";
constexpr const char* kFilterKey = "phr_filter";
constexpr const char* kExpandedKey = "expanded";
constexpr const char* kSearchPlaceholder = "Search by text";
constexpr int64_t kBubbleMicroseconds = 3000000;
// Between the header's buttons, and between its lines where it breaks.
constexpr float kHeaderSpacing = 2;

// The characters that make a typed search an expression rather than a name.
constexpr const char* kExpressionCharacters = "{=$<>&|";

// The state's text of the key, or the default when there is none. A stored empty text stays empty.
std::string StateText(Context& context, const char* key, const char* fallback)
{
    const char* text = nullptr;
    if (context.EffectiveState()->FindString(key, &text) == 0 && text != nullptr) return text;
    return fallback != nullptr ? fallback : "";
}

// Window lock held for a scope of a search or its Clear. It is waited for, as every mouse move of the
// window's thread waits for it: its other holders keep it for a moment only, and a search typed meanwhile
// would otherwise be dropped without a word. It is refused only to a window that is going away.
class BrowserWindowLock
{
public:
    explicit BrowserWindowLock(UIElement* element) : fWindow(element != nullptr ? element->Window() : nullptr)
    {
        fHeld = fWindow != nullptr && fWindow->LockWindow();
    }
    ~BrowserWindowLock()
    {
        if (fHeld) fWindow->UnlockWindow();
    }
    BrowserWindowLock(const BrowserWindowLock&) = delete;
    BrowserWindowLock& operator=(const BrowserWindowLock&) = delete;
    explicit operator bool() const { return fHeld; }

private:
    UIElementWindow* fWindow;
    bool fHeld = false;
};
} // namespace

// The browser's root panel. The list's scroll group inside it belongs to the list model, which lives with
// the database: a panel that goes first (the window's tree deleted at the end) hands it back instead of
// deleting it, and tells the browser that its elements are gone.
class LibraryBrowserPanel final : public UIBackground
{
public:
    LibraryBrowserPanel(LibraryBrowser* browser, uint32_t colour) : UIBackground(colour, 0), owner(browser) {}
    ~LibraryBrowserPanel() override
    {
        for (int i = 0; scroll != nullptr && i < CountChildren(); ++i)
            if (ChildAt(i) == scroll)
            {
                DetachChild(scroll);
                break;
            }
        if (owner != nullptr) owner->PanelGone();
    }
    LibraryBrowser* owner;
    UIElement* scroll = nullptr;
};

std::optional<int32_t> KindMaskFromFilter(const char* kindToken, const char* filter)
{
    if (kindToken == nullptr || filter == nullptr) return std::nullopt;
    const std::string prefix = std::string(kindToken) + "&";
    if (std::strncmp(filter, prefix.c_str(), prefix.size()) != 0) return std::nullopt;
    return static_cast<int32_t>(std::strtol(filter + prefix.size(), nullptr, 10));
}

LibraryBrowser::LibraryBrowser(Context* parent, const browser_profile& profile, Database2* database,
                               TESKEditor* editor)
    : Context(parent, profile.contextName, kBrowserLevel), fKindMask(profile.initialMask), fProfile(profile),
      fDatabase(database), fEditor(editor)
{
}

LibraryBrowser::~LibraryBrowser()
{
    SetStateInt32(kShowSearchKey, fShowSearch);
    if (fProfile.previewToggleText != nullptr) SetStateInt32(kShowPreviewKey, fShowPreview);
    // Taken back first: other threads find the model through the database (another editor's change, a
    // lookup by editor) and read it only while the database holds it. The database lets the model go with
    // itself if it went first (the libraries deleted before the browser).
    std::unique_ptr<DatabaseBrowserModel> model =
        fModel != nullptr && fDatabase != nullptr ? fDatabase->TakeBrowserModel(fModel) : nullptr;
    if (model == nullptr) fModel = nullptr;
    if (fModel != nullptr)
    {
        DatabaseBrowserRecords& records = fModel->Records();
        SetStateString(kDisplayKey, records.DisplayTemplate().String());
        SetStateString(kGroupKey, records.GroupTemplate().String());
        SetStateString(kSortKey, records.SortTemplate().String());
        SetStateString(kFilterKey, records.FilterExpressionText().String());
        // The list no longer reports to a browser that is going.
        fModel->target = nullptr;
        PMessage expanded;
        {
            // The open groups are this browser's.
            PAutoLock lock(fDatabase->GetLock());
            fModel->ClaimDatabase();
            fDatabase->SaveBrowserState(&expanded);
        }
        SetStateMessage(kExpandedKey, &expanded);
    }
    else if (fDatabase != nullptr)
    {
        PMessage expanded;
        fDatabase->SaveBrowserState(&expanded);
        SetStateMessage(kExpandedKey, &expanded);
    }
    if (fPanel != nullptr)
    {
        browser_pages::Set(fProfile.contextName, nullptr);
        auto* panel = static_cast<LibraryBrowserPanel*>(fPanel);
        panel->owner = nullptr;
        if (model != nullptr && panel->scroll != nullptr)
        {
            // The model goes with the browser: the scroll group stays the panel's, to go with its tree, and
            // the list's clicks no longer reach the model.
            panel->scroll = nullptr;
            fModel->SetAttached(false);
            fModel->List()->SetUserData(nullptr);
        }
        // A panel nobody placed is the browser's own.
        if (fPanel->Parent() == nullptr && fPanel->Window() == nullptr) delete fPanel;
        fPanel = nullptr;
    }
    // Other editors' browsers of the database keep theirs. A model whose panel went first holds its scroll
    // group again and deletes it.
    model.reset();
    fModel = nullptr;
}

UIWindowBase* LibraryBrowser::MainWindow() const
{
    if (fEditor != nullptr && fEditor->GetWindow() != nullptr) return fEditor->GetWindow();
    return fPanel != nullptr ? dynamic_cast<UIWindowBase*>(fPanel->Window()) : nullptr;
}

int32_t LibraryBrowser::PlayCursor() const
{
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    auto* songEditor =
        bus != nullptr ? dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")) : nullptr;
    SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
    return view != nullptr ? view->timeline_position.load() : 0;
}

bool LibraryBrowser::Ask(const char* caption, const char* text)
{
    if (askOKCancel) return askOKCancel(caption, text);
    UIWindowBase* window = MainWindow();
    // AskOKCancel answers false for OK.
    return window != nullptr && !window->AskOKCancel(caption, text);
}

UIButton* LibraryBrowser::HeaderButton(const char* name, uint32_t icon, bool toggle, float scale,
                                       const char* tooltip, int size)
{
    auto* button = new UIButton(name, std::function<void(UIButton*)>());
    button->SetupAsIconButton(icon, icon, !toggle, tooltip, size, scale, 0, 0);
    button->SetRounded(0xA30000, size / 2, false);
    button->SetName(name);
    return button;
}

void LibraryBrowser::DeclareSelectionTopic(const char* topic)
{
    for (int i = 0; i < CountNotifications(); ++i)
        if (std::string_view(NotificationAt(i)) == topic) return;
    AddNotification(topic);
}

void LibraryBrowser::Build()
{
    const int size = static_cast<int>(0.75f * PFontManager::Get()->GetLineHeight());

    auto* panel = new LibraryBrowserPanel(this, kPanelColour);
    panel->SetGroupKind(VERTICAL);
    panel->SetContext(this);
    panel->SetName(fProfile.contextName);
    fPanel = panel;
    browser_pages::Set(fProfile.contextName, fPanel);
    // Tight enough that all ten buttons fit the docked browsers' default width on one line. Where a large
    // font or a narrow area leaves them too little room, the row breaks into further lines rather than
    // putting its last buttons past the area's edge; on one line it lays out as a plain row.
    auto* header = new UIFlowRow("browser_header", kHeaderSpacing, kHeaderSpacing);
    header->LayOutOneLineAsRow();
    fHeader = header;
    fPanel->AddChild(fHeader);

    fShowSearch = GetStateInt32(kShowSearchKey, 0);
    if (fProfile.previewToggleText != nullptr) fShowPreview = GetStateInt32(kShowPreviewKey, 0);

    // The search row: "Clear", then the field.
    fSearchRow = new UIElement(HORIZONTAL, "search_row", 0, 0);
    // As tall as its field: the list below takes the rest of the panel.
    fSearchRow->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN | UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    UIButton* clear = HeaderButton("Clear", FourCC("clea"), false, 1.0f, "Clear search field", size);
    clear->SetClickHandler([this](UIButton*) { ClearSearch(); });
    clear->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    fSearchRow->AddChild(clear);
    // One line: Enter searches.
    fSearchField = new UITextControl(160, text_control_option::kSingleLine);
    fSearchField->SetName("search_field");
    fSearchField->SetSizeLimits(80, 64000, -1, -1, -2, 0.5f);
    fSearchField->SetText("", kSearchPlaceholder);
    fSearchField->SetHelpText("Search by text\n\nPress 'Enter' to start searching");
    fSearchField->SetEnterHandler([this](UITextControl* field) { ApplySearchText(field->GetText()); });
    fSearchField->SetupRecentItems(fProfile.searchKey, this,
                                   [this](RecentItemsHandler*) { ApplySearchText(fSearchField->GetText()); });
    fSearchRow->AddChild(fSearchField);

    // The header row.
    UIButton* collapse =
        HeaderButton("collapse_all_button_", FourCC("lsv^"), false, 0.8f, "Collapse All", size);
    collapse->SetClickHandler([this](UIButton*) { fModel->CollapseAll(); });
    fHeader->AddChild(collapse);
    UIButton* expand = HeaderButton("expand_all_button_", FourCC("ls^v"), false, 0.8f, "Expand All", size);
    expand->SetClickHandler([this](UIButton*) { fModel->ExpandAll(); });
    fHeader->AddChild(expand);
    AddOwnHeaderButtons(fHeader, size);
    UIElement* spacer = (new UIElement(0u, 1.0f))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f);
    fHeader->AddChild(spacer);
    // A line that begins at the spacer keeps the buttons after it at the right edge, as on one line.
    header->KeepWithNext(spacer);
    if (fProfile.previewToggleText != nullptr)
    {
        UIButton* preview =
            HeaderButton("enable_preview", FourCC("eye_"), true, 1.0f, fProfile.previewToggleText, size);
        preview->SetState(fShowPreview);
        preview->SetClickHandler([this](UIButton* button) { SetShowPreview(button->GetState() != 0); });
        fHeader->AddChild(preview);
    }
    UIButton* search = HeaderButton("enable_search", FourCC("sear"), true, 1.0f, "Enable search bar", size);
    search->SetState(fShowSearch);
    search->SetClickHandler([this](UIButton* button) { SetShowSearch(button->GetState() != 0); });
    fHeader->AddChild(search);
    if (fProfile.kindToken != nullptr && !KindEntries().empty())
    {
        UIButton* kinds = HeaderButton("filter_phrases", FourCC("filt"), false, 1.0f,
                                       "Show/hide items of certain properties", size);
        kinds->SetClickHandler([this](UIButton* button) { RunKindMenu(button); });
        fHeader->AddChild(kinds);
    }
    UIButton* options = HeaderButton("view_options", FourCC("wren"), false, 0.8f,
                                     "Browser Group/Sort/Filter/Display Options", size);
    options->SetClickHandler([this](UIButton* button) { OpenOptionsPopup(button); });
    fHeader->AddChild(options);

    fPanel->AddChild(fSearchRow);
    fPreviewArea = new UIElement(VERTICAL, "preview_area", 0, 0);
    fPreviewArea->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN | UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    BuildPreviewArea(fPreviewArea);
    fPanel->AddChild(fPreviewArea);
    if (fShowSearch == 0) fSearchRow->Hide();
    if (fShowPreview == 0) fPreviewArea->Hide();

    // The list model is this browser's, beside those of other editors' browsers of the database, which tells
    // each of its changes; the browser takes it back as it goes.
    fModel = new DatabaseUI(fDatabase);
    fDatabase->AddBrowserModel(std::unique_ptr<DatabaseBrowserModel>(fModel));
    // The database's open groups and selection are laid out for this browser before it restores its own.
    fModel->ClaimDatabase();
    fModel->messageCode = kListCode;
    fModel->target = this;
    if (fEditor != nullptr) fModel->SetHomeWindow(fEditor->GetWindow());
    if (BrowserRowThumbnail::Painter painter = RowPainter())
    {
        // The rows outlive the browser in its database's model, and a loader may build them: the hook and
        // the pictures hold the database and the record only.
        Database2* database = fDatabase;
        // The rows are built under the database's lock.
        fModel->itemHook = [database, painter](UIStringItem* row, DatabaseRecord* record)
        { BrowserRowThumbnail::Attach(row, database, record, painter); };
    }

    PMessage expanded;
    EffectiveState()->FindMessage(kExpandedKey, &expanded);
    fDatabase->RestoreBrowserState(expanded);
    ApplyStoredExpressions();
    ReopenGroups(expanded);

    fPanel->AddChild(fModel->ScrollGroup());
    panel->scroll = fModel->ScrollGroup();
    fModel->SetAttached(true);

    UIList* list = fModel->List();
    if (fProfile.dragCode != 0)
    {
        list->dragImageBuilder = [this](UIList*, TList<UIListItem*>* rows, PMessage* message,
                                        PDrawSurface* image, bool*, PPoint* hot, PPoint)
        {
            UIListItem* first = rows != nullptr ? rows->ItemAt(0) : nullptr;
            auto* record = first != nullptr ? static_cast<DatabaseRecord*>(first->data) : nullptr;
            // Alt turns a dragged phrase into MIDI files for other programs.
            const bool alternate = (GetModifiers() & 0x4) != 0;
            if (record == nullptr)
            {
                message->MakeEmpty();
                return;
            }
            FillDragMessage(record, message, alternate);
            std::unique_ptr<PDrawSurface> picture = DragPicture(record);
            if (picture == nullptr || image == nullptr || !image->Reset(picture->Bounds())) return;
            image->DrawBitmap(picture.get(), picture->Bounds(), pixel_mode::Copy);
            if (hot != nullptr) *hot = PPoint(4, 4);
        };
    }
    const std::vector<uint32_t> drops = AcceptedDrops();
    for (size_t i = 0; i < drops.size() && i < 4; ++i)
        list->SetDropType(static_cast<int>(i), drops[i]);
    if (!drops.empty())
        list->onDrop = [this](UIList*, PMessage* message, UIListItem* row) { OnListDrop(message, row); };
}

void LibraryBrowser::ApplyStoredExpressions()
{
    const std::string display = StateText(*this, kDisplayKey, fProfile.defaultDisplay);
    fModel->SetDisplayTemplate(display.c_str());
    const std::string group = StateText(*this, kGroupKey, fProfile.defaultGroup);
    fModel->Refresh(group.c_str(), false);
    const std::string sort = StateText(*this, kSortKey, fProfile.defaultSort);
    // Sorting holds the database's lock inside the model.
    fModel->SetSortTemplate(sort.c_str(), false);
    const std::string filter = StateText(*this, kFilterKey, fProfile.defaultFilter);
    fModel->Filter("", filter.c_str());
    fModel->RegenerateList();
    if (fProfile.maskFromFilter)
        if (const std::optional<int32_t> mask = KindMaskFromFilter(fProfile.kindToken, filter.c_str()))
            fKindMask = *mask;
}

void LibraryBrowser::ReopenGroups(const PMessage& expanded)
{
    // The list model's refresh keeps the groups open that are open at that moment, which for a database
    // whose groups were made before the browser (or not at all) is none of the persisted ones: they are
    // opened here once the groups exist.
    if (expanded.GetInt32("state") != 0) return;
    std::vector<std::string> open;
    for (int i = 0;; ++i)
    {
        const char* path = expanded.GetString("grp", i);
        if (path == nullptr) break;
        open.emplace_back(path);
    }
    if (open.empty()) return;
    {
        PAutoLock lock(fDatabase->GetLock());
        fModel->ClaimDatabase();
        for (DatabaseGroupNode* node : fDatabase->GroupNodes())
            if (std::find(open.begin(), open.end(), std::string(node->path.View())) != open.end())
                node->expanded = true;
    }
    fModel->RegenerateList();
}

// ---- search

void LibraryBrowser::ApplySearchText(const char* typed)
{
    BrowserWindowLock lock(fModel->List());
    if (!lock) return;
    const std::string text = typed != nullptr ? typed : "";
    const bool expression = text.find_first_of(kExpressionCharacters) != std::string::npos;
    std::string search;
    std::string filter;
    switch (fProfile.searchForm)
    {
    case BrowserSearchForm::KindMask:
    {
        const std::string kind =
            "(" + std::string(fProfile.kindToken) + "&" + std::to_string(fKindMask) + ")";
        if (expression)
            filter = kind + "&&(" + text + ")";
        else
        {
            search = text;
            filter = kind;
        }
        break;
    }
    case BrowserSearchForm::Bracketed:
        if (expression)
            filter = "(" + text + ")";
        else
            search = text;
        break;
    case BrowserSearchForm::PlainOnly:
        search = text;
        filter = "1";
        break;
    }
    fModel->Filter(search.c_str(), filter.c_str());
    fModel->RegenerateList();
}

void LibraryBrowser::ClearSearch()
{
    BrowserWindowLock lock(fModel->List());
    if (!lock) return;
    const char* placeholder =
        fProfile.searchForm == BrowserSearchForm::Bracketed ? "Filter by" : kSearchPlaceholder;
    const char* shown = fSearchField->GetText();
    fSearchField->SetText(shown != nullptr && *shown != 0 ? "" : nullptr, placeholder);
    fSearchField->Invalidate();
    if (fProfile.maskAfterClear >= 0) fKindMask = fProfile.maskAfterClear;
    fModel->Filter("", "1");
    fModel->RegenerateList();
    if (DatabaseRecord* first = fModel->GetSelectedRecord(0))
        if (UIListItem* row = fModel->RowOfRecord(first)) fModel->List()->ScrollToItem(row);
}

void LibraryBrowser::PanelGone()
{
    browser_pages::Set(fProfile.contextName, nullptr);
    fPanel = nullptr;
    fHeader = nullptr;
    fSearchRow = nullptr;
    fPreviewArea = nullptr;
    fSearchField = nullptr;
    ElementsGone();
}

void LibraryBrowser::RelayoutPanel()
{
    if (fPanel == nullptr || fPanel->Window() == nullptr) return;
    fPanel->RequestRelayout();
    fPanel->Invalidate();
}

void LibraryBrowser::SetShowSearch(bool on)
{
    fShowSearch = on ? 1 : 0;
    if (on)
    {
        if (fSearchRow->IsHidden()) fSearchRow->Show();
    }
    else
    {
        ClearSearch();
        if (!fSearchRow->IsHidden()) fSearchRow->Hide();
    }
    RelayoutPanel();
}

void LibraryBrowser::SetShowPreview(bool on)
{
    fShowPreview = on ? 1 : 0;
    if (on)
    {
        if (fPreviewArea->IsHidden()) fPreviewArea->Show();
        ShowPreview();
    }
    else if (!fPreviewArea->IsHidden())
    {
        fPreviewArea->Hide();
    }
    RelayoutPanel();
}

void LibraryBrowser::ChooseKind(int32_t bit)
{
    if (fProfile.kindToken == nullptr) return;
    fKindMask ^= bit;
    const std::string filter = std::string(fProfile.kindToken) + "&" + std::to_string(fKindMask);
    fModel->Filter(nullptr, filter.c_str());
    fModel->RegenerateList();
}

void LibraryBrowser::RunKindMenu(UIButton* button)
{
    UIPopUp menu;
    for (const browser_kind_entry& entry : KindEntries())
    {
        const int32_t bit = entry.bit;
        auto* item = new UIMenuItem(
            entry.label, [this, bit](UIMenuItem*) { ChooseKind(bit); }, false);
        item->SetMarked((fKindMask & bit) != 0);
        menu.AddItem(item);
    }
    const PRect frame = button->GetFrame();
    menu.Go(PPoint(frame.left, frame.bottom), button->Window(), button);
}

void LibraryBrowser::ShowBubble(UIButton* button, const char* text)
{
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    const PPoint anchor(std::floor((frame.left + frame.right) / 2), frame.bottom);
    // The bubble goes by itself after three seconds; one already closed leaves every other layer alone.
    window->ShowFeedbackBubble(anchor, 1, PString(text), 0, true, kBubbleMicroseconds);
}

void LibraryBrowser::RefreshList()
{
    fModel->Refresh(fModel->Records().GroupTemplate().String(), true);
    fModel->RegenerateList();
}

// ---- messages

bool LibraryBrowser::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    switch (message->what)
    {
    case kListCode:
    {
        const bool selected = message->GetBool("selected");
        const bool invoked = message->GetBool("invoked");
        void* pointer = nullptr;
        auto* record =
            message->FindPointer("record", &pointer) == 0 ? static_cast<DatabaseRecord*>(pointer) : nullptr;
        OnListSelection(record, selected, invoked);
        return true;
    }
    case DatabaseUI::kPropertiesCode:
        OpenPropertiesPopup(message);
        return true;
    case kContextEventCode:
    {
        const char* name = message->GetString("name");
        OnEvent(name != nullptr ? name : "", message);
        return true;
    }
    default:
        return Context::MessageReceived(message);
    }
}

void LibraryBrowser::OnListSelection(DatabaseRecord* record, bool, bool)
{
    fCurrent = record;
    if (fProfile.selectionTopic == nullptr) return;
    Broadcast(fProfile.selectionTopic, nullptr, record, 0, nullptr, false);
}

void LibraryBrowser::OnEvent(const char*, PMessage*) {}

void LibraryBrowser::OnListDrop(PMessage*, UIListItem*) {}

void LibraryBrowser::AddOwnHeaderButtons(UIElement*, int) {}

void LibraryBrowser::BuildPreviewArea(UIElement*) {}

// ---- properties

std::vector<DatabaseRecord*> LibraryBrowser::SelectedRecords() const
{
    TList<DatabaseRecord*> list;
    PAutoLock lock(fDatabase->GetLock());
    if (fModel != nullptr) fModel->ClaimDatabase();
    fDatabase->GetSelectedRecords(&list);
    return std::vector<DatabaseRecord*>(list.begin(), list.end());
}

PString LibraryBrowser::PropertiesTitle() const
{
    const std::vector<DatabaseRecord*> selected = SelectedRecords();
    if (selected.empty()) return PString(fProfile.noneSelectedTitle);
    if (selected.size() == 1) return selected.front()->name;
    return PString::Format(fProfile.manySelectedTitle, static_cast<int>(selected.size()));
}

void LibraryBrowser::OpenPropertiesPopup(PMessage* message)
{
    const bool openLeft = message->GetBool("openleft");
    PPoint where(0, 0);
    message->FindPoint("pos", &where);
    fLastPropertiesPosition = where;
    // At the row, in the window that shows the browser (the browsers' own window when they have one).
    auto* window = fPanel != nullptr ? dynamic_cast<UIWindowBase*>(fPanel->Window()) : nullptr;
    if (window == nullptr) window = MainWindow();
    if (window == nullptr) return;
    const PString title = PropertiesTitle();
    // The properties scroll inside the window where they are taller or wider than it (at a large UI font);
    // given the room, they keep their own size.
    UIElement* properties = PreparePhraseProperties();
    auto* content = new UIScrollGroup(UISG_FILL_OR_SCROLL | UISG_CONTENT_SIZE_IN_ROOM, "properties body", 0,
                                      0, properties);
    content->SetSizeLimits(-1, -1, -1, -1, properties->Weight(), properties->Ortho());
    window->OpenStandardModalLayer(PRect(where.x, where.y, where.x, where.y), openLeft ? 2 : 0, content,
                                   title.String(), 0, 0, nullptr);
}

bool LibraryBrowser::IsRemovable(const DatabaseRecord*) const
{
    return true;
}

bool LibraryBrowser::AddRecordProperties(UIElement*, DatabaseRecord*)
{
    return true;
}

const char* LibraryBrowser::RemoveTooltip(bool several) const
{
    return several ? "Remove the selected records from the library." : "Remove the record from the library.";
}

UIElement* LibraryBrowser::PreparePhraseProperties()
{
    auto* group = new UIElement(VERTICAL, "properties", 0, 0);
    group->SetContext(this);
    const std::vector<DatabaseRecord*> selected = SelectedRecords();
    if (selected.empty())
    {
        AddSelectionActions(group);
        return group;
    }
    auto removeButton = [this](const char* label, bool several)
    {
        auto* button = new UIButton(label,
                                    [this](UIButton* pressed)
                                    {
                                        if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                            window->CloseTransientLayer();
                                        RemoveSelected();
                                    });
        button->SetName("Remove");
        button->SetHelpText(RemoveTooltip(several));
        button->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
        return button;
    };
    if (selected.size() == 1)
    {
        DatabaseRecord* record = selected.front();
        const bool withTags = AddRecordProperties(group, record);
        if (withTags && EditsTags() && IsRemovable(record))
        {
            if (record->tags == nullptr) record->tags = std::make_unique<TagList>();
            group->AddChild(new UITagList(record->tags.get(), record));
            group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 4, 4, 0, 0));
        }
        AddSelectionActions(group);
        return group;
    }
    group->AddChild((new UIElement(0u, 0))->SetSizeLimits(240, 64000, 1, 1, 0, 0));
    if (EditsTags())
    {
        TList<DatabaseRecord*> records;
        for (DatabaseRecord* record : selected)
            if (IsRemovable(record)) records.AddItem(record);
        group->AddChild(new UITagList(&records));
        group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 4, 4, 0, 0));
        auto* untag = new UIButton("Remove all tags from selection",
                                   [this](UIButton*) { RemoveAllTagsFromSelection(); });
        untag->SetHelpText("Remove all tags from the selection.");
        group->AddChild(untag);
    }
    const PString label = PString::Format(RemoveManyLabel(), static_cast<int>(selected.size()));
    group->AddChild(removeButton(label.String(), true));
    AddSelectionActions(group);
    return group;
}

std::optional<std::string> LibraryBrowser::FormatSelectionQuestion(const char* question) const
{
    // In list order: the visible records as the list shows them.
    std::vector<const DatabaseRecord*> chosen;
    for (const DatabaseRecord* record : fModel->Records().VisibleRecords())
        if (record->HasFlag(record_flag::kSelected) && IsRemovable(record)) chosen.push_back(record);
    const auto name = [&](size_t i) { return "'" + std::string(chosen[i]->name.View()) + "'"; };
    const std::string start = question != nullptr ? question : "";
    switch (chosen.size())
    {
    case 0:
        return std::nullopt;
    case 1:
        return start + " " + name(0) + "?";
    case 2:
        return start + " " + name(0) + " and " + name(1) + "?";
    case 3:
        return start + " " + name(0) + ", " + name(1) + " and " + name(2) + "?";
    default:
        return start + " " + name(0) + ", " + name(1) + " and " + std::to_string(chosen.size() - 2) +
               " other " + fProfile.recordWord + "s?";
    }
}

void LibraryBrowser::RemoveSelected()
{
    const std::optional<std::string> question = FormatSelectionQuestion("Do you really want to delete");
    if (!question) return;
    if (!Ask("Confirm Deletion", question->c_str())) return;
    std::vector<DatabaseRecord*> doomed;
    for (DatabaseRecord* record : fModel->Records().VisibleRecords())
        if (record->HasFlag(record_flag::kSelected) && IsRemovable(record)) doomed.push_back(record);
    const bool currentGoes =
        fCurrent != nullptr && std::find(doomed.begin(), doomed.end(), fCurrent) != doomed.end();
    fDatabase->SetNotifications(false);
    for (DatabaseRecord* record : doomed)
        fDatabase->RemoveRecordAndFile(record);
    // The browser stops pointing at a removed record, as after a selection without one.
    if (currentGoes) OnListSelection(nullptr, false, false);
    // The list files that held other records are written again without the removed ones, each through a
    // temporary file that replaces the old one only once complete.
    fDatabase->Save();
    fDatabase->SetNotifications(true);
    RefreshList();
}

void LibraryBrowser::RemoveAllTagsFromSelection()
{
    const std::optional<std::string> question =
        FormatSelectionQuestion("Do you really want to remove all tags from");
    if (!question) return;
    if (!Ask("Confirm Removal", question->c_str())) return;
    // Collected first: marking a record changed refreshes the list, which rebuilds the visible records.
    std::vector<DatabaseRecord*> chosen;
    for (DatabaseRecord* record : fModel->Records().VisibleRecords())
        if (record->HasFlag(record_flag::kSelected) && IsRemovable(record) && record->tags != nullptr)
            chosen.push_back(record);
    bool changed = false;
    fDatabase->SetNotifications(false);
    for (DatabaseRecord* record : chosen)
    {
        record->tags->RemoveUserTags();
        fDatabase->MarkRecordChanged(record);
        changed = true;
    }
    fDatabase->SetNotifications(true);
    if (!changed) return;
    fDatabase->Save();
    RefreshList();
    if (auto* window = MainWindow()) window->CloseTransientLayer();
}

// ---- drags

std::unique_ptr<PDrawSurface> LibraryBrowser::DragPicture(DatabaseRecord* record)
{
    if (record == nullptr) return nullptr;
    auto picture = std::make_unique<PDrawSurface>();
    PPoint hot(4, 4);
    bool drawn = false;
    // Drawn on the window's thread as the drag starts, from the row's own record, at its own size.
    switch (fProfile.dragCode)
    {
    case drag_code::kChord:
        drawn = ChordDragImage(record, picture.get(), &hot);
        break;
    case drag_code::kScale:
        drawn = ScaleDragImage(record, picture.get(), &hot);
        break;
    case drag_code::kProgression:
        drawn = ProgressionDragImage(record, picture.get(), &hot);
        break;
    case drag_code::kCurve:
        drawn = CurveDragImage(record, picture.get(), &hot);
        break;
    default:
        break;
    }
    if (!drawn || !picture->HasPixels()) return nullptr;
    return picture;
}

void LibraryBrowser::FillDragMessage(DatabaseRecord* record, PMessage* message, bool alternate)
{
    if (message == nullptr) return;
    message->MakeEmpty();
    if (record == nullptr) return;
    AddDragFields(record, message, alternate);
}

void LibraryBrowser::AddDragFields(DatabaseRecord* record, PMessage* message, bool)
{
    // The payload comes from the drag sources, which find each library's object of a record.
    switch (fProfile.dragCode)
    {
    case drag_code::kChord:
        ChordDragMessage(record, message);
        return;
    case drag_code::kScale:
        ScaleDragMessage(record, message);
        return;
    case drag_code::kInstrument:
        InstrumentDragMessage(record, message);
        return;
    case drag_code::kProgression:
        ProgressionDragMessage(record, message);
        return;
    case drag_code::kCurve:
        CurveDragMessage(record, message);
        return;
    default:
        message->what = fProfile.dragCode;
        message->AddPointer("record", record);
        return;
    }
}

// ---- options popup

void LibraryBrowser::OpenOptionsPopup(UIButton* button)
{
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    const float x = std::floor((frame.left + frame.right) / 2);
    window->OpenStandardModalLayer(PRect(x, frame.bottom, x, frame.bottom), 1, PrepareBrowserOptions(),
                                   "Browser Options", 0, 0, nullptr);
}
