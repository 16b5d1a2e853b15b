/*
 * Lays out the Idea Tool's settings as panels of controls for the timeline, the master track, a
 * track's phrases and a melody track's harmonization. Stored values are read while a panel is
 * built; afterwards the controls write their changes through EditSong or EditTrack. Choices that
 * decide which other controls exist ask for a rebuild, and the rest leave the panel standing.
 * IdeaToolColumn calls these functions during a rebuild or ahead of one, to measure the band, and
 * then owns the returned panel, so a panel may be built and deleted without being shown.
 */
#include "editor/songview/IdeaToolPanels.h"

#include "editor/songview/IdeaCandidateLists.h"
#include "editor/songview/IdeaToolColumn.h"
#include "editor/songview/IdeaToolControls.h"

#include "editor/chords/UIScaleController2.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewIdeasMenu.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIUniversalController.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

// Refills the arrangement menu for a phrase count. A preset's value is its index in the list for
// that count, so the same number means another arrangement once the count changes; with three
// presets the values are 0, 1 and 2. The random and custom entries use negative constants and
// cannot collide with an index. Removing the values first means that a custom label has to be set
// again after this call.
void PrepareArrangementPresets(UIUniversalController& control, int32_t phrases)
{
    control.RemoveAllValues();
    // Above 8 phrases the menu holds a single entry. Its value is 0, so an arrangement that was
    // reset to 0 still finds an entry to show.
    if (phrases > 8)
    {
        control.AddValue("(No Arrangement)", 0);
        return;
    }
    // A negative count is treated as 0 before the presets are asked for.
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
    // The callbacks keep this pointer and run long after this function has returned, so the view
    // must outlive the row. They do not keep the settings reference below; each edit reaches the
    // settings through the song that EditSong hands it.
    SongView* owner = &view;
    const CompositionGeneratorSettings& settings = song.generatorSettings;
    auto* row = idea_tool::IdeaGroup(HORIZONTAL, "ideatimeline", 4);
    row->AddFlags(UI_STOP_MOUSE_DOWN_SEARCH_HORIZONTALLY);

    auto* bars = new UIValueSelector<int32_t>(0);
    bars->SetName("bars");
    bars->Setup(1, 1000, 1, 1, "%d", "Bar");
    bars->SetHelpText("Set length to generate in bars.");
    bars->SetValue(settings.lengthInBars);
    // Installed after the stored value was set, so filling the field does not count as an edit.
    // The handler copies the new value first, and the function that runs under the lock then needs
    // nothing from the control.
    bars->SetChangeCallback(
        [owner](UIValueSelector<int32_t>* changed)
        {
            const int32_t value = changed->GetValue();
            idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                [value](Song& edited) { edited.generatorSettings.lengthInBars = value; });
        });
    row->AddChild(idea_tool::Labelled("Bars:", bars));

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
    row->AddChild(idea_tool::Labelled("Signature:", signature));
    row->AddChild(idea_tool::IdeaSpacer(10));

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
        // Modes 0 (replace the composition) and 1 (add a part) use the bars, signature and repeat
        // set here. Modes 2 and 3 turn all three off: choosing "Replace Current Part" passes 3,
        // own is false and the fields are greyed while their stored values stay as they are.
        const bool own = mode == 0 || mode == 1;
        bars->SetEnabled(own);
        signature->SetEnabled(own);
        signature->Invalidate();
        repeat->SetEnabled(own);
    };
    // Created after the three controls it switches, because its handler carries a copy of
    // enableFor with their pointers. The order of the AddChild calls alone decides where it stands
    // in the row. All four controls belong to the same row and go away with it, so the pointers
    // stay good as long as the handler can be called.
    auto* mode = idea_tool::IdeaChoice(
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
    row->AddChild(idea_tool::Labelled("Mode:", mode));
    row->AddChild(idea_tool::IdeaSpacer(10));
    row->AddChild(idea_tool::Labelled("Repeat:", repeat));
    // The mode's handler runs only on a change, so the stored mode has to be applied once by hand;
    // otherwise a panel opened in mode 2 or 3 would start with the fields enabled.
    enableFor(settings.target);
    return row;
}

