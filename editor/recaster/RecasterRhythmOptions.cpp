// The "Rhythm Gen." page of the "MIDI Recaster": the rhythm generators with their options, the rhythm of a
// dropped MIDI file, displacement and slicing. A button freezes the current notes and runs its operation;
// an option change re-runs the operation from its frozen input and draws, so that the user hears the option
// on the same notes.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/DescriptorTables.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace
{
using namespace descriptor_tables;

// Builds the page as rows of controls, most of them bound by reference to a field of
// fEngine.options, so a change writes the option first and then calls back to run the engine on
// it. Buttons start an operation afresh, while option handlers ask for a repeat, some only while
// their own algorithm is the selected one. A dropped file takes a separate path: ReadDroppedNotes
// reduces it to a list of hits, RhythmFileDropped hands that to the engine and enables the button
// that uses it, and no recast runs until then. Raw pointers to some controls are kept in the
// context, because later events hide, relabel or replace them.
constexpr int kRhythmPageCtrl = 0x2;
constexpr int kRhythmPagePrimaryButton = 1;
constexpr uint32_t kRhythmPageFileDrop = FourCC("_DRP");
// Upper limit on how many tracks of a dropped file are searched for a phrase.
constexpr int kRhythmPageDropTracks = 16;

// Indexed by the stored division, 0 to 3, so a larger value means a coarser unit. The order has to
// agree with the values of the "moderndivision" choices, where "1/4" is 3 and "1/32" is 0.
const char* const kRhythmPageDenominators[] = {"32", "16", "8", "4"};

// A row that looks as the plain row it stands in for while it fits; in a narrow page it breaks into further
// lines, each label staying with its control.
UIFlowRow* RhythmPageRow(const char* name)
{
    auto* row = new UIFlowRow(name, -1, PFontManager::ScaleSize(0.2f));
    row->KeepLabelsWithNext();
    row->LayOutOneLineAsRow();
    return row;
}

// The minimum and maximum width are the same, so the gap keeps its scaled width however much room
// the row has.
UIElement* RhythmPageGap(float factor)
{
    const float width = PFontManager::ScaleSize(factor);
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
}

// The label is also the element's name, markup included, so changing a caption changes the name as
// well.
UIButton* RhythmPageButton(const char* label, const char* help, std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetHelpText(help);
    button->SetRounded(0xA30000, PFontManager::Get()->GetLineHeight() / 2, false);
    button->SetName(label);
    return button;
}

// The field keeps a reference to bound, not a copy, so the option must outlive the control. T has
// to be the option's exact type, which is why the tick-valued options use int and the small ones
// short.
template <typename T>
UIUniversalController2T<T>* RhythmPageChoice(const char* name, const char* help, T& bound,
                                             std::vector<std::pair<std::string, T>> choices,
                                             std::function<void()> changed)
{
    auto* field = new UIUniversalController2T<T>();
    for (const auto& [label, value] : choices)
        field->AddValue(label.c_str(), value);
    field->SetHelpText(help);
    field->SetName(name);
    // The stored value is put in before the handler is attached, so building the page cannot start
    // a recast.
    field->SetValue(bound);
    field->fOnChange = [&bound, changed = std::move(changed)](UIUniversalController2T<T>* chosen)
    {
        // The option is written before changed runs, because the callbacks read their settings
        // from fEngine.options and take no value of their own.
        bound = chosen->GetValue();
        if (changed) changed();
    };
    return field;
}

// "Once", "Twice", then format for 3 … last.
std::vector<std::pair<std::string, short>> RhythmPageTimes(const char* format, int last)
{
    // The value stored is the count itself: with last = 4 the list is "Once" 1, "Twice" 2, "3
    // times" 3 and "4 times" 4. The first two entries are there whatever last is.
    std::vector<std::pair<std::string, short>> choices{{"Once", 1}, {"Twice", 2}};
    for (int k = 3; k <= last; ++k)
        choices.emplace_back(PString::Format(format, k).String(), static_cast<short>(k));
    return choices;
}

UIValueSelector<short>* RhythmPageNumber(const char* name, const char* help, int16_t& bound, short low,
                                         short high, const char* unit, std::function<void()> changed)
{
    auto* selector = new UIValueSelector<short>(0);
    selector->Setup(low, high, 1, 1, "%u", unit);
    selector->SetHelpText(help);
    selector->SetName(name);
    // The clamp applies to what the selector is given; bound is written only from the change
    // callback. As in RhythmPageChoice, it is held by reference and must outlive the control.
    selector->SetValue(std::clamp<short>(bound, low, high));
    selector->SetChangeCallback(
        [&bound, changed = std::move(changed)](UIValueSelector<short>* field)
        {
            bound = field->GetValue();
            if (changed) changed();
        });
    return selector;
}

// Names a length counted in division units: 3 units at division 2 give "3/8", and at division 1
// "3/16". The clamp keeps the table index valid for any stored division.
std::string RhythmPageUnitLabel(int units, int16_t division)
{
    return PString::Format("%u/%s", units, kRhythmPageDenominators[std::clamp<int>(division, 0, 3)]).String();
}

// The merge keeps only the lock of each group's first note, but a dropped event must stay where it is when
// any note of its chord is locked: the groups are walked again as the merge forms them, one hit each.
void LockHitsOfLockedChords(const PhraseNoteList& source, PhraseNoteList& hits, int tolerance)
{
    // The walk relies on source being in order of start, since a group ends at the first note out
    // of reach. It stays in step with hits only if tolerance is the one the merge was given.
    const int count = source.CountEvents();
    int hit = 0;
    int index = 0;
    while (index < count && hit < hits.CountEvents())
    {
        const PhraseNoteEvent& first = source.EventAt(index);
        // A deleted note cannot open a group and has no hit of its own, so hit stays put while
        // index moves on.
        if (first.IsDeleted())
        {
            ++index;
            continue;
        }
        bool locked = (first.flags & PhraseNoteEvent::kFrozen) != 0;
        int next = index + 1;
        for (; next < count; ++next)
        {
            const PhraseNoteEvent& member = source.EventAt(next);
            // The distance is measured from the group's first note, not from the previous one.
            // With a tolerance of 10, starts 0, 8 and 16 make two groups, 0 with 8 and then 16
            // alone. The subtraction is done in 64 bits so that distant starts cannot overflow.
            if (std::abs(int64_t{member.start} - first.start) > tolerance) break;
            // Deleted members are passed over along with their group, but their lock does not
            // count.
            if (!member.IsDeleted() && (member.flags & PhraseNoteEvent::kFrozen) != 0) locked = true;
        }
        // Locks are only added here; one the merge already set is never taken away.
        if (locked) hits.EventAt(hit).flags |= PhraseNoteEvent::kFrozen;
        ++hit;
        index = next;
    }
}
} // namespace

