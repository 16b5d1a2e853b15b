#include "editor/songview/IdeaToolPanels.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewIdeasMenu.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "generate/variations/VariationDB.h"
#include "library/Database2.h"
#include "loader/LibraryLoader.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/ChordProgressionDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace
{
constexpr uint32_t kIdeaPanelError = 0xae0000;
constexpr uint32_t kIdeaButtonFill = 0xa30000;

Track* IdeaTrackById(Song* song, int32_t id)
{
    if (song == nullptr) return nullptr;
    for (Track* track : song->tracks)
        if (track != nullptr && track->id == id) return track;
    return nullptr;
}

void IdeaFeedback(SongView& view, const char* text)
{
    view.last_feedback.SetTo(text != nullptr ? text : "");
    if (text == nullptr || *text == '\0') return;
    if (auto* window = dynamic_cast<UIWindowBase*>(view.Window()))
        window->ShowFeedbackMessage(kIdeaPanelError, 0, 0, text, 0, 0, nullptr, 0, 0, true);
}

// A change that shows other controls: the song editor rebuilds the bands, and with them the panels.
void RequestIdeaRebuild(SongView& view)
{
    if (auto* context = dynamic_cast<SongEditorContext*>(view.GetContext()))
    {
        context->SendMessage(FourCC("Rege"), true, 100000);
        return;
    }
    view.RebuildLayout();
}

float SystemTextWidth(const char* text)
{
    PFont* font = PFontManager::Get()->GetSystemFont();
    PFormattedText measure(text, font, 0xFF000000);
    if (font != nullptr) font->Release();
    return static_cast<float>(measure.GetWidth());
}

UIElement* IdeaGroup(int32_t kind, const char* name, float spacing)
{
    auto* group = new UIElement(kind, name, 0, 0);
    group->SetSpacing(spacing);
    return group;
}

UIElement* IdeaSpacer(float width)
{
    return new UIElement(PRect(0, 0, width, 1), "gap", 0, width, width, 1, 1, NO_RESIZE, 0);
}

// A one-value choice shown as a menu field; change gets the chosen value.
UIUniversalController* IdeaChoice(const char* name, const char* help,
                                  std::initializer_list<std::pair<const char*, int32_t>> values,
                                  int32_t current, std::function<void(int32_t)> change)
{
    auto* control = new UIUniversalController(1, UIUniversalController::kMenu);
    control->SetName(name);
    if (help != nullptr) control->SetHelpText(help);
    for (const auto& [label, value] : values)
        control->AddValue(label, value);
    control->SetValue(current);
    control->fAction = [change = std::move(change)](UIUniversalController* chosen, int32_t)
    { change(chosen->GetValue()); };
    return control;
}

UILabelGroup* Labelled(const char* caption, UIElement* content, float captionWidth = -1)
{
    return new UILabelGroup(caption, captionWidth, content);
}

// The track's field as a choice written through the edit path.
template <typename Field>
UIUniversalController* TrackChoice(SongView& view, int32_t trackId, const char* name, const char* help,
                                   std::initializer_list<std::pair<const char*, int32_t>> values,
                                   Field Track::*field, int32_t current)
{
    SongView* owner = &view;
    return IdeaChoice(name, help, values, current,
                      [owner, trackId, field](int32_t value)
                      {
                          idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                               [&](Track& track) { track.*field = value; });
                      });
}

UIButton* RoundedIconButton(uint32_t icon, float scale, bool momentary, const char* help,
                            std::function<void(UIButton*)> click)
{
    auto* button = new UIButton("", std::move(click));
    button->SetupAsIconButton(icon, icon, momentary, help, 0, scale, 0, 0);
    button->SetRounded(kIdeaButtonFill, -1, false);
    return button;
}

// A column's list and its Remove button, shared by the callbacks that keep them in step. The rows stand in
// the order of the track's (or the song's) list, so a row's index names its entry; rows hold no pointers.
struct idea_list_parts
{
    UIList* list = nullptr;
    UIButton* remove = nullptr;
};

void UpdateIdeaRemove(const idea_list_parts& parts)
{
    if (parts.remove != nullptr) parts.remove->SetEnabled(parts.list->SelectedIndex(0) >= 0);
}

// A candidate list shows at least this many rows: its band grows to let it.
constexpr float kCandidateRowsShown = 3;

// The list in its scroll group, one text row per name.
UIScrollGroup* IdeaListScroller(const std::vector<PString>& rows, idea_list_parts& parts, float width,
                                float minHeight, float maxHeight)
{
    auto* list = new UIList(UIL_REPORT_DESELECTION | UIL_CLICK_EMPTY_DESELECTS);
    list->SetName("list");
    for (const PString& row : rows)
        list->AddString(row.String(), nullptr);
    parts.list = list;
    auto* scroller = new UIScrollGroup(0, "modscroller", 0, 2, list);
    // The list takes the height the band leaves over, above its least, so that the bottom row stays in view.
    scroller->SetSizeLimits(width, width, minHeight, maxHeight, 1, -1);
    return scroller;
}

UIButton* IdeaRemoveButton(const char* help, std::function<void(UIButton*)> click)
{
    UIButton* remove = RoundedIconButton(FourCC("dele"), 1.0f, true, help, std::move(click));
    remove->SetName("remove");
    remove->SetEnabled(false);
    return remove;
}

UIButton* IdeaAddButton(const char* help, std::function<void(UIButton*)> click)
{
    UIButton* add = RoundedIconButton(FourCC("add+"), 1.0f, true, help, std::move(click));
    add->SetName("add");
    return add;
}

// One column of candidates: caption, "Use:" choice, the list, and its buttons.
UIElement* CandidateColumn(const char* name, const char* caption, UIElement* use, UIScrollGroup* scroller,
                           UIElement* add, UIButton* remove, float width)
{
    auto* column = IdeaGroup(VERTICAL, name, 1);
    auto* header = IdeaGroup(HORIZONTAL, "header", 4);
    header->AddTextLine(caption);
    header->AddChild(Labelled("Use:", use));
    column->AddChild(header);
    column->AddChild(scroller);
    auto* buttons = IdeaGroup(HORIZONTAL, "buttons", 4);
    buttons->AddChild(add);
    buttons->AddChild(remove);
    column->AddChild(buttons);
    column->SetSizeLimits(width, width, 1, 64000, 0, 0);
    return column;
}

// The phrases of the generator that needs a phrase before and after it cannot be candidates.
bool IsBetweenPhrasesGenerator(const PhraseDef& def)
{
    return std::string_view(def.name.String()) == "Vidude Zazavev";
}

constexpr const char* kBetweenPhrasesRefused =
    "Vidude Zazavev cannot be used here. It is a special\ngenerator "
    "that requires a 'previous' and a 'next' phrase.";

// The first set signature walking the composition's parts from the root, depth first; the walk stops at a
// part that follows the host's signature.
const TimeSignature* FirstIdeaSignature(const SongFragment* fragment)
{
    if (fragment == nullptr || fragment->signature.IsExternalMarker()) return nullptr;
    if (fragment->signature.IsValid()) return &fragment->signature;
    for (int i = 0; i < fragment->CountChildren(); ++i)
    {
        const SongFragment* child = fragment->ChildAt(i);
        if (child != nullptr && child->signature.IsExternalMarker()) return nullptr;
        if (const TimeSignature* found = FirstIdeaSignature(child)) return found;
    }
    return nullptr;
}

// One bar of the composition's signature, 4/4 when it has none.
int32_t IdeaBarLength(const Song* song)
{
    const TimeSignature* signature = song != nullptr ? FirstIdeaSignature(song->GetRootFragment()) : nullptr;
    return signature != nullptr ? signature->TicksPerBar() : TimeSignature::FourFour().TicksPerBar();
}

