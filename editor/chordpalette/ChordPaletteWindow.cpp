#include "editor/EditorAIState.h"
#include "editor/MasterTrackContextName.h"
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordAdder.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordGroup.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/TimelineSettings.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int32_t kKeyW = 87;
constexpr int32_t kCtrlBit = 0x2;
// Selectable, exclusive, previewed, with the context menu's delete, the length, multiple selection and help,
// and the name entry: a double click renames the chord when the chord buttons' option allows it.
constexpr ChordButtonFlag kProgressionButtonFlags = 0x1330C7 | CB_NAME_ENTRY;

struct palette_tab
{
    const char* label;
    int32_t tag;
};

constexpr std::array<palette_tab, 3> kTargetTabs = {{
    {"For Master Track", kTargetMasterTrack},
    {"For Chord Progression", kTargetProgression},
    {"For Preview", kTargetPreview},
}};

constexpr std::array<palette_tab, 7> kViewTabs = {{
    {"Chord List", palette_view::kChordList},
    {"Scale Degrees", palette_view::kScaleDegrees},
    {"Parallels", palette_view::kParallels},
    {"Palette", palette_view::kPalette},
    {"Builder", palette_view::kBuilder},
    {"Tonnetz", palette_view::kTonnetz},
    {"Circle Of Fifths", palette_view::kCircleOfFifths},
}};

template <size_t N> int IndexOfTag(const std::array<palette_tab, N>& tabs, int32_t tag)
{
    for (size_t i = 0; i < N; ++i)
        if (tabs[i].tag == tag) return static_cast<int>(i);
    return -1;
}

UIElement* Spacer(float width)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
}

UIButton* TextButton(const char* label, const char* help, std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    if (help != nullptr) button->SetupAsSmallTextButton(help);
    return button;
}

bool palette_quit_handler(void* data, PMessage*)
{
    // The window is only ever hidden by the user; the palette deletes it.
    static_cast<ChordPaletteContext*>(data)->CloseWindow();
    return false;
}

bool palette_key_handler(void* data, PMessage* message)
{
    auto* palette = static_cast<ChordPaletteContext*>(data);
    const int32_t key = message->GetInt32("key");
    const int32_t modifiers = message->GetInt32("modifiers");
    if (key == kKeyW && (modifiers & kCtrlBit) != 0)
    {
        palette->CloseWindow();
        return true;
    }
    TESKEditor* editor = palette->Editor();
    if (editor != nullptr && editor->GetSong() != nullptr)
        editor->HandleKeyDown(key, modifiers, message->GetInt32("char"));
    return true;
}
} // namespace

bool ChordPaletteContext::EnsureWindow()
{
    if (fWindow != nullptr) return true;
    const PRect frame(lastWindowPosition.x, lastWindowPosition.y, lastWindowPosition.x + 16,
                      lastWindowPosition.y + 16);
    fWindow = new UIKitWindow(platform, frame, "chordpalette", "Chord Selector", 4,
                              window_behaviour::kDeferShow | window_behaviour::kLimitToScreen);
    fWindow->AddHandler(FourCC("_QRQ"), &palette_quit_handler, this);
    fWindow->AddHandler(FourCC("_KYD"), &palette_key_handler, this);
    if (fEditor != nullptr)
    {
        fWindow->SetHelpTextMode(fEditor->Options().enableHelp != 0 ? 2 : 0);
        fWindow->SetAlwaysOnTop(fEditor->Preferences().chord_palette_always_on_top != 0);
    }
    targetFragment = nullptr;
    BuildWindowContent();
    if (runLooper) fWindow->Run();
    return true;
}

bool ChordPaletteContext::IsWindowVisible()
{
    return fWindow != nullptr && !fWindow->IsHidden();
}

void ChordPaletteContext::SizeWindowForView()
{
    // The stored size of the view, else the content's.
    const PRect stored = StoredSize(viewMode);
    if (stored.right >= stored.left && stored.bottom >= stored.top)
    {
        // A size kept from a larger screen is cut to this one's work area (the window's frame counted).
        const PRect room = fWindow->ClientWorkArea();
        fWindow->ResizeTo(room.Width() > 0 ? std::min(stored.Width(), room.Width()) : stored.Width(),
                          room.Height() > 0 ? std::min(stored.Height(), room.Height()) : stored.Height(),
                          true);
    }
    else
        fWindow->RecalculateLayout2(false);
    fLastSizedMode = viewMode;
    KeepWindowOnScreen();
}

