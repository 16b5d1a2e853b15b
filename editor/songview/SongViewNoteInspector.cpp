/*
 * Creates a UINoteInspector for a song view and connects the two through callbacks that share one
 * link object. Selection changes run from the view to the inspector through note_inspector_hook,
 * while conversions, deletions, pastes and other edits come back through the owner hooks and end
 * in the view's commit, layout and undo calls. When either side goes, it cuts the link, after
 * which the hooks holding it find a null view and do nothing or return a fallback value.
 */
#include "editor/songview/SongViewNoteInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UINoteInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "framework/PLock.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <memory>
#include <set>

namespace
{
// A lane the view no longer lists may have been deleted by a relayout.
PhraseEditorElement2* LiveLane(SongView* view, PhraseEditorElement2* lane)
{
    return lane != nullptr && view->piano_rolls.HasItem(lane) ? lane : nullptr;
}

void FollowNoteSelection(SongView* view, UINoteInspector* inspector)
{
    // Without a live lane the inspector receives an empty selection and a null lane, not notes
    // from a lane that is gone.
    PhraseEditorElement2* lane = LiveLane(view, view->focused_piano_roll);
    TArray<SelectedNoteRef> notes;
    if (lane != nullptr) lane->CollectSelectedNotes(&notes);
    inspector->SetSelectedNotes(notes, lane);
}

// The edited notes become their phrases' notes, the tracks sound them, and the change is one undo step.
void SongViewNotesChanged(UINoteInspector* inspector, void* data)
{
    auto* view = static_cast<SongView*>(data);
    // The sets remove duplicates: three selected notes in two phrases of one track lead to two
    // commits and a single render.
    std::set<PhraseInstance*> phrases;
    for (int32_t i = 0; i < inspector->selection.CountItems(); ++i)
        if (PhraseInstance* phrase = inspector->selection.ItemAt(i)->phrase) phrases.insert(phrase);
    std::set<Track*> tracks;
    for (PhraseInstance* phrase : phrases)
    {
        phrase->CommitEditList(true);
        if (phrase->track != nullptr) tracks.insert(phrase->track);
    }
    // Rendering waits until all phrases are committed, so one pass per track takes in every
    // change.
    for (Track* track : tracks)
    {
        track->MarkAllDirty(true);
        track->RenderPhrases(true);
    }
    view->UpdateLayout(true);
    if (view->Window() != nullptr) view->Invalidate();
    view->RecordUndo("Notes changed");
}
} // namespace

