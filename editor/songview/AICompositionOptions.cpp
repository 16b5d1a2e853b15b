// The options of the composition generator, shown above the "Create" button of the song editor's AI command.
#include "editor/songview/AICompositionOptions.h"

#include "editor/TESKEditor.h"
#include "editor/timeline/UILengthController.h"
#include "framework/PFontManager.h"
#include "library/GeneralMIDI.h"
#include "model/phrase/AllowedNotes.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIRoundedBackground.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr uint32_t kPanelColour = 0xF00000;
constexpr const char* kDrumsMark = "['prc2'] ";
// Menus offer the first 96 programs: the sound effects at the end are no instruments to compose for.
constexpr int kMenuPrograms = 96;

// The add menu and the tag names both read this table. A code must be 128 or more, because
// InstrumentTagName takes anything lower for a General MIDI program and would never reach the
// entry.
struct extra_instrument
{
    const char* name;
    uint8_t code;
};
constexpr extra_instrument kExtraInstruments[] = {{"Standard drums", kStandardDrumsCode}};

const extra_instrument* FindExtra(uint8_t code)
{
    for (const extra_instrument& extra : kExtraInstruments)
        if (extra.code == code) return &extra;
    return nullptr;
}

// The button only keeps itself pressed; it knows nothing of its neighbours. Exclusive choice comes
// from composition_options, which sets the state of each button in a group, so a new radio button
// must be added there too. The empty handler is replaced with SetClickHandler once the panel's
// state exists.
UIButton* RadioButton(const char* label, const char* help, bool on)
{
    auto* button = new UIButton(label, [](UIButton*) {});
    button->SetName(label);
    button->SetStyle(button_style::kRadio);
    button->SetBehaviour(button->Behaviour() | UIB_TOGGLE | UIB_STAYS_ON);
    button->SetState(on ? 1 : 0);
    if (help != nullptr) button->SetHelpText(help);
    return button;
}

UIElement* Row(const char* name)
{
    return new UIElement(HORIZONTAL, name, 0, 0);
}

// The panel's controls the radio actions change.
struct composition_options
{
    // The radio buttons' click handlers hold this object through a shared_ptr, so it lives as long
    // as any of them. The element pointers are plain and own nothing, which avoids an ownership
    // cycle between buttons and state.
    TESKEditor* editor = nullptr;
    int32_t position = 0;
    // This button, createNew and the two boxes stay null when the panel is opened without a
    // continuation point, so they are tested before use. The source buttons and the tag list are
    // used untested and must be set before any method below runs.
    UIButton* continueChoice = nullptr;
    UIButton* createNew = nullptr;
    UIElement* addTracks = nullptr;
    UIElement* overwrite = nullptr;
    UIButton* scratch = nullptr;
    UIButton* current = nullptr;
    UIButton* use = nullptr;
    InstrumentTagList* tags = nullptr;

    // The source is 0 for the tag list, 1 for the current tracks and 2 for from scratch, the same
    // codes FillAICompositionParameters switches on. The preference is written at once, so there
    // is no separate step that applies the choice.
    void SelectSource(uint8_t source)
    {
        editor->Preferences().midigen_use_current_track_instruments = source;
        scratch->SetState(source == 2 ? 1 : 0);
        current->SetState(source == 1 ? 1 : 0);
        use->SetState(source == 0 ? 1 : 0);
        tags->SetEnabled(source == 0 && !Continuing());
    }
    // The stored choice alone is not enough: it can date from a panel that had a continuation
    // point, so a position of 0 always means a new composition.
    bool Continuing() const
    {
        return position > 0 && editor->Preferences().midigen_last_create_or_continue_selection == 1;
    }
    // The preferences come first because ApplyEnabling reads the choice back through Continuing.
    // The continuation point is stored beside it, with 0 standing for none: at position 960,
    // choosing to continue stores 960 and choosing a new composition stores 0.
    void SelectContinue(bool on)
    {
        EditorPreferences& settings = editor->Preferences();
        settings.midigen_last_create_or_continue_selection = on ? 1 : 0;
        settings.midigen_composition_continue = on ? position : 0;
        if (continueChoice != nullptr) continueChoice->SetState(on ? 1 : 0);
        if (createNew != nullptr) createNew->SetState(on ? 0 : 1);
        ApplyEnabling();
    }
    // Continuing and creating enable opposite parts: the source buttons and tags belong to a new
    // composition, the two boxes to a continuation. The tags need the "Use:" source as well, so
    // they stay disabled when another source is selected.
    void ApplyEnabling()
    {
        const bool continuing = Continuing();
        for (UIButton* radio : {scratch, current, use})
            radio->SetEnabled(!continuing);
        tags->SetEnabled(!continuing && editor->Preferences().midigen_use_current_track_instruments == 0);
        for (UIElement* box : {addTracks, overwrite})
            if (box != nullptr) box->SetEnabled(continuing);
    }
};