// Gives the part after the last slash, or after the last backslash if there is no slash:
// "C:\midi\a.mid" becomes "a.mid". A null path, a path ending in a separator and a bare drive such
// as "C:" all give an empty label.
std::string MIDIRecasterContext::DroppedFileLabel(const char* path)
{
    if (path == nullptr) return {};
    const std::string text(path);
    if (const auto slash = text.find_last_of('/'); slash != std::string::npos) return text.substr(slash + 1);
    if (const auto backslash = text.find_last_of('\\'); backslash != std::string::npos)
        return text.substr(backslash + 1);
    if (text.size() == 2 && text[1] == ':') return {};
    return text;
}

UIElement* MIDIRecasterContext::CreateRecasterRhythmOptions()
{
    RecastOptions& o = fEngine.options;
    // Must come before the controls are made, since each one takes its first value from these
    // options.
    o.ClampRhythmChoices();

    auto* page = new UIElement(VERTICAL, "rhythmoptions", 0, 0);
    page->AddChild(CreateRhythmRow());

    // ---- Modern Irregular Rhythm
    auto* modern = new UIFlowRow("modernrow", -1, PFontManager::ScaleSize(0.2f));
    modern->KeepLabelsWithNext();
    modern->AddChild(new UIString("Regenerate with: ", false));
    modern->AddChild(RhythmPageButton("['flsh'] Modern",
                                      "Regenerate the rhythm using '[b]Modern Irregular Rhythm[/b]'.\nLocked "
                                      "notes will be preserved but their position may change.",
                                      [this](UIButton*) { RunRhythm(6); }));
    modern->AddChild(RhythmPageChoice<short>("moderndivision", "Select division", o.fModernDivision,
                                             {{"1/4", 3}, {"1/8", 2}, {"1/16", 1}, {"1/32", 0}},
                                             [this]
                                             {
                                                 // Labels first, then the notes: the stored lengths
                                                 // count units and stay as they are, so going from
                                                 // 1/16 to 1/8 turns "2/16" into "2/8" and the same
                                                 // choice now means a longer note.
                                                 RelabelModernControls();
                                                 RunRhythm(-1);
                                             }));
    modern->AddChild(RhythmPageGap(2));
    auto* toggles = new UIUniversalControllerT<short>(3, 0x1C04);
    toggles->SetName("modernlengths");
    toggles->SetHelpText("Select allowed note lengths in 'division' units");
    // Each length has its own bit: 1 unit is 1, 3 units are 4, 8 units are 128. Allowing lengths 1
    // and 3 therefore makes the mask 5.
    for (int n = 1; n <= 8; ++n)
        toggles->AddValue(RhythmPageUnitLabel(n, o.fModernDivision).c_str(),
                          static_cast<short>(1 << (n - 1)));
    // The control is bound straight to the option, so its action handler has nothing to copy and
    // only re-runs the rhythm.
    toggles->BindVariable(&o.fModernLengths);
    // As wide as its buttons: the event length stays beside it.
    toggles->SetSizeLimits(toggles->MinWidth(), toggles->MaxWidth(), toggles->MinHeight(),
                           toggles->MaxHeight(), -2, 0.5f);
    toggles->AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
    toggles->fOnAction = [this](UIUniversalControllerT<short>*, ui_action) { RunRhythm(-1); };
    // Kept so that RelabelModernControls can rename the buttons when the division changes.
    fModernLengthToggles = toggles;
    modern->AddChild(toggles);
    modern->AddChild(RhythmPageGap(2));
    modern->AddChild(new UIString("Event length: ", false));
    fModernEventLength = BuildModernEventLength();
    modern->AddChild(fModernEventLength);
    modern->AddChild(RhythmPageGap(2));
    page->AddChild(modern);

    // ---- Notes&rests
    auto* order = RhythmPageRow("notesrestsrow");
    order->AddChild(new UIString("Regenerate with: ", false));
    order->AddChild(RhythmPageButton(
        "['flsh'] Notes&rests",
        "Regenerate the rhythm keeping the note and rest lengths.\nWorks best with monophonic patterns or "
        "parallel notes (chords);\nit may not suit complex patterns.\nLocked notes will be preserved but "
        "their "
        "position may change.",
        [this](UIButton*) { RunRhythm(RecastEngine::kRhythmNotesAndRests); }));
    order->AddChild(RhythmPageChoice<short>(
        "orderchange",
        "Preserve order: the order of notes remains.\nSmall change in the order: neighbouring notes are "
        "swapped.\nBig change in the order: any two notes are swapped.",
        o.fOrderChange,
        {{"Preserve order", 0}, {"Small change in the order", 1}, {"Big change in the order", 2}},
        [this]
        {
            // The option already holds the new choice at this point, as RhythmPageChoice writes it
            // before calling back.
            const bool keep = fEngine.options.fOrderChange == 0;
            // The two fields matter only when the order may change. They are touched only when
            // their visibility has to flip, so going from a small to a big change leaves them
            // alone.
            if (keep && !fOrderCountField->IsHiddenInParent())
            {
                fOrderCountField->Hide();
                fPairField->Hide();
            }
            else if (!keep && fOrderCountField->IsHiddenInParent())
            {
                fOrderCountField->Show();
                fPairField->Show();
            }
            // While another algorithm is selected the choice is only stored, so setting it up in
            // advance does not replace the current notes with a new rhythm.
            if (fEngine.GetAlgorithm() == recast_algorithm::kRhythm) RunRhythm(-1);
        }));
    order->AddChild(RhythmPageGap(1));
    // The handler above reads fOrderCountField and fPairField when it runs, not when it is
    // created, so they may be assigned after it, but both must be set before the page can be used.
    fOrderCountField = RhythmPageChoice<short>(
        "orderchangecount", "The number of changes in the order of notes", o.fOrderChangeCount,
        RhythmPageTimes("%u times", 10), [this] { RunRhythm(-1); });
    // Once hidden, the field gives up its place in the row instead of leaving a hole.
    fOrderCountField->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    order->AddChild(fOrderCountField);
    order->AddChild(RhythmPageGap(1));
    fPairField = RhythmPageChoice<short>(
        "pairnoteandrest", "The note and the rest after the note is treated as one unit", o.fPairNoteAndRest,
        {{"Do not pair note and following rest", 0}, {"Pair note and following rest", 1}},
        [this] { RunRhythm(-1); });
    fPairField->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    order->AddChild(fPairField);
    order->AddChild(RhythmPageGap(1));
    // Brings the fields into the state the "orderchange" handler would leave them in, as that
    // handler does not run while the page is built. Both fields must exist by now.
    if (o.fOrderChange == 0)
    {
        fOrderCountField->Hide();
        fPairField->Hide();
    }
    page->AddChild(order);

    // ---- the rhythm of a dropped MIDI file
    auto* dropped = RhythmPageRow("midirhythmrow");
    fUseRhythmButton = RhythmPageButton(
        "Use rhythm from MIDI:",
        "Regenerate the rhythm using a MIDI file.\nThe above 'repetition' and 'note length' option is also "
        "valid here.\n\n[b]Note[/b]: the length of the phrase will most probably change\ndepending on the "
        "notes "
        "in the MIDI file!",
        [this](UIButton*) { RunRecast([this] { fEngine.RhythmFromDroppedMidi(false); }); });
    const PhraseNoteList& rhythm = fEngine.GetDroppedRhythm();
    // The engine may already hold a rhythm from an earlier drop when the page is built. The test
    // is the same as the one in RhythmFileDropped, and the two should change together.
    fUseRhythmButton->SetEnabled(rhythm.length >= 1 && rhythm.CountEvents() > 0);
    dropped->AddChild(fUseRhythmButton);
    fRhythmDrop = new UIDropTarget("Drop MIDI", kRhythmPageFileDrop);
    fRhythmDrop->SetName("rhythmdrop");
    fRhythmDrop->SetSizeLimits(64, 64000, 1, 64000, 1, 0.5f);
    fRhythmDrop->SetMessageDroppedHook([this](UIElement*, PMessage* message) { RhythmFileDropped(message); });
    // The picture is built at the moment the help is asked for, so it shows the rhythm the engine
    // holds then.
    fRhythmDrop->SetHelpTextHook([this](UIElement*, PPoint) { UpdateRhythmDropHelp(true); });
    // The help is asked for even while its text is empty: the picture takes its place.
    fRhythmDrop->AddFlags(UI_SHOW_HELP_TEXT);
    // Sets only the text; the drop field is not in the page yet, so there is no window to size a
    // picture by.
    UpdateRhythmDropHelp(false);
    dropped->AddChild(fRhythmDrop);
    dropped->AddChild(RhythmPageGap(1));
    dropped->AddChild(new UIString("Skip: ", false));
    dropped->AddChild(RhythmPageNumber("rhythmskip", "Skip rhythm events at the beginning of a MIDI file.",
                                       o.fRhythmSkip, 0, 300, "event",
                                       [this]
                                       {
                                           // A new skip count re-runs only a result that came from
                                           // the dropped rhythm; otherwise it waits for the
                                           // button.
                                           if (fEngine.GetAlgorithm() == recast_algorithm::kDroppedRhythm)
                                               RunRecast([this] { fEngine.RhythmFromDroppedMidi(true); });
                                       }));
    page->AddChild(dropped);

    // ---- displacement: every option change displaces at once, from the input it froze
    auto* displace = RhythmPageRow("displacementrow");
    // Shared by all four displacement options. Unlike the slicing options it does not check the
    // selected algorithm, so changing an option is enough to start a displacement.
    const auto displaceAgain = [this] { RunRecast([this] { fEngine.DisplaceRhythm(true, false); }); };
    displace->AddChild(RhythmPageButton(
        "['flsh'] Displacement",
        "Use a random rhythm displacement to make a rhythmic variation\n(move a single note or several notes "
        "left or right).",
        [this](UIButton* pressed)
        {
            // The modifiers are read at the press and carried into the job by value. A plain press
            // passes true, as an option change does, and a press with Ctrl passes false.
            const bool rerun = (pressed->LastModifiers() & kRhythmPageCtrl) == 0;
            RunRecast([this, rerun] { fEngine.DisplaceRhythm(rerun, true); });
        }));
    displace->AddChild(RhythmPageChoice<short>("displacecount", "The number of rhythm displacements to apply",
                                               o.fDisplaceCount, RhythmPageTimes("%u times", 4),
                                               displaceAgain));
    displace->AddChild(RhythmPageGap(1));
    displace->AddChild(
        RhythmPageChoice<short>("displacedirection", "Select displacement direction", o.fDisplaceDirection,
                                {{"Left", 0}, {"Right", 1}, {"Left or right", 2}}, displaceAgain));
    displace->AddChild(RhythmPageGap(1));
    displace->AddChild(RhythmPageChoice<short>(
        "displacescope", "Select if a range of notes are affected or just a single note", o.fDisplaceScope,
        {{"Range", 0}, {"Note", 1}}, displaceAgain));
    displace->AddChild(RhythmPageGap(1));
    // Offsets are in ticks, with a quarter note at 256, so 1/16 is 64. Zero is not a distance but
    // stands for "Auto".
    displace->AddChild(RhythmPageChoice<int>(
        "displaceoffset",
        "Select horizontal offset.\n'Auto' selects the longest sensible value for the notes involved.",
        o.fDisplaceOffset, {{"Auto", 0}, {"1/4", 256}, {"1/8", 128}, {"1/16", 64}}, displaceAgain));
    displace->AddChild(RhythmPageGap(2));
    page->AddChild(displace);

    page->AddChild(new UIElement(HORIZONTAL, "rhythmspacerrow", 0, 0));

    // ---- slicing
    auto* slice = RhythmPageRow("slicerow");
    const auto sliceAgain = [this]
    {
        // Slicing options re-run only a result that slicing made, so the slices can be set up
        // without disturbing notes from another algorithm.
        if (fEngine.GetAlgorithm() == recast_algorithm::kSlice)
            RunRecast([this] { fEngine.SliceAndRearrange(true, false); });
    };
    slice->AddChild(RhythmPageButton("['flsh'] Slice",
                                     "Slice phrase and rearrange slices randomly\nCtrl-click for successive "
                                     "randomization, that is applying this again on the current notes.",
                                     [this](UIButton* pressed)
                                     {
                                         // Ctrl turns rerun off, so the slices are shuffled again
                                         // from the current notes rather than from the frozen
                                         // input.
                                         const bool rerun = (pressed->LastModifiers() & kRhythmPageCtrl) == 0;
                                         RunRecast([this, rerun] { fEngine.SliceAndRearrange(rerun, true); });
                                     }));
    slice->AddChild(RhythmPageNumber("slicecount",
                                     "The number of slices.\nNote that the maximum number of slices is "
                                     "limited\nby 'Slice Boundary' and 'Slice Notes' options",
                                     o.fSliceCount, 2, 50, "slices", sliceAgain));
    slice->AddChild(RhythmPageGap(1));
    // The boundaries are tick counts on the same scale of 256 to a quarter note: 3/16 is 3 × 64 =
    // 192 and 6/4 is 6 × 256 = 1536.
    slice->AddChild(RhythmPageChoice<int>("sliceboundary", "Slice boundary: where the phrase can be sliced",
                                          o.fSliceBoundary,
                                          {{"1/8", 128},
                                           {"3/16", 192},
                                           {"1/4", 256},
                                           {"2/4", 512},
                                           {"3/4", 768},
                                           {"4/4", 1024},
                                           {"6/4", 1536},
                                           {"8/4", 2048}},
                                          sliceAgain));
    slice->AddChild(RhythmPageGap(1));
    slice->AddChild(
        RhythmPageChoice<short>("slicesteps",
                                "The number of steps in rearranging the slices.\nIt makes no sense "
                                "to make this a much bigger value than the number of slices.",
                                o.fSliceSteps, RhythmPageTimes("%d times", 50), sliceAgain));
    slice->AddChild(RhythmPageGap(1));
    slice->AddChild(RhythmPageChoice<short>(
        "slicenotemode",
        "Never slice notes: notes are reordered but remain unchanged.\nShorten notes: long notes are "
        "shortened "
        "to fit in the slice.\nSplit notes: notes are split into two notes at slice positions.",
        o.fSliceNoteMode, {{"Never slice notes", 0}, {"Shorten notes", 1}, {"Split notes", 2}}, sliceAgain));
    page->AddChild(slice);
    return page;
}