float ChordPaletteContext::WindowRoom(float above) const
{
    const PRect room = fWindow->ClientWorkArea();
    const float workHeight = room.Height();
    if (!(workHeight > 0)) return workHeight;
    // A shown window keeps its place: a page change that moved it would move its tab rows away from under
    // the pointer that chose the page. Only when a page would get too little room below its top does the
    // window take the whole height of the work area (moving up).
    constexpr float kLeastPageRoom = 200;
    const PRect screen = fWindow->GetScreenFrame();
    if (fWindow->IsHidden() || !screen.IsValid()) return workHeight;
    const float below = room.bottom - std::clamp(screen.top, room.top, room.bottom);
    return below - above >= kLeastPageRoom ? below : workHeight;
}

void ChordPaletteContext::FitPageToScreen()
{
    if (fWindow == nullptr || fWindowRoot == nullptr || fPageRoot == nullptr) return;
    fWindowRoot->CalculateGroupLimits();
    const float whole = std::max(fWindowRoot->PreferredHeight(), fWindowRoot->MinHeight());
    fPageRoot->CalculateGroupLimits();
    const float pageWidth = std::max(fPageRoot->PreferredWidth(), fPageRoot->MinWidth());
    const float pageHeight = std::max(fPageRoot->PreferredHeight(), fPageRoot->MinHeight());
    const float workHeight = WindowRoom(whole - pageHeight);
    if (!(workHeight > 0) || whole <= workHeight) return;
    // What the rows above the page leave of the room.
    const float room = std::max(workHeight - (whole - pageHeight), 40.0f);
    fWindowRoot->DetachChild(fPageRoot);
    fPageScroller =
        new UIScrollGroup(UISG_CONTENT_MODE | UISG_CONTENT_WIDTH_FOLLOWS, "pagescroller", 0, 2, fPageRoot);
    const float bar = fPageScroller->GetScrollbar(true)->GetThickness();
    fPageScroller->SetLimits(pageWidth + bar, 64000, std::min(room, pageHeight), room);
    fWindowRoot->AddChild(fPageScroller);
}

void ChordPaletteContext::RefitPageScroller()
{
    if (fWindow == nullptr || fWindowRoot == nullptr || fPageRoot == nullptr || fPageScroller == nullptr)
        return;
    fWindowRoot->CalculateGroupLimits();
    const float whole = std::max(fWindowRoot->PreferredHeight(), fWindowRoot->MinHeight());
    const float scrolled = std::max(fPageScroller->PreferredHeight(), fPageScroller->MinHeight());
    fPageRoot->CalculateGroupLimits();
    const float pageWidth = std::max(fPageRoot->PreferredWidth(), fPageRoot->MinWidth());
    const float pageHeight = std::max(fPageRoot->PreferredHeight(), fPageRoot->MinHeight());
    const float above = whole - scrolled;
    const float workHeight = WindowRoom(above);
    if (!(workHeight > 0)) return;
    const float room = std::max(workHeight - above, 40.0f);
    const float bar = fPageScroller->GetScrollbar(true)->GetThickness();
    fPageScroller->SetLimits(pageWidth + bar, 64000, std::min(room, pageHeight), room);
    KeepHeightOnScreen(above + std::min(room, pageHeight));
}

void ChordPaletteContext::KeepHeightOnScreen(float height)
{
    // The window grows to the new height at its next layout: it moves up first when that would take it
    // (with its frame) past the work area's bottom.
    const PRect room = fWindow->ClientWorkArea();
    const PRect screen = fWindow->GetScreenFrame();
    if (room.Height() > 0 && screen.IsValid() && screen.top + height > room.bottom)
        fWindow->MoveTo(PPoint(screen.left, std::max(room.bottom - height, room.top)));
}

void ChordPaletteContext::KeepWindowOnScreen()
{
    if (fWindow == nullptr || fWindowRoot == nullptr) return;
    const PRect room = fWindow->ClientWorkArea();
    const PRect screen = fWindow->GetScreenFrame();
    if (!(room.Height() > 0) || !screen.IsValid()) return;
    // The height the window is taking: its content's, as the layout pass sizes it.
    const float height = std::max(fWindowRoot->GetFrame().Height(), screen.Height());
    if (screen.top + height <= room.bottom) return;
    const float top = std::max(room.bottom - height, room.top);
    if (top != screen.top) fWindow->MoveTo(PPoint(screen.left, top));
}

