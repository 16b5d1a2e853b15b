#pragma once

#include "editor/chords/ChordButtonFlag.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChordProgression;
class UIButton;
class UISliderControl;
class UIURLString;
class UIWindowBase;
struct UIChordGroup;
struct cprule;

// One chord as a clickable button: an inner button that shows the chord's name and carries its colour, an
// optional weight bar and an optional chord-length text under it. A press previews the chord, selects it in
// its group and hands it to the owner's callbacks, as the option bits say. Window thread only.
class UIChordButton : public UIElement
{
public:
    // A chord length of 256 ticks is a quarter note.
    static constexpr int32_t kQuarter = 256;
    // A press released within this time leaves the chord sounding until the automatic stop.
    static constexpr int64_t kShortClickMicros = 300000;
    static constexpr int64_t kPreviewDurationMicros = 3000000;

    // A null chord gives C major.
    UIChordButton(const BasicChord* chord, UIChordGroup* group, ChordButtonFlag flags);
    ~UIChordButton() override;

    void SetChord(const BasicChord* chord);
    void UpdateColor();
    void SetSelected(int state);
    bool IsSelected() const;
    void SetWeight(float weight);
    void SetLengthText(int length);
    // The base width of all chord buttons (the height through BaseHeight), kept by the font manager with its
    // text and row heights.
    static float MeasureBaseSize();
    static float BaseHeight();
    // The preview of a press for a chord without a button.
    static void PreviewChordForGroup(UIChordGroup* group, BasicChord* chord, UIWindowBase* window,
                                     bool applyVoicing);

    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint point) override;
    void UpdateHelpText(PPoint point) override;

    // What the length menu's entry with that value does (the menu itself only asks).
    void ApplyLengthChoice(int value);
    // The colour the inner button gets from the colour mode in force (without the inactive case).
    uint32_t ComputeColor() const;
    // The scale names and colours are relative to: the own scale, else the group's, else none.
    const Scale* ButtonScale() const;
    // The label shown now.
    const PString& LabelText() const;
    UIButton* InnerButton() const { return button; }
    // The legends of the colour modes: coloured circles with what they mean, in a bubble at the point (window
    // coordinates) that closes itself after ten seconds. The layer's id, 0 without a window.
    static uint32_t OpenColorByHarmonyHelp(UIWindowBase* window, PPoint point);
    static uint32_t OpenColorByTonalityHelp(UIWindowBase* window, PPoint point);
    static uint32_t OpenColorByDistanceFromTonalCenterHelp(UIWindowBase* window, PPoint point);
    static constexpr int64_t kLegendMicros = 10000000;
    // A legend of text lines in a bubble at the point that closes itself after the time, unless the user
    // closed it first. The layer's id, 0 without a window.
    static uint32_t OpenLegend(UIWindowBase* window, PPoint point, int64_t closeAfterMicros,
                               const std::vector<std::string>& lines);

    // The chord-name entry: a modal layer "Enter chord name" below the button on its window.
    void OpenNameEntry();
    uint32_t NameEntryLayer() const { return fNameEntryLayer; }
    // OK in the name entry: a recognised name becomes the button's chord; otherwise the window says so.
    bool ApplyEnteredName(const char* text, UIWindowBase* window);

    BasicChord chord;
    ChordButtonFlag flags = 0;
    float weight = 0;
    std::function<void(UIChordButton*)> onClick;
    std::function<void(UIChordButton*)> onOtherClick;
    std::function<void(UIChordButton*)> onDoubleClick;
    // A name entered in the chord-name entry has become the button's chord.
    std::function<void(UIChordButton*)> onNameEntered;
    UIChordGroup* group = nullptr;
    UIButton* button = nullptr;
    UISliderControl* weightBar = nullptr;
    UIURLString* lengthText = nullptr;
    cprule* linkedRule = nullptr;
    int32_t colorModeOverride = -1;
    uint8_t inactive = 0;
    uint8_t highlighted = 0;
    uint8_t useOwnScale = 0;
    Scale ownScale;
    std::unique_ptr<ChordProgression> dragChords;

private:
    int ColorMode() const;
    void SelectOnPress(UIWindowBase* window);
    void MultiSelect(int modifiers);
    void PreviewOnPress(UIWindowBase* window);
    void PropagateCurrentChord();
    void OpenLengthMenu();
    void OpenContextMenu();
    // Ctrl + press with CB_DRAGGABLE: the chord leaves as a one-chord progression.
    void StartChordDrag();
    void DeselectOthers(UIWindowBase* window);
    UIWindowBase* OwnWindow() const;

    PString fLengthString;
    uint32_t fNameEntryLayer = 0;
};

// The chord-button text of a chord length: "3/4", "1/8", "2/4 + 1/16"; null for a length whose low byte is
// not a sixteenth step (the text stays as it was), "---" for none.
const char* ChordLengthText(int length, char (&buffer)[32]);