// Makes a new field each time, for the page and again for each change of division, and the caller
// takes charge of it. The new field starts from the stored option, so swapping it in loses no
// choice.
UIElement* MIDIRecasterContext::BuildModernEventLength()
{
    RecastOptions& o = fEngine.options;
    std::vector<std::pair<std::string, short>> choices{{"Random", 1}, {"Maximum", 2}};
    // Values 1 and 2 are taken by the two named modes, so a length of n units is stored as n + 2:
    // 3 units are 5, shown as "3/8" at division 2. The value does not depend on the division and
    // stays valid when that changes.
    for (int n = 1; n <= 8; ++n)
        choices.emplace_back(RhythmPageUnitLabel(n, o.fModernDivision), static_cast<short>(n + 2));
    return RhythmPageChoice<short>("moderneventlength", "Select event length (in division unit)",
                                   o.fModernEventLength, std::move(choices), [this] { RunRhythm(-1); });
}

// Runs from the division field's handler. That matters because it deletes the event-length field,
// which must not happen inside that field's own callback.
void MIDIRecasterContext::RelabelModernControls()
{
    const int16_t division = fEngine.options.fModernDivision;
    if (auto* toggles = dynamic_cast<UIUniversalControllerT<short>*>(fModernLengthToggles))
    {
        // Buttons were added from 1 unit upwards, so the one at index i stands for i + 1 units.
        // Only the labels change; the bit behind each button stays.
        for (int i = 0; i < toggles->CountChoices(); ++i)
            if (ui_value_info<short>* choice = toggles->ChoiceAt(i))
                choice->label.SetTo(RhythmPageUnitLabel(i + 1, division).c_str());
        toggles->BindVariable(&fEngine.options.fModernLengths);
        // The new labels can differ in width, as "1/4" and "1/32" do.
        toggles->RequestRelayout();
    }
    // The event-length field's choices have fixed labels: a field with the new ones takes its place.
    if (fModernEventLength != nullptr && fModernEventLength->Parent() != nullptr)
    {
        UIElement* replacement = BuildModernEventLength();
        // Zero means the swap took place. The old field is then out of the tree and is deleted
        // here, and the member must point at the new one before the next division change uses it.
        // If the swap fails, the old field stays in use and the unattached replacement is deleted.
        if (fModernEventLength->Parent()->ReplaceChild(fModernEventLength, replacement) == 0)
        {
            delete fModernEventLength;
            fModernEventLength = replacement;
        }
        else
        {
            delete replacement;
        }
    }
}