// "Name", or "Name #n" one above the number of the last entry of that name.
PString UniqueIdeaPhraseName(const Track& track, const PString& name)
{
    const std::string wanted(name.String());
    int32_t last = 0;
    for (const PhraseInstance* phrase : track.ideaPhrases)
    {
        if (phrase == nullptr) continue;
        const std::string other(phrase->definition.name.String());
        if (other == wanted)
        {
            last = 1;
            continue;
        }
        const size_t hash = other.rfind('#');
        if (hash == std::string::npos) continue;
        std::string stem = other.substr(0, hash);
        if (!stem.empty() && stem.back() == ' ') stem.pop_back();
        const std::string digits = other.substr(hash + 1);
        if (stem != wanted || digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        last = std::atoi(digits.c_str());
    }
    if (last == 0) return name;
    return PString::Format("%s #%d", name.String(), last + 1);
}

// A candidate made from a library or dropped definition: a generated phrase without length gets a bar.
PhraseInstance* IdeaPhraseOf(const PhraseDef& def, Track& track)
{
    auto* phrase = new PhraseInstance(&def);
    phrase->track = &track;
    if ((def.flags & PhraseDef::kGenerated) != 0 && phrase->definition.length <= 0)
        phrase->definition.length = IdeaBarLength(track.song);
    if (phrase->length <= 0) phrase->length = phrase->definition.length;
    return phrase;
}

// The idea tool's phrase inspector, when the editor has one.
UIInspector* IdeaPhraseInspector(SongView& view)
{
    Context* bus = view.editor != nullptr ? view.editor->GetBusContext() : nullptr;
    return bus != nullptr ? dynamic_cast<UIInspector*>(bus->FindChild("IdeaPhraseGen")) : nullptr;
}

// Shows the track's candidate phrase at index (none for -1) in the idea phrase inspector; onlyWhenOpen
// leaves a closed inspector closed.
void OpenInIdeaInspector(SongView& view, int32_t trackId, int32_t index, const UIList* list,
                         bool onlyWhenOpen)
{
    UIInspector* inspector = IdeaPhraseInspector(view);
    if (inspector == nullptr || (onlyWhenOpen && !inspector->displayer.IsOpen())) return;
    Track* track = IdeaTrackById(view.song, trackId);
    PhraseInstance* phrase = track != nullptr && index >= 0 && index < track->ideaPhrases.CountItems()
                                 ? track->ideaPhrases.ItemAt(index)
                                 : nullptr;
    PMessage open(FourCC("open"));
    open.AddPointer("phrase", phrase);
    open.AddPointer("window", list != nullptr ? list->Window() : nullptr);
    if (list != nullptr)
    {
        const PRect frame = list->GetFrame();
        open.AddPoint("pos", PPoint(frame.right, frame.top));
    }
    inspector->MessageReceived(&open);
}

// Selects row (and only it) and shows it.
void ActivateIdeaRow(const idea_list_parts& parts, int32_t index)
{
    UIListItem* row = parts.list->ItemAt(index);
    if (row == nullptr) return;
    row->Activate();
    parts.list->ScrollToItem(row);
    UpdateIdeaRemove(parts);
}

// The selected rows, in list order.
std::vector<int32_t> SelectedIdeaRows(const UIList& list)
{
    std::vector<int32_t> rows;
    for (int32_t n = 0; list.SelectedIndex(n) >= 0; ++n)
        rows.push_back(list.SelectedIndex(n));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void RemoveIdeaRows(const idea_list_parts& parts, const std::vector<int32_t>& rows)
{
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        parts.list->RemoveItem(parts.list->ItemAt(*it), true);
}

// Erases the entries at the (ascending) indexes from the back, so that the others keep theirs.
template <typename List> void EraseIdeaEntries(List& entries, const std::vector<int32_t>& rows)
{
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < entries.CountItems()) entries.RemoveItemAt(*it);
}

// The phrase a 'DRph' message names: a pointer field, or the copy the browsers hand over by ticket, which
// holder then keeps.
const PhraseDef* DroppedIdeaPhrase(const PMessage* message, std::unique_ptr<PhraseDef>* holder)
{
    if (message == nullptr) return nullptr;
    void* pointer = nullptr;
    if (message->FindPointer("phrasedef", &pointer) == 0 && pointer != nullptr)
        return static_cast<const PhraseDef*>(pointer);
    if (message->FindPointer("phrase", &pointer) == 0 && pointer != nullptr)
        return static_cast<const PhraseDef*>(pointer);
    int32_t ticket = 0;
    if (message->FindInt32("phrasedef", &ticket) == 0) *holder = DraggedPhrases().Take(ticket);
    if (*holder == nullptr && message->FindInt32("phrase", &ticket) == 0)
        *holder = DraggedPhrases().Take(ticket);
    return holder->get();
}

UIElement* PhraseCandidates(SongView& view, Track& track, UIElement* use, float width)
{
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto parts = std::make_shared<idea_list_parts>();
    std::vector<PString> names;
    for (PhraseInstance* phrase : track.ideaPhrases)
        names.push_back(phrase != nullptr ? phrase->definition.name : PString());
    UIScrollGroup* scroller = IdeaListScroller(
        names, *parts, width, kCandidateRowsShown * PFontManager::Get()->GetFontHeight(), 64000);
    UIList* list = parts->list;
    list->SetName("phraselist");

    // Appends candidates made from the definitions under the lock, as one step; their rows follow.
    auto append = [owner, trackId, parts](const std::vector<const PhraseDef*>& defs, const char* label)
    {
        std::vector<PString> added;
        idea_tool::EditTrack(*owner, trackId, label,
                             [&](Track& edited)
                             {
                                 for (const PhraseDef* def : defs)
                                 {
                                     PhraseInstance* phrase = IdeaPhraseOf(*def, edited);
                                     phrase->definition.name = UniqueIdeaPhraseName(edited, def->name);
                                     edited.ideaPhrases.AddItem(phrase);
                                     added.push_back(phrase->definition.name);
                                 }
                             });
        for (const PString& name : added)
            parts->list->AddString(name.String(), nullptr)->Activate();
        if (!added.empty()) ActivateIdeaRow(*parts, parts->list->CountItems() - 1);
        return !added.empty();
    };

    auto* add = IdeaAddButton(
        "Add selected phrase from the library\nto the list of possible phrases.\nDouble-click or right-click "
        "to "
        "edit the phrases",
        [owner, trackId, parts, append](UIButton*)
        {
            parts->list->DeselectAll();
            TList<DatabaseRecord*> selected;
            PhraseDB* library = GetPhraseDB();
            if (library != nullptr) library->GetSelectedRecords(&selected);
            if (selected.IsEmpty())
            {
                IdeaFeedback(*owner, "Please make a selection in the phrase browser first");
                return;
            }
            std::vector<const PhraseDef*> defs;
            bool refused = false;
            for (DatabaseRecord* record : selected)
            {
                const PhraseDef* def = library->GetPhraseDef(record);
                if (IsBetweenPhrasesGenerator(*def))
                {
                    refused = true;
                    break;
                }
                defs.push_back(def);
            }
            const bool added = append(defs, "Phrases added to the Idea Tool");
            if (refused) IdeaFeedback(*owner, kBetweenPhrasesRefused);
            if (added) OpenInIdeaInspector(*owner, trackId, parts->list->CountItems() - 1, parts->list, true);
        });
    auto* remove = IdeaRemoveButton(
        "Remove phrase from the list of possible phrases.",
        [owner, trackId, parts](UIButton*)
        {
            const std::vector<int32_t> rows = SelectedIdeaRows(*parts->list);
            if (rows.empty() ||
                !idea_tool::EditTrack(*owner, trackId, "Phrases removed from the Idea Tool",
                                      [&](Track& edited) { EraseIdeaEntries(edited.ideaPhrases, rows); }))
                return;
            RemoveIdeaRows(*parts, rows);
            const int32_t count = parts->list->CountItems();
            if (count == 0)
            {
                UpdateIdeaRemove(*parts);
                OpenInIdeaInspector(*owner, trackId, -1, parts->list, true);
                return;
            }
            const int32_t next = std::min(rows.front(), count - 1);
            ActivateIdeaRow(*parts, next);
            OpenInIdeaInspector(*owner, trackId, next, parts->list, true);
        });
    parts->remove = remove;

    list->Subscribe(list,
                    list_mask::kSelected | list_mask::kSelectedAgain | list_mask::kDeselected |
                        list_mask::kEmptyClick | list_mask::kDoubleClick | list_mask::kSecondaryClick,
                    [owner, trackId, parts](Publisher*, uint32_t bits, void*, int32_t index)
                    {
                        if ((bits & (list_mask::kSelected | list_mask::kSelectedAgain)) != 0)
                            OpenInIdeaInspector(*owner, trackId, index, parts->list, true);
                        if ((bits & (list_mask::kDoubleClick | list_mask::kSecondaryClick)) != 0)
                            OpenInIdeaInspector(*owner, trackId, index, parts->list, false);
                        if ((bits & list_mask::kEmptyClick) != 0)
                        {
                            if (auto* context = dynamic_cast<SongEditorContext*>(owner->GetContext()))
                                context->ShowBrowserTab(0);
                            OpenInIdeaInspector(*owner, trackId, -1, parts->list, true);
                        }
                        UpdateIdeaRemove(*parts);
                    });
    list->SetDropType(0, FourCC("DRph"));
    list->onDrop = [owner, parts, append](UIList*, PMessage* message, UIListItem*)
    {
        std::unique_ptr<PhraseDef> holder;
        const PhraseDef* def = DroppedIdeaPhrase(message, &holder);
        if (def == nullptr) return;
        if (IsBetweenPhrasesGenerator(*def))
        {
            IdeaFeedback(*owner, kBetweenPhrasesRefused);
            return;
        }
        parts->list->DeselectAll();
        append({def}, "Phrase dropped on the Idea Tool");
    };
    return CandidateColumn("phrases", "[b]Phrases:[/b]", use, scroller, add, remove, width);
}

PString IdeaRhythmRow(const PhraseDef& rhythm)
{
    return PString::Format("%s (%d)", rhythm.name.String(), rhythm.length / 256);
}

UIElement* RhythmCandidates(SongView& view, Track& track, UIElement* use, float width)
{
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto parts = std::make_shared<idea_list_parts>();
    std::vector<PString> names;
    for (PhraseDef* rhythm : track.ideaRhythms)
        names.push_back(rhythm != nullptr ? IdeaRhythmRow(*rhythm) : PString());
    UIScrollGroup* scroller = IdeaListScroller(
        names, *parts, width, kCandidateRowsShown * PFontManager::Get()->GetFontHeight(), 64000);
    UIList* list = parts->list;
    list->SetName("rhythmlist");

    auto append = [owner, trackId, parts](const std::vector<const PhraseDef*>& defs, const char* label)
    {
        std::vector<PString> added;
        idea_tool::EditTrack(*owner, trackId, label,
                             [&](Track& edited)
                             {
                                 for (const PhraseDef* def : defs)
                                 {
                                     auto* rhythm = new PhraseDef(*def);
                                     edited.ideaRhythms.AddItem(rhythm);
                                     added.push_back(IdeaRhythmRow(*rhythm));
                                 }
                             });
        for (const PString& name : added)
            parts->list->AddString(name.String(), nullptr)->Activate();
        if (!added.empty()) ActivateIdeaRow(*parts, parts->list->CountItems() - 1);
    };
    auto* add =
        IdeaAddButton("Add selected phrase from the rhythm library\nto the list of possible rhythms.",
                      [owner, parts, append](UIButton*)
                      {
                          parts->list->DeselectAll();
                          TList<DatabaseRecord*> selected;
                          RhythmDB* library = GetRhythmDB();
                          if (library != nullptr) library->GetSelectedRecords(&selected);
                          if (selected.IsEmpty())
                          {
                              IdeaFeedback(*owner, "Please make a selection in the rhythm browser first");
                              return;
                          }
                          std::vector<const PhraseDef*> defs;
                          for (DatabaseRecord* record : selected)
                              defs.push_back(library->GetPhraseDef(record));
                          append(defs, "Rhythms added to the Idea Tool");
                      });
    auto* remove = IdeaRemoveButton(
        "Remove rhythm pattern from the list of possible rhythms.",
        [owner, trackId, parts](UIButton*)
        {
            const std::vector<int32_t> rows = SelectedIdeaRows(*parts->list);
            if (rows.empty() ||
                !idea_tool::EditTrack(*owner, trackId, "Rhythms removed from the Idea Tool",
                                      [&](Track& edited) { EraseIdeaEntries(edited.ideaRhythms, rows); }))
                return;
            RemoveIdeaRows(*parts, rows);
            const int32_t count = parts->list->CountItems();
            if (count == 0)
                UpdateIdeaRemove(*parts);
            else
                ActivateIdeaRow(*parts, std::min(rows.front(), count - 1));
        });
    parts->remove = remove;
    list->Subscribe(list,
                    list_mask::kSelected | list_mask::kSelectedAgain | list_mask::kDeselected |
                        list_mask::kEmptyClick,
                    [owner, parts](Publisher*, uint32_t bits, void*, int32_t)
                    {
                        if ((bits & list_mask::kEmptyClick) != 0)
                            if (auto* context = dynamic_cast<SongEditorContext*>(owner->GetContext()))
                                context->ShowBrowserTab(1);
                        UpdateIdeaRemove(*parts);
                    });
    list->SetDropType(0, FourCC("DRph"));
    list->onDrop = [parts, append](UIList*, PMessage* message, UIListItem*)
    {
        std::unique_ptr<PhraseDef> holder;
        const PhraseDef* def = DroppedIdeaPhrase(message, &holder);
        if (def == nullptr) return;
        parts->list->DeselectAll();
        append({def}, "Rhythm dropped on the Idea Tool");
    };
    return CandidateColumn("rhythms", "[b]Rhythms:[/b]", use, scroller, add, remove, width);
}

// The variations by category, each item naming its variation; those for tracks only are offered too, as
// generated phrases go into a track.
void IdeaVariationMenu(UIPopUp* menu)
{
    const VariationDB* library = GetVariationDB();
    if (library == nullptr) return;
    for (VariationCategory category : {VariationCategory::NoteAndPitch, VariationCategory::RhythmAndTiming,
                                       VariationCategory::ExpressionAndDynamics,
                                       VariationCategory::PhraseOperations, VariationCategory::MidiUtilities})
    {
        TArray<const PhraseController*> found =
            library->CollectByCategory(category, false, PhraseControllerFlags::kNeverOffered);
        if (found.CountItems() == 0) continue;
        auto* sub = new UIPopUp;
        for (int32_t i = 0; i < found.CountItems(); ++i)
        {
            PMessage message(FourCC("TCon"));
            message.AddString("name", (*found.ItemAt(i))->name.String());
            sub->AddItem(new UIMenuItem((*found.ItemAt(i))->name.String(), &message, 0, 0));
        }
        menu->AddItem(new UIMenuItem(VariationCategoryTitle(category), sub));
    }
}

UIElement* VariationCandidates(SongView& view, Track& track, UIElement* use, float width)
{
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto parts = std::make_shared<idea_list_parts>();
    std::vector<PString> names;
    for (PhraseController* variation : track.ideaVariations)
        names.push_back(variation != nullptr ? variation->name : PString());
    UIScrollGroup* scroller = IdeaListScroller(
        names, *parts, width, kCandidateRowsShown * PFontManager::Get()->GetFontHeight(), 64000);
    UIList* list = parts->list;
    list->SetName("variationlist");

    auto append = [owner, trackId, parts](const PhraseController& variation, const char* label)
    {
        PString added;
        const bool done = idea_tool::EditTrack(*owner, trackId, label,
                                               [&](Track& edited)
                                               {
                                                   auto* copy = new PhraseController(variation);
                                                   edited.ideaVariations.AddItem(copy);
                                                   added = copy->name;
                                               });
        if (done) parts->list->AddString(added.String(), nullptr);
    };
    auto* menu = new UIPopUp;
    IdeaVariationMenu(menu);
    auto* add = new UIMenuField(nullptr, "Add...", -1, menu, 0,
                                [append](UIMenuField*, UIMenuItem* item)
                                {
                                    const char* name = nullptr;
                                    if (item == nullptr || item->Message() == nullptr ||
                                        item->Message()->FindString("name", &name) != 0 || name == nullptr)
                                        return;
                                    // A name the library lacks changes nothing.
                                    VariationDB* library = GetVariationDB();
                                    std::unique_ptr<PhraseController> found =
                                        library != nullptr ? library->FindVariation(name) : nullptr;
                                    if (found != nullptr) append(*found, "Variation added to the Idea Tool");
                                });
    add->SetName("addvariation");
    add->SetHelpText("Select the possible variations to use.");
    // As wide as its text and the arrow, so that it and Remove fit beside the caption.
    const float addWidth = SystemTextWidth("Add...") + 28;
    add->SetSizeLimits(addWidth, addWidth, -1, -1, 0, -1);
    auto* remove = IdeaRemoveButton(
        "Remove variation from the list of possible variations.",
        [owner, trackId, parts](UIButton*)
        {
            const std::vector<int32_t> rows = SelectedIdeaRows(*parts->list);
            if (rows.empty() ||
                !idea_tool::EditTrack(*owner, trackId, "Variations removed from the Idea Tool",
                                      [&](Track& edited) { EraseIdeaEntries(edited.ideaVariations, rows); }))
                return;
            RemoveIdeaRows(*parts, rows);
            UpdateIdeaRemove(*parts);
        });
    parts->remove = remove;
    list->Subscribe(list, list_mask::kSelected | list_mask::kSelectedAgain | list_mask::kDeselected,
                    [parts](Publisher*, uint32_t, void*, int32_t) { UpdateIdeaRemove(*parts); });
    list->SetDropType(0, FourCC("DRmo"));
    list->onDrop = [append](UIList*, PMessage* message, UIListItem*)
    {
        void* pointer = nullptr;
        if (message == nullptr || message->FindPointer("modificator", &pointer) != 0 || pointer == nullptr)
            return;
        append(*static_cast<const PhraseController*>(pointer), "Variation dropped on the Idea Tool");
    };
    return CandidateColumn("variations", "[b]Variations:[/b]", use, scroller, add, remove, width);
}

// The master track's list of possible progressions, copied from the progression browser's selection.
UIElement* ProgressionCandidates(SongView& view, Song& song)
{
    SongView* owner = &view;
    auto parts = std::make_shared<idea_list_parts>();
    std::vector<PString> names;
    for (ChordProgression* progression : song.generatorSettings.progressions)
        names.push_back(progression != nullptr ? progression->name : PString());
    UIScrollGroup* scroller = IdeaListScroller(names, *parts, 320, 64, 1024);
    parts->list->SetName("progressionlist");
    auto* group = IdeaGroup(VERTICAL, "progressions", 4);
    group->AddChild(scroller);
    auto* buttons = IdeaGroup(HORIZONTAL, "buttons", 4);
    buttons->AddChild(IdeaAddButton(
        "Add selected progression from the library\nto the list of possible progressions.",
        [owner, parts](UIButton*)
        {
            TList<DatabaseRecord*> selected;
            if (ChordProgressionDB* library = GetChordProgressionDB()) library->GetSelectedRecords(&selected);
            if (selected.IsEmpty())
            {
                IdeaFeedback(*owner, "Please make a selection in the browser first");
                return;
            }
            std::vector<PString> added;
            idea_tool::EditSong(*owner, "Progressions added to the Idea Tool",
                                [&](Song& edited)
                                {
                                    for (DatabaseRecord* record : selected)
                                    {
                                        auto* copy = new ChordProgression();
                                        copy->CopyFrom(ChordProgressionDB::GetProgression(record), false);
                                        edited.generatorSettings.progressions.AddItem(copy);
                                        added.push_back(copy->name);
                                    }
                                });
            for (const PString& name : added)
                parts->list->AddString(name.String(), nullptr);
        }));
    auto* remove = IdeaRemoveButton(
        "Remove progression from the list of possible progressions.",
        [owner, parts](UIButton*)
        {
            const std::vector<int32_t> rows = SelectedIdeaRows(*parts->list);
            if (rows.empty() ||
                !idea_tool::EditSong(*owner, "Progressions removed from the Idea Tool",
                                     [&](Song& edited)
                                     { EraseIdeaEntries(edited.generatorSettings.progressions, rows); }))
                return;
            RemoveIdeaRows(*parts, rows);
            UpdateIdeaRemove(*parts);
        });
    parts->remove = remove;
    buttons->AddChild(remove);
    group->AddChild(buttons);
    parts->list->Subscribe(parts->list,
                           list_mask::kSelected | list_mask::kSelectedAgain | list_mask::kDeselected |
                               list_mask::kEmptyClick,
                           [owner, parts](Publisher*, uint32_t bits, void*, int32_t)
                           {
                               if ((bits & list_mask::kEmptyClick) != 0)
                                   if (auto* context = dynamic_cast<SongEditorContext*>(owner->GetContext()))
                                       context->ShowBrowserTab(4);
                               UpdateIdeaRemove(*parts);
                           });
    return group;
}

} // namespace

