// The master track inspector's progression generation: the section of the Actions view that chooses the
// rule set and the shape of the progression, and 'genP', which fills the selected region with it.
#include "editor/AIProgressionTarget.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace
{
// Ticks in a quarter note. GenerateProgression rounds the region down to whole quarters with it.
constexpr int32_t kQuarter = 256;

// A copy of the library's rule set of that name; empty when there is none.
std::optional<ChordProgressionRule> MasterTrackRuleSet(const PString& name)
{
    std::optional<ChordProgressionRule> found;
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (library == nullptr || name.IsEmpty()) return found;
    // The lock is held until the function returns, so the rule set is copied while the library
    // cannot change. The caller can then generate from its copy without holding the library.
    PAutoLock lock(library->GetLock());
    // The cast relies on the records of this library carrying a ChordProgressionRule as payload; a
    // record without a payload counts as not found.
    if (DatabaseRecord* record = library->FindRecord(name.String(), "");
        record != nullptr && record->payload != nullptr)
        found.emplace(*static_cast<const ChordProgressionRule*>(record->payload));
    return found;
}

// The chord in force at tick as the rules name it (format 1), or as the captions show it (format 15).
PString MasterTrackChordName(Song& song, int32_t tick, uint32_t format)
{
    const BasicChord* chord = song.GetChordAt(tick);
    // An empty name means that no chord is in force there. GenerateProgression turns it into a
    // null neighbour.
    if (chord == nullptr) return PString();
    // The name is asked of a copy, so the chord in the song stays untouched.
    BasicChord copy(*chord);
    return copy.GetDisplayName(format, song.GetScaleAt(tick), true, false, nullptr, false, false, nullptr);
}

// A row whose control is indented by the UI base size.
UIElement* Indented(UIElement* control)
{
    auto* row = new UIElement(HORIZONTAL, "indent", 0, 0);
    // The gap before the control is the indent's own, so that a narrow panel takes all of it back.
    const float indent = PFontManager::ScaleSize(1.0f) + row->Spacing();
    // Has to come after Spacing() was read above, or the indent would lose that part of its width.
    row->SetSpacing(0);
    row->AddChild(new InspectorIndent(indent, 1));
    row->AddChild(control);
    row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return row;
}

} // namespace

// The format of the Timeline inspector, so that positions in button captions read like those in
// the timeline. Without an editor, a bus or a child of that type the default of TimelineSettings
// is used.
int32_t MasterTrackTimeFormat(TESKEditor* editor)
{
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    if (auto* timeline =
            bus != nullptr ? dynamic_cast<UITimelineInspector*>(bus->FindChild("Timeline")) : nullptr)
        return timeline->settings.primaryFormat;
    return TimelineSettings{}.primaryFormat;
}

namespace
{
// Text for a negative result of the rule generator. A null return means the code has no text, and
// GenerateProgression then stops without a message.
const char* GenerationError(int code)
{
    switch (code)
    {
    case rule_result::kUnassignedOrMissing:
        return "Rule includes invalid or unassigned ('?') chords.\nSolution: fix the rule.";
    case rule_result::kNoStartRule:
        return "Rule did not provide starting chord.\nSolution: fix the rule.";
    case rule_result::kNoFollowerOfPrevious:
        return "Could not continue progression from previous chord.\nChord not found in rule set.";
    case rule_result::kNextChordUnreachable:
        return "Could not connect progression to next chord.\nChord not found in rule set.";
    default:
        return nullptr;
    }
}
} // namespace

