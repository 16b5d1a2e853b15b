#include "editor/songview/IdeaToolPanels.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewIdeasMenu.h"
#include "editor/timeline/UISignatureController.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <string>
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

// One column of candidates: caption, "Use:" choice, and the names of the candidates.
UIElement* CandidateColumn(const char* name, const char* caption, UIElement* use,
                           const std::vector<PString>& rows, float width)
{
    auto* column = IdeaGroup(VERTICAL, name, 1);
    auto* header = IdeaGroup(HORIZONTAL, "header", 4);
    header->AddTextLine(caption);
    header->AddChild(Labelled("Use:", use));
    column->AddChild(header);
    auto* list = IdeaGroup(VERTICAL, "list", 0);
    for (const PString& row : rows)
        list->AddTextLine(row.String());
    column->AddChild(list);
    column->SetSizeLimits(width, width, 1, 64000, 0, 0);
    return column;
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
    if (Context* context = view.GetContext())
        field->SetupRecentItems("recent_phraseorders", context, nullptr);
    content->AddChild(field);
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
        panel->AddChild(IdeaChoice(
            "progressionmode", nullptr,
            {{"Select scale and (relative) random progression from browser for that scale", 0},
             {"Select scale and choose from specified list of (relative) progressions randomly", 1},
             {"Select scale and generate progression based on rule", 2},
             {"Select from specified progressions with absolute chords, then find a scale", 3},
             {"Select random progression with absolute chords, then find a scale", 4}},
            settings.progressionSource,
            [owner](int32_t value)
            {
                idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                    [value](Song& edited)
                                    { edited.generatorSettings.progressionSource = value; });
                RequestIdeaRebuild(*owner);
            }));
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
            auto* ruleChoice = new UIUniversalController(1, UIUniversalController::kMenu);
            ruleChoice->SetName("chordrules");
            ruleChoice->SetHelpText("Select rules for generating the chord progression.\nMake sure the rules "
                                    "match the scale.");
            int32_t current = -1;
            for (size_t i = 0; i < items.size(); ++i)
            {
                ruleChoice->AddValue(items[i].name.String(), static_cast<int32_t>(i));
                if (items[i].name == settings.chordRulesName) current = static_cast<int32_t>(i);
            }
            ruleChoice->SetValue(current);
            ruleChoice->fAction = [owner, items](UIUniversalController* chosen, int32_t)
            {
                const int32_t index = chosen->GetValue();
                if (index < 0 || index >= static_cast<int32_t>(items.size())) return;
                std::string name(items[static_cast<size_t>(index)].name.String());
                name.resize(std::min<size_t>(name.size(), CompositionGeneratorSettings::kMaxRulesNameLength));
                idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                    [&](Song& edited)
                                    { edited.generatorSettings.chordRulesName.SetTo(name.c_str()); });
            };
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
            std::vector<PString> names;
            for (ChordProgression* progression : settings.progressions)
                if (progression != nullptr) names.push_back(progression->name);
            auto* list = IdeaGroup(VERTICAL, "modscroller", 0);
            for (const PString& name : names)
                list->AddTextLine(name.String());
            if (names.empty()) list->AddTextLine("");
            panel->AddChild(Labelled("Chord Progressions:", list, captionWidth));
        }
    }

    auto* tempo = new UIValueSelector<float>(0);
    tempo->SetName("tempo");
    tempo->Setup(10.0f, 999.0f, 0.1f, 1.0f, "%.1f", "BPM");
    tempo->SetHelpText("Set composition tempo");
    tempo->SetValue(settings.tempo);
    tempo->SetChangeCallback(
        [owner](UIValueSelector<float>* changed)
        {
            const float value = changed->GetValue();
            idea_tool::EditSong(*owner, idea_tool::kSettingChanged,
                                [value](Song& edited) { edited.generatorSettings.tempo = value; });
        });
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
    std::vector<PString> names;
    for (PhraseInstance* phrase : track.ideaPhrases)
        if (phrase != nullptr) names.push_back(phrase->definition.name);
    columns->AddChild(CandidateColumn("phrases", "[b]Phrases:[/b]", phrasesUse, names, columnWidth));

    names.clear();
    for (PhraseDef* rhythm : track.ideaRhythms)
        if (rhythm != nullptr)
        {
            char text[160];
            std::snprintf(text, sizeof text, "%s (%d)", rhythm->name.String(), rhythm->length / 256);
            names.emplace_back(text);
        }
    columns->AddChild(CandidateColumn(
        "rhythms", "[b]Rhythms:[/b]",
        TrackChoice(view, trackId, "rhythmsuse",
                    "Choose 1 to 4 rhythm patterns from the list,\nor do not apply rhythm at all (0).",
                    {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}, &Track::ideaRhythmCount,
                    track.ideaRhythmCount),
        names, columnWidth));

    names.clear();
    for (PhraseController* variation : track.ideaVariations)
        if (variation != nullptr) names.push_back(variation->name);
    columns->AddChild(CandidateColumn(
        "variations", "[b]Variations:[/b]",
        TrackChoice(view, trackId, "variationsuse",
                    "Choose 1 to 4 variations from the list,\nor do not apply variations at all (0).",
                    {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}, &Track::ideaVariationCount,
                    track.ideaVariationCount),
        names, variationWidth));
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
    // rebuild's may be.
    Retire();
    for (UIElement* panel : fRetired)
        delete panel;
    fRetired.clear();
    fRetired.swap(fJustRetired);
    Song* song = fView.song;
    if (fView.editing_mode != 4 || song == nullptr) return;

    const CompositionGeneratorSettings& settings = song->generatorSettings;
    for (segmentinfo& band : fView.segments)
    {
        band.idea_panel = nullptr;
        if (band.kind == segment_kind::SEG_TIMELINE)
            band.idea_panel = GenerateTimelineIdeaUI(fView, *song);
        else if (band.kind == segment_kind::SEG_MASTER_TRACK)
            band.idea_panel = GenerateMasterTrackIdeaUI(fView, *song);
        else if (band.kind == segment_kind::SEG_TRACK && band.track != nullptr && band.track->type < 2 &&
                 band.track->ideaEnabled != 0)
        {
            Track& track = *band.track;
            const bool melody = track.id == settings.melodyTrackId;
            if (settings.workflow == 1 && melody)
                band.idea_panel = GenerateHarmonizationIdeaUI(fView, track);
            else if (settings.workflow == 2 && melody)
            {
                auto* both = IdeaGroup(HORIZONTAL, "ideaboth", 12);
                both->AddChild(GenerateTrackIdeaUI(fView, track));
                both->AddChild(GenerateHarmonizationIdeaUI(fView, track));
                band.idea_panel = both;
            }
            else
                band.idea_panel = GenerateTrackIdeaUI(fView, track);
        }
        Show(band.idea_panel);
    }
}