// ---- the edit path
// ------------------------------------------------------------------------------------------

namespace idea_tool
{
bool EditTrack(SongView& view, int32_t trackId, const char* label, const std::function<void(Track&)>& change)
{
    Song* song = view.song;
    if (song == nullptr) return false;
    if (!song->trackLock.Lock())
    {
        IdeaFeedback(view, kBusy);
        return false;
    }
    Track* track = IdeaTrackById(song, trackId);
    if (track != nullptr) change(*track);
    TESKEditor::UnlockSong(song);
    if (track != nullptr) view.RecordUndo("%s", label);
    return track != nullptr;
}

bool EditSong(SongView& view, const char* label, const std::function<void(Song&)>& change)
{
    Song* song = view.song;
    if (song == nullptr) return false;
    if (!song->trackLock.Lock())
    {
        IdeaFeedback(view, kBusy);
        return false;
    }
    change(*song);
    TESKEditor::UnlockSong(song);
    view.RecordUndo("%s", label);
    return true;
}

int32_t& ApplyForAllTracks()
{
    static int32_t applyForAll = 0;
    return applyForAll;
}

const char* ConfirmCustomOrder(SongView& view, int32_t trackId, const PString& formula, bool applyToAll)
{
    IdeaToolColumn* column = view.idea_tool.get();
    if (formula.IsEmpty())
    {
        EditTrack(view, trackId, kSettingChanged,
                  [](Track& track)
                  {
                      track.ideaCustomOrder.SetTo("");
                      track.ideaArrangement = 0;
                  });
        if (UIUniversalController* control =
                column != nullptr ? column->ArrangementControl(trackId) : nullptr)
            control->SetValue(0);
        IdeaFeedback(view, kInvalidOrder);
        return kInvalidOrder;
    }
    std::vector<int32_t> updated;
    const bool done = EditTrack(view, trackId, "Custom phrase order changed",
                                [&](Track& track)
                                {
                                    track.ideaCustomOrder = formula;
                                    track.ideaArrangement = kCustomOrder;
                                    updated.push_back(track.id);
                                    if (!applyToAll || view.song == nullptr) return;
                                    for (Track* other : view.song->tracks)
                                    {
                                        if (other == nullptr || other == &track || other->type >= 2 ||
                                            other->id == Track::kPreviewTrackId ||
                                            other->id == Track::kPreviewTrackId2 || other->ideaEnabled == 0)
                                            continue;
                                        other->ideaCustomOrder = formula;
                                        other->ideaArrangement = kCustomOrder;
                                        updated.push_back(other->id);
                                    }
                                });
    if (!done) return "";
    // Only live controls are updated: a track without a panel keeps just its fields.
    if (column != nullptr)
        for (int32_t id : updated)
            if (UIUniversalController* control = column->ArrangementControl(id))
            {
                control->SetValueLabel(kCustomOrder, formula.String());
                control->SetValue(kCustomOrder);
            }
    return "";
}

bool OpenCustomOrderDialog(SongView& view, int32_t trackId)
{
    auto* window = dynamic_cast<UIWindowBase*>(view.Window());
    Track* track = IdeaTrackById(view.song, trackId);
    if (window == nullptr || track == nullptr) return false;
    auto* content = IdeaGroup(VERTICAL, "customorder", 6);
    auto* field = new UITextControl(200, 0);
    field->SetName("labl");
    field->SetText(track->ideaCustomOrder.String(), "Arrangement");
    // Shown while the field is empty and not being edited; the placeholder is the editor's.
    field->idleHint.SetTo("Arrangement");
    if (Context* context = view.GetContext())
        field->SetupRecentItems("recent_phraseorders", context, nullptr);
    // The field keeps its own width; the filler takes what the hint below leaves over.
    field->SetSizeLimits(200, 200, -1, -1, 0, -1);
    auto* fieldRow = IdeaGroup(HORIZONTAL, "fieldrow", 0);
    fieldRow->AddChild(field);
    fieldRow->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 64000, 1, 1, 1, 0));
    content->AddChild(fieldRow);
    content->AddTextLine(
        "[b][*1.2]['info'][/*] Hints:[/b] Enter custom phrase order. Use letters [b][*1.2]A[/*][/b], "
        "[b][*1.2]B[/*][/b], [b][*1.2]C[/*][/b], etc for phrases.\n[b][*1.2]A'[/*][/b] means: one variation "
        "applied to [b][*1.2]A[/*][/b]. [b][*1.2]A''[/*][/b] means two variations...\nYou can assign a "
        "length "
        "to letters, e.g. [b][*1.2]A4[/*][/b] means [b][*1.2]A[/*][/b] lasts for 4 quarter notes.\nWhen "
        "length is used, all letters turn to be fixed size units, phrase lengths are ignored.\nLength is "
        "valid "
        "until the next length, so for [b][*1.2]A4BCD[/*][/b] [b][*1.2]B[/*][/b], [b][*1.2]C[/*][/b] and "
        "[b][*1.2]D[/*][/b] are also 4 quarter notes.\nUse [b][*1.2]R[/*][/b] for inserting a rest. E.g. "
        "[b][*1.2]R2[/*][/b] means 2 quarter notes of rest.\nYou can use spaces to make it more readable.");
    content->AddChild(
        Labelled("Apply For All Tracks",
                 IdeaChoice("applyall",
                            "Set the phrase order for all other tracks\nthat are enabled for the "
                            "Idea Tool.",
                            {{"No", 0}, {"Yes", 1}}, ApplyForAllTracks(),
                            [](int32_t value) { ApplyForAllTracks() = value; })));
    SongView* owner = &view;
    window->OpenStandardModalLayer(PRect(), -1, content, "Custom Phrase Order",
                                   modal_buttons::kOK | modal_buttons::kCancel, 0,
                                   [owner, trackId, field]()
                                   {
                                       PString text;
                                       text.SetTo(field->GetText() != nullptr ? field->GetText() : "");
                                       ConfirmCustomOrder(*owner, trackId, text, ApplyForAllTracks() != 0);
                                   });
    return true;
}

