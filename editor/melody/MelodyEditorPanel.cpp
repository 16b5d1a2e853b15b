// The "Melody Editor" page: the toolbar, the section grid over the piano roll, and the apply row.
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/ToolbarIcons.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIChordsHeader.h"
#include "editor/melody/UIMelodyEditorHeader.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/TimeSignature.h"
#include "platform/kit/KeyCodes.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using namespace editing_flags;

// The working instance belongs to the page's context, not to the piano roll. The keyboard stays at the view's
// left while a zoomed melody scrolls.
constexpr EditingFlags2 kMelodyRollFlags = EF_KEYBOARD | EF_KEYBOARD_IN_PARENT | EF_BEAT_GRID |
                                           EF_AUTO_FIT_HEIGHT | EF_NO_PHRASE_HEADERS |
                                           EF_CLICK_MOVES_POSITION | EF_NO_EDITED_BADGE;

// The zoom back out to the whole melody takes the song view's animation.
constexpr int kMelodyZoomOutSteps = 20;
constexpr int64_t kMelodyZoomOutStepMicros = 17000;
constexpr float kMelodyZoomOutFactor = 0.4f;

// The theme entries of the toolbar's coloured buttons (drawn in them while "use_color_icons" is on).
constexpr uint32_t kPlayToken = 0x500000;     // "PLAY button color"
constexpr uint32_t kLoopToken = 0x520000;     // "LOOP button color"
constexpr uint32_t kGenerateToken = 0x570000; // "GENERATE button color"
constexpr uint32_t kDiceToken = 0x580000;     // "DICE button color"

int MelodyToolbarIconSize()
{
    PFontManager* fonts = PFontManager::Get();
    int size = static_cast<int>(std::floor(fonts->GetDefaultLineSpacing()));
    if (size <= 7) size += static_cast<int>(fonts->GetLineHeight());
    return size;
}

UIElement* MelodyGap(float width)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
}

// A row that never grows taller than its content: the ruler's view takes the height the page has left.
UIElement* MelodyFixedRow(UIElement* row)
{
    row->CalculateGroupLimits();
    row->SetSizeLimits(-1, -1, -1, row->PreferredHeight(), -4, -1);
    return row;
}

// The ruler's view sizes the roll from the roll's scale when it draws; the section grid sets that scale in
// its layout, which may come later in the same pass, so it is brought up to date first.
class MelodyTimelineView : public UITimelineView
{
public:
    MelodyTimelineView(MelodyEditorContext* context, int32_t flags)
        : UITimelineView(flags, 0), fContext(context)
    {
    }
    void Draw(PDrawSurface* surface) override
    {
        // The ruler counts bars in the melody's own signature.
        if (const MelodyEditorSettings* settings = fContext->Settings())
            ruler->ownSignature = TimeSignature(settings->signature_numerator,
                                                static_cast<uint8_t>(settings->signature_denominator));
        if (fContext->Header() != nullptr)
        {
            // The grid sets the roll's scale, the view then moves the roll by the scroll, and the grid's
            // columns follow the moved roll.
            fContext->Header()->Layout();
            PlaceEditor();
            fContext->Header()->Layout();
        }
        UITimelineView::Draw(surface);
    }

private:
    MelodyEditorContext* fContext;
};

UIButton* MelodyIconButton(const char* label, uint32_t icon, const char* help, int size,
                           std::function<void(UIButton*)> click, bool momentary = true)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(icon, icon, momentary, help, size, 0.8f, 0, 0);
    button->SetRounded(0xA30000, size / 2, false);
    return button;
}
} // namespace

