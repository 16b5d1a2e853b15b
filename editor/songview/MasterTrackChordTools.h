#pragma once

#include "editor/songview/RelatedList.h"
#include "editor/songview/SongViewSegment.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ChordProgressionRule;
struct ChordToolLayers;
struct MIDIEntryState;
class PMessage;
class SongFragment;
class SongView;
class UIButton;
class UIChordButton;
class UICircleOfFifth;
class UIElement;
class UIElementWindow;
class UIKeyboard;
class UITonnetz;
class UIWindowBase;
struct chord_operations_menu_anchor;
struct circle_settings;

// The song view's chord tools: the layers a click on a master track chord opens (quick suggestions, chord
// names, MIDI keyboard entry, circle of fifths, Tonnetz, chord builder, chord operations, suggestion popup,
// AI options) with their sections and the records they keep while open. A class of its own because that state
// belongs to the open tool layers alone; the view hands it the clicks and the chord slots and gives it its
// song, window and undo steps.
class MasterTrackChordTools
{
public:
    explicit MasterTrackChordTools(SongView& view);
    ~MasterTrackChordTools();
    MasterTrackChordTools(const MasterTrackChordTools&) = delete;
    MasterTrackChordTools& operator=(const MasterTrackChordTools&) = delete;

    // ---- the chord tools of the master track (SongViewChordEntry.cpp, SongViewChordOptions.cpp,
    // SongViewQuickSuggestions.cpp, SongViewChordChoice.cpp). Cells and boxes are in song view coordinates.
    void CloseChordLayers();
    void OpenChordToolsForSlot(SongFragment* slot, PRect cell);
    // The Chord Selector window on a chord cell's slot, opening just below the cell's bottom-left corner
    // (SongViewChordSelectorAt.cpp); the slot becomes the chord selector's target.
    void OpenChordSelectorAt(const segmentphrase* segment);
    // The editor window's 'PAL!' request that OpenChordSelectorAt posts: the slot as "fragment" and the
    // screen point as "position"; false (and no target set) for no cell or a cell without a slot.
    bool PrepareChordSelectorRequest(const segmentphrase* segment, PMessage* request);
    // The master-track cell at that address while the layout holds it (the address is only compared), or
    // null.
    const segmentphrase* FindChordCell(const void* address);
    SongFragment* chord_selector_target = nullptr;
    void OpenChordOptionsLayerForMultipleSelection(SongFragment* slot, PRect cell, int selectedCount);
    void OpenChordOptionsTopLayer(SongFragment* slot, PRect box);
    void OpenQuickSuggestionLayer(SongFragment* slot, PRect box);
    // The layer with its arrow on that side of the bubble (UIBubbleLayer's sides): below the box (top), right
    // of it (left), or left of it (right), where a bubble right of the box that would leave the window goes.
    void OpenQuickSuggestionLayerAt(SongFragment* slot, PRect box, int32_t arrowSide);
    void OpenKeyboardLayer(SongFragment* slot, PRect cell);
    // Reads typed chord names (each optionally after "(key scale)") into the named slot and, with advance,
    // the slots after it; records one undo step. The names not recognised, joined by ", ".
    PString EnterChordNames(const char* text, bool advance);
    // Tab in the chord-name entry: the text goes to the named slot alone, then the selection moves to the
    // next slot (the previous one with backwards), or stays when there is none. The slot now selected.
    SongFragment* CommitChordNamesAndMoveOn(const char* text, bool backwards);

    // ---- chord entry from a MIDI keyboard and the possible scales (SongViewMIDIEntry.cpp)
    void OpenMIDIKeyboardLayer(SongFragment* slot, PRect cell);
    // The live input's key states: shown on the on-screen keyboard, named, and set into the target slot at
    // once when a chord grows, a second after a key was released when it shrinks.
    void MIDIEntryKeys(int32_t heldCount, const signed char* keys);
    // Writes a chord of two notes or more into the slot; false (nothing changed) for fewer.
    bool SetMIDIEntryChord(const BasicChord& chord, SongFragment* slot);
    void OnScreenKeyboardChanged(UIKeyboard* keyboard);
    // The layer's close: the live callback removed, the timer stopped.
    void CloseMIDIEntry();
    void UpdatePossibleScales(SongFragment* slot);
    // Makes the scale the one in force at the slot (in the fragment the slot takes its scale from).
    void ChoosePossibleScale(SongFragment* slot, const Scale& scale);
    std::unique_ptr<MIDIEntryState> midi_entry;
    // The clock of the entry's delayed action (microseconds); null is the system's.
    int64_t (*midi_entry_clock)() = nullptr;

