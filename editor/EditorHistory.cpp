#include "editor/KeyboardShortcut.h"
#include "editor/TESKEditor.h"

#include "framework/FourCC.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
constexpr uint32_t kDoMessage = FourCC("DO!!");
// 510 characters of label and the terminating zero.
constexpr size_t kLabelBuffer = 511;

bool HistoryMainRendererPlays(RTSongRendererHandler* hub)
{
    if (hub == nullptr) return false;
    RTSongRenderer* main = hub->GetRenderer(0);
    return main != nullptr && main->IsPlaying();
}
} // namespace

void TESKEditor::MarkCompositionModified()
{
    fModificationCount.fetch_add(1);
    TellCompositionChanged();
}

void TESKEditor::TellCompositionChanged()
{
    std::lock_guard guard(fChangeListenerLock);
    if (fChangeListener) fChangeListener();
}

void TESKEditor::SetCompositionChangeListener(std::function<void()> listener)
{
    std::lock_guard guard(fChangeListenerLock);
    fChangeListener = std::move(listener);
}

void TESKEditor::Do(const char* format, ...)
{
    UIWindowBase* window = GetWindow();
    if (window == nullptr || format == nullptr) return;
    char label[kLabelBuffer];
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(label, sizeof label, format, arguments);
    va_end(arguments);

    // The change counts at once, so a close right after an edit asks to save even before the snapshot
    // message has been handled.
    MarkCompositionModified();
    PostHistorySnapshot(label);
}

void TESKEditor::PostHistorySnapshot(const char* label)
{
    UIWindowBase* window = GetWindow();
    if (window == nullptr || label == nullptr) return;
    PMessage message(kDoMessage);
    message.AddString("str", label);
    message.handler = [this](PMessage* posted, void*)
    {
        const char* text = posted->GetString("str", 0);
        StoreHistorySnapshot(text != nullptr ? text : "");
        return true;
    };
    window->PostMessage(&message);
}

void TESKEditor::StoreHistorySnapshot(const char* label)
{
    if (Song* song = GetSong())
    {
        // Hosted plug-ins' states can be large and slow to read: unless the user asks for them, only the
        // state taken right after opening keeps them.
        if (Options().historyPluginStates == 0 && std::strcmp(label, "Composition opened") != 0)
            song->includePluginStates = 0;
        CompositionHistory::Get().AddSong(label, *song);
    }
    UpdateUndoRedoButtons();
}

void TESKEditor::AddToHistoryWithComments()
{
    UIWindowBase* window = GetWindow();
    if (window == nullptr) return;
    auto* content = new UIElement(VERTICAL, "history comment", 0, 0);
    const float caption =
        static_cast<float>(PFontManager::Get()->StringWidth("Comment:", nullptr, nullptr, nullptr)) + 10;
    auto* comment = new UITextControl(200, "Comment:", caption, 0);
    comment->SetName("labl");
    comment->SetText("Comment", "Comment");
    content->AddChild(comment);
    constexpr ModalButtons kOKCancel = 3;
    const auto store = [this, comment]
    {
        const char* text = comment->GetText();
        // The comment is the label as typed: never a format, so a "%" in it stays a "%".
        if (text != nullptr && *text != 0) Do("%s", text);
    };
    if (window->LockWindow())
    {
        window->OpenStandardModalLayer2(content, "Store composition in history with comment", kOKCancel, 0,
                                        store);
        window->UnlockWindow();
    }
    else
        delete content;
}

