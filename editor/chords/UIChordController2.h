#pragma once

#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class PFont;
class PFormattedText;
class UIButton;

// Option bits of the chord controller.
namespace chord_controller_flag
{
inline constexpr uint32_t CHORDCTRL_OCTAVE = 0x001;
inline constexpr uint32_t CHORDCTRL_VOICING = 0x002;
inline constexpr uint32_t CHORDCTRL_VOICING_ALWAYS = 0x004;
inline constexpr uint32_t CHORDCTRL_BASS = 0x008;
inline constexpr uint32_t CHORDCTRL_SPLIT_JOIN_HELP = 0x010;
inline constexpr uint32_t CHORDCTRL_SHORT_NAME = 0x020;
inline constexpr uint32_t CHORDCTRL_COMPACT_MAJOR = 0x040;
inline constexpr uint32_t CHORDCTRL_DROP_HELP = 0x080;
inline constexpr uint32_t CHORDCTRL_SCALE_CHECK = 0x100;
} // namespace chord_controller_flag
using namespace chord_controller_flag;

// One chord shown and edited in a single line: the root (a note name or a scale degree, with an optional
// octave), the kind, the slash bass and the voicing name. A click on a part opens its selector below it, the
// wheel steps the root, the bass or between major and minor, and every change the user makes goes to the
// embedding panel through onChange. Window thread only.
class UIChordController2 : public UIElement
{
public:
    // The labels, in the order of the hover marks.
    enum label_part
    {
        kRootLabel = 0,
        kKindLabel = 1,
        kVoicingLabel = 2,
        kBassLabel = 3,
    };

    explicit UIChordController2(uint32_t flags);
    ~UIChordController2() override;

    void SetChord(const BasicChord* chord, bool notify);
    void SetScale(const Scale& scale, bool notify);
    const BasicChord* GetChordWithOctave();
    void SetSizeFactor(float factor);
    // The scale names and checks are made against.
    const Scale* ActiveScale() const;

    // ---- selectors (ChordSelectors.cpp), builder (ChordBuilder.cpp) and the voicing selector
    UIElement* PrepareNoteSelector();
    UIElement* PrepareBassSelector();
    UIElement* PrepareOctaveSelector();
    UIElement* PrepareChordSelector();
    UIElement* PrepareVoicingSelector();
    void SetChordKind(const char* recordName);
    void RegenerateChordBuilder(UIElement* builder);
    void ToggleChordBuilderInterval(UIButton* button);

    // ---- UIElement
    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    // Refused while Alt is held: an Alt-click belongs to the embedding panel (the chords bar splits and
    // joins).
    bool AcceptsMouseDown(PPoint point) override;
    // With CHORDCTRL_DROP_HELP a dropped MIDI or MusicXML file's first chord replaces the chord (notified);
    // a file without one changes nothing and says why in the window.
    void MessageDropped(PPoint point, PMessage* message) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

    // The rectangle of a label in window coordinates (empty for a voicing label the flags leave out).
    PRect LabelRect(label_part part) const;
    // The shown text of a label.
    const PString& LabelText(label_part part) const;
    // Which label a point hits, in the order root, kind, bass, voicing; -1 for none.
    int HitLabel(PPoint point) const;
    // The colour a label is drawn in now.
    uint32_t LabelColor(label_part part) const;
    // The background of the selectors' current buttons.
    static uint32_t SelectionColor();
    // The layer the last click opened (0 for none).
    uint32_t OpenedLayer() const { return fOpenedLayer; }

    BasicChord chord;
    Scale scale;
    uint32_t flags = 0;
    std::function<void(UIChordController2*)> onChange;
    std::function<void(UIChordController2*)> onOtherButtonClick;
    std::function<void(UIChordController2*)> onDoubleClick;
    std::function<void(UIChordController2*, PPoint, uint32_t)> onClickOutsideLabels;
    std::array<bool, 4> hover{};
    float labelGap = 0;
    float sizeFactor = 1.0f;
    bool outOfScale = false;
    BasicChord scratchChord;
    UIElement* chordBuilder = nullptr;
    uint32_t outOfScaleTint = 0x40ff8080;
    uint32_t outOfScaleTextColor = 0xffff6666;
    uint32_t otherButtonTint = 0x5080bbff;

private:
    PFormattedText& Text(label_part part) const;
    void SetLabels(const char* root, const char* kind, const char* voicing, const char* bass);
    float LabelWidth(label_part part) const;
    // The root or bass text of a degree or pitch class with its alteration.
    PString NoteText(int value, int alteration) const;
    void OpenSelector(label_part part, UIElement* selector);
    // Root or bass one step up or down (the wheel).
    void StepNote(bool bass, bool up);

    std::unique_ptr<PFormattedText> fRootText;
    std::unique_ptr<PFormattedText> fKindText;
    std::unique_ptr<PFormattedText> fBassText;
    std::unique_ptr<PFormattedText> fVoicingText;
    uint32_t fOpenedLayer = 0;
};
