#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class PMessage;
class UIElement;

// The panels that take matched shortcut actions of their focus group straight from the editor, on the window
// thread. Each panel installs its receiver when it is built and clears it when it goes; a group whose panel
// is not there drops its actions.
struct ShortcutReceivers
{
    // Handles one action message at once.
    using Receiver = std::function<void(PMessage& message)>;
    // A note inspector: the phrase editor element the note operation applies to (null: its own page's), then
    // the action message.
    using NoteReceiver = std::function<void(UIElement* target, PMessage& message)>;

    // One phrase editor element of the song view and the ids of the tracks it shows.
    struct phrase_editor_entry
    {
        UIElement* element = nullptr;
        std::vector<int32_t> trackIds;
    };

    Receiver trackInspector;       // 'trak'
    Receiver timelineInspector;    // 'time'
    Receiver masterTrackInspector; // 'mast'
    Receiver melodyEditor;         // 'melo'
    Receiver recaster;             // 'reca'
    // 'chrd', and the 'Clo!' of Ctrl+W.
    Receiver chordPalette;
    Receiver transportInspector; // 'work' 'FORW', 'BACK'
    Receiver phraseInspector;    // the other 'work' actions that are not window commands
    // The Phrase Editor page's note inspector ('edit').
    NoteReceiver phraseEditorNotes;
    // The song view's own note inspector (the 'work' note actions in editing mode 1).
    NoteReceiver songViewNotes;
    // The song view's phrase editor elements, as they are now.
    std::function<std::vector<phrase_editor_entry>()> songViewPhraseEditors;
};
