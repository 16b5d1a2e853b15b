#include "editor/EditorCommandTable.h"
#include "editor/EditorLiveTrigger.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/ToolbarIcons.h"
#include "editor/inspectors/UICompositionInspector.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/inspectors/UIStructureBarSource.h"
#include "editor/songview/BrowsersToolbarButton.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "editor/songview/SongViewNoteInspector.h"
#include "editor/timeline/TimelineSettings.h"
#include "editor/timeline/UITimecodeView2.h"
#include "editor/timeline/UITimelineInspector.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kWindowBackground = 0xF00000;
// Between the lines of a row that a narrow window breaks.
constexpr float kWrappedLineGap = 4;
// The toolbar buttons' theme entries ("File menu button color", "Track button color", "Mode button color").
constexpr uint32_t kFileMenuColour = 0x590000;
constexpr uint32_t kTrackMenuColour = 0x5A0000;
constexpr uint32_t kModeColour = 0x5B0000;
constexpr uint32_t kPressedIconToken = 0xA10000;
constexpr uint32_t kHoverToken = 0xA30000;
// Red whatever the theme: the button shows only while the Idea Tool's settings wait to be applied.
constexpr uint32_t kGenerateColour = 0xFFFF6060;

constexpr const char* kFileMenuHelp =
    "[b]File import/export menu[/b]\n\nDrag the large [i]Drag[/i] button to drag the whole composition as "
    "MIDI.\nCtrl-click it, then Ctrl-drag it, to drag the composition as audio.\nDrag the buttons next to a "
    "track's title to drag that track.\nCtrl+Alt+Shift-drag a phrase to drag the phrase.";
constexpr const char* kModeHelp =
    "[b]Editing mode / composition view[/b]\n\n[b]Phrase editing[/b]: arrange, copy and change phrases.\n"
    "[b]DAW view[/b]: the tracks as lanes of notes, as in a recording program.\n[b]LIVE playback mode[/b]: "
    "play scenes and chords live.\n[b]Song view[/b]: the composition part by part and line by line.\n"
    "[b]Note editing[/b]: change single notes in the lanes.\n[b]Idea tool[/b]: generate tracks from "
    "settings.\n[b]Phrase envelope editing[/b]: draw the phrases' controller envelopes.";

UIElement* Spacer(const char* name, float width, float height)
{
    return new UIElement(PRect{0, 0, width, height}, name, 0, width, width, height, height, -2, 0);
}

// The page's root: once its children stand where the layout put them, the toolbar's controls are lined up
// with the lanes (the song view learns its place only then).
class CompositionPageRoot : public UIElement
{
public:
    explicit CompositionPageRoot(SongEditorContext* context)
        : UIElement(HORIZONTAL, "Composition", 0, 0), fContext(context)
    {
    }
    bool LayoutChildren(float width, float height) override
    {
        fContext->FitDockedBrowsers(width - (fMargins[0] + fMargins[2]));
        const bool again = UIElement::LayoutChildren(width, height);
        fContext->AlignToolbarSpacer();
        return again;
    }

private:
    SongEditorContext* fContext;
};

UIElement* Group(int32_t kind, const char* name, float spacing)
{
    auto* group = new UIElement(kind, name, 0, 0);
    group->SetSpacing(spacing);
    return group;
}

} // namespace

