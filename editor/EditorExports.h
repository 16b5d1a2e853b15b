#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include "framework/PRect.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class EditorCommandTable;
class PMessage;
class Song;
class TESKEditor;
class Track;
class UIElement;

// The export commands of the editor window: the composition, its tracks, the phrases of the selected track
// and its chords as MIDI files, the chords as text and the composition as audio files. Each request code
// asks for a file (or a folder) and its reply code writes.
void AddExportCommands(EditorCommandTable& table);

namespace export_command
{
inline constexpr uint32_t kSongMIDI = FourCC("MiEx");
inline constexpr uint32_t kSongMIDIChosen = FourCC("MIDs");
inline constexpr uint32_t kTracksMIDI = FourCC("MiEI");
inline constexpr uint32_t kTracksMIDIChosen = FourCC("MIIs");
inline constexpr uint32_t kChordsMIDI = FourCC("ChEx");
inline constexpr uint32_t kChordsMIDIChosen = FourCC("ChEs");
inline constexpr uint32_t kChordsText = FourCC("TxEx");
inline constexpr uint32_t kChordsTextChosen = FourCC("TxEs");
inline constexpr uint32_t kPhrasesMIDI = FourCC("MiEp");
inline constexpr uint32_t kAudio = FourCC("AuEx");
inline constexpr uint32_t kAudioChosen = FourCC("ExA2");
} // namespace export_command

namespace export_text
{
inline constexpr const char* kMIDIFilters = "MIDI Files (*.mid):*.mid:All Files:*.*";
inline constexpr const char* kTextFilters = "Text Files (*.txt):*.txt:All Files:*.*";
inline constexpr const char* kAudioFilters = "Audio Files:*.wav;*.aif;*.aiff:All Files:*.*";
inline constexpr const char* kMIDIFailed = "Save error. Error when exporting MIDI!";
inline constexpr const char* kTrackFailed = "Save error. Error when exporting MIDI track!";
inline constexpr const char* kTextFailed = "Save error. Error when exporting text!";
inline constexpr const char* kNoSelectedTrack =
    "Please select a MIDI track. The phrases are saved from the selected track.";
inline constexpr const char* kNotMIDITrack =
    "Please select a MIDI track. Audio or folder tracks are not saved.";
inline constexpr const char* kTooManyNumbered =
    "Save error. Error when exporting MIDI track!\nThere are 300 numbered files of this name already.";
} // namespace export_text

// The highest number an export adds to a taken name; beyond it the export stops rather than overwrite.
inline constexpr int kMaxExportFileNumber = 300;

// A name from the composition (a track's or phrase's) as one component of a file name: no separators or
// control bytes, no leading dot, at most 200 bytes, "Track" when nothing is left.
PString ExportFileNamePart(const char* name);

// The exports of the current composition (its MIDI, chords, text, phrases and audio) and the renders of the
// drags of a track or the song out as audio: the renderers the standalone installs and the audio export's
// choices and results live here, beside the commands that use them. The editor owns one.
class EditorExporter
{
public:
    explicit EditorExporter(TESKEditor& editor) : fEditor(editor) {}
    EditorExporter(const EditorExporter&) = delete;
    EditorExporter& operator=(const EditorExporter&) = delete;

    // Renders the whole song (as its tracks' mute flags leave it audible) into one audio file in an export
    // format code; an existing file is replaced only with mayReplace. 0, or non-zero after the renderer's
    // own error feedback. The standalone installs its offline renderer; the plug-in has none and renders
    // nothing.
    using AudioFileRenderer =
        std::function<int32_t(Song& song, const char* path, int32_t format, bool mayReplace)>;
    void SetAudioFileRenderer(AudioFileRenderer renderer) { fAudioFileRenderer = std::move(renderer); }
    // The export format of the next audio export (0 at every start; see the options element).
    uint8_t& AudioExportFormat() { return fAudioExportFormat; }
    // Writes track as its own MIDI file named prefix + "-" + its name (made safe) + ".mid", numbered when
    // the name is taken; skipped by the mute and solo rules. 0 written or skipped, -1 after the feedback.
    int32_t ExportTrackAsMIDIFile(const char* prefix, Track* track);
    // ExportTrackAsMIDIFile for every track of the current song, under the song's lock: 0, or -1 at the
    // first failure (a refused lock included) after its feedback.
    int32_t ExportTracksAsMIDIFiles(const char* prefix);
    // Writes every phrase of the first selected track into folder, which becomes the last export folder.
    int32_t ExportPhrasesToFolder(const char* folder);
    // The options element of the audio export (a vertical group the caller places and owns).
    UIElement* ShowAudioExportOptions();
    // After the options layer: the save panel of the audio export, which answers with 'ExA2'.
    void OpenAudioExportDialog();
    // One file per sounding track of the current song: path's base + "_NN_" + the track's name + extension.
    void MakeTrackExportNames(const char* path, int32_t format);
    // The files the last audio export wrote, in order.
    const std::vector<PString>& AudioExportPaths() const { return fAudioExportPaths; }

    // One render for a drag-out: the track of the id alone, or the whole song, into path in the export format
    // code; the bubbles point at element (window units). The renderer stores what it wrote in the track's or
    // the song's RenderedAudio.
    struct audio_drag_job
    {
        bool composition = false;
        int32_t trackId = 0;
        PRect element;
        PString path;
        int32_t format = 0;
    };
    // Starts the job on a thread of its own; false when it could not start. The standalone installs its
    // offline renderer; the plug-in has none.
    using AudioDragRenderer = std::function<bool(const audio_drag_job& job)>;
    void SetAudioDragRenderer(AudioDragRenderer renderer) { fAudioDragRenderer = std::move(renderer); }
    bool CanRenderAudioForDrag() const { return static_cast<bool>(fAudioDragRenderer); }
    bool StartAudioDragRender(const audio_drag_job& job);

    // The window's export commands, one per code (AddExportCommands).
    void CommandExportDialog(PMessage& message);
    void CommandExportSongMIDI(PMessage& message);
    void CommandExportTracksMIDI(PMessage& message);
    void CommandExportChordsMIDI(PMessage& message);
    void CommandExportChordsText(PMessage& message);
    void CommandExportPhrases(PMessage& message);
    void CommandExportAudio(PMessage& message);
    void CommandExportAudioChosen(PMessage& message);

private:
    void ShowExportError(const char* text);
    // Renders into path with the current song's track mute states as they are: 0 or the renderer's code.
    int32_t RenderSongToAudioFile(const char* path, int32_t format);
    // The current song once its lock could be taken; null after the error feedback.
    Song* SongForAudioExport();

    TESKEditor& fEditor;
    AudioFileRenderer fAudioFileRenderer;
    AudioDragRenderer fAudioDragRenderer;
    uint8_t fAudioExportFormat = 0;
    std::vector<PString> fAudioExportPaths;
};
