#pragma once

#include "framework/PPoint.h"

#include <atomic>
#include <cstdint>
#include <utility>

class PLock;
class PMessage;
class PhraseEditorElement2;
class PhraseInstance;
class Track;

// The temporary phrases a drag shows in a piano roll: the plain reading of a MIDI file (or the dragged
// phrase), its chord-relative reading, and an audio file's phrase. Each is ours until the lane's track (the
// element's first) or, without a track, the element's own list holds it. The steps that put a preview in,
// move it and take it out hold the song's lock of the track, under which the renderer reads its phrases.
//
// Window thread only, like the element that owns it.
class DragPreviews
{
public:
    // The span a step marks dirty in the lane's track: all of it.
    static constexpr int32_t kWholeTrack = 0x7FFFFF;

    explicit DragPreviews(PhraseEditorElement2& element) : fElement(element) {}
    DragPreviews(const DragPreviews&) = delete;
    DragPreviews& operator=(const DragPreviews&) = delete;

    // The song's lock of a lane's track. A step of the hover only tries (while a render holds the song the
    // step is skipped, and the next move makes it); a drop, an import choice and what ends a preview wait.
    // Held for a track of no song as well.
    class SongLock
    {
    public:
        SongLock(const Track* lane, bool wait);
        ~SongLock();
        SongLock(const SongLock&) = delete;
        SongLock& operator=(const SongLock&) = delete;
        bool Held() const { return fHeld; }

    private:
        PLock* fLock = nullptr;
        bool fHeld = false;
    };

    // The track the previews go into; null when the element shows no track.
    Track* Lane() const;
    // Whether the element shows previews at all: in a window of an editor, without instances of its own, in
    // a display or lane-editing mode, on a lane whose track is no other track's copy.
    bool ElementTakesThem() const;
    // The snapped tick a drop at the point lands on: Shift places it freely; for a dragged phrase the
    // owner's drop placement applies (SetPhraseDropPlacement).
    int32_t TickAt(PPoint point, bool phrase = false) const;
    // Whether Ctrl is held: a one-track MIDI file then shows its chord-relative reading.
    bool CtrlHeld() const;
    // Puts the preview at tick into the lane's track, or into the element's list without a track (its
    // pitches then resolved under the element's chord and scale). An audio lane takes audio phrases of some
    // length only, and only an audio lane takes them; a refused lock leaves the preview out.
    void Insert(PhraseInstance* preview, int32_t tick);
    // Whether the lane's track or the element's list holds the preview.
    bool IsShown(const PhraseInstance* preview) const;
    void TakeOut(PhraseInstance* preview);
    // Takes the preview out and deletes it (unless a song that refused the lock still holds it); null after.
    void Delete(PhraseInstance*& preview);
    // To tick; a preview the song's lock kept out of the track joins it now.
    void Move(PhraseInstance* preview, int32_t tick);
    // The preview a drop would keep: the audio one, else the shown reading of a MIDI file or the phrase.
    PhraseInstance* Shown() const { return audio != nullptr ? audio : ShownReading(); }
    PhraseInstance*& ShownReading() { return plainShown != 0 ? plain : analysed; }
    PhraseInstance* ShownReading() const { return plainShown != 0 ? plain : analysed; }
    // Deletes the previews nothing holds and forgets the others, which belong to their holders. The lane's
    // track may be gone already, so only a preview's own track pointer is read.
    void DeleteUnshown();
    // Repaints what changed: the owner's callback is given the ticks the shown previews and the marked drop
    // target cover now and covered at the last repaint; without it (or when it declines) the window redraws.
    void Redraw();
    // A dragged phrase's preview is transposed so that its highest note comes nearest the pitch row under
    // the point (in the lane's track, less the track's own transposition), unless the lane, the message or
    // its generator keeps its pitch.
    void FollowPitchRow(PhraseInstance* preview, PPoint point, const PMessage& dragged);
    // While a replacing drop's options are open, the lane's track holds the phrases it would replace aside
    // (Track::HoldPhrasesAside): kept, they go; given up, they come back as they were. This returns them to
    // the list (before the kept preview, which then replaces them).
    void PutBackReplacedPhrases();

    PhraseInstance* plain = nullptr;
    PhraseInstance* analysed = nullptr;
    PhraseInstance* audio = nullptr;
    // A MIDI file's or a phrase's preview runs; the plain reading is the one shown; the preview is a dragged
    // phrase's; an audio file's preview runs.
    uint8_t active = 0, plainShown = 1, phraseDrag = 0, audioActive = 0;
    // Set while a drop or an import choice (not a hover) places the preview: its steps wait for the lock.
    uint8_t waitsForSong = 0;
    // Above 0 while a preview is being ended.
    std::atomic<int> finishing{0};

private:
    // The tick span to repaint: what the shown previews and the marked drop target cover now together with
    // what they covered at the last call (empty: first > second).
    std::pair<int32_t, int32_t> ChangedSpan(const PhraseInstance* marked);

    PhraseEditorElement2& fElement;
    // The ticks covered at the last repaint (empty: from > to).
    int32_t fSpanFrom = 0;
    int32_t fSpanTo = -1;
};
