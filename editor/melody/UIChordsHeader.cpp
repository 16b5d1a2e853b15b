/*
 * Builds and draws a row of chord boxes on the time scale of a section grid. The chords track in
 * the context is the shared state: Regenerate makes one box per chord from it, and an edit in a
 * box is written back to the track and then has the melody updated. Horizontal places are taken
 * from the grid at each Draw, so the two stay aligned while the grid scrolls or zooms. A box knows
 * its chord only by index, so Regenerate has to run again whenever chords are added or removed.
 */
#include "editor/melody/UIChordsHeader.h"

#include "editor/chords/ChordBoxShades.h"
#include "editor/chords/UIChordController2.h"
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIMelodyEditorHeader.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kChordBackgroundToken = 0xF00000;
constexpr uint32_t kChordCaptionToken = 0xF50000;

} // namespace

UIChordBox::UIChordBox(ChordProgression* progression, int32_t index, Scale* scale, int32_t shortNames)
    : UIElement(UI_WILL_DRAW | UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS |
                    UI_SHOW_HELP_TEXT,
                0),
      fProgression(progression), fIndex(index)
{
    fEditor = new UIChordController2(shortNames != 0 ? 176u : 144u);
    BasicChord* chord = progression != nullptr ? progression->GetChord(index) : nullptr;
    fEditor->SetChord(chord, false);
    if (scale != nullptr) fEditor->SetScale(*scale, false);
    fEditor->onChange = [this](UIChordController2* editor)
    {
        // The chord is looked up by index at each edit instead of keeping the pointer from
        // construction, so the edit reaches whatever chord object the progression holds at that
        // moment.
        BasicChord* own = fProgression != nullptr ? fProgression->GetChord(fIndex) : nullptr;
        if (own == nullptr) return;
        // The place in time stays the track's own.
        const int32_t start = own->start;
        const int32_t length = own->length;
        // Start and length are written back after Assign, so a chord at tick 512 lasting 256 ticks
        // stays exactly there, whatever the editor's chord holds in those two fields.
        own->Assign(editor->chord, false);
        own->start = start;
        own->length = length;
        if (chordChanged) chordChanged(fIndex);
    };
    // An Alt press on the editor is the box's split or join.
    fEditor->SetMouseDownHook(
        [this](UIElement* editor, PPoint where, int buttons, int clicks, int modifiers)
        {
            // The point is handed on untranslated, since Layout gives the box and its editor
            // frames in the same coordinates.
            if ((modifiers & UIChordsHeader::kAltKey) != 0)
                MouseDown(where, buttons, clicks, modifiers);
            else
                editor->MouseDown(where, buttons, clicks, modifiers);
        });
    AddChild(fEditor);
}

void UIChordBox::Draw(PDrawSurface* surface)
{
    // Odd and even chords are told apart in the shade, so neighbours stay distinct. The OR with
    // 0xFF000000 makes the resolved colour opaque.
    const uint32_t background =
        ChordBoxShade(ResolveColorToken(kChordBackgroundToken) | 0xFF000000, fIndex % 2 == 1);
    surface->FillRect(fFrame, pixel_mode::Copy, background);
    surface->FillRect(PRect(fFrame.left, fFrame.bottom - 1, fFrame.right, fFrame.bottom), pixel_mode::Copy,
                      ChordBoxEdge(background));
    surface->FillRect(PRect(fFrame.right - 1, fFrame.top, fFrame.right, fFrame.bottom), pixel_mode::Copy,
                      ChordBoxEdge(background));
}

UIChordsHeader::UIChordsHeader(MelodyEditorContext* context, UIMelodyEditorHeader* grid, float captionWidth)
    : UIElement(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN | UI_WILL_DRAW | UI_SHOW_HELP_TEXT, 0), fContext(context),
      fGrid(grid), fCaptionWidth(captionWidth)
{
    SetName("chordsheader");
    PFontManager* fonts = PFontManager::Get();
    if (PFont* chordFont = fonts->GetChordFont())
    {
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t gap = 0;
        chordFont->GetAscentDescentGap(&ascent, &descent, &gap);
        // At least 2 pixels of gap are kept: ascent 12, descent 4 and gap 0 give a row of 18.
        // Without a chord font the default height of 16 stays.
        fRowHeight = static_cast<float>(ascent + descent + std::max(gap, 2));
        chordFont->Release();
    }
    // Fitted to a caption of the grid that is longer than the row's own "CHORDS:", so the type
    // here does not grow beyond what the longer word allows.
    fCaptionFont = fonts->FitFontToBox("VARIATION:", static_cast<int32_t>(captionWidth) - 2,
                                       static_cast<int32_t>(fRowHeight), "system", 0);
    SetSizeLimits(captionWidth + 40, 64000, fRowHeight, fRowHeight, 0, 0);
    // A MIDI or MusicXML file dropped on the row, beside its chord boxes, brings its chords.
    SetDropType(0, FourCC("_DRP"));
    SetMessageDroppedHook(
        [this](UIElement*, PMessage* message)
        {
            const char* path = nullptr;
            if (message == nullptr || message->what != FourCC("_DRP") || fContext == nullptr ||
                message->FindString("file", &path) != 0 || path == nullptr)
                return;
            fContext->ImportChordsFromFile(path);
        });
    // Comes last because the caption created there uses fCaptionFont.
    Regenerate();
}

