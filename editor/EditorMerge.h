#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include <cstdint>
#include <memory>
#include <vector>

class EditorCommandTable;
class Song;
class TESKEditor;

// 'Merg' with "file": the composition file is loaded and the merge dialog opens for it.
void AddMergeCommands(EditorCommandTable& table);

namespace merge_command
{
inline constexpr uint32_t kMerge = FourCC("Merg");
} // namespace merge_command

// Merging another composition (or an imported MIDI file's song) into the current one: the loaded song waits
// here, with one option per loaded track, while the dialog is open; the merge itself is one undo step. The
// editor owns one.
class CompositionMerge
{
public:
    explicit CompositionMerge(TESKEditor& editor);
    ~CompositionMerge();
    CompositionMerge(const CompositionMerge&) = delete;
    CompositionMerge& operator=(const CompositionMerge&) = delete;

    // One loaded track of a merge: where its content goes (-1 a new track, else the current song's track of
    // that id).
    struct merge_track_options
    {
        int32_t sourceTrackId = 0;
        PString displayName;
        int32_t targetTrackId = -1;
    };
    // 'Merg': loads the file and opens the merge dialog for it; "File open error." when it does not load.
    void MergeCompositionFile(const char* path);
    // Takes loaded (a composition, or with midiFile an imported MIDI file's song), fills the options with
    // one entry per loaded track and opens the dialog (without a window the dialog stays closed, and the
    // options and the loaded song wait for MergeLoadedSong or CancelMerge).
    void MergeSongWithOptions(std::unique_ptr<Song> loaded, bool midiFile);
    std::vector<merge_track_options>& MergeOptions() { return fMergeOptions; }
    const Song* MergeSource() const { return fMergeSong.get(); }
    // The dialog's "Merge!": appends the loaded parts and lines, moves each loaded track as its option
    // says and records "Composition merged"; with the song's lock refused nothing is merged or recorded.
    // Closes the dialog. True when merged.
    bool MergeLoadedSong();
    // The dialog's "Cancel": closes it and drops the loaded song.
    void CancelMerge();
    // The dialog's first text, as built for the open dialog.
    const PString& MergeInsertionText() const { return fMergeInsertionText; }

private:
    void CloseMergeDialog();

    TESKEditor& fEditor;
    std::unique_ptr<Song> fMergeSong;
    std::vector<merge_track_options> fMergeOptions;
    uint32_t fMergeLayer = 0;
    PString fMergeInsertionText;
};
