// What the song view's fuzz targets share: a song the reader accepted, shown line by line as the song view's
// structure view shows it (title, structure bars, part and line rows, then compact lines with their chords
// bars and note displays) in a headless window of its own, with the checks of the rows against the structure.
// composition_view_fuzz lays the rows out, composition_view_draw_fuzz draws them and switches the view,
// composition_note_editing_fuzz edits the notes of every lane: each input shows one piece, since drawing and
// libFuzzer's bookkeeping of every edge an input reaches take most of its time.
#pragma once

#include "editor/chords/UIChordsBar.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace song_view_fuzz
{
// A plug-in's host (with a tempo of its own) or the standalone program, picked by the input. The view's
// cursor thread waits here until the view closes; Close wakes it at once, so that an input does not end by
// waiting out the thread's poll.
class LineByLineHost : public SongViewHost
{
public:
    explicit LineByLineHost(bool plugin) : fPlugin(plugin) {}
    int64_t NowMicros() override { return 0; }
    void WaitMicros(int64_t micros) override
    {
        std::unique_lock lock(fMutex);
        fWake.wait_for(lock, std::chrono::microseconds(micros), [this] { return IsClosing(); });
    }
    void Close()
    {
        {
            const std::lock_guard lock(fMutex);
            SetClosing(true);
        }
        fWake.notify_all();
    }
    TimeSignature HostTimeSignature() override
    {
        return fPlugin ? TimeSignature(7, 8) : TimeSignature::FourFour();
    }
    float HostTempo() override { return fPlugin ? 97.5f : 0.0f; }
    bool IsPluginDeliverable() const override { return fPlugin; }

private:
    bool fPlugin;
    std::mutex fMutex;
    std::condition_variable fWake;
};

inline int CountRowsNamed(const SongView& view, const char* name)
{
    int rows = 0;
    for (int i = 0; i < view.CountChildren(); ++i)
        if (const char* own = view.ChildAt(i)->GetName(); own != nullptr && std::strcmp(own, name) == 0)
            ++rows;
    return rows;
}

// The rows match the structure the view was built from: a row per part and per line, a chords bar and a
// note display per compact line, and a chords box per chord slot of the bar's line.
inline void CheckLineByLineRows(SongView& view, float notes, float chordsBar)
{
    const SongFragment* root = view.song->GetRootFragment();
    int parts = 0;
    int lines = 0;
    for (int p = 0; root != nullptr && p < root->CountChildren(); ++p, ++parts)
        lines += root->ChildAt(p)->CountChildren();
    if (CountRowsNamed(view, "title row") != 1 || CountRowsNamed(view, "part row") != parts ||
        CountRowsNamed(view, "line row") != lines)
        std::abort();
    if (view.fStructureView.chords_bars.CountItems() != (chordsBar > 0 ? lines : 0)) std::abort();
    if (view.fitted_editors.CountItems() != (notes > 0 ? lines : 0)) std::abort();
    for (int i = 0; i < view.fStructureView.chords_bars.CountItems(); ++i)
    {
        const UIChordsBar* bar = view.fStructureView.chords_bars.ItemAt(i);
        const SongFragment* line = bar->Line();
        if (line == nullptr || static_cast<int>(bar->Boxes().size()) != line->CountChildren()) std::abort();
        for (size_t box = 0; box < bar->Boxes().size(); ++box)
            if (bar->Boxes()[box]->Slot() != line->ChildAt(static_cast<int>(box))) std::abort();
    }
}

// The song of the input, as composition_fuzz reads it; null for bytes the reader refuses.
inline std::unique_ptr<Song> ReadSong(const uint8_t* data, size_t size)
{
    static const bool installed = []
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
        return true;
    }();
    (void)installed;
    if (size > (1u << 20)) return nullptr;
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    auto song = std::make_unique<Song>();
    if (song->Unflatten(&in) != 0) return nullptr;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    return song;
}

// The song in the line-by-line view of a window of its own: the resizes its layout asks for (queued, since no
// looper runs here) and the timers of its chords bars (freed by the timer thread whenever it next passes) go
// with it, so that an input ends with what it made freed and libFuzzer checks for leaks only where one may
// be. Small, since it is made, filled and drawn whole for every input: rows below it are laid out all the
// same. The input's pick chooses the host (bit 0) and the compact sizes.
class LineByLine
{
public:
    static constexpr float kWidth = 640;
    static constexpr float kHeight = 240;

    LineByLine(Song& song, uint8_t pick) : fHost((pick & 1) != 0), fPick(pick)
    {
        static HeadlessPlatform* platform = []
        {
            PFontManager::Get()->LoadEmbeddedFonts();
            UIColorManager::Get();
            return new HeadlessPlatform;
        }();
        fPlatform = platform;
        window = new UIKitWindow(platform, PRect(0, 0, kWidth, kHeight), "line by line", "Fuzz");
        view = new SongView(nullptr, &fHost);
        view->SetSong(&song);
        window->SetRootElement(view, nullptr, true, false);
        view->SetFrame(PRect{0, 0, kWidth, kHeight});
    }
    ~LineByLine()
    {
        // The view goes before the song it shows.
        fHost.Close();
        window->SetRootElement(nullptr, nullptr, true, false);
        delete window;
        fPlatform->RunMainThreadJobs();
    }
    LineByLine(const LineByLine&) = delete;
    LineByLine& operator=(const LineByLine&) = delete;

    // A frame drawn, or only laid out.
    void Frame(bool draw)
    {
        if (draw)
            window->RunFrame();
        else
            window->RecalculateLayout2(false);
    }

    // Full rows first (no notes, no chords bars), then compact lines at sizes of the view options picked by
    // the input: a chords bar, note displays or both; each checked against the structure.
    void ShowRows(bool draw)
    {
        const structure_view_settings settings = view->fStructureView.StructureViewSettings();
        *settings.notes = 0;
        *settings.chordsBar = 0;
        view->SetEditingMode(5);
        Frame(draw);
        CheckLineByLineRows(*view, 0, 0);
        const float sizes[][2] = {{2.0f, 1.5f}, {0, 2.0f}, {8.0f, 0}};
        const float* compact = sizes[(fPick >> 1) % 3];
        fNotes = compact[0];
        fChordsBar = compact[1];
        *settings.notes = fNotes;
        *settings.chordsBar = fChordsBar;
        view->fStructureView.RegenerateSongView();
        Frame(draw);
        CheckRows();
    }

    // The compact rows checked again, after the view went elsewhere and back.
    void CheckRows() { CheckLineByLineRows(*view, fNotes, fChordsBar); }

    UIKitWindow* window = nullptr;
    SongView* view = nullptr;

private:
    LineByLineHost fHost;
    HeadlessPlatform* fPlatform = nullptr;
    uint8_t fPick;
    float fNotes = 0;
    float fChordsBar = 0;
};

} // namespace song_view_fuzz
