// The "Phrase Editor" page's bands as the page first builds them: the toolbar, the tools row, the ruler over
// the piano roll with its CC lane, and the naming and saving row.
#include "editor/phraseeditor/page/PhraseEditorPageBuilder.h"

#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/ChordSelectorCommands.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/PhraseEditHistory.h"
#include "editor/PhraseInspectorRelays.h"
#include "editor/TESKEditor.h"
#include "editor/ToolbarIcons.h"
#include "editor/ai/AIChat.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/inspectors/UINoteInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/page/PhraseEditorPageTools.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/ResizeBar.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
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

// The piano roll of the page: the editing flags of the page, the owner keeps the working instance.
constexpr EditingFlags2 kPageRollFlags = 0x30074393;

int PageIconSize()
{
    PFontManager* fonts = PFontManager::Get();
    int size = static_cast<int>(std::floor(fonts->GetDefaultLineSpacing()));
    if (size <= 7) size += static_cast<int>(fonts->GetLineHeight());
    return size;
}

UIElement* PageGap(float width)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
}

constexpr uint32_t kIconToken = 0xA00000;
constexpr uint32_t kIconOnToken = 0xA10000;

// The icon colours of one toolbar button: its own colour with the editor's colour icons, else the plain icon
// colour; pressed, the colour given (0: the plain pressed colour).
struct page_icon_colours
{
    uint32_t colourToken = 0;
    uint32_t pressed = 0;
    // Pressed in its own colour at full saturation.
    bool saturatedWhenPressed = false;
};

// The same hue at full saturation: the lowest channel goes to 0 and the middle one keeps its place between.
uint32_t PageSaturated(uint32_t colour)
{
    const int r = (colour >> 16) & 0xFF;
    const int g = (colour >> 8) & 0xFF;
    const int b = colour & 0xFF;
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    if (high == low) return colour;
    const auto stretch = [&](int c) { return static_cast<uint32_t>((c - low) * high / (high - low)); };
    return (colour & 0xFF000000u) | stretch(r) << 16 | stretch(g) << 8 | stretch(b);
}

UIButton* PageIconButton(const char* label, uint32_t icon, bool momentary, const char* help, int size,
                         std::function<void(UIButton*)> click, const page_icon_colours& colours = {},
                         bool colourIcons = false)
{
    auto* button = new UIButton(label, std::move(click));
    uint32_t colour = 0;
    uint32_t pressed = 0;
    if (colours.colourToken != 0)
    {
        // A theme that names no colour for the button keeps the plain icon colour.
        const uint32_t own = ResolveColorToken(colours.colourToken);
        const bool themed = colourIcons && own != colours.colourToken && own != 2;
        colour = themed ? colours.colourToken : kIconToken;
        pressed = colours.pressed != 0 ? colours.pressed : kIconOnToken;
        if (colours.saturatedWhenPressed) pressed = themed ? PageSaturated(own) : kIconOnToken;
    }
    button->SetupAsIconButton(icon, icon, momentary, help, size, 0.8f, colour, pressed);
    button->SetRounded(0xA30000, size / 2, false);
    button->SetName(label);
    return button;
}

// Undo and Redo at an end of the history: the icon in the disabled text colour, darkened to 160/256.
void AddDisabledHistoryIcon(UIButton* button, uint32_t icon, int size)
{
    // The size the button's own icons have.
    int iconSize = size;
    if (iconSize < 8) iconSize += static_cast<int>(PFontManager::Get()->GetLineHeight());
    iconSize = static_cast<int>(static_cast<float>(iconSize) * 0.8f + 0.5f);
    button->SetIcons(button->Icon(), button->OnIcon(),
                     GetIconBitmap(icon, GreyedHistoryIconColour(), iconSize, 0));
}

// A disabled button that only shows its icon and text: the labels of the tools row.
UIButton* PageLabel(const char* label, uint32_t icon, const char* help, int size)
{
    auto* button = new UIButton(label, [](UIButton*) {});
    button->SetupAsIconButton(icon, icon, true, help, size, 0.8f, 0, 0);
    button->SetLabel(label);
    button->SetEnabled(false);
    return button;
}

// A row of the page that breaks into further lines where the page is narrower than it (a large UI font);
// in a page wide enough it lies as the plain row it stands in for. Its height follows its lines, so it never
// grows taller than its content.
UIFlowRow* PageRow(const char* name)
{
    auto* row = new UIFlowRow(name, -1, PFontManager::ScaleSize(0.2f));
    row->LayOutOneLineAsRow();
    // Where a caption and its control do not fit side by side, the caption goes on the line above.
    row->BreakKeptWhenNarrow();
    return row;
}

// A row that never grows taller than its content: the editor stack takes the height the page has left.
UIElement* KeepPreferredHeight(UIElement* row)
{
    row->CalculateGroupLimits();
    row->SetSizeLimits(-1, -1, -1, row->PreferredHeight(), -4, -1);
    return row;
}