UIElement* MelodyEditorContext::CreatePanel()
{
    fCompositionInstance = nullptr;
    fEditingLibraryPhrase = false;

    auto* root = new UIBackground(0xF00000, 0);
    root->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    root->SetGroupKind(VERTICAL);
    root->SetMargins(16, 16, 16, 16);
    root->SetContext(this);
    fPanel = root;

    const int size = MelodyToolbarIconSize();
    const float unit = PFontManager::ScaleSize(1.0f);
    // In a narrow window the toolbar breaks into further lines; a line is as high as its content, so the
    // ruler's view still takes the height the page has left.
    auto* toolbar = new UIFlowRow("toolbar", -1, PFontManager::ScaleSize(0.2f));
    // A toggle the preview holds down while it plays; Ctrl plays the composition around the melody.
    fPreviewButton = new UIButton("Preview", 0u, &melody_preview_button_mousedown);
    fPreviewButton->SetClickHandler(
        [this](UIButton* button)
        {
            const int modifiers = button->LastModifiers();
            if ((modifiers & key_modifier::kControl) != 0)
                PlayCompositionWithMelody();
            else if (fEditor != nullptr && !IsPreviewPlaying())
                fEditor->StopPlayback(false, true);
            StartPlayback();
        });
    fPreviewButton->SetupAsIconButton(
        FourCC("PLAY"), FourCC("PLAY"), false,
        "Preview melody\n\nRight click to edit playback options\nCtrl-click to play "
        "composition with the edited melody.",
        size, 0.8f, ToolbarIconColour(fEditor, kPlayToken), 0);
    fPreviewButton->SetRounded(0xA30000, size / 2, false);
    fPreviewButton->SetName("Preview");
    toolbar->AddChild(fPreviewButton);
    auto* loopButton = new UIButton("Loop", [this](UIButton*) { loop = loop != 0 ? 0 : 1; });
    loopButton->SetupAsIconButton(FourCC("REPE"), FourCC("REPE"), false, "Loop playback", size, 0.8f,
                                  ToolbarIconColour(fEditor, kLoopToken), 0);
    loopButton->SetRounded(0xA30000, size / 2, false);
    loopButton->SetState(loop);
    toolbar->AddChild(loopButton);
    auto* generate = new UIButton("Generate Melody", 0u, &melody_generate_button_mousedown);
    generate->SetClickHandler([this](UIButton*) { GenerateNewMelody(); });
    fGenerateButton = generate;
    generate->SetupAsIconButton(FourCC("flsh"), FourCC("flsh"), true,
                                "Generate new melody\n\nRight click to edit generation options", size, 0.8f,
                                ToolbarIconColour(fEditor, kGenerateToken), 0);
    generate->SetRounded(0xA30000, size / 2, false);
    generate->SetName("melodygenerate");
    toolbar->AddChild(generate);
    toolbar->AddChild(MelodyGap(20));
    auto* mutate = new UIButton("Mutate Melody", 0u, &melody_mutate_button_mousedown);
    mutate->SetClickHandler([this](UIButton*) { MutateWholeMelody(); });
    mutate->SetupAsIconButton(FourCC("dice"), FourCC("dice"), true,
                              "Mutate existing melody\n\nRight click to edit mutation options", size, 0.8f,
                              ToolbarIconColour(fEditor, kDiceToken), 0);
    mutate->SetRounded(0xA30000, size / 2, false);
    toolbar->AddChild(mutate);

    auto* scaleSelector = new UIScaleController2(0, 0);
    scaleSelector->SetScale(scale, false);
    scaleSelector->SetChangeHandler(
        [this](UIScaleController2* selector)
        {
            scale = selector->GetScale();
            RefreshChordBands();
            if (MelodyEditorSettings* settings = Settings()) settings->SetScale(&scale);
            UpdateMelody(false, true);
        });
    toolbar->AddChild(scaleSelector);
    fScaleSelector = scaleSelector;
    toolbar->AddChild(MelodyGap(unit));
    fMoreButton = new UIButton("More", [this](UIButton* button) { ShowOtherScalesMenu(button); });
    fMoreButton->SetupAsIconButton(
        FourCC("arrv"), FourCC("arrv"), true,
        "Other possible scales (based on the imported notes)\nSwitching to another "
        "scale won't change notes.",
        size, 0.8f, 0, 0);
    fMoreButton->SetRounded(0xA30000, size / 2, false);
    fMoreButton->SetName("More");
    fMoreButton->SetEnabled(!fOtherScales.empty());
    toolbar->AddChild(fMoreButton);

    auto* tempoControl = new UITempoController2(nullptr);
    tempoControl->SetTempo(tempo);
    tempoControl->onChange = [this](UITempoController2* control) { tempo = control->Tempo(); };
    toolbar->AddChild(tempoControl);
    toolbar->AddChild(MelodyGap(unit));

    auto* signatureControl = new UISignatureController();
    if (MelodyEditorSettings* settings = Settings())
    {
        TimeSignature signature;
        signature.numerator = settings->signature_numerator;
        signature.denominator = static_cast<uint8_t>(settings->signature_denominator);
        signatureControl->SetSignature(signature, false);
    }
    signatureControl->onChange = [this](UISignatureController* control)
    {
        MelodyEditorSettings* settings = Settings();
        if (settings == nullptr) return;
        settings->signature_numerator = control->Signature().numerator;
        settings->signature_denominator = static_cast<int8_t>(control->Signature().denominator);
        if (fPanel != nullptr) fPanel->Invalidate();
    };
    toolbar->AddChild(signatureControl);
    toolbar->AddChild(MelodyGap(unit));

    auto* octave = new UIUniversalController2T<int>();
    octave->AddValue("+2 Octaves", 2)->AddValue("+1 Octave", 1)->AddValue("+0 Octaves", 0);
    octave->AddValue("-1 Octave", -1)->AddValue("-2 Octaves", -2);
    octave->SetHelpText("Octave offset applied to melody");
    octave->SetValue(Settings() != nullptr ? Settings()->octave_offset : 0);
    octave->fOnChange = [this](UIUniversalController2T<int>* field)
    {
        if (MelodyEditorSettings* settings = Settings()) settings->octave_offset = field->GetValue();
        UpdateMelody(false, true);
    };
    toolbar->AddChild(octave);
    toolbar->AddChild(MelodyGap(unit));

    auto* noteLength = new UIUniversalController2T<int>();
    noteLength->AddValue("Default", 0)->AddValue("Legato", -1)->AddValue("2/4", 512)->AddValue("1/4", 256);
    noteLength->AddValue("3/16", 192)->AddValue("1/8", 128)->AddValue("3/32", 96)->AddValue("1/16", 64);
    noteLength->SetHelpText("Note length options");
    noteLength->SetValue(Settings() != nullptr ? Settings()->note_length_mode : 0);
    noteLength->fOnChange = [this](UIUniversalController2T<int>* field)
    {
        if (MelodyEditorSettings* settings = Settings())
        {
            settings->note_length_mode = field->GetValue();
            for (auto& section : settings->segments)
                section.note_length_mode = field->GetValue();
        }
        UpdateMelody(false, true);
    };
    toolbar->AddChild(noteLength);
    toolbar->AddChild(MelodyGap(unit));

    auto* velocity = new UIValueSelector<float>(0);
    velocity->Setup(0.01f, 1.0f, 0.01f, 0.01f, "%.0p", "%");
    velocity->SetValue(Settings() != nullptr ? Settings()->velocity : 1.0f);
    velocity->SetHelpText("Set note velocity in melody");
    velocity->SetChangeCallback(
        [this](UIValueSelector<float>* field)
        {
            if (MelodyEditorSettings* settings = Settings())
            {
                settings->velocity = field->GetValue();
                for (auto& section : settings->segments)
                    section.velocity = field->GetValue();
            }
            UpdateMelody(false, true);
        });
    toolbar->AddChild(velocity);
    toolbar->AddChild(MelodyGap(unit));

    auto* randomness = new UIValueSelector<float>(0);
    randomness->Setup(0.0f, 1.0f, 0.01f, 0.01f, "\xC2\xB1 %.0p", "%");
    randomness->SetValue(Settings() != nullptr ? Settings()->velocity_range : 0.0f);
    randomness->SetHelpText("Set note velocity randomness around the velocity value");
    randomness->SetChangeCallback([this](UIValueSelector<float>* field)
                                  { SetVelocityRandomness(field->GetValue()); });
    toolbar->AddChild(randomness);

    toolbar->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    // Fired on the press, not the release: the drag it starts goes on with the same press. The button is a
    // toggle put back at once, so that it never stays lit.
    UIButton* dragButton = MelodyIconButton(
        "Drag", FourCC("flmu"), "Drag melody as MIDI", size,
        [this](UIButton* button)
        {
            button->SetState(0);
            button->Invalidate(false);
            StartMelodyDrag(button->Window());
        },
        false);
    dragButton->SetName("Drag");
    toolbar->AddChild(dragButton);
    UIButton* presets = MelodyIconButton(
        "Presets", FourCC("hear"),
        "Load and save melody presets\n(both generation settings and\nthe last generated melody are saved)",
        size, [this](UIButton* button) { ShowPresetsMenu(button); });
    presets->SetName("Presets");
    toolbar->AddChild(presets);
    toolbar->AddChild(MelodyGap(unit));
    fUndoButton = MelodyIconButton("Undo", FourCC("undo"), "Undo", size, [this](UIButton*) { Undo(); });
    fUndoButton->SetName("melodyundo");
    toolbar->AddChild(fUndoButton);
    fRedoButton = MelodyIconButton("Redo", FourCC("redo"), "Redo", size, [this](UIButton*) { Redo(); });
    toolbar->AddChild(fRedoButton);
    root->AddChild(toolbar);
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));

    // The ruler over the piano roll, the section grid over the ruler: all three map ticks to the same
    // pixels. The grid fits the melody to the roll's width and sets the roll's scale, which the view and its
    // ruler then follow.
    auto* view = new MelodyTimelineView(this, UITimelineView::kSelectedRange);
    view->SetName("melodytimeline");
    // Weight 0: the page's vertical group shares its room by preferred heights, so the view takes what the
    // fixed rows leave.
    view->SetSizeLimits(10, 64000, 10, 64000, 0, 0);
    view->SetLeftMargin(6 * unit);
    fTimelineView = view;
    auto* headers = new UIElement(VERTICAL, "melodyheaders", 0, 0);
    headers->SetSpacing(0);
    fHeader = new UIMelodyEditorHeader(this, 6 * unit);
    headers->AddChild(fHeader);
    fChordsHeader = new UIChordsHeader(this, fHeader, 6 * unit);
    if (chordsTrackOn == 0) fChordsHeader->Hide();
    headers->AddChild(fChordsHeader);
    view->AddChild(headers);
    view->topElement = headers;
    // The ruler's band, with the display options and the chords switch at its left.
    auto* band = new UIElement(HORIZONTAL, "melodyrulerband", 0, 0);
    band->SetSpacing(0);
    auto* gear = MelodyIconButton("", FourCC("gear"), "Display options", size,
                                  [this](UIButton* button)
                                  {
                                      auto* window = dynamic_cast<UIWindowBase*>(button->Window());
                                      if (window == nullptr) return;
                                      window->OpenPopUpLayer(button->GetFrame(), 0,
                                                             PrepareMelodyEditorOptionsMenu(), false);
                                  });
    gear->SetName("Display options");
    band->AddChild(gear);
    fChordsButton = new UIButton("", [this](UIButton*) { SetChordsTrackEnabled(chordsTrackOn == 0); });
    fChordsButton->SetupAsIconButton(
        FourCC("chrd"), FourCC("chrd"), false,
        "Enable/disable chords track, and the associated workflow and settings.\n\n"
        "Enable the chords track if you want to generate melody for a specific chord "
        "progression.",
        size, 0.8f, 0, 0);
    fChordsButton->SetRounded(0xA30000, size / 2, false);
    fChordsButton->SetState(chordsTrackOn != 0 ? 1 : 0);
    band->AddChild(fChordsButton);
    band->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    view->AddChild(MelodyFixedRow(band));

    fPianoRoll = new PhraseEditorElement2(fHub, kMelodyRollFlags, EM_EDIT_NOTES);
    fPianoRoll->SetName("melodyeditor");
    fPianoRoll->SetSizeLimits(64, 64000, 64, 64000, 0, 0);
    fPianoRoll->SetTickRange(0, 1024);
    fPianoRoll->SetSnap(snap);
    fPianoRoll->SetGrid(grid != 0 ? grid : snap);
    fPianoRoll->SetShowNoteNames(showAllKeyboardNotes);
    fPianoRoll->showDegrees = static_cast<uint8_t>(showKeyboardScaleDegrees != 0);
    fPianoRoll->SetScaleShading(backgroundShading);
    fPianoRoll->SetNoteLabelKind(showNoteInformation);
    fPianoRoll->SetScale(scale);
    // The keyboard column lines up with the grid's captions and the ruler's margin.
    fPianoRoll->keyboardWidth = 6 * unit;
    if (fWorkInstance != nullptr) fPianoRoll->AddPhraseInstance(fWorkInstance.get());
    fPianoRoll->callbacks.playPositionSet = [this](int tick, PhraseEditorElement2*)
    {
        playPosition = tick;
        if (fTimelineView != nullptr && fTimelineView->ruler)
            fTimelineView->ruler->SetPosition(tick, true, false);
    };
    // The ruler moved the roll's cursor: splits and pastes happen there.
    fPianoRoll->callbacks.ownPositionSet = [this](PhraseEditorElement2* roll)
    { playPosition = roll->positionMarkerTick; };
    fPianoRoll->regionCallback = [this](int region) { SelectSection(region); };
    // A right click among the notes opens the menu of the section under the pointer.
    fPianoRoll->callbacks.rightClick = [this](bool, PPoint point)
    {
        const int32_t section = SectionAtTick(fPianoRoll->TickAtX(point.x));
        if (section >= 0 && fHeader != nullptr) fHeader->OpenSectionMenu(section, point);
    };
    // A click edit reports once, a drag at its end: either way the notes go back into the motives.
    fPianoRoll->callbacks.fileDropped = [this](const char* path) { LoadDroppedMIDI(path); };
    fPianoRoll->callbacks.clickEdit = [this] { TakePianoRollEdit(); };
    fPianoRoll->callbacks.dragFinished = [this] { TakePianoRollEdit(); };
    fPianoRoll->callbacks.noteSelectionChanged = [this](PhraseInstance*, int)
    {
        if (fPianoRoll->currentInstance == nullptr) fPianoRoll->currentInstance = fWorkInstance.get();
        KeepSelectionInSection();
    };
    view->AddChild(fPianoRoll);
    view->SetPhraseEditor(fPianoRoll);
    view->ruler->rangeOn = &playRangeOn;
    view->ruler->rangeStart = &playRangeStart;
    view->ruler->rangeEnd = &playRangeEnd;
    view->ruler->snapGrid = &snap;
    view->ruler->rangeChanged = [this] { TimelineRangeChanged(); };
    // A long melody zoomed in scrolls under a bar whose thumb's ends zoom it.
    auto* scroll = new UIScrollGroup(0, "scrollg", 2, 0, view);
    scroll->SetSizeLimits(10, 64000, 10, 64000, 0, 0);
    if (UIScrollbar* bar = scroll->GetScrollbar(false))
    {
        bar->thickness = 23;
        bar->SetBehaviourFlags(UISB_ZOOM_HANDLES);
        bar->zoomCallback = &melodyeditor_timeline_zoom_callback;
        bar->zoomUserData = this;
    }
    fTimelineScroll = scroll;
    root->AddChild(scroll);

    // Breaks into further lines as the toolbar does; the name field keeps its two toggles beside it.
    auto* bottom = new UIFlowRow("applyrow", -1, PFontManager::ScaleSize(0.2f));
    fApplyButton = new UIButton("Apply changes", [this](UIButton*) { ApplyChanges(); });
    fApplyButton->SetHelpText("Apply changes to phrase in composition or library\n(when applicable)");
    fApplyButton->SetEnabled(false);
    bottom->AddChild(fApplyButton);
    auto* clipboard = new UIButton("Add to clipboard", [this](UIButton*) { AddToClipboard(); });
    clipboard->SetHelpText(
        "The edited melody phrase is placed in the clipboard.\nUse Ctrl-V to insert it to the "
        "last accessed track,\nor Ctrl-T to insert it in the selected track.");
    clipboard->SetName("Add to clipboard");
    fClipboardButton = clipboard;
    bottom->AddChild(clipboard);
    auto* saveAs = new UIButton("Save as", [this](UIButton*) { SaveAsLibraryPhrase(); });
    saveAs->SetHelpText("Save edited melody phrase to the library");
    bottom->AddChild(saveAs);
    bottom->AddChild(MelodyGap(12));
    fNameField = new UITextControl(210, "Name:", -1, 0);
    fNameField->SetSizeLimits(10, 300, 10, 64000, -2, 0.5f);
    fNameField->SetText("", "Name");
    fNameField->SetHelpText(
        "The phrase name should be unique.\nThe following tokens can be used:\n• {date}: "
        "YYYY-MM-DD\n• {datetime}: YYYY-MM-DD HH:MM\n• {time}: HH:MM\n• {title}: composition "
        "title\n• {composer}: composer name\n• {length}: phrase length");
    bottom->AddChild(fNameField);
    const auto toggle = [size](const char* label, uint32_t icon, const char* help, int32_t* bound)
    {
        auto* button = new UIButton(label,
                                    [bound](UIButton* pressed)
                                    {
                                        *bound = *bound != 0 ? 0 : 1;
                                        pressed->SetState(*bound);
                                    });
        button->SetupAsIconButton(icon, icon, false, help, size, 0.8f, 0, 0);
        button->SetRounded(0xA30000, size / 2, false);
        button->SetState(*bound);
        button->SetName(label);
        return button;
    };
    UIButton* persist = toggle("Persist Name", FourCC("lock"),
                               "[b]Persist Name[/b]\nThe name field will not be changed when you start "
                               "editing a new phrase.\nNormally the edited phrase name is placed there.",
                               &persistName);
    bottom->AddChild(persist);
    bottom->KeepWithNext(fNameField);
    bottom->KeepWithNext(persist);
    bottom->AddChild(
        toggle("Auto Increment", FourCC("  +1"),
               "[b]Auto Increment[/b]\nIf the name contains a number, it will be incremented\nafter "
               "each 'Save' operation.",
               &autoIncrement));
    bottom->AddChild(MelodyGap(12));
    fGroupField = new UITextControl(180, "Group:", -1, 0);
    fGroupField->SetSizeLimits(10, 300, 10, 64000, -2, 0.5f);
    fGroupField->SetText("", "Group");
    fGroupField->SetHelpText("Select group in the library (optional).\nUse the '/' character to subgroup.");
    bottom->AddChild(fGroupField);
    root->AddChild(bottom);
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));

    ClearHistory();
    return root;
}