// Builds the content for OpenAlgoSettings: kind 1 is the probabilistic rhythm, kind 2 the
// subdivision. Any other kind gives an empty element, not null.
UIElement* MIDIRecasterContext::PrepareAlgoOptionMenu(int kind)
{
    auto* content = new UIElement(VERTICAL, "algooptions", 0, 0);
    if (kind == 1)
    {
        int32_t measured = 0;
        int32_t height = 0;
        // Measured only to find a width at which the caption, the value and both end labels fit on
        // one line; the text itself is not shown.
        const char* widest = "Expected   Randomness=100%   Unexpected";
        PFontManager* fonts = PFontManager::Get();
        // In the system font (a null font), whose reference the call gives back.
        fonts->StringWidth(widest, &measured, &height, nullptr);
        const auto width = static_cast<float>(measured);
        UIspec randomness = Slider("Randomness", 0.0, 1.0, 0.0, 0.0, "%0R %%", "Expected", "Random", "");
        UIElement* slider = CreateUIElementFor(fEngine.options.fRhythmRandomness, randomness, nullptr);
        // If nothing could be measured the slider keeps its own limits, instead of being fixed at
        // a width of zero.
        if (width > 0)
            slider->SetSizeLimits(width, width, slider->MinHeight(), slider->MaxHeight(), -2, 0.5f);
        slider->SetName("rhythmrandomness");
        content->AddChild(slider);
        const float gap = PFontManager::ScaleSize(1.0f);
        content->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, gap, gap, -2, 0.5f));
        content->AddChild(new UIString(
            "'Division' and 'Density' are determined\nbased on the required note count and length...",
            false));
    }
    else if (kind == 2)
    {
        UIspec mode =
            Described(SPEC_BUTTON_ROW, "Mode:", -3,
                      "[b]Subdivision mode[/b]\nRandom weighted subdivision: a position is picked at "
                      "random and the interval there is divided,\nso long undivided intervals are "
                      "found more often.\nRandom subdivision: an interval is picked at random, short "
                      "and long alike.\nSuccessive subdivision: division goes on at the left or "
                      "right of the last one;\nonce the smallest interval (1/8) is reached, it goes "
                      "on with the longest interval.");
        // The numbers are what fSubdivisionMode stores, and the order follows the explanations in
        // the help text above.
        WithChoices(
            mode,
            {{"Random weighted subdivision", 0}, {"Random subdivision", 1}, {"Successive subdivision", 2}});
        UIElement* control = CreateUIElementFor(fEngine.options.fSubdivisionMode, mode, nullptr);
        control->SetName("subdivisionmode");
        content->AddChild(control);
    }
    return content;
}

