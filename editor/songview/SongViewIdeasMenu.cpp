/*
 * Fills a track's idea options pop-up and carries out its items. An item keeps a track id and not
 * a pointer; UnderSongLock turns the id into a track while holding the song's lock and runs the
 * change on it. Clear, Paste and Load collect the entries the track loses, and RebuildAfterChange
 * hands them on before asking for new panels. Save and Load are reached through a file panel, and
 * results are reported by ShowIdeasFeedback.
 */
#include "editor/songview/SongViewIdeasMenu.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "library/IdeaDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackIdeaFile.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace
{
constexpr uint32_t kIdeasErrorColour = 0xae0000;
constexpr uint32_t kIdeasNoteColour = 0x0;
constexpr int32_t kClearedIdeaHeight = 160;
// This label and the next also serve as keys: AddRhythmUse finds the two items again by comparing
// label text, so both uses must go through these constants.
constexpr const char* kApplyRhythmLabel = "Use rhythms for 'Apply Rhythm'";
constexpr const char* kRhythmMapperLabel = "Use rhythms for 'Rhythm Mapper'";

// Returns the first track with the id, passing over null entries, or null when there is no song or
// no match. Callers have to expect null.
Track* FindTrackById(SongView& view, int id)
{
    if (view.song == nullptr) return nullptr;
    for (Track* track : view.song->tracks)
        if (track != nullptr && track->id == id) return track;
    return nullptr;
}

void ShowIdeasFeedback(SongView& view, const std::string& text, bool error)
{
    // Stored before the test for empty text, so a step that went well also clears the message left
    // by an earlier one. Without a UIWindowBase the text is recorded but not shown.
    view.last_feedback.SetTo(text.c_str());
    if (text.empty()) return;
    if (auto* window = dynamic_cast<UIWindowBase*>(view.Window()))
        window->ShowFeedbackMessage(error ? kIdeasErrorColour : kIdeasNoteColour, 0, 0, text.c_str(), 0, 0,
                                    nullptr, 0, 0, true);
}

// The panels are rebuilt from the changed settings; what the track lost lives until they no longer show it.
void RebuildAfterChange(SongView& view, DroppedIdeaEntries&& dropped)
{
    if (auto* context = dynamic_cast<SongEditorContext*>(view.GetContext()))
    {
        // The entries are handed over before the message is sent, so the context already holds
        // them when the rebuild is handled.
        context->RetireIdeaEntries(std::move(dropped));
        context->SendMessage(FourCC("Rege"), true, 100000);
        return;
    }
    // Without a song editor context nothing is moved out of dropped. The caller's object still
    // owns the entries and outlives this call.
    view.RebuildLayout();
}

// Runs change on the track under the song's lock; false when the track or the lock is not to be had.
template <typename Change> bool UnderSongLock(SongView& view, int trackId, Change change)
{
    Song* song = view.song;
    // A failed Lock returns here without an unlock; past this line the lock is held and must be
    // given back.
    if (song == nullptr || !song->trackLock.Lock()) return false;
    // The lookup is made under the lock, and the pointer is used only until the unlock. A track
    // that is not found skips the change but still reaches UnlockSong.
    Track* track = FindTrackById(view, trackId);
    if (track != nullptr) change(*track);
    TESKEditor::UnlockSong(song);
    return track != nullptr;
}

std::string IdeaFolder()
{
    if (IdeaDB* library = GetIdeaDB()) return library->Root().String();
    return {};
}

// The pointer to member lets one function serve all the on/off items. The callback holds a
// reference to the view, so the view must outlive the pop-up's items.
void AddToggle(UIPopUp& popUp, const char* label, int32_t Track::*field, SongView& view, int trackId)
{
    auto* item = new UIMenuItem(
        label,
        [&view, trackId, field](UIMenuItem* chosen)
        {
            bool on = false;
            UnderSongLock(view, trackId,
                          [&](Track& track)
                          {
                              // Any value other than 0 counts as on: 0 becomes 1, while 1 or 5
                              // becomes 0. The mark is then set from the value written, not from
                              // the item's previous mark.
                              track.*field = track.*field != 0 ? 0 : 1;
                              on = track.*field != 0;
                          });
            if (chosen != nullptr) chosen->SetMarked(on);
        },
        false);
    popUp.AddItem(item)->SetMarked(FindTrackById(view, trackId) != nullptr &&
                                   FindTrackById(view, trackId)->*field != 0);
}

void AddRhythmUse(UIPopUp& popUp, const char* label, int32_t value, SongView& view, int trackId)
{
    UIPopUp* menu = &popUp;
    auto* item = new UIMenuItem(
        label,
        [&view, trackId, value, menu](UIMenuItem*)
        {
            int32_t now = 0;
            UnderSongLock(view, trackId,
                          [&](Track& track)
                          {
                              // Choosing the use already in force turns it off. From 1, choosing 2
                              // gives 2, and choosing 2 again gives 0, which leaves both items
                              // unmarked. The pop-up's other items match neither label and keep
                              // their marks.
                              track.ideaRhythmUse = track.ideaRhythmUse == value ? 0 : value;
                              now = track.ideaRhythmUse;
                          });
            // The two items share the field: exactly the one in force is marked.
            for (UIMenuItem* entry : menu->Items())
            {
                const std::string_view text(entry->Label().String());
                if (text == kApplyRhythmLabel)
                    entry->SetMarked(now == 1);
                else if (text == kRhythmMapperLabel)
                    entry->SetMarked(now == 2);
            }
        },
        false);
    const Track* track = FindTrackById(view, trackId);
    popUp.AddItem(item)->SetMarked(track != nullptr && track->ideaRhythmUse == value);
}

void ShowPanel(SongView& view, int trackId, bool save)
{
    const std::string folder = IdeaFolder();
    SongView* owner = &view;
    auto* panel = new UIFilePanel(save ? file_panel_mode::kSaveFile : file_panel_mode::kOpenFile,
                                  folder.c_str(), save ? ideas_menu::kProposedName : nullptr,
                                  save ? ideas_menu::kSaveTitle : ideas_menu::kLoadTitle,
                                  [owner, trackId, save](UIFilePanel* chosen)
                                  {
                                      // Only result 0 leads to a save or load; any other result
                                      // just ends the panel.
                                      if (chosen->GetResult() == 0)
                                      {
                                          const char* path = chosen->GetPath().String();
                                          if (save)
                                              ideas_menu::Save(*owner, trackId, path);
                                          else
                                              ideas_menu::Load(*owner, trackId, path);
                                      }
                                      // The panel is freed here after its answer, whatever the
                                      // result. One whose Show returns nonzero is deleted at the
                                      // end of ShowPanel instead.
                                      delete chosen;
                                  });
    panel->SetFilter(ideas_menu::kFilter);
    // The callback runs on the window's looper, where the track may change.
    if (panel->Show(view.editor != nullptr ? view.editor->GetWindow() : nullptr) != 0) delete panel;
}
} // namespace

