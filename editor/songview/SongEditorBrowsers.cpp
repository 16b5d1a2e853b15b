// The library browsers docked at the right of the Composition page: a resize bar and a tab group holding
// each built browser's panel, shown or hidden by the browsers configuration; and what the page does with a
// phrase or progression chosen there.
#include "editor/songview/SongEditorContext.h"

#include "editor/songview/BrowsersToolbarButton.h"
#include "editor/songview/BrowsersWindow.h"
#include "editor/songview/DockedBrowsersArea.h"

#include "editor/BrowserPages.h"
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "framework/PDirectRenderer.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/ResizeBar.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
struct docked_browser
{
    const char* label;
    const char* shortLabel;
    const char* contextName;
};

constexpr std::array<docked_browser, 9> kDockedBrowsers = {{
    {"Phrases", "Phr", "UIPhraseDB"},
    {"Rhythms", "Rhy", "UIRhythmDB"},
    {"Scales", "Scl", "UIScaleDB"},
    {"Chords", "Chd", "UIChordDB"},
    {"Progressions", "Prg", "UIProgressionDB"},
    {"CC Envelopes", "CC", "UICurveDB"},
    {"Instruments", "Ins", "UIInstrumentDB"},
    {"Track Templates", "Trk", "UITrackTemplateDB"},
    {"Files", "Fil", "UIFileBrowser"},
}};
constexpr float kMinimumBrowsersWidth = 16;
// The browsers' window is made no lower than this beside a low page: a list shows a few rows at least.
constexpr float kLeastFirstBrowsersHeight = 300;
// Bit of the editor's "phrasepreview" option: a replaced phrase sounds once.
constexpr int32_t kReplacePreviewOption = 4;
// Every tick of the song: the structure change leaves no track clean.
constexpr int32_t kWholeSongTicks = 0x7fffff;

// The window's lock for the duration of a change the view draws from (the window thread already holds it;
// the lock is recursive). Refused or windowless: held stays false and the change goes ahead without it.
class browser_choice_window_hold
{
public:
    explicit browser_choice_window_hold(TESKEditor* editor)
        : fWindow(editor != nullptr ? editor->GetWindow() : nullptr)
    {
        held = fWindow != nullptr && fWindow->LockWindow();
    }
    ~browser_choice_window_hold()
    {
        if (held) fWindow->UnlockWindow();
    }
    browser_choice_window_hold(const browser_choice_window_hold&) = delete;
    browser_choice_window_hold& operator=(const browser_choice_window_hold&) = delete;
    bool held = false;

private:
    UIWindowBase* fWindow;
};
} // namespace

void SongEditorContext::AddDockedBrowsers(UIElement* row)
{
    if (row == nullptr || fBrowsersArea != nullptr) return;
    bool any = false;
    for (const docked_browser& browser : kDockedBrowsers)
        if (browser_pages::Find(browser.contextName) != nullptr) any = true;
    // Pages and tests that build no browser keep the page as it was.
    if (!any) return;
    if (browsers_width < kMinimumBrowsersWidth) browsers_width = kMinimumBrowsersWidth;

    auto* area = new DockedBrowsersArea(&browsers_width);
    area->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    auto* bar = new DockedBrowsersBar(area);
    bar->SetName("browsers resize bar");
    bar->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    bar->onNextResized = [this](float width) { browsers_width = width; };
    // Narrow as the area is, every tab stays reachable: the bar wraps into rows.
    auto* tabs = new UITabGroup(tab_style::kWrap);
    tabs->SetName("browser tabs");
    for (const docked_browser& browser : kDockedBrowsers)
        if (UIElement* page = browser_pages::Find(browser.contextName))
            tabs->AddTab(browsers_labels == 0 ? browser.label : browser.shortLabel, page, nullptr);
    area->Dock()->AddChild(tabs);
    row->AddChildren(bar, area);
    fBrowsersBar = bar;
    fBrowsersArea = area;
    fBrowserTabs = tabs;
    SetBrowsersConfig(browsers_config);
}

