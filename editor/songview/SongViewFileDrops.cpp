// Files dropped on the song view from other programs.
//
// A dropped file comes from another program and is not trusted: only a regular file of bounded size is read,
// its type is taken from its first bytes (the extension only says what it claims to be), and it is never
// handed to a shell. A refused file changes nothing and says why.
#include "editor/songview/SongView.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/DroppedMIDIPhrases.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongViewDropTexts.h"
#include "fileio/DroppedChordFile.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
enum class dropped_kind
{
    other,
    midi,
    audio
};

std::string Lowercase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// What the file's name claims it is.
dropped_kind KindByExtension(const char* path)
{
    const std::string_view name(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos)
        return dropped_kind::other;
    const std::string extension = Lowercase(name.substr(dot + 1));
    if (extension == "mid" || extension == "midi" || extension == "smf") return dropped_kind::midi;
    if (extension == "wav" || extension == "wave" || extension == "bwf" || extension == "aiff" ||
        extension == "flac")
        return dropped_kind::audio;
    return dropped_kind::other;
}

// Reads a dropped file whole: a regular file of 1 to limit bytes. Anything else (a directory, a pipe, a
// device, a file that is too large or cannot be read) gives the reason in error and no bytes.
bool ReadDroppedFile(const char* path, int64_t limit, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    // Non-blocking, so that a pipe put in the file's place between the test and the open cannot hold the
    // window's thread.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        error = std::string("The file could not be opened: ") + std::strerror(errno);
        return false;
    }
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || info.st_size > limit)
    {
        ::close(fd);
        error = song_view_drops::kNotADropTarget;
        return false;
    }
    if (info.st_size == 0)
    {
        ::close(fd);
        error = "The file is empty.";
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    // A file that shrank while it was read is taken as far as it went.
    bytes.resize(done);
    if (bytes.empty())
    {
        error = "The file is empty.";
        return false;
    }
    return true;
}

bool StartsWith(const std::vector<uint8_t>& bytes, size_t at, const char* magic)
{
    const size_t length = std::strlen(magic);
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, magic, length) == 0;
}

bool LooksLikeAudio(const std::vector<uint8_t>& bytes)
{
    return (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WAVE")) ||
           (StartsWith(bytes, 0, "FORM") && (StartsWith(bytes, 8, "AIFF") || StartsWith(bytes, 8, "AIFC"))) ||
           StartsWith(bytes, 0, "fLaC") || (StartsWith(bytes, 0, "RF64") && StartsWith(bytes, 8, "WAVE"));
}
} // namespace

segmentinfo* SongView::DropHeaderRow(PPoint point)
{
    // The header column's height alone decides: the point is taken at the column's left edge.
    PPoint at{GetFrame().left, point.y};
    segmentinfo* row = nullptr;
    FindHeaderSegmentAt(&at, &row, nullptr);
    // The structure strip's and the voicing track's headers take no drops: a drop there is one below the
    // rows.
    if (row != nullptr &&
        (row->kind == segment_kind::SEG_STRUCTURE_STRIP || row->kind == segment_kind::SEG_VOICING_TRACK))
        return nullptr;
    return row;
}