// The menu works as a set of toggles. Instruments already selected are marked, and choosing a
// marked one takes it out again through ChooseInstrumentCode. Without a window there is nothing to
// open the menu on, and leaving it without a choice changes nothing.
void OpenAddMenu(TESKEditor& editor, InstrumentTagList* tags, UIButton* add)
{
    UIElementWindow* window = add->Window();
    if (window == nullptr) return;
    const std::vector<uint8_t>& selected = editor.MIDIGenInstruments();
    const auto chosen = [&](uint8_t code)
    { return std::find(selected.begin(), selected.end(), code) != selected.end(); };
    UIPopUp menu;
    for (int program = 0; program < kMenuPrograms; ++program)
        menu.AddItem(new UIMenuItem(GetGMProgramName(program), PValue(program)))
            ->SetMarked(chosen(static_cast<uint8_t>(program)));
    menu.AddSeparator();
    for (const extra_instrument& extra : kExtraInstruments)
        menu.AddItem(new UIMenuItem(extra.name, PValue(static_cast<int32_t>(extra.code))))
            ->SetMarked(chosen(extra.code));
    const PRect frame = add->GetFrame();
    UIMenuItem* item = menu.Go(PPoint(frame.right, frame.top), window, add);
    if (item == nullptr) return;
    // The number is read while the menu, a local of this function, still exists. The range check
    // comes before the cast to a byte, which would otherwise wrap: 256 would turn into program 0.
    const int32_t code = item->GetData()->GetInt32();
    if (code < 0 || code > 255) return;
    ChooseInstrumentCode(editor, *tags, static_cast<uint8_t>(code));
}

// The three value controls of the expert row, made again so that they show the stored values.
void FillExpertRow(TESKEditor& editor, UIElement* row)
{
    EditorPreferences& settings = editor.Preferences();
    // The old controls go first, so the row can be filled any number of times without gathering
    // duplicates. Pointers to its children must not be kept across a call; the row itself stays
    // the same element.
    row->RemoveAllChildren(false, true);
    UIElement* temperature = CreateUIElementFor(settings.midigen_temperature, "[  TEMPERATURE  ]", nullptr);
    temperature->SetHelpText(
        "The temperature parameter controls the randomness of the output probabilities.\n[b]Typical "
        "range[/b]: "
        "0.5 to 2.0\n[b]Lower values[/b] (e.g., 0.5): Make the output more \"confident\" (peaked), favoring "
        "the highest logit.\n               This reduces randomness and makes the model more deterministic.\n"
        "[b]Higher values[/b] (e.g., 1.5 to 2.0): Make the output more \"flat\" (uniform), increasing "
        "randomness and diversity in sampling.\n[b]Default value[/b]: 1.0 (no scaling, standard softmax "
        "behavior)");
    row->AddChild(temperature);
    row->AddChild(CreateUIElementFor(
        settings.midigen_top_p,
        "[0.8  top-p: %.2f  1.0]{0.8, 1.0}('Only considers the smallest set of tokens whose cumulative "
        "probability exceeds top_p.\n[b]Typical values[/b]: top_p = 0.8 to top_p = 0.98\n[b]Effect[/b]: "
        "Lower "
        "values make output more conservative; higher values allow more creative/varied output.')",
        nullptr));
    row->AddChild(CreateUIElementFor(
        settings.midigen_top_k,
        "[1  top-k: %.0f  50]{1, 50}('Limits sampling to the top-k most probable tokens.\n[b]Typical "
        "values[/b]: top_k = 1 (greedy), top_k = 5, top_k = 10, up to top_k = 50\n[b]Effect[/b]: Lower "
        "values "
        "make output more deterministic; higher values allow more diversity.')",
        nullptr));
    row->RequestRelayout();
}