bool MelodyEditorContext::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    // The keys for the section under the mouse: without one they say so and do nothing else.
    const auto hovered = [this]
    {
        const int32_t section = ResolveSection(-1);
        if (section < 0) Feedback("Move the mouse over a section first", true);
        return section >= 0;
    };
    switch (message->what)
    {
    case kContextEventCode:
    {
        // "SongChanged" from this page's own editor (a plug-in host runs several, each on a bus of its own).
        const char* topic = nullptr;
        void* sender = nullptr;
        void* song = nullptr;
        message->FindString("name", &topic);
        message->FindPointer("context", &sender);
        message->FindPointer("object", &song);
        const char* colon = topic != nullptr ? std::strrchr(topic, ':') : nullptr;
        const char* name = colon != nullptr ? colon + 1 : topic;
        if (name != nullptr && std::strcmp(name, "SongChanged") == 0 && fEditor != nullptr &&
            (sender == nullptr || sender == fEditor->GetBusContext()))
            CompositionSongReplaced(static_cast<Song*>(song));
        return true;
    }
    case FourCC("EdPI"):
    {
        void* instance = nullptr;
        if (message->FindPointer("instance", &instance) == 0 && instance != nullptr)
        {
            EditPhraseInstance(static_cast<PhraseInstance*>(instance));
            if (fEditor != nullptr) fEditor->SelectMainTab("Melody Editor");
        }
        return true;
    }
    case FourCC("EdLi"):
    {
        // A "Motive Generator" record of the phrase or rhythm browser, opened under its library group.
        void* found = nullptr;
        if (message->FindPointer("record", &found) == 0 && found != nullptr)
        {
            auto* record = static_cast<DatabaseRecord*>(found);
            PhraseDB* phrases = GetPhraseDB();
            RhythmDB* rhythms = GetRhythmDB();
            const PhraseDef* definition = nullptr;
            if (rhythms != nullptr && record->owner == rhythms)
                definition = rhythms->GetPhraseDef(record);
            else if (phrases != nullptr && record->owner == phrases)
                definition = phrases->GetPhraseDef(record);
            if (definition != nullptr)
            {
                const char* group = record->group >= 0 ? record->owner->GetGroupPath(record->group) : nullptr;
                EditLibraryPhrase(*definition, group);
                if (fEditor != nullptr) fEditor->SelectMainTab("Melody Editor");
            }
        }
        return true;
    }
    case FourCC("GEN!"):
        GenerateNewMelody();
        return true;
    case FourCC("MUT!"):
        MutateWholeMelody();
        return true;
    case FourCC("GenM"):
        if (hovered()) GenerateNewMotive(-1);
        return true;
    case FourCC("GenR"):
        if (hovered()) GenerateNewRhythm(-1);
        return true;
    case FourCC("Add1"):
        AppendSection();
        return true;
    case FourCC("ME>>"):
        StartPlayback();
        return true;
    case FourCC("MEsh"):
        // The page's tab became the shown one.
        ShowFirstHint();
        return true;
    case FourCC("MEst"):
        // The page was left: the preview stops with its notes switched off.
        if (StopPreview()) PreviewEnded();
        return true;
    case FourCC("ME2>"):
        PlayCompositionWithMelody();
        StartPlayback();
        return true;
    case FourCC("MElo"):
        loop = loop != 0 ? 0 : 1;
        return true;
    case FourCC("Dupl"):
        if (hovered()) DuplicateSection(-1);
        return true;
    case FourCC("RemS"):
        if (hovered()) RemoveSection(-1);
        return true;
    case FourCC("RstV"):
        if (hovered()) ResetVariations(-1);
        return true;
    case FourCC("Gene"):
    {
        if (!hovered()) return true;
        const int32_t section = ResolveSection(-1);
        const auto& segment = Settings()->segments[static_cast<size_t>(section)];
        if (segment.motive == segment.rhythm)
            GenerateMotiveAndRhythm(section);
        else
            Feedback("Shape and rhythm should be the same to use this shortcut", true);
        return true;
    }
    case FourCC("seal"):
    case FourCC("SAll"):
        if (fPianoRoll != nullptr) fPianoRoll->NoteCommand_SelectAll();
        return true;
    case FourCC("dese"):
    case FourCC("Dese"):
        if (fPianoRoll != nullptr) fPianoRoll->NoteCommand_DeselectAll();
        return true;
    case FourCC("remo"):
    case FourCC("Remo"):
        RemoveSelectedNotes();
        return true;
    case FourCC("copy"):
        CopySelectedNotes();
        return true;
    case FourCC("cut "):
        CutSelectedNotes();
        return true;
    case FourCC("past"):
        PasteNotes();
        return true;
    case FourCC("Quan"):
        QuantizeNotes();
        return true;
    case FourCC("mvlt"):
    case FourCC("mvrt"):
    case FourCC("mvup"):
    case FourCC("mvdn"):
    {
        // Ctrl moves by semitones rather than scale steps.
        const bool ctrl = (message->GetInt32("modi", 0) & static_cast<int32_t>(key_modifier::kControl)) != 0;
        const uint32_t code = message->what;
        const int32_t ticks = code == FourCC("mvlt") ? -snap : code == FourCC("mvrt") ? snap : 0;
        const int32_t steps = code == FourCC("mvup") ? 1 : code == FourCC("mvdn") ? -1 : 0;
        if (fPianoRoll != nullptr) fPianoRoll->NoteCommand_MoveSelected(ticks, steps, ctrl);
        return true;
    }
    case FourCC("HUnd"):
        Undo();
        return true;
    case FourCC("HRed"):
        Redo();
        return true;
    case FourCC("Glue"):
        if (hovered()) GlueSectionWithNext(-1);
        return true;
    case FourCC("DupM"):
        DuplicateMelody();
        return true;
    case FourCC("Splt"):
    {
        // The section that holds the play position.
        MelodyEditorSettings* settings = Settings();
        const int32_t count = settings != nullptr ? static_cast<int32_t>(settings->segments.size()) : 0;
        for (int32_t section = 0; section < count; ++section)
        {
            const int32_t start = SectionStart(section);
            if (playPosition >= start &&
                playPosition < start + settings->segments[static_cast<size_t>(section)].length)
            {
                SplitSection(section, playPosition - start);
                break;
            }
        }
        return true;
    }
    default:
        return Context::MessageReceived(message);
    }
}