    // ---- the chord builder (SongViewChordBuilder.cpp): twenty interval toggles for the slot's chord
    void UpdateChordBuilder(SongFragment* slot, UIElement* group, bool noDependentRefresh, bool compact,
                            bool unused = false);
    // A builder button has toggled: the slot's chord gains or loses the interval. False when nothing changed
    // (the root cannot be turned off).
    bool ChordBuilderToggled(SongFragment* slot, int interval, UIButton* button, bool noDependentRefresh);
    void OpenChordBuilderLayer(SongFragment* slot, PRect cell);
    // The slot's chord rebuilt on resolved's root from intervals (named from the chord library when the set
    // is known), back in degree form when the slot's chord was; its voicing stays.
    void AssignSlotIntervals(SongFragment* slot, const BasicChord& resolved,
                             const std::vector<int>& intervals, const Scale& scale);

    // ---- the chord operations (SongViewChordOperations.cpp): the multiple selection's grid of buttons that
    // rebuild every selected chord interval by interval, "Reharmonize" and "Reset"
    UIElement* PrepareChordOperationsView();
    // The grid's options: "Show extensions:" (the highest column shown) and "Show dim & aug:", kept in the
    // editor's preferences; each choice calls its callback.
    UIElement* PrepareChordOperationsMenu(std::function<void()> extensionsChanged,
                                          std::function<void()> dimAugChanged);
    // The options as a pop-up below the grid's menu button; a choice shows or hides the grid's groups.
    void OpenChordOperationsMenu(UIElement* view, UIButton* button);
    void ChordOperationsOptionsChanged(UIElement* view, chord_operations_menu_anchor* anchor);
    // One button on every selected slot: mask's intervals go, value's come (ChordOperation.h).
    void ApplyChordOperation(uint32_t value, uint32_t mask);
    // Every selected chord re-spelled in the scale in force; the number of chords that changed.
    int ReharmonizeSelectedChords();
    // The selected slots' chords as they were when the view was built.
    void RestoreChordOperationsChords();
    // The chords of the selected slots when the operations view was last built, in selection order.
    std::vector<BasicChord> chord_operations_saved;
    std::vector<SongFragment*> chord_operations_slots;
    void ChordOperationsChanged(const char* status);

    // ---- the quick suggestions' chords of the scale (SongViewScaleChords.cpp): one column per degree, each
    // ending with the slot's chord over that degree's note
    UIElement* BuildScaleChordsSection(SongFragment* slot, const PString& currentName);
    void SlashChordClicked(SongFragment* slot, UIChordButton* button);
    // The slash buttons show the slot's new chord over their own basses.
    void RefreshSlashChordButtons(SongFragment* slot);
    // A chord of the layer's own sections replaces the slot's; the builder and slash buttons follow.
    void ReplaceChordFromQuickLayer(SongFragment* slot, const BasicChord& chord);
    UIElement* quick_builder = nullptr; // not owned; the quick suggestions' chord builder while open

    // ---- the quick suggestions' sections that follow the chord (SongViewQuickSections.cpp)
    // After the slot's chord changed: the borrowed, substitution and mediant lists, the builder (when asked:
    // not from its own buttons), the slash buttons and the voicing editor show the new chord.
    void RefreshQuickSuggestionSections(SongFragment* slot, bool builder);
    // "Chord Voicing Editor": the voicing editor on the slot's chord; a voicing chosen there is the slot's,
    // heard and one undo step.
    UIElement* BuildQuickVoicingSection(SongFragment* slot);
    void UpdateChordVoicingEditor(SongFragment* slot);
    void QuickVoicingChanged(SongFragment* slot, const PString& text);
    // Toggles the quick suggestions' option of that menu index; a section's shows or goes at once.
    void ToggleQuickSuggestionOption(int index);
    UIElement* quick_voicing = nullptr; // not owned; the voicing section's holder while open
    BasicChord voicing_chord;           // what the quick voicing editor edits
    Scale voicing_scale;
    PString voicing_text;

    // ---- the quick suggestions' related-chord lists (SongViewRelatedChords.cpp)
    // Refills one list (related_list) for the slot: a chord button over a label per entry, or the list's
    // text when it has none.
    void FillRelatedList(SongFragment* slot, UIElement* list, int kind);
    void RelatedChordClicked(SongFragment* slot, const BasicChord& chord, int kind);
    std::array<UIElement*, related_list::kCount> related_lists{}; // not owned; valid while the layer is open
    // The pivot list's two keys: where the harmony comes from and where it goes (a neighbour in another key,
    // else the slot's key a whole tone up).
    void ComputePivotScales(SongFragment* slot);
    // The pivot section's "from" and "to" scale selectors, and the melody pedal section's note selector with
    // "Exclude same root", appended to the section's title row; each change refills the section's list.
    void AddPivotScaleRow(SongFragment* slot, UIElement* row);
    void AddPedalNoteRow(SongFragment* slot, UIElement* row);
    Scale pivot_from;
    Scale pivot_to;
    // The melody pedal list's note (-1 none, 0-11 C-B) and its "Exclude same root"; they stay set between
    // openings of the layer.
    int32_t pedal_note = -1;
    uint8_t exclude_same_root = 0;