// Moving the creativity control rewrites temperature, top-p and top-k, so the expert row is
// rebuilt to show them. Only that row is rebuilt from the callback: refilling this one would
// remove the control whose change is being handled.
void FillCreativityRow(TESKEditor& editor, UIElement* row, UIElement* expert)
{
    row->RemoveAllChildren(false, true);
    row->AddChild(CreateUIElementFor(
        editor.Preferences().midigen_creativity,
        "[Low  Creativity: %1F %%  High]{0.0, 1.0}('Creativity setting which affects temperature/top-p/top-k "
        "settings')",
        [&editor, expert](UIElement*)
        {
            // The new value is read from the preference, which the control has already updated
            // when this runs.
            ApplyMIDIGenCreativity(editor, editor.Preferences().midigen_creativity);
            FillExpertRow(editor, expert);
        }));
    row->RequestRelayout();
}
} // namespace

// An empty name means the code is neither a program nor an extra instrument, and callers rely on
// that to drop it. Codes are zero-based, so 0 is the first program; codes from 128 on are looked
// up in the extras and get the drum mark in front.
PString InstrumentTagName(uint8_t code)
{
    PString name;
    if (code < 128)
    {
        name.SetTo(GetGMProgramName(code));
        return name;
    }
    const extra_instrument* extra = FindExtra(code);
    if (extra == nullptr) return name;
    name.SetTo(kDrumsMark);
    name += extra->name;
    return name;
}

// Adds to whatever the list already holds, so it is meant for a fresh one. Codes without a name
// are skipped in the display but remain in the editor's selection.
void FillInstrumentTags(InstrumentTagList& tags, const std::vector<uint8_t>& selected)
{
    for (const uint8_t code : selected)
        if (const PString name = InstrumentTagName(code); !name.IsEmpty()) tags.AddTag(name.String(), code);
}

// Toggles the instrument. The tag list decides whether it is present, not the editor's selection.
// The removing branch does not write the selection itself; that is left to the change callback the
// tag list was built with.
void ChooseInstrumentCode(TESKEditor& editor, InstrumentTagList& tags, uint8_t code)
{
    if (const int index = tags.IndexOfValue(code); index >= 0)
    {
        tags.RemoveTag(index);
        return;
    }
    const PString name = InstrumentTagName(code);
    if (name.IsEmpty()) return;
    tags.AddTag(name.String(), code);
    // A copy, because the editor hands out its list read-only and takes a changed one back as a
    // whole. The new code goes to the end, in the same order as the tags.
    std::vector<uint8_t> selected = editor.MIDIGenInstruments();
    selected.push_back(code);
    editor.SetMIDIGenInstruments(std::move(selected));
}

void RefillInstrumentsFromTags(TESKEditor& editor, const InstrumentTagList& tags)
{
    std::vector<uint8_t> selected;
    for (const InstrumentTagList::entry& tag : tags.Entries())
        if (tag.value < 128) selected.push_back(tag.value);
    editor.SetMIDIGenInstruments(std::move(selected));
}

void ApplyMIDIGenCreativity(TESKEditor& editor, float creativity)
{
    EditorPreferences& settings = editor.Preferences();
    // Returning the end value itself at 1 keeps rounding from landing slightly beside it.
    const auto lerp = [](float from, float to, float t) { return t >= 1.0f ? to : from + (to - from) * t; };
    settings.midigen_temperature = lerp(0.3f, 1.7f, creativity);
    // Top-p rises twice as fast and reaches 0.98 at a creativity of 0.5; the clamp holds it there
    // while the other two go on rising.
    settings.midigen_top_p = lerp(0.8f, 0.98f, std::clamp(2.0f * creativity, 0.0f, 1.0f));
    // The cast drops the fraction: 0.33 gives 8.6 and so 8. The result runs from 2 to 22, within
    // the 1 to 50 of the expert control.
    settings.midigen_top_k = static_cast<int32_t>(2.0 + 20.0 * static_cast<double>(creativity));
}

