// The progression editor's "Preview": the progression on the chord preview instrument through the playback
// hub, following edits made while it plays (from the next pass) and marking the chord being played.
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

namespace
{
constexpr int32_t kPreviewChordLength = 512;
constexpr int32_t kPreviewFollowTimerId = 0x70726677; // 'prfw'

int32_t PreviewChordLength(const BasicChord& chord)
{
    return chord.length > 0 ? chord.length : kPreviewChordLength;
}
} // namespace

int32_t ChordPaletteContext::ProgressionChordAt(const ChordProgression& progression, int32_t tick,
                                                int32_t* start, int32_t unsetLength)
{
    if (tick < 0) return -1;
    const bool ownLengths = progression.CountChords() > 0 && progression.GetChord(0)->length > 0;
    int32_t at = 0;
    for (int32_t i = 0; i < progression.CountChords(); ++i)
    {
        const int32_t length = ownLengths ? PreviewChordLength(*progression.GetChord(i))
                                          : (unsetLength > 0 ? unsetLength : kPreviewChordLength);
        if (tick < at + length)
        {
            if (start != nullptr) *start = at;
            return i;
        }
        at += length;
    }
    return -1;
}

RTSongRenderer* ChordPaletteContext::LivePreviewRenderer(RTSongRendererHandler& hub)
{
    // The hub owns the renderer and may have let go of it: it is looked up before it is read.
    RTSongRenderer* renderer = fPreviewRenderer;
    if (renderer == nullptr || !hub.HasRenderer(renderer) || renderer->OwnerKey() != &fProgression)
        return nullptr;
    // A finished preview plays on only to send its note-offs.
    if (!renderer->IsPlaying() || renderer->HasAllNotesOffPending()) return nullptr;
    return renderer;
}

bool ChordPaletteContext::IsProgressionPreviewPlaying()
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if (hub == nullptr) return false;
    PAutoLock lock(hub->RendererLock());
    return lock && LivePreviewRenderer(*hub) != nullptr;
}

std::unique_ptr<Song> ChordPaletteContext::BuildPreviewSong(int32_t* slotLength)
{
    if (fEditor == nullptr || fProgression.Count() == 0) return nullptr;
    // Played as a chord is previewed: on the instrument and in the way the chord settings choose.
    std::unique_ptr<Song> song =
        BuildProgressionPreviewSong(fEditor, static_cast<uint32_t>(fSettings->PreviewOptions()),
                                    fProgression.Chords(), &currentScale, fWindow);
    if (song == nullptr) return nullptr;
    *slotLength = kPreviewChordLength;
    if (SongFragment* line = SongFragment::FindFragmentAt(0, song->rootFragment, 2))
        if (line->level == 2 && line->length > 0) *slotLength = line->length;
    return song;
}

bool ChordPaletteContext::StartPreviewRenderer(int32_t startTick)
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if (hub == nullptr) return false;
    int32_t slotLength = kPreviewChordLength;
    std::unique_ptr<Song> song = BuildPreviewSong(&slotLength);
    if (song == nullptr) return false;
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (hub->AddRenderer(renderer, &fProgression) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    renderer->Prepare(startTick, 0, -1, loopProgression != 0);
    fPreviewRenderer = renderer;
    fPreviewSlotLength = slotLength;
    fPreviewedProgression.CopyFrom(&fProgression.Chords(), false);
    fSoundingProgression.CopyFrom(&fProgression.Chords(), false);
    fNextPassSong = nullptr;
    return true;
}

void ChordPaletteContext::HandEditToNextPass()
{
    // Taken as handed over even when no song can be made of it: the next step does not try again.
    fPreviewedProgression.CopyFrom(&fProgression.Chords(), false);
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    int32_t slotLength = kPreviewChordLength;
    std::unique_ptr<Song> song = hub != nullptr ? BuildPreviewSong(&slotLength) : nullptr;
    if (song == nullptr) return;
    PAutoLock lock(hub->RendererLock());
    RTSongRenderer* renderer = lock ? LivePreviewRenderer(*hub) : nullptr;
    if (renderer == nullptr) return;
    fNextPassSong = song.get();
    renderer->SetNextPassSong(song.release());
    fNextPassSlotLength = slotLength;
    fNextPassProgression.CopyFrom(&fProgression.Chords(), false);
}

void ChordPaletteContext::FinishPreviewRenderer()
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if (hub != nullptr)
    {
        PAutoLock lock(hub->RendererLock());
        // Finishing sends the note-offs of every note the preview started.
        if (RTSongRenderer* playing = lock ? LivePreviewRenderer(*hub) : nullptr) playing->Finish(false);
    }
    fPreviewRenderer = nullptr;
}