void MIDIRecasterContext::OpenAlgoSettings(UIButton* button, int kind)
{
    // A null button, or one that is not in a window of this type, ends the call before the menu
    // content is created, so nothing is left over to delete.
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    const float middle = std::floor((frame.left + frame.right) / 2);
    // The anchor has no width or height: it is the middle of the button's lower edge. A button
    // from 10 to 61 gives 35.5, rounded down to 35 to stay on a whole coordinate.
    const PRect anchor(middle, frame.bottom, middle, frame.bottom);
    const char* title = kind == 1 ? "'Probabilistic Rhythm' settings" : "'Subdivision' settings";
    const layer_id id =
        window->OpenStandardModalLayer(anchor, 1, PrepareAlgoOptionMenu(kind), title, 0, 0, {});
    // The layer's id exists only once it is open, so the button is registered as its opener
    // afterwards.
    window->SetLayerOpener(id, button);
}

// The showFeedback hook, when set, takes the text in place of the window, and works with no window
// at all.
void MIDIRecasterContext::DropError(const char* text)
{
    // Errors go to the recaster's window only; without one nothing is shown.
    if (showFeedback)
        showFeedback(text, true);
    else if (Window() != nullptr)
        Feedback(text, true);
}

// True means that both merged and path are filled. On failure merged is left as it was, but path
// may already hold the file's name, so callers should look at it only after success.
bool MIDIRecasterContext::ReadDroppedNotes(PMessage* message, uint32_t code, PhraseNoteList& merged,
                                           std::string& path)
{
    if (message == nullptr || message->what != code)
    {
        DropError("Only MIDI files can be dropped here");
        return false;
    }
    const char* file = nullptr;
    // A message of the right kind without a file name is dropped silently, unlike the other
    // failures, which tell the user.
    if (message->FindString("file", &file) != 0 || file == nullptr) return false;
    path = file;
    // Created at the first drop and kept for later ones.
    if (fDropContext == nullptr) fDropContext = std::make_unique<MIDIDropContext>();
    // The defaults have to be in the context before LoadSong creates the tracks that use them.
    if (fEditor != nullptr) fEditor->GiveNewTrackDefaults(*fDropContext);
    Song* song = fDropContext->LoadSong(file, false);
    if (song == nullptr)
    {
        DropError(kLoadFailedText);
        return false;
    }
    // The first phrase of the first tracks that hold one, its chords' notes merged into events.
    const PhraseInstance* source = nullptr;
    // A file with 40 tracks has its first 16 searched, one with 3 tracks all 3.
    const int32_t tracks = std::min<int32_t>(song->GetTrackCount(), kRhythmPageDropTracks);
    // The search ends at the first track with a phrase and takes that track's first one. The
    // phrase's notes are not looked at, so it may be empty; the result is then a success with no
    // hits, which RhythmFileDropped answers by disabling the button.
    for (int32_t t = 0; t < tracks && source == nullptr; ++t)
        if (Track* track = song->GetTrack(t); track != nullptr && track->GetPhraseCount() > 0)
            source = track->GetPhrase(0);
    if (source == nullptr)
    {
        DropError("Empty tracks found in MIDI file");
        return false;
    }
    CopyMergingChords(source->definition.notes, merged, fEngine.GetGroupTolerance(), -1);
    // Both calls must get the same source and the same tolerance, or the locks would land on the
    // wrong hits.
    LockHitsOfLockedChords(source->definition.notes, merged, fEngine.GetGroupTolerance());
    // The phrase's own length is carried over, so a rest after the last note remains part of the
    // rhythm.
    merged.length = source->definition.notes.length;
    return true;
}