UIElement* SongEditorContext::CreatePanel()
{
    if (fPanelRoot != nullptr) return fPanelRoot;
    UIElement* root = new CompositionPageRoot(this);
    root->SetSpacing(0);
    root->SetSizeLimits(100, 64000, 100, 64000, 1, 1);
    UIElement* column = Group(VERTICAL, "songeditor column", 0);
    // Held at the page's top: a column placed at the bottom would push the header out at the top.
    column->SetSizeLimits(100, 64000, 100, 64000, 1, 0);
    column->SetContext(this);

    auto* header = new UIBackground(kWindowBackground, UIBackground::kFlat);
    header->SetName("songeditor header");
    header->SetGroupKind(VERTICAL);
    header->SetSpacing(1);

    // The transport inspector's bar, then the two position read-outs. In a window too narrow for the whole
    // row the structure bar gives up width first; then the row breaks into a second line, the structure
    // bar (or the buttons at its end) going below: every control stays where it can be clicked.
    auto* transport = new UIFlowRow("transport row", 0, kWrappedLineGap);
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    auto* inspector =
        bus != nullptr ? dynamic_cast<UITransportInspector*>(bus->FindChild("Transport")) : nullptr;
    if (inspector != nullptr)
    {
        fTransportBar = inspector->CreateTransportView();
        transport->AddChildren(fTransportBar, Spacer("spacer", kTransportGap, 1));
        // Its buttons break into lines only on a line of their own (a page narrower than the bar at a large
        // UI font), never to share one with the read-outs.
        transport->KeepWhole(fTransportBar);
    }
    // The metronome's switch follows the transport bar; "show_metronome_button" hides it.
    if (auto* metronome =
            bus != nullptr ? dynamic_cast<UIMetronomeInspector*>(bus->FindChild("Metronome")) : nullptr)
    {
        UIElement* view = metronome->CreateMetronomeView();
        // The switch's square is wider than its icon: the gap after it is the transport bar's less what the
        // square adds beside the icon, so that the read-outs stand where that gap after the icon put them.
        const auto beside =
            static_cast<float>(UIMetronomeInspector::ButtonSize() - UIMetronomeInspector::ButtonIconSize());
        transport->AddChildren(view, Spacer("spacer", std::max(0.0f, kTransportGap - beside), 1));
        if (fEditor != nullptr && fEditor->Preferences().show_metronome_button == 0)
            metronome->metronomeButton->Hide();
    }
    UIElement* readouts = Group(VERTICAL, "timecode views", 0);
    const TimelineSettings& timeline = Timeline();
    const float lineHeight = PFontManager::Get()->GetLineHeight();
    const float primarySize = fEditor != nullptr ? fEditor->Preferences().primary_time_size : 2.0f;
    const float secondarySize = fEditor != nullptr ? fEditor->Preferences().secondary_time_size : 1.0f;
    fPrimaryTimecode =
        new UITimecodeView2(static_cast<int>(std::floor(lineHeight * primarySize)), true, false);
    fSecondaryTimecode =
        new UITimecodeView2(static_cast<int>(std::floor(lineHeight * secondarySize)), true, false);
    fPrimaryTimecode->SetName("primary timecode");
    fSecondaryTimecode->SetName("secondary timecode");
    if (fEditor != nullptr)
    {
        fPrimaryTimecode->SetColor(static_cast<uint32_t>(fEditor->Preferences().primary_time_color));
        fSecondaryTimecode->SetColor(static_cast<uint32_t>(fEditor->Preferences().secondary_time_color));
    }
    for (UITimecodeView2* view : {fPrimaryTimecode, fSecondaryTimecode})
    {
        view->SetSong(fSong);
        view->SetTime(0, view == fPrimaryTimecode ? timeline.primaryFormat : timeline.secondaryFormat, true,
                      false);
        // A stepped or typed position moves the play cursor there.
        view->optionsBuilder = [this] { return PrepareTimecodeOptions(TimecodeOptions()); };
        view->onChange = [this](UITimecodeView2* changed)
        {
            if (fSongView == nullptr) return;
            fSongView->SetTimelinePosition(changed->GetPosition(), false, false);
            RefreshTimecodeViews();
            if (fSongView->Window() != nullptr) fSongView->Invalidate();
        };
    }
    readouts->AddChildren(fPrimaryTimecode, fSecondaryTimecode);
    // "Bar Position" shows the primary view alone.
    fSecondaryTimecode->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    if (timeline.timecodeDisplay == TimelineSettings::kBarPositionOnly) fSecondaryTimecode->Hide();
    UIElement* flexible = new UIElement(PRect{0, 0, 1, 1}, "flexible spacer", 0, 1, 64000, 1, 1, 1, 0);
    transport->AddChildren(Spacer("spacer", 2, 1), readouts, Spacer("spacer", 2, 1));
    // The transport bar, the metronome and the read-outs each keep the gaps around them.
    for (int i = 0; i + 1 < transport->CountChildren(); ++i)
    {
        auto spacer = [](const UIElement* e)
        { return e->GetName() != nullptr && std::strcmp(e->GetName(), "spacer") == 0; };
        if (!spacer(transport->ChildAt(i)) && spacer(transport->ChildAt(i + 1)))
            transport->KeepWithNext(transport->ChildAt(i));
    }
    transport->KeepWithNext(transport->ChildAt(transport->CountChildren() - 3));
    // The structure inspector's bar: the breadcrumb of the inspected part or line and its scale, tempo and
    // signature, beside the position it belongs to.
    if (auto* structure =
            bus != nullptr ? dynamic_cast<UIStructureBarSource*>(bus->FindChild("Structure")) : nullptr)
        if (UIElement* bar = structure->CreateStructureBar())
        {
            transport->AddChild(bar);
            transport->GiveUpWidthFirst(bar);
        }
    // Undo and Redo close the row, a base font size apart from Drag; the scene bar keeps the same gap from
    // the structure bar.
    const float fontGap = PFontManager::ScaleSize(1);
    auto fontSpacer = [fontGap] {
        return new UIElement(PRect{0, 0, fontGap, 1}, "spacer", 0, fontGap, fontGap, 1, 1, 0, 0);
    };
    UIElement* sceneGap = fontSpacer();
    transport->AddChild(sceneGap);
    // The live scenes: shown while the song view is in LIVE mode.
    if (fEditor != nullptr)
    {
        // Hidden once it is in the row: a child takes its parent's visibility when it is added.
        UIElement* scenes = fEditor->CreateSceneBar();
        transport->AddChild(scenes);
        transport->KeepWithNext(sceneGap);
        // All of them on a line, or on a line of their own, where they break only if they must.
        transport->KeepWhole(scenes);
        scenes->Hide();
    }
    // Drag, Undo and Redo at the right end of the line they stand on: the flexible spacer before them takes
    // what the line leaves over.
    const int rightEnd = transport->CountChildren();
    transport->AddChild(flexible);
    transport->AddChild(CreateDragButton());
    // The editor greys and labels Undo and Redo.
    fUndoButton = CreateHistoryButton(false);
    fRedoButton = CreateHistoryButton(true);
    transport->AddChildren(fontSpacer(), fUndoButton, fRedoButton);
    for (int i = rightEnd; i + 1 < transport->CountChildren(); ++i)
        transport->KeepWithNext(transport->ChildAt(i));
    // Neither row widens the page: a name in the structure bar wider than the window by itself (a part
    // named with a whole paragraph) is cut rather than making the window's smallest width follow it.
    transport->AddLayoutRule(UI_SET_MINW, 1);
    if (fEditor != nullptr)
    {
        fEditor->SetUndoRedoButtons(fUndoButton, fRedoButton);
        fEditor->UpdateUndoRedoButtons();
    }

    // The menu buttons, then the editing options lined up with the lanes. Where the window is narrower than
    // the row, the gap before the options closes first; then the options break into further lines.
    auto* toolbar = new UIFlowRow("toolbar", 0, kWrappedLineGap);
    toolbar->AddLayoutRule(UI_SET_MINW, 1);
    // The composition inspector's actions list, in a pop-up at the button.
    auto fileMenu = [this](UIButton* button)
    {
        Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
        auto* composition =
            bus != nullptr ? dynamic_cast<UICompositionInspector*>(bus->FindChild("Composition")) : nullptr;
        auto* window = dynamic_cast<UIWindowBase*>(button->Window());
        if (composition == nullptr || window == nullptr) return;
        file_menu_layer = window->OpenStandardModalLayer(
            button->GetFrame(), 1, composition->CreateCompositionActionsView(), nullptr, 0, 0, nullptr);
        window->SetLayerOpener(file_menu_layer, button);
    };
    toolbar->AddChild(CreateToolbarIconButton("Tracks", FourCC("file"), kFileMenuHelp, kFileMenuColour, 0.9f,
                                              true, fileMenu));
    // The commands on the whole track list, in a pop-up at the button.
    auto trackMenu = [this](UIButton* button)
    {
        auto* window = dynamic_cast<UIWindowBase*>(button->Window());
        if (window == nullptr) return;
        const layer_id layer = window->OpenStandardModalLayer(button->GetFrame(), 1, CreateGlobalTrackMenu(),
                                                              nullptr, 0, 0, nullptr);
        window->SetLayerOpener(layer, button);
    };
    toolbar->AddChild(
        CreateToolbarIconButton("Track menu", FourCC("trac"),
                                "[b]Track menu[/b]\n\nSee track-specific options and actions in "
                                "the track inspector.\nRight-click on a track to open the track "
                                "inspector.",
                                kTrackMenuColour, 0.9f, true, trackMenu));
    fModeButton =
        CreateToolbarIconButton(live_trigger::kModeButtonName, FourCC("phra"), kModeHelp, kModeColour, 0.9f,
                                true, [this](UIButton* button) { ModeButtonClicked(button); });
    toolbar->AddChild(fModeButton);
    // The mode's own icon at the size a mode switch gives it, so that the first switch does not resize it.
    UpdateModeButtonIcon(fSongView != nullptr ? fSongView->editing_mode.load() : 0);
    toolbar->AddChild(CreateAIButton());
    const int32_t delta = fEditor != nullptr ? fEditor->Preferences().font_size_delta : 0;
    const float spacerWidth = ToolbarSpacerWidth(delta);
    fToolbarSpacer = Spacer("toolbar spacer", spacerWidth, 10);
    toolbar->AddChild(fToolbarSpacer);
    toolbar->GiveUpWidthFirst(fToolbarSpacer);
    UIButton* generate = CreateToolbarIconButton(
        "Generate", FourCC("flsh"), "Regenerate tracks with the current Idea Tool settings.", kGenerateColour,
        0.8f, true, [this](UIButton*) { SendMessage(FourCC("Gen!"), false, 0); });
    toolbar->AddChild(generate);
    // Its own lines in a window narrower still (a host may make the plug-in's 660 pixels wide, the docked
    // browsers take half of a small window), each label on the line of its control.
    auto* options = new UIFlowRow("editing options", 0, kWrappedLineGap);
    toolbar->AddChild(options);
    // Whole beside the menu buttons, or on a line below them.
    toolbar->KeepWhole(options);
    AddEditingOptions(options);
    for (int i = 0; i + 1 < options->CountChildren(); ++i)
    {
        const UIElement* child = options->ChildAt(i);
        const char* next = options->ChildAt(i + 1)->GetName();
        // A label with the control it names, a control with the gap after it.
        if (!child->IsEnabled() || (next != nullptr && std::strcmp(next, "spacer") == 0))
            options->KeepWithNext(child);
    }

    header->AddChildren(Spacer("spacer", 1, 5), Spacer("spacer", 1, 10), transport, Spacer("spacer", 1, 20),
                        toolbar);

    fSongView = new SongView(fEditor, fHost);
    fSongView->chord_context = this;
    fSongView->keptHost = fOwnedHost;
    fSongView->SetContext(this);
    fSongView->SetSizeLimits(10, 64000, 200, 64000, 1, 1);
    fSongView->position_display = fPrimaryTimecode;
    fSongView->position_display2 = fSecondaryTimecode;
    fSongView->editing_mode = 0;
    fSongView->idea_tool_bar = toolbar;
    fSongView->idea_tool_group = options;
    fSongView->generate_button = generate;
    fSongView->phrase_transpose_label = fTransposeLabel;
    fSongView->phrase_transpose_selector = fTransposeControl;
    // Hidden in DAW view, where the options close up behind them.
    for (UIElement* control : {fSongView->phrase_transpose_label, fSongView->phrase_transpose_selector})
        if (control != nullptr) control->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    fSongView->InstallTrackMeterRedraw();
    ApplyDAWOptions();
    AttachSongViewNoteInspector(fSongView, this, fEditor);
    auto* scroll = new UIScrollGroup(0, "mainscrollg", 2, 2, fSongView);
    fSongView->scroll_group = scroll;
    AddScrollCornerButtons(scroll);
    InstallScrollZoomHooks(scroll);

    column->AddChildren(header, scroll);
    // The window keeps the header and the lanes' least height in view; a screen too short for them (a narrow
    // window's header takes several lines) scrolls them upright rather than cutting the lanes off.
    auto* page =
        new UIScrollGroup(UISG_FILL_OR_SCROLL | UISG_CONTENT_MINIMUM, "songeditor scroller", 0, 0, column);
    page->SetSizeLimits(-1, -1, -1, -1, 1, 0);
    root->AddChild(page);
    fPageScroller = page;
    fHeaderRows = {transport, toolbar};
    AddDockedBrowsers(root);
    // Hidden once in the tree: adding takes over the parent's hide count. The Idea Tool shows it.
    generate->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    generate->Hide();
    fPanelRoot = root;

    fSongView->SetActiveViewFragment(fActiveView);
    fSongView->SetSong(fSong);
    TakeHeldViewState();
    RefreshTimecodeViews();
    return root;
}