void RegisterMelodyEditorPage(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "Melody Editor",
        [](TESKEditor& owner, PanelBuildOutput& output)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            auto* page = new MelodyEditorContext(bus, owner.GetHub(), &owner);
            output.page = page->CreatePanel();
            page->ResetToNewMelody(true);
            return output.page != nullptr;
        },
        false);
}

uint32_t MelodyEditorContext::ShowFirstHint()
{
    if (fFirstShow && fTimelineView != nullptr)
    {
        FitMelodyToView();
        fFirstShow = false;
    }
    if (firstExplanationDisplayed != 0) return 0;
    auto* window =
        fGenerateButton != nullptr ? dynamic_cast<UIWindowBase*>(fGenerateButton->Window()) : nullptr;
    if (window == nullptr) return 0;
    const PRect frame = fGenerateButton->GetFrame();
    const layer_id id = window->OpenBubbleLayer(PPoint(std::floor((frame.left + frame.right) / 2), frame.top),
                                                3, PString(kFirstHintText), nullptr, 0);
    // Faded in from a second on, over two seconds.
    window->AnimateLayer(id, window->TickNow() + 1000000, 2000000, 0.0f, 1.0f, false, false);
    firstExplanationDisplayed = 1;
    return id;
}

void MelodyEditorContext::FitMelodyToView()
{
    timelineZoom = 0;
    if (fTimelineView == nullptr) return;
    fTimelineView->UpdateMousePosition(PPoint(0, fTimelineView->GetDataPosition().y), false);
    if (fHeader != nullptr) fHeader->Layout();
    if (UIElementWindow* window = fTimelineView->Window()) window->RequestLayout(fTimelineView, 0, 0);
    if (fPanel != nullptr) fPanel->Invalidate();
}