void SongView::MessageDropped(PPoint point, PMessage* message)
{
    if (message == nullptr || song == nullptr) return;
    // The window hands a progression here at once, before the move that follows a drop takes the master
    // track's picture away: what it showed lands. Any other goes the editor's way, as a drop no element
    // takes.
    if (message->what == kProgressionDropCode)
    {
        if (IsMasterTrackDragActive())
            MessageDroppedOnSongView(message);
        else if (UIElementWindow* window = Window())
            window->PostToLooper(*message);
        return;
    }
    if (message->what != kDropCode) return;
    fLaneDrops.EndLaneDragPreviews();
    const char* path = nullptr;
    if (message->FindString("file", &path) != 0 || path == nullptr || *path == '\0') return;
    last_drop_error = "";
    const PRect frame = GetFrame();
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    auto refuse = [&](const std::string& why)
    {
        last_drop_error = why.c_str();
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, why.c_str());
    };
    auto postOnward = [&]()
    {
        if (window != nullptr) window->PostToLooper(*message);
    };
    const dropped_kind claimed = KindByExtension(path);

    segmentinfo* row = nullptr;
    const bool header = point.x < frame.left + static_cast<float>(header_width);
    if (header)
        row = DropHeaderRow(point);
    else
    {
        PPoint hit = point;
        FindLaneSegmentAt(&hit, &row, nullptr, nullptr);
    }

    // On a track the file goes through its lane's import: at the drop point on the lane, and in place of all
    // the track's phrases from the lane's start on its header.
    if (row != nullptr && row->kind == segment_kind::SEG_TRACK && row->track != nullptr)
    {
        fMasterChordDrops.EndMasterTrackDrag();
        Track* track = row->track;
        if (track->type == Track::kTypeAudio || track->type == Track::kTypeFolder) return;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadDroppedFile(path, kMaxDroppedFileBytes, bytes, error)) return refuse(error);
        if (!StartsWith(bytes, 0, "MThd")) return refuse("The file is not a MIDI file.");
        PString why;
        if (!fLaneDrops.DropMIDIFileOnLane(*row, point, header, *message, why)) return refuse(why.String());
        if (std::exchange(fLaneDrops.lane_spread_added_tracks, false))
        {
            RebuildLayout();
            BroadcastChange("SongStructureChanged", nullptr);
        }
        else
            UpdateLayout(true);
        return;
    }
    // On the master track a MIDI or MusicXML file brings its chords; any other file goes on to the editor.
    if (!header && row != nullptr && row->kind == segment_kind::SEG_MASTER_TRACK)
    {
        PString why;
        // The chords the picture showed while the file was dragged here are the ones that land.
        if (IsMasterTrackDragActive() && fMasterChordDrops.midi_drag_state.drag_path == path)
        {
            if (!fMasterChordDrops.DropChordsOnMasterTrack(false, why)) refuse(why.String());
            return;
        }
        fMasterChordDrops.EndMasterTrackDrag();
        dropped_chords read;
        if (!ReadDroppedChords(path, read, why, song_view_drops::kNotADropTarget))
            return read.kind == dropped_chord_file::other ? postOnward() : refuse(why.String());
        if (!fMasterChordDrops.DropChordFileOnMasterTrack(*row, point, read, why))
            return refuse(why.String());
        return;
    }
    fMasterChordDrops.EndMasterTrackDrag();
    if (row != nullptr && row->kind != segment_kind::SEG_TRACK && header) return;

    // Below the tracks or outside every row: a new track for a MIDI or an audio file.
    if (claimed == dropped_kind::other) return postOnward();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadDroppedFile(path, kMaxDroppedFileBytes, bytes, error)) return refuse(error);
    std::unique_ptr<PhraseDef> sound;
    if (claimed == dropped_kind::midi)
    {
        if (!StartsWith(bytes, 0, "MThd")) return refuse("The file is not a MIDI file.");
        // Read before the track is made: a file the import refuses leaves the song as it was.
        PString why;
        if (!PhraseEditorElement2::ReadsAsDroppedMIDIFile(path, window, why)) return refuse(why.String());
    }
    else
    {
        if (!LooksLikeAudio(bytes)) return refuse("The file is not an audio file.");
        sound = std::make_unique<PhraseDef>();
        const float tempo = song->GetRootFragment() != nullptr ? song->GetRootFragment()->GetTempo() : 120.0f;
        if (sound->SetAudioFile(path, tempo > 0 ? tempo : 120.0f) != 0)
            return refuse("The audio file could not be read.");
    }
    if (!song->trackLock.TryLock()) return refuse(song_view_drops::kDropSongBusyText);
    for (segmentinfo& band : segments)
        if (band.piano_roll != nullptr) band.piano_roll->DeselectAll();
    const int32_t kind = claimed == dropped_kind::midi ? Track::kTypeMIDI : Track::kTypeAudio;
    Track* track = nullptr;
    // A MIDI file's new track is part of the undo step its lane asks for once the file is in.
    const bool announce = claimed == dropped_kind::audio;
    if (editor != nullptr && editor->GetSong() == song)
        track = editor->AddNewTrack(nullptr, kind, announce, -1);
    if (track == nullptr)
    {
        track = new Track(kind, song->nextTrackId++, nullptr, song, false);
        song->AddTrack(track);
    }
    if (claimed == dropped_kind::audio)
    {
        track->SetName("Audio");
        auto* instance = new PhraseInstance(sound.get());
        if (!track->AddPhrase(instance, 0)) delete instance;
        track->MarkAllDirty(true);
        song->trackLock.Unlock();
        if (GetContext() != nullptr) RecordUndo("MIDI file dropped");
        RebuildLayout();
        return;
    }
    // The new track's lane takes the file as a drop on its header would. The layout takes the view's lock
    // and then the track lock, so the track lock goes first (the lane's hand-over takes it again).
    song->trackLock.Unlock();
    RebuildLayout();
    const int32_t made = track->id;
    segmentinfo* added = nullptr;
    for (segmentinfo& band : segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == track) added = &band;
    PString why = song_view_drops::kNotADropTarget;
    // Until the lane's drop ends the track is the drop's: given up, it goes again.
    fLaneDrops.drop_made_track_id = made;
    fLaneDrops.lane_drop_given_up = false;
    // A file of several tracks may come in whole: its options offer all its tracks, a track each.
    PMessage belowTheTracks(*message);
    belowTheTracks.RemoveName("offer_all_tracks");
    belowTheTracks.AddBool("offer_all_tracks", true);
    const bool handed =
        added != nullptr && fLaneDrops.DropMIDIFileOnLane(*added, point, true, belowTheTracks, why);
    if (handed && !fLaneDrops.lane_drop_given_up)
    {
        UpdateLayout(true);
        return;
    }
    fLaneDrops.drop_made_track_id = 0;
    song->trackLock.Lock();
    song->DeleteTrack(made);
    song->trackLock.Unlock();
    RebuildLayout();
    if (!handed) refuse(why.String());
}