UIButton* SongEditorContext::CreateToolbarIconButton(const char* label, uint32_t icon, const char* help,
                                                     uint32_t themeEntry, float scale, bool momentary,
                                                     std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    const int size = ToolbarButtonSize();
    const uint32_t colour = ToolbarIconColour(fEditor, themeEntry);
    // The pressed icon keeps an own colour (Generate's red); a theme entry presses to the common one.
    const uint32_t pressed = color_token::IsLiteral(themeEntry) ? themeEntry : kPressedIconToken;
    button->SetupAsIconButton(icon, icon, momentary, help, size, scale, colour, pressed);
    button->SetRounded(kHoverToken, size / 2, false);
    button->SetName(label);
    return button;
}

void SongEditorContext::AlignToolbarSpacer()
{
    if (fToolbarSpacer == nullptr || fSongView == nullptr) return;
    // Past the header column: the Idea Tool's column, when shown, stands between the headers and the lanes,
    // and its bar's controls stay beside the headers.
    const float lanes = fSongView->GetFrame().left + static_cast<float>(fSongView->header_width) + 6;
    const float left = fToolbarSpacer->GetFrame().left;
    UIElement* parent = fToolbarSpacer->Parent();
    const float spacing = parent != nullptr ? parent->Spacing() : 0;
    const float width = left < lanes ? std::max(0.0f, lanes - left - spacing) : 0.0f;
    // Only a change lays the toolbar out again: the view asks at each of its layouts.
    if (fToolbarSpacer->HardMinWidth() == 0 && fToolbarSpacer->MaxWidth() == width) return;
    // The width the options ask for; a window too narrow for it takes it back first (the toolbar's rule).
    fToolbarSpacer->ClearLayoutRules();
    fToolbarSpacer->SetSizeLimits(0, width, 10, 10, 0, 0);
    fToolbarSpacer->AddLayoutRule(UI_SET_PREFW, width);
    fToolbarSpacer->ApplyLimitsAndRules();
    if (parent == nullptr) return;
    // Inside a layout pass the row is laid out at once; otherwise (a header drag) the window lays it out
    // before its next frame.
    UIElementWindow* window = parent->Window();
    if (window == nullptr || window->IsRelayoutPending())
        parent->RecalculateLayout(parent->GetFrame().Width(), parent->GetFrame().Height());
    else
        window->RequestLayout(parent, 0, 0);
    if (window != nullptr) parent->Invalidate();
}