// Returns null without a view or a parent. The editor may be null; then only the shortcut receiver
// is left unset.
UINoteInspector* AttachSongViewNoteInspector(SongView* view, Context* parent, TESKEditor* editor)
{
    if (view == nullptr || parent == nullptr) return nullptr;
    // Either side may go first (the view with the window's tree, the inspector with the context): each hook
    // goes through the link and does nothing once the view is gone, and each side cuts the link as it goes.
    struct note_inspector_link
    {
        SongView* view = nullptr;
        UINoteInspector* inspector = nullptr;
        TESKEditor* editor = nullptr;
        // Cutting twice is harmless, since the first call nulls all three pointers and each block
        // tests its own. They are always cleared together, so a hook that finds a view also has
        // its inspector.
        void Cut()
        {
            if (view != nullptr)
            {
                view->note_inspector_hook = nullptr;
                view->note_inspector_release = nullptr;
                view->note_inspector = nullptr;
                // A lane that points to a different inspector keeps it.
                for (PhraseEditorElement2* lane : view->piano_rolls)
                    if (lane != nullptr && lane->noteInspector == inspector) lane->noteInspector = nullptr;
            }
            if (inspector != nullptr) inspector->element = nullptr;
            if (editor != nullptr) editor->GetShortcutReceivers().songViewNotes = nullptr;
            view = nullptr;
            inspector = nullptr;
            editor = nullptr;
        }
    };
    auto link = std::make_shared<note_inspector_link>();
    auto* inspector = new UINoteInspector(parent, false);
    link->view = view;
    link->inspector = inspector;
    link->editor = editor;
    inspector->changeCallback = &SongViewNotesChanged;
    inspector->changeUserData = view;
    UINoteInspector::owner_hooks& owner = inspector->owner;
    owner.convertNotes = [link](int32_t encoding)
    {
        if (link->view != nullptr) link->view->SetNoteMapping(encoding);
    };
    owner.removeSelectedNotes = [link]
    {
        if (link->view != nullptr) link->view->DeleteSelectedNotes();
    };
    owner.copySelectedNotes = [link]
    {
        if (link->view != nullptr) link->view->CopySelectedNotesToClipboard();
    };
    owner.pasteStart = [link] { return link->view != nullptr ? link->view->timeline_position.load() : 0; };
    // Pastes the view's clipboard at a tick and returns the tick where the pasted notes end, or
    // the given position when nothing could be pasted. At position 960, notes at 0 (length 240)
    // and 480 (length 480) end at 1200 and 1920, so 1920 is returned.
    owner.pasteNotes = [link](int32_t position)
    {
        SongView* songView = link->view;
        PhraseEditorElement2* lane =
            songView != nullptr ? LiveLane(songView, link->inspector->element) : nullptr;
        if (lane == nullptr || songView->note_clipboard == nullptr) return position;
        const PhraseNoteList& notes = songView->note_clipboard->definition.notes;
        int32_t end = position;
        {
            // The renderer reads the lane's phrases: the pasted notes go in under the song's track lock.
            Song* song = songView->song;
            PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
            if (song != nullptr && !lock) return position;
            for (int32_t i = 0; i < notes.CountEvents(); ++i)
            {
                const PhraseNoteEvent& note = notes.EventAt(i);
                // Clipboard notes start at tick 0, so position is the shift for all of them. The
                // third argument is true for the first note only.
                lane->PasteNoteAt(position, &note, i == 0, false);
                end = std::max<int32_t>(end, position + note.start + note.length);
            }
        }
        // The commit and layout run after the lock's scope has closed. A clipboard phrase without
        // notes leaves no undo step.
        if (notes.CountEvents() > 0)
        {
            songView->CommitNoteEdits();
            songView->UpdateLayout(true);
            songView->RecordUndo("Notes pasted");
        }
        return end;
    };
    owner.notesEdited = [link](const char* label)
    {
        SongView* songView = link->view;
        if (songView == nullptr) return;
        songView->CommitNoteEdits();
        songView->UpdateLayout(true);
        if (songView->Window() != nullptr) songView->Invalidate();
        // The label is passed as an argument to "%s" so that a percent sign in it is not read as a
        // format.
        songView->RecordUndo("%s", label);
    };
    // Once the view is gone the hook still has to return a number, here 256.
    owner.snapTicks = [link] { return link->view != nullptr ? link->view->SnapTicks() : 256; };
    owner.window = [link]
    { return link->view != nullptr ? dynamic_cast<UIWindowBase*>(link->view->Window()) : nullptr; };
    owner.holdsElement = [link](PhraseEditorElement2* lane)
    { return link->view != nullptr && LiveLane(link->view, lane) != nullptr; };
    owner.detach = [link] { link->Cut(); };

    view->note_inspector = inspector;
    view->note_inspector_release = [link]
    {
        // Cut clears link->inspector, so the pointer is taken beforehand for the step after it.
        UINoteInspector* kept = link->inspector;
        link->Cut();
        // The notes the inspector refers to go with the view; its views are rebuilt at its next selection.
        if (kept != nullptr) kept->selection.MakeEmpty();
    };
    // This reaches just the lanes that exist at the time of the call.
    for (PhraseEditorElement2* lane : view->piano_rolls)
        if (lane != nullptr) lane->noteInspector = inspector;
    // The phrase argument is ignored: the selection is collected afresh from the view's focused
    // lane, which SetNoteInspectorTarget stores before it calls this hook.
    view->note_inspector_hook = [link](PhraseInstance*)
    {
        if (link->view != nullptr) FollowNoteSelection(link->view, link->inspector);
    };
    if (editor != nullptr)
        editor->GetShortcutReceivers().songViewNotes = [link](UIElement* target, PMessage& message)
        {
            // This test covers the inspector as well, because Cut clears both pointers in one go.
            if (link->view == nullptr) return;
            // The shortcut names the lane it applies to; without one the inspector's own lane serves.
            if (auto* lane = LiveLane(link->view, dynamic_cast<PhraseEditorElement2*>(target)))
                link->inspector->element = lane;
            link->inspector->MessageReceived(&message);
        };
    return inspector;
}