void AddSnapValues(UIUniversalController2T<int32_t>* field, bool snap)
{
    field->AddValue("4/4", 1024)->AddValue("2/4", 512)->AddValue("1/4", 256)->AddValue("1/8", 128);
    field->AddValue("1/16", 64)->AddValue("1/32", 32)->AddValue("1/64", 16);
    if (snap) field->AddValue("1/128", 8)->AddValue("1/256", 4)->AddValue("1/512", 2)->AddValue("1/1024", 1);
    field->AddValue("3/4", 768)->AddValue("3/8", 384)->AddValue("3/16", 192)->AddValue("3/32", 96);
    field->AddValue("1/4T", 170)->AddValue("1/8T", 85)->AddValue("1/16T", 42);
    if (snap)
        field->AddValue("Off", 1);
    else
        field->AddValue("(Snap)", 0);
}
} // namespace

// A tool button of the tools row that follows a press and drag, a double click and the wheel.
class PhraseEditorToolButton : public UIButton
{
public:
    using Tool = phrase_note_tools::NoteToolDrag::Tool;

    PhraseEditorToolButton(PhraseEditorPage& page, Tool tool, const char* label, uint32_t icon,
                           const char* help, int size)
        : UIButton(label, [](UIButton*) {}), fPage(page), fTool(tool)
    {
        SetupAsIconButton(icon, icon, true, help, size, 0.8f, 0, 0);
        SetLabel(label);
        SetName(label);
    }

    void MouseDown(PPoint where, int, int clicks, int modifiers) override
    {
        PhraseInstance* work = fPage.WorkInstance();
        if (work == nullptr || work->edit_notes.CountEvents() == 0) return;
        if (clicks >= 2 && fTool != Tool::Transpose)
        {
            if (fTool == Tool::Velocity)
                fPage.SetTargetVelocitiesTo100();
            else
                fPage.SetTargetLengthsToMaximum();
            return;
        }
        auto* window = dynamic_cast<UIWindowBase*>(Window());
        const bool ctrl = (modifiers & 2) != 0;
        const Scale scale = fPage.PageScale();
        const BasicChord chord = fPage.ToolChord();
        phrase_note_tools::NoteToolDrag drag(fTool, ctrl, work->edit_notes, chord, scale);
        SetState(1);
        Invalidate();
        layer_id bubble{};
        const PRect frame = GetFrame();
        if (window != nullptr)
        {
            bubble = window->OpenBubbleLayer(PPoint((frame.left + frame.right) / 2, frame.top), 3,
                                             PString(drag.Title()), nullptr, 0);
            window->TrackMouse(
                [&](PPoint p)
                {
                    PString text;
                    if (!drag.Move(where.y - p.y, &text)) return;
                    window->SetBubbleText(bubble, text.String());
                    fPage.RefreshAfterTool(fTool == Tool::Velocity);
                },
                false);
            window->CloseLayer(bubble, true, false);
        }
        SetState(0);
        fPage.RefreshAfterTool(fTool == Tool::Velocity);
        if (drag.Value() != 0) fPage.StorePhraseEditorStep();
    }

    void MouseWheel(PPoint, float delta, int modifiers) override
    {
        if (delta == 0) return;
        const int direction = delta > 0 ? 1 : -1;
        switch (fTool)
        {
        case Tool::Transpose:
            fPage.WheelTranspose(direction, (modifiers & 2) != 0);
            break;
        case Tool::Velocity:
            fPage.WheelVelocity(direction);
            break;
        case Tool::Length:
            fPage.WheelLength(direction);
            break;
        }
        // The pressed look for a moment, by the window's timer.
        SetState(1);
        Invalidate();
        if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
            window->AddTimer(kPressedLook,
                             [alive = fAlive](uint64_t elapsed)
                             {
                                 if (*alive == nullptr) return false;
                                 if (elapsed < kPressedLook) return true;
                                 (*alive)->SetState(0);
                                 (*alive)->Invalidate();
                                 return false;
                             });
        else
            SetState(0);
    }

    ~PhraseEditorToolButton() override { *fAlive = nullptr; }

    static constexpr uint64_t kPressedLook = 100000;

private:
    PhraseEditorPage& fPage;
    Tool fTool;
    std::shared_ptr<PhraseEditorToolButton*> fAlive = std::make_shared<PhraseEditorToolButton*>(this);
};

// The page's root: when it goes (with its window, or replaced by a new panel) the page forgets it, so that
// the end of a preview put back on another thread never reaches a deleted panel or window.
class PhraseEditorPanelRoot final : public UIBackground
{
public:
    explicit PhraseEditorPanelRoot(std::shared_ptr<PhraseEditorPage::PanelLink> link)
        : UIBackground(0xF00000, 0), fLink(std::move(link))
    {
    }
    ~PhraseEditorPanelRoot() override
    {
        std::lock_guard lock(fLink->mutex);
        if (fLink->page != nullptr && fLink->page->fPanel == this)
        {
            PhraseEditorPage& page = *fLink->page;
            page.fPanel = nullptr;
            page.fTimelineView = nullptr;
        }
    }

private:
    std::shared_ptr<PhraseEditorPage::PanelLink> fLink;
};

PhraseEditorPageBuilder::PhraseEditorPageBuilder(PhraseEditorPage& page) : fPage(page), fSize(PageIconSize())
{
}