void SongEditorContext::AddScrollCornerButtons(UIScrollGroup* scroll)
{
    // Square, as thick as the horizontal bar.
    UIScrollbar* bar = scroll->GetScrollbar(false);
    const float thickness = bar != nullptr ? bar->GetThickness() : 0;
    const int size = thickness >= 1 ? static_cast<int>(thickness) : 16;
    auto cornerButton =
        [size](const char* label, uint32_t icon, const char* help, std::function<void(UIButton*)> click)
    {
        auto* button = new UIButton(label, std::move(click));
        button->SetupAsIconButton(icon, icon, true, help, size, 1.0f, 0, 0);
        return button;
    };
    UIButton* information = cornerButton("['info']:", FourCC("info"), "Show help", {});
    information->SetEnabled(false);
    UIButton* editingHelp = cornerButton("Help", FourCC("mous"), "Show help for editing",
                                         [this](UIButton*)
                                         {
                                             PMessage keys(FourCC("Keys"));
                                             MessageReceived(&keys);
                                         });
    UIButton* shortcutsHelp = cornerButton("Help", FourCC("keyb"), "Show keyboard shortcuts",
                                           [this](UIButton*)
                                           {
                                               PMessage keyboard(FourCC("Keyb"));
                                               MessageReceived(&keyboard);
                                           });
    for (UIButton* button : {information, editingHelp, shortcutsHelp})
        button->SetSizeLimits(size, size, size, size, 0, 0);
    scroll->SetExtraElements(information, editingHelp, shortcutsHelp);
    // The strip under the headers has the page's background.
    scroll->cornerColor = 0xF00000;
    fSongView->help_keys_button = editingHelp;
    fSongView->help_keyboard_button = shortcutsHelp;
}

