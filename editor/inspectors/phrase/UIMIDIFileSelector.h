#pragma once

#include "framework/PString.h"
#include "model/phrase/PhraseDef.h"
#include "ui/toolkit/UIElement.h"

#include <functional>
#include <memory>

class MIDIDropContext;
class PhraseEditorElement2;
class PhraseInstance;
class PhraseNoteList;
class PMessage;
class Song;
class UIDropTarget;
class UIMenuField;

// A "phrase or MIDI file" parameter: a drop target that takes a dragged phrase or a MIDI file dropped from
// the desktop, a menu of the file's tracks that hold notes (several may be chosen, merged), and a read-only
// preview of what is chosen. The content is the chosen notes as they sound; each change calls the callback.
class UIMIDIFileSelector : public UIElement
{
public:
    explicit UIMIDIFileSelector(bool multiTrack);
    ~UIMIDIFileSelector() override;

    // Shows a stored value: a file's path and its track selection (a mask of track indices, or the index
    // with one track), or with a negative selection a phrase's name and its notes (null: none kept).
    void SetSource(const char* path, int32_t selection, const PhraseNoteList* notes);
    // Whether the message was taken.
    bool HandleDrop(PMessage* message);
    // The track of that index in the file chosen (or, with several, toggled) as its menu item does.
    void ChooseTrack(int32_t index);

    // The file's path or the dropped phrase's name; empty when nothing is chosen.
    const PString& Source() const { return fSource; }
    // -1: the content is a dropped phrase.
    int32_t Selection() const { return fSelection; }
    const PhraseDef& Content() const { return fContent; }
    UIDropTarget* DropTarget() const { return fDropTarget; }
    UIMenuField* TrackMenu() const { return fTrackMenu; }
    PhraseEditorElement2* Preview() const { return fPreview; }

    std::function<void(UIMIDIFileSelector*)> changed;

private:
    Song* LoadMIDIFile(const char* path);
    // One item per track of the song with a phrase, marked as the selection says.
    void FillTrackMenu(Song& song);
    // The content from the chosen tracks' first phrases, merged.
    void TakeTracks(Song& song);
    void TakeNotes(const PhraseDef& def);
    void ShowSourceText(const char* text);
    void UpdatePreview();
    void ShowError(const char* text);

    UIDropTarget* fDropTarget = nullptr;
    UIMenuField* fTrackMenu = nullptr;
    PhraseEditorElement2* fPreview = nullptr;
    bool fMultiTrack = true;
    PString fSource;
    int32_t fSelection = -1;
    PhraseDef fContent;
    std::unique_ptr<MIDIDropContext> fFiles;
    PString fLoadedPath;
    std::unique_ptr<PhraseInstance> fShown;
};