UIElement* PhraseEditorPageBuilder::Build(Song* song)
{
    auto* root = new PhraseEditorPanelRoot(fPage.fPanelLink);
    root->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    root->SetGroupKind(VERTICAL);
    root->SetMargins(16, 16, 16, 16);
    root->SetContext(&fPage);
    root->SetName("phraseeditorpage");
    fPage.fPanel = root;

    // The rows keep their own heights (those of their lines): the editor stack takes what is left.
    bool harmonyFound = false;
    root->AddChild(Toolbar(song, &harmonyFound));
    if (!harmonyFound) return root;
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));
    root->AddChild(ToolsRow());
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));
    root->AddChild(EditorStack());
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));
    root->AddChild(NamingRow());

    // The note inspector of the page works on the page's piano roll.
    auto* inspector = new UINoteInspector(&fPage, true);
    inspector->element = fPage.fPianoRoll;
    inspector->changeCallback = [](UINoteInspector*, void* data)
    { static_cast<PhraseEditorPage*>(data)->NoteInspectorChanged(); };
    inspector->changeUserData = &fPage;
    inspector->owner.togglePreview = [page = &fPage]
    {
        PMessage preview(FourCC("PE>>"));
        if (UIWindowBase* window = page->Editor().GetWindow()) window->PostMessage(&preview);
    };
    inspector->owner.notesEdited = [page = &fPage](const char*) { page->NoteInspectorChanged(); };
    inspector->owner.snapTicks = [page = &fPage] { return page->Editor().Options().phraseEditorSnap; };
    inspector->owner.holdsElement = [page = &fPage](PhraseEditorElement2* element)
    { return element != nullptr && element == page->PianoRoll(); };
    inspector->owner.toggleLoop = [page = &fPage]
    {
        PMessage loop(FourCC("PElo"));
        loop.AddInt32("state", page->Editor().Options().phraseEditorPlayNTimes != 0 ? 0 : 1);
        page->Editor().DispatchWindowMessage(&loop);
    };
    fPage.fNoteInspector = inspector;
    if (fPage.fPianoRoll != nullptr) fPage.fPianoRoll->noteInspector = inspector;
    // The phrase editor's shortcut group: the page's note inspector as it is when the key comes.
    fPage.Editor().GetShortcutReceivers().phraseEditorNotes = [page = &fPage](UIElement*, PMessage& message)
    {
        if (UINoteInspector* notes = page->NoteInspector()) notes->MessageReceived(&message);
    };
    return root;
}