UIChordsHeader::~UIChordsHeader()
{
    if (fCaptionFont != nullptr) fCaptionFont->Release();
}

UIChordBox* UIChordsHeader::BoxAt(int32_t index) const
{
    return index >= 0 && index < CountBoxes() ? fBoxes[static_cast<size_t>(index)] : nullptr;
}

void UIChordsHeader::Regenerate()
{
    // The vector holds plain pointers to child boxes, so it is emptied together with the children.
    // With the track off the row then stays without a caption and boxes.
    fBoxes.clear();
    RemoveAllChildren(false, true);
    if (fContext == nullptr || fContext->chordsTrackOn == 0) return;
    auto* caption = new UIString("CHORDS:", fCaptionFont, kChordCaptionToken, false);
    caption->SetName("chordscaption");
    AddChild(caption);
    MelodyEditorSettings* settings = fContext->Settings();
    // Summed in 64 bits and capped at INT32_MAX below, so very long melodies cannot overflow. With
    // no sections or no chords the track keeps its length.
    int64_t total = 0;
    if (settings != nullptr)
        for (const auto& section : settings->segments)
            total += section.length;
    if (total > 0 && fContext->chordsTrack.CountChords() > 0)
        fContext->chordsTrack.SetTotalLength(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    fContext->chordsTrack.UpdateChordPositions();
    for (int32_t i = 0; i < fContext->chordsTrack.CountChords(); ++i)
    {
        auto* box = new UIChordBox(&fContext->chordsTrack, i, &fContext->scale, fContext->shortChordNames);
        box->chordChanged = [this](int32_t)
        {
            // The settings receive the edited track before UpdateMelody runs, so the update finds
            // the new chords there.
            fContext->RefreshChordBands();
            if (MelodyEditorSettings* edited = fContext->Settings())
                edited->SetGlobalChords(true, fContext->chordsTrack, fContext->scale);
            fContext->UpdateMelody(false, true);
        };
        box->row = this;
        fBoxes.push_back(box);
        AddChild(box);
    }
    Invalidate();
}

void UIChordsHeader::Layout()
{
    if (fGrid == nullptr) return;
    if (CountChildren() > 0)
    {
        UIElement* caption = ChildAt(0);
        caption->SetFrame(
            PRect(fFrame.left, fFrame.top, fFrame.left + fCaptionWidth, fFrame.top + fRowHeight));
    }
    // The grid goes first: its section edges and its scale, both read below, are results of its
    // own Layout.
    fGrid->Layout();
    const PRect first = fGrid->SectionRect(0);
    // A grid without sections returns a rectangle whose right is less than its left; the boxes
    // then start beside the caption.
    double x = first.right >= first.left ? first.left : fFrame.left + fCaptionWidth;
    const double scale = fGrid->PixelsPerQuarter();
    for (UIChordBox* box : fBoxes)
    {
        const BasicChord* chord = fContext->chordsTrack.GetChord(box->Index());
        const double width = chord != nullptr ? chord->length / 256.0 * scale : 0;
        // Only the edges are rounded while x keeps its fraction, so neighbours share an edge and
        // errors do not add up. From 100 with widths of 33.4 the edges are 100, 133 and 167.
        PRect frame(std::floor(static_cast<float>(x) + 0.5f), fFrame.top,
                    std::floor(static_cast<float>(x + width) + 0.5f), fFrame.top + fRowHeight);
        // Scrolled past the caption, a box keeps to the right of it (its chord name stays in sight).
        const float captionRight = fFrame.left + fCaptionWidth;
        frame.left = std::max(frame.left, captionRight);
        // A box scrolled wholly behind the caption ends up with zero width instead of a negative
        // one.
        frame.right = std::max(frame.right, frame.left);
        box->SetFrame(frame);
        PRect inner = frame;
        // The editor leaves as many pixels free at each side as kEdgeZone has, so the box's own
        // edges stay uncovered.
        inner.left += 8;
        inner.right = std::max(inner.left, inner.right - 8);
        box->Editor()->SetFrame(inner);
        x += width;
    }
}

void UIChordsHeader::Draw(PDrawSurface* surface)
{
    Layout();
    surface->FillRect(fFrame, pixel_mode::Copy, ResolveColorToken(kChordBackgroundToken) | 0xFF000000);
}
