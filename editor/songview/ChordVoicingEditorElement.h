#pragma once

#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class BasicChord;
class PDrawSurface;
class PFont;
class PFormattedText;
class SongFragment;
class SongView;

// One chord slot as the voicing lane shows it: for every MIDI pitch the chord degree it plays (1 root, 3, 5,
// 7 … 13; 0 none) and whether the chord's voicing sounds it.
struct voicing_chord_entry
{
    SongFragment* slot = nullptr; // not owned
    int32_t start = 0;
    int32_t length = 0;
    std::array<uint8_t, 128> degree{};
    std::array<uint8_t, 128> voiced{};
};

// The scale in force over one chord slot, as pitch classes (0 = C).
struct voicing_scale_entry
{
    int32_t start = 0;
    int32_t length = 0;
    std::array<uint8_t, 12> inScale{};
};

// The piano-roll lane of the song view's voicing track: the chord slots of the shown segment side by side,
// each with every pitch of its chord's pitch classes and, highlighted, the notes its voicing plays. A click
// toggles a voiced note, Ctrl-click adds or removes a pitch class of the chord, a click on an empty row
// selects the slot and plays it. The song view configures, fills, places and draws it; the element keeps
// snapshots of the chords until the view refills it.
class ChordVoicingEditorElement : public UIElement
{
public:
    static constexpr uint64_t kLeftMargin = 0x1;
    static constexpr uint64_t kGrid = 0x2;
    static constexpr uint64_t kShadeBlackKeys = 0x100;
    static constexpr uint64_t kShadeScale = 0x200;
    static constexpr uint64_t kCentreRows = 0x4000;
    static constexpr int kMarginPixels = 6;
    static constexpr int16_t kMaxScrollPitch = 96;
    static constexpr uint32_t kBoundaryColour = 0xFFA8DAFF;
    static constexpr const char* kTooFewNotes =
        "Cannot delete note!\nThe chord should include at least 2 notes!";
    static constexpr const char* kTooFewVoiced = "At least 2 notes must be selected!";
    static constexpr const char* kSongBusy = "The composition is busy: the chord stays as it is.";

    explicit ChordVoicingEditorElement(uint64_t displayFlags);
    ~ChordVoicingEditorElement() override;
    ChordVoicingEditorElement(const ChordVoicingEditorElement&) = delete;
    ChordVoicingEditorElement& operator=(const ChordVoicingEditorElement&) = delete;

    // ---- set-up, in the order the song view calls them
    void SetOwnerView(SongView* view) { fOwner = view; }
    void SetDisplayFlags(uint64_t flags) { fDisplayFlags = flags; }
    uint64_t DisplayFlags() const { return fDisplayFlags; }
    // The "voicing_track_note_shading" choice: 0 none, 1 black keys, 2 scale notes, 3 non-scale notes.
    void ApplyNoteShadingChoice(int32_t choice);
    void SetShadingMode(int32_t mode) { fShadingMode = mode; }
    void SetShowAllNoteNames(bool all) { fShowAllNoteNames = all; }
    void SetTimeRange(int32_t start, int32_t end);
    void SetZoom(float pixelsPerQuarter);
    void SetFixedHeight(float height) { fFixedHeight = height; }
    void SetMinimumRows(int16_t rows) { fMinimumRows = rows; }
    void SetMaximumRowHeight(int32_t height);
    void SetRowMargin(int16_t rows) { fRowMargin = rows; }
    void SetGridResolution(int32_t resolution) { fGridResolution = resolution; }
    void SetNamingScale(const Scale& scale) { fNamingScale = scale; }

    void AddScaleEntry(int32_t start, int32_t length, const Scale* scale);
    void AddChordEntry(int32_t start, int32_t length, const BasicChord* chord, const Scale* scale,
                       SongFragment* slot);
    void ClearEntries();
    void UpdatePitchRange();