namespace ideas_menu
{
const char* Clear(SongView& view, int trackId)
{
    // Declared outside the locked step so that the lost entries survive the unlock and can be
    // passed to the rebuild. When the track or the lock is not to be had, the method returns
    // before touching the saved height or the layout.
    DroppedIdeaEntries dropped;
    if (!UnderSongLock(view, trackId, [&](Track& track) { ClearIdeaSettings(track, &dropped); })) return "";
    // The height the track gets back when its Idea Tool switch goes off is the default one again.
    view.idea_saved_heights[trackId] = kClearedIdeaHeight;
    RebuildAfterChange(view, std::move(dropped));
    return "";
}

void Copy(SongView& view, int trackId)
{
    UnderSongLock(view, trackId, [](Track& track) { track_idea::Copy(track); });
}

const char* Paste(SongView& view, int trackId)
{
    track_idea::ApplyResult result;
    UnderSongLock(view, trackId, [&](Track& track) { result = track_idea::Paste(track); });
    // Nothing on the clipboard means nothing changed, so this case reports and leaves without a
    // rebuild.
    if (result.error == track_idea::kNothingToPaste)
    {
        ShowIdeasFeedback(view, result.error, true);
        return track_idea::kNothingToPaste;
    }
    ShowIdeasFeedback(view, result.Message(), !result.Ok());
    RebuildAfterChange(view, std::move(result.dropped));
    // The result is a local object, so the pointer returned must not lead into it. The caller gets
    // a fixed text, while the fuller message has already gone to the feedback.
    return result.Ok() ? "" : track_idea::kNotAnIdeaFile;
}

std::string Save(SongView& view, int trackId, const char* path)
{
    std::string error;
    UnderSongLock(view, trackId, [&](Track& track) { track_idea::Save(track, path, &error); });
    // The text is empty after a successful save, in which case this only clears the last feedback
    // and shows no message.
    ShowIdeasFeedback(view, error, true);
    return error;
}

std::string Load(SongView& view, int trackId, const char* path)
{
    PBuffer bytes;
    std::string error;
    track_idea::ApplyResult result;
    // The file is read before the lock is taken, so the song is not held up by the disk. If
    // reading fails, the track is never touched and the reader's error becomes the result.
    if (!track_idea::ReadFile(path, bytes, &error))
        result.error = error;
    else
        UnderSongLock(view, trackId,
                      [&](Track& track)
                      { result = track_idea::Apply(track, bytes.Data(), bytes.Capacity()); });
    ShowIdeasFeedback(view, result.Message(), !result.Ok());
    RebuildAfterChange(view, std::move(result.dropped));
    return result.error;
}
} // namespace ideas_menu