// ---- the master track's panel
// ------------------------------------------------------------------------------

UIElement* GenerateMasterTrackIdeaUI(SongView& view, Song& song)
{
    // The panel depends on two settings. The workflow decides between a plain notice and the
    // progression controls, and within the latter progressionSource decides which of them appear.
    // The tempo closes the panel in both cases.
    SongView* owner = &view;
    CompositionGeneratorSettings& settings = song.generatorSettings;
    auto* panel = idea_tool::IdeaGroup(VERTICAL, "ideamaster", 4);
    panel->AddFlags(UI_STOP_MOUSE_DOWN_SEARCH_HORIZONTALLY);
    // One caption width for the labelled rows, measured in the system font, so that their contents
    // start at the same x position. A longer caption would need a new sample text here.
    const float captionWidth = idea_tool::SystemTextWidth("Chord Progressions:") + 8;

    // In workflows 1 and 2 the chords come from harmonizing the melody track, so there is no
    // progression to choose and the panel only names that track. These are the same two workflows
    // in which IdeaToolColumn gives the melody track a harmonization panel.
    if (settings.workflow == 1 || settings.workflow == 2)
    {
        const Track* melody = idea_tool::IdeaTrackById(&song, settings.melodyTrackId);
        // The melody track id can point to a track that is no longer there; the notice then shows
        // "Invalid!" in place of a name.
        PString name = melody != nullptr ? const_cast<Track*>(melody)->GetDisplayName() : PString("Invalid!");
        char text[512];
        // The size limit cuts an overlong track name to fit the buffer, and the text stays
        // terminated.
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
        // An entry's position is the value stored in progressionSource and also the index into
        // kModes. Reordering the texts would therefore change what stored songs mean, and a new
        // mode needs the loop's bound and the range checks below raised with it.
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
                        // The source decides whether the scale, the rules and the progression list
                        // exist at all, so the whole panel has to be made again. This callback
                        // belongs to a menu of the panel being replaced, which the column keeps
                        // until the rebuild after.
                        idea_tool::RequestIdeaRebuild(*owner);
                    },
                    false))
                ->SetMarked(settings.progressionSource == i);
        modes->AddSeparator();
        // Adds a switch for one bit of options. The bit is flipped and read back under the lock,
        // and the check mark follows only when the edit went through, so a busy song leaves the
        // mark as it was. With options at 3, choosing the item for bit 2 stores 1 and clears the
        // mark, while bit 1 keeps its setting.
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
        // The range check protects the index into kModes; a stored source outside 0 to 4 gives an
        // empty label.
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

        // Sources 0 to 2 start from a scale the user selects. Sources 3 and 4 work from absolute
        // chords and find the scale afterwards, so they get no scale control.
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
            // Set after SetScale, so showing the stored scale does not record an edit. Besides
            // storing the new scale, the handler resizes the control, recalculating its limits
            // before the preferred size is read.
            scale->SetChangeHandler(
                [owner](UIScaleController2* changed)
                {
                    const Scale value = changed->GetScale();
                    idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                        [&](Song& edited) { edited.generatorSettings.scale = value; });
                    changed->CalculateLimits();
                    changed->ResizeTo(changed->PreferredWidth(), changed->PreferredHeight());
                });
            panel->AddChild(idea_tool::Labelled("Scale:", scale, captionWidth));
        }
        if (settings.progressionSource == 2)
        {
            auto* rules = idea_tool::IdeaGroup(HORIZONTAL, "rules", 8);
            // The rule sets by name; a name no set carries falls back to the default set.
            std::vector<RuleSetMenuItem> items;
            if (ChordProgressionRuleDB* library = GetChordProgressionRuleDB())
                library->PrepareRuleSetMenu(&items, settings.chordRulesName, true);
            // The marks belong to the name that was passed in, before any fallback. Once the
            // default name has been put in its place they no longer apply, which is why the menu
            // below compares names and does not use the marked flag again.
            const bool known = std::any_of(items.begin(), items.end(),
                                           [&](const RuleSetMenuItem& item) { return item.marked; });
            if (!known) settings.chordRulesName.SetTo("Default Major Scale Rules");
            auto* ruleMenu = new UIPopUp;
            int32_t current = -1;
            for (const RuleSetMenuItem& entry : items)
            {
                // Remembers the position of the first set that carries the stored name, so a
                // duplicate name further down does not replace it. The entry's address minus the
                // start of the vector gives the index; this relies on the loop variable being a
                // reference to the element and not a copy. If the default set is missing as well,
                // the index stays -1.
                if (current < 0 && entry.name == settings.chordRulesName)
                    current = static_cast<int32_t>(&entry - items.data());
                std::string name(entry.name.String());
                name.resize(std::min<size_t>(name.size(), CompositionGeneratorSettings::kMaxRulesNameLength));
                // A rule set's item carries its name in a message and has no handler of its own.
                // The menu field's callback below reads the name back, so the key "rulename" must
                // be the same in both places.
                PMessage message(FourCC("rul2"));
                message.AddString("rulename", name.c_str());
                ruleMenu->AddItem(new UIMenuItem(entry.name.String(), &message, 0, 0))
                    ->SetMarked(entry.name == settings.chordRulesName);
            }
            ruleMenu->AddSeparator();
            // Adds a switch for one of the integer fields in the settings. The pointer to member
            // lets one handler serve both fields. The new value is the opposite of the item's
            // current mark, and the mark changes only after the edit succeeded, so mark and
            // setting stay in step when the lock is refused.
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
                    // Only items with a "rulename" in their message select a rule set. Everything
                    // else in this menu, such as the switches with their own handlers, is ignored
                    // here and leaves the chosen rules alone.
                    const char* name = nullptr;
                    if (item == nullptr || item->Message() == nullptr ||
                        item->Message()->FindString("rulename", &name) != 0 || name == nullptr)
                        return;
                    // Copied out of the message before the edit, so the function that runs under
                    // the lock does not depend on the item's storage.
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
            rules->AddChild(idea_tool::Labelled("Chord rules:", ruleChoice));

            // The most chords allowed is one for each beat of the generated length: a signature
            // with numerator 4 over 8 bars gives 32. The lower bound of 1 keeps the slider's range
            // valid when the product is 0.
            const int32_t most = std::max(1, settings.signature.numerator * settings.lengthInBars);
            char right[16];
            std::snprintf(right, sizeof right, "%d", most);
            // The slider's upper end is 0.9 above the greatest count because the handler cuts off
            // the fraction. With a limit of 32 the range ends at 32.9, so the last chord count
            // gets a stretch of the slider of its own and not just its end point. The width comes
            // from a sample text, so it follows the system font.
            auto* count =
                new UISliderControl(idea_tool::SystemTextWidth("01 Chord Count: 4 1600"), "Chord Count",
                                    "%.0f", 1.0f, static_cast<float>(most) + 0.9f, "1", right, nullptr, 0);
            count->SetName("chordcount");
            count->SetHelpText("Select the number of chords to use.");
            // The stored count may date from a longer composition. A count of 40 with a limit of
            // 32 is shown at 32.9, and only the slider is limited here: the setting keeps 40 until
            // the user moves it.
            count->SetValue(
                std::clamp(static_cast<float>(settings.chordCount), 1.0f, static_cast<float>(most) + 0.9f),
                0);
            // With the harmonic rhythm kept, the number of chords is not free to choose, so the
            // slider is shown disabled.
            count->SetEnabled(settings.keepHarmonicRhythm == 0);
            count->changeCallback = [owner](UISliderControl* changed, ui_action)
            {
                // Truncated, not rounded: 7.8 is stored as 7, and the top of the range can never
                // exceed the greatest count.
                const auto value = static_cast<int32_t>(std::trunc(changed->RawValue()));
                idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                    [value](Song& edited) { edited.generatorSettings.chordCount = value; });
            };
            rules->AddChild(count);

            auto* diversity = new UISliderControl(idea_tool::SystemTextWidth("EXP. Diversity: 50000 UNEXP"),
                                                  "Diversity", "%.0f", 0, 100, "EXP.", "UNEXP.", nullptr, 0);
            diversity->SetName("diversity");
            diversity->SetHelpText(
                "Select diversity option.\n'Expected' means using the weight/probability for each chord.\n"
                "'Unexpected' means using reversed weights, that is probable rules\nbecome improbable, while "
                "improbable rules become probable.\nHalfway between the two options all rules have the same "
                "weight/probability.");
            diversity->SetValue(settings.diversity, 0);
            diversity->changeCallback = [owner](UISliderControl* changed, ui_action)
            {
                // Stored as the raw float, although the slider's format shows no decimals. The
                // range runs from 0 for the expected end to 100 for the unexpected end, with equal
                // weights halfway.
                const float value = changed->RawValue();
                idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                    [value](Song& edited) { edited.generatorSettings.diversity = value; });
            };
            rules->AddChild(diversity);
            panel->AddChild(rules);
        }
        // Only sources 1 and 3 choose from a list the user fills, one of relative and one of
        // absolute progressions. Source 4 also picks a progression but at random, so it shows
        // neither a list nor a scale.
        if (settings.progressionSource == 1 || settings.progressionSource == 3)
        {
            UIElement* list = idea_tool::ProgressionCandidates(view, song);
            panel->AddChild(idea_tool::Labelled("Chord Progressions:", list, captionWidth));
        }
    }

    // Outside the workflow branches, so the tempo can be set even when the chords come from a
    // harmonization.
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
    panel->AddChild(idea_tool::Labelled("Tempo:", tempo, captionWidth));
    return panel;
}

