// Items dragged onto the song view from the browsers and the view's own rows: phrases, rhythms, variations,
// progressions, chords, instruments, track templates and curves.
#include "editor/songview/SongView.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongViewDropTexts.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseContainer.h"
#include "generate/generators/RhythmLab.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr const char* kVidudeZazavevName = "Vidude Zazavev";
constexpr const char* kPhraseContainerName = "Phrase Container";
constexpr const char* kEditingDisabledText =
    "Editing is disabled for selected track.\nPlease select another track to edit.";

constexpr uint32_t kRhythmDefinition = 0x1;
// Kinds of variation that act on tracks only, or on no phrase.
constexpr uint32_t kTrackOnlyVariation = 0x10;
constexpr uint32_t kNoPhraseVariation = 0x20;

// "/" followed by the names of the fragment and its ancestors below the composition, outermost first.
PString FragmentPath(SongFragment* fragment)
{
    std::vector<SongFragment*> chain;
    for (SongFragment* node = fragment; node != nullptr && node->parent != nullptr; node = node->parent)
        chain.push_back(node);
    PString path;
    if (chain.empty()) path.SetTo("/");
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        path += "/";
        path += (*it)->GetName();
    }
    return path;
}
} // namespace

void SongView::MessageDroppedOnSongView(PMessage* message)
{
    if (message == nullptr || song == nullptr || song->GetRootFragment() == nullptr) return;
    PPoint point;
    if (message->FindPoint("drop_point", &point) != 0) return;
    fLaneDrops.EndLaneDragPreviews();
    last_drop_error = "";
    SongFragment* root = song->GetRootFragment();
    const PRect frame = GetFrame();
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    const uint32_t what = message->what;
    const uint32_t modifiers = CurrentModifiers();
    auto feedback = [&](const char* text, bool error)
    {
        last_drop_error = text;
        if (window == nullptr) return;
        if (error)
            UIWindowBase::ShowErrorFeedback(window, text);
        else
            UIWindowBase::ShowInfoFeedback(window, text, nullptr, true);
    };
    // Every change a drop makes is made under the song's track lock; a song a render or a save holds is
    // not waited for and keeps what it had.
    auto lockSong = [&]()
    {
        if (song->trackLock.TryLock()) return true;
        feedback(song_view_drops::kDropSongBusyText, true);
        return false;
    };
    auto pointer = [&](const char* name) -> void*
    {
        void* value = nullptr;
        return message->FindPointer(name, &value) == 0 ? value : nullptr;
    };
    // A progression dragged over the master track lands as its picture showed it; without a drag before it
    // (no picture) the drop on a chord slot or a header fills the line below.
    if (IsMasterTrackDragActive() && what == FourCC("DRpr"))
    {
        DropIntoPreview(message);
        return;
    }
    fMasterChordDrops.EndMasterTrackDrag();
    // The browsers hand their copy of the phrase over by ticket: taken once, it goes with this drop.
    std::unique_ptr<PhraseDef> handedOver;
    bool wholeCopy = false;
    auto definition = [&]() -> PhraseDef*
    {
        if (auto* def = static_cast<PhraseDef*>(pointer("phrasedef"))) return def;
        if (auto* def = static_cast<PhraseDef*>(pointer("phrase"))) return def;
        int32_t ticket = 0;
        // A phrase dragged out of a lane waits twice: as a rhythm under "phrase" and whole under
        // "phrasedef", which a lane takes (the rhythm goes with it).
        if (handedOver == nullptr && message->FindInt32("phrasedef", &ticket) == 0)
        {
            handedOver = DraggedPhrases().Take(ticket);
            wholeCopy = handedOver != nullptr;
            if (message->FindInt32("phrase", &ticket) == 0) DraggedPhrases().Take(ticket);
        }
        if (handedOver == nullptr && message->FindInt32("phrase", &ticket) == 0)
            handedOver = DraggedPhrases().Take(ticket);
        return handedOver.get();
    };
    // Every track of the song is dirty after a structure change.
    auto assignProgression = [&](ChordProgression* progression, SongFragment* line)
    {
        bool windowLocked = false;
        const bool windowOk = Window() == nullptr || TakeWindowLock(&windowLocked);
        if (windowOk && song->trackLock.TryLock())
        {
            AssignToPart(*progression, line, 0, true);
            song->SetStructureChanged(true);
            song->currentFragment = nullptr;
            song->InvalidateTracks(0, kWholeSongEnd, true);
            root->ClearSelection();
            song->UpdateStructure();
            song->trackLock.Unlock();
            RebuildLayout();
        }
        if (windowOk) ReleaseWindowLock(windowLocked);
    };
    auto selectTrack = [&](Track* track)
    {
        for (Track* other : song->tracks)
            other->selected = 0;
        track->selected = 1;
        BroadcastChange("TrackSelectionChanged", track);
    };
    // A track built from the dropped template, in place of replace or at the end.
    auto fromTemplate = [&](Track* replace)
    {
        auto* record = static_cast<DatabaseRecord*>(pointer("record"));
        if (record == nullptr) return;
        TrackTemplateDB* templates = GetTrackTemplateDB();
        bool windowLocked = false;
        const bool windowOk = Window() == nullptr || TakeWindowLock(&windowLocked);
        Track* made = templates != nullptr && windowOk
                          ? templates->InsertTrack(record, song, replace, &song->trackLock)
                          : nullptr;
        if (windowOk) ReleaseWindowLock(windowLocked);
        if (made == nullptr)
        {
            feedback("Track could not be loaded.", true);
            return;
        }
        RebuildLayout();
        BroadcastChange("SongStructureChanged", nullptr);
        selectTrack(made);
        // A new track plays what the keyboard plays; a replaced one keeps the routing it had.
        if (replace == nullptr) Song::RouteLiveInput(made);
        if (replace != nullptr)
            RecordUndo("Track replaced with template");
        else
            RecordUndo("Track added from template '%s'", record->name.String());
    };

    if (point.x < frame.left + static_cast<float>(header_width))
    {
        segmentinfo* row = DropHeaderRow(point);
        if (row == nullptr)
        {
            if (what == FourCC("DRin"))
            {
                last_press_handler = "add track with instrument";
                PMessage add(FourCC("AdTr"));
                add.AddPointer("instrument", pointer("instrument"));
                if (window != nullptr) window->PostToLooper(add);
                return;
            }
            if (what == FourCC("DRtt"))
                fromTemplate(nullptr);
            else
                feedback(song_view_drops::kNotADropTarget, true);
            return;
        }
        if (what == FourCC("DRpr") &&
            (row->kind == segment_kind::SEG_TIMELINE || row->kind == segment_kind::SEG_MASTER_TRACK))
        {
            auto* progression = static_cast<ChordProgression*>(pointer("chordprogression"));
            if (progression == nullptr) return;
            song->UpdateStructure();
            SongFragment* line = SongFragment::FindFragmentAt(row->start, root, 2);
            if (line == nullptr) return;
            assignProgression(progression, line);
            song->InvalidateTracks(line->start, line->start + line->length, true);
            RecordUndo("Progression '%s' assigned to line", progression->name.String());
            BroadcastChange("SongStructureChanged", nullptr);
            return;
        }
        if (row->kind != segment_kind::SEG_TRACK || row->track == nullptr) return;
        Track* track = row->track;
        if (what == FourCC("DRph"))
        {
            PhraseDef* def = definition();
            if (def == nullptr) return;
            if (std::string_view(def->name.String()) == kVidudeZazavevName)
            {
                feedback("It is not possible to fill a track with 'Vidude Zazavev'!\nIt has to be inserted "
                         "between "
                         "two phrases.",
                         false);
                return;
            }
            if (track->type == Track::kTypeAudio || track->type == Track::kTypeFolder || !lockSong()) return;
            track->FillRangeWithPhrase(def, row->start, row->start + row->length, false,
                                       (modifiers & kShiftKey) != 0, (modifiers & kCtrlKey) != 0);
            song->trackLock.Unlock();
            RecordUndo("Track filled with phrase '%s' in '%s'", def->name.String(),
                       track->GetDisplayName().String());
            if (row->piano_roll != nullptr)
            {
                row->piano_roll->DeselectAll();
                row->piano_roll->SelectPhrasesByName(track, def->name.String());
            }
            Invalidate();
            PostPhraseSelectionChanged(OwningContext(), nullptr, row->piano_roll);
            BroadcastChange("TrackContentsChanged", track);
            return;
        }
        if (what == FourCC("DRin"))
        {
            selectTrack(track);
            Song::RouteLiveInput(track);
            ContextRef inspector = Context::FindByName("Track");
            if (!inspector) return;
            PMessage apply(FourCC("TRIn"));
            apply.AddPointer("instrument", pointer("instrument"));
            inspector->SendMessage(&apply, false, 0);
            return;
        }
        if (what == FourCC("DRtt"))
        {
            fromTemplate(track);
            return;
        }
        if (what == FourCC("DRmo") && track->type != Track::kTypeAudio)
        {
            auto* variation = static_cast<PhraseController*>(pointer("modificator"));
            if (variation == nullptr) return;
            if (std::string_view(variation->name.String()) == "Expression")
            {
                feedback("Another 'Expression' cannot be added to tracks\n", true);
                return;
            }
            if (!lockSong()) return;
            track->processors.AddItem(new PhraseController(*variation));
            track->processorsChanged = 1;
            track->MarkAllDirty(true);
            song->trackLock.Unlock();
            RecordUndo("Variation '%s' added to track '%s'", variation->name.String(),
                       track->GetDisplayName().String());
            RebuildLayout();
            Invalidate();
            BroadcastChange("TrackContentsChanged", track);
        }
        return;
    }

    segmentinfo* row = nullptr;
    segmentphrase* cell = nullptr;
    PPoint hit = point;
    FindLaneSegmentAt(&hit, &row, nullptr, &cell);
    if (row == nullptr)
    {
        if (what == FourCC("DRtt"))
            fromTemplate(nullptr);
        else
            feedback(song_view_drops::kNotADropTarget, true);
        return;
    }
    if (what == FourCC("DRtt") &&
        (row->kind == segment_kind::SEG_TRACK || row->kind == segment_kind::SEG_COMPOSITE_TRACK) &&
        row->piano_roll != nullptr && !IsFolderNoteView(row->piano_roll))
    {
        fromTemplate(row->kind == segment_kind::SEG_TRACK ? row->track : nullptr);
        return;
    }
    // A progression that keeps the master track's harmonic rhythm takes the chord slots from the one under
    // the point, one chord a slot; without Ctrl (or the drag's asking) it becomes the line's progression.
    if (row->kind == segment_kind::SEG_MASTER_TRACK && what == FourCC("DRpr") &&
        ((modifiers & kCtrlKey) != 0 || message->GetBool("force_keep_harmonic_rhythm")))
    {
        auto* progression = static_cast<ChordProgression*>(pointer("chordprogression"));
        if (progression == nullptr) return;
        PString why;
        if (!fMasterChordDrops.DropProgressionOnMasterTrack(*row, point, *progression, why))
            feedback(why.String(), true);
        return;
    }
    // A controller-curve preset goes into the lane's curve where the pointer let it go.
    if (what == FourCC("DRcv"))
    {
        auto* lane =
            row->kind == segment_kind::SEG_CONTROLLER_LANE || row->kind == segment_kind::SEG_ENVELOPE_LANE
                ? dynamic_cast<UIMIDICCEditor*>(row->cc_editor)
                : nullptr;
        UICurveEditor* curves = lane != nullptr ? lane->curveEditor : nullptr;
        if (curves == nullptr)
        {
            feedback(song_view_drops::kNotADropTarget, true);
            return;
        }
        // The window's lock comes before the song's, as everywhere; and the curve editor, which draws its
        // lane at once, draws once the song is let go: the lane's frame takes the view's segment lock, which
        // a layout holds while it waits for the song.
        const ElementWindowLock windowLock(this);
        if (windowLock.Refused() || !lockSong()) return;
        UIElementWindow* window = Window();
        if (window != nullptr) window->SuspendDrawing();
        // The curve editor places the preview it shows while the preset is dragged over it; the move at the
        // drop point puts the preview there even when no move came before.
        curves->MouseMoved(point, UI_TRANSIT_INSIDE, message);
        curves->MessageDropped(PPoint{0, 0}, message);
        song->trackLock.Unlock();
        if (window != nullptr) window->ResumeDrawing();
        return;
    }
    if (row->kind == segment_kind::SEG_MASTER_TRACK && (what == FourCC("DRch") || what == FourCC("DRpr")))
    {
        SongFragment* slot = cell != nullptr ? cell->fragment : nullptr;
        if (slot == nullptr) return;
        if (what == FourCC("DRch"))
        {
            auto* chord = static_cast<BasicChord*>(pointer("chord"));
            if (chord == nullptr) return;
            // A chord from the library gives the slot its type and keeps the slot's root (C on an empty
            // slot).
            const int root = slot->HasChord() ? slot->chord.root : 0;
            if (!lockSong()) return;
            slot->chord = *chord;
            slot->chord.start = slot->start;
            slot->chord.length = slot->length;
            slot->chord.SetRoot(root);
            song->InvalidateTracks(slot->start, slot->start + slot->length, true);
            song->trackLock.Unlock();
            RecordUndo("Chord set to '%s' in '%s'", slot->chord.GetName(15, slot->GetScale(0)).String(),
                       FragmentPath(slot).String());
            BroadcastChange("FragmentDataChanged", slot);
            return;
        }
        auto* progression = static_cast<ChordProgression*>(pointer("chordprogression"));
        if (progression == nullptr) return;
        SongFragment* line = slot->level == 3 ? slot->parent : nullptr;
        if (line != nullptr)
        {
            assignProgression(progression, line);
            RecordUndo("Progression set to '%s' in '%s'", progression->name.String(),
                       FragmentPath(line).String());
        }
        SongFragment* parent = line != nullptr ? line : slot->parent;
        if (parent != nullptr) song->InvalidateTracks(parent->start, parent->start + parent->length, true);
        BroadcastChange("SongStructureChanged", nullptr);
        return;
    }
    if (row->kind == segment_kind::SEG_TIMELINE && what == FourCC("DRpr"))
    {
        if (editor == nullptr || !editor->GetTimelinePort().HasValidSelection()) return;
        PMessage assign(FourCC("GeP2"));
        assign.AddPointer("chordprogression", pointer("chordprogression"));
        if (window != nullptr) window->PostToLooper(assign);
        return;
    }
    if (row->kind != segment_kind::SEG_TRACK && row->kind != segment_kind::SEG_COMPOSITE_TRACK) return;
    PhraseEditorElement2* lane = row->piano_roll;
    if (what == FourCC("DRin") && row->track != nullptr)
    {
        if (pointer("instrument") == nullptr) return;
        selectTrack(row->track);
        ContextRef inspector = Context::FindByName("Track");
        if (!inspector) return;
        PMessage apply(FourCC("TRIn"));
        apply.AddPointer("instrument", pointer("instrument"));
        inspector->SendMessage(&apply, false, 0);
        return;
    }
    if (what == FourCC("DRmo") && lane != nullptr)
    {
        auto* variation = static_cast<PhraseController*>(pointer("modificator"));
        PhraseInstance* hit = nullptr;
        if (variation == nullptr || !lane->FindPhraseAt(point, &hit) || hit == nullptr ||
            hit->definition.IsAudio() || (variation->flags & (kTrackOnlyVariation | kNoPhraseVariation)) != 0)
            return;
        Track* track = hit->track;
        const char* trackName = track != nullptr ? track->GetDisplayName().String() : "";
        if (!lockSong()) return;
        if (hit->selected == 0)
        {
            hit->AddVariation(*variation, -1);
            if (track != nullptr) track->MarkAllDirty(true);
            song->trackLock.Unlock();
            RecordUndo("Variation '%s' added to phrase in track '%s' @%.2f", variation->name.String(),
                       trackName, static_cast<double>(hit->start) / 256.0);
        }
        else
        {
            // The selection of every track: a variation dropped on one selected phrase reaches them all.
            for (Track* each : song->tracks)
                for (PhraseInstance* phrase : each->phrases)
                    if (phrase->selected != 0 && !phrase->definition.IsAudio())
                    {
                        phrase->AddVariation(*variation, -1);
                        each->MarkAllDirty(true);
                    }
            song->trackLock.Unlock();
            RecordUndo("Variation '%s' added to selected phrases in track '%s'", variation->name.String(),
                       trackName);
        }
        RebuildLayout();
        Invalidate();
        PostTrackContentsChanged(OwningContext(), nullptr, nullptr);
        return;
    }
    if (what != FourCC("DRph") || lane == nullptr) return;
    PhraseInstance* under = nullptr;
    if (lane->FindPhraseAt(point, &under) && under != nullptr)
    {
        fPhraseDropChoices.OpenPhraseDropChoices(message, under, point);
        return;
    }
    PhraseDef* def = definition();
    if (def == nullptr) return;
    Track* track = row->track;
    if (row->kind == segment_kind::SEG_COMPOSITE_TRACK)
    {
        track = nullptr;
        for (Track* candidate : song->tracks)
            if (candidate->selected != 0)
            {
                track = candidate;
                break;
            }
        if (track == nullptr)
        {
            feedback(song_view_drops::kNotADropTarget, true);
            return;
        }
    }
    if (track == nullptr || track->type == Track::kTypeAudio || track->type == Track::kTypeFolder) return;
    if (track->IsEditingDisabled())
    {
        feedback(kEditingDisabledText, true);
        return;
    }
    // The whole copy of a dragged-out phrase is a phrase: only its rhythm twin takes the row's pitch.
    const bool rhythm =
        (def->flags & kRhythmDefinition) != 0 || (message->GetBool("is_rhythm") && !wholeCopy);
    const int32_t position = QuantizeTicksNearest(lane->TickAtX(point.x - kPhraseDropXOffset), SnapTicks());
    const int32_t pitchRow = row->kind == segment_kind::SEG_TRACK ? lane->PitchAtY(point.y, true) : -1;
    auto instance = std::make_unique<PhraseInstance>(def);
    if (std::string_view(instance->definition.name.String()) == kVidudeZazavevName &&
        instance->definition.note_generator != nullptr)
    {
        PhraseController& generator = *instance->definition.note_generator;
        // Indices past the parameters fall on the last one (the setter clamps).
        for (int i = 1; i <= 5; ++i)
            generator.SetParamValue(i, 0);
    }
    if (track->type == Track::kTypePercussion &&
        std::string_view(instance->definition.name.String()) == kPhraseContainerName)
        GivePhraseContainerDefaultBeat(instance->definition);
    FitChordGeneratorRhythmLab(instance->definition, song->GetTimeSignatureAt(position).Packed());
    if (rhythm && pitchRow >= 0)
        for (PhraseNoteList* list :
             {&instance->definition.notes, &instance->edit_notes, &instance->rendered_notes})
            for (PhraseNoteEvent& note : list->events)
                if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
                {
                    note.note_rendered = static_cast<int16_t>(pitchRow);
                    note.note_fixed = static_cast<int16_t>(pitchRow);
                    note.note_index = static_cast<int8_t>(pitchRow);
                }
    // The phrase joins the song, is rendered and turned under the song's lock; a song a render or a save
    // holds is not waited for and keeps what it had.
    if (!song->trackLock.TryLock())
    {
        feedback(song_view_drops::kDropSongBusyText, true);
        return;
    }
    PhraseInstance* placed = instance.get();
    if (!track->AddPhrase(placed, position))
    {
        song->trackLock.Unlock();
        return;
    }
    instance.release();
    if (editing_mode == 1)
        track->RenderPhrases(true);
    else
        track->Update();
    const PhraseController* generator = placed->definition.note_generator.get();
    const bool melody =
        generator != nullptr && std::string_view(generator->name.String()) == "Melody Generator";
    // The phrase sounds where it was dropped: its highest note is brought nearest the row's pitch (the
    // track's own transposition comes on top), unless the user asked to keep phrases as they are.
    if (editor != nullptr && editor->Options().resetTranspose == 0 && !rhythm && pitchRow > 0 && !melody)
    {
        placed->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(
            static_cast<float>(pitchRow - track->GetTransposeAmount()), editor->Options().transposeMode);
        if (editing_mode == 1)
            track->RenderPhrases(true);
        else
            track->Update();
    }
    song->trackLock.Unlock();
    if (melody)
        if (ContextRef phraseContext = Context::FindByName("Phrase"))
            phraseContext->SendMessage(FourCC("msg0"), false, 0);
    RecordUndo("Phrase '%s' added to track '%s' @%.2f", def->name.String(), track->GetDisplayName().String(),
               static_cast<double>(position) / 256.0);
    PostTrackContentsChanged(OwningContext(), track, lane);
    Invalidate();
}
