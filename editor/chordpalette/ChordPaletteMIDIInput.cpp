#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PTimer.h"
#include "theory/ChordDB.h"
#include "ui/window/UIKitWindow.h"

#include <vector>

bool ChordPaletteContext::MidiInputCallback(void* user, uint32_t&, int32_t heldCount, const signed char* held)
{
    if (user == nullptr) return false;
    return static_cast<ChordPaletteContext*>(user)->TakeHeldKeys(heldCount, held);
}

bool ChordPaletteContext::TakeHeldKeys(int32_t heldCount, const signed char* held)
{
    // The input thread only copies the keys and re-arms the timer: the chord is found on the window's thread.
    if (fSettings->MidiInEnabled() == 0 || fWindow == nullptr || fWindow->IsHidden()) return false;
    const bool twoNotes = fEditor != nullptr && fEditor->Live().TwoNoteChordsAllowed();
    const int32_t needed = twoNotes ? 2 : 3;
    const std::lock_guard lock(fKeysMutex);
    if (fClosing) return false;
    if (heldCount < needed || heldCount < fLastHeldCount || held == nullptr)
    {
        fLastHeldCount = heldCount;
        return true;
    }
    fLastHeldCount = heldCount;
    std::copy(held, held + 128, fHeldKeys.begin());
    if (!fMidiTimer)
    {
        fMidiTimer = std::make_unique<PTimer>(kMidiTickMicros);
        fMidiTimer->AddTimer(
            [](void* data, int32_t)
            {
                static_cast<ChordPaletteContext*>(data)->HeldKeysTimerFired();
                return true;
            },
            this, kMidiTimerId, kMidiDetectMicros, kMidiDetectMicros, -1);
    }
    fMidiTimer->RestartTimers(kMidiTimerId);
    return true;
}

void ChordPaletteContext::HeldKeysTimerFired()
{
    // The timer's thread works for the palette's editor: a detection run here asks for that editor's own.
    const BusScope onEditorsBus(Bus());
    if (fWindow != nullptr && fWindow->IsRunning())
    {
        // One detection queued at a time: a slow window does not pile them up.
        if (fDetectionPosted.exchange(true)) return;
        fWindow->PostLambda(
            [this](PMessage*, void*)
            {
                fDetectionPosted.store(false);
                DetectHeldChord();
                return true;
            });
        return;
    }
    DetectHeldChord();
}

void ChordPaletteContext::DetectHeldChord()
{
    std::vector<unsigned char> keys;
    {
        const std::lock_guard lock(fKeysMutex);
        for (int key = 0; key < 128 && keys.size() < 32; ++key)
            if (fHeldKeys[static_cast<size_t>(key)] != 0) keys.push_back(static_cast<unsigned char>(key));
    }
    if (keys.empty()) return;
    ChordDB* chords = GetChordDB();
    if (chords == nullptr) return;
    BasicChord found;
    chords->FindOrCreateChord(keys.data(), static_cast<int>(keys.size()), &found, true, true);
    currentChord = found;
    RefreshForCurrentChord();
    const bool progression = fTarget == kTargetProgression;
    const bool addAtEnd = fSettings->AddNewAtEnd() != 0;
    if (progression && addAtEnd && fProgression.Selected() < 0 && fProgression.ActiveInsertion() < 0)
    {
        // Neither a chord nor an insertion point to take it: the played chord becomes a new last chord.
        if (fProgression.InsertAt(fProgression.Count(), currentChord, namingScheme, &currentScale) >= 0)
            RebuildTargetPanel();
        return;
    }
    // With the option on, played chords fill a progression, or the master track's slots, one after the other.
    if (!ApplyChordToTarget() || fSettings->SelectNextForMidiIn() == 0) return;
    if (fTarget == kTargetMasterTrack)
    {
        MoveToNextSlot();
        return;
    }
    if (!progression) return;
    const int32_t next = fProgression.Selected() + 1;
    if (next <= 0) return;
    if (next >= fProgression.Count())
    {
        // Past the last chord, the next one played goes after it when new chords are added at the end.
        if (!addAtEnd) return;
        fProgression.Select(-1);
        RebuildTargetPanel();
        return;
    }
    fProgression.Select(next);
    RebuildTargetPanel();
}