    // ---- queries and commands of the song view
    int32_t XToTick(float x) const;
    float TickToX(int32_t tick) const;
    // The pitch of the row under y, or kNoRow when y lies outside the rows.
    static constexpr int kNoRow = -1000;
    int PitchAt(float y) const;
    // Where the pitch's row ends at the bottom, in window coordinates.
    float RowBottomOf(int pitch) const;
    // The entry whose time holds the tick, or null.
    const voicing_chord_entry* EntryAt(int32_t tick) const;
    void SetBoundaryLine(int32_t tick);
    void ZoomRows(int steps);
    void ScrollByPixels(int pixels);
    // The keyboard column whose right edge is rightX (+ border), from the bottom row up to top.
    void DrawKeyboard(PDrawSurface* surface, float rightX, float top, float width);

    // ---- editing
    // Takes the clicked note's pitch class out of the slot's chord; false when the chord has none.
    bool RemoveChordNote(const voicing_chord_entry& entry, int pitch);

    // ---- UIElement
    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;

    // ---- state, read by the song view and the tests
    const std::vector<std::unique_ptr<voicing_chord_entry>>& ChordEntries() const { return fChords; }
    const std::vector<std::unique_ptr<voicing_scale_entry>>& ScaleEntries() const { return fScales; }
    int16_t LowestShown() const { return fLowestShown; }
    int16_t HighestShown() const { return fHighestShown; }
    int16_t ContentLow() const { return fContentLow; }
    int16_t ContentHigh() const { return fContentHigh; }
    int16_t ManualScrollPitch() const { return fManualScroll; }
    float PixelOffset() const { return fPixelOffset; }
    float RowHeight() const { return fRowHeight; }
    float FixedRowHeight() const { return fFixedRowHeight; }
    int32_t MaximumRowHeight() const { return fMaxRowHeight; }
    int32_t BoundaryLine() const { return fBoundaryTick; }
    int32_t StartTick() const { return fStart; }
    int32_t EndTick() const { return fEnd; }
    float Zoom() const { return fZoom; }
    // Forgets the user's zoom and scroll: the rows follow the voiced notes again.
    void ResetVerticalView();

    // Set by a click that changed the song; the song view repaints the lane and clears it.
    bool needsRedraw = false;
    // The text of the last refusal bubble ("" none), for the song view's feedback and the tests.
    PString lastRefusal;
    // Clicks that previewed a chord.
    int32_t previews = 0;

private:
    float AxisLeft() const;
    float RowsBottom() const;
    uint32_t Modifiers(int fallback) const;
    void Refuse(PPoint at, const char* text);
    void FitRows();
    void DrawNoteLabel(PDrawSurface* surface, int pitch, int degree, float left, float right, float top,
                       uint32_t colour);
    PFont* KeyboardFont();
    bool ApplyClick(const voicing_chord_entry& entry, int pitch, bool ctrl, PPoint at);
    void AddChordNote(const voicing_chord_entry& entry, int pitch);
    void WriteVoicing(const voicing_chord_entry& entry, const std::array<uint8_t, 128>& voiced);

    SongView* fOwner = nullptr;
    uint64_t fDisplayFlags;
    int32_t fStart = 0;
    int32_t fEnd = 0;
    float fZoom = 32.0f;
    int32_t fMaxZoom = 1024;
    int16_t fLowestShown = 0;
    int16_t fHighestShown = -1;
    int16_t fContentLow = 0;
    int16_t fContentHigh = -1;
    int16_t fManualScroll = -1;
    float fPixelOffset = 0;
    float fRowHeight = 1.0f;
    float fFixedRowHeight = -1.0f;
    int16_t fMinimumRows = 12;
    int32_t fMaxRowHeight = 16;
    int32_t fMinRowHeight = 3;
    int16_t fRowMargin = 4;
    float fFixedHeight = 0;
    float fBorder = 0;
    int32_t fShadingMode = 0;
    bool fShowAllNoteNames = false;
    int32_t fGridResolution = -1;
    Scale fNamingScale;
    int32_t fBoundaryTick = -1;
    bool fRangeKnown = false;
    std::vector<std::unique_ptr<voicing_chord_entry>> fChords;
    std::vector<std::unique_ptr<voicing_scale_entry>> fScales;
    std::array<PFont*, 24> fKeyFonts{};
    std::unique_ptr<PFormattedText> fKeyLabel;
    std::unique_ptr<PFormattedText> fNoteLabel;
};