UIElement* SongEditorContext::BrowsersArea() const
{
    return fBrowsersArea;
}

void SongEditorContext::FitDockedBrowsers(float rowWidth)
{
    if (fBrowsersArea == nullptr || fBrowsersBar == nullptr || fPageScroller == nullptr) return;
    if (fBrowsersArea->IsHidden()) return;
    // The header's rows break into lines down to their widest part (the transport bar, a timecode). Beside
    // it the room of the upright scroll bar is kept whether or not the page scrolls now: what the area gives
    // up does not then come and go with the lines the header breaks into.
    float header = 0;
    for (const UIFlowRow* row : fHeaderRows)
        header = std::max(header, row->LeastWidth());
    // The transport bar's buttons stay on one line wherever the area can give them the room: the bar breaks
    // only where the area's least width leaves the page less (a large UI font in a small window).
    if (fTransportBar != nullptr && !fTransportBar->IsHidden())
        header = std::max(header, fTransportBar->PreferredWidth() + kTransportGap);
    const float scrollBar = fPageScroller->GetScrollbar(true)->GetThickness();
    const float bar = fBrowsersBar->IsHidden() ? 0 : fBrowsersBar->PreferredWidth();
    fBrowsersArea->FitBeside(rowWidth - bar, header + scrollBar);
}

void SongEditorContext::SetBrowsersConfig(int32_t config)
{
    browsers_config = config & 3;
    if (fBrowsersArea == nullptr || fBrowsersBar == nullptr) return;
    if (browsers_width < kMinimumBrowsersWidth) browsers_width = kMinimumBrowsersWidth;
    if (BrowsersWindow::Wanted(fEditor))
    {
        ShowBrowsersInOwnWindow();
        return;
    }
    // The option was switched off: the browsers come back into the page.
    if (fBrowsersWindow != nullptr) DockBrowsers();
    const bool areaShown = (browsers_config & 1) != 0;
    const bool barShown = browsers_config != 0;
    if (areaShown && fBrowsersArea->IsHidden()) fBrowsersArea->Show();
    // Closing keeps the width the user gave the area: the bar's drag stored it, and the frame may be wider
    // (the UI font's least width) or narrower (a window too narrow for the page and the area) than that.
    if (!areaShown && !fBrowsersArea->IsHidden()) fBrowsersArea->Hide();
    if (barShown && fBrowsersBar->IsHidden()) fBrowsersBar->Show();
    if (!barShown && !fBrowsersBar->IsHidden()) fBrowsersBar->Hide();
    // The area takes its width from browsers_width at every layout.
    if ((browsers_config & 2) != 0)
        fBrowsersArea->SetSizeLimits(-1, -1, browsers_height, browsers_height, -10, -1);
    if (fPanelRoot != nullptr && fPanelRoot->Window() != nullptr)
    {
        fPanelRoot->RequestRelayout();
        fPanelRoot->Invalidate();
    }
}

