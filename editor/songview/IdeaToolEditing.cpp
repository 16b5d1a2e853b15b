/*
 * Changes songs and tracks on behalf of the Idea Tool's controls, and runs the custom phrase order
 * dialog and the options menu. An edit takes the song's track lock, applies the caller's function,
 * unlocks through TESKEditor and then records an undo step. Controls pass a track id, and the
 * track is looked up again for each edit, so a control may outlast its track. The dialog's
 * confirmation takes the same path and then updates the arrangement menus registered with
 * IdeaToolColumn.
 */
#include "editor/songview/IdeaToolEditing.h"

#include "editor/TESKEditor.h"
#include "editor/songview/IdeaToolColumn.h"
#include "editor/songview/IdeaToolControls.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewIdeasMenu.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <vector>

namespace idea_tool
{
bool EditTrack(SongView& view, int32_t trackId, const char* label, const std::function<void(Track&)>& change)
{
    Song* song = view.song;
    if (song == nullptr) return false;
    if (!song->trackLock.Lock())
    {
        IdeaFeedback(view, kBusy);
        return false;
    }
    // Looked up under the lock, so the track list is read in the same locked stretch as the
    // change. The function passed in runs with the lock held and should only touch the model; work
    // on controls belongs after the return. It has finished when EditTrack returns, so it may
    // capture the caller's locals by reference.
    Track* track = IdeaTrackById(song, trackId);
    if (track != nullptr) change(*track);
    TESKEditor::UnlockSong(song);
    // Recorded after the change and after the unlock. The label goes in as an argument to "%s", so
    // a percent sign in it is not read as a format.
    if (track != nullptr) view.RecordUndo("%s", label);
    return track != nullptr;
}

bool EditSong(SongView& view, const char* label, const std::function<void(Song&)>& change)
{
    Song* song = view.song;
    // A view without a song answers false silently; only a refused lock gives feedback.
    if (song == nullptr) return false;
    if (!song->trackLock.Lock())
    {
        IdeaFeedback(view, kBusy);
        return false;
    }
    change(*song);
    TESKEditor::UnlockSong(song);
    view.RecordUndo("%s", label);
    return true;
}

int32_t& ApplyForAllTracks()
{
    // Returned by reference so that the dialog can both read and write it. It is shared by all
    // views, and the dialog's choice stores it as soon as it changes, before the dialog is
    // confirmed.
    static int32_t applyForAll = 0;
    return applyForAll;
}

const char* ConfirmCustomOrder(SongView& view, int32_t trackId, const PString& formula, bool applyToAll)
{
    IdeaToolColumn* column = view.idea_tool.get();
    if (formula.IsEmpty())
    {
        // The formula and the arrangement are cleared together, so the track does not stay on the
        // custom order without a formula.
        EditTrack(view, trackId, kSettingChanged,
                  [](Track& track)
                  {
                      track.ideaCustomOrder.SetTo("");
                      track.ideaArrangement = 0;
                  });
        if (UIUniversalController* control =
                column != nullptr ? column->ArrangementControl(trackId) : nullptr)
            control->SetValue(0);
        IdeaFeedback(view, kInvalidOrder);
        return kInvalidOrder;
    }
    // Ids are collected while the lock is held and the menus are updated after it is released. All
    // tracks change within one EditTrack call, so one undo step covers them. With tracks 1, 2 and
    // 3, where 3 has ideaEnabled 0, confirming for track 1 with applyToAll leaves 1 and 2 in the
    // list.
    std::vector<int32_t> updated;
    const bool done = EditTrack(view, trackId, "Custom phrase order changed",
                                [&](Track& track)
                                {
                                    track.ideaCustomOrder = formula;
                                    track.ideaArrangement = kCustomOrder;
                                    updated.push_back(track.id);
                                    if (!applyToAll || view.song == nullptr) return;
                                    for (Track* other : view.song->tracks)
                                    {
                                        // The track being edited was handled above. The type and
                                        // ideaEnabled tests match those with which IdeaToolColumn
                                        // decides whether a track gets a panel; the two preview
                                        // tracks are left out as well.
                                        if (other == nullptr || other == &track || other->type >= 2 ||
                                            other->id == Track::kPreviewTrackId ||
                                            other->id == Track::kPreviewTrackId2 || other->ideaEnabled == 0)
                                            continue;
                                        other->ideaCustomOrder = formula;
                                        other->ideaArrangement = kCustomOrder;
                                        updated.push_back(other->id);
                                    }
                                });
    if (!done) return "";
    // Only live controls are updated: a track without a panel keeps just its fields.
    if (column != nullptr)
        for (int32_t id : updated)
            if (UIUniversalController* control = column->ArrangementControl(id))
            {
                // Relabels the custom entry with the formula before selecting it, so the menu
                // reads for example "AABA" and not "Custom Order...".
                control->SetValueLabel(kCustomOrder, formula.String());
                control->SetValue(kCustomOrder);
            }
    return "";
}

bool OpenCustomOrderDialog(SongView& view, int32_t trackId)
{
    // True means that the dialog was opened, not that an order was stored. The result arrives
    // later through the callback passed to the window.
    auto* window = dynamic_cast<UIWindowBase*>(view.Window());
    Track* track = IdeaTrackById(view.song, trackId);
    if (window == nullptr || track == nullptr) return false;
    auto* content = IdeaGroup(VERTICAL, "customorder", 6);
    auto* field = new UITextControl(200, 0);
    field->SetName("labl");
    field->SetText(track->ideaCustomOrder.String(), "Arrangement");
    // Shown while the field is empty and not being edited; the placeholder is the editor's.
    field->idleHint.SetTo("Arrangement");
    if (Context* context = view.GetContext())
        field->SetupRecentItems("recent_phraseorders", context, nullptr);
    // The field keeps its own width; the filler takes what the hint below leaves over.
    field->SetSizeLimits(200, 200, -1, -1, 0, -1);
    auto* fieldRow = IdeaGroup(HORIZONTAL, "fieldrow", 0);
    fieldRow->AddChild(field);
    fieldRow->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 64000, 1, 1, 1, 0));
    content->AddChild(fieldRow);
    content->AddTextLine(
        "[b][*1.2]['info'][/*] Hints:[/b] Enter custom phrase order. Use letters [b][*1.2]A[/*][/b], "
        "[b][*1.2]B[/*][/b], [b][*1.2]C[/*][/b], etc for phrases.\n[b][*1.2]A'[/*][/b] means: one variation "
        "applied to [b][*1.2]A[/*][/b]. [b][*1.2]A''[/*][/b] means two variations...\nYou can assign a "
        "length "
        "to letters, e.g. [b][*1.2]A4[/*][/b] means [b][*1.2]A[/*][/b] lasts for 4 quarter notes.\nWhen "
        "length is used, all letters turn to be fixed size units, phrase lengths are ignored.\nLength is "
        "valid "
        "until the next length, so for [b][*1.2]A4BCD[/*][/b] [b][*1.2]B[/*][/b], [b][*1.2]C[/*][/b] and "
        "[b][*1.2]D[/*][/b] are also 4 quarter notes.\nUse [b][*1.2]R[/*][/b] for inserting a rest. E.g. "
        "[b][*1.2]R2[/*][/b] means 2 quarter notes of rest.\nYou can use spaces to make it more readable.");
    content->AddChild(
        Labelled("Apply For All Tracks",
                 IdeaChoice("applyall",
                            "Set the phrase order for all other tracks\nthat are enabled for the "
                            "Idea Tool.",
                            {{"No", 0}, {"Yes", 1}}, ApplyForAllTracks(),
                            [](int32_t value) { ApplyForAllTracks() = value; })));
    SongView* owner = &view;
    window->OpenStandardModalLayer(PRect(), -1, content, "Custom Phrase Order",
                                   modal_buttons::kOK | modal_buttons::kCancel, 0,
                                   [owner, trackId, field]()
                                   {
                                       // Null text becomes an empty string, which
                                       // ConfirmCustomOrder turns into preset 0 with its message.
                                       // The track is passed by id because it may be gone by the
                                       // time the dialog is confirmed.
                                       PString text;
                                       text.SetTo(field->GetText() != nullptr ? field->GetText() : "");
                                       ConfirmCustomOrder(*owner, trackId, text, ApplyForAllTracks() != 0);
                                   });
    return true;
}

void OpenIdeasOptions(SongView& view, int32_t trackId, UIButton* button)
{
    Track* track = IdeaTrackById(view.song, trackId);
    if (track == nullptr || button == nullptr) return;
    // The menu lives on the stack and is gone when this function returns, so nothing may keep a
    // pointer to it or its items.
    UIPopUp menu;
    InitializeIdeasPopup(menu, *track, view);
    const PRect frame = button->GetFrame();
    menu.Go(PPoint(frame.left, frame.bottom), button->Window(), button);
}
} // namespace idea_tool