UIElement* PhraseEditorPageBuilder::Toolbar(Song* song, bool* harmonyFound)
{
    PhraseEditorPage& page = fPage;
    TESKEditor& editor = page.Editor();
    const bool colourIcons = editor.Preferences().use_color_icons != 0;
    UIFlowRow* toolbar = PageRow("toolbar");
    toolbar->AddChild(PageIconButton(
        "Clear", FourCC("clea"), true, "Start editing from scratch.", fSize,
        [&page](UIButton*)
        {
            PMessage reset(FourCC("PEre"));
            if (UIWindowBase* window = page.Editor().GetWindow())
                window->PostMessage(&reset);
            else
                page.ResetPhraseEditor();
        },
        {0x560000, 0xFFFF6060}, colourIcons));
    page.fRecordButton = PageIconButton(
        "Record", FourCC("RECO"), false,
        "Record a phrase from the MIDI input.\nThe first note ON event starts the recording,\n"
        "which ends automatically after all keys are\nreleased and a few seconds elapsed.",
        fSize, [&page](UIButton* button) { page.SetRecording(button->GetState() != 0); },
        {0x530000, 0xFFFF0000}, colourIcons);
    toolbar->AddChild(page.fRecordButton);
    page.fPreviewButton = PageIconButton(
        "Preview", FourCC("PLAY"), false, "Preview phrase\n\nRight click to edit playback options", fSize,
        [&page](UIButton* button)
        {
            if (button->LastButtons() == 2)
            {
                // The right click leaves the preview as it was.
                button->SetState(page.IsPreviewPlaying() ? 1 : 0);
                auto* window = dynamic_cast<UIWindowBase*>(button->Window());
                if (window != nullptr)
                    window->OpenStandardModalLayer(button->GetFrame(), 1, page.PreparePlaybackOptionsMenu(),
                                                   "Playback Options", 0, 0, nullptr);
                return;
            }
            PMessage preview(FourCC("PE>>"));
            page.Editor().DispatchWindowMessage(&preview);
        },
        {0x500000, 0, true}, colourIcons);
    toolbar->AddChild(page.fPreviewButton);
    // The page's metronome switch mutes and unmutes the click track of the preview this button plays.
    UIMetronomeInspectorPE* pageMetronome = page.Metronome();
    if (pageMetronome != nullptr) pageMetronome->previewKey = page.PreviewKey();
    page.fLoopButton = PageIconButton(
        "Loop", FourCC("REPE"), false, "Loop playback", fSize,
        [&editor](UIButton* button) { editor.Options().phraseEditorPlayNTimes = button->GetState() != 0; },
        {0x520000}, colourIcons);
    // The loop starts off on every build.
    editor.Options().phraseEditorPlayNTimes = 0;
    page.fLoopButton->SetState(0);
    toolbar->AddChild(page.fLoopButton);
    auto* metronome =
        PageIconButton("Metronome", FourCC("metr"), false,
                       "Enable metronome during recording and playback.\n\nRight click to edit "
                       "metronome options.",
                       fSize,
                       [&page](UIButton* button)
                       {
                           UIMetronomeInspectorPE* settings = page.Metronome();
                           if (settings == nullptr) return;
                           if (button->LastButtons() == 2)
                           {
                               // The options' layer owns the view it is given.
                               auto* window = dynamic_cast<UIWindowBase*>(button->Window());
                               if (window != nullptr)
                                   window->OpenStandardModalLayer(button->GetFrame(), 1,
                                                                  settings->PrepareMetronomePropertiesView(),
                                                                  "Metronome Options", 0, 0, nullptr);
                               button->SetState(settings->enabled ? 1 : 0);
                               return;
                           }
                           PMessage click(UIMetronomeInspectorBase::kMetronomeCode);
                           click.AddInt32("buttons", button->LastButtons());
                           click.AddInt32("state", button->GetState());
                           settings->MessageReceived(&click);
                       });
    // Without the editor's phrase editor metronome there is nothing to switch.
    metronome->SetEnabled(pageMetronome != nullptr);
    metronome->SetState(pageMetronome != nullptr && pageMetronome->enabled ? 1 : 0);
    toolbar->AddChild(metronome);
    page.fAIButton = PageIconButton(
        "AI suggestions", FourCC("Neur"), true,
        "[m]Create/continue phrase[/m]\n\nCreate or continue a phrase using the Talvek Phrase Engine \n(runs "
        "locally, no internet required).\n\nTo continue the existing notes, move the playback cursor to the "
        "position \nwhere you want the continuation to start.\n\n[b]Ctrl-click[/b] to regenerate using the "
        "last settings.",
        fSize, [&page](UIButton* button) { page.AISuggestionsClicked(button); });
    toolbar->AddChild(page.fAIButton);
    toolbar->AddChild(PageGap(PFontManager::ScaleSize(0.5f)));
    auto* palette = PageIconButton(
        "Palette", FourCC("pale"), true, "Open chord selector window to preview the edited phrase", fSize,
        [&page](UIButton*) { page.OpenChordSelectorForPreview(); }, {0x5C0000}, colourIcons);
    page.fPaletteButton = palette;
    toolbar->AddChild(palette);
    toolbar->AddChild(PageGap(PFontManager::ScaleSize(0.5f)));

    SongFragment* top = song != nullptr ? song->GetRootFragment() : nullptr;
    if (top == nullptr) return toolbar;
    *harmonyFound = true;

    // The harmony where the editor's current phrase lies, else the song's own.
    SongFragment* fragment = top;
    Scale scale;
    if (const Scale* found = fragment->GetScale(0)) scale = *found;
    BasicChord chord("tmp");
    if (const BasicChord* found = fragment->GetChord()) chord = *found;

    page.fScaleController = new UIScaleController2(0, 0);
    page.fScaleController->SetScale(scale, false);
    page.fScaleController->SetChangeHandler(
        [&page](UIScaleController2* controller)
        {
            if (page.fChordController != nullptr)
                page.fChordController->SetScale(controller->GetScale(), false);
            page.RefreshPhraseEditorHarmony();
        });
    toolbar->AddChild(page.fScaleController);
    toolbar->AddChild(PageGap(PFontManager::ScaleSize(0.3f)));
    page.fChordController = new UIChordController2(7);
    page.fChordController->SetScale(scale, false);
    page.fChordController->SetChord(&chord, false);
    page.fChordController->onChange = [&page](UIChordController2*) { page.RefreshPhraseEditorHarmony(); };
    toolbar->AddChild(page.fChordController);
    toolbar->AddChild(PageGap(PFontManager::ScaleSize(0.3f)));
    auto* guitar =
        PageIconButton("Guitar", FourCC("pick"), false,
                       "Use acoustic guitar chords.\n\nWhen set, the chord is looked up in the guitar "
                       "chord library",
                       fSize,
                       [&page](UIButton* button)
                       {
                           page.useGuitarChords = button->GetState() != 0 ? 1 : 0;
                           page.RefreshPhraseEditorHarmony();
                       });
    guitar->SetState(page.useGuitarChords);
    toolbar->AddChild(guitar);
    toolbar->AddChild(PageGap(PFontManager::ScaleSize(0.3f)));
    page.fTempoController = new UITempoController2(nullptr);
    page.fTempoController->SetTempo(page.tempo);
    page.fTempoController->onChange = [&page](UITempoController2* control) { page.tempo = control->Tempo(); };
    toolbar->AddChild(page.fTempoController);

    UIElement* spring = (new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f);
    toolbar->AddChild(spring);
    toolbar->GiveUpWidthFirst(spring);
    // Fired on the press, not the release: the drag it starts goes on with the same press. The button is a
    // toggle put back at once, so that it never stays lit.
    toolbar->AddChild(PageIconButton("Drag", FourCC("flmu"), false, "Drag phrase as MIDI", fSize,
                                     [&page](UIButton* button)
                                     {
                                         button->SetState(0);
                                         button->Invalidate(false);
                                         page.StartPhraseDrag(button->Window());
                                     }));
    page.fUndoButton = PageIconButton(
        "Undo", FourCC("undo"), true, "Undo", fSize,
        [&page](UIButton* button)
        {
            page.PhraseEditorUndo();
            page.HoldPressedLook(button);
        },
        {0x5D0000}, colourIcons);
    AddDisabledHistoryIcon(page.fUndoButton, FourCC("undo"), fSize);
    toolbar->AddChild(page.fUndoButton);
    page.fRedoButton = PageIconButton(
        "Redo", FourCC("redo"), true, "Redo", fSize,
        [&page](UIButton* button)
        {
            page.PhraseEditorRedo();
            page.HoldPressedLook(button);
        },
        {0x5D0000}, colourIcons);
    AddDisabledHistoryIcon(page.fRedoButton, FourCC("redo"), fSize);
    toolbar->AddChild(page.fRedoButton);
    return toolbar;
}

