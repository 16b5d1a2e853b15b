/*
 * Builds the idea tool's candidate columns: a track's phrases, rhythms and variations, and a
 * song's chord progressions. Each builder fills a list from the model, then ties its buttons and
 * list events to callbacks that share one idea_list_parts. Adding and removing go through
 * EditTrack or EditSong first and touch the rows afterwards, because a row's index is what names
 * its entry and both lists must stay in the same order. The track columns also take drops, and the
 * phrase column passes its selected phrase on to the idea phrase inspector.
 */
#include "editor/songview/IdeaCandidateLists.h"

#include "editor/songview/IdeaToolControls.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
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
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/widgets/DatabaseUI.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace idea_tool
{
namespace
{
// A column's list and its Remove button, shared by the callbacks that keep them in step. The rows stand in
// the order of the track's (or the song's) list, so a row's index names its entry; rows hold no pointers.
struct idea_list_parts
{
    // Set by IdeaListScroller, so it is valid once that call returns; the callbacks use it without
    // a null test.
    UIList* list = nullptr;
    // Stays null until the builder has made its button, whose click callback needs this struct
    // first.
    UIButton* remove = nullptr;
};

// Reads the state from the list instead of taking it as an argument, so it can be called after a
// selection, a removal or an empty click alike.
void UpdateIdeaRemove(const idea_list_parts& parts)
{
    // SelectedIndex(0) is the first selected row and is negative when nothing is selected. The
    // null test covers the time before the builder has stored its button.
    if (parts.remove != nullptr) parts.remove->SetEnabled(parts.list->SelectedIndex(0) >= 0);
}

// A candidate list shows at least this many rows: its band grows to let it.
constexpr float kCandidateRowsShown = 3;

// The list in its scroll group, one text row per name.
UIScrollGroup* IdeaListScroller(const std::vector<PString>& rows, idea_list_parts& parts, float width,
                                float minHeight, float maxHeight)
{
    // Rows are added in the order of the names given, one for each, as a missing or extra row
    // would shift the indexes that the callbacks use to find entries.
    auto* list = new UIList(UIL_REPORT_DESELECTION | UIL_CLICK_EMPTY_DESELECTS);
    list->SetName("list");
    for (const PString& row : rows)
        list->AddString(row.String(), nullptr);
    // Handed back through parts because the return value is the scroll group; the builders rename
    // and subscribe to the list from here.
    parts.list = list;
    auto* scroller = new UIScrollGroup(0, "modscroller", 0, 2, list);
    // The list takes the height the band leaves over, above its least, so that the bottom row stays in view.
    scroller->SetSizeLimits(width, width, minHeight, maxHeight, 1, -1);
    return scroller;
}

UIButton* IdeaRemoveButton(const char* help, std::function<void(UIButton*)> click)
{
    // The icon button takes over the click callback by move; the callback holds its own shared
    // reference to the column's parts.
    UIButton* remove = RoundedIconButton(FourCC("dele"), 1.0f, true, help, std::move(click));
    remove->SetName("remove");
    // A new list has no selected row, so the button starts disabled; UpdateIdeaRemove enables it
    // from then on.
    remove->SetEnabled(false);
    return remove;
}

UIButton* IdeaAddButton(const char* help, std::function<void(UIButton*)> click)
{
    // Unlike Remove, this button is not disabled when there is nothing to take: the click
    // callbacks look at the browser's selection themselves and tell the user when it is empty.
    UIButton* add = RoundedIconButton(FourCC("add+"), 1.0f, true, help, std::move(click));
    add->SetName("add");
    return add;
}

// One column of candidates: caption, "Use:" choice, the list, and its buttons.
UIElement* CandidateColumn(const char* name, const char* caption, UIElement* use, UIScrollGroup* scroller,
                           UIElement* add, UIButton* remove, float width)
{
    // Stacks three bands in the order they are added: header, list, buttons. The add control is a
    // plain UIElement because the variations column passes a menu field where the others pass a
    // button.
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
    // Least and greatest width are the same, which keeps the column at the width asked for, while
    // its height may run from 1 to 64000.
    column->SetSizeLimits(width, width, 1, 64000, 0, 0);
    return column;
}

// The phrases of the generator that needs a phrase before and after it cannot be candidates.
bool IsBetweenPhrasesGenerator(const PhraseDef& def)
{
    // Compares the characters, not the pointers, and needs an exact match. The name is the one
    // thing tested, so a definition stored under another name counts as an ordinary phrase.
    return std::string_view(def.name.String()) == "Vidude Zazavev";
}

// Shared by the phrase column's Add button and its drop handler, so both refusals read the same.
constexpr const char* kBetweenPhrasesRefused =
    "Vidude Zazavev cannot be used here. It is a special\ngenerator "
    "that requires a 'previous' and a 'next' phrase.";

// The first set signature walking the composition's parts from the root, depth first; the walk stops at a
// part that follows the host's signature.
const TimeSignature* FirstIdeaSignature(const SongFragment* fragment)
{
    // A missing fragment and one marked external both end in null, which IdeaBarLength turns into
    // 4/4.
    if (fragment == nullptr || fragment->signature.IsExternalMarker()) return nullptr;
    // A part's own signature wins over those of its children, since it is tested before the loop
    // goes down.
    if (fragment->signature.IsValid()) return &fragment->signature;
    for (int i = 0; i < fragment->CountChildren(); ++i)
    {
        const SongFragment* child = fragment->ChildAt(i);
        // Tested here as well as in the recursive call because null alone would look like a child
        // without a signature, and the loop would go on to the next sibling.
        if (child != nullptr && child->signature.IsExternalMarker()) return nullptr;
        if (const TimeSignature* found = FirstIdeaSignature(child)) return found;
    }
    return nullptr;
}

// One bar of the composition's signature, 4/4 when it has none.
int32_t IdeaBarLength(const Song* song)
{
    // A null song is allowed and gives the 4/4 length, so a track without a song can still get a
    // phrase length.
    const TimeSignature* signature = song != nullptr ? FirstIdeaSignature(song->GetRootFragment()) : nullptr;
    return signature != nullptr ? signature->TicksPerBar() : TimeSignature::FourFour().TicksPerBar();
}

// "Name", or "Name #n" one above the number of the last entry of that name.
PString UniqueIdeaPhraseName(const Track& track, const PString& name)
{
    // Walks the whole list, with each match overwriting last, so the final match in list order
    // decides the number. With "Riff" and "Riff #2" in the list, last becomes 1, then 2, and the
    // result is "Riff #3".
    const std::string wanted(name.String());
    int32_t last = 0;
    for (const PhraseInstance* phrase : track.ideaPhrases)
    {
        // The list may hold null entries; they have no name to compare.
        if (phrase == nullptr) continue;
        const std::string other(phrase->definition.name.String());
        if (other == wanted)
        {
            // An entry with the bare name counts as number 1, so the first repeat of "Riff" is
            // called "Riff #2".
            last = 1;
            continue;
        }
        // Searches from the end because the wanted name may contain a '#' itself: for "Riff #2 #3"
        // the stem is "Riff #2" and the number 3.
        const size_t hash = other.rfind('#');
        if (hash == std::string::npos) continue;
        std::string stem = other.substr(0, hash);
        // Drops one space before the '#', so "Riff #2" and "Riff#2" both have the stem "Riff".
        if (!stem.empty() && stem.back() == ' ') stem.pop_back();
        const std::string digits = other.substr(hash + 1);
        // Whatever follows the '#' must be digits to the end: "Riff #2b" and "Riff #" are other
        // names, not numbered copies, and leave last as it was.
        if (stem != wanted || digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        last = std::atoi(digits.c_str());
    }
    // Zero means that no entry matched, so the name is free and stays unchanged.
    if (last == 0) return name;
    return PString::Format("%s #%d", name.String(), last + 1);
}

// A candidate made from a library or dropped definition: a generated phrase without length gets a bar.
PhraseInstance* IdeaPhraseOf(const PhraseDef& def, Track& track)
{
    // The caller takes ownership of the new phrase and puts it in the track's list; nothing here
    // adds it.
    auto* phrase = new PhraseInstance(&def);
    // Set by hand because the phrase is not in the track's list yet at this point.
    phrase->track = &track;
    // Applies to generated definitions alone: a recorded phrase of length 0 keeps it. The bar
    // comes from the song's first signature, so a generated phrase in a 4/4 song gets one 4/4 bar.
    if ((def.flags & PhraseDef::kGenerated) != 0 && phrase->definition.length <= 0)
        phrase->definition.length = IdeaBarLength(track.song);
    // Must come after the definition's length is settled, because the instance copies it; in the
    // other order a generated phrase would stay at 0.
    if (phrase->length <= 0) phrase->length = phrase->definition.length;
    return phrase;
}

// The idea tool's phrase inspector, when the editor has one.
UIInspector* IdeaPhraseInspector(SongView& view)
{
    // Null when the view has no editor, the editor has no bus context, or the child of that name
    // is missing or not a UIInspector. The caller then does nothing.
    Context* bus = view.editor != nullptr ? view.editor->GetBusContext() : nullptr;
    return bus != nullptr ? dynamic_cast<UIInspector*>(bus->FindChild("IdeaPhraseGen")) : nullptr;
}

// Shows the track's candidate phrase at index (none for -1) in the idea phrase inspector; onlyWhenOpen
// leaves a closed inspector closed.
void OpenInIdeaInspector(SongView& view, int32_t trackId, int32_t index, const UIList* list,
                         bool onlyWhenOpen)
{
    // Looks up both the inspector and the track anew at each call, so the callbacks need to keep
    // neither of them.
    UIInspector* inspector = IdeaPhraseInspector(view);
    if (inspector == nullptr || (onlyWhenOpen && !inspector->displayer.IsOpen())) return;
    Track* track = IdeaTrackById(view.song, trackId);
    // An index outside the list, -1 included, or a track that is gone gives a null phrase. The
    // message is sent all the same, which tells the inspector that there is no phrase to show.
    PhraseInstance* phrase = track != nullptr && index >= 0 && index < track->ideaPhrases.CountItems()
                                 ? track->ideaPhrases.ItemAt(index)
                                 : nullptr;
    PMessage open(FourCC("open"));
    open.AddPointer("phrase", phrase);
    open.AddPointer("window", list != nullptr ? list->Window() : nullptr);
    if (list != nullptr)
    {
        // The top right corner of the list's frame, so that the position sent lies beside the list
        // and not over its rows.
        const PRect frame = list->GetFrame();
        open.AddPoint("pos", PPoint(frame.right, frame.top));
    }
    // Delivered by a direct call, so the message on the stack is still alive while the inspector
    // reads it.
    inspector->MessageReceived(&open);
}

// Selects row (and only it) and shows it.
void ActivateIdeaRow(const idea_list_parts& parts, int32_t index)
{
    // An index without a row leaves the selection, the scroll position and the Remove button as
    // they are.
    UIListItem* row = parts.list->ItemAt(index);
    if (row == nullptr) return;
    row->Activate();
    parts.list->ScrollToItem(row);
    // Brings the button up to date here, so callers need not do it after activating a row.
    UpdateIdeaRemove(parts);
}

// The selected rows, in list order.
std::vector<int32_t> SelectedIdeaRows(const UIList& list)
{
    // Asks for the first, second, third selected row and so on until a negative index marks the
    // end. An empty result means that nothing is selected, and the Remove callbacks return on it.
    std::vector<int32_t> rows;
    for (int32_t n = 0; list.SelectedIndex(n) >= 0; ++n)
        rows.push_back(list.SelectedIndex(n));
    // EraseIdeaEntries and RemoveIdeaRows walk this result backwards and rely on ascending order
    // without repeats. If row 2 stood in it twice, the second pass would take out the former row
    // 3, which has moved up into its place.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void RemoveIdeaRows(const idea_list_parts& parts, const std::vector<int32_t>& rows)
{
    // Goes from the highest row down, because removing a row shifts those after it: for rows 1 and
    // 3, taking 1 first would turn 3 into 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        parts.list->RemoveItem(parts.list->ItemAt(*it), true);
}

// Erases the entries at the (ascending) indexes from the back, so that the others keep theirs.
template <typename List> void EraseIdeaEntries(List& entries, const std::vector<int32_t>& rows)
{
    // Uses the same backward order as RemoveIdeaRows, so entries and rows lose the same positions.
    // The bound is tested because the indexes come from the list's rows, and the edited list may
    // be shorter.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < entries.CountItems()) entries.RemoveItemAt(*it);
}

// The phrase a 'DRph' message names: a pointer field, or the copy the browsers hand over by ticket, which
// holder then keeps.
const PhraseDef* DroppedIdeaPhrase(const PMessage* message, std::unique_ptr<PhraseDef>* holder)
{
    // Looks for "phrasedef" before "phrase", first as pointers and then as tickets; the Find calls
    // return 0 when the field exists. A phrase found by pointer still belongs to the sender, so
    // holder stays empty and the result should not be kept beyond the drop.
    if (message == nullptr) return nullptr;
    void* pointer = nullptr;
    if (message->FindPointer("phrasedef", &pointer) == 0 && pointer != nullptr)
        return static_cast<const PhraseDef*>(pointer);
    if (message->FindPointer("phrase", &pointer) == 0 && pointer != nullptr)
        return static_cast<const PhraseDef*>(pointer);
    int32_t ticket = 0;
    if (message->FindInt32("phrasedef", &ticket) == 0) *holder = DraggedPhrases().Take(ticket);
    // Tried only when the first ticket produced nothing, so a phrase already taken into holder is
    // not replaced.
    if (*holder == nullptr && message->FindInt32("phrase", &ticket) == 0)
        *holder = DraggedPhrases().Take(ticket);
    // Null when no field led to a phrase. Otherwise the result lives as long as holder does, which
    // is why the drop handlers declare holder beside it.
    return holder->get();
}

PString IdeaRhythmRow(const PhraseDef& rhythm)
{
    // Whole-number division drops the remainder: lengths of 1024 and 1100 both show as "(4)".
    return PString::Format("%s (%d)", rhythm.name.String(), rhythm.length / 256);
}

// The variations by category, each item naming its variation; those for tracks only are offered too, as
// generated phrases go into a track.
void IdeaVariationMenu(UIPopUp* menu)
{
    // Without a library the menu stays empty and the column is built as usual.
    const VariationDB* library = GetVariationDB();
    if (library == nullptr) return;
    for (VariationCategory category : {VariationCategory::NoteAndPitch, VariationCategory::RhythmAndTiming,
                                       VariationCategory::ExpressionAndDynamics,
                                       VariationCategory::PhraseOperations, VariationCategory::MidiUtilities})
    {
        TArray<const PhraseController*> found =
            library->CollectByCategory(category, false, PhraseControllerFlags::kNeverOffered);
        // Tested before the submenu is made, so a category without variations gets no empty
        // submenu.
        if (found.CountItems() == 0) continue;
        auto* sub = new UIPopUp;
        for (int32_t i = 0; i < found.CountItems(); ++i)
        {
            // Carries the name instead of a pointer to the library's entry; the Add field looks
            // the variation up by it when the item is chosen.
            PMessage message(FourCC("TCon"));
            message.AddString("name", (*found.ItemAt(i))->name.String());
            sub->AddItem(new UIMenuItem((*found.ItemAt(i))->name.String(), &message, 0, 0));
        }
        menu->AddItem(new UIMenuItem(VariationCategoryTitle(category), sub));
    }
}
} // namespace

UIElement* PhraseCandidates(SongView& view, Track& track, UIElement* use, float width)
{
    // The callbacks keep this plain pointer, so the view must outlive the column.
    SongView* owner = &view;
    // The callbacks keep the id and not the track reference, which is used here only to fill the
    // column. Each edit then finds the track again by its id.
    const int32_t trackId = track.id;
    auto parts = std::make_shared<idea_list_parts>();
    // A null entry still gets a row, an empty one, because leaving it out would make each later
    // row name the wrong entry.
    std::vector<PString> names;
    for (PhraseInstance* phrase : track.ideaPhrases)
        names.push_back(phrase != nullptr ? phrase->definition.name : PString());
    // The least height is three rows of the font's height: a height of 16 gives 48.
    UIScrollGroup* scroller = IdeaListScroller(
        names, *parts, width, kCandidateRowsShown * PFontManager::Get()->GetFontHeight(), 64000);
    UIList* list = parts->list;
    // Replaces the general name "list" given by IdeaListScroller, so the columns' lists can be
    // told apart.
    list->SetName("phraselist");

    // Appends candidates made from the definitions under the lock, as one step; their rows follow.
    auto append = [owner, trackId, parts](const std::vector<const PhraseDef*>& defs, const char* label)
    {
        // Gathers the final names during the edit, so the rows are added after it and show what
        // was stored. If the edit never runs, this stays empty, no row appears and the callback
        // returns false.
        std::vector<PString> added;
        idea_tool::EditTrack(*owner, trackId, label,
                             [&](Track& edited)
                             {
                                 for (const PhraseDef* def : defs)
                                 {
                                     // Each phrase joins the list before the next name is worked
                                     // out, so adding "Riff" twice in one step to an empty list
                                     // gives "Riff" and "Riff #2".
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
            // Clears the old selection first, so that the rows activated by append are not mixed
            // with rows chosen earlier.
            parts->list->DeselectAll();
            TList<DatabaseRecord*> selected;
            PhraseDB* library = GetPhraseDB();
            DatabaseUI::SelectedInContextTree(library, owner->GetContext(), &selected);
            if (selected.IsEmpty())
            {
                IdeaFeedback(*owner, "Please make a selection in the phrase browser first");
                return;
            }
            // A refused generator ends the collecting, but what came before it is still added:
            // with three records selected and the second refused, the first is added, the third is
            // not, and the message follows.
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
            // The last row is the phrase added last. A closed inspector stays closed, since adding
            // a candidate is no request to edit it.
            if (added) OpenInIdeaInspector(*owner, trackId, parts->list->CountItems() - 1, parts->list, true);
        });
    auto* remove = IdeaRemoveButton(
        "Remove phrase from the list of possible phrases.",
        [owner, trackId, parts](UIButton*)
        {
            // Read before the edit, because both the model and the rows are changed by these same
            // indexes.
            const std::vector<int32_t> rows = SelectedIdeaRows(*parts->list);
            // When nothing is selected or the edit fails, the rows are left alone, so they still
            // match the track's list.
            if (rows.empty() ||
                !idea_tool::EditTrack(*owner, trackId, "Phrases removed from the Idea Tool",
                                      [&](Track& edited) { EraseIdeaEntries(edited.ideaPhrases, rows); }))
                return;
            RemoveIdeaRows(*parts, rows);
            const int32_t count = parts->list->CountItems();
            // With no row left to activate, the button is updated directly and the inspector is
            // sent a null phrase, so that it does not go on showing a removed one.
            if (count == 0)
            {
                UpdateIdeaRemove(*parts);
                OpenInIdeaInspector(*owner, trackId, -1, parts->list, true);
                return;
            }
            // Picks the row that moved into the first gap, or the last row if the gap was at the
            // end. Removing 1 and 3 from five rows leaves three and picks 1; removing 4 from five
            // picks min(4, 3), which is 3.
            const int32_t next = std::min(rows.front(), count - 1);
            ActivateIdeaRow(*parts, next);
            OpenInIdeaInspector(*owner, trackId, next, parts->list, true);
        });
    // The click callback was made before the button existed, so it reaches the button through the
    // shared parts.
    parts->remove = remove;

    // The bits are tested one group after another, not as alternatives, because one notification
    // may carry several. Selecting a row only refreshes an inspector that is open, while a double
    // or secondary click also opens a closed one.
    list->Subscribe(list,
                    list_mask::kSelected | list_mask::kSelectedAgain | list_mask::kDeselected |
                        list_mask::kEmptyClick | list_mask::kDoubleClick | list_mask::kSecondaryClick,
                    [owner, trackId, parts](Publisher*, uint32_t bits, void*, int32_t index)
                    {
                        if ((bits & (list_mask::kSelected | list_mask::kSelectedAgain)) != 0)
                            OpenInIdeaInspector(*owner, trackId, index, parts->list, true);
                        if ((bits & (list_mask::kDoubleClick | list_mask::kSecondaryClick)) != 0)
                            OpenInIdeaInspector(*owner, trackId, index, parts->list, false);
                        // A click below the rows brings up browser tab 0, where phrases to add can
                        // be picked, and sends the inspector a null phrase.
                        if ((bits & list_mask::kEmptyClick) != 0)
                        {
                            if (auto* context = dynamic_cast<SongEditorContext*>(owner->GetContext()))
                                context->ShowBrowserTab(0);
                            OpenInIdeaInspector(*owner, trackId, -1, parts->list, true);
                        }
                        UpdateIdeaRemove(*parts);
                    });
    // Takes the same 'DRph' messages as the rhythm list; the list that receives the drop decides
    // what the phrase becomes.
    list->SetDropType(0, FourCC("DRph"));
    list->onDrop = [owner, parts, append](UIList*, PMessage* message, UIListItem*)
    {
        // Owns a phrase that came by ticket until the handler ends, by which time append has made
        // its own candidate from it.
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

UIElement* RhythmCandidates(SongView& view, Track& track, UIElement* use, float width)
{
    // Works like the phrase column, but the candidates are plain PhraseDef copies without a track
    // or a length of their own, repeated names are not numbered, and no inspector is involved.
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto parts = std::make_shared<idea_list_parts>();
    std::vector<PString> names;
    // Null rhythms get an empty row for the same reason as null phrases: the row's index has to
    // match the entry's.
    for (PhraseDef* rhythm : track.ideaRhythms)
        names.push_back(rhythm != nullptr ? IdeaRhythmRow(*rhythm) : PString());
    UIScrollGroup* scroller = IdeaListScroller(
        names, *parts, width, kCandidateRowsShown * PFontManager::Get()->GetFontHeight(), 64000);
    UIList* list = parts->list;
    list->SetName("rhythmlist");

    auto append = [owner, trackId, parts](const std::vector<const PhraseDef*>& defs, const char* label)
    {
        // Row texts are built from the stored copies inside the edit and turned into rows after
        // it, so a failed edit adds no rows.
        std::vector<PString> added;
        idea_tool::EditTrack(*owner, trackId, label,
                             [&](Track& edited)
                             {
                                 for (const PhraseDef* def : defs)
                                 {
                                     // The track's list gets its own copy, so the library's or the
                                     // dropped definition need not outlive this call.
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
                          // Happens before the browser's selection is checked, so the list's own
                          // selection is cleared even when there turns out to be nothing to add.
                          parts->list->DeselectAll();
                          TList<DatabaseRecord*> selected;
                          RhythmDB* library = GetRhythmDB();
                          DatabaseUI::SelectedInContextTree(library, owner->GetContext(), &selected);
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
            // Follows the order of the phrase column: read the rows, edit the track, then remove
            // the rows, and stop if the edit fails. Activating the next row updates the button, so
            // only the empty list needs a direct call.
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
                        // Tab 1 is where this column sends the user for rhythms; the phrase column
                        // uses tab 0.
                        if ((bits & list_mask::kEmptyClick) != 0)
                            if (auto* context = dynamic_cast<SongEditorContext*>(owner->GetContext()))
                                context->ShowBrowserTab(1);
                        UpdateIdeaRemove(*parts);
                    });
    list->SetDropType(0, FourCC("DRph"));
    list->onDrop = [parts, append](UIList*, PMessage* message, UIListItem*)
    {
        // Has to outlive the append call below, because def may point into it.
        std::unique_ptr<PhraseDef> holder;
        const PhraseDef* def = DroppedIdeaPhrase(message, &holder);
        if (def == nullptr) return;
        parts->list->DeselectAll();
        append({def}, "Rhythm dropped on the Idea Tool");
    };
    return CandidateColumn("rhythms", "[b]Rhythms:[/b]", use, scroller, add, remove, width);
}

UIElement* VariationCandidates(SongView& view, Track& track, UIElement* use, float width)
{
    // Differs from the phrase and rhythm columns in its Add control, a menu of the library's
    // variations, so nothing is read from a browser's selection and an empty click has no task
    // here.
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

    // Takes one variation at a time, as the menu and a drop each supply one. The new row is not
    // activated, so adding leaves the selection as it was.
    auto append = [owner, trackId, parts](const PhraseController& variation, const char* label)
    {
        PString added;
        const bool done = idea_tool::EditTrack(*owner, trackId, label,
                                               [&](Track& edited)
                                               {
                                                   // Copied inside the edit, so the caller may let go
                                                   // of its variation as soon as append returns.
                                                   auto* copy = new PhraseController(variation);
                                                   edited.ideaVariations.AddItem(copy);
                                                   added = copy->name;
                                               });
        // The row depends on the edit's result and not on the name, since a variation with an
        // empty name still needs its row.
        if (done) parts->list->AddString(added.String(), nullptr);
    };
    // Filled once, when the column is built; the field below then works with this same menu.
    auto* menu = new UIPopUp;
    IdeaVariationMenu(menu);
    auto* add = new UIMenuField(nullptr, "['add+'] Add...", -1, menu, 0,
                                [append](UIMenuField*, UIMenuItem* item)
                                {
                                    // An item without a message or a "name" field, such as a
                                    // category's title, is ignored.
                                    const char* name = nullptr;
                                    if (item == nullptr || item->Message() == nullptr ||
                                        item->Message()->FindString("name", &name) != 0 || name == nullptr)
                                        return;
                                    // A name the library lacks changes nothing.
                                    VariationDB* library = GetVariationDB();
                                    std::unique_ptr<PhraseController> found =
                                        library != nullptr ? library->FindVariation(name) : nullptr;
                                    // The variation found belongs to this callback and is
                                    // destroyed at its end; the track keeps the copy made by
                                    // append.
                                    if (found != nullptr) append(*found, "Variation added to the Idea Tool");
                                });
    add->SetName("addvariation");
    add->SetHelpText("Select the possible variations to use.");
    // As wide as its plus icon (a square of the font's height), its text and the arrow, so that it and
    // Remove fit beside the caption.
    const float addWidth =
        SystemTextWidth("Add...") + 28 + static_cast<float>(PFontManager::Get()->GetFontHeight());
    // Equal limits fix the width. With a text 40 wide and a font height of 16 it is 40 + 28 + 16 =
    // 84.
    add->SetSizeLimits(addWidth, addWidth, -1, -1, 0, -1);
    auto* remove = IdeaRemoveButton(
        "Remove variation from the list of possible variations.",
        [owner, trackId, parts](UIButton*)
        {
            // No neighbouring row is activated after a removal, unlike in the phrase and rhythm
            // columns, so the button is updated from whatever selection remains.
            const std::vector<int32_t> rows = SelectedIdeaRows(*parts->list);
            if (rows.empty() ||
                !idea_tool::EditTrack(*owner, trackId, "Variations removed from the Idea Tool",
                                      [&](Track& edited) { EraseIdeaEntries(edited.ideaVariations, rows); }))
                return;
            RemoveIdeaRows(*parts, rows);
            UpdateIdeaRemove(*parts);
        });
    parts->remove = remove;
    // Each of these events has the same effect, so the callback ignores the bits and the index and
    // reads the selection from the list.
    list->Subscribe(list, list_mask::kSelected | list_mask::kSelectedAgain | list_mask::kDeselected,
                    [parts](Publisher*, uint32_t, void*, int32_t) { UpdateIdeaRemove(*parts); });
    // Variations travel in a message type of their own, so a phrase dragged as 'DRph' does not
    // match this list.
    list->SetDropType(0, FourCC("DRmo"));
    list->onDrop = [append](UIList*, PMessage* message, UIListItem*)
    {
        void* pointer = nullptr;
        // The variation is accepted as a pointer only, with no ticket as for phrases. It stays the
        // sender's, and append copies it before the handler returns.
        if (message == nullptr || message->FindPointer("modificator", &pointer) != 0 || pointer == nullptr)
            return;
        append(*static_cast<const PhraseController*>(pointer), "Variation dropped on the Idea Tool");
    };
    return CandidateColumn("variations", "[b]Variations:[/b]", use, scroller, add, remove, width);
}

UIElement* ProgressionCandidates(SongView& view, Song& song)
{
    // No track id is kept, because the progressions belong to the song's generator settings and
    // are changed through EditSong.
    SongView* owner = &view;
    auto parts = std::make_shared<idea_list_parts>();
    std::vector<PString> names;
    for (ChordProgression* progression : song.generatorSettings.progressions)
        names.push_back(progression != nullptr ? progression->name : PString());
    // The sizes are fixed numbers here and not taken from the font: 320 wide, from 64 to 1024
    // high.
    UIScrollGroup* scroller = IdeaListScroller(names, *parts, 320, 64, 1024);
    parts->list->SetName("progressionlist");
    // Put together by hand instead of by CandidateColumn, as this list has neither a caption nor a
    // "Use:" choice.
    auto* group = IdeaGroup(VERTICAL, "progressions", 4);
    group->AddChild(scroller);
    auto* buttons = IdeaGroup(HORIZONTAL, "buttons", 4);
    buttons->AddChild(IdeaAddButton(
        "Add selected progression from the library\nto the list of possible progressions.",
        [owner, parts](UIButton*)
        {
            TList<DatabaseRecord*> selected;
            DatabaseUI::SelectedInContextTree(GetChordProgressionDB(), owner->GetContext(), &selected);
            // Checked before EditSong, so an empty selection does not start an edit.
            if (selected.IsEmpty())
            {
                IdeaFeedback(*owner, "Please make a selection in the browser first");
                return;
            }
            // As in the track columns, names are gathered in the edit and rows are added
            // afterwards, in the order in which the copies were appended to the settings.
            std::vector<PString> added;
            idea_tool::EditSong(*owner, "Progressions added to the Idea Tool",
                                [&](Song& edited)
                                {
                                    for (DatabaseRecord* record : selected)
                                    {
                                        // The song gets a progression of its own, filled from the
                                        // library's record, so removing it later leaves the
                                        // library's entry untouched.
                                        auto* copy = new ChordProgression();
                                        copy->CopyFrom(ChordProgressionDB::GetProgression(record), false);
                                        edited.generatorSettings.progressions.AddItem(copy);
                                        added.push_back(copy->name);
                                    }
                                });
            // The new rows are not activated, so the selection and the Remove button stay as they
            // were.
            for (const PString& name : added)
                parts->list->AddString(name.String(), nullptr);
        }));
    auto* remove = IdeaRemoveButton(
        "Remove progression from the list of possible progressions.",
        [owner, parts](UIButton*)
        {
            // The indexes read here serve both the song's list and the rows. A failed edit returns
            // before any row is removed, which keeps the two in step.
            const std::vector<int32_t> rows = SelectedIdeaRows(*parts->list);
            if (rows.empty() ||
                !idea_tool::EditSong(*owner, "Progressions removed from the Idea Tool",
                                     [&](Song& edited)
                                     { EraseIdeaEntries(edited.generatorSettings.progressions, rows); }))
                return;
            RemoveIdeaRows(*parts, rows);
            UpdateIdeaRemove(*parts);
        });
    // Stored before the list's subscription is made, so the first event already finds the button.
    parts->remove = remove;
    buttons->AddChild(remove);
    group->AddChild(buttons);
    parts->list->Subscribe(parts->list,
                           list_mask::kSelected | list_mask::kSelectedAgain | list_mask::kDeselected |
                               list_mask::kEmptyClick,
                           [owner, parts](Publisher*, uint32_t bits, void*, int32_t)
                           {
                               // Opens browser tab 4, from which the Add button takes its
                               // progressions.
                               if ((bits & list_mask::kEmptyClick) != 0)
                                   if (auto* context = dynamic_cast<SongEditorContext*>(owner->GetContext()))
                                       context->ShowBrowserTab(4);
                               UpdateIdeaRemove(*parts);
                           });
    return group;
}
} // namespace idea_tool