// ---- a track's panel
// ---------------------------------------------------------------------------------------

UIElement* GenerateTrackIdeaUI(SongView& view, Track& track)
{
    // Three columns of candidates stand on top, and a row of settings for arranging and varying
    // the phrases stands at the bottom. The handlers capture the track's id and not the track
    // itself: the panel can still be on screen after the track was removed, and EditTrack then
    // changes nothing.
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto* panel = idea_tool::IdeaGroup(VERTICAL, "ideatrack", 2);
    // The candidate columns are as wide as this sample line in the system font. The variations
    // column gets 10 more units, scaled with the interface.
    const float columnWidth = idea_tool::SystemTextWidth("Variations: XXXXXXX Use: 1111");
    const float variationWidth = columnWidth + 10.0f * PFontManager::ScaleSize(1.0f);

    auto* columns = idea_tool::IdeaGroup(HORIZONTAL, "columns", 8);
    // Created before the phrase count control because that control's handler needs the pointer to
    // refill this menu. It is filled, given its own handler and added to the bottom row further
    // down.
    UIUniversalController* arrangement = new UIUniversalController(1, UIUniversalController::kMenu);
    auto* phrasesUse = idea_tool::IdeaChoice(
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
            // A preset index has a meaning only for one phrase count, so changing the count also
            // resets the arrangement to 0 in the same undo step. For example, going from 4 phrases
            // on preset 5 to 2 phrases stores count 2 and arrangement 0. When the edit is refused
            // the menu is left alone, since it still fits the unchanged track.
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
    columns->AddChild(idea_tool::PhraseCandidates(view, track, phrasesUse, columnWidth));
    // The rhythm and variation counts affect no other control in this panel, so the plain
    // TrackChoice is enough; the phrase count above needs its own handler because the arrangement
    // menu depends on it.
    columns->AddChild(idea_tool::RhythmCandidates(
        view, track,
        idea_tool::TrackChoice(
            view, trackId, "rhythmsuse",
            "Choose 1 to 4 rhythm patterns from the list,\nor do not apply rhythm at all (0).",
            {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}, &Track::ideaRhythmCount,
            track.ideaRhythmCount),
        columnWidth));
    columns->AddChild(idea_tool::VariationCandidates(
        view, track,
        idea_tool::TrackChoice(
            view, trackId, "variationsuse",
            "Choose 1 to 4 variations from the list,\nor do not apply variations at all (0).",
            {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}, &Track::ideaVariationCount,
            track.ideaVariationCount),
        variationWidth));
    panel->AddChild(columns);
    // Takes up the spare height between the columns and the bottom row, from 0 to 64000, which
    // keeps the row at the lower edge when the band is taller than the panel needs.
    panel->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 1, 0, 64000, 0, 1));

    auto* bottom = idea_tool::IdeaGroup(HORIZONTAL, "bottom", 2);
    arrangement->SetName("arrangement");
    arrangement->SetHelpText("Select or enter a formula for arranging the phrases");
    PrepareArrangementPresets(*arrangement, track.ideaPhraseCount);
    // Has to follow the call above, which removes all entries along with their labels. The stored
    // formula then replaces the general "Custom Order..." text, just as ConfirmCustomOrder does
    // for a panel that is already open.
    if (track.ideaArrangement == idea_tool::kCustomOrder && !track.ideaCustomOrder.IsEmpty())
        arrangement->SetValueLabel(idea_tool::kCustomOrder, track.ideaCustomOrder.String());
    arrangement->SetValue(track.ideaArrangement);
    arrangement->SetSizeLimits(1, columnWidth - idea_tool::SystemTextWidth("MM"), 1, 64000, 0, 0);
    // Assigned after the stored value was set, so opening a panel for a track with a custom order
    // does not open the dialog.
    arrangement->fAction = [owner, trackId](UIUniversalController* chosen, int32_t)
    {
        const int32_t value = chosen->GetValue();
        // The choice is stored before the dialog opens, as an undo step of its own. Confirming the
        // dialog adds a second step with the formula; an empty formula sends the track back to
        // preset 0.
        idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                             [value](Track& edited) { edited.ideaArrangement = value; });
        if (value == idea_tool::kCustomOrder) idea_tool::OpenCustomOrderDialog(*owner, trackId);
    };
    // Registered under the track's id so that ConfirmCustomOrder can relabel this menu, including
    // when the order was entered for another track and applied to all. The column drops its
    // registrations when it retires its panels, and building a new panel for the track replaces
    // the entry.
    if (view.idea_tool) view.idea_tool->SetArrangementControl(trackId, arrangement);
    bottom->AddChild(idea_tool::Labelled("['scri']:", arrangement));

    bottom->AddChild(idea_tool::Labelled(
        "['magn']:",
        idea_tool::TrackChoice(view, trackId, "magnet",
                               "Enabling the magnet will transpose the phrase automatically, based on the "
                               "previous phrase.",
                               {{"None", 0},
                                {"Minimize note distance from previous phrase", 1},
                                {"Approach average note height of previous phrase", 2},
                                {"Highest note follows envelope", 128},
                                {"Average note height follows envelope", 129},
                                {"Each note follows envelope", 130}},
                               &Track::ideaMagnet, track.ideaMagnet)));
    bottom->AddChild(idea_tool::IdeaSpacer(8));
    UIButton* lock = idea_tool::RoundedIconButton(
        FourCC("lock"), 0.8f, false,
        "Enable 'Lock To Scale' for the phrase.\nThis is useful for long phrases when "
        "there\nare chord or scale "
        "changes in the phrase.\nWhen enabled, it will create perfect voice leading.",
        [owner, trackId](UIButton* pressed)
        {
            // The click handler reads the button's state as it is after the press, which is why
            // the button is created as not momentary. The track stores 0 or 1 whatever other
            // nonzero state the button may report.
            const int32_t on = pressed->GetState() != 0 ? 1 : 0;
            idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                 [on](Track& edited) { edited.ideaLock = on; });
        });
    lock->SetName("lock");
    lock->SetState(track.ideaLock != 0 ? 1 : 0);
    bottom->AddChild(lock);
    bottom->AddChild(idea_tool::IdeaSpacer(8));

    auto* perPhrase = new UISliderControl(idea_tool::SystemTextWidth("00 Variations/Phrase: 0.51234"),
                                          "Variations/Phrase", "%.1f", 0, 4, "0", "4", nullptr, 0);
    perPhrase->SetName("variationsperphrase");
    perPhrase->SetHelpText("Select average number of variations applied to a single phrase.");
    perPhrase->SetValue(track.ideaVariationsPerPhrase, 0);
    perPhrase->changeCallback = [owner, trackId](UISliderControl* changed, ui_action)
    {
        // An average, so fractions are kept: 1.5 means three variations over two phrases. The
        // slider's display shows one decimal, while the track keeps the raw value.
        const float value = changed->RawValue();
        idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                             [value](Track& edited) { edited.ideaVariationsPerPhrase = value; });
    };
    bottom->AddChild(perPhrase);
    bottom->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 1, 1, 1, 1, 0));
    UIButton* options = idea_tool::RoundedIconButton(
        FourCC("menu"), 0.9f, true, "Various generation options",
        [owner, trackId](UIButton* pressed) { idea_tool::OpenIdeasOptions(*owner, trackId, pressed); });
    options->SetName("options");
    bottom->AddChild(options);
    bottom->AddChild(idea_tool::IdeaSpacer(10));
    panel->AddChild(bottom);
    return panel;
}