TimelineSettings& SongEditorContext::Timeline()
{
    if (fEditor != nullptr)
        if (UITimelineInspector* inspector = FindTimelineInspector(*fEditor)) return inspector->settings;
    return fTimeline;
}

TimecodeOptionsTarget SongEditorContext::TimecodeOptions()
{
    TimecodeOptionsTarget target;
    target.primary = fPrimaryTimecode;
    target.secondary = fSecondaryTimecode;
    target.settings = &Timeline();
    if (fEditor != nullptr)
    {
        EditorPreferences& preferences = fEditor->Preferences();
        target.primarySize = &preferences.primary_time_size;
        target.secondarySize = &preferences.secondary_time_size;
        target.primaryColour = &preferences.primary_time_color;
        target.secondaryColour = &preferences.secondary_time_color;
    }
    target.lineHeight = PFontManager::Get()->GetLineHeight();
    target.formatApplied = [this] { TimeFormatsChanged(); };
    return target;
}

void SongEditorContext::TimeFormatsChanged()
{
    RefreshTimecodeViews();
    if (fSongView == nullptr) return;
    if (fEditor != nullptr && fEditor->GetBusContext() != nullptr)
        fEditor->GetBusContext()->Broadcast("TimelinePositionChanged", nullptr, nullptr,
                                            static_cast<uint32_t>(fSongView->timeline_position.load()),
                                            nullptr, true);
    if (fSongView->Window() != nullptr) fSongView->Invalidate();
}