void TESKEditor::UpdateUndoRedoButtons()
{
    CompositionHistory& history = CompositionHistory::Get();
    {
        auto table = history.LockTable();
        const int32_t undo = history.GetPreviousId(-1);
        const int32_t redo = history.GetNextId();
        auto helpText = [&](int32_t target, const char* none, const char* action, uint32_t command)
        {
            if (target < 0) return PString(none);
            PString text(action);
            const PString key = KeyboardShortcut::CommandText(GetFocusHandler(), command, true);
            if (!key.IsEmpty())
            {
                text += "  (";
                text += key;
                text += ")";
            }
            const int32_t index = history.FindIndex(target);
            if (index >= 1)
            {
                const char* entryLabel = history.Entries()[static_cast<size_t>(index)].label;
                if (entryLabel[0] != 0)
                {
                    text += ":\n[m]";
                    text.Append(entryLabel, static_cast<int>(strnlen(entryLabel, HistoryEntry::kLabelSize)));
                    text += "[/m]";
                }
            }
            return text;
        };
        fUndoEnabled = undo >= 0;
        fRedoEnabled = redo >= 0;
        fUndoHelp = helpText(undo, "Not possible to undo.", "Undo last action", FourCC("HUnd"));
        fRedoHelp = helpText(redo, "Not possible to redo.", "Redo last action", FourCC("HRed"));
    }
    // The buttons are touched after the store is let go, under the window's lock, since the window lays them
    // out and draws them on its own thread. A caller may hold the song's lock, which a window holder may be
    // waiting for: when the window is busy, its looper sets the buttons once it is free.
    const bool undoEnabled = fUndoEnabled;
    const bool redoEnabled = fRedoEnabled;
    const PString undoHelp = fUndoHelp;
    const PString redoHelp = fRedoHelp;
    auto apply = [this, undoEnabled, redoEnabled, undoHelp, redoHelp]
    {
        for (auto [button, enabled, help] : {std::tuple{fUndoButton, undoEnabled, &undoHelp},
                                             std::tuple{fRedoButton, redoEnabled, &redoHelp}})
        {
            if (button == nullptr) continue;
            button->SetEnabled(enabled);
            button->SetHelpText(*help);
            if (button->Window() != nullptr) button->Invalidate();
        }
    };
    UIWindowBase* window = fUndoButton != nullptr || fRedoButton != nullptr ? GetWindow() : nullptr;
    if (window == nullptr)
    {
        apply();
        return;
    }
    if (window->TryLockWindow())
    {
        apply();
        window->UnlockWindow();
        return;
    }
    window->PostLambda(
        [window, apply](PMessage*, void*)
        {
            const bool locked = window->LockWindow();
            apply();
            if (locked) window->UnlockWindow();
            return true;
        });
}

void TESKEditor::SetUndoRedoButtons(UIButton* undo, UIButton* redo)
{
    fUndoButton = undo;
    fRedoButton = redo;
}

namespace
{
// Where a fragment stands below the root: up to three levels, each its child index plus 1, one byte per
// level with the top level in the lowest byte. False for a fragment deeper than that.
bool FragmentPlace(const SongFragment* fragment, uint32_t* place)
{
    uint32_t levels[3] = {};
    int depth = 0;
    for (const SongFragment* at = fragment; at->parent != nullptr; at = at->parent)
    {
        if (depth == 3) return false;
        const int index = at->parent->IndexOfChild(at);
        if (index < 0 || index > 254) return false;
        levels[depth++] = static_cast<uint32_t>(index + 1);
    }
    *place = 0;
    for (int level = 0; level < depth; ++level)
        *place |= levels[depth - 1 - level] << (8 * level);
    return true;
}

SongFragment* FragmentAtPlace(SongFragment* root, uint32_t place)
{
    SongFragment* at = root;
    for (; at != nullptr && place != 0; place >>= 8)
        at = at->ChildAt(static_cast<int>(place & 0xFF) - 1);
    return at;
}
} // namespace

SongFragment* TESKEditor::SelectedFragment() const
{
    Song* song = fSong.load(std::memory_order_acquire);
    if (fSelectedFragment == nullptr || song == nullptr || song->rootFragment == nullptr) return nullptr;
    return song->rootFragment->FindInTree(fSelectedFragment);
}