void ChordPaletteContext::StopProgressionPreview()
{
    FinishPreviewRenderer();
    EndPreviewFollow();
}

bool ChordPaletteContext::ToggleProgressionPreview()
{
    if (IsProgressionPreviewPlaying())
    {
        StopProgressionPreview();
        return false;
    }
    if (fEditor != nullptr) StopChordPreview(fEditor, static_cast<uint32_t>(fSettings->PreviewOptions()));
    if (!StartPreviewRenderer(0))
    {
        if (fPreviewButton != nullptr) fPreviewButton->SetState(0);
        return false;
    }
    if (fLoopButton != nullptr) fLoopButton->SetEnabled(false);
    if (fPreviewButton != nullptr) fPreviewButton->SetState(1);
    fPlayingChord = -1;
    StartPreviewFollow();
    FollowProgressionPreview();
    return true;
}

void ChordPaletteContext::StartPreviewFollow()
{
    // Without a looper of its own the window's thread is the caller's: the follow is stepped by hand.
    if (fFollowTimer || fWindow == nullptr || !fWindow->IsRunning()) return;
    UIKitWindow* window = fWindow;
    fFollowTimer = std::make_unique<PTimer>(kPreviewFollowMicros);
    // The timer thread only posts: the renderer, the progression and the buttons are read on the window's
    // thread. The timer goes before the window does.
    fFollowTimer->AddTimer(
        [this, window](int32_t)
        {
            if (fFollowPosted.exchange(true)) return true;
            window->PostLambda(
                [this](PMessage*, void*)
                {
                    fFollowPosted.store(false);
                    FollowProgressionPreview();
                    return true;
                });
            return true;
        },
        kPreviewFollowTimerId, kPreviewFollowMicros, kPreviewFollowMicros, 0);
}

void ChordPaletteContext::EndPreviewFollow()
{
    fFollowTimer.reset();
    fPlayingChord = -1;
    MarkPlayingChord(-1);
    if (fLoopButton != nullptr) fLoopButton->SetEnabled(true);
    if (fPreviewButton != nullptr) fPreviewButton->SetState(0);
}

void ChordPaletteContext::FollowProgressionPreview()
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if (hub == nullptr)
    {
        EndPreviewFollow();
        return;
    }
    int32_t tick = 0;
    bool live = false;
    {
        PAutoLock lock(hub->RendererLock());
        // A hub being torn down: this step is skipped.
        if (!lock) return;
        if (RTSongRenderer* renderer = LivePreviewRenderer(*hub))
        {
            live = true;
            Song* song = renderer->GetSong();
            if (song != nullptr && song == fNextPassSong)
            {
                // The edit handed to the next pass plays now.
                fSoundingProgression.CopyFrom(&fNextPassProgression, false);
                fPreviewSlotLength = fNextPassSlotLength;
                fNextPassSong = nullptr;
            }
            if (song != nullptr) tick = song->TimeToTicks(renderer->GetCurrentPosition());
        }
    }
    // The buttons are touched with the hub's lock let go.
    if (!live)
    {
        fPreviewRenderer = nullptr;
        EndPreviewFollow();
        return;
    }
    if (!fProgression.Chords().IsEqual(fPreviewedProgression))
    {
        // The pass playing plays out; the edited progression follows it. With every chord gone there is
        // nothing to follow with: the preview ends, every note it started with its note-off.
        if (fProgression.Count() == 0)
        {
            StopProgressionPreview();
            return;
        }
        HandEditToNextPass();
    }
    const int32_t index = ProgressionChordAt(fSoundingProgression, tick, nullptr, fPreviewSlotLength);
    if (index >= 0 && index != fPlayingChord)
    {
        fPlayingChord = index;
        MarkPlayingChord(index);
    }
}

void ChordPaletteContext::MarkPlayingChord(int32_t index)
{
    if (!fProgressionGroup || fWindow == nullptr || fTarget != kTargetProgression) return;
    if (!fWindow->LockWindow()) return;
    for (int32_t i = 0; i < fProgressionGroup->buttons.CountItems(); ++i)
        if (UIChordButton* button = fProgressionGroup->buttons.ItemAt(i))
        {
            button->highlighted = i == index ? 1 : 0;
            button->UpdateColor();
        }
    fWindow->UnlockWindow();
}

void ChordPaletteContext::ShowPreviewStateInPanel()
{
    if (fPreviewRenderer == nullptr) return;
    if (fLoopButton != nullptr) fLoopButton->SetEnabled(false);
    if (fPreviewButton != nullptr) fPreviewButton->SetState(1);
    if (fPlayingChord >= 0) MarkPlayingChord(fPlayingChord);
}