UIElement* PhraseEditorPageBuilder::ToolsRow()
{
    PhraseEditorPage& page = fPage;
    EditorOptionValues& options = page.Editor().Options();
    const float gap = PFontManager::Get()->GetLineHeight() * 0.5f;
    UIFlowRow* row = PageRow("toolsrow");
    // Each label stays on the line of the field it names while the two fit there.
    const auto addLabel = [row](UIButton* label)
    {
        row->AddChild(label);
        row->KeepWithNext(label);
    };

    addLabel(PageLabel("Snap", FourCC("snap"), "", fSize));
    auto* snap = new UIUniversalController2T<int32_t>();
    AddSnapValues(snap, true);
    snap->SetHelpText("Snap setting in the editor.\nHold down Shift during moving notes to disable snap.");
    snap->SetValue(options.phraseEditorSnap);
    snap->SetName("PE_snap");
    snap->fOnChange = [&page, &options](UIUniversalController2T<int32_t>* field)
    {
        options.phraseEditorSnap = field->GetValue();
        if (PhraseEditorElement2* roll = page.PianoRoll())
        {
            roll->SetSnap(options.phraseEditorSnap);
            // Only a grid that follows the snap draws anew.
            if (options.phraseEditorGrid == 0)
            {
                roll->SetGrid(options.phraseEditorSnap);
                roll->Invalidate();
            }
        }
    };
    row->AddChild(snap);
    row->AddChild(PageGap(gap));

    addLabel(PageLabel("Grid", FourCC("grd2"), "", fSize));
    auto* grid = new UIUniversalController2T<int32_t>();
    AddSnapValues(grid, false);
    grid->SetHelpText("Grid setting in the editor.");
    grid->SetValue(options.phraseEditorGrid);
    grid->SetName("PE_grid");
    grid->fOnChange = [&page, &options](UIUniversalController2T<int32_t>* field)
    {
        options.phraseEditorGrid = field->GetValue();
        if (PhraseEditorElement2* roll = page.PianoRoll())
        {
            roll->SetGrid(options.phraseEditorGrid != 0 ? options.phraseEditorGrid
                                                        : options.phraseEditorSnap);
            roll->Invalidate();
        }
    };
    row->AddChild(grid);
    row->AddChild(PageGap(gap));

    addLabel(PageLabel("Length", FourCC("size"), "", fSize));
    page.fLengthField = new UIValueSelector<int32_t>(0);
    page.fLengthField->Setup(1, 99, 1, 1, "%u/4", "");
    page.fLengthField->SetHelpText("Adjust length of edited phrase");
    page.fLengthField->SetValue(4);
    page.fLengthField->SetChangeCallback([&page](UIValueSelector<int32_t>* field)
                                         { page.SetPhraseLengthInBeats(field->GetValue()); });
    row->AddChild(page.fLengthField);
    row->AddChild(PageGap(gap));

    auto* selection =
        PageIconButton("Select", FourCC("sele"), true, "[m]Note selection options[/m]", fSize,
                       [&page](UIButton* button)
                       {
                           UIPopUp menu;
                           static constexpr std::pair<const char*, uint32_t> kItems[] = {
                               {"Select all chord notes", FourCC("Chor")},
                               {"Select all non-chord notes", FourCC("NonC")},
                               {"Select all scale notes", FourCC("Scal")},
                               {"Select all non-scale notes", FourCC("NonS")},
                               {"Select all quarter notes", FourCC("=1/4")},
                               {"Select all 8th notes", FourCC("=1/8")},
                               {"Select all 16th notes", FourCC("=/16")},
                               {"Select all notes shorter than 16th", FourCC("<16t")},
                               {"Select all notes shorter than 32nd", FourCC("<32t")},
                           };
                           uint32_t chosen = 0;
                           for (const auto& [label, code] : kItems)
                               menu.AddItem(new UIMenuItem(
                                   label, [&chosen, value = code](UIMenuItem*) { chosen = value; }, false));
                           const PRect frame = button->GetFrame();
                           menu.Go(PPoint(frame.left, frame.bottom), button->Window(), button);
                           button->SetState(0);
                           if (chosen != 0) page.SelectNotesByMenuCode(chosen);
                       });
    selection->SetLabel("");
    row->AddChild(selection);
    row->AddChild(PageGap(gap));

    auto* mappingLabel = PageLabel("XPose", FourCC("notM"), "Note mapping", fSize);
    addLabel(mappingLabel);
    auto* mapping = new UIUniversalController2T<int32_t>();
    mapping->AddValue("Scale relative", 0)->AddValue("Chord relative", 3)->AddValue("Bass relative", 4);
    mapping->AddValue("Absolute note", 6);
    mapping->SetHelpText(
        "[m]Note mapping options[/m]\n\nSelect the type of note to insert or\nconvert the selected notes to "
        "another type.\n\n• [b]Scale relative[/b]: notes are relative to scale notes.\n   If necessary a "
        "semitone offset is applied for non-scale notes.\n• [b]Chord relative[/b]: notes are expressed as "
        "chord notes+scale steps.\n   If necessary a semitone offset is applied for non-scale notes.\n• "
        "[b]Bass relative[/b]: notes are relative to the bass note of the chord.\n   If necessary a semitone "
        "offset is applied for non-scale notes.\n• [b]Absolute note[/b]: MIDI note between C-1 and G9.\n   "
        "The note will not change for scale or chord changes.\n");
    mapping->SetValue(options.phraseEditorAlgorithm);
    mapping->SetName("PE_mapping");
    mapping->fOnChange = [&page](UIUniversalController2T<int32_t>* field)
    { page.ChangeNoteMapping(field->GetValue()); };
    row->AddChild(mapping);
    row->AddChild(PageGap(gap));

    static constexpr struct
    {
        const char* label;
        uint32_t icon;
        int32_t bit;
        const char* help;
    } kAutoSelect[] = {
        {"Select", FourCC("AliV"), 1, "Automatically select other notes beginning at the same position"},
        {"Select", FourCC("AlVR"), 2, "Automatically select other notes ending at the same position"},
        {"Select", FourCC("AliH"), 4, "Automatically select other notes of the same pitch"},
    };
    for (const auto& entry : kAutoSelect)
    {
        auto* toggle = PageIconButton(entry.label, entry.icon, false, entry.help, fSize,
                                      [&page, bit = entry.bit](UIButton* button)
                                      {
                                          if (button->GetState() != 0)
                                              page.autoSelectBits |= bit;
                                          else
                                              page.autoSelectBits &= ~bit;
                                      });
        toggle->SetState((page.autoSelectBits & entry.bit) != 0 ? 1 : 0);
        row->AddChild(toggle);
    }
    row->AddChild(PageGap(gap));

    auto* mirrorH =
        PageIconButton("Mirror H", FourCC("mirH"), true,
                       "['mirH'] Invert notes horizontally\n\nThis is applied on selected notes, or "
                       "all notes if there is no selection.",
                       fSize, [&page](UIButton*) { page.MirrorSelectionHorizontally(); });
    mirrorH->SetLabel("Mirror H");
    row->AddChild(mirrorH);
    page.fToolButtons.push_back(mirrorH);
    auto* mirrorV = PageIconButton(
        "Mirror V", FourCC("mirV"), true,
        "['mirV'] Invert notes vertically\n\n[m]Click[/m]: diatonic "
        "inversion\n[m]Ctrl-Click[/m]: chromatic inversion\n\nThis is applied on "
        "selected notes, or all notes if there is no selection.",
        fSize, [&page](UIButton*) { page.MirrorSelectionVertically((GetModifiers() & 2) != 0); });
    mirrorV->SetLabel("Mirror V");
    row->AddChild(mirrorV);
    page.fToolButtons.push_back(mirrorV);
    row->AddChild(PageGap(gap));

    using Tool = phrase_note_tools::NoteToolDrag::Tool;
    auto* transpose = new PhraseEditorToolButton(
        page, Tool::Transpose, "Transpose", FourCC("artb"),
        "['artb'] Transpose notes\n\n[m]Drag/mouse-wheel[/m]: diatonic transposition\n[m]Ctrl-Drag/"
        "Ctrl-mouse-wheel[/m]: chromatic transposition",
        fSize);
    auto* velocity = new PhraseEditorToolButton(
        page, Tool::Velocity, "Change velo", FourCC("velo"),
        "['velo'] Change 'note on' velocities.\n\n[m]Ctrl-drag[/m]: set all 'note on' velocities to the same "
        "value\n[m]Double-click[/m]: set all 'note on' velocities to 100 (maximum is 127)\n\nThis is applied "
        "on selected notes, or all notes if there is no selection.",
        fSize);
    auto* length = new PhraseEditorToolButton(
        page, Tool::Length, "Change length", FourCC("wid2"),
        "['wid2'] Change note lengths by 1/32's.\n\n[m]Ctrl-drag[/m]: set all notes to the same "
        "length\n[m]Double-click[/m]: set all notes to maximum length (no overlap)\n\nThis is applied on "
        "selected notes, or all notes if there is no selection.",
        fSize);
    for (UIButton* button : {static_cast<UIButton*>(transpose), static_cast<UIButton*>(velocity),
                             static_cast<UIButton*>(length)})
    {
        row->AddChild(button);
        page.fToolButtons.push_back(button);
    }
    return row;
}