// If the file cannot be read it returns before changing anything, so the previous rhythm, its
// label and the button's state all stay. A good drop replaces the rhythm but does not recast the
// notes.
bool MIDIRecasterContext::RhythmFileDropped(PMessage* message)
{
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    std::string file;
    if (!ReadDroppedNotes(message, kRhythmPageFileDrop, merged, file)) return false;
    // Has to come before UpdateRhythmDropHelp, which reads the rhythm back from the engine.
    fEngine.SetDroppedRhythm(merged);

    if (fRhythmDrop != nullptr)
    {
        const std::string name = DroppedFileLabel(file.c_str());
        fRhythmDrop->SetText(name.c_str());
        fRhythmDrop->RequestRelayout();
    }
    UpdateRhythmDropHelp(false);
    if (fUseRhythmButton != nullptr)
        fUseRhythmButton->SetEnabled(merged.length >= 1 && merged.CountEvents() > 0);
    return true;
}

// Called with false when the rhythm may have changed, to set or clear the hint, and with true from
// the help hook, when a picture is wanted as well. With no usable rhythm both calls give just the
// hint.
void MIDIRecasterContext::UpdateRhythmDropHelp(bool picture)
{
    if (fRhythmDrop == nullptr) return;
    const PhraseNoteList& rhythm = fEngine.GetDroppedRhythm();
    if (rhythm.length < 1 || rhythm.CountEvents() == 0)
    {
        fRhythmDrop->SetHelpText(
            "Drop a MIDI file here!\nRhythm is extracted from the first track that contains notes.");
        return;
    }
    // Clears the hint left from before the first drop, so that it does not compete with the
    // picture.
    fRhythmDrop->SetHelpText("");
    // The picture is made only when it is asked for: the window shows it and takes it.
    if (!picture || fRhythmDrop->Window() == nullptr) return;
    fRhythmDrop->SetHelpElement(BuildDroppedNotesPicture(rhythm, fRhythmDrop->Window()->GetBounds().Width()));
}