void SongEditorContext::ShowBrowsersInOwnWindow()
{
    // The page changes, and is measured below, under the window's lock: run as a message on the window's
    // thread, this meets the main thread laying out a frame of the page. Never held while the browsers'
    // window is made or shown, which waits for the main thread.
    {
        browser_choice_window_hold window(fEditor);
        // Neither the bar nor the area shows in the page while the browsers have a window.
        const bool docked = !fBrowsersArea->IsHidden() || !fBrowsersBar->IsHidden();
        // The width the user gave the area is kept already (see SetBrowsersConfig); the lists a short
        // window made shorter take their own height into the browsers' window.
        fBrowsersArea->RestoreLists();
        if (!fBrowsersArea->IsHidden()) fBrowsersArea->Hide();
        if (!fBrowsersBar->IsHidden()) fBrowsersBar->Hide();
        if (docked && fPanelRoot != nullptr && fPanelRoot->Window() != nullptr)
        {
            fPanelRoot->RequestRelayout();
            fPanelRoot->Invalidate();
        }
    }
    UIWindowBase* main = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (main == nullptr) return;
    if ((browsers_config & 1) == 0)
    {
        if (fBrowsersWindow != nullptr && fBrowsersWindow->IsShown())
        {
            KeepBrowsersWindowFrame();
            fBrowsersWindow->Hide();
        }
        return;
    }
    // While the window is being built the page has no place yet: the window opens once the build is done,
    // which also leaves the page's root to the build until then. A page still without its place then keeps
    // the browsers unopened until they are asked for again (no second wait).
    if (fPanelRoot == nullptr || fPanelRoot->Window() == nullptr)
    {
        if (!fBrowsersWindowPending)
        {
            fBrowsersWindowPending = true;
            fEditor->PostWhenBuilt(
                [editor = fEditor]
                {
                    // The editor may have ended meanwhile.
                    SongEditorContext* context = editor == TESKEditor::Current() ? Of(editor) : nullptr;
                    if (context == nullptr) return;
                    context->fBrowsersWindowQuiet = true;
                    context->SetBrowsersConfig(context->browsers_config);
                    context->fBrowsersWindowQuiet = false;
                    context->fBrowsersWindowPending = false;
                });
        }
        return;
    }
    if (fBrowsersWindow == nullptr)
    {
        fBrowsersWindow = std::make_unique<BrowsersWindow>(fBrowsersArea->Dock(), fBrowserTabs);
        SetBrowsersWindowDock(fEditor, this, [this] { DockBrowsers(); });
    }
    // Made where it was last, at the docked area's width, or as wide as the browsers' rows need at the UI
    // font where that is more; the first time beside the main window's right edge from the page's top to the
    // bottom: it covers nothing of the page where the screen has room. Either place is moved inside the
    // screen's work area.
    PPoint place;
    PPoint size;
    bool kept = false;
    {
        browser_choice_window_hold window(fEditor);
        place = browsers_window_place;
        size = PPoint(std::max(browsers_width, DockedBrowsersArea::LeastWidth()), browsers_window_height);
        kept = place.x >= 0 && place.y >= 0 && browsers_window_height > 0;
    }
    if (!kept)
    {
        auto* kit = dynamic_cast<UIKitWindow*>(main);
        if (kit == nullptr) return;
        const PRect bounds = main->GetBounds();
        float top = 0;
        {
            browser_choice_window_hold window(fEditor);
            top = std::max(0.0f, fPanelRoot->GetFrame().top);
        }
        kit->WindowToScreen(&place, PPoint(bounds.Width(), top));
        size.y = std::max(kLeastFirstBrowsersHeight, std::floor(bounds.Height() - top));
    }
    else
    {
        // A height kept from a larger screen is cut to this one's work area (the window's frame counted).
        const PRect room = main->ClientWorkArea();
        const float scale = main->GetUIScale() > 0 ? main->GetUIScale() : 1.0f;
        if (room.Height() > 0) size.y = std::min(size.y, std::floor(room.Height() / scale));
    }
    const bool made = fBrowsersWindow->Window() == nullptr;
    fBrowsersWindow->Show(main, place, size, fEditor->Preferences().open_browsers_window_on_top != 0,
                          !fBrowsersWindowQuiet);
    if (made && fBrowsersWindow->Window() != nullptr)
    {
        const float width = fBrowsersWindow->Width();
        browser_choice_window_hold window(fEditor);
        fBrowsersWindowMadeWidth = width;
    }
}

void SongEditorContext::KeepBrowsersWindowFrame()
{
    if (fBrowsersWindow == nullptr) return;
    const float width = fBrowsersWindow->Width();
    const PRect frame = fBrowsersWindow->ScreenFrame();
    const float height = fBrowsersWindow->Height();
    // The plug-in docks the browsers from the host's thread as its view goes: the frame is kept under the
    // window's lock, as the window's thread reads and writes it.
    browser_choice_window_hold window(fEditor);
    // A width the user did not change is not kept: where the font widened the window past the stored width,
    // the stored width stays the user's for a smaller font.
    if (width != fBrowsersWindowMadeWidth) browsers_width = std::max(kMinimumBrowsersWidth, width);
    // As the main window's frame: a place the desktop has not given yet is not kept.
    if (!frame.IsValid() || frame.left < 0 || frame.top < 0) return;
    browsers_window_place = frame.LeftTop();
    browsers_window_height = height;
}

