/*
 * Fills the lists of chords related to one song slot and applies the chord the user picks. A fill
 * queries the chord rules for one kind of relation, brings the results into one common entry form
 * and rebuilds the list's buttons from it. A click writes the chord into the slot, then refills
 * the other lists whose content depends on it. The pivot and pedal rows edit settings kept on the
 * tools object (pivot_from, pivot_to, pedal_note, exclude_same_root), which the next fill reads,
 * so a handler must store its value before refilling.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordButtonFlag.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/RelatedList.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordDB.h"
#include "theory/ChordSubstitutions.h"
#include "theory/PedalToneChords.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <vector>

namespace
{
// Common form for the results of the different chord queries, so one loop can build the buttons.
// FromFull fills it by position as chord, weight, label, help; reordering the fields breaks that.
struct related_entry
{
    BasicChord chord;
    float weight = 1.0f;
    PString label;
    PString help;
};

// Finds the slot before this one by looking up the position one unit before its start: a slot
// starting at 8 looks at 7. A slot at position 0 has no predecessor, and a failed lookup comes out
// as null.
SongFragment* RelatedPreviousSlot(SongFragment* slot)
{
    if (slot == nullptr || slot->song == nullptr || slot->start <= 0) return nullptr;
    SongFragment* before = slot->song->GetFragmentAt(slot->start - 1, -1);
    return before != slot ? before : nullptr;
}

SongFragment* RelatedNextSlot(SongFragment* slot)
{
    if (slot == nullptr || slot->song == nullptr) return nullptr;
    SongFragment* next = slot->song->GetFragmentAt(slot->start + slot->length, -1);
    // The successor must begin exactly where this slot ends. With start 8 and length 4 it has to
    // start at 12; a fragment that merely covers 12 but starts elsewhere doesn't count.
    return next != nullptr && next != slot && next->start == slot->start + slot->length ? next : nullptr;
}

// Returns a copy, falling back to a default Scale when the slot is null or has no scale, so
// callers need no null check.
Scale RelatedScaleAt(SongFragment* slot)
{
    const Scale* scale = slot != nullptr ? slot->GetScale() : nullptr;
    return scale != nullptr ? *scale : Scale();
}

// Consumes the query result: the chord is rebuilt from its name, the info is deleted, and the list
// is emptied so it holds no dangling pointers. Callers must not use the infos afterwards.
std::vector<related_entry> FromNamed(TList<BorrowedChordInfo*>& infos)
{
    std::vector<related_entry> entries;
    for (BorrowedChordInfo* info : infos)
    {
        related_entry entry;
        entry.chord.SetFromName(info->name.String());
        entry.weight = info->score;
        entry.label = info->label;
        entry.help = info->description;
        entries.push_back(entry);
        delete info;
    }
    infos.MakeEmpty();
    return entries;
}

// Takes ownership like FromNamed, but copies the finished chord instead of parsing a name, so
// whatever the query set on the chord itself is kept.
std::vector<related_entry> FromFull(TList<FullChordInfo*>& infos)
{
    std::vector<related_entry> entries;
    for (FullChordInfo* info : infos)
    {
        entries.push_back({info->chord, info->score, info->label, info->description});
        delete info;
    }
    infos.MakeEmpty();
    return entries;
}

// The secondary dominant of the next chord, when that chord is a major or minor triad at its base.
bool SecondaryDominantOfNext(SongFragment* slot, const Scale& scale, related_entry* out)
{
    SongFragment* next = RelatedNextSlot(slot);
    if (next == nullptr) return false;
    BasicChord target(next->chord);
    // The next slot may be in another key, so its chord is resolved against its own scale; the
    // slot's scale is used only for naming the result.
    const Scale nextScale = RelatedScaleAt(next);
    target.ResolveScaleDegree(&nextScale);
    // Only the first three intervals are tested, relative to the first. 0,4,7 and 0,3,7 pass, and
    // so does 0,4,7,10; 0,3,6 fails on the fifth and 0,5,7 on the third.
    if (target.intervals.Count() <= 2) return false;
    const int third = target.intervals[1] - target.intervals[0];
    const int fifth = target.intervals[2] - target.intervals[0];
    if ((third != 3 && third != 4) || fifth != 7) return false;
    BasicChord dominant;
    if (ChordDB* library = GetChordDB();
        library == nullptr || library->GetChordByName("Dominant 7th", &dominant) != 0)
    {
        // Without a library, or when the lookup reports an error, the chord is built by hand. It
        // is reset first so that nothing from the failed lookup remains.
        dominant = BasicChord();
        dominant.Clear();
        dominant.name.SetTo("Dominant 7th");
        dominant.shortNames.SetTo("7,dom");
        for (int interval : {0, 4, 7, 10})
            dominant.AddInterval(interval);
    }
    // A fifth above the target, wrapped into 0 to 11: target root 0 gives 7, and target root 7
    // gives 14 % 12 = 2.
    dominant.root = static_cast<int16_t>((target.root + 7) % 12);
    dominant.degreeMode = 0;
    // The output is written only from here on, so a false return leaves the caller's entry
    // untouched.
    out->chord = dominant;
    out->chord.SetFromName(RuleChordName(dominant, &scale).String());
    out->weight = 1.0f;
    out->label.SetTo("(Sec.dominant for next I)");
    out->help.SetTo("Secondary dominant for the next I chord");
    return true;
}
} // namespace

// Rebuilds one list in three stages: collect entries for the kind, lock the window and clear the
// old children, then add the new buttons. Querying comes first, so an unknown kind returns with
// the list unchanged.
void MasterTrackChordTools::FillRelatedList(SongFragment* slot, UIElement* list, int kind)
{
    if (slot == nullptr || list == nullptr) return;
    const Scale scale = RelatedScaleAt(slot);
    BasicChord current(slot->chord);
    std::vector<related_entry> entries;
    const char* empty = "None found.";
    uint32_t flags = CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW;
    switch (kind)
    {
    case related_list::kBorrowed:
    {
        TList<BorrowedChordInfo*> infos;
        GetBorrowedChords(&current, &scale, infos);
        entries = FromNamed(infos);
        // A null message means an empty borrowed list stays blank instead of showing a
        // placeholder.
        empty = nullptr;
        flags |= CB_WEIGHT_BAR;
        break;
    }
    case related_list::kSubstituted:
    {
        related_entry dominant;
        // Added before the queried substitutions so that it heads the list.
        if (SecondaryDominantOfNext(slot, scale, &dominant)) entries.push_back(dominant);
        TList<BorrowedChordInfo*> infos;
        GetSubstitutedChords(&current, &scale, infos);
        for (related_entry& entry : FromNamed(infos))
            entries.push_back(entry);
        break;
    }
    case related_list::kMediant:
    {
        TList<BorrowedChordInfo*> infos;
        GetMediantChords(&current, &scale, infos);
        entries = FromNamed(infos);
        break;
    }
    case related_list::kPassing:
    {
        // The query uses only the next chord, but a previous one must exist too, since a passing
        // chord needs a neighbour on both sides.
        SongFragment* next = RelatedNextSlot(slot);
        if (next == nullptr)
            empty = "There is no next chord!";
        else if (RelatedPreviousSlot(slot) == nullptr)
            empty = "There is no previous chord!";
        else
        {
            BasicChord nextChord(next->chord);
            TList<BorrowedChordInfo*> infos;
            GetPassingChords(&nextChord, &scale, infos);
            entries = FromNamed(infos);
        }
        break;
    }
    case related_list::kPivot:
    {
        TList<BorrowedChordInfo*> infos;
        // Works on the two pivot scales and not on the slot's chord, so those must have been set
        // by ComputePivotScales or the scale controls.
        GetPivotChords(&pivot_from, &pivot_to, infos);
        entries = FromNamed(infos);
        empty = "No common chords found.";
        break;
    }
    case related_list::kPedal:
    {
        flags |= CB_PLAIN_PREVIEW;
        // The choice "None" is stored as -1 and skips the query, which leaves the entries empty
        // and shows the default message.
        if (pedal_note >= 0 && pedal_note < 12)
        {
            TList<FullChordInfo*> infos;
            GetPedalChords(static_cast<int16_t>(pedal_note), exclude_same_root != 0 ? 1 : 0, &scale, infos);
            entries = FromFull(infos);
        }
        break;
    }
    case related_list::kBassPedal:
    {
        SongFragment* previous = RelatedPreviousSlot(slot);
        flags |= CB_PLAIN_PREVIEW;
        if (previous == nullptr)
            empty = "There is no previous chord!";
        else
        {
            BasicChord previousChord(previous->chord);
            previousChord.CalculateNotes(&scale);
            TList<FullChordInfo*> infos;
            GetBassPedalChords(&previousChord, &scale, infos);
            entries = FromFull(infos);
        }
        break;
    }
    default:
        return;
    }

    UIWindowBase* window = fView.ChordToolWindow();
    // A list already in a window is changed only under the window's lock; if that fails, the old
    // content stays. A list not yet attached can be filled without it. Past this check every path
    // must reach the unlock at the end.
    const bool inWindow = list->Window() != nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    if (inWindow && !locked) return;
    UIChordGroup& quick = Layers().quickGroup;
    if (quick.settings == nullptr) quick.settings = ChordPaletteSettings();
    // The list's old buttons leave the group before they go.
    for (int i = 0; i < list->CountChildren(); ++i)
        if (UIElement* column = list->ChildAt(i); column != nullptr && column->CountChildren() > 0)
            if (auto* old = dynamic_cast<UIChordButton*>(column->ChildAt(0))) quick.buttons.RemoveItem(old);
    // Removing index 0 repeatedly works because the remaining children move down. This has to
    // follow the group cleanup above, which finds the buttons through these columns.
    while (list->CountChildren() > 0)
        list->RemoveChild(list->ChildAt(0), false);

    // The pivot chords are compared by their note names: their roman numerals would differ between the keys.
    const uint32_t nameFormat = kind == related_list::kPivot ? 0 : 1;
    auto nameOf = [&scale, nameFormat](const BasicChord& chord)
    { return BasicChord(chord).GetDisplayNamePlain(nameFormat, &scale, true, false); };
    const PString currentName = nameOf(slot->chord);
    // The low four bits select the naming format, and 0 there means note names. A negative value
    // means no format is set and falls back to 1 further down: 0x10 gives note names, 0x12 gives
    // format 2, -1 gives format 1.
    const int32_t naming = slot->GetInheritedValue();
    const bool noteNames = naming >= 0 && (naming & 0xF) == 0;
    const bool pedal = kind == related_list::kBassPedal || kind == related_list::kPedal;
    UIMenuField* moreChords = nullptr;
    int index = 0;
    for (related_entry& entry : entries)
    {
        // Taken before the chord is converted below, and in the same format as currentName, so the
        // two strings can be compared to mark the selected button.
        const PString name = nameOf(entry.chord);
        if (noteNames)
            entry.chord.ResolveScaleDegree(&scale);
        else if (pedal)
            entry.chord.ConvertToScaleDegree(&scale);
        // The index advances only for pedal lists, because the && stops early for the others. The
        // first kPedalButtons entries become buttons and the rest go into one popup menu.
        if (pedal && index++ >= related_list::kPedalButtons)
        {
            if (moreChords == nullptr)
            {
                moreChords = new UIMenuField(new UIPopUp(), 0);
                moreChords->SetName("morechords");
                moreChords->SetHelpText("Click for more chords");
            }
            const PString shown =
                BasicChord(entry.chord)
                    .GetDisplayNamePlain(noteNames ? 0 : static_cast<uint32_t>(naming < 0 ? 1 : naming & 0xF),
                                         &scale, true, false);
            // The handler runs long after the local entries are gone, so it captures its own copy
            // of the chord.
            const BasicChord chosen(entry.chord);
            moreChords->GetPopUp()->AddItem(new UIMenuItem(
                PString::Format("%s (%s)", shown.String(), entry.help.String()).String(),
                [this, slot, chosen, kind](UIMenuItem*) { RelatedChordClicked(slot, chosen, kind); }, true));
            continue;
        }
        auto* column = new UIElement(VERTICAL, "entry", 0, 0.5f);
        column->SetSpacing(0);
        auto* button = new UIChordButton(&entry.chord, &quick, flags);
        button->SetWeight(entry.weight);
        if (!entry.help.IsEmpty()) button->SetHelpText(entry.help.String());
        button->SetSelected(name == currentName ? 1 : 0);
        button->UpdateColor();
        const BasicChord chosen(entry.chord);
        button->onClick = [this, slot, chosen, kind](UIChordButton*)
        { RelatedChordClicked(slot, chosen, kind); };
        // The button must stay the column's first child: the next fill looks only at child 0 when
        // it takes old buttons out of the group.
        column->AddChild(button);
        column->AddChild(new UIString(entry.label.String(), nullptr, 0xFF0000, false));
        list->AddChild(column);
        quick.buttons.AddItem(button);
    }
    if (moreChords != nullptr) list->AddChild(moreChords);
    if (entries.empty() && empty != nullptr)
    {
        auto* column = new UIElement(VERTICAL, "empty", 0, 0.5f);
        auto* text = new UIString(empty, nullptr, 0xFF0000, false);
        text->SetName("emptytext");
        column->AddChild(text);
        list->AddChild(column);
    }
    if (inWindow) list->RequestRelayout(list, 0, nullptr);
    if (locked) window->UnlockWindow();
}

// Applies a picked chord to the slot and brings the dependent views up to date. The clicked list
// is not refilled during its own click, as that would remove the button still handling it.
void MasterTrackChordTools::RelatedChordClicked(SongFragment* slot, const BasicChord& clicked, int kind)
{
    if (slot == nullptr) return;
    // The list refills below may delete the button whose handler called here.
    const BasicChord chord(clicked);
    // The pedal chords bring their inversion; the others take the slot's voicing.
    slot->chord.Assign(chord, kind != related_list::kBassPedal && kind != related_list::kPedal);
    // Lists that aren't currently present have a null entry and are skipped.
    auto refresh = [&](int list)
    {
        if (related_lists[list] != nullptr) FillRelatedList(slot, related_lists[list], list);
    };
    if (kind != related_list::kBorrowed) refresh(related_list::kBorrowed);
    if (quick_builder != nullptr) UpdateChordBuilder(slot, quick_builder, false, false);
    if (kind == related_list::kPassing || kind == related_list::kBassPedal || kind == related_list::kPedal ||
        kind == related_list::kSubstituted)
        refresh(related_list::kMediant);
    if (kind != related_list::kBorrowed) RefreshSlashChordButtons(slot);
    UpdateChordVoicingEditor(slot);
    if (kind != related_list::kSubstituted)
        refresh(related_list::kSubstituted);
    else if (UIWindowBase* window = fView.ChordToolWindow();
             window != nullptr && related_lists[kind] != nullptr)
        // The clicked list itself is refilled once its button's press and release have been handled.
        fView.AfterThisEvent(window,
                             [this, slot, list = related_lists[kind], kind]
                             {
                                 // By the time this runs the list may have been replaced or
                                 // dropped, so it is refilled only if it is still the registered
                                 // one.
                                 if (related_lists[kind] == list) FillRelatedList(slot, list, kind);
                             });
    ChordChanged(slot);
}

// Picks the key change to bridge: first one coming from the previous slot, then one going to the
// next. If neither differs from the current scale, the target is the same scale two semitones up,
// e.g. root 11 becomes 13 % 12 = 1.
void MasterTrackChordTools::ComputePivotScales(SongFragment* slot)
{
    const Scale current = RelatedScaleAt(slot);
    SongFragment* previous = RelatedPreviousSlot(slot);
    SongFragment* next = RelatedNextSlot(slot);
    if (previous != nullptr && !RelatedScaleAt(previous).IsSameAs(&current))
    {
        pivot_from = RelatedScaleAt(previous);
        pivot_to = current;
    }
    else if (next != nullptr && !RelatedScaleAt(next).IsSameAs(&current))
    {
        pivot_from = current;
        pivot_to = RelatedScaleAt(next);
    }
    else
    {
        pivot_from = current;
        pivot_to = current;
        pivot_to.root = static_cast<int16_t>((current.root + 2) % 12);
        // The root was changed directly, so the degree table has to be rebuilt to match it.
        pivot_to.UpdateDegreeTable();
    }
}

void MasterTrackChordTools::AddPivotScaleRow(SongFragment* slot, UIElement* row)
{
    // Building the row resets both pivot scales from the slot's surroundings, discarding earlier
    // choices made in the controls.
    ComputePivotScales(slot);
    auto* keys = new UIElement(HORIZONTAL, "pivotscales", 0.85f, 0.5f);
    keys->SetSpacing(4);
    auto addScale = [&](const char* caption, Scale* scale, const char* name)
    {
        keys->AddChild(new UIString(caption, nullptr, 0xF30000, false));
        auto* control = new UIScaleController2(0, 0);
        control->SetName(name);
        control->SetScale(*scale);
        // The handler keeps a pointer to the member scale, not a copy, so an edit reaches the
        // value the pivot query reads. The tools object must therefore outlive the control.
        control->SetChangeHandler(
            [this, slot, scale](UIScaleController2* changed)
            {
                *scale = changed->GetScale();
                if (related_lists[related_list::kPivot] != nullptr)
                    FillRelatedList(slot, related_lists[related_list::kPivot], related_list::kPivot);
            });
        keys->AddChild(control);
    };
    addScale(" from ", &pivot_from, "pivotfrom");
    addScale(" to ", &pivot_to, "pivotto");
    row->AddChild(keys);
}

void MasterTrackChordTools::AddPedalNoteRow(SongFragment* slot, UIElement* row)
{
    // Captured by value in both handlers below, since this local is gone when they run.
    auto refill = [this, slot]
    {
        if (related_lists[related_list::kPedal] != nullptr)
            FillRelatedList(slot, related_lists[related_list::kPedal], related_list::kPedal);
    };
    // Indexed by pitch class, from 0 for "C" to 11 for "B"; the order must match the values added
    // in the loop.
    static constexpr const char* kNoteNames[] = {"C",
                                                 "C\xE2\x99\xAF/D\xE2\x99\xAD",
                                                 "D",
                                                 "D\xE2\x99\xAF/E\xE2\x99\xAD",
                                                 "E",
                                                 "F",
                                                 "F\xE2\x99\xAF/G\xE2\x99\xAD",
                                                 "G",
                                                 "G\xE2\x99\xAF/A\xE2\x99\xAD",
                                                 "A",
                                                 "A\xE2\x99\xAF/B\xE2\x99\xAD",
                                                 "B"};
    auto* note = new UIUniversalController2T<int>();
    note->SetName("pedalnote");
    note->SetHelpText("Pedal tone\nOnly chords containing the pedal tone are displayed.");
    note->AddValue("None", -1);
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        note->AddValue(kNoteNames[pitchClass], pitchClass);
    // The stored value is set before the change handler is attached, so initialising the control
    // cannot trigger a refill. The checkbox below follows the same order.
    note->SetValue(pedal_note);
    note->fOnChange = [this, refill](UIUniversalController2T<int>* changed)
    {
        pedal_note = changed->GetValue();
        refill();
    };
    row->AddChild(note);
    auto* exclude = new UICheckBox("Exclude same root", 0u, nullptr, false);
    exclude->SetName("excludesameroot");
    exclude->SetHelpText("Chords with the same root note will be omitted");
    exclude->SetState(exclude_same_root != 0 ? 1 : 0);
    exclude->SetClickHandler(
        [this, refill](UIButton* box)
        {
            exclude_same_root = box->GetState() != 0 ? 1 : 0;
            refill();
        });
    row->AddChild(exclude);
}