    // ---- the circle of fifths layer (SongViewCircleOfFifths.cpp)
    uint32_t OpenCircleOfFifthLayer(SongFragment* slot, PRect cell);
    circle_settings CircleSettings();
    // A mode or chord click sets the scale as the option says: 1 the scale in force, 2 the slot's own scale,
    // 0 by the modifiers (Ctrl the scale in force, Alt the slot's own).
    void SetScaleFromCircle(SongFragment* slot, const Scale& scale, int modifiers);
    void CircleModeClicked(SongFragment* slot, UICircleOfFifth* circle, int modeIndex, int modifiers);
    void CircleChordClicked(SongFragment* slot, UICircleOfFifth* circle, const BasicChord& chord,
                            const Scale& scale, int modifiers, bool press);
    // The options menu's choices; a negative value leaves its setting alone.
    void ApplyCircleOption(UICircleOfFifth* circle, int32_t colourScheme, int32_t setScaleOption,
                           bool toggleBuilder);
    // Fills the layer's chord builder section when it is to be shown, empties it otherwise.
    void FillCircleBuilderSection();
    UIElement* circle_builder_section = nullptr; // not owned
    UIElement* circle_builder = nullptr;         // not owned
    SongFragment* circle_slot = nullptr;

    // ---- the Tonnetz layer (SongViewTonnetzLayer.cpp)
    uint32_t OpenTonnetzLayer(SongFragment* slot, PRect cell);
    void TonnetzChordClicked(UITonnetz* tonnetz, SongFragment* slot, BasicChord chord, bool clear);
    void TonnetzNoteClicked(UITonnetz* tonnetz, SongFragment* slot, int pitchClass, bool add, bool clear);
    // The release of a chord tool's button: a short click lets the chord sound on, a long one stops it.
    static void ChordToolReleased();
    // Opens the tool of that number for the slot; tools whose layers are not built open nothing.
    void OpenChordTool(int32_t tool, SongFragment* slot, PRect cell);
    // The chord tool layers' bubble beside a cell: content in a bubble pointing at the point (window
    // coordinates); the new layer's id, 0 when there is no window.
    uint32_t OpenChordToolBubble(UIElement* content, PPoint anchor, uint32_t extraFlags);
    // The chord suggestion popup at the point (window coordinates) for the slot and the selected slots after
    // it: one column of the rules' next chords per slot, "Random!" and the next-chord arrows. A pressed
    // suggestion is chosen as the quick suggestions choose one (one undo step) and the columns move on.
    void OpenChordSuggestionPopup(PPoint point, SongFragment* slot);
    // "Random!": the opened slots filled with one progression of the popup's rules, one undo step.
    void RandomizeChordSuggestions();
    // The AI chord options (SongViewAIChordOptions.cpp): the instructions, the explanation choice, "Open chat
    // window..." and "Suggest chords", which asks the assistant to replace the selected chord slots. The
    // caller owns the panel; the flag is not used.
    UIElement* PrepareAIChordOptions(bool);
    // The chord layers' AI button: they close and the panel opens as a modal layer; its id (0: no window).
    uint32_t OpenAIChordOptions();
    void SuggestReplacementChords(UIButton* button);
    void CloseLayerHolding(UIElement* element);
    uint32_t ai_chord_options_layer = 0;
    // The chord tools' links to the master track inspector: it opens at the point (window coordinates) for
    // the fragment and highlights a control ('HLcr' the chord rules, 'HLsc' the scale). Without it nothing
    // happens.
    static void OpenRulesInMasterTrackInspector(SongFragment* fragment, PPoint point, UIElementWindow* window,
                                                uint32_t highlight);
    // The fragment whose rule-set name applies to the slot: the nearest one up that names one, else the root.
    static SongFragment* RuleSetHolder(SongFragment* slot);
    // The "Random!" right-click menu's choice: 'exp0' to 'exp4' set the expectation level, 'allo' toggles
    // returning to the chord before the previous one.
    void ChooseSuggestionRandomOption(uint32_t code);
    // Writes the chord into the slot, repairs the following slots so that the rules allow every step, and
    // records one undo step. The chord's rule name for the next position.
    PString ChooseSuggestedChord(SongFragment* slot, const char* chordName);
    // The chord-change pattern of the chord tools: every track re-rendered, the slot announced, one undo step
    // "Chord changed to '%s'".
    void ChordChanged(SongFragment* slot);
    // The church modes' help bubble at the point (window coordinates); its layer id.
    uint32_t OpenChurchModesHelp(PPoint anchor);
    ChordToolLayers& Layers();
    // The rule set that applies to the slot (a copy), false when the slot names none or the library lacks it.
    static bool FindRulesForSlot(SongFragment* slot, ChordProgressionRule& out, PString* name);
    int32_t active_chord_tool = 0;
    uint8_t first_chord_click = 1;
    // The slot the chord-name entry writes to, and the last text entered there.
    SongFragment* named_slot = nullptr;
    PString last_entry;
    // Read while the quick suggestions would open: the chord selector window is open.
    bool chord_selector_open = false;

private:
    SongView& fView;
    // The chord tool records of a view without a context.
    std::unique_ptr<ChordToolLayers> fOwnChordTools;
};