// Both rows are built and kept in the panel, and the expert option decides which one shows at
// first. The handlers capture the row pointers, so the rows have to live as long as the header's
// controls; all of them are children of the same panel.
void AddMIDIGenCreativityGroup(TESKEditor& editor, UIElement* panel)
{
    EditorPreferences& settings = editor.Preferences();
    UIElement* header = Row("creativity header");
    UIElement* expert = Row("expert row");
    UIElement* creativity = Row("creativity row");
    // Without this flag the hidden row would still take up its space. Both rows need it, since
    // either can be the hidden one.
    for (UIElement* row : {expert, creativity})
        row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    header->AddChild(CreateUIElementFromText("Creativity settings:"));
    auto* restore = new UIButton("Restore defaults",
                                 [&editor, expert, creativity](UIButton*)
                                 {
                                     // These four values are stored directly, without
                                     // ApplyMIDIGenCreativity. Both rows are then refilled,
                                     // because existing controls are not told about a preference
                                     // changed behind them.
                                     EditorPreferences& values = editor.Preferences();
                                     values.midigen_temperature = 1.0f;
                                     values.midigen_top_p = 0.98f;
                                     values.midigen_top_k = 10;
                                     values.midigen_creativity = 0.5f;
                                     FillExpertRow(editor, expert);
                                     FillCreativityRow(editor, creativity, expert);
                                 });
    restore->SetName("Restore defaults");
    header->AddChild(restore);
    header->AddChild(CreateUIElementFor(settings.midigen_show_expert_options, "[x] Show expert options{0,1}",
                                        [&editor, expert, creativity](UIElement*)
                                        {
                                            const bool shown =
                                                editor.Preferences().midigen_show_expert_options != 0;
                                            if (shown == expert->IsHidden())
                                                (shown ? expert : creativity)->Show();
                                            if (shown != creativity->IsHidden())
                                                (shown ? creativity : expert)->Hide();
                                            if (UIElement* parent = expert->Parent())
                                                parent->RequestRelayout();
                                        }));
    FillExpertRow(editor, expert);
    FillCreativityRow(editor, creativity, expert);
    panel->AddChild(header);
    panel->AddChild(expert);
    panel->AddChild(creativity);
    // Hidden once in the tree: adding takes over the parent's hide count.
    (settings.midigen_show_expert_options != 0 ? creativity : expert)->Hide();
    // FillAICompositionParameters passes this on as reuse_seed. It stands outside the two rows and
    // so stays visible in either mode.
    panel->AddChild(CreateUIElementFor(
        settings.midigen_use_last_seed,
        "[x] Use last random seed (to repeat previous generation){0,1}('Uncheck to get a random result each "
        "time.\nCheck if you want to repeat the last MIDI pattern with different parameters.')",
        nullptr));
}