void RegisterSongEditorPanel(TESKEditor& editor, SongViewHost* host)
{
    RegisterTransportInspector(editor);
    RegisterMetronomeInspectors(editor);
    RegisterCompositionInspector(editor);
    RegisterTimelineInspector(editor);
    // The Chord Selector on a chord cell, below it: "dph" names the cell ("foundsi" is not used).
    editor.MutableCommandTable().Add(
        FourCC("ChdP"),
        [](TESKEditor& owner, PMessage& message)
        {
            Context* bus = owner.GetBusContext();
            auto* context =
                bus != nullptr ? dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")) : nullptr;
            SongView* view = context != nullptr ? context->GetSongView() : nullptr;
            if (view == nullptr) return;
            // Only a cell of the current layout is followed: a message may outlive the cell it named.
            view->fChordTools.OpenChordSelectorAt(view->fChordTools.FindChordCell(message.GetPointer("dph")));
        });
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    registry.Fill(
        "songeditor",
        [host](TESKEditor& owner, PanelBuildOutput&)
        {
            if (owner.GetBusContext() == nullptr) return false;
            auto* context = new SongEditorContext(&owner, owner.GetBusContext(), host);
            context->SetSong(owner.GetSong());
            return true;
        },
        false);
    registry.Fill(
        "Composition",
        [](TESKEditor& owner, PanelBuildOutput& output)
        {
            Context* bus = owner.GetBusContext();
            auto* context =
                bus != nullptr ? dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")) : nullptr;
            if (context == nullptr) return false;
            output.page = context->CreatePanel();
            // The main tabs exist before their first page: the toolbar's Browsers button goes beside them.
            if (output.page != nullptr) PlaceBrowsersButton(owner, *context);
            return output.page != nullptr;
        },
        false);
}