void MelodyEditorContext::ZoomMelodyOut()
{
    auto* window = fTimelineView != nullptr ? dynamic_cast<UIWindowBase*>(fTimelineView->Window()) : nullptr;
    const float fit = fHeader != nullptr ? fHeader->FitScale() : 0;
    float scale = fPianoRoll != nullptr ? fPianoRoll->pixelsPerQuarter : 0;
    float scrollX = fTimelineView != nullptr ? fTimelineView->GetDataPosition().x : 0;
    if (window == nullptr || !(fit > 0) || !(scale > 0) ||
        (std::fabs(scale - fit) < 0.01f && std::fabs(scrollX) < 0.5f))
    {
        FitMelodyToView();
        return;
    }
    for (int i = 0; i < kMelodyZoomOutSteps; ++i)
    {
        const bool last = i == kMelodyZoomOutSteps - 1;
        if (window->LockWindow())
        {
            // No frame shows half a step: drawing waits until the step is applied.
            window->AdjustUpdateCounter(-1);
            scale = last ? fit : scale - (scale - fit) * kMelodyZoomOutFactor;
            scrollX = last ? 0 : scrollX - scrollX * kMelodyZoomOutFactor;
            if (last)
                FitMelodyToView();
            else
            {
                timelineZoom = scale;
                if (fHeader != nullptr) fHeader->Layout();
                fTimelineView->PlaceEditor();
                // The narrower melody may end before the scroll: it stops at the melody's end.
                const ui_data_position* record = fTimelineView->DataPosition();
                const float dataWidth =
                    record != nullptr && record->dataRect.IsValid() ? record->dataRect.Width() : 0;
                scrollX =
                    std::clamp(scrollX, 0.0f, std::max(0.0f, dataWidth - fTimelineView->GetFrame().Width()));
                fTimelineView->UpdateMousePosition(
                    PPoint(std::floor(scrollX + 0.5f), fTimelineView->GetDataPosition().y), false);
                window->RequestLayout(fTimelineView, 0, 0);
            }
            window->UnlockWindow();
            if (window->AdjustUpdateCounter(1) >= 0 && fPanel != nullptr) fPanel->Invalidate();
        }
        if (!last) window->LoopClock()->Sleep(kMelodyZoomOutStepMicros);
    }
}

