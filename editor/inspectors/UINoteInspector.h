#pragma once

#include "editor/inspectors/UIInspector.h"
#include "editor/phraseeditor/SelectedNoteRef.h"
#include "framework/FourCC.h"
#include "framework/TArray.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>

class PhraseEditorElement2;
class PhraseNoteEvent;
class PhraseInstance;
class Track;
class UIButton;
class UIMenuField;
class UISliderControl;
class UIWindowBase;

// What the selected notes have in common, as the properties view shows it: one value per field, or mixed
// where the notes differ, plus the masks and lists the view marks its buttons from.
struct note_summary
{
    int32_t count = 0;
    int8_t noteIndex = 0, steps = 0, semitones = 0, octave = 0, level = 0;
    bool nonExistent = false, locked = false, fromTop = false;
    int32_t articulationHash = 0, articulation2Hash = 0;
    bool mixedIndex = false, mixedSteps = false, mixedSemitones = false, mixedOctave = false,
         mixedLevel = false, mixedNonExistent = false, mixedLocked = false, mixedFromTop = false,
         mixedArticulation = false, mixedArticulation2 = false;
    // Bits: 1 chord, 2 scale, 4 bass, 8 absolute.
    uint32_t kindMask = 0;
    // Bits: 1 velocity, 2 strong, 4 medium, 8 weak.
    uint32_t accentMask = 0;
    std::set<int32_t> plainIndices; // of the notes without the from-top flag
    std::set<int32_t> topIndices;   // of the notes with it
    std::set<int32_t> octaves;
    bool allFromTop = false;
};

// The notes selected in a piano roll, shown and edited: a "Properties" view of their values and an
// "Actions" view of the piano roll's note commands. The inspector holds references into its owner's note
// arrays, never copies: every control writes straight into the notes and then calls the owner back, which
// re-renders and (in the song view) records the undo step.
class UINoteInspector : public UIInspector
{
public:
    static constexpr uint32_t kMarkerColour = 0xFF68D4F7;
    static constexpr uint32_t kKindCode = FourCC("kind");
    static constexpr uint32_t kIndexCode = FourCC("indx");
    static constexpr uint32_t kOctaveCode = FourCC("octa");
    static constexpr uint32_t kWeakCode = FourCC("weak");
    static constexpr uint32_t kMediumCode = FourCC("medi");
    static constexpr uint32_t kStrongCode = FourCC("stro");
    static constexpr uint32_t kVelocityCode = FourCC("velo");
    static constexpr uint32_t kSliderCode = FourCC("strV");
    static constexpr uint32_t kArticulationCode = FourCC("NArt");
    static constexpr uint32_t kArticulation2Code = FourCC("NAr2");

    // What the owner does for the inspector. The song view fills every hook; the phrase editor page those of
    // its page. A missing hook makes its action do nothing.
    struct owner_hooks
    {
        // Re-describes the selected notes under the encoding kind (3 chord, 0 scale, 4 bass) so that they
        // keep sounding as they do.
        std::function<void(int32_t encoding)> convertNotes;
        std::function<void()> removeSelectedNotes;
        std::function<void()> copySelectedNotes;
        // The clipboard phrase's notes go in at the paste position; the tick after the last pasted note.
        std::function<int32_t(int32_t position)> pasteNotes;
        // Where the first paste goes (the song view's cursor).
        std::function<int32_t()> pasteStart;
        // A note command changed the piano roll's notes: they are taken over and become one undo step.
        std::function<void(const char* undoLabel)> notesEdited;
        // The editor-wide snap in ticks.
        std::function<int32_t()> snapTicks;
        // The window the inspector's panel opens in.
        std::function<UIWindowBase*()> window;
        // The phrase editor page's preview and loop buttons ('PE>>', 'PElo').
        std::function<void()> togglePreview;
        std::function<void()> toggleLoop;
        // Whether the piano roll still exists (a relayout may have deleted it).
        std::function<bool(PhraseEditorElement2*)> holdsElement;
        // The inspector goes: the owner lets go of it.
        std::function<void()> detach;
    };

    using ChangeCallback = void (*)(UINoteInspector* inspector, void* userData);

    // The song view's inspector (kind 1), or with phraseEditor the phrase editor page's (kind 2).
    UINoteInspector(Context* parent, bool phraseEditor);
    ~UINoteInspector() override;

    // Takes the selection (copied unless it is the inspector's own) and the piano roll it belongs to, and
    // rebuilds both views; an open panel takes its new size. A refused window lock changes nothing.
    void SetSelectedNotes(const TArray<SelectedNoteRef>& selection, PhraseEditorElement2* element);
    void Refresh();
    void UpdateNotePropertiesView();
    void UpdateNoteActionsView();

    bool MessageReceived(PMessage* message) override;
    // The "Note:" row of absolute notes: the pitch name and the octave (-1 to 9) of every selected note.
    void SetAbsolutePitchClass(int32_t pitchClass);
    void SetAbsoluteOctave(int32_t octave);

    static note_summary Summarise(const TArray<SelectedNoteRef>& selection);
    // The selected note of an entry, its index kept within the array; null for an empty or missing array.
    static PhraseNoteEvent* NoteOf(const SelectedNoteRef& entry);

    TArray<SelectedNoteRef> selection;
    PhraseEditorElement2* element = nullptr;
    int32_t kind = 1;
    ChangeCallback changeCallback = nullptr;
    void* changeUserData = nullptr;
    // The track whose controller and articulation sets feed the articulation menus (phrase editor only).
    Track* articulationTrack = nullptr;
    int32_t quantizeOption = 0;
    int32_t adjustStartFactor = 1;
    int32_t adjustDurationFactor = 1;
    int32_t preserveStartTimes = 0;
    owner_hooks owner;
    // -1 until the first paste, which starts at the owner's paste start.
    int32_t pastePosition = -1;

    UIElement* propertiesView = nullptr;
    UIElement* actionsView = nullptr;
    std::array<UIButton*, 4> accentButtons{}; // weak, medium, strong, velocity
    UISliderControl* velocitySlider = nullptr;
    UIMenuField* quantizeMenu = nullptr;
    float margin = 0;

private:
    bool HandleProperty(PMessage* message);
    bool HandleAction(PMessage* message);
    void NotesChanged();
    void SetNoteKind(int32_t choice);
    void SetLevel(int8_t level);
    void PressAccent(size_t which);
    void RefreshSongSelection();
    void Paste();
    void OpenAt(PMessage* message);
    PhraseEditorElement2* LiveElement();
    void RunOnPianoRoll(const char* undoLabel, const std::function<void(PhraseEditorElement2*)>& command);
    UIElement* Row(const char* label, float labelWidth);
};