UIElement* MIDIRecasterContext::BuildDroppedNotesPicture(const PhraseNoteList& notes, float windowWidth)
{
    // The instance is updated in place: a picture still shown keeps pointing at live notes.
    if (fDroppedRhythmPreview == nullptr)
    {
        PhraseDef definition;
        definition.name = "rhythm preview";
        fDroppedRhythmPreview = std::make_unique<PhraseInstance>(&definition);
    }
    PhraseInstance& shown = *fDroppedRhythmPreview;
    // The definition, the edited notes and the rendered notes all get the same list, and the
    // lengths are set to match, so no part of the instance still describes an earlier file.
    shown.definition.notes = notes;
    shown.definition.length = notes.length;
    shown.edit_notes = notes;
    shown.rendered_notes = notes;
    shown.SetLengthOnly(notes.length);
    auto* background = new UIBackground(0xFD0000, 0);
    background->SetGroupKind(VERTICAL);
    background->SetMargins(4, 4, 4, 4);
    auto* roll = new PhraseEditorElement2(nullptr, 0x1003C0C2ull, EM_PREVIEW);
    roll->SetName("rhythm preview");
    roll->SetSizeLimits(64, 64000, 64, 64000, 1, 0);
    // The range goes up to a whole quarter note of 256 ticks, so the picture does not break off
    // inside a beat.
    roll->SetTickRange(0, QuantizeTicksUp(notes.length, 256));
    // The roll is given a pointer to the instance, which fDroppedRhythmPreview owns, so the
    // context must outlive any picture made here.
    roll->AddPhraseInstance(&shown);
    // Leaves 64 of the window's width free but never goes below 64: a window 800 wide gives 736,
    // one 100 wide gives 64 rather than 36.
    roll->ZoomToFitWidth(std::max(64.0f, windowWidth - 64));
    background->AddChild(roll);
    return background;
}