void LaneFileDrops::LaneChoseAllTracks(Song* imported, PhraseEditorElement2* lane)
{
    // The track made for the drop held the lane's preview only: the file's tracks come in its place.
    const int32_t made = std::exchange(drop_made_track_id, 0);
    if (fView.song == nullptr || imported == nullptr || lane == nullptr) return;
    std::vector<int> withNotes;
    for (int t = 0; t < imported->GetTrackCount(); ++t)
    {
        std::unique_ptr<PhraseInstance> phrase = dropped_midi::ImportedPhraseOf(imported, t);
        if (phrase != nullptr && phrase->definition.notes.CountEvents() > 0) withNotes.push_back(t);
    }
    // The options close on the window thread, which waits for a render or a save to let the song go.
    fView.song->trackLock.Lock();
    if (made != 0 && fView.song->GetTrackByID(made) != nullptr) fView.song->DeleteTrack(made);
    for (segmentinfo& band : fView.segments)
        if (band.piano_roll != nullptr && band.piano_roll != lane) band.piano_roll->DeselectAll();
    // From the first tick the view shows, as a file dropped on a track's header comes in.
    const int32_t from = fView.segments.empty() ? 0 : std::max(fView.segments.front().start, 0);
    const int32_t end = AddTracksOfDroppedFile(*imported, withNotes, from, true);
    fView.song->trackLock.Unlock();
    if (fView.GetContext() != nullptr) fView.RecordUndo("MIDI file dropped");
    // The lane goes with its track here: nothing of it is used after this.
    fView.RebuildLayout();
    fView.BroadcastChange("SongStructureChanged", nullptr);
    if (fView.song->GetRootFragment() != nullptr && end > fView.song->GetRootFragment()->length)
        dropped_midi::AskToExtendComposition(fView.Window(), end, "MIDI");
}