void ChordPaletteContext::ShowWindow()
{
    if (!EnsureWindow()) return;
    if (fWindow->IsHidden())
    {
        if (fWindow->LockWindow())
        {
            SizeWindowForView();
            fWindow->UnlockWindow();
        }
        fWindow->OpenWindow();
    }
    else if (fWindow->GetPlatform() != nullptr)
        fWindow->GetPlatform()->RaiseWindow(fWindow->GetNativeWindow());
    fWindow->RedrawAll();
}

void ChordPaletteContext::CloseWindow()
{
    if (fWindow == nullptr) return;
    StopProgressionPreview();
    CancelAIProgression();
    StoreSize(viewMode, fWindow->GetBounds());
    const PRect screen = fWindow->GetScreenFrame();
    if (screen.IsValid()) lastWindowPosition = PPoint(screen.left, screen.top);
    fWindow->Hide();
}

void ChordPaletteContext::BuildWindowContent()
{
    const bool locked = fWindow->LockWindow();
    fBuilding = true;
    auto* root = new UIBackground(0xF00000, 0);
    root->SetGroupKind(VERTICAL);

    auto* header = new UIElement(HORIZONTAL, "header", 0, 0);
    header->AddChild(Spacer(2));
    auto* close = new UIButton("", [this](UIButton*) { CloseWindow(); });
    close->SetupAsIconButton(FourCC("clea"), FourCC("clea"), true, "Close Chord Selector", 0, 1.2f,
                             0xFFFF4040, 0xFFFF4040);
    close->SetRounded(0xA30000, -1, false);
    close->SetName("close");
    header->AddChild(close);
    header->AddChild(Spacer(6));
    // The title takes a reference of its own.
    PFont* titleFont = PFontManager::Get()->GetAlternateFont();
    header->AddChild(new UIString("Chord Selector", titleFont, 0xFF0000, false));
    if (titleFont != nullptr) titleFont->Release();
    root->AddChild(header);

    auto* targetRow = new UIElement(HORIZONTAL, "targetrow", 1, 0);
    targetRow->AddChild(Spacer(1));
    fTargetTabs = new UITabGroup(0);
    fTargetTabs->SetName("targettabs");
    for (const palette_tab& tab : kTargetTabs)
        fTargetTabs->AddTab(tab.label, new UIElement(0u, 0), nullptr);
    // The window is never narrower than a tab row: no tab is cut.
    fTargetTabs->SetSizeLimits(std::max(400.0f, fTargetTabs->OneRowWidth()), 64000, -1, -1, 1, 0.5f);
    fTargetTabs->tabChangeFunction = [this](UITabGroup* tabs)
    {
        if (fBuilding) return;
        const int index = tabs->GetSelectedTab();
        if (index >= 0 && index < static_cast<int>(kTargetTabs.size()))
            SetChordTarget(static_cast<ChordTarget>(kTargetTabs[static_cast<size_t>(index)].tag));
    };
    targetRow->AddChild(fTargetTabs);
    root->AddChild(targetRow);

    auto* panelRow = new UIElement(HORIZONTAL, "panelrow", 0, 0);
    panelRow->AddChild(Spacer(20));
    fTargetPanel = new UIElement(VERTICAL, "targetpanel", 1, 0);
    panelRow->AddChild(fTargetPanel);
    root->AddChild(panelRow);

    auto* viewRow = new UIElement(HORIZONTAL, "viewrow", 1, 0);
    viewRow->AddChild(Spacer(1));
    fViewTabs = new UITabGroup(0);
    fViewTabs->SetName("viewtabs");
    for (const palette_tab& tab : kViewTabs)
        fViewTabs->AddTab(tab.label, new UIElement(0u, 0), nullptr);
    fViewTabs->SetSizeLimits(std::max(400.0f, fViewTabs->OneRowWidth()), 64000, -1, -1, 1, 0.5f);
    fViewTabs->tabChangeFunction = [this](UITabGroup* tabs)
    {
        if (fBuilding) return;
        const int index = tabs->GetSelectedTab();
        if (index >= 0 && index < static_cast<int>(kViewTabs.size()))
            SwitchView(kViewTabs[static_cast<size_t>(index)].tag);
    };
    viewRow->AddChild(fViewTabs);
    root->AddChild(viewRow);

    fPageRoot = new UIElement(VERTICAL, "root2", 1, 0);
    root->AddChild(fPageRoot);
    fWindowRoot = root;
    fPageScroller = nullptr;
    fWindow->SetRootElement(root, nullptr, true, false);
    fBuilding = false;
    if (locked) fWindow->UnlockWindow();
    RebuildWindow();
}