void SongEditorContext::DockBrowsers()
{
    if (fBrowsersWindow == nullptr) return;
    ClearBrowsersWindowDock(fEditor, this);
    if (fBrowsersWindow->IsShown()) KeepBrowsersWindowFrame();
    fBrowsersWindow.reset();
}

void SongEditorContext::ReopenBrowsersWindow()
{
    if (!BrowsersWindow::Wanted(fEditor) || (browsers_config & 1) == 0) return;
    // A window shown while no view was on the screen stayed in memory: shown once more, it comes on.
    if (fBrowsersWindow != nullptr && fBrowsersWindow->IsShown())
    {
        KeepBrowsersWindowFrame();
        fBrowsersWindow->Hide();
    }
    fBrowsersWindowQuiet = true;
    SetBrowsersConfig(browsers_config);
    fBrowsersWindowQuiet = false;
}

void SongEditorContext::BrowsersWindowClosed()
{
    if (fBrowsersWindow == nullptr) return;
    KeepBrowsersWindowFrame();
    browsers_config &= ~1;
    RefreshBrowsersButton();
}

bool SongEditorContext::BrowsersMisplaced() const
{
    if ((browsers_config & 1) == 0) return false;
    if (BrowsersWindow::Wanted(fEditor)) return fBrowsersWindow == nullptr || !fBrowsersWindow->IsShown();
    return fBrowsersWindow != nullptr;
}

void SongEditorContext::RefreshBrowsersButton()
{
    // A frame may be laying the button out on another thread (the close's refresh comes as a message).
    browser_choice_window_hold window(fEditor);
    UITabGroup* tabs = fEditor != nullptr ? fEditor->MainTabs() : nullptr;
    UIElement* corner = tabs != nullptr ? tabs->cornerElement : nullptr;
    auto* button = corner != nullptr ? dynamic_cast<UIButton*>(corner->FindChild("Browsers")) : nullptr;
    if (button == nullptr) return;
    button->SetState((browsers_config & 1) != 0 ? 1 : 0);
    if (button->Window() != nullptr) button->Invalidate();
}

void UpdateBrowserTabLabels(SongEditorContext& context)
{
    UITabGroup* tabs = context.BrowserTabs();
    const int32_t labels = context.browsers_labels;
    if (tabs == nullptr || (labels != 0 && labels != 1)) return;
    // The tab bar draws from the names: they change under the window's lock (recursive, and held already
    // when the options' click renames them).
    auto* window = dynamic_cast<UIWindowBase*>(tabs->Window());
    const bool locked = window != nullptr && window->LockWindow();
    bool renamed = false;
    for (int i = 0; i < tabs->CountTabs(); ++i)
    {
        ui_tab_record* tab = tabs->TabAt(i);
        if (tab == nullptr) continue;
        // A tab is known by its page: the tabs hold only the browsers that were built.
        for (const docked_browser& browser : kDockedBrowsers)
        {
            if (browser_pages::Find(browser.contextName) != tab->page) continue;
            const char* name = labels == 0 ? browser.label : browser.shortLabel;
            if (tab->name == name) break;
            tab->name.SetTo(name);
            tab->image.reset();
            renamed = true;
            break;
        }
    }
    if (renamed)
    {
        tabs->UpdateLayout();
        if (window != nullptr)
        {
            tabs->RequestRelayout();
            tabs->Invalidate();
        }
    }
    if (locked) window->UnlockWindow();
}