int32_t LaneFileDrops::AddTracksOfDroppedFile(Song& imported, const std::vector<int>& indices, int32_t tick,
                                              bool keepStarts)
{
    std::vector<std::unique_ptr<PhraseInstance>> phrases;
    std::vector<const PhraseInstance*> read;
    for (const int t : indices)
    {
        phrases.push_back(dropped_midi::ImportedPhraseOf(&imported, t));
        if (phrases.back() != nullptr) read.push_back(phrases.back().get());
    }
    // Trimmed, the tracks lose the silence they all begin with, and so stay together.
    const bool trim = keepStarts && PhraseEditorElement2::MIDIImportSettings().trimSilence != 0;
    const int32_t silence = trim ? dropped_midi::SharedSilence(read) : 0;
    int32_t end = 0;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const int t = indices[i];
        std::unique_ptr<PhraseInstance> phrase = std::move(phrases[i]);
        if (phrase == nullptr || phrase->definition.notes.CountEvents() == 0) continue;
        Track& source = *imported.GetTrack(t);
        const bool drums = source.type == Track::kTypePercussion;
        const int32_t kind = drums ? Track::kTypePercussion : Track::kTypeMIDI;
        Track* track = fView.editor != nullptr && fView.editor->GetSong() == fView.song
                           ? fView.editor->AddNewTrack(&source.GetInstrument(), kind, false, -1)
                           : nullptr;
        if (track == nullptr)
        {
            track = new Track(kind, fView.song->nextTrackId++, &source.GetInstrument(), fView.song, false);
            fView.song->AddTrack(track);
        }
        track->SetName(source.GetName().String());
        if (drums)
        {
            // General MIDI plays drums on channel 10 only.
            track->channel = source.channel;
            track->drumMap = source.drumMap;
        }
        dropped_midi::ApplyMIDIImportChoices(*phrase, false);
        if (silence > 0) dropped_midi::CutImportedSilence(*phrase, silence);
        int32_t at = keepStarts ? tick + phrase->start : tick;
        if (!keepStarts)
        {
            // Beside the lane's preview: the spread's silence goes from the phrase's place while it can, the
            // rest from its front.
            at = SpreadTickOf(phrase->start, tick);
            const int32_t cut = SpreadSilenceAt(at);
            at -= std::clamp(lane_spread_silence - cut, 0, at);
            phrase->start = 0;
            if (cut > 0) dropped_midi::CutImportedSilence(*phrase, cut);
        }
        if (PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), at); placed != nullptr)
        {
            end = std::max(end, placed->start + placed->length);
            dropped_midi::AddImportedControllerLanes(*track, placed->definition.curves.get());
        }
        track->MarkAllDirty(true);
    }
    return end;
}

void LaneFileDrops::LaneFileDropFinished(bool kept, PhraseEditorElement2* lane)
{
    // A kept spread brought tracks of its own: they get their lanes now. A drop handed to a lane is laid out
    // again once the lane is done with it (the layout takes the song's lock after the view's).
    if (lane_spread_added_tracks && !handing_drop_to_lane)
    {
        lane_spread_added_tracks = false;
        fView.RebuildLayout();
        fView.BroadcastChange("SongStructureChanged", nullptr);
    }
    // The lane's rows follow its phrases again from its next draw on; the keyboard strip beside it is drawn
    // before the lane, from the rows it has then, so they are found now.
    if (lane != nullptr && lane->topVisiblePitch == 0)
    {
        lane->ComputeNoteRange();
        if (fView.Window() != nullptr) fView.Invalidate();
    }
    const int32_t made = drop_made_track_id;
    Track* track = made != 0 && fView.song != nullptr ? fView.song->GetTrackByID(made) : nullptr;
    // Only the drop on the made track's lane decides about it.
    if (track == nullptr || lane == nullptr || !lane->tracks.HasItem(track)) return;
    drop_made_track_id = 0;
    if (kept) return;
    if (ending_gone_lane_drops)
    {
        // The layout being built shows no lane of it: it goes once every gone lane's drop has ended.
        gone_drop_track_id = made;
        return;
    }
    if (handing_drop_to_lane)
    {
        // The caller holds the song's lock and removes the track itself.
        drop_made_track_id = made;
        lane_drop_given_up = true;
        return;
    }
    fView.song->trackLock.Lock();
    fView.song->DeleteTrack(made);
    fView.song->trackLock.Unlock();
    fView.RebuildLayout();
}

