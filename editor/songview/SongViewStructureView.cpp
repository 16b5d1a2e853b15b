/*
 * Builds and runs the mode in which a SongView shows the song as a stack of rows: a title, a bar
 * for the whole song, and a row for each part and line. Entering the mode moves the view into a
 * scroll group of its own and leaving moves it back, while RegenerateSongView makes all rows anew
 * from the fragment tree. Row buttons hold plain fragment pointers, so an edit changes the song,
 * rebuilds the rows and only then frees what it removed. Replaced rows are kept for a while,
 * because the handler that caused the rebuild may still be running in one. The window's lock is
 * taken before the song's.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordsBar.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/LCHColor.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/controls/UIColorControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t kStructureButtonColour = 0xa30000;
constexpr uint32_t kStructureTitleColour = 0xf10000;
constexpr uint32_t kStructureErrorColour = 0xae0000;
constexpr int32_t kStructureWholeSong = 0x7fffff;
// Serves as a maximum size large enough to let an element take whatever room its group has left.
constexpr float kStructureFlexible = 64000.0f;

float StructureSize(float factor)
{
    return PFontManager::ScaleSize(factor);
}

// Every handler a row's widget runs is counted, so that a rebuild it starts keeps the row alive.
class StructureHandlerScope
{
public:
    explicit StructureHandlerScope(SongView* view) : fView(view)
    {
        // While this count is above zero, RegenerateSongView and LeaveSongViewMode do not free the
        // retired rows. Handlers can nest, so it is a count and not a flag.
        ++fView->fStructureView.structure_handler_depth;
    }
    ~StructureHandlerScope() { --fView->fStructureView.structure_handler_depth; }
    // A copy would count down a second time for a single count up, and rows could then be freed
    // under a running handler.
    StructureHandlerScope(const StructureHandlerScope&) = delete;
    StructureHandlerScope& operator=(const StructureHandlerScope&) = delete;

private:
    SongView* fView;
};

UIElement* StructureGap(float width, float height)
{
    // The minimum and maximum are equal in both directions, so the gap keeps its size whatever
    // room the group has.
    return new UIElement(PRect{0, 0, width, height}, "gap", 0, width, width, height, height, -2, 0);
}

UIButton* StructureIconButton(const char* name, uint32_t icon, const char* help, float size, bool toggle,
                              std::function<void(UIButton*)> handler)
{
    auto* button = new UIButton(name, std::move(handler));
    button->SetupAsIconButton(icon, icon, !toggle, help, 0, size, 0, 0);
    button->SetRounded(kStructureButtonColour, -1, false);
    button->SetName(name);
    return button;
}

// The window (when the view has one) and the song held for an edit.
struct structure_edit_locks
{
    UIElementWindow* window = nullptr;
    Song* song = nullptr;
    bool windowLocked = false;
    bool songLocked = false;

    // Releases in the reverse order of taking, the song first. Each flag is set only after its
    // lock was obtained, so a half-finished attempt gives back just what it holds.
    ~structure_edit_locks()
    {
        if (songLocked) TESKEditor::UnlockSong(song);
        if (windowLocked) window->UnlockWindow();
    }
    // For callers that go on to RegenerateSongView, which locks the song itself. The flag is
    // cleared so that the destructor does not unlock a second time.
    void ReleaseSong()
    {
        if (songLocked) TESKEditor::UnlockSong(song);
        songLocked = false;
    }
};

// A false return can leave the window locked, when the song was busy or null. The caller then only
// has to let locks go out of scope, as its destructor releases what was taken.
bool TakeStructureEditLocks(structure_edit_locks& locks, UIElementWindow* window, Song* song)
{
    locks.window = window;
    locks.song = song;
    // The window's lock is waited for, as every mouse move of this thread waits for it: its other holders
    // keep it for a moment only, and a duplicate or delete that came meanwhile would otherwise be refused.
    // It is refused only to a window that is going away.
    if (window != nullptr)
    {
        if (!window->LockWindow()) return false;
        locks.windowLocked = true;
    }
    // The song's lock is only tried: the window's thread must not stall behind a render or a save.
    if (song == nullptr || !song->trackLock.TryLock()) return false;
    locks.songLocked = true;
    return true;
}

// Called with the song locked, after the tree and the tracks have both been changed.
// currentFragment is dropped because DeleteStructureFragment frees fragments afterwards, and it
// could be one of them.
void MarkStructureChanged(Song* song)
{
    song->SetStructureChanged(false);
    song->currentFragment = nullptr;
    song->InvalidateTracks(0, kStructureWholeSong, true);
    song->UpdateStructure();
}
} // namespace

// Hands out pointers to the live fields and not copies, so what is read through them is the
// current setting. They point into the chord context's page when there is one, otherwise into this
// object, and must not be kept beyond the life of either.
structure_view_settings SongStructureView::StructureViewSettings()
{
    if (auto* page = fView.chord_context)
        return {&page->songview_pe_height,
                &page->songview_chordsbar_height,
                &page->songview_preview_chord_for_click,
                &page->song_view_right_click,
                &page->song_view_shift_right_click,
                &page->song_view_ctrl_right_click};
    own_structure_settings& own = fOwnStructureSettings;
    return {&own.notes,      &own.chordsBar,       &own.previewClick,
            &own.rightClick, &own.shiftRightClick, &own.ctrlRightClick};
}

void SongStructureView::EnterSongViewMode()
{
    UIElementWindow* window = fView.Window();
    const bool locked = window != nullptr && window->LockWindow();
    // Holds redraws back until the matching +1 below. The redraw comes only when the counter is
    // back at zero or above, so if a caller holds one of its own, the painting is left to that
    // caller.
    if (window != nullptr) window->AdjustUpdateCounter(-1);

    fView.SetSizeLimits(128, fView.MaxWidth(), fView.MinHeight(), fView.MaxHeight(), fView.Weight(),
                        fView.Ortho());
    // Returns at once unless editing_mode is already 5, so the mode has to be set before this
    // method is called.
    RegenerateSongView();

    UIElement* parent = fView.scroll_group != nullptr ? fView.scroll_group->Parent() : nullptr;
    if (parent != nullptr && fView.Parent() == fView.scroll_group)
    {
        // Copied before the detach and before the record is changed below. LeaveSongViewMode
        // writes the whole record back, which returns the scroll, the insets and both scroll bars
        // together.
        fArrangementScroll = std::make_unique<ui_data_position>(*fView.MakeDataPosition());
        fView.scroll_group->DetachChild(&fView);
        fView.scroll_group->content = nullptr;
        // The group is made on the first entry and used again later. The constructor is handed the
        // view the first time; afterwards the content pointer and the child have to be set by
        // hand.
        if (song_view_scroll_group == nullptr)
        {
            song_view_scroll_group = new UIScrollGroup(0x4C1, "songviewscrollg", 0, 2, &fView);
            song_view_scroll_group->GetScrollbar(true)->SetSteps(23, 0, 0);
        }
        else
        {
            song_view_scroll_group->content = &fView;
            song_view_scroll_group->AddChild(&fView);
            fView.AddFlags(UI_DATAPOSITION_CONTENT_MODE);
        }
        ui_data_position* record = fView.MakeDataPosition();
        record->scroll = PPoint(0, 0);
        // The rows span the whole width: no header column insets them.
        record->insets = PRect{0, 0, 0, 0};
        // The lines are scaled to fit the view's width, so this mode only scrolls vertically.
        record->horizontalBar = nullptr;
        record->verticalBar = song_view_scroll_group->GetScrollbar(true);
        parent->ReplaceChild(fView.scroll_group, song_view_scroll_group);
    }
    // Set here too for a view that was in no scroll group, for which the block above was skipped.
    fView.AddFlags(UI_DATAPOSITION_CONTENT_MODE);
    if (window != nullptr)
    {
        window->ClearPressedAndHoverBelow(nullptr, true);
        if (window->AdjustUpdateCounter(1) >= 0) window->RedrawAll();
    }
    if (locked) window->UnlockWindow();
}

void SongStructureView::EndNoteDisplayDrags()
{
    // Only the displays still in the view's tree: a window that goes may have deleted the rows already
    // (their detach ended their drags then).
    fView.FindIf(
        [this](UIElement* element)
        {
            auto* notes = dynamic_cast<PhraseEditorElement2*>(element);
            if (notes != nullptr && fView.fitted_editors.HasItem(notes) && notes->DragPreviewActive())
                notes->FinishDragPreview(false);
            // FindIf serves as a plain walk here: a predicate that returns false keeps it going,
            // so more than one display can have its drag ended.
            return false;
        });
}

// Takes every child out of the view but keeps for later deletion only the rows this mode made. The
// add-track buttons and the lane editors, the retired ones included, are held in lists of the view
// and would be freed twice if they were put among the rows.
void SongStructureView::RetireSongViewRows()
{
    // Runs from the end so that detaching a child does not shift the indices still to come.
    for (int i = fView.CountChildren() - 1; i >= 0; --i)
    {
        UIElement* child = fView.ChildAt(i);
        const bool own = std::find(fView.add_track_buttons.begin(), fView.add_track_buttons.end(), child) ==
                             fView.add_track_buttons.end() &&
                         // Compared as elements: a row cast to a lane editor is no pointer to one.
                         std::none_of(fView.piano_rolls.begin(), fView.piano_rolls.end(),
                                      [child](const PhraseEditorElement2* roll) { return roll == child; }) &&
                         std::find(fView.fRetiredPianoRolls.begin(), fView.fRetiredPianoRolls.end(), child) ==
                             fView.fRetiredPianoRolls.end();
        fView.DetachChild(child);
        if (own) fRetiredSongViewRows.emplace_back(child);
        if (std::find(fView.add_track_buttons.begin(), fView.add_track_buttons.end(), child) !=
            fView.add_track_buttons.end())
            fAddTrackButtonsOut = true;
    }
}

void SongStructureView::LeaveSongViewMode()
{
    // The rows go (a row whose handler switched the mode stays until it returns); the lane editors and the
    // add-track buttons are the view's own and stay.
    RetireSongViewRows();
    if (structure_handler_depth == 0) fRetiredSongViewRows.clear();
    // These lists hold plain pointers to widgets inside the rows, so they are emptied even when
    // the rows themselves must live on until a handler returns.
    chords_bars.MakeEmpty();
    aux_elements.MakeEmpty();
    fView.fitted_editors.MakeEmpty();
    view_options_button = nullptr;
    song_title_label = nullptr;
    composer_label = nullptr;
    fView.ClearFlags(UI_DATAPOSITION_CONTENT_MODE);
    fView.SetGroupKind(0);
    fView.SetMargins(0, 0, 0, 0);
    fView.SetSizeLimits(128, fView.MaxWidth(), fView.MinHeight(), fView.MaxHeight(), fView.Weight(),
                        fView.Ortho());
    UIElement* parent = song_view_scroll_group != nullptr ? song_view_scroll_group->Parent() : nullptr;
    // Only undoes a swap that EnterSongViewMode really made. If the view was in no scroll group
    // then, it stays where it is.
    if (parent != nullptr && fView.scroll_group != nullptr && fView.Parent() == song_view_scroll_group)
    {
        song_view_scroll_group->DetachChild(&fView);
        song_view_scroll_group->content = nullptr;
        parent->ReplaceChild(song_view_scroll_group, fView.scroll_group);
        fView.scroll_group->content = &fView;
        fView.scroll_group->AddChild(&fView);
        fView.ClearFlags(UI_DATAPOSITION_CONTENT_MODE);
        if (fArrangementScroll != nullptr) *fView.MakeDataPosition() = *fArrangementScroll;
        fArrangementScroll.reset();
    }
    for (UIButton* button : fView.add_track_buttons)
        if (button != nullptr && button->Parent() == nullptr) fView.AddChild(button);
    fAddTrackButtonsOut = false;
}

// Throws away all rows and builds them from the song, so callers need not track what changed. It
// waits for the song's lock, which is why an edit has to release its own hold on the song before
// calling this.
void SongStructureView::RegenerateSongView()
{
    if (fView.editing_mode != 5 || fView.song == nullptr) return;
    // The window's lock comes before the song's, as everywhere: the rows' structure bars take the editor's
    // window even while this view is not in it yet.
    UIElementWindow* window = fView.Window();
    if (window == nullptr && fView.editor != nullptr) window = fView.editor->GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    if (window != nullptr) window->AdjustUpdateCounter(-1);
    ++song_view_regenerations;

    // The labels go with the old rows. SetSongTitle and SetComposerName test these pointers for
    // null, so they must not keep pointing at retired widgets.
    view_options_button = nullptr;
    song_title_label = nullptr;
    composer_label = nullptr;
    // Rows of the build before last go now, unless a row's handler is still running in one of them.
    if (structure_handler_depth == 0) fRetiredSongViewRows.clear();
    // The LIVE rows leave with the other children below: retired with them, no longer the bands'.
    fView.ForgetLiveGroups();
    RetireSongViewRows();
    chords_bars.MakeEmpty();
    aux_elements.MakeEmpty();
    fView.fitted_editors.MakeEmpty();

    fView.SetGroupKind(VERTICAL);
    fView.SetMargins(StructureSize(2), StructureSize(1), StructureSize(2), StructureSize(2));

    // Kept in a local so that the unlock at the end goes to the same song that was locked here.
    Song* locked_song = fView.song;
    const bool songLocked = locked_song->trackLock.Lock();
    SongFragment* root = fView.song->GetRootFragment();

    // The longest line sets one scale for all lines, so shorter lines come out proportionally
    // narrower. With 1600 pixels and a longest line of 4096 ticks, a quarter note gets 1600 * 256
    // / 4096 = 100 pixels, and a line of 2048 ticks fills half the width. A song without any
    // length takes the largest scale instead.
    fView.fitted_ticks = 0;
    if (root != nullptr)
        for (int p = 0; p < root->CountChildren(); ++p)
            for (int l = 0; l < root->ChildAt(p)->CountChildren(); ++l)
                fView.fitted_ticks = std::max(fView.fitted_ticks, root->ChildAt(p)->ChildAt(l)->length);
    const float width = fView.GetFrame().Width() - StructureSize(4);
    fView.fitted_pixels_per_beat = fView.fitted_ticks > 0
                                       ? width * 256.0f / static_cast<float>(fView.fitted_ticks)
                                       : PhraseEditorElement2::kMaxPixelsPerQuarter;

    // The title row.
    auto* title = new UIElement(HORIZONTAL, "title row", 0, 0);
    PFont* titleFont = PFontManager::Get()->GetFont("system", 0, StructureSize(2), 0);
    // An empty name only shows as "Untitled" here; the song's own name stays empty until
    // SetSongTitle stores one.
    auto* titleText = new UIURLString(fView.song->name.IsEmpty() ? "Untitled" : fView.song->name.String(),
                                      titleFont, UIURLString::kDefaultHoverColor, false);
    if (titleFont != nullptr) titleFont->Release();
    titleText->color = kStructureTitleColour;
    titleText->SetHelpText("Click to set title");
    titleText->SetName("title");
    titleText->onClick = [this](UIURLString* label)
    {
        auto* host = dynamic_cast<UIWindowBase*>(label->Window());
        if (host == nullptr || fView.song == nullptr) return;
        host->OpenStandardModalTextEditingLayer2(
            "Set song title", fView.song->name.String(), 0, label->GetFrame(), 1,
            [this, alive = std::weak_ptr<bool>(fView.fAlive)](PString text)
            {
                // The text layer can still answer after the view is gone. The weak pointer is
                // tested before anything reached through this is touched.
                if (alive.expired()) return;
                SetSongTitle(text);
            });
    };
    PString composerLine("by ");
    composerLine.Append(fView.song->composer.IsEmpty() ? "<composer>" : fView.song->composer.String());
    PFont* system = PFontManager::Get()->GetFont("system", 0, StructureSize(1), 0);
    auto* composer = new UIURLString(composerLine.String(), system, UIURLString::kDefaultHoverColor, false);
    composer->color = kStructureTitleColour;
    composer->SetHelpText("Click to set the composer name");
    composer->SetSizeLimits(1, kStructureFlexible, 1, kStructureFlexible, NO_RESIZE, 0.76f);
    composer->SetName("composer");
    composer->onClick = [this](UIURLString* label)
    {
        auto* host = dynamic_cast<UIWindowBase*>(label->Window());
        if (host == nullptr || fView.song == nullptr) return;
        host->OpenStandardModalTextEditingLayer2(
            "Set composer name", fView.song->composer.String(), 0, label->GetFrame(), 1,
            [this, alive = std::weak_ptr<bool>(fView.fAlive)](PString text)
            {
                if (alive.expired()) return;
                SetComposerName(text);
            });
    };
    if (system != nullptr) system->Release();
    song_title_label = titleText;
    composer_label = composer;
    // Takes up the spare width and so pushes the options button to the far end of the row.
    auto* filler = new UIElement(PRect{0, 0, 1, 1}, "title gap", 0, 1, kStructureFlexible, 1, 1, 1, 0);
    view_options_button =
        StructureIconButton("View options", FourCC("menu"), "View options", 0.7f, false,
                            [this](UIButton* button)
                            {
                                auto* host = dynamic_cast<UIWindowBase*>(button->Window());
                                if (host == nullptr) return;
                                host->OpenStandardModalLayer(button->GetFrame(), 1, PrepareSongViewViewMenu(),
                                                             nullptr, 0, 0, nullptr);
                            });
    title->AddChildren(titleText, composer, filler, view_options_button);
    fView.AddChild(title);

    fView.AddChild(CreateStructureBar(root));
    fView.AddChild(StructureGap(1, StructureSize(2)));

    const structure_view_settings settings = StructureViewSettings();
    const float notesHeight = *settings.notes;
    const float barHeight = *settings.chordsBar;
    // Either height above zero switches the lines to the compact form without Play, Duplicate and
    // Delete buttons. Part rows keep theirs in both forms.
    const bool compact = notesHeight > 0 || barHeight > 0;

    auto rowButtons = [this](SongFragment* fragment, UIElement* row, bool part)
    {
        row->AddChild(StructureIconButton(
            "Play", FourCC("PLAY"),
            part ? "Click: play this part only\nCtrl-click: start playback from this part until the end"
                 : "Click: play this line only\nCtrl-click: start playback from this line until the end",
            0.8f, true,
            [this, fragment](UIButton* button)
            {
                StructureHandlerScope scope(&fView);
                PlayStructureFragment(fragment, button, button->GetState(),
                                      (button->LastModifiers() & SongView::kCtrlKey) != 0);
            }));
        row->AddChild(StructureIconButton("Duplicate", FourCC("copy"),
                                          part ? "Duplicate this part" : "Duplicate this line", 0.7f, false,
                                          [this, fragment](UIButton*)
                                          {
                                              // The duplicate rebuilds the rows while this
                                              // button's handler is still running, and the
                                              // broadcast that follows may lead to a second
                                              // rebuild. The first only retires this row; without
                                              // the scope the second would free it.
                                              StructureHandlerScope scope(&fView);
                                              DuplicateStructureFragment(fragment);
                                          }));
        row->AddChild(StructureIconButton("Delete", FourCC("dele"),
                                          part ? "Delete this part" : "Delete this line", 0.8f, false,
                                          [this, fragment](UIButton*)
                                          {
                                              StructureHandlerScope scope(&fView);
                                              DeleteStructureFragment(fragment);
                                          }));
        row->AddChild(StructureGap(StructureSize(2), 1));
        row->AddChild(CreateStructureBar(fragment));
    };
    auto nameButton = [this](SongFragment* fragment)
    {
        auto* button = new UIButton(fragment->GetName().String(), std::function<void(UIButton*)>{});
        button->SetClickHandler(
            [this, fragment](UIButton* pressed)
            {
                StructureHandlerScope scope(&fView);
                StructureButtonPressed(fragment, pressed, pressed->LastButtons(), pressed->LastClicks(),
                                       pressed->LastModifiers());
            });
        // The link from a widget back to its fragment. Renaming, recolouring, dropping and the end
        // of playback all find the right button through this pointer.
        button->SetUserData(fragment);
        button->SetRounded(fragment->colour, -1, true);
        button->SetFillTokens(fragment->colour, fragment->colour, fragment->colour);
        button->SetDropType(0, fragment->level == 1 ? FourCC("part") : FourCC("line"));
        button->SetName(fragment->level == 1 ? "part button" : "line button");
        button->SetBehaviour(button->Behaviour() | UIB_DRAGGABLE);
        button->SetDragHandler([this, fragment](UIButton* pressed, PPoint where)
                               { StartStructureNameDrag(fragment, pressed, where); });
        button->SetMessageDroppedHook(
            [this](UIElement* element, PMessage* message)
            {
                StructureHandlerScope scope(&fView);
                DropOnStructureName(static_cast<SongFragment*>(element->GetUserData()), message);
            });
        const char* help =
            fragment->level == 1
                ? "[b]%s[/b]\n\nDrag this and drop it on other parts to rearrange parts.\n[b]Right-click[/b] "
                  "to rename the part.\n[b]Ctrl-click[/b] to set the color\n[b]Double-click[/b] to zoom into "
                  "the part in the composition."
                : "[b]%s[/b]\n\nDrag this and drop it on other lines to rearrange lines.\nRight-click to "
                  "rename the line (when enabled in the settings).\nDouble-click to zoom into this line in "
                  "the composition.";
        button->SetHelpText(PString::Format(help, fragment->GetName().String()));
        return button;
    };

    for (int p = 0; root != nullptr && p < root->CountChildren(); ++p)
    {
        SongFragment* part = root->ChildAt(p);
        auto* header = new UIElement(HORIZONTAL, "part row", 0, 0);
        header->AddChild(nameButton(part));
        rowButtons(part, header, true);
        fView.AddChild(header);
        for (int l = 0; l < part->CountChildren(); ++l)
        {
            SongFragment* line = part->ChildAt(l);
            UIButton* button = nameButton(line);
            // Only line buttons are listed, which is why RenameStructureFragment also searches the
            // whole view to reach a part's button.
            aux_elements.AddItem(button);
            auto* row = new UIElement(HORIZONTAL, "line row", 0, 0);
            row->AddChild(button);
            fView.AddChild(row);
            if (!compact)
            {
                rowButtons(line, row, false);
                continue;
            }
            // A compact line: its button becomes a colour strip beside the chords bar and the notes.
            auto* column = new UIElement(VERTICAL, "line column", 1, 0);
            row->AddChild(column);
            // The empty label also marks the button as a strip: RenameStructureFragment skips
            // buttons without a label, so a new name is not written into a few pixels.
            button->SetLabel("");
            button->ClearLayoutRules();
            const float strip = StructureSize(1);
            button->SetSizeLimits(strip, strip, 1, kStructureFlexible, 0, 0);
            if (barHeight > 0)
            {
                UIChordsBar* bar = PrepareChordsBarForLine(line);
                column->AddChild(bar);
                chords_bars.AddItem(bar);
            }
            if (notesHeight > 0)
            {
                PhraseEditorElement2* notes = CreateLineNoteDisplay(line);
                column->AddChild(notes);
                fView.fitted_editors.AddItem(notes);
            }
            // The strip's height follows from its neighbours, so the column must have its children
            // before its limits are worked out. The button is then fixed to the column's minimum
            // height, replacing the flexible height given above.
            column->CalculateGroupLimits();
            const float height = column->MinHeight();
            button->SetSizeLimits(strip, strip, height, height, 0, 0);
            button->SetPreferredSize(strip, height);
        }
    }
    // Absorbs the height left over, so a short song keeps its rows at the top and they are not
    // spread apart.
    fView.AddChild(new UIElement(PRect{0, 0, 1, 1}, "filler", 0, 1, 1, 1, kStructureFlexible, 0, 0));

    // The song is released as soon as the rows exist, before the relayout and the redraw. The
    // window stays locked until the end.
    if (songLocked) locked_song->trackLock.Unlock();
    fView.RequestRelayout();
    if (window != nullptr && window->AdjustUpdateCounter(1) >= 0) window->RedrawAll();
    if (locked) window->UnlockWindow();
}

// Builds one read-only display that overlays the line's notes from all shown tracks. It walks the
// song's track list, so the caller must hold the song's lock, as RegenerateSongView does.
PhraseEditorElement2* SongStructureView::CreateLineNoteDisplay(SongFragment* line)
{
    auto* notes =
        new PhraseEditorElement2(fView.editor != nullptr ? fView.editor->GetHub() : nullptr, 0, EM_DISPLAY);
    notes->ClearFlags(0x100 | 0x200 | 0x800 | 0x2000000);
    notes->SetSizeLimits(128, kStructureFlexible, 1, kStructureFlexible, 1, 0);
    notes->SetPreferredSize(200, -1);
    Track* only = nullptr;
    int shown = 0;
    for (Track* track : fView.song->tracks)
    {
        // Preview tracks (the metronome among them) are never shown.
        if (track->id == Track::kPreviewTrackId || track->id == Track::kPreviewTrackId2) continue;
        notes->AddTrack(track);
        only = track;
        ++shown;
    }
    // With a single track its own colouring and note names can be used. With several there is no
    // one setting that fits, and the display keeps its defaults; only then merely holds the last
    // track added.
    if (shown == 1 && only != nullptr)
    {
        notes->SetNoteColouring(only->noteColouring);
        notes->SetShowNoteNames(only->noteLabels);
    }
    // A line of a damaged file can reach past the tick range: its display ends there.
    notes->SetTickRange(line->start, static_cast<int32_t>(std::clamp<int64_t>(
                                         int64_t{line->start} + line->length, INT32_MIN, INT32_MAX)));
    // Uses the scale shared by all lines, so equal lengths look equal from row to row.
    notes->SetHorizontalZoom(fView.LaneZoom(fView.fitted_pixels_per_beat, notes->maxPixelsPerQuarter));
    notes->SetMinRows(12);
    notes->SetNoteAreaHeight(StructureSize(*StructureViewSettings().notes) - 1);
    notes->SetRowHeight(fView.editor != nullptr ? fView.editor->Options().noteHeight : 32);
    notes->SetOwnerElement(&fView);
    // A phrase or file dragged over the display shows where it would land; the view repaints what that
    // changed.
    notes->callbacks.dragPreviewChanged =
        [this](int32_t from, int32_t to, bool whole, PhraseEditorElement2* lane)
    { return fView.fLaneDrops.RepaintLaneDragPreview(from, to, whole, lane); };
    // The preview is a phrase of the display's track until the drag ends: a display taken out of the
    // window (its rows built again, the mode left, the window closing) takes it along.
    notes->SetDetachedHook(
        [](UIElement* element)
        {
            auto* display = static_cast<PhraseEditorElement2*>(element);
            if (display->DragPreviewActive()) display->FinishDragPreview(false);
        });
    notes->ComputeNoteRange();
    return notes;
}

bool SongStructureView::SetSongTitle(const PString& text)
{
    // The text is compared before an empty one is replaced. Clearing a title stores "Untitled",
    // but an empty text on a song that has no name counts as unchanged and returns false.
    if (fView.song == nullptr || text == fView.song->name) return false;
    const PString title = text.IsEmpty() ? PString("Untitled") : text;
    fView.song->name = title;
    // The root fragment carries the title as well, and the two names are kept equal here.
    if (SongFragment* root = fView.song->GetRootFragment()) root->name = title;
    if (song_title_label != nullptr) song_title_label->SetText(title.String());
    return true;
}

bool SongStructureView::SetComposerName(const PString& text)
{
    if (fView.song == nullptr || text == fView.song->composer) return false;
    // Unlike the title, an empty composer is stored as empty, and the placeholder appears only in
    // the label.
    fView.song->composer = text;
    PString line("by ");
    line.Append(text.IsEmpty() ? "<composer>" : text.String());
    if (composer_label != nullptr) composer_label->SetText(line.String());
    return true;
}

bool SongStructureView::RenameStructureFragment(SongFragment* fragment, const PString& text)
{
    if (fragment == nullptr || text == fragment->name) return false;
    fragment->name = text.IsEmpty() ? PString("Untitled") : text;
    // A line can own a strip with no label in the compact form, and such a button keeps its empty
    // label.
    for (UIButton* button : aux_elements)
        if (button->GetUserData() == fragment && !button->Label().IsEmpty())
            button->SetLabel(fragment->name.String());
    // Reaches the part buttons, which aux_elements does not hold. FindIf gives one element, and
    // the cast inside the predicate makes the static_cast below valid.
    if (UIElement* found = fView.FindIf(
            [fragment](UIElement* e) { return e->GetUserData() == fragment && dynamic_cast<UIButton*>(e); }))
    {
        auto* button = static_cast<UIButton*>(found);
        if (!button->Label().IsEmpty()) button->SetLabel(fragment->name.String());
    }
    fView.BroadcastChange("FragmentDataChanged", fragment);
    fView.RecordUndo(fragment->level == 1 ? "Part renamed" : "Line renamed");
    return true;
}

void SongStructureView::RecolourPart(SongFragment* part, uint32_t argb)
{
    if (part == nullptr) return;
    // The alpha is forced to full, so 0x00336699 is stored as 0xFF336699.
    part->colour = argb | 0xFF000000u;
    if (part->level == 1)
        for (int i = 0; i < part->CountChildren(); ++i)
        {
            // Each line's old colour is wiped before AssignColours gives it a new one from the
            // part, so the lines follow the part's new colour.
            part->ChildAt(i)->colour = 0;
            part->AssignColours(part->ChildAt(i), false);
        }
    // Updates the existing buttons in place, with no rebuild, since the picker calls this for each
    // change. Any button below the view that has user data is read as pointing to a SongFragment,
    // so other data must not be stored on buttons here.
    fView.FindIf(
        [&](UIElement* e)
        {
            auto* button = dynamic_cast<UIButton*>(e);
            auto* shown = button != nullptr ? static_cast<SongFragment*>(button->GetUserData()) : nullptr;
            if (shown == part || (shown != nullptr && shown->parent == part))
            {
                button->SetRounded(part->colour, -1, true);
                button->SetFillTokens(part->colour, part->colour, part->colour);
            }
            return false;
        });
    fView.Invalidate();
}

// The tests run from the most specific press to the least: a double click opens the fragment on
// the timeline, Ctrl on a part opens the colour picker, a plain left press does nothing, and what
// remains asks for a new name. Dragging arrives through a handler of its own.
void SongStructureView::StructureButtonPressed(SongFragment* fragment, UIButton* button, int buttons,
                                               int clicks, int modifiers)
{
    if (fragment == nullptr) return;
    if (clicks >= 2)
    {
        // Leaving the mode can take the pressed button out of the view, so nothing after this line
        // uses button. The fragment belongs to the song and is still there for the zoom.
        fView.SetEditingMode(0);
        fView.ZoomTimelineToRange(false, fragment->start, fragment->start + fragment->length);
        return;
    }
    auto* host = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (fragment->level == 1 && (modifiers & SongView::kCtrlKey) != 0)
    {
        if (host == nullptr) return;
        // The picker keeps the part's chroma and lightness family: hue from the part's colour, chroma 0.22
        // and lightness 0.65, always opaque.
        constexpr float kPartChroma = 0.22f;
        constexpr float kPartLightness = 0.65f;
        auto picker =
            std::make_shared<UIColorControl>(nullptr, 0, StructureSize(2), false, false, true, nullptr, 0);
        picker->useHCL = true;
        picker->fixedChroma = kPartChroma;
        picker->fixedLightness = kPartLightness;
        picker->SetColor(fragment->colour | 0xFF000000u, false);
        ui_hcl_color start;
        const uint32_t opaque = fragment->colour | 0xFF000000u;
        // Only the hue and alpha of this conversion are kept; chroma and lightness are overwritten
        // just below with the fixed values.
        ColorToHCL(&opaque, &start.hue, &start.chroma, &start.lightness, &start.alpha);
        start.chroma = kPartChroma;
        start.lightness = kPartLightness;
        picker->hcl = start;
        picker->onChange =
            [this, fragment, alive = std::weak_ptr<bool>(fView.fAlive)](UIColorControl* changed)
        {
            if (alive.expired() || fView.song == nullptr || fView.song->GetRootFragment() == nullptr) return;
            // The part may have gone while the picker stayed open.
            if (fView.song->GetRootFragment()->FindInTree(fragment) == nullptr) return;
            RecolourPart(fragment, changed->ShownColor() | 0xFF000000u);
        };
        const PRect frame = button->GetFrame();
        const PPoint at{frame.right, std::floor((frame.top + frame.bottom) / 2)};
        // The previous picker (and its layer) goes first.
        structure_colour_picker = picker;
        picker->OpenHCLColorSelectorLayer(start, host, at, true, false,
                                          [](UIColorControl* control, ui_hcl_color c)
                                          { control->ApplyHCL(c); });
        return;
    }
    if (buttons == SongView::kLeftButton) return;
    // Parts can be renamed at any time, lines only when the setting allows it.
    if (fragment->level != 1 && !SongFragment::LinesCanBeRenamed()) return;
    if (host == nullptr) return;
    host->OpenStandardModalTextEditingLayer2(
        fragment->level == 1 ? "Set part name" : "Set line name", fragment->name.String(), 0,
        button->GetFrame(), 1,
        [this, fragment, alive = std::weak_ptr<bool>(fView.fAlive)](PString text)
        {
            if (!alive.expired()) RenameStructureFragment(fragment, text);
        });
}

// Passes the fragment's range and the button's state to the editor and leaves a callback for the
// end of playback. The button passed in is not kept for that callback, since a rebuild can replace
// it while the song plays.
void SongStructureView::PlayStructureFragment(SongFragment* fragment, UIButton* button, int32_t state,
                                              bool toEnd)
{
    if (fView.editor == nullptr || fragment == nullptr) return;
    std::weak_ptr<bool> alive = fView.fAlive;
    fView.editor->PlaySongSection(fragment->start, fragment->start + fragment->length, state, toEnd,
                                  [this, alive, fragment]
                                  {
                                      if (alive.expired()) return;
                                      // The row may have been rebuilt meanwhile: its button is found again.
                                      if (UIElement* found = fView.FindIf(
                                              [fragment](UIElement* e)
                                              {
                                                  // A Play button belongs to the fragment when the
                                                  // first child of its row carries that fragment, so
                                                  // the name button must stay first in a row. The
                                                  // fragment is only compared as an address and not
                                                  // read, so the test still holds after the fragment
                                                  // was deleted.
                                                  auto* b = dynamic_cast<UIButton*>(e);
                                                  return b != nullptr && b->GetName() != nullptr &&
                                                         PString(b->GetName()) == "Play" &&
                                                         b->Parent() != nullptr &&
                                                         b->Parent()->ChildAt(0)->GetUserData() == fragment;
                                              }))
                                      {
                                          static_cast<UIButton*>(found)->SetState(0);
                                          found->Invalidate();
                                      }
                                      HighlightPlayingChordBoxes(-1);
                                  });
    (void)button;
}

bool SongStructureView::DuplicateStructureFragment(SongFragment* fragment)
{
    // Only parts and lines can be duplicated; the root and the chord slots below a line are
    // refused without a message.
    if (fView.song == nullptr || fragment == nullptr || fragment->level < 1 || fragment->level > 2)
        return false;
    // Happens before the locks are tried, so playback stays stopped even when the edit is then
    // refused.
    if (fView.editor != nullptr && fView.editor->IsSongPlaying()) fView.editor->StopPlayback(false, false);
    SongFragment* copy = nullptr;
    {
        // The inner block ends the window's lock before the broadcast and the undo step, while
        // copy is declared outside because the broadcast needs it.
        structure_edit_locks locks;
        if (!TakeStructureEditLocks(locks, fView.Window(), fView.song))
        {
            last_structure_refusal = "The composition is busy: nothing was duplicated.";
            fView.last_feedback = last_structure_refusal;
            if (auto* host = dynamic_cast<UIWindowBase*>(fView.Window()))
                UIWindowBase::ShowErrorFeedback(host, last_structure_refusal);
            return false;
        }
        // Read before the tree changes, so that the tracks are given the range the fragment had
        // when the button was pressed. The tree and the tracks have to change under one hold of
        // the song's lock, or their ticks would no longer match.
        const int32_t start = fragment->start;
        const int32_t length = fragment->length;
        copy = SongFragment_AddAfter(fragment);
        if (copy == nullptr) return false;
        for (Track* track : fView.song->tracks)
            track->DuplicateRange(start, length);
        if (SongFragment* root = fView.song->GetRootFragment()) root->ClearSelection();
        copy->selected = true;
        MarkStructureChanged(fView.song);
        // RegenerateSongView waits for the song's lock and must find it free. The window's lock
        // stays held and is taken once more inside, by the same thread, so no one else gets the
        // window between the change and the new rows.
        locks.ReleaseSong();
        RegenerateSongView();
    }
    if (Context* context = fView.OwningContext())
        context->Broadcast("SongStructureChanged", nullptr, copy, 0, nullptr, true);
    fView.RecordUndo(fragment->level == 1 ? "Part duplicated" : "Line duplicated");
    return true;
}

bool SongStructureView::DeleteStructureFragment(SongFragment* fragment)
{
    if (fView.song == nullptr || fragment == nullptr || fragment->level < 1 || fragment->level > 2)
        return false;
    // A part's only line goes with its part; the composition's only part stays, since a song keeps one line.
    if (fragment->level == 2 && fragment->parent != nullptr && fragment->parent->CountChildren() == 1)
        fragment = fragment->parent;
    if (fragment->parent != nullptr && fragment->parent->level == 0 && fragment->parent->CountChildren() == 1)
    {
        last_structure_refusal = "The composition keeps at least one line.";
        fView.last_feedback = last_structure_refusal;
        if (auto* host = dynamic_cast<UIWindowBase*>(fView.Window()))
            UIWindowBase::ShowErrorFeedback(host, last_structure_refusal);
        return false;
    }
    if (fView.editor != nullptr && fView.editor->IsSongPlaying()) fView.editor->StopPlayback(false, false);
    // Read after the step up from line to part, so the undo text names what was really removed. It
    // is also kept because the fragment is already out of the tree when the text is chosen.
    const bool part = fragment->level == 1;
    // Declared outside the block so that the removed fragments outlive the rebuild and the
    // broadcast.
    TList<SongFragment*> detached;
    {
        structure_edit_locks locks;
        if (!TakeStructureEditLocks(locks, fView.Window(), fView.song))
        {
            last_structure_refusal = "The composition is busy: nothing was removed.";
            fView.last_feedback = last_structure_refusal;
            if (auto* host = dynamic_cast<UIWindowBase*>(fView.Window()))
                UIWindowBase::ShowErrorFeedback(host, last_structure_refusal);
            return false;
        }
        SongFragment* parent = fragment->parent;
        // A fragment that is no longer in the tree is turned away here, before any track has lost
        // time.
        if (parent == nullptr || parent->IndexOfChild(fragment) < 0) return false;
        const int32_t start = fragment->start;
        const int32_t length = fragment->length;
        // The tracks and the envelope lose the same range as the tree, all under the song's lock.
        // Leaving one of them out would shift its content against the lines that follow.
        for (Track* track : fView.song->tracks)
            track->RemoveTime(start, length);
        if (!fView.song->globalEnvelope.parameters.empty())
            fView.song->globalEnvelope.parameters[0].curve.DeleteRange(start, length);
        // Takes the fragment out of the tree without freeing it, as the old rows still point at it
        // until RegenerateSongView has replaced them.
        fragment->DetachInto(detached);
        MarkStructureChanged(fView.song);
        locks.ReleaseSong();
        RegenerateSongView();
    }
    if (Context* context = fView.OwningContext())
        context->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    fView.RecordUndo(part ? "Part removed" : "Line removed");
    // Freed last: the rows just rebuilt and the broadcast no longer point at them.
    for (SongFragment* gone : detached)
        delete gone;
    return true;
}