// ---- the melody track's harmonization
// ----------------------------------------------------------------------

UIElement* GenerateHarmonizationIdeaUI(SongView& view, Track& track)
{
    // The algorithm decides the rows. The rule based one shows a rule set, sixths and sevenths,
    // and expectedness; the basic one shows how often secondary chords and the dominant seventh
    // may occur; both of these show the start and end chords. The adaptive one is left with the
    // algorithm itself and the chord change.
    SongView* owner = &view;
    const int32_t trackId = track.id;
    auto* panel = idea_tool::IdeaGroup(VERTICAL, "ideaharmonization", 4);
    const float captionWidth = idea_tool::SystemTextWidth("Allow 6th and 7th:") + 8;
    // Values stored in the track's algo field. They do not follow the order in the menu, where the
    // adaptive algorithm comes first with the value 2.
    constexpr int32_t kAdaptive = 2, kBasic = 0, kRuleBased = 1;

    auto* first = idea_tool::IdeaGroup(HORIZONTAL, "algorithm", 20);
    first->AddChild(idea_tool::Labelled(
        "Harmonization:",
        idea_tool::IdeaChoice(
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
                // Rebuilt only after a successful edit, because the rows below depend on the
                // stored algorithm. After a refused lock the old rows still match the track.
                if (idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                         [value](Track& edited) { edited.algo = value; }))
                    idea_tool::RequestIdeaRebuild(*owner);
            }),
        captionWidth));
    if (track.algo == kRuleBased)
    {
        std::vector<RuleSetMenuItem> items;
        if (ChordProgressionRuleDB* library = GetChordProgressionRuleDB())
            library->PrepareRuleSetMenu(&items, PString(), true);
        // Gives the index of the first rule set with exactly this name, or -1. The menu's values
        // are these same indices, so the result can be selected directly.
        auto find = [&](const PString& name) -> int32_t
        {
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].name == name) return static_cast<int32_t>(i);
            return -1;
        };
        // A name the library lost becomes the composition's rule set, else the first set (or none).
        int32_t selected = find(track.rulename);
        // With the library holding "A" and "B", a track that names "C" in a composition using "B"
        // ends up with "B" at index 1. If the composition's name is not found either, the next
        // step takes "A" at index 0. The replacement is stored in the track, so the track and the
        // menu name the same set.
        if (selected < 0 && track.song != nullptr && track.song->GetRootFragment() != nullptr)
        {
            track.rulename = track.song->GetRootFragment()->ruleSetName;
            selected = find(track.rulename);
        }
        if (selected < 0)
        {
            track.rulename = items.empty() ? PString() : items.front().name;
            // With an empty library the menu has no entries and the track's rule name is empty;
            // the index 0 then points to nothing, and it is not used to read the list here.
            selected = 0;
        }
        auto* rules = new UIUniversalController(1, UIUniversalController::kMenu);
        rules->SetName("rules");
        rules->SetHelpText("Select the chord progression rules to use.");
        for (size_t i = 0; i < items.size(); ++i)
            rules->AddValue(items[i].name.String(), static_cast<int32_t>(i));
        rules->SetValue(selected);
        // The handler keeps its own copy of the list, so an index chosen later still leads to the
        // name that was shown, even if the library has changed since the panel was built.
        rules->fAction = [owner, trackId, items](UIUniversalController* chosen, int32_t)
        {
            const int32_t index = chosen->GetValue();
            // The range check covers an index without a matching entry, as with an empty list, and
            // gives an empty name in that case.
            const PString name = index >= 0 && index < static_cast<int32_t>(items.size())
                                     ? items[static_cast<size_t>(index)].name
                                     : PString();
            idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                 [&](Track& edited) { edited.rulename = name; });
        };
        first->AddChild(idea_tool::Labelled("Rules:", rules));
    }
    panel->AddChild(first);

    panel->AddChild(idea_tool::Labelled("Chord Change:",
                                        idea_tool::TrackChoice(view, trackId, "chordchange", nullptr,
                                                               {{"On Bars", 0},
                                                                {"On Bars or Strong Beats (Automatic)", 1},
                                                                {"On Strong Beats", 2},
                                                                {"On Beats", 3}},
                                                               &Track::chrdpos, track.chrdpos),
                                        captionWidth));

    // Shared by the two frequency choices of the basic algorithm. The named list keeps its entries
    // alive until the function ends, and IdeaChoice reads them during the call and does not keep
    // the list.
    const std::initializer_list<std::pair<const char*, int32_t>> often = {
        {"No", 0}, {"Rarely (25%)", 1}, {"Sometimes (50%)", 2}, {"Often (75%)", 3}, {"Always (100%)", 4}};
    auto* third = idea_tool::IdeaGroup(HORIZONTAL, "options", 20);
    // Only one of the two sets of options is added. For the adaptive algorithm the row stays empty
    // but is still part of the panel.
    if (track.algo == kRuleBased)
    {
        third->AddChild(idea_tool::Labelled(
            "Allow 6th and 7th:",
            idea_tool::TrackChoice(view, trackId, "allow67", nullptr,
                                   {{"No", 0}, {"Only 6th", 1}, {"Only 7th", 2}, {"Both 6th and 7th", 3}},
                                   &Track::allow6th7th, track.allow6th7th),
            captionWidth));
        third->AddChild(idea_tool::Labelled(
            "Expectedness:", idea_tool::TrackChoice(view, trackId, "expectedness", nullptr,
                                                    {{"Most Expected", 0},
                                                     {"Expected", 1},
                                                     {"Less Expected", 2},
                                                     {"Unexpected", 3},
                                                     {"Random", 4}},
                                                    &Track::expectedness, track.expectedness)));
    }
    else if (track.algo == kBasic)
    {
        third->AddChild(
            idea_tool::Labelled("Allow II, III, VI:",
                                idea_tool::TrackChoice(view, trackId, "allowsecondary", nullptr, often,
                                                       &Track::allow23and6, track.allow23and6),
                                captionWidth));
        third->AddChild(idea_tool::Labelled(
            "Allow Dominant 7th:", idea_tool::TrackChoice(view, trackId, "allowdominant", nullptr, often,
                                                          &Track::allowdom7, track.allowdom7)));
    }
    panel->AddChild(third);

    // Start and end chords can be asked for with the basic and the rule based algorithm only. The
    // numbers in these choices are stored in the track as they stand, so they must not be
    // renumbered to match the menu order.
    if (track.algo != kAdaptive)
    {
        auto* fourth = idea_tool::IdeaGroup(HORIZONTAL, "ends", 20);
        fourth->AddChild(idea_tool::Labelled("Start With:",
                                             idea_tool::TrackChoice(view, trackId, "startwith", nullptr,
                                                                    {{"I", 1}, {"V", 2}, {"I or V", 4}},
                                                                    &Track::startwith, track.startwith),
                                             captionWidth));
        fourth->AddChild(idea_tool::Labelled(
            "End With:", idea_tool::TrackChoice(view, trackId, "endwith", nullptr,
                                                {{"I", 128}, {"I-V-I", 512}, {"II-V-I", 1024}},
                                                &Track::endwith, track.endwith)));
        fourth->AddTextLine("(if melody allows)");
        panel->AddChild(fourth);
    }
    return panel;
}