void LaneFileDrops::EndDropsOfGoneLanes(const std::vector<PhraseEditorElement2*>& gone)
{
    bool optionsClosed = false;
    ending_gone_lane_drops = true;
    for (PhraseEditorElement2* lane : gone)
    {
        if (lane == nullptr || (lane->importLayer == 0 && !lane->DragPreviewActive())) continue;
        optionsClosed = optionsClosed || lane->importLayer != 0;
        // The track is looked for, not read: it may have been deleted.
        Track* bound = lane->tracks.CountItems() > 0 ? lane->tracks.ItemAt(0) : nullptr;
        if (bound != nullptr && fView.song->tracks.HasItem(bound))
        {
            lane->CancelMIDIImportOptions();
            lane->FinishDragPreview(false);
        }
        else
            lane->AbandonDropOfGoneTrack();
    }
    ending_gone_lane_drops = false;
    // A track made below the tracks for a drop given up here goes with the drop: the drop made no undo step,
    // and the layout being built shows no lane of it.
    if (const int32_t made = std::exchange(gone_drop_track_id, 0); made != 0 && fView.song->trackLock.Lock())
    {
        fView.song->DeleteTrack(made);
        fView.song->trackLock.Unlock();
    }
    if (!optionsClosed) return;
    drop_made_track_id = 0;
    // What the drop spread over the lanes that stay goes with it.
    for (PhraseEditorElement2* lane : fView.piano_rolls)
        if (lane != nullptr && lane->DragPreviewActive()) lane->FinishDragPreview(false);
}

bool LaneFileDrops::DropMIDIFileOnLane(segmentinfo& row, PPoint point, bool fromStart,
                                       const PMessage& message, PString& error)
{
    PhraseEditorElement2* lane = row.piano_roll;
    Track* track = row.track;
    const char* path = nullptr;
    message.FindString("file", &path);
    if (lane == nullptr || track == nullptr)
    {
        error = song_view_drops::kNotADropTarget;
        return false;
    }
    // What the lane's import refuses is refused here, with its reason, before the song changes.
    if (!lane->TakesDroppedMIDIFile(path, error)) return false;
    if (!fView.song->trackLock.TryLock())
    {
        error = song_view_drops::kDropSongBusyText;
        return false;
    }
    PMessage onLane(message);
    onLane.RemoveName("drop_point");
    onLane.RemoveName("options_point");
    onLane.RemoveName("replace_phrases");
    // From the start the file's phrase replaces all the track's phrases, once the lane keeps it: a drop
    // whose import options are given up leaves them as they were.
    if (fromStart) onLane.AddBool("replace_phrases", true);
    // From the start: left of the lane's notes, which is its first tick; the options open at the drop.
    const PPoint at = fromStart ? PPoint{lane->NoteAreaLeft(), point.y} : point;
    onLane.AddPoint("drop_point", at);
    onLane.AddPoint("options_point", point);
    // A file dropped on a header is that track's alone: in the DAW view its further tracks do not spread
    // over the lanes below. The lane asks the window for the undo step once it keeps the phrase (at once, or
    // when its options close).
    const bool spreading = spreading_lane_drag;
    if (fromStart) spreading_lane_drag = true;
    // At the pointer the file lands on the composition's grid, as a dragged phrase does, on every lane it
    // spreads over; from the start it lands on the lane's first tick, which a part in an odd metre may
    // begin off that grid.
    for (PhraseEditorElement2* each : fView.piano_rolls)
        if (each != nullptr)
            each->SetPhraseDropPlacement(SongView::kPhraseDropXOffset, fromStart ? 0 : fView.SnapTicks());
    handing_drop_to_lane = true;
    lane->MessageDropped(at, &onLane);
    handing_drop_to_lane = false;
    spreading_lane_drag = spreading;
    fView.song->trackLock.Unlock();
    return true;
}
