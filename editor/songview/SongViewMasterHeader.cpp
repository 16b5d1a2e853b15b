// The master track header's switches: chord preview and guitar chords (editor settings), the voicing row,
// master tracks A and B, the chord naming scheme, the keyboard chord override and idea generation.
#include "editor/TESKEditor.h"
#include "editor/songview/IdeaToolEditing.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/window/UIWindowBase.h"

void SongView::HandleMasterHeaderClick(segmentinfo*, PPoint point)
{
    last_press_handler = "master header";
    if (song == nullptr) return;
    mini_element_info* control = HeaderControlAt(&header_items_1, point);
    const uint32_t id = control != nullptr ? control->id : 0;
    auto invalidateControl = [this, control]
    {
        if (control != nullptr && Window() != nullptr) InvalidateRect(ControlRect(*control));
    };
    if (id == 0)
    {
        if (SongFragment* root = song->GetRootFragment())
        {
            root->ClearSelection();
            root->selected = 1;
        }
        ContextRef master = Context::FindByName("MasterTrack");
        Context* sender = master ? master.Get() : OwningContext();
        if (sender != nullptr)
            sender->Broadcast("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, true);
        return;
    }
    if (id == FourCC("drgM"))
    {
        DragChordsAsMIDI(ControlRect(*control));
        return;
    }
    if (id == FourCC("keyb"))
    {
        bool on = keyboard_chord_override == 0;
        // The override takes its chords from the live keyboard: not while that input is being recorded, nor
        // in a note editing mode.
        if (editing_mode != 0 || (editor != nullptr && editor->InputHub().IsRecording())) on = false;
        keyboard_chord_override = on ? 1 : 0;
        if (on) keyboard_override_label = "(Hold Down A Chord)";
        song->liveChordSwitch = keyboard_chord_override;
        // The master track names its chords as overridden while the keyboard gives them.
        song->keyboardChordInput = keyboard_chord_override;
        UpdateLayout(true);
        return;
    }
    if (id == FourCC("view"))
    {
        if (fHeaderMenus.ShowMasterTrackColorMenu(MenuAnchor(*control))) UpdateLayout(true);
        return;
    }
    if (editor == nullptr) return;
    EditorPreferences& preferences = editor->Preferences();
    if (id == FourCC("prev"))
    {
        preferences.master_track_chord_preview = preferences.master_track_chord_preview != 0 ? 0 : 1;
        invalidateControl();
        return;
    }
    if (id == FourCC("guit"))
    {
        const bool on = preferences.master_track_guitar_chord == 0;
        preferences.master_track_guitar_chord = on ? 1 : 0;
        master_track_height += on ? chord_name_height : -chord_name_height;
        invalidateControl();
        RebuildLayout();
        return;
    }
    if (id == FourCC("cde1"))
    {
        SwitchChordNaming();
        return;
    }
    if (id == FourCC("voic"))
    {
        show_voicing_track = show_voicing_track != 0 ? 0 : 1;
        RebuildLayout();
        return;
    }
    if (id == FourCC("AAAA") || id == FourCC("BBBB"))
    {
        const bool b = id == FourCC("BBBB");
        song->SelectMasterTrack(b ? 1 : 0);
        if (SongFragment* root = song->GetRootFragment()) root->ClearSelection();
        BroadcastToOthers("FragmentSelectionChanged", nullptr);
        int8_t& remaining = preferences.using_master_track_info_count;
        const bool tell = remaining > 0;
        --remaining;
        if (tell)
        {
            last_feedback = b ? "Using master track B..." : "Using master track A...";
            if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
                master_bubble_layer =
                    window->ShowFeedbackBubble(PPoint{(control->x + control->width / 2), control->y}, 3,
                                               last_feedback, 3, true, 2000000);
        }
        RebuildLayout();
        return;
    }
    if (id == FourCC("idea"))
    {
        // The switch is the song's, saved with it; the master band's panel or its hint follows it.
        if (song != nullptr && idea_tool::EditSong(*this, idea_tool::kSettingChanged,
                                                   [](Song& edited)
                                                   {
                                                       int32_t& on =
                                                           edited.generatorSettings.masterTrackGeneration;
                                                       on = on != 0 ? 0 : 1;
                                                   }))
            RebuildLayout();
        return;
    }
    if (id == FourCC("gene")) fHeaderGeneration.GenerateMasterTrackFromHeader();
}

void SongView::SwitchChordNaming()
{
    const SongFragment* root = song->GetRootFragment();
    if (root == nullptr) return;
    // The button shows letters for an unset scheme too, so a press on it turns to degrees.
    const bool universal = root->GetInheritedValue() <= 0;
    PString message;
    int result = 0;
    {
        PAutoLock lock(song->trackLock);
        result = song->SetChordNaming(universal, message);
    }
    // Chords that fit no degree of their scale are reported; the scheme is switched all the same.
    if (result != 0) fHeaderGeneration.ShowHeaderError(message);
    AnnounceStructureChange();
}