void ChordPaletteContext::SwitchView(int32_t mode)
{
    if (IndexOfTag(kViewTabs, mode) < 0) return;
    if (mode != viewMode && fWindow != nullptr) StoreSize(viewMode, fWindow->GetBounds());
    if (mode != viewMode) StopProgressionPreview();
    if (mode == palette_view::kPalette)
    {
        if (viewMode != palette_view::kPalette)
        {
            otherColorMode = fSettings->ColorMode();
            if (paletteColorMode != -1) fSettings->SetColorMode(paletteColorMode);
        }
    }
    else if (viewMode == palette_view::kPalette)
    {
        paletteColorMode = fSettings->ColorMode();
        // The suggestion colouring belongs to the palette page.
        if (paletteColorMode == 4) fSettings->SetColorMode(otherColorMode);
    }
    viewMode = mode;
    RebuildWindow();
}

void ChordPaletteContext::RebuildWindow()
{
    if (fWindow == nullptr) return;
    // Waited for, not skipped: a window busy drawing its first frame would keep a stale target panel (the
    // slot an open request brought). Refused only while the window is torn down.
    if (!fWindow->LockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    fBuilding = true;
    if (fTargetTabs != nullptr)
    {
        const int index = IndexOfTag(kTargetTabs, fTarget);
        if (index >= 0 && fTargetTabs->GetSelectedTab() != index) fTargetTabs->SelectTab(index, false);
    }
    if (fViewTabs != nullptr)
    {
        const int index = IndexOfTag(kViewTabs, viewMode);
        if (index >= 0 && fViewTabs->GetSelectedTab() != index) fViewTabs->SelectTab(index, false);
    }
    fBuilding = false;
    RebuildTargetPanel();
    BuildPage();
    FitPageToScreen();
    // A visible window keeps its size within one view; a hidden one is sized once, as it opens: sizes asked
    // for one after the other before the window shows can reach the screen out of order.
    if (viewMode != fLastSizedMode && !fWindow->IsHidden()) SizeWindowForView();
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
    if (onRebuilt) onRebuilt();
}

void ChordPaletteContext::BuildPage()
{
    if (fPageRoot == nullptr) return;
    for (uint32_t code : {chord_list_code::kList, chord_list_code::kDegrees, chord_list_code::kPalette,
                          chord_list_code::kDegreesSlash, chord_list_code::kListSlash})
        fSettings->UnregisterButtonList(code, nullptr);
    if (fPageScroller != nullptr && fWindowRoot != nullptr)
    {
        // A page that scrolled is built again in a plain page of its own (the scroll group left its marks
        // on the old one): its own height decides afresh whether it scrolls.
        fWindowRoot->RemoveChild(fPageScroller, true); // deletes it and the page
        fPageScroller = nullptr;
        fPageRoot = new UIElement(VERTICAL, "root2", 1, 0);
        fWindowRoot->AddChild(fPageRoot);
    }
    fPageRoot->RemoveAllChildren(true, true);
    // The page's widgets went with the page.
    fCircle = nullptr;
    fTonnetz = nullptr;
    fTonnetzLabel = nullptr;
    fParallelRows.clear();
    switch (viewMode)
    {
    case palette_view::kChordList:
        List_Regenerate();
        break;
    case palette_view::kPalette:
        Palette_Regenerate();
        break;
    case palette_view::kScaleDegrees:
        Degrees_Regenerate();
        break;
    case palette_view::kCircleOfFifths:
        CircleOfFifths_Regenerate();
        break;
    case palette_view::kParallels:
        Parallels_Regenerate();
        break;
    case palette_view::kTonnetz:
        Tonnetz_Regenerate();
        break;
    case palette_view::kBuilder:
        ChordBuilder_Regenerate();
        break;
    default:
        break;
    }
}

void ChordPaletteContext::RebuildTargetPanel()
{
    if (fTargetPanel == nullptr || fWindow == nullptr) return;
    if (!fWindow->LockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    fSettings->UnregisterButtonList(chord_list_code::kProgression, nullptr);
    if (fEditor != nullptr && fAIButton != nullptr)
        fEditor->AI().SetAIButton(AIButtonRole::ChordPalette, nullptr);
    fAIButton = nullptr;
    fPreviewButton = nullptr;
    fLoopButton = nullptr;
    fTargetPanel->RemoveAllChildren(true, true);
    switch (fTarget)
    {
    case kTargetMasterTrack:
        BuildMasterPanel();
        break;
    case kTargetProgression:
        BuildProgressionPanel();
        ShowPreviewStateInPanel();
        break;
    case kTargetPreview:
        BuildPreviewPanel();
        break;
    default:
        break;
    }
    // The page scrolls in what the new panel leaves of the work area.
    if (fPageScroller != nullptr)
        RefitPageScroller();
    else
        FitPageToScreen();
    if (fPageScroller == nullptr && fWindowRoot != nullptr && !fWindow->IsHidden())
    {
        fWindowRoot->CalculateGroupLimits();
        KeepHeightOnScreen(std::max(fWindowRoot->PreferredHeight(), fWindowRoot->MinHeight()));
    }
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
}

void ChordPaletteContext::BuildMasterPanel()
{
    if (targetFragment != nullptr && !SlotInSong(targetFragment)) targetFragment = nullptr;
    if (targetFragment == nullptr)
    {
        fTargetPanel->AddChild((new UIString("Select a chord on the master track.", nullptr, 0xFF0000, false))
                                   ->SetName("noslot"));
        return;
    }
    auto* row = new UIElement(HORIZONTAL, "slotrow", 0, 0);
    // The slot's place reads as the timeline shows positions.
    int32_t format = TimelineSettings{}.primaryFormat;
    if (UITimelineInspector* timeline = fEditor != nullptr ? FindTimelineInspector(*fEditor) : nullptr)
        format = timeline->settings.primaryFormat;
    SongPositionContext context;
    context.song = fEditor != nullptr ? fEditor->GetSong() : nullptr;
    char position[kSongPositionTextSize];
    FormatSongPosition(position, targetFragment->start, format, context);
    const PString at = PString::Format("Chord At %s", position);
    row->AddChild((new UIString(at.String(), nullptr, 0xFF0000, false))->SetName("slottext"));
    const auto step = [](uint32_t code)
    {
        ContextRef inspector = Context::FindByName(kMasterTrackContextName);
        if (inspector.Get() != nullptr) inspector.Get()->SendMessage(code, false, 0);
    };
    row->AddChild(TextButton("\xE2\xAF\x87 Previous", nullptr, [step](UIButton*) { step(FourCC("prvC")); }));
    row->AddChild(TextButton("Next \xE2\xAF\x88", nullptr, [step](UIButton*) { step(FourCC("nexC")); }));
    fTargetPanel->AddChild(row);
}

void ChordPaletteContext::BuildPreviewPanel()
{
    auto* row = new UIElement(HORIZONTAL, "previewkinds", 0, 0);
    for (const auto& [label, kind] :
         {std::pair{"Preview Phrase Editor", 2}, std::pair{"Preview Phrase Browser", 5},
          std::pair{"Preview Selected Phrase", 3}})
    {
        auto* button = TextButton(label, nullptr,
                                  [this, kind = kind](UIButton*)
                                  {
                                      SetPreviewKind(kind);
                                      DeferRebuildTargetPanel();
                                  });
        button->SetupAsRadioSegment(previewKind == kind ? 1 : 0, label, true, true);
        row->AddChild(button);
    }
    fTargetPanel->AddChild(row);
}

void ChordPaletteContext::BuildProgressionPanel()
{
    fProgressionGroup = std::make_unique<UIChordGroup>();
    UIChordGroup& group = *fProgressionGroup;
    group.settings = fSettings;
    group.scale = currentScale;
    group.currentChord = currentChord;
    group.onDelete = [this](int index)
    {
        fProgression.Delete(index);
        DeferRebuildTargetPanel();
    };
    auto* row = new UIElement(HORIZONTAL, "progression", 1, 0);
    const auto adder = [this, row](int32_t point)
    {
        auto* plus = new UIChordAdder(fProgression.Count() == 0 ? UIChordAdder::kHelpOnFirstDrawAtRight : 0);
        plus->SetName("ADDER");
        plus->permanent = fProgression.ActiveInsertion() == point ? 1 : 0;
        plus->onClick = [this, point](UIChordAdder*)
        {
            fProgression.InsertAt(point, currentChord, namingScheme, &currentScale);
            DeferRebuildTargetPanel();
        };
        plus->onPermanentChange = [this, point](UIChordAdder* self)
        {
            fProgression.ActivateInsertion(self->permanent != 0 ? point : -1);
            DeferRebuildTargetPanel();
        };
        row->AddChild(plus);
    };
    for (int32_t i = 0; i < fProgression.Count(); ++i)
    {
        adder(i);
        auto* button = new UIChordButton(fProgression.Chords().GetChord(i), &group, kProgressionButtonFlags);
        button->SetSelected(fProgression.IsToggled(i) ? 1 : 0);
        button->UpdateColor();
        button->onClick = [this, i](UIChordButton* pressed)
        {
            if (!pressed->IsSelected())
            {
                fProgression.SetToggled(i, false);
                return;
            }
            fProgression.Select(i);
            currentChord = *fProgression.Chords().GetChord(i);
            fSettings->SetVoicingName(currentChord.VoicingNameText());
            // The rebuild replaces this very button: after the click.
            DeferRebuildPage();
        };
        button->onNameEntered = [this, i](UIChordButton* renamed)
        {
            if (fProgression.ReplaceAt(i, renamed->chord, namingScheme, &currentScale))
                DeferRebuildTargetPanel();
        };
        group.buttons.AddItem(button);
        row->AddChild(button);
    }
    adder(fProgression.Count());
    fSettings->RegisterButtonList(chord_list_code::kProgression, &group.buttons);
    fTargetPanel->AddChild(row);
    fTargetPanel->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 12, 12, -2, 0.5f));

    auto* bar = new UIElement(HORIZONTAL, "progressionbar", 0, 0);
    bar->AddChild(TextButton("Reset", "Clear the current progression.",
                             [this](UIButton* button) { AskResetProgression(button); }));
    bar->AddChild(TextButton("Save...", "Save the progression in the progression browser.",
                             [this](UIButton* button) { OpenSaveDialog(button); }));
    bar->AddChild(TextButton("Add to rules...", "Add chords to chord progression rules.",
                             [this](UIButton* button) { AddProgressionToRules(button); }));
    bar->AddChild(TextButton(
        "Drag!", "Drag the current progression and drop it on the master track or timeline selection.",
        [this](UIButton*) { StartProgressionDrag(); }));
    bar->AddChild(Spacer(20));
    fPreviewButton = TextButton("Preview", "Play the chord progression.",
                                [this](UIButton*) { ToggleProgressionPreview(); });
    fPreviewButton->SetBehaviour(fPreviewButton->Behaviour() | UIB_TOGGLE);
    fPreviewButton->SetName("preview");
    bar->AddChild(fPreviewButton);
    fLoopButton = TextButton("LOOP", "Loop the progression preview.",
                             [this](UIButton* button) { loopProgression = button->GetState() != 0 ? 1 : 0; });
    fLoopButton->SetBehaviour(fLoopButton->Behaviour() | UIB_TOGGLE);
    fLoopButton->SetState(loopProgression != 0 ? 1 : 0);
    fLoopButton->SetName("loop");
    bar->AddChild(fLoopButton);
    auto* generate =
        TextButton("Generate...", "Generate a chord progression from the chord rules.",
                   [this](UIButton* button) { GenerateButtonClicked(button, button->LastButtons()); });
    generate->SetName("generate");
    bar->AddChild(generate);
    auto* ai = TextButton("AI suggestions", "Ask the AI assistant for a chord progression.",
                          [this](UIButton* button) { OpenAIProgressionOptions(button); });
    ai->SetName("aisuggestions");
    fAIButton = ai;
    if (fEditor != nullptr) fEditor->AI().SetAIButton(AIButtonRole::ChordPalette, ai);
    bar->AddChild(ai);
    bar->AddChild(Spacer(20));
    for (const auto& [label, scheme] : {std::pair{"C, D, E", PaletteProgressionEdit::kLetters},
                                        std::pair{"I, II, III", PaletteProgressionEdit::kDegrees}})
    {
        auto* button =
            TextButton(label, nullptr, [this, scheme = scheme](UIButton*) { SetNamingScheme(scheme); });
        button->SetupAsRadioSegment(
            namingScheme == scheme ? 1 : 0,
            "Set chord naming scheme (letters or universal notation).\nChord names are "
            "converted using the active scale.",
            scheme == PaletteProgressionEdit::kLetters, scheme != PaletteProgressionEdit::kLetters);
        bar->AddChild(button);
    }
    fTargetPanel->AddChild(bar);
}