void OpenIdeasOptions(SongView& view, int32_t trackId, UIButton* button)
{
    Track* track = IdeaTrackById(view.song, trackId);
    if (track == nullptr || button == nullptr) return;
    UIPopUp menu;
    InitializeIdeasPopup(menu, *track, view);
    const PRect frame = button->GetFrame();
    menu.Go(PPoint(frame.left, frame.bottom), button->Window(), button);
}
} // namespace idea_tool

void PrepareArrangementPresets(UIUniversalController& control, int32_t phrases)
{
    control.RemoveAllValues();
    if (phrases > 8)
    {
        control.AddValue("(No Arrangement)", 0);
        return;
    }
    const std::vector<const char*> presets = Track::PresetArrangements(std::max(phrases, 0));
    for (size_t i = 0; i < presets.size(); ++i)
        control.AddValue((std::string(presets[i]) + "...").c_str(), static_cast<int32_t>(i));
    control.AddValue("Random Preset", idea_tool::kRandomPreset);
    control.AddValue("Random Order", idea_tool::kRandomOrder);
    control.AddValue("Custom Order...", idea_tool::kCustomOrder);
}

// ---- the timeline's row
// ------------------------------------------------------------------------------------

UIElement* GenerateTimelineIdeaUI(SongView& view, Song& song)
{
    SongView* owner = &view;
    const CompositionGeneratorSettings& settings = song.generatorSettings;
    auto* row = IdeaGroup(HORIZONTAL, "ideatimeline", 4);
    row->AddFlags(UI_STOP_MOUSE_DOWN_SEARCH_HORIZONTALLY);

    auto* bars = new UIValueSelector<int32_t>(0);
    bars->SetName("bars");
    bars->Setup(1, 1000, 1, 1, "%d", "Bar");
    bars->SetHelpText("Set length to generate in bars.");
    bars->SetValue(settings.lengthInBars);
    bars->SetChangeCallback(
        [owner](UIValueSelector<int32_t>* changed)
        {
            const int32_t value = changed->GetValue();
            idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                [value](Song& edited) { edited.generatorSettings.lengthInBars = value; });
        });
    row->AddChild(Labelled("Bars:", bars));

    auto* signature = new UISignatureController();
    signature->SetName("signature");
    signature->SetHelpText("Set the time signature in the generated composition.");
    signature->SetSignature(settings.signature, false);
    signature->onChange = [owner](UISignatureController* changed)
    {
        const TimeSignature value = changed->Signature();
        idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                            [value](Song& edited) { edited.generatorSettings.signature = value; });
    };
    row->AddChild(Labelled("Signature:", signature));
    row->AddChild(IdeaSpacer(10));

    auto* repeat = new UIValueSelector<int32_t>(0);
    repeat->SetName("repeat");
    repeat->Setup(0, 100, 1, 1, "%d", "x");
    repeat->SetHelpText("You can repeat the generated line when needed");
    repeat->SetValue(settings.repeatCount);
    repeat->SetChangeCallback(
        [owner](UIValueSelector<int32_t>* changed)
        {
            const int32_t value = changed->GetValue();
            idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                [value](Song& edited) { edited.generatorSettings.repeatCount = value; });
        });

    // Replacing a selection or the current part takes its length and signature from there.
    auto enableFor = [bars, signature, repeat](int32_t mode)
    {
        const bool own = mode == 0 || mode == 1;
        bars->SetEnabled(own);
        signature->SetEnabled(own);
        signature->Invalidate();
        repeat->SetEnabled(own);
    };
    auto* mode = IdeaChoice(
        "mode",
        "Make your choice: you can replace the current composition,\npart, timeline "
        "selection or add a new part.\nWhen using the 'current part' make sure you select "
        "it\nby double-clicking on it.",
        {{"Replace Composition", 0},
         {"Replace Selection", 2},
         {"Replace Current Part", 3},
         {"Add New Part", 1}},
        settings.target,
        [owner, enableFor](int32_t value)
        {
            idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                [value](Song& edited) { edited.generatorSettings.target = value; });
            enableFor(value);
        });
    row->AddChild(Labelled("Mode:", mode));
    row->AddChild(IdeaSpacer(10));
    row->AddChild(Labelled("Repeat:", repeat));
    enableFor(settings.target);
    return row;
}