void SongEditorContext::ShowBrowserTab(int32_t index)
{
    if (fBrowserTabs == nullptr) return;
    fBrowserTabs->SelectTab(index, false);
    // Shown where the option now has them: a window hidden by its close button opens again too.
    const bool shownInWindow = fBrowsersWindow != nullptr && fBrowsersWindow->IsShown();
    if ((browsers_config & 1) == 0 || BrowsersWindow::Wanted(fEditor) != shownInWindow)
        SetBrowsersConfig(browsers_config | 1);
    RefreshBrowsersButton();
}

bool SongEditorContext::ReplaceSelectedPhrasesWithChosen(int32_t state, PhraseDef* phrase)
{
    if (state == 0 || phrase == nullptr || fEditor == nullptr) return false;
    browser_choice_window_hold window(fEditor);
    Song* song = fEditor->LockSong();
    if (song == nullptr) return false;
    std::vector<PhraseInstance*> selected;
    for (Track* track : song->tracks)
        if (track != nullptr)
            for (PhraseInstance* instance : track->phrases)
                if (instance != nullptr && instance->selected != 0) selected.push_back(instance);
    // The chosen definition is copied: the browser's record stays as it is.
    const uint8_t mode = static_cast<uint8_t>(fEditor->Preferences().link_phrase_replace_mode);
    PhraseInstance* first = nullptr;
    for (PhraseInstance* instance : selected)
    {
        Track* track = instance->track;
        if (track == nullptr || instance->definition.IsAudio()) continue;
        track->ReplacePhraseDefinition(instance, phrase, true, mode);
        // Validation may have dropped an instance that now overlaps its neighbour.
        if (!track->phrases.HasItem(instance)) continue;
        instance->definition.flags |= PhraseDef::kRegenerate;
        track->Update();
        if (first == nullptr) first = instance;
    }
    TESKEditor::UnlockSong(song);
    if (first == nullptr) return false;
    PostTrackContentsChanged(this, nullptr, nullptr);
    RecordNoteEdit(13);

    // The replaced phrase sounds once, unless something plays or the browser previews the choice itself.
    const EditorOptionValues& options = fEditor->Options();
    RTSongRendererHandler* hub = fEditor->PlaybackHub();
    AudioRenderer* output = fEditor->GetAudioRenderer();
    const int32_t browserPreview = phraseBrowserPreview ? phraseBrowserPreview() : -1;
    if (output != nullptr && (hub == nullptr || !hub->IsAnyPlaying()) && first->selected != 0 &&
        options.enablePreview != 0 && (options.phrasePreview & kReplacePreviewOption) != 0 &&
        browserPreview == 0)
    {
        output->StopAllNotes(song);
        output->PlayPhrase(first->track, first);
    }
    return true;
}

bool SongEditorContext::WriteChosenProgression(int32_t state, ChordProgression* progression)
{
    // An empty progression has nothing to write (and no first chord to judge its lengths by).
    if (state == 0 || progression == nullptr || progression->GetChord(0) == nullptr ||
        fActiveView == nullptr || fEditor == nullptr)
        return false;
    browser_choice_window_hold window(fEditor);
    Song* song = fEditor->LockSong();
    if (song == nullptr) return false;
    // A progression that carries no chord lengths is fitted to the target's bars.
    const BasicChord* first = progression->GetChord(0);
    const bool fit = first->length <= 0;
    if (fActiveView->level == 2)
        AssignToPart(*progression, fActiveView, 0, fit);
    else if (fActiveView->level == 1)
        AssignToEachChild(*progression, fActiveView, fit);
    else
        AssignToEachGrandchild(*progression, fActiveView, fit);
    song->SetStructureChanged(true);
    song->currentFragment = nullptr;
    song->InvalidateTracks(0, kWholeSongTicks, true);
    song->UpdateStructure();
    TESKEditor::UnlockSong(song);
    if (fSongView != nullptr) fSongView->RebuildLayout();
    PostTrackContentsChanged(this, nullptr, nullptr);
    fEditor->Do("%s", "Chord progression applied");
    if (window.held && fPanelRoot != nullptr && fPanelRoot->Window() != nullptr) fPanelRoot->Invalidate();
    return true;
}