UIElement* PhraseEditorPageBuilder::EditorStack()
{
    PhraseEditorPage& page = fPage;
    EditorOptionValues& options = page.Editor().Options();
    auto* stack = new UIElement(VERTICAL, "PE_stack", 0, 0);
    stack->SetSpacing(0);

    auto* view = new UITimelineView(UITimelineView::kSelectedRange, 0);
    // Weight 0: a vertical group shares its room by preferred heights, so the view takes what the fixed
    // rows leave.
    view->SetSizeLimits(64, 64000, 100, 64000, 0, 0);
    // The stack is what the bar at the foot scrolls: the view moves the roll by the stack's scroll, and the
    // CC lane below follows the moved roll. The first layout fits the phrase, and a resize fits it again
    // until the ruler zooms it.
    view->AddFlags(UI_USE_PARENTS_DATAPOSITION);
    view->zoomOutPending = true;
    view->refitsOnResize = true;
    page.fTimelineView = view;
    // The ruler's band, with the display options at its left.
    auto* band = new UIElement(HORIZONTAL, "PE_rulerband", 0, 0);
    band->SetSpacing(0);
    auto* gear = PageIconButton("", FourCC("gear"), true, "Display options", fSize,
                                [&page](UIButton* button)
                                {
                                    // The layer owns the panel it is given.
                                    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
                                    if (window == nullptr) return;
                                    window->OpenStandardModalLayer(button->GetFrame(), 1,
                                                                   page.PreparePhraseEditorOptionsMenu(),
                                                                   "Display Options", 0, 0, nullptr);
                                });
    gear->SetName("Display options");
    band->AddChild(gear);
    band->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    view->AddChild(KeepPreferredHeight(band));

    EditingFlags2 flags = kPageRollFlags;
    if (options.clickMoves != 0) flags |= EF_CLICK_SETS_MARKER;
    auto* roll = new PhraseEditorElement2(page.Editor().GetHub(), flags, EM_EDIT_NOTES);
    roll->SetName("manualeditor");
    roll->SetSizeLimits(64, 64000, 64, 64000, 0, 0);
    roll->SetRowHeight(options.noteHeight);
    roll->SetTickRange(0, PhraseEditorPage::kNewPhraseLength);
    roll->SetSnap(options.phraseEditorSnap);
    roll->SetGrid(options.phraseEditorGrid != 0 ? options.phraseEditorGrid : options.phraseEditorSnap);
    roll->noteColouring = options.phraseEditorColorNotes;
    roll->SetNoteLabelKind(options.phraseEditorShowParameters);
    roll->SetShowNoteNames(options.phraseEditorShowAllKeyboardNotes);
    ApplyPhraseEditorBackgroundShading(*roll, options.phraseEditorShadeScaleNotes);
    roll->chordShading = options.phraseEditorShadeChordNotes;
    roll->extendPhrases = options.phraseEditorAutoExtend;
    page.fPianoRoll = roll;
    // A MIDI file dropped on the page is taken into the phrase being edited.
    roll->dropsIntoEditedPhrase = 1;
    // Every edit reports slot 9 once: the page refreshes and keeps a step there; a drag's end (slot 8)
    // only refreshes.
    roll->callbacks.clickEdit = [&page] { page.AfterPianoRollEdit(true); };
    roll->callbacks.dragFinished = [&page] { page.AfterPianoRollEdit(false); };
    roll->callbacks.noteSelectionChanged = [&page](PhraseInstance*, int index)
    {
        page.AutoSelectAfterSelectionChange();
        page.SelectionFollowUp(index);
    };
    view->AddChild(roll);
    view->SetPhraseEditor(roll);
    view->ruler->rangeOn = &page.regionOn;
    view->ruler->rangeStart = &page.regionStart;
    view->ruler->rangeEnd = &page.regionEnd;
    view->ruler->snapGrid = &options.phraseEditorSnap;
    stack->AddChild(view);

    auto* bar = new ResizeBar(0);
    stack->AddChild(bar);

    auto* cc = new UIMIDICCEditor(true);
    cc->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    cc->SetParent(roll);
    // At first 100 pixels high, and at least four lines of text: at a large UI font its menu, broken into
    // further lines in a narrow page, leaves the curve room below it.
    const float firstHeight = std::max(100.0f, 4 * PFontManager::Get()->GetLineHeight());
    const float height = page.ccLaneHeight > 0 ? page.ccLaneHeight : firstHeight;
    cc->SetSizeLimits(64, 64000, height, height, 1, 0.5f);
    cc->onChange = [&page](uint8_t controller, bool)
    {
        page.CommitWorkingNotes();
        if (controller == 129 && page.PianoRoll() != nullptr) page.PianoRoll()->Invalidate();
    };
    // Its Paint button starts with the paint tool the editor's preference names.
    cc->defaultPaintTool = [&page]
    { return static_cast<CurveTool>(page.Editor().Preferences().default_paint_tool); };
    page.fCCEditor = cc;
    stack->AddChild(cc);

    // The stack scrolls under a bar at its foot; the strip left of the bar, under the keyboard column,
    // holds the CC toggle, centred there when the strip is the wider.
    auto* group = new UIScrollGroup(0, "PE_scrollgroup", 2, 0, stack);
    group->SetSizeLimits(64, 64000, 64, 64000, 0, 0);
    // As thick as the toggle: the strip beside the bar is as high as the bar.
    UIScrollbar* footBar = group->GetScrollbar(false);
    footBar->thickness = static_cast<float>(fSize);
    page.fCCToggle = PageIconButton(
        "CC", FourCC("rise"), false, "Show/hide MIDI CC editing", fSize,
        [&page](UIButton*)
        { page.ShowPhraseEditorCCLane(page.Editor().Preferences().pe_is_midi_cc_editing_shown == 0); });
    page.fCCToggle->SetState(page.Editor().Preferences().pe_is_midi_cc_editing_shown != 0 ? 1 : 0);
    page.fCCToggle->CalculateLimits();
    const float button = page.fCCToggle->PreferredWidth();
    page.fCCToggle->SetSizeLimits(button, button, 1, 64000, -2, 0.5f);
    const float strip = std::max(button + 6, view->GetLeftMarginWidth());
    // The group sets its extras 2 pixels apart: a gap as the first one centres the toggle in the strip.
    const float gap = std::max(1.0f, std::floor((strip - button) / 2) - 2);
    auto* lead = new UIElement(0u, 0);
    lead->SetName("PE_corner");
    lead->SetSizeLimits(gap, gap, 1, 64000, -2, 0.5f);
    group->SetExtraElements(lead, page.fCCToggle, nullptr);
    group->extraWidth = strip;
    return group;
}