// Builds the whole panel and returns it; the editor keeps no pointer to it. The controls write
// straight into the preferences, so the generator request is later filled from those and not from
// the panel. Building it already changes preferences: the length, the continuation point and,
// without such a point, the create or continue choice.
UIElement* TESKEditor::PrepareOptionsForAIMIDICompositionGenerator(int32_t continuePosition,
                                                                   int32_t compositionLength)
{
    EditorPreferences& settings = fPreferences;
    // A length of 0 or less means the caller has no wish, and the length used last stays.
    if (compositionLength > 0) settings.midigen_composition_length = compositionLength;
    auto state = std::make_shared<composition_options>();
    state->editor = this;
    state->position = continuePosition;

    auto* panel = new UIRoundedBackground(kPanelColour);
    panel->SetName("composition generator options");
    panel->SetGroupKind(VERTICAL);
    const float margin = PFontManager::ScaleSize(1);
    panel->SetMargins(margin, margin, margin, margin);
    panel->SetSpacing(PFontManager::ScaleSize(0.3f));
    const float indent = PFontManager::ScaleSize(1.4f);

    if (continuePosition >= 1)
    {
        // Both choices start unpressed. SelectContinue sets them further down, once every control
        // it touches exists.
        const PString label =
            PString::Format("Continue composition from %s", FormatLengthLabel(continuePosition).String());
        state->continueChoice = RadioButton(label.String(), nullptr, false);
        state->continueChoice->SetName("continue choice");
        state->continueChoice->SetClickHandler([state](UIButton*) { state->SelectContinue(true); });
        panel->AddChild(state->continueChoice);
        UIElement* boxes = Row("continue options");
        boxes->SetMargins(indent, 0, 0, 0);
        state->addTracks = CreateUIElementFor(
            settings.midigen_composition_continue_add_new_tracks,
            "[x] Allow adding new tracks{0,1}('Add any new tracks that appear in the neural engine output.')",
            nullptr);
        state->overwrite = CreateUIElementFor(
            settings.midigen_composition_continue_delete_notes,
            "[x] Overwrite notes{0,1}('Existing notes are removed first after the continuation point.')",
            nullptr);
        state->addTracks->SetName("Allow adding new tracks");
        state->overwrite->SetName("Overwrite notes");
        boxes->AddChild(state->addTracks);
        boxes->AddChild(state->overwrite);
        panel->AddChild(boxes);
        state->createNew = RadioButton("Create new composition", nullptr, false);
        state->createNew->SetClickHandler([state](UIButton*) { state->SelectContinue(false); });
        panel->AddChild(state->createNew);
    }
    else
    {
        // Without a point to continue from, a remembered "continue" is reset, so that code reading
        // only the preference also sees a new composition.
        settings.midigen_last_create_or_continue_selection = 0;
    }

    UIElement* sources = new UIElement(VERTICAL, "instrument source", 0, 0);
    if (continuePosition >= 1) sources->SetMargins(indent, 0, 0, 0);
    const uint8_t source = settings.midigen_use_current_track_instruments;
    state->scratch = RadioButton("Create new from scratch",
                                 "When enabled, a completely new composition will be created.\nNone of the "
                                 "instrument/scale/tempo/signature settings will be used.",
                                 source == 2);
    state->current =
        RadioButton("Use current track instruments",
                    "When enabled, the instruments of the current tracks will be used.\nThe scale, tempo and "
                    "time signature "
                    "will be taken from the composition.\n\n['warn'] The instruments should be identifiable "
                    "either from the "
                    "GM program \nor the track name, so the engine can generate more relevant MIDI data.",
                    source == 1);
    state->use =
        RadioButton("Use:",
                    "Use your selected the instruments.\nThe scale, tempo and time signature will be taken "
                    "from the composition.",
                    source == 0);
    state->scratch->SetClickHandler([state](UIButton*) { state->SelectSource(2); });
    state->current->SetClickHandler([state](UIButton*) { state->SelectSource(1); });
    state->use->SetClickHandler([state](UIButton*) { state->SelectSource(0); });
    TESKEditor* editor = this;
    // The first callback opens the add menu, the second runs on changes to the tags. They need
    // only the editor, which must outlive the panel, and get the list itself as an argument.
    state->tags = new InstrumentTagList(
        "Remove instrument",
        [editor](InstrumentTagList* tags, UIButton* add) { OpenAddMenu(*editor, tags, add); },
        [editor](InstrumentTagList* tags) { RefillInstrumentsFromTags(*editor, *tags); });
    state->tags->SetName("instruments");
    FillInstrumentTags(*state->tags, fMIDIGenInstruments);
    UIElement* useRow = Row("use row");
    useRow->AddChild(state->use);
    useRow->AddChild(state->tags);
    sources->AddChild(state->scratch);
    sources->AddChild(state->current);
    sources->AddChild(useRow);
    panel->AddChild(sources);

    // Sets the continuation point, the two choices and every enabled state.
    if (continuePosition >= 1)
        state->SelectContinue(settings.midigen_last_create_or_continue_selection == 1);
    else
    {
        // The counterpart of SelectContinue for a panel without continue buttons: it clears a
        // continuation point left from an earlier call, then sets the enabled states. It has to
        // come after the source buttons and tags are created, as ApplyEnabling uses them untested.
        settings.midigen_composition_continue = 0;
        state->ApplyEnabling();
    }

    Song* song = GetSong();
    const SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    // Quarters are assumed when there is no song or it has no root fragment.
    const int32_t denominator = root != nullptr ? root->GetTimeSignature().denominator : 4;
    auto* length = new UILengthController(0);
    length->SetName("composition length");
    length->SetHelpText("Composition length");
    length->SetLength(settings.midigen_composition_length, false, denominator);
    // Attached after SetLength, so showing the stored length cannot come back through this handler
    // as a user's change.
    length->onChange = [editor](UILengthController* changed)
    { editor->Preferences().midigen_composition_length = changed->Length(); };
    panel->AddChild(new UILabelGroup("Composition length:", length, 0));

    AddMIDIGenCreativityGroup(*this, panel);
    const float gap = PFontManager::ScaleSize(1);
    panel->AddChild(new UIElement(PRect{0, 0, 1, gap}, "gap", 0, 1, 1, gap, gap, -2, 0));
    return panel;
}