void melodyeditor_timeline_zoom_callback(float size, float fraction, void* data, int)
{
    auto* context = static_cast<MelodyEditorContext*>(data);
    UITimelineView* view = context != nullptr ? context->TimelineView() : nullptr;
    PhraseEditorElement2* roll = context != nullptr ? context->PianoRoll() : nullptr;
    if (view == nullptr || roll == nullptr || !(size > 0)) return;
    const int32_t length = roll->viewEndTick - roll->viewStartTick;
    if (length <= 0) return;
    // The data width is the melody at the scale, the margin and the view's 6 pixels.
    const float notes = size - view->GetLeftMarginWidth() - 6;
    const float visible = view->GetFrame().Width() - view->GetLeftMarginWidth() - 6;
    if (!(notes > 0) || notes <= visible)
    {
        // As wide as the view or less: the whole melody.
        context->FitMelodyToView();
        return;
    }
    context->timelineZoom = notes * 256.0f / static_cast<float>(length);
    if (context->Header() != nullptr) context->Header()->Layout();
    view->PlaceEditor();
    const ui_data_position* record = view->DataPosition();
    const float dataWidth = record != nullptr && record->dataRect.IsValid() ? record->dataRect.Width() : 0;
    const float scrollX = std::clamp(std::floor(fraction * dataWidth + 0.5f), 0.0f,
                                     std::max(0.0f, dataWidth - view->GetFrame().Width()));
    view->UpdateMousePosition(PPoint(scrollX, view->GetDataPosition().y), false);
    if (UIElementWindow* window = view->Window()) window->RequestLayout(view, 0, 0);
    if (context->Panel() != nullptr) context->Panel()->Invalidate();
}