UIElement* PhraseEditorPageBuilder::NamingRow()
{
    PhraseEditorPage& page = fPage;
    EditorOptionValues& options = page.Editor().Options();
    UIFlowRow* row = PageRow("namingrow");
    page.fApplyButton = new UIButton("Apply changes",
                                     [&page](UIButton*)
                                     {
                                         PMessage apply(FourCC("PEap"));
                                         page.Editor().DispatchWindowMessage(&apply);
                                     });
    page.fApplyButton->SetHelpText("Apply changes to phrase in library\n(when applicable)");
    page.fApplyButton->SetEnabled(false);
    row->AddChild(page.fApplyButton);
    page.fAddButton = new UIButton("Add to composition", [&page](UIButton*) { page.AddToComposition(); });
    page.fAddButton->SetHelpText(
        "The edited phrase is added to the composition\nat the playback position in the "
        "selected track,\nor in the first track if there is no selection.");
    row->AddChild(page.fAddButton);
    page.fClipboardButton = new UIButton("Add to clipboard", [&page](UIButton*) { page.AddToClipboard(); });
    page.fClipboardButton->SetHelpText(
        "The edited phrase is placed in the clipboard.\nUse Ctrl-V to insert it "
        "to the last accessed track,\nor Ctrl-T to insert it in the selected "
        "track.");
    row->AddChild(page.fClipboardButton);
    page.fSaveButton = new UIButton("Save as", [&page](UIButton*) { page.SaveAs(); });
    page.fSaveButton->SetHelpText("Save edited phrase to the library");
    row->AddChild(page.fSaveButton);
    row->AddChild(PageGap(12));

    // The name and group fields are as wide as 210 and 180 pixels are at the default font size, and grow at
    // most to what 300 pixels are there: at a large UI font their captions and texts keep their room.
    const float widest = PFontManager::ScaleSize(25.0f);
    page.fNameField = new UITextControl(PFontManager::ScaleSize(17.5f), "Name:", -1, 0);
    page.fNameField->SetSizeLimits(10, widest, 10, 64000, -2, 0.5f);
    page.fNameField->SetText("", "Name");
    page.fNameField->SetHelpText(
        "The phrase name should be unique.\nThe following tokens can be used:\n• "
        "{date}: YYYY-MM-DD\n• {datetime}: YYYY-MM-DD HH:MM\n• {time}: HH:MM\n• "
        "{title}: composition title\n• {composer}: composer name\n• {length}: phrase "
        "length");
    row->AddChild(page.fNameField);
    // In a page narrower than the field at its width (a large UI font), alone on its line it gives up some
    // of it; its two toggles stay beside it while they fit there.
    page.fNameField->AddLayoutRule(UI_SET_MINW, PFontManager::ScaleSize(10.0f));
    row->ShrinkOnlyAlone(page.fNameField);
    row->KeepWithNext(page.fNameField);
    const auto toggle = [this](const char* label, uint32_t icon, const char* help, int32_t* bound)
    {
        auto* button =
            PageIconButton(label, icon, false, help, fSize,
                           [bound](UIButton* pressed) { *bound = pressed->GetState() != 0 ? 1 : 0; });
        button->SetState(*bound != 0 ? 1 : 0);
        return button;
    };
    UIButton* persist =
        toggle("Persist Name", FourCC("lock"),
               "[b]Persist Name[/b]\nThe name field will not be changed when you start editing "
               "a new phrase.\nNormally the edited phrase name is placed there.",
               &options.phraseEditorPersist);
    row->AddChild(persist);
    row->KeepWithNext(persist);
    row->AddChild(
        toggle("Auto Increment", FourCC("  +1"),
               "[b]Auto Increment[/b]\nIf the name contains a number, it will be incremented\nafter "
               "each 'Save' operation.",
               &options.phraseEditorAutoIncrement));
    row->AddChild(PageGap(12));
    page.fGroupField = new UITextControl(PFontManager::ScaleSize(15.0f), "Group:", -1, 0);
    page.fGroupField->SetSizeLimits(10, widest, 10, 64000, -2, 0.5f);
    page.fGroupField->SetText("", "Group");
    page.fGroupField->SetHelpText(
        "Select group in the library (optional).\nUse the '/' character to subgroup.\nThe following tokens "
        "can "
        "be used:\n• {date}: YYYY-MM-DD\n• {datetime}: YYYY-MM-DD HH:MM\n• {time}: HH:MM\n• {title}: "
        "composition title\n• {composer}: composer name\n• {length}: phrase length");
    page.fGroupField->SetupRecentItems("pe_recentgroups", &page, nullptr);
    row->AddChild(page.fGroupField);
    page.fGroupField->AddLayoutRule(UI_SET_MINW, PFontManager::ScaleSize(10.0f));
    row->ShrinkOnlyAlone(page.fGroupField);
    return row;
}