// ---- the master track's panel
// ------------------------------------------------------------------------------

UIElement* GenerateMasterTrackIdeaUI(SongView& view, Song& song)
{
    SongView* owner = &view;
    CompositionGeneratorSettings& settings = song.generatorSettings;
    auto* panel = IdeaGroup(VERTICAL, "ideamaster", 4);
    panel->AddFlags(UI_STOP_MOUSE_DOWN_SEARCH_HORIZONTALLY);
    const float captionWidth = SystemTextWidth("Chord Progressions:") + 8;

    if (settings.workflow == 1 || settings.workflow == 2)
    {
        const Track* melody = IdeaTrackById(&song, settings.melodyTrackId);
        PString name = melody != nullptr ? const_cast<Track*>(melody)->GetDisplayName() : PString("Invalid!");
        char text[512];
        std::snprintf(text, sizeof text,
                      "Master track will be the result of melody harmonization of track '%s'.",
                      name.String());
        auto* notice = new UIString(text, nullptr, 0xFFFF0000, true);
        panel->AddChild(notice);
    }
    else
    {
        // The mode menu carries the two chord options as check items of their own below a separator.
        static constexpr const char* kModes[] = {
            "Select scale and (relative) random progression from browser for that scale",
            "Select scale and choose from specified list of (relative) progressions randomly",
            "Select scale and generate progression based on rule",
            "Select from specified progressions with absolute chords, then find a scale",
            "Select random progression with absolute chords, then find a scale"};
        auto* modes = new UIPopUp;
        for (int32_t i = 0; i < 5; ++i)
            modes
                ->AddItem(new UIMenuItem(
                    kModes[i],
                    [owner, i](UIMenuItem*)
                    {
                        idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                            [i](Song& edited)
                                            { edited.generatorSettings.progressionSource = i; });
                        RequestIdeaRebuild(*owner);
                    },
                    false))
                ->SetMarked(settings.progressionSource == i);
        modes->AddSeparator();
        auto optionItem = [owner, modes](const char* label, int32_t bit, bool on)
        {
            UIMenuItem* item = modes->AddItem(new UIMenuItem(
                label,
                [owner, bit](UIMenuItem* chosen)
                {
                    bool now = false;
                    if (idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                            [&](Song& edited)
                                            {
                                                edited.generatorSettings.options ^= bit;
                                                now = (edited.generatorSettings.options & bit) != 0;
                                            }))
                        chosen->SetMarked(now);
                },
                true));
            item->SetStandAlone(true);
            item->SetMarked(on);
        };
        optionItem("Use universal notation for chords", 1, (settings.options & 1) != 0);
        optionItem("Automatically transpose and invert chords for optimal voice leading", 2,
                   (settings.options & 2) != 0);
        auto* modeField = new UIMenuField(nullptr,
                                          settings.progressionSource >= 0 && settings.progressionSource < 5
                                              ? kModes[settings.progressionSource]
                                              : "",
                                          -1, modes, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
        modeField->SetName("progressionmode");
        // The field would take its label from the first marked item, which may be a switch.
        modeField->SetLabel(settings.progressionSource >= 0 && settings.progressionSource < 5
                                ? kModes[settings.progressionSource]
                                : "");
        panel->AddChild(modeField);

        if (settings.progressionSource >= 0 && settings.progressionSource <= 2)
        {
            // A scale never set shows (and becomes) the composition's.
            if (settings.scale.name.IsEmpty() || settings.scale.intervals.IsEmpty() ||
                !settings.scale.IsValid())
                if (SongFragment* root = song.GetRootFragment())
                    if (const Scale* composition = root->GetScale()) settings.scale = *composition;
            auto* scale = new UIScaleController2(0, 0);
            scale->SetName("scale");
            scale->SetScale(settings.scale, false);
            scale->SetChangeHandler(
                [owner](UIScaleController2* changed)
                {
                    const Scale value = changed->GetScale();
                    idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                        [&](Song& edited) { edited.generatorSettings.scale = value; });
                    changed->CalculateLimits();
                    changed->ResizeTo(changed->PreferredWidth(), changed->PreferredHeight());
                });
            panel->AddChild(Labelled("Scale:", scale, captionWidth));
        }
        if (settings.progressionSource == 2)
        {
            auto* rules = IdeaGroup(HORIZONTAL, "rules", 8);
            // The rule sets by name; a name no set carries falls back to the default set.
            std::vector<RuleSetMenuItem> items;
            if (ChordProgressionRuleDB* library = GetChordProgressionRuleDB())
                library->PrepareRuleSetMenu(&items, settings.chordRulesName, true);
            const bool known = std::any_of(items.begin(), items.end(),
                                           [&](const RuleSetMenuItem& item) { return item.marked; });
            if (!known) settings.chordRulesName.SetTo("Default Major Scale Rules");
            auto* ruleMenu = new UIPopUp;
            int32_t current = -1;
            for (const RuleSetMenuItem& entry : items)
            {
                if (current < 0 && entry.name == settings.chordRulesName)
                    current = static_cast<int32_t>(&entry - items.data());
                std::string name(entry.name.String());
                name.resize(std::min<size_t>(name.size(), CompositionGeneratorSettings::kMaxRulesNameLength));
                PMessage message(FourCC("rul2"));
                message.AddString("rulename", name.c_str());
                ruleMenu->AddItem(new UIMenuItem(entry.name.String(), &message, 0, 0))
                    ->SetMarked(entry.name == settings.chordRulesName);
            }
            ruleMenu->AddSeparator();
            auto switchItem = [owner, ruleMenu](const char* label, uint32_t what,
                                                int32_t CompositionGeneratorSettings::*field, bool on)
            {
                UIMenuItem* item = ruleMenu->AddItem(new UIMenuItem(
                    label,
                    [owner, field](UIMenuItem* chosen)
                    {
                        const int32_t value = chosen->IsMarked() ? 0 : 1;
                        if (idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                                [&](Song& edited)
                                                { edited.generatorSettings.*field = value; }))
                            chosen->SetMarked(value != 0);
                    },
                    true));
                (void)what;
                item->SetStandAlone(true);
                item->SetMarked(on);
            };
            switchItem("Keep harmonic rhythm", FourCC("keep"),
                       &CompositionGeneratorSettings::keepHarmonicRhythm, settings.keepHarmonicRhythm != 0);
            switchItem("Allow returning to previous chord", FourCC("allo"),
                       &CompositionGeneratorSettings::allowReturning, settings.allowReturning != 0);
            auto* ruleChoice = new UIMenuField(
                nullptr, "Select", -1, ruleMenu, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                [owner](UIMenuField*, UIMenuItem* item)
                {
                    const char* name = nullptr;
                    if (item == nullptr || item->Message() == nullptr ||
                        item->Message()->FindString("rulename", &name) != 0 || name == nullptr)
                        return;
                    const std::string chosen(name);
                    idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                        [&](Song& edited)
                                        { edited.generatorSettings.chordRulesName.SetTo(chosen.c_str()); });
                });
            ruleChoice->SetName("chordrules");
            ruleChoice->SetHelpText("Select rules for generating the chord progression.\nMake sure the rules "
                                    "match the scale.");
            ruleChoice->SetSizeLimits(1, 400, -1, -1, 0, 0);
            // "Select" while no rule set is marked: the switches' marks never name the field.
            ruleChoice->SetLabel(current >= 0 ? items[static_cast<size_t>(current)].name.String() : "Select");
            rules->AddChild(Labelled("Chord rules:", ruleChoice));

            const int32_t most = std::max(1, settings.signature.numerator * settings.lengthInBars);
            char right[16];
            std::snprintf(right, sizeof right, "%d", most);
            auto* count =
                new UISliderControl(SystemTextWidth("01 Chord Count: 4 1600"), "Chord Count", "%.0f", 1.0f,
                                    static_cast<float>(most) + 0.9f, "1", right, nullptr, 0);
            count->SetName("chordcount");
            count->SetHelpText("Select the number of chords to use.");
            count->SetValue(
                std::clamp(static_cast<float>(settings.chordCount), 1.0f, static_cast<float>(most) + 0.9f),
                0);
            count->SetEnabled(settings.keepHarmonicRhythm == 0);
            count->changeCallback = [owner](UISliderControl* changed, ui_action)
            {
                const auto value = static_cast<int32_t>(std::trunc(changed->RawValue()));
                idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                    [value](Song& edited) { edited.generatorSettings.chordCount = value; });
            };
            rules->AddChild(count);

            auto* diversity = new UISliderControl(SystemTextWidth("EXP. Diversity: 50000 UNEXP"), "Diversity",
                                                  "%.0f", 0, 100, "EXP.", "UNEXP.", nullptr, 0);
            diversity->SetName("diversity");
            diversity->SetHelpText(
                "Select diversity option.\n'Expected' means using the weight/probability for each chord.\n"
                "'Unexpected' means using reversed weights, that is probable rules\nbecome improbable, while "
                "improbable rules become probable.\nHalfway between the two options all rules have the same "
                "weight/probability.");
            diversity->SetValue(settings.diversity, 0);
            diversity->changeCallback = [owner](UISliderControl* changed, ui_action)
            {
                const float value = changed->RawValue();
                idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                    [value](Song& edited) { edited.generatorSettings.diversity = value; });
            };
            rules->AddChild(diversity);
            panel->AddChild(rules);
        }
        if (settings.progressionSource == 1 || settings.progressionSource == 3)
        {
            UIElement* list = ProgressionCandidates(view, song);
            panel->AddChild(Labelled("Chord Progressions:", list, captionWidth));
        }
    }

    auto* tempo = new UITempoController2(nullptr);
    tempo->SetName("tempo");
    tempo->SetHelpText("Set composition tempo");
    tempo->SetTempo(settings.tempo);
    tempo->onChange = [owner](UITempoController2* changed)
    {
        const float value = changed->Tempo();
        idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                            [value](Song& edited) { edited.generatorSettings.tempo = value; });
    };
    panel->AddChild(Labelled("Tempo:", tempo, captionWidth));
    return panel;
}

