#pragma once

// Drops on a song view in a window: MIDI files written for the test, and drop messages as the browsers
// make them.
#include "SongViewMouseFixture.h"

#include "model/song/Song.h"
#include "tests/support/QuarterNoteMIDIFiles.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"

#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// A sparse file of a little over 2 GB that starts with head; false when the file system cannot make one.
inline bool WriteSparseDropFile(const std::string& path, const std::string& head)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ::ftruncate(fd, (int64_t{2} << 30) + 1) == 0;
    ::close(fd);
    return ok;
}

// Holds a lock on a thread of its own, as a render or a save holds the song's, from construction until
// Release or the end of its scope.
class HeldOnAnotherThread
{
public:
    explicit HeldOnAnotherThread(PLock& lock)
        : fThread(
              [this, &lock]
              {
                  lock.Lock();
                  std::unique_lock<std::mutex> guard(fMutex);
                  fHeld = true;
                  fChanged.notify_all();
                  fChanged.wait(guard, [this] { return fRelease; });
                  lock.Unlock();
              })
    {
        std::unique_lock<std::mutex> guard(fMutex);
        fChanged.wait(guard, [this] { return fHeld; });
    }
    ~HeldOnAnotherThread() { Release(); }
    HeldOnAnotherThread(const HeldOnAnotherThread&) = delete;
    HeldOnAnotherThread& operator=(const HeldOnAnotherThread&) = delete;
    void Release()
    {
        if (!fThread.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(fMutex);
            fRelease = true;
        }
        fChanged.notify_all();
        fThread.join();
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fHeld = false;
    bool fRelease = false;
    // Last: the thread starts once the rest is there.
    std::thread fThread;
};

class SongViewDropTest : public SongViewMouseTest
{
public:
    void SetUp() override
    {
        SongViewMouseTest::SetUp();
        ASSERT_TRUE(scratch.Ok());
        midiPath = scratch / "four notes.mid";
        WriteTextFile(midiPath, QuarterNoteMIDIFile({60, 62, 64, 65}));
    }

    // Drops are delivered under the window's lock, as the window delivers them: its tick thread may be
    // drawing the view meanwhile (a feedback bubble fading out).
    void DropFile(const std::string& path, PPoint at)
    {
        PMessage drop(SongView::kDropCode);
        drop.AddString("file", path.c_str());
        ASSERT_TRUE(window->LockWindow());
        v->MessageDropped(at, &drop);
        window->UnlockWindow();
    }
    void Drop(PMessage& message)
    {
        ASSERT_TRUE(window->LockWindow());
        v->MessageDroppedOnSongView(&message);
        window->UnlockWindow();
    }
    // A drop that no element took, as the window hands it to its looper and the editor's handler runs it.
    void DropThroughTheWindow(PMessage& message)
    {
        // The fixture's view is not its context's own panel: the editor is pointed at it as the song editor
        // points it at the panel's view.
        editor.SetSongViewPreviewDrop([this](PMessage* dropped) { return v->DropIntoPreview(dropped); });
        editor.SetSongViewDropFallback(
            [this](PMessage* dropped, PPoint point)
            {
                if (!v->GetFrame().Contains(point)) return false;
                v->MessageDroppedOnSongView(dropped);
                return true;
            });
        ASSERT_TRUE(window->LockWindow());
        editor.DispatchWindowMessage(&message);
        window->UnlockWindow();
    }
    // Ends the lane's open import options as the user does: a click beside them keeps the file, Escape
    // gives the drop up.
    void EndImportOptions(PhraseEditorElement2* lane, bool keep)
    {
        ASSERT_TRUE(window->LockWindow());
        if (keep)
            window->CloseLayer(lane->importLayer, true, true);
        else
            window->CancelTransientLayer();
        window->UnlockWindow();
    }
    // Below the last track, in the header column.
    PPoint BelowTheTracks() const { return PPoint{static_cast<float>(v->header_width) / 2, kHeight - 3}; }
    PPoint OnHeader(const Track* track) const
    {
        const segmentinfo* band = BandOf(track);
        return PPoint{static_cast<float>(v->header_width) / 2, static_cast<float>(band->y + 4)};
    }
    // The notes' pitches of every phrase of the track, in order.
    static std::vector<int> Pitches(const Track* track)
    {
        std::vector<int> pitches;
        for (PhraseInstance* phrase : track->phrases)
            for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                pitches.push_back(note.note_rendered);
        return pitches;
    }

    ScratchFolder scratch;
    std::string midiPath;
};

// A format-0 MIDI file of 256 ticks a quarter on the channel: each chord's notes held together for a whole
// 4/4 bar.
inline std::string MIDIFileOfBlockChords(const std::vector<std::vector<int>>& chords, int channel = 0)
{
    const char on = static_cast<char>(0x90 | channel);
    const char off = static_cast<char>(0x80 | channel);
    std::string track;
    for (const std::vector<int>& chord : chords)
    {
        for (int pitch : chord)
            track += std::string("\x00", 1) + on + static_cast<char>(pitch) + '\x64';
        // A whole bar (1024 ticks, 0x88 0x00 as a variable-length delta) until the first release.
        bool first = true;
        for (int pitch : chord)
        {
            track += (first ? std::string("\x88\x00", 2) : std::string("\x00", 1)) + off;
            track += static_cast<char>(pitch) + std::string("\x00", 1);
            first = false;
        }
    }
    return QuarterNoteMIDIFileOfEvents(track);
}

// Chords dropped on the master track: the chord names of the symbols and the chord detection of the MIDI
// import come from the chord library.
class SongViewChordDropTest : public SongViewDropTest
{
public:
    void SetUp() override
    {
        SongViewDropTest::SetUp();
        ASSERT_EQ(chordLibrary.LoadListFile(nullptr,
                                            (SourceRoot() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
    }
    static std::filesystem::path SourceRoot()
    {
        if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
            return source;
        return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
    }
    // The master track's chords with their slots' starts and lengths; the song may name them by degrees,
    // these name their roots as notes.
    std::vector<BasicChord> MasterChordsAsNotes()
    {
        TList<BasicChord*> chords;
        song.CollectChords(chords);
        std::vector<BasicChord> named;
        for (const BasicChord* chord : chords)
        {
            BasicChord absolute(*chord);
            if (absolute.degreeMode != 0) absolute.ResolveScaleDegree(song.GetScaleAt(chord->start), false);
            named.push_back(absolute);
        }
        return named;
    }

    ChordDB chordLibrary;
};