// Rebuilds the rule menu and brings it into line with generationRuleName. It is called when the
// section is built and again when the lock is opened, each time after the name has been set.
void UIMasterTrackInspector::FillGenerationRuleMenu()
{
    if (generationRuleMenu == nullptr) return;
    UIPopUp* popUp = generationRuleMenu->GetPopUp();
    PMessage item(FourCC("rule"));
    // A chosen item comes back to this inspector as 'rule' with the name in "rulename", which
    // GenerationMessage stores.
    item.target = this;
    const bool marked =
        PrepareRuleSetMenu(popUp, GetChordProgressionRuleDB(), item, generationRuleName.String(), true);
    UIMenuItem* first = popUp->ItemAt(0);
    // When the name is empty or not in the library, the first rule set is taken and its name
    // stored as well. Marking the item alone would leave the menu showing one set while
    // GenerateProgression looked up another.
    if (!marked && first != nullptr && first->Message() != nullptr)
    {
        generationRuleName.SetTo(first->Message()->GetString("rulename", 0));
        first->SetMarked(true);
    }
    generationRuleMenu->UpdateLabel();
}

// Builds the controls for the region that begins at start and is length ticks long. The settings
// are kept in members of the inspector and written into fresh controls here. Later changes arrive
// through GenerationMessage or through the handlers set below.
void UIMasterTrackInspector::BuildGenerationSection(int32_t start, int32_t length)
{
    Song* song = CurrentSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    // Kept for the lock button's handler, which runs long after this call and needs the region
    // start again.
    fRegionStart = start;
    SongFragment* root = song->rootFragment;
    // Last tick inside the song. The max keeps it from falling below root->start when the song is
    // empty, since std::clamp needs its lower bound not to exceed the upper one. For a song from 0
    // with 4096 ticks, a region start of 4096 is looked up at 4095.
    const int32_t last = root->start + std::max(root->length - 1, 0);
    SongFragment* atStart = SongFragment::FindFragmentAt(std::clamp(start, root->start, last), root, -1);

    char position[kSongPositionTextSize];
    FormatSongPosition(position, start, MasterTrackTimeFormat(fEditor));
    char text[kSongPositionTextSize + 48];
    std::snprintf(text, sizeof text, "Generate progression from %s", position);
    generateButton = CreateOperationsButton(text, FourCC("genP"), 0);
    generateButton->SetName("genP");
    generateButton->SetHelpText(
        "Fill the master track selection with chord progression.\nSelect the number of "
        "chords to be inserted,\nand the rule set for creating the progression.");
    generateButton->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    actionsView->AddChild(generateButton);

    // 1. The rule set: the one in force at the region start unless the user locked a choice.
    if (!generationRuleLock)
    {
        generationRuleName = PString();
        if (atStart != nullptr) atStart->GetRuleSetName(generationRuleName);
        if (generationRuleName.IsEmpty()) generationRuleName.SetTo(root->ruleSetName.String());
    }
    generationLock = new UIButton("Lock", static_cast<const PMessage*>(nullptr), nullptr);
    generationLock->SetupAsIconButton(
        FourCC("lock"), FourCC("lock"), false,
        "[b]Chord Rule Lock[/b]\nWhen unlocked, the chord rules will be "
        "automatically set based on the scale.\n(For major and minor scales only)",
        static_cast<int>(PFontManager::Get()->GetLineHeight()), 0.8f, 0, 0);
    generationLock->SetState(generationRuleLock ? 1 : 0);
    // Locking just keeps the current name. Unlocking looks the name up again for the region start
    // and refills the menu, so the automatic choice shows at once.
    generationLock->SetClickHandler(
        [this](UIButton* button)
        {
            generationRuleLock = button->GetState() != 0;
            if (generationRuleLock) return;
            generationRuleName = PString();
            // The song and its root are fetched at the time of the click and not captured, because
            // they may have changed since the section was built.
            if (Song* current = CurrentSong(); current != nullptr && current->rootFragment != nullptr)
            {
                SongFragment* top = current->rootFragment;
                const int32_t end = top->start + std::max(top->length - 1, 0);
                if (SongFragment* at =
                        SongFragment::FindFragmentAt(std::clamp(fRegionStart, top->start, end), top, -1))
                    at->GetRuleSetName(generationRuleName);
            }
            FillGenerationRuleMenu();
        });
    generationRuleMenu =
        new UIMenuField("", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    generationRuleMenu->SetSizeLimits(std::max(100.0f, generationRuleMenu->MinWidth()), 1500,
                                      generationRuleMenu->MinHeight(), generationRuleMenu->MaxHeight(), 0, 0);
    generationRuleMenu->SetHelpText("Select the chord progression rules to use.");
    // Fills the menu after the name was settled above, since the marked item depends on it.
    FillGenerationRuleMenu();
    // In a panel too narrow for both (a large UI font), the menu goes below the lock.
    auto* rules = new UIFlowRow("generation rules", -1, PFontManager::ScaleSize(0.2f));
    rules->LayOutOneLineAsRow();
    rules->AddChild(generationLock);
    rules->AddChild(generationRuleMenu);
    actionsView->AddChild(Indented(CaptionAboveWhenNarrow(new UILabelGroup("Rule set:", -1, rules))));

    // 2. How many chords: one per bar to begin with, never more than one per beat.
    const TimeSignature signature = song->GetTimeSignatureAt(start);
    // The upper limit of the slider. A region of 4096 ticks with 256 to the beat and 1024 to the
    // bar allows 16 chords and starts with 4. A region shorter than a beat still allows one.
    const int32_t beats = std::max(1, length / signature.TicksPerBeat());
    // Zero means that no number has been chosen yet. A chosen number survives rebuilds but is cut
    // to the beats of the present region: 12 chords become 8 when the region shrinks to eight
    // beats.
    if (numberOfChords == 0) numberOfChords = length / std::max(1, signature.TicksPerBar());
    numberOfChords = std::min(numberOfChords, beats);
    TList<SongFragment*> slots;
    // The selected fragments of level 3, gathered by the same call as in GenerateProgression, so
    // the count shown is the number of slots it will fill.
    root->CollectSelected(slots, 3, 3);
    // The width is measured from a sample text in the current font, so the slider grows with the
    // UI font.
    const float sliderWidth = static_cast<float>(
        PFontManager::Get()->StringWidth("EXPECTED  Diversity:100  UNEXPECTED", nullptr, nullptr, nullptr));
    char right[16];
    std::snprintf(right, sizeof right, "%d", beats);
    PMessage countMessage(FourCC("numC"));
    countMessage.target = this;
    chordCountSlider = new UISliderControl(sliderWidth, "Number of chords", "%.0f", 1,
                                           static_cast<float>(beats), "1", right, &countMessage, 0);
    // While the rhythm is kept, the slider is disabled and shows the number of selected slots. The
    // max below covers a region shorter than a bar, where the division above gives 0 although the
    // slider begins at 1.
    const int32_t shownCount =
        keepHarmonicRhythm != 0 && !slots.IsEmpty() ? slots.CountItems() : numberOfChords;
    chordCountSlider->SetValue(static_cast<float>(std::max(shownCount, 1)), 3);
    chordCountSlider->SetHelpText("Select the number of chords to insert into the selected region.");
    chordCountSlider->SetEnabled(keepHarmonicRhythm == 0);
    actionsView->AddChild(Indented(chordCountSlider));

    PMessage diversityMessage(FourCC("divC"));
    diversityMessage.target = this;
    diversitySlider = new UISliderControl(sliderWidth, "Diversity", "%.0f", 0, 100, "Expected", "Unexpected",
                                          &diversityMessage, 0);
    // The member runs from 0 to 1 and the slider from 0 to 100, so 0.35 is shown as 35;
    // GenerationMessage scales it back by 0.01.
    diversitySlider->SetValue(diversity * 100, 3);
    diversitySlider->SetHelpText(
        "Select diversity option.\n'Expected' means using the weight/probability for each "
        "chord.\n'Unexpected' "
        "means using reversed weights, that is probable rules\nbecome improbable, while improbable rules "
        "become "
        "probable.\nHalfway between the two options all rules have the same weight/probability.");
    actionsView->AddChild(Indented(diversitySlider));

    keepRhythmBox = new UICheckBox("Keep harmonic rhythm", FourCC("keep"), nullptr, false);
    keepRhythmBox->SetState(keepHarmonicRhythm != 0 ? 1 : 0);
    keepRhythmBox->WrapLabelWhenNarrow();
    keepRhythmBox->SetHelpText("Do not change the rhythm of the progression.\nThis will limit the number of "
                               "chords to the current chord count.");
    actionsView->AddChild(Indented(keepRhythmBox));

    allowReturnBox =
        new UICheckBox("Allow returning to the previous chord (e.g. I-V-I)", FourCC("allo"), nullptr, false);
    allowReturnBox->SetState(allowReturning ? 1 : 0);
    allowReturnBox->WrapLabelWhenNarrow();
    allowReturnBox->SetHelpText(
        "When the next chord is looked up, you can\nenable or disable using the previous "
        "chord,\ne.g. using 'I' after I-V ");
    actionsView->AddChild(Indented(allowReturnBox));

    // 3. The neighbours the progression may connect to.
    if (start > 0 && song->GetChordAt(start - 1) != nullptr)
    {
        PString label("Connect to previous chord (");
        label += MasterTrackChordName(*song, start - 1, 15);
        label += ")";
        connectPreviousBox = new UICheckBox(label.String(), FourCC("cnc2"), nullptr, false);
        connectPreviousBox->SetState(connectToPrevious ? 1 : 0);
        connectPreviousBox->WrapLabelWhenNarrow();
        connectPreviousBox->SetHelpText(
            "Instead of starting a new chord progression\nyou can continue from the previous chords.");
        actionsView->AddChild(Indented(connectPreviousBox));
    }
    // First tick after the region. A region that reaches the end of the song has no next chord, so
    // it gets no box.
    const int32_t end = start + length;
    if (end < root->start + root->length && song->GetChordAt(end) != nullptr)
    {
        PString label("Connect to next chord (");
        label += MasterTrackChordName(*song, end, 15);
        label += ")";
        connectNextBox = new UICheckBox(label.String(), FourCC("cnc3"), nullptr, false);
        connectNextBox->SetState(connectToNext ? 1 : 0);
        connectNextBox->WrapLabelWhenNarrow();
        connectNextBox->SetHelpText(
            "You can generate a chord progression that is seamlessly\nconnected to the "
            "next chord after the selection.");
        actionsView->AddChild(Indented(connectNextBox));
    }

    // 4. The tone row, where the user switched it on in the settings.
    if (fEditor != nullptr && fEditor->Preferences().enable_tone_row != 0)
    {
        const Scale* scale = atStart != nullptr ? atStart->GetScale() : root->GetScale();
        // One tone for each interval of the scale at the region start, or seven without a scale.
        const int32_t degrees = scale != nullptr ? std::max(1, scale->intervals.Count()) : 7;
        // A count that does not fit the present scale is reset to the full row. If 12 was set in a
        // twelve-tone scale and the region now lies in a seven-tone one, it becomes 7.
        if (toneCount < 1 || toneCount > degrees) toneCount = degrees;
        toneRowBox = new UICheckBox("Create tone row", static_cast<uint32_t>(0), nullptr, false);
        toneRowBox->SetState(toneRow ? 1 : 0);
        toneRowBox->SetHelpText(
            "Progression generation starts with creating a tone row\n(list of scale notes without "
            "repetition).\nThis is typically used for chromatic progressions (twelve-tone technique),\nbut "
            "can be "
            "used with any scales (as long as the chord rules allow\ntransitioning from any scale note to "
            "any "
            "other scale note,\notherwise an error message is displayed.).");
        char most[16];
        std::snprintf(most, sizeof most, "%d", degrees);
        const float toneWidth = static_cast<float>(
            PFontManager::Get()->StringWidth("1     Tones: 12      12", nullptr, nullptr, nullptr));
        toneCountSlider = new UISliderControl(toneWidth, "Tones", "%.0f", 1, static_cast<float>(degrees), "1",
                                              most, nullptr, 0);
        toneCountSlider->SetValue(static_cast<float>(toneCount), 3);
        toneCountSlider->SetHelpText(
            "Select the number of notes in the row\nfrom 1 to the number of scale "
            "degrees.\nIf the row is shorter than the progression,\nthe notes will repeat.");
        toneCountSlider->SetEnabled(toneRow);
        // This slider has no message of its own; the callback stores the value directly, so
        // GenerationMessage has no case for it.
        toneCountSlider->changeCallback = [this](UISliderControl* slider, ui_action)
        { toneCount = static_cast<int32_t>(slider->GetValue()); };
        // The row and the options about neighbouring chords exclude each other in the panel. The
        // boxes are disabled but their stored flags stay, so switching the row off brings the
        // earlier choices back.
        toneRowBox->SetClickHandler(
            [this](UIButton* box)
            {
                toneRow = box->GetState() > 0;
                if (toneCountSlider != nullptr) toneCountSlider->SetEnabled(toneRow);
                // The two connect boxes are built under conditions, so each pointer is tested
                // before use.
                for (UIElement* linked :
                     {static_cast<UIElement*>(allowReturnBox), static_cast<UIElement*>(connectPreviousBox),
                      static_cast<UIElement*>(connectNextBox)})
                    if (linked != nullptr) linked->SetEnabled(!toneRow);
            });
        auto* row = new UIElement(HORIZONTAL, "tone row", 0, 0);
        row->AddChild(toneRowBox);
        row->AddChild(toneCountSlider);
        actionsView->AddChild(Indented(row));
        // The same rule applied to the initial state. It has to run after the boxes above were
        // created.
        for (UIElement* linked :
             {static_cast<UIElement*>(allowReturnBox), static_cast<UIElement*>(connectPreviousBox),
              static_cast<UIElement*>(connectNextBox)})
            if (linked != nullptr) linked->SetEnabled(!toneRow);
    }
    actionsView->AddChild((new UIElement(0, nullptr, 0, 0))->SetSizeLimits(1, 1, 4, 4, NO_RESIZE, 0));
}

// Takes the messages of the generation controls and stores their values in the members that
// GenerateProgression reads. A return of false means the code belongs to none of these controls.
bool UIMasterTrackInspector::GenerationMessage(uint32_t code, PMessage* message)
{
    // Used when a box has not been built; otherwise the state is read from the box itself.
    const int32_t state = message->GetInt32("state", 0);
    switch (code)
    {
    case FourCC("genP"):
        GenerateProgression();
        return true;
    case FourCC("rule"):
        if (const char* name = message->GetString("rulename", 0)) generationRuleName.SetTo(name);
        return true;
    case FourCC("numC"):
        if (chordCountSlider != nullptr) numberOfChords = static_cast<int32_t>(chordCountSlider->GetValue());
        return true;
    case FourCC("divC"):
        if (diversitySlider != nullptr) diversity = diversitySlider->GetValue() * 0.01f;
        return true;
    case FourCC("keep"):
        keepHarmonicRhythm = keepRhythmBox != nullptr ? keepRhythmBox->GetState() : state;
        // The number of chords is free to choose only while the rhythm may change, so the slider
        // follows this box at once.
        if (chordCountSlider != nullptr) chordCountSlider->SetEnabled(keepHarmonicRhythm == 0);
        return true;
    case FourCC("allo"):
        allowReturning = (allowReturnBox != nullptr ? allowReturnBox->GetState() : state) != 0;
        return true;
    case FourCC("cnc2"):
        connectToPrevious = (connectPreviousBox != nullptr ? connectPreviousBox->GetState() : state) != 0;
        return true;
    case FourCC("cnc3"):
        connectToNext = (connectNextBox != nullptr ? connectNextBox->GetState() : state) != 0;
        return true;
    default:
        return false;
    }
}

// Generates chords with the chosen rule set and writes them over the selected region. Everything
// that can fail in the generator is settled before the first chord is written, so an error leaves
// the chords of the song as they were. After that it either refills the existing slots or replaces
// the region with new ones.
void UIMasterTrackInspector::GenerateProgression()
{
    Song* song = CurrentSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    // Run before the fragments are collected, because their start and length give the region.
    song->UpdateStructure();
    TList<SongFragment*> slots;
    song->rootFragment->CollectSelected(slots, 3, 3);
    TList<SongFragment*> targets;
    // Selected level 3 fragments come first; without any, the inspector's own selection is used.
    // The list has to be in time order, since its first and last items bound the region.
    for (SongFragment* each : slots.IsEmpty() ? selection : slots)
        targets.AddItem(each);
    if (targets.IsEmpty()) return;
    const int32_t start = targets.ItemAt(0)->start;
    const SongFragment* lastTarget = targets.ItemAt(targets.CountItems() - 1);
    // Runs from the start of the first target to the end of the last, gaps included. Targets at 0
    // and 3072 with 1024 ticks each give 4096.
    const int32_t length = lastTarget->start + lastTarget->length - start;
    // Less than a quarter note, 256 ticks, would be rounded down to an empty line further on.
    if (start < 0 || length <= 255) return;

    int32_t count = keepHarmonicRhythm != 0 ? targets.CountItems() : numberOfChords;
    PString ruleName = generationRuleName;
    if (generationRuleMenu == nullptr)
    {
        // Without the section (a shortcut with the panel never built) the composition's rules and rhythm.
        ruleName.SetTo(song->rootFragment->ruleSetName.String());
        // The member itself is set, because the choice between refilling slots and making new ones
        // reads it again below.
        keepHarmonicRhythm = 1;
        count = targets.CountItems();
    }
    std::optional<ChordProgressionRule> rules = MasterTrackRuleSet(ruleName);
    if (!rules) return;

    // The neighbours are named in the form the rules use, while the boxes show them in the caption
    // form. At the start of the song there is no previous chord to name.
    const PString previous =
        connectToPrevious && start > 0 ? MasterTrackChordName(*song, start - 1, 1) : PString();
    // One tick into the chord after the region. A region at 0 of 4096 ticks asks for the chord at
    // 4097.
    const int32_t nextTick = start + length / kQuarter * kQuarter + 1;
    const PString next = connectToNext ? MasterTrackChordName(*song, nextTick, 1) : PString();
    ChordProgression progression;
    const int result =
        rules->GenerateProgression(progression, std::max(count, 1), true, allowReturning ? 0.0f : 1.0f,
                                   diversity, previous.IsEmpty() ? nullptr : previous.String(),
                                   next.IsEmpty() ? nullptr : next.String(), toneRow ? toneCount : 0);
    // Negative results are errors. They are handled before the empty progression, which gets its
    // own message below.
    if (result < 0)
    {
        if (const char* text = GenerationError(result))
        {
            PString shown(text);
            // A tone row asks more of a rule set, as a transition between any two notes may be
            // needed, so this error gets an extra hint.
            if (result == rule_result::kNextChordUnreachable && toneRow)
                shown +=
                    "\n \nFor tone-row make sure the rule allows transition from any notes\nto any other "
                    "note, otherwise chord progression generation may fail.";
            ShowError(shown.String());
        }
        return;
    }
    if (progression.CountChords() == 0)
    {
        ShowError("Empty progression.\nChords not found in the rules, or wrong rules used.");
        return;
    }

    const bool noteNames = song->rootFragment->chordNaming <= 0;
    if (keepHarmonicRhythm != 0)
    {
        // Ends with the shorter of the two lists; targets beyond the last generated chord keep the
        // chord they have.
        for (int32_t i = 0; i < targets.CountItems() && i < progression.CountChords(); ++i)
        {
            SongFragment* target = targets.ItemAt(i);
            // Position and length are saved first and put back after Assign, so the generated
            // chord brings its harmony but not its timing.
            const int32_t targetStart = target->start;
            const int32_t targetLength = target->length;
            target->chord.Assign(*progression.chords.ItemAt(i), false);
            target->chord.start = targetStart;
            target->chord.length = targetLength;
            // With note names in force, a chord that carries a name is resolved against the scale
            // at its own slot. A region that crosses a scale change thus reads each degree in the
            // scale that holds there.
            if (noteNames && !target->chord.name.IsEmpty())
                target->chord.ResolveScaleDegree(song->GetScaleAt(targetStart));
        }
        song->InvalidateAll();
    }
    else
    {
        // A scratch part for the region, as in FillChords: AssignToPart lays the progression out
        // as its children, which are then copied into new slots.
        SongFragment line;
        line.level = 2;
        line.start = start;
        // Rounded down to whole quarters, so 1000 ticks become 768.
        line.length = length / kQuarter * kQuarter;
        line.song = song;
        // The signature at the region start goes into the scratch part before AssignToPart runs on
        // it.
        if (const SongFragment* at = SongFragment::FindFragmentAt(start, song->rootFragment, -1))
            line.signature = SignatureInForce(at);
        UIWindowBase* window = fEditor->GetWindow();
        // Window first, then song, released in reverse order. A missing window counts as locked.
        const bool windowLocked = window == nullptr || window->LockWindow();
        if (windowLocked)
        {
            // Works on the scratch part, so it is done before the song is locked and the song lock
            // covers just the insertion.
            AssignToPart(progression, &line, line.length, true);
            if (Song* held = fEditor->LockSong())
            {
                held->AssignPhrasesToFragments();
                int32_t tick = start;
                for (int i = 0; i < line.CountChildren(); ++i)
                {
                    const SongFragment* made = line.ChildAt(i);
                    // The child belongs to the scratch part, which is destroyed with this block,
                    // so the song gets a new fragment with the chord and length copied.
                    auto slot = std::make_unique<SongFragment>();
                    slot->chord.Assign(made->chord, false);
                    slot->length = made->length;
                    slot->level = 3;
                    slot->signature = TimeSignature(0, 0);
                    slot->tempo = -1.0f;
                    slot->song = held;
                    // The new slots are selected, so another run of the generator collects them
                    // and works on the same stretch.
                    slot->selected = true;
                    if (noteNames && !slot->chord.name.IsEmpty())
                        slot->chord.ResolveScaleDegree(held->GetScaleAt(start));
                    const int32_t slotLength = slot->length;
                    // On success the song takes over the slot; on failure the unique_ptr deletes
                    // it. The tick advances in both cases, so the following slots keep their
                    // places.
                    if (held->InsertFragmentAt(tick, slot.get())) slot.release();
                    tick += slotLength;
                }
                // The structure is updated before the tracks follow it, and the changed flag is
                // cleared when that is done.
                held->UpdateStructure();
                for (Track* track : held->tracks)
                    track->FollowStructure();
                held->SetStructureChanged(false);
                held->InvalidateAll();
                held->InvalidateTracks(start, start + line.length, true);
                TESKEditor::UnlockSong(held);
            }
            if (window != nullptr) window->UnlockWindow();
        }
    }
    // Both writing modes meet here, with the locks released, so that listeners may lock the song
    // again.
    fEditor->Do("%s", "Progression generated to region");
    if (Context* bus = fEditor->GetBusContext())
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
}

// Builds the suggestion button with its result area, and a replacement button when something is
// selected in a song view. The buttons are shown but disabled while AI functions are off in the
// preferences.
void UIMasterTrackInspector::BuildAISection()
{
    const bool enabled = fEditor->Preferences().enable_ai_functions > 0;
    aiSuggestButton =
        CreateOperationsButton("['AI!!'] Suggest chord progression for genre/mood/complexity", 0, 0);
    aiSuggestButton->SetName("ai suggest");
    aiSuggestButton->SetHelpText("Suggest a chord progression based on genre/mood/complexity settings");
    aiSuggestButton->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    aiSuggestButton->SetEnabled(enabled);
    // The request runs on the AI worker; the window thread only starts it and shows its reply.
    // The song editor keeps the last reply's progression, so that it outlives this view's rebuilds.
    SongEditorContext* songEditor = SongEditorContext::Of(fEditor);
    // The result is shared with the song editor. This way a rebuilt view gets the last progression
    // back, and ShowAIResult at the end of the building steps can display it without a new
    // request.
    if (songEditor != nullptr) aiResult = songEditor->AIProgression();
    aiSuggestButton->SetClickHandler(
        [this](UIButton* button)
        {
            if (!aiResult) aiResult = std::make_shared<AIProgressionTarget>();
            // Disabled until the reply arrives, so a second request cannot be started from this
            // button meanwhile.
            button->SetEnabled(false);
            fEditor->AI().AISuggestChords(button, aiResult,
                                          [this, alive = std::weak_ptr<int>(fAlive)]
                                          {
                                              if (alive.expired()) return;
                                              ShowAIResult();
                                              // Goes through the member and not the button that
                                              // was clicked, because the section may have been
                                              // rebuilt while the request ran.
                                              if (aiSuggestButton != nullptr)
                                                  aiSuggestButton->SetEnabled(true);
                                          });
        });
    // The settings button comes from the song editor, so without one the suggestion button stands
    // alone.
    if (songEditor != nullptr)
    {
        auto* suggestRow = new UIElement(HORIZONTAL, "ai suggest row", 0, 0.5f);
        suggestRow->AddChild(aiSuggestButton);
        aiSettingsButton = SongEditorContext::CreateAISettingsButton(
            fEditor, "Set genre, mood, complexity and other LLM settings");
        aiSettingsButton->SetEnabled(enabled);
        suggestRow->AddChild(aiSettingsButton);
        actionsView->AddChild(suggestRow);
    }
    else
    {
        actionsView->AddChild(aiSuggestButton);
    }
    aiResultGroup = new UIElement(VERTICAL, "ai result", 0, 0);
    const float indent = PFontManager::ScaleSize(2.0f);
    auto* row = new UIElement(HORIZONTAL, "ai result row", 0, 0);
    row->AddChild(new InspectorIndent(indent, 1));
    row->AddChild(aiResultGroup);
    actionsView->AddChild(row);
    // Has to come after aiResultGroup is created, since ShowAIResult returns at once without it.
    ShowAIResult();

    SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
    // A replacement needs chords to replace and the song view whose chord tools do the work.
    if (view != nullptr && !selection.IsEmpty())
    {
        aiReplaceButton = CreateOperationsButton("['AI!!'] Suggest chord replacement for selection...", 0, 0);
        aiReplaceButton->SetName("ai replace");
        aiReplaceButton->SetHelpText("Suggest chord replacement based on genre/mood/complexity settings");
        aiReplaceButton->SetEnabled(enabled);
        aiReplaceButton->SetClickHandler(
            [this](UIButton*)
            {
                // The view is looked up again at the click, as the one found during building may
                // have been closed by then.
                if (SongView* shown = SongEditorContext::SongViewOf(fEditor))
                    shown->fChordTools.OpenAIChordOptions();
            });
        actionsView->AddChild(aiReplaceButton);
    }
}

// Shows the stored progression in the result group, or does nothing while there is no group, no
// result or no chord in it. It serves both the building of the section and the arrival of a reply.
void UIMasterTrackInspector::ShowAIResult()
{
    if (aiResultGroup == nullptr || !aiResult || aiResult->progression.CountChords() == 0) return;
    SongEditorContext* songEditor = SongEditorContext::Of(fEditor);
    // Compares the shared pointers, not their contents: the song editor displays the result when
    // it is the very object it keeps. A result created by this inspector alone is displayed by the
    // branch below.
    if (songEditor != nullptr && songEditor->AIProgression() == aiResult)
    {
        songEditor->ShowAIProgressionResult(aiResultGroup);
    }
    else
    {
        // The previous result is removed first, otherwise repeated suggestions would pile up in
        // the group.
        aiResultGroup->RemoveAllChildren(false, true);
        aiResultGroup->AddChild(
            fEditor->AIPrepareProgressionResult(&aiResult->progression, &aiResult->scale));
    }
    // Done last, when the group has its new content.
    Reshow();
}