// ---- a track's panel
// ---------------------------------------------------------------------------------------

UIElement* GenerateTrackIdeaUI(SongView& view, Track& track)
{
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto* panel = IdeaGroup(VERTICAL, "ideatrack", 2);
    const float columnWidth = SystemTextWidth("Variations: XXXXXXX Use: 1111");
    const float variationWidth = columnWidth + 10.0f * PFontManager::ScaleSize(1.0f);

    auto* columns = IdeaGroup(HORIZONTAL, "columns", 8);
    UIUniversalController* arrangement = new UIUniversalController(1, UIUniversalController::kMenu);
    auto* phrasesUse = IdeaChoice(
        "phrasesuse",
        "Choose 1 to 8 phrases from the list of possible phrases\nor use the existing phrases in the track.",
        {{"Existing phrases", 0},
         {"1", 1},
         {"2", 2},
         {"3", 3},
         {"4", 4},
         {"5", 5},
         {"6", 6},
         {"7", 7},
         {"8", 8}},
        track.ideaPhraseCount,
        [owner, trackId, arrangement](int32_t value)
        {
            if (!idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                      [value](Track& edited)
                                      {
                                          edited.ideaPhraseCount = value;
                                          edited.ideaArrangement = 0;
                                      }))
                return;
            PrepareArrangementPresets(*arrangement, value);
            arrangement->SetValue(0);
        });
    columns->AddChild(PhraseCandidates(view, track, phrasesUse, columnWidth));
    columns->AddChild(RhythmCandidates(
        view, track,
        TrackChoice(view, trackId, "rhythmsuse",
                    "Choose 1 to 4 rhythm patterns from the list,\nor do not apply rhythm at all (0).",
                    {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}, &Track::ideaRhythmCount,
                    track.ideaRhythmCount),
        columnWidth));
    columns->AddChild(VariationCandidates(
        view, track,
        TrackChoice(view, trackId, "variationsuse",
                    "Choose 1 to 4 variations from the list,\nor do not apply variations at all (0).",
                    {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}, &Track::ideaVariationCount,
                    track.ideaVariationCount),
        variationWidth));
    panel->AddChild(columns);
    panel->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 1, 0, 64000, 0, 1));

    auto* bottom = IdeaGroup(HORIZONTAL, "bottom", 2);
    arrangement->SetName("arrangement");
    arrangement->SetHelpText("Select or enter a formula for arranging the phrases");
    PrepareArrangementPresets(*arrangement, track.ideaPhraseCount);
    if (track.ideaArrangement == idea_tool::kCustomOrder && !track.ideaCustomOrder.IsEmpty())
        arrangement->SetValueLabel(idea_tool::kCustomOrder, track.ideaCustomOrder.String());
    arrangement->SetValue(track.ideaArrangement);
    arrangement->SetSizeLimits(1, columnWidth - SystemTextWidth("MM"), 1, 64000, 0, 0);
    arrangement->fAction = [owner, trackId](UIUniversalController* chosen, int32_t)
    {
        const int32_t value = chosen->GetValue();
        idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                             [value](Track& edited) { edited.ideaArrangement = value; });
        if (value == idea_tool::kCustomOrder) idea_tool::OpenCustomOrderDialog(*owner, trackId);
    };
    if (view.idea_tool) view.idea_tool->SetArrangementControl(trackId, arrangement);
    bottom->AddChild(Labelled("['scri']:", arrangement));

    bottom->AddChild(Labelled(
        "['magn']:", TrackChoice(view, trackId, "magnet",
                                 "Enabling the magnet will transpose the phrase automatically, based on the "
                                 "previous phrase.",
                                 {{"None", 0},
                                  {"Minimize note distance from previous phrase", 1},
                                  {"Approach average note height of previous phrase", 2},
                                  {"Highest note follows envelope", 128},
                                  {"Average note height follows envelope", 129},
                                  {"Each note follows envelope", 130}},
                                 &Track::ideaMagnet, track.ideaMagnet)));
    bottom->AddChild(IdeaSpacer(8));
    UIButton* lock =
        RoundedIconButton(FourCC("lock"), 0.8f, false,
                          "Enable 'Lock To Scale' for the phrase.\nThis is useful for long phrases when "
                          "there\nare chord or scale "
                          "changes in the phrase.\nWhen enabled, it will create perfect voice leading.",
                          [owner, trackId](UIButton* pressed)
                          {
                              const int32_t on = pressed->GetState() != 0 ? 1 : 0;
                              idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                                   [on](Track& edited) { edited.ideaLock = on; });
                          });
    lock->SetName("lock");
    lock->SetState(track.ideaLock != 0 ? 1 : 0);
    bottom->AddChild(lock);
    bottom->AddChild(IdeaSpacer(8));

    auto* perPhrase = new UISliderControl(SystemTextWidth("00 Variations/Phrase: 0.51234"),
                                          "Variations/Phrase", "%.1f", 0, 4, "0", "4", nullptr, 0);
    perPhrase->SetName("variationsperphrase");
    perPhrase->SetHelpText("Select average number of variations applied to a single phrase.");
    perPhrase->SetValue(track.ideaVariationsPerPhrase, 0);
    perPhrase->changeCallback = [owner, trackId](UISliderControl* changed, ui_action)
    {
        const float value = changed->RawValue();
        idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                             [value](Track& edited) { edited.ideaVariationsPerPhrase = value; });
    };
    bottom->AddChild(perPhrase);
    bottom->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 1, 1, 1, 1, 0));
    UIButton* options = RoundedIconButton(FourCC("menu"), 0.9f, true, "Various generation options",
                                          [owner, trackId](UIButton* pressed)
                                          { idea_tool::OpenIdeasOptions(*owner, trackId, pressed); });
    options->SetName("options");
    bottom->AddChild(options);
    bottom->AddChild(IdeaSpacer(10));
    panel->AddChild(bottom);
    return panel;
}