void InitializeIdeasPopup(UIPopUp& popUp, Track& track, SongView& view)
{
    popUp.RemoveAllItems();
    // The id is copied out because the callbacks run later, when the reference to the track may no
    // longer hold.
    const int trackId = track.id;
    AddToggle(popUp, "Bind phrases and variations", &Track::ideaBindVariations, view, trackId);
    AddToggle(popUp, "Select phrases from list in random order", &Track::ideaRandomPhrases, view, trackId);
    AddToggle(popUp, "Remove used phrases from list", &Track::ideaRemoveUsed, view, trackId);
    AddToggle(popUp, "Select variations from list in random order", &Track::ideaRandomVariations, view,
              trackId);
    AddToggle(popUp, "Apply variations in order", &Track::ideaVariationsInOrder, view, trackId);
    // The values 1 and 2 must agree with the ones AddRhythmUse compares when it sets the marks
    // again.
    AddRhythmUse(popUp, kApplyRhythmLabel, 1, view, trackId);
    AddRhythmUse(popUp, kRhythmMapperLabel, 2, view, trackId);
    SongView* owner = &view;
    popUp.AddSeparator();
    popUp.AddItem(new UIMenuItem(
        "Clear track idea settings", [owner, trackId](UIMenuItem*) { ideas_menu::Clear(*owner, trackId); },
        false));
    popUp.AddItem(new UIMenuItem(
        "Save track idea settings...", [owner, trackId](UIMenuItem*) { ShowPanel(*owner, trackId, true); },
        false));
    popUp.AddItem(new UIMenuItem(
        "Load track idea settings...", [owner, trackId](UIMenuItem*) { ShowPanel(*owner, trackId, false); },
        false));
    popUp.AddSeparator();
    popUp.AddItem(new UIMenuItem(
        "Copy track idea settings", [owner, trackId](UIMenuItem*) { ideas_menu::Copy(*owner, trackId); },
        false));
    popUp.AddItem(new UIMenuItem(
        "Paste track idea settings", [owner, trackId](UIMenuItem*) { ideas_menu::Paste(*owner, trackId); },
        false));
}
