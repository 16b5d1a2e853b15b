#pragma once

// Drops on a song view in a window: MIDI files written for the test, and drop messages as the browsers
// make them.
#include "SongViewMouseFixture.h"

#include "model/song/Song.h"
#include "tests/support/QuarterNoteMIDIFiles.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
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

// The first drop-down field at or below element, depth first.
inline UIMenuField* FindMenuField(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* menu = dynamic_cast<UIMenuField*>(element)) return menu;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIMenuField* found = FindMenuField(element->ChildAt(i))) return found;
    return nullptr;
}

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
        editor.PageHooks().SetSongViewPreviewDrop([this](PMessage* dropped)
                                                  { return v->DropIntoPreview(dropped); });
        editor.PageHooks().SetSongViewDropFallback(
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
    // The lane's open import options: their track menu's entries.
    UIMenuField* ImportTrackMenu(PhraseEditorElement2* lane)
    {
        UIWindowBase::layer_info* layer =
            lane->importLayer != 0 ? window->FindLayer(lane->importLayer) : nullptr;
        return layer != nullptr ? FindMenuField(layer->element) : nullptr;
    }
    static std::vector<std::string> MenuEntries(UIMenuField* menu)
    {
        std::vector<std::string> entries;
        for (int i = 0; menu != nullptr && i < menu->GetPopUp()->CountItems(); ++i)
            entries.emplace_back(menu->GetPopUp()->ItemAt(i)->Label().String());
        return entries;
    }
    static std::string MarkedEntry(UIMenuField* menu)
    {
        for (int i = 0; menu != nullptr && i < menu->GetPopUp()->CountItems(); ++i)
            if (menu->GetPopUp()->ItemAt(i)->IsMarked()) return menu->GetPopUp()->ItemAt(i)->Label().String();
        return "";
    }
    // The track menu's entry for the file's track at index; -1: the first of the file's tracks.
    std::string ImportTrackEntry(PhraseEditorElement2* lane, int index)
    {
        UIMenuField* menu = ImportTrackMenu(lane);
        for (int i = 0; menu != nullptr && i < menu->GetPopUp()->CountItems(); ++i)
        {
            UIMenuItem* item = menu->GetPopUp()->ItemAt(i);
            int32_t track = -1;
            if (item->Message() == nullptr || item->Message()->FindInt32("track", &track) != 0 || track < 0)
                continue;
            if (index < 0 || track == index) return item->Label().String();
        }
        return "";
    }
    // Chooses the entry of the options' track menu as the user does: the menu opens on a press, the keys
    // go down to the entry and Return takes it.
    void ChooseImportTrack(PhraseEditorElement2* lane, const std::string& entry)
    {
        UIMenuField* menu = ImportTrackMenu(lane);
        ASSERT_NE(menu, nullptr) << "no options open";
        const std::vector<std::string> entries = MenuEntries(menu);
        const auto found = std::find(entries.begin(), entries.end(), entry);
        ASSERT_NE(found, entries.end()) << entry;
        const auto key = [&](int32_t code)
        {
            kit_event event;
            event.type = KitEventType::KeyDown;
            event.window = window->GetNativeWindow();
            event.key = code;
            platform.Post(event);
        };
        // The menu opens with nothing highlighted: the first Down reaches the first entry.
        for (auto i = entries.begin(); i <= found; ++i)
            key(key_code::kDown);
        key(key_code::kReturn);
        const PRect area = UIMenuField::PressArea(menu);
        ASSERT_TRUE(window->LockWindow());
        menu->MouseDown(PPoint(area.left + 2, area.top + 2), 1, 1, 0);
        window->UnlockWindow();
        EXPECT_STREQ(menu->Label().String(), entry.c_str());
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