// ---- the melody track's harmonization
// ----------------------------------------------------------------------

UIElement* GenerateHarmonizationIdeaUI(SongView& view, Track& track)
{
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto* panel = IdeaGroup(VERTICAL, "ideaharmonization", 4);
    const float captionWidth = SystemTextWidth("Allow 6th and 7th:") + 8;
    constexpr int32_t kAdaptive = 2, kBasic = 0, kRuleBased = 1;

    auto* first = IdeaGroup(HORIZONTAL, "algorithm", 20);
    first->AddChild(Labelled(
        "Harmonization:",
        IdeaChoice(
            "harmonization",
            "Select the harmonization algorithm.\n\n'[b]Adaptive[/b]': [d1]best choice for polyphonic and "
            "monophonic phrases,\n[t1]works well on sparse and dense melodies too.\n'[b]Basic "
            "Functional[/b]': uses 18th century rules, works on sparse monophonic phrases,\n'[b]Rule "
            "Based[/b]' also works on polyphonic phrases, uses only chords that the rules contain.\n \n"
            "['info'] Please note that the master track scale is important and is used during "
            "harmonization.",
            {{"Adaptive", kAdaptive}, {"Basic Functional", kBasic}, {"Rule Based", kRuleBased}}, track.algo,
            [owner, trackId](int32_t value)
            {
                if (idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                         [value](Track& edited) { edited.algo = value; }))
                    RequestIdeaRebuild(*owner);
            }),
        captionWidth));
    if (track.algo == kRuleBased)
    {
        std::vector<RuleSetMenuItem> items;
        if (ChordProgressionRuleDB* library = GetChordProgressionRuleDB())
            library->PrepareRuleSetMenu(&items, PString(), true);
        auto find = [&](const PString& name) -> int32_t
        {
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].name == name) return static_cast<int32_t>(i);
            return -1;
        };
        // A name the library lost becomes the composition's rule set, else the first set (or none).
        int32_t selected = find(track.rulename);
        if (selected < 0 && track.song != nullptr && track.song->GetRootFragment() != nullptr)
        {
            track.rulename = track.song->GetRootFragment()->ruleSetName;
            selected = find(track.rulename);
        }
        if (selected < 0)
        {
            track.rulename = items.empty() ? PString() : items.front().name;
            selected = 0;
        }
        auto* rules = new UIUniversalController(1, UIUniversalController::kMenu);
        rules->SetName("rules");
        rules->SetHelpText("Select the chord progression rules to use.");
        for (size_t i = 0; i < items.size(); ++i)
            rules->AddValue(items[i].name.String(), static_cast<int32_t>(i));
        rules->SetValue(selected);
        rules->fAction = [owner, trackId, items](UIUniversalController* chosen, int32_t)
        {
            const int32_t index = chosen->GetValue();
            const PString name = index >= 0 && index < static_cast<int32_t>(items.size())
                                     ? items[static_cast<size_t>(index)].name
                                     : PString();
            idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                 [&](Track& edited) { edited.rulename = name; });
        };
        first->AddChild(Labelled("Rules:", rules));
    }
    panel->AddChild(first);

    panel->AddChild(Labelled("Chord Change:",
                             TrackChoice(view, trackId, "chordchange", nullptr,
                                         {{"On Bars", 0},
                                          {"On Bars or Strong Beats (Automatic)", 1},
                                          {"On Strong Beats", 2},
                                          {"On Beats", 3}},
                                         &Track::chrdpos, track.chrdpos),
                             captionWidth));

    const std::initializer_list<std::pair<const char*, int32_t>> often = {
        {"No", 0}, {"Rarely (25%)", 1}, {"Sometimes (50%)", 2}, {"Often (75%)", 3}, {"Always (100%)", 4}};
    auto* third = IdeaGroup(HORIZONTAL, "options", 20);
    if (track.algo == kRuleBased)
    {
        third->AddChild(
            Labelled("Allow 6th and 7th:",
                     TrackChoice(view, trackId, "allow67", nullptr,
                                 {{"No", 0}, {"Only 6th", 1}, {"Only 7th", 2}, {"Both 6th and 7th", 3}},
                                 &Track::allow6th7th, track.allow6th7th),
                     captionWidth));
        third->AddChild(Labelled("Expectedness:", TrackChoice(view, trackId, "expectedness", nullptr,
                                                              {{"Most Expected", 0},
                                                               {"Expected", 1},
                                                               {"Less Expected", 2},
                                                               {"Unexpected", 3},
                                                               {"Random", 4}},
                                                              &Track::expectedness, track.expectedness)));
    }
    else if (track.algo == kBasic)
    {
        third->AddChild(Labelled("Allow II, III, VI:",
                                 TrackChoice(view, trackId, "allowsecondary", nullptr, often,
                                             &Track::allow23and6, track.allow23and6),
                                 captionWidth));
        third->AddChild(
            Labelled("Allow Dominant 7th:", TrackChoice(view, trackId, "allowdominant", nullptr, often,
                                                        &Track::allowdom7, track.allowdom7)));
    }
    panel->AddChild(third);

    if (track.algo != kAdaptive)
    {
        auto* fourth = IdeaGroup(HORIZONTAL, "ends", 20);
        fourth->AddChild(
            Labelled("Start With:",
                     TrackChoice(view, trackId, "startwith", nullptr, {{"I", 1}, {"V", 2}, {"I or V", 4}},
                                 &Track::startwith, track.startwith),
                     captionWidth));
        fourth->AddChild(Labelled("End With:", TrackChoice(view, trackId, "endwith", nullptr,
                                                           {{"I", 128}, {"I-V-I", 512}, {"II-V-I", 1024}},
                                                           &Track::endwith, track.endwith)));
        fourth->AddTextLine("(if melody allows)");
        panel->AddChild(fourth);
    }
    return panel;
}

