#include "editor/chords/ChordDragImages.h"

#include "editor/chords/UIKeyboard.h"
#include "framework/PDrawSurface.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"

#include <algorithm>
#include <vector>

namespace
{

// Lays the keyboard out at its own size and draws it into the image; the keyboard is never shown.
bool DrawDragKeyboard(UIKeyboard& keyboard, PDrawSurface* image, PPoint* hotSpot)
{
    keyboard.CalculateLimits();
    const float width = keyboard.PreferredWidth();
    const float height = keyboard.PreferredHeight();
    if (width < 1 || height < 1 || !image->Reset(PRect(0, 0, width, height))) return false;
    image->FillRect(image->Bounds(), pixel_mode::Copy, 0);
    keyboard.SetFrame(PRect(0, 0, width, height));
    keyboard.Draw(image);
    if (hotSpot != nullptr) *hotSpot = PPoint(4, 4);
    return true;
}

} // namespace

uint8_t ScaleRootKey(const Scale& scale)
{
    const int root = ((scale.root % 12) + 12) % 12;
    return scale.ContainsNote(root) ? UIKeyboard::kNoHighlight : static_cast<uint8_t>(root);
}

uint8_t ChordBassKey(const BasicChord& chord, int rootKey)
{
    if (chord.bass < 0 || rootKey < 0 || rootKey > 115) return UIKeyboard::kNoHighlight;
    // Degrees not yet resolved are read in C major (the chord browser resolves its own in the song's key).
    BasicChord resolved(chord);
    if (resolved.degreeMode != 0)
    {
        const Scale major("Major", 0, nullptr);
        resolved.ResolveScaleDegree(&major);
    }
    if (resolved.bass < 0) return UIKeyboard::kNoHighlight;
    // The keys show the intervals from the root's pitch class; the bass lies at its distance from the root.
    const int above = (((resolved.bass - resolved.root) % 12) + 12) % 12;
    return static_cast<uint8_t>(rootKey + above);
}

int ChordDragKeyWidth(int octaves)
{
    if (octaves < 4) return 48;
    if (octaves == 4) return 36;
    if (octaves <= 6) return 24;
    return 20;
}

bool ChordDragImage(const BasicChord& chord, PDrawSurface* image, PPoint* hotSpot)
{
    if (image == nullptr) return false;
    BasicChord resolved(chord);
    resolved.CalculateNotes(nullptr);
    std::vector<int> notes;
    for (int i = 0; i < resolved.notes.Count(); ++i)
        notes.push_back(resolved.notes[i]);
    if (notes.empty()) return false;
    const int lowest = *std::min_element(notes.begin(), notes.end());
    const int highest = *std::max_element(notes.begin(), notes.end());
    // Past ten octaves the picture would say nothing more: such a chord is shown by its first ten.
    const int span = std::min(highest - lowest, 120);
    const int base = ((lowest % 12) + 12) % 12;
    const int octaves = (base + span + 11) / 12;
    const int keyWidth = ChordDragKeyWidth(octaves);
    UIKeyboard keyboard(base, base + span, 4 * keyWidth, false);
    for (const int note : notes)
        if (note - lowest <= span) keyboard.SetSelection(base + note - lowest, 1);
    keyboard.highlightNote1 = static_cast<uint8_t>(base);
    keyboard.highlightNote2 = ChordBassKey(chord, base);
    return DrawDragKeyboard(keyboard, image, hotSpot);
}

bool ChordDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot)
{
    const BasicChord* chord = record != nullptr ? GetChordOfRecord(record) : nullptr;
    return chord != nullptr && ChordDragImage(*chord, image, hotSpot);
}

bool ScaleDragImage(const Scale& scale, PDrawSurface* image, PPoint* hotSpot)
{
    if (image == nullptr) return false;
    UIKeyboard keyboard(0, 11, 4 * ChordDragKeyWidth(1), false);
    for (int pitch = 0; pitch < 12; ++pitch)
        if (scale.ContainsNote(pitch)) keyboard.SetSelection(pitch, 1);
    keyboard.highlightNote1 = ScaleRootKey(scale);
    return DrawDragKeyboard(keyboard, image, hotSpot);
}

bool ScaleDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot)
{
    const Scale* scale = record != nullptr ? GetScaleOfRecord(record) : nullptr;
    return scale != nullptr && ScaleDragImage(*scale, image, hotSpot);
}