void TESKEditor::ReplaceSongWithSnapshot(Song* oldSong, Song* newSong)
{
    if (newSong == nullptr) return;
    newSong->SetFilePath(oldSong != nullptr ? oldSong->GetFilePath() : "");
    newSong->RenderPhrases2(false);
    newSong->liveSectionStart = -1;
    newSong->liveSectionLength = 0;
    newSong->liveKey = 255;

    // The user keeps his place: every track keeps the height it had, matched by id.
    std::map<int32_t, int32_t> heights;
    int32_t selectedHeight = -1;
    if (oldSong != nullptr)
        for (int i = 0; i < oldSong->GetTrackCount(); ++i)
        {
            const Track* track = oldSong->GetTrack(i);
            heights[track->id] = track->laneHeight;
            if (track->id == Song::kFirstSelectedTrackId) selectedHeight = track->laneHeight;
        }
    for (int i = 0; i < newSong->GetTrackCount(); ++i)
    {
        Track* track = newSong->GetTrack(i);
        if (auto found = heights.find(track->id); found != heights.end()) track->laneHeight = found->second;
    }
    if (selectedHeight >= 0)
        if (Track* selected = newSong->GetSelectedTrack(0)) selected->laneHeight = selectedHeight;

    // The selected fragment is found again by its place and name: the fragment objects are the old song's.
    uint32_t selectedPlace = 0;
    PString selectedName;
    SongFragment* selected = SelectedFragment();
    const bool keepSelection = selected != nullptr && FragmentPlace(selected, &selectedPlace);
    if (keepSelection) selectedName = selected->GetName();
    fSelectedFragment = nullptr;

    // Only while the window goes away is the lock refused; nothing would show the snapshot then.
    if (!SwapCurrentSong(newSong, {}))
    {
        delete newSong;
        return;
    }
    AnnounceSongChanged();
    if (keepSelection)
    {
        SongFragment* again = FragmentAtPlace(newSong->rootFragment, selectedPlace);
        if (again != nullptr && again->GetName() == selectedName) fSelectedFragment = again;
    }
}

int32_t TESKEditor::RevertToHistoryEntry(int32_t entryId)
{
    if (HistoryMainRendererPlays(PlaybackHub())) return -1;
    Song* current = LockSong();
    if (current == nullptr)
    {
        UpdateUndoRedoButtons();
        return 0;
    }

    CompositionHistory& history = CompositionHistory::Get();
    auto restored = std::make_unique<Song>();
    bool read = false;
    if (history.Entries().size() > 1 && history.FindIndex(entryId) >= 1)
    {
        const PBuffer& data = history.GetStateData(entryId);
        PBuffer view = data.ReadingView();
        // A state is whole only when the song ends where its data do.
        read = data.Length() > 0 && restored->Unflatten(&view) == 0 && !view.RanShort() && view.AtEnd();
    }
    current->trackLock.Unlock();
    if (!read)
    {
        // The store keeps pointing at the state the editor still shows.
        UIWindowBase::ShowErrorFeedback(GetWindow(), "Revert: Invalid state!");
        return kRevertInvalidState;
    }
    history.SetCurrentId(entryId);
    MarkCompositionModified();
    ReplaceSongWithSnapshot(current, restored.release());
    UpdateUndoRedoButtons();
    return 0;
}

// 'HUnd' and 'HRed': one step back or forward in the composition's history.
void TESKEditor::StepHistory(bool forward)
{
    CompositionHistory& history = CompositionHistory::Get();
    const int32_t target = forward ? history.GetNextId() : history.GetPreviousId(-1);
    if (target < 0) return;
    if (HistoryMainRendererPlays(PlaybackHub()))
    {
        UIWindowBase::ShowErrorFeedback(GetWindow(), forward ? "Redo is not allowed during playback!"
                                                             : "Undo is not allowed during playback!");
        return;
    }
    Song* current = LockSong();
    if (current == nullptr)
    {
        UpdateUndoRedoButtons();
        return;
    }
    auto restored = std::make_unique<Song>();
    if (!forward) current->trackLock.Unlock();
    const int32_t result = forward ? history.Redo(*restored) : history.Undo(*restored);
    if (forward) current->trackLock.Unlock();
    if (result != 0)
        UIWindowBase::ShowErrorFeedback(GetWindow(), forward ? "Redo: Invalid Composition File!"
                                                             : "Undo: Invalid Composition File!");
    else
    {
        MarkCompositionModified();
        ReplaceSongWithSnapshot(current, restored.release());
    }
    UpdateUndoRedoButtons();
}