// ---- the column's panels
// -------------------------------------------------------------------------------------

IdeaToolColumn::~IdeaToolColumn()
{
    DropPreparedPanels();
    Retire();
    for (UIElement* panel : fRetired)
        delete panel;
    for (UIElement* panel : fJustRetired)
        delete panel;
}

void IdeaToolColumn::Retire()
{
    // Only the panels the view still holds are looked at: a window that quits deletes the view's children,
    // and a panel it deleted is forgotten here without being touched.
    for (UIElement* panel : fShown)
        if (fView.IndexOfChild(panel) >= 0 && fView.DetachChild(panel) == 0) fJustRetired.push_back(panel);
    fShown.clear();
    fArrangementControls.clear();
}

UIUniversalController* IdeaToolColumn::ArrangementControl(int32_t trackId) const
{
    const auto found = fArrangementControls.find(trackId);
    return found != fArrangementControls.end() ? found->second : nullptr;
}

void IdeaToolColumn::SetArrangementControl(int32_t trackId, UIUniversalController* control)
{
    fArrangementControls[trackId] = control;
}

void IdeaToolColumn::Show(UIElement* panel)
{
    if (panel == nullptr) return;
    fShown.push_back(panel);
    // Out of sight until the column's painter places it.
    panel->MoveTo(PPoint{0, -1000}, false);
    fView.AddChild(panel);
    panel->CalculateGroupLimits();
}

void IdeaToolColumn::Rebuild()
{
    // The panels retired by the rebuild before this one can no longer be in any callback's way; this
    // rebuild's may be. The panels made ahead for this rebuild's bands are not retired.
    if (!fShown.empty()) Retire();
    for (UIElement* panel : fRetired)
        delete panel;
    fRetired.clear();
    fRetired.swap(fJustRetired);
    Song* song = fView.song;
    if (fView.editing_mode == 4 && song != nullptr)
        for (segmentinfo& band : fView.segments)
        {
            band.idea_panel = nullptr;
            if (band.kind == segment_kind::SEG_TIMELINE)
                band.idea_panel = GenerateTimelineIdeaUI(fView, *song);
            else if (band.kind == segment_kind::SEG_MASTER_TRACK)
            {
                band.idea_panel = fMaster != nullptr ? fMaster : GenerateMasterTrackIdeaUI(fView, *song);
                fMaster = nullptr;
            }
            else if (band.kind == segment_kind::SEG_TRACK && band.track != nullptr)
            {
                const auto made = fTrackPanels.find(band.track->id);
                if (made != fTrackPanels.end())
                {
                    band.idea_panel = made->second;
                    fTrackPanels.erase(made);
                }
                else
                    band.idea_panel = BuildTrackPanel(*band.track);
            }
            Show(band.idea_panel);
        }
    // Made ahead for bands that were not built after all.
    DropPreparedPanels();
}

void IdeaToolColumn::DropPreparedPanels()
{
    delete fMaster;
    fMaster = nullptr;
    for (const auto& [id, panel] : fTrackPanels)
        delete panel;
    fTrackPanels.clear();
}

UIElement* IdeaToolColumn::BuildTrackPanel(Track& track)
{
    Song* song = fView.song;
    if (song == nullptr || track.type >= 2 || track.ideaEnabled == 0) return nullptr;
    const CompositionGeneratorSettings& settings = song->generatorSettings;
    const bool melody = track.id == settings.melodyTrackId;
    if (settings.workflow == 1 && melody) return GenerateHarmonizationIdeaUI(fView, track);
    if (settings.workflow == 2 && melody)
    {
        auto* both = IdeaGroup(HORIZONTAL, "ideaboth", 12);
        both->AddChild(GenerateTrackIdeaUI(fView, track));
        // The engraved rule tells the generated melody's settings from its harmonization's.
        auto* border = new UIBorder(0, 1);
        border->SetName("ideaborder");
        both->AddChild(border);
        both->AddChild(GenerateHarmonizationIdeaUI(fView, track));
        return both;
    }
    return GenerateTrackIdeaUI(fView, track);
}

namespace
{
// The panel's limits at the column's width: its preferred and its least height.
void MeasureIdeaPanel(UIElement* panel, float width)
{
    panel->CalculateGroupLimits();
    panel->RecalculateLayout(width, std::max(panel->PreferredHeight(), 1.0f));
    panel->CalculateGroupLimits();
}
} // namespace

int32_t IdeaToolColumn::PrepareMasterPanel(int32_t* minHeight)
{
    delete fMaster;
    fMaster = fView.song != nullptr ? GenerateMasterTrackIdeaUI(fView, *fView.song) : nullptr;
    if (fMaster == nullptr) return 0;
    MeasureIdeaPanel(fMaster, fView.idea_column_width);
    if (minHeight != nullptr) *minHeight = static_cast<int32_t>(fMaster->MinHeight()) + kPanelInset;
    return static_cast<int32_t>(fMaster->PreferredHeight()) + kPanelInset;
}

int32_t IdeaToolColumn::PrepareTrackPanel(Track& track)
{
    const auto old = fTrackPanels.find(track.id);
    if (old != fTrackPanels.end())
    {
        delete old->second;
        fTrackPanels.erase(old);
    }
    UIElement* panel = BuildTrackPanel(track);
    if (panel == nullptr) return 0;
    fTrackPanels[track.id] = panel;
    MeasureIdeaPanel(panel, fView.idea_column_width);
    return static_cast<int32_t>(panel->MinHeight()) + kPanelInset;
}

int32_t IdeaToolColumn::LeastBandHeight(const UIElement* panel)
{
    return panel != nullptr ? static_cast<int32_t>(panel->MinHeight()) + kPanelInset : 0;
}
