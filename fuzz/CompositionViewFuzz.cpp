// Any bytes as a song body, plain or masked, read as composition_fuzz reads them (which also writes and reads
// back what it accepted). A song the reader accepted is shown line by line, as the song view's structure view
// shows it: title, structure bars, part and line rows, then compact lines with their chords bars and note
// displays, laid out in a headless window; then, as the input picks, the rows drawn, the view switched to the
// arrangement and back, or note editing with a selection rule over every lane and the pointer over the notes.
// A target of its own: drawing takes a hundred times as long as reading, so the reading is fuzzed apart at
// the speed it allows.
#include "editor/chords/UIChordsBar.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SelectionRule.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// A plug-in's host (with a tempo of its own) or the standalone program, picked by the input. The view's
// cursor thread waits here until the view closes.
class LineByLineHost : public SongViewHost
{
public:
    explicit LineByLineHost(bool plugin) : fPlugin(plugin) {}
    int64_t NowMicros() override { return 0; }
    void WaitMicros(int64_t micros) override
    {
        for (int64_t waited = 0; waited < micros && !IsClosing(); waited += 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    TimeSignature HostTimeSignature() override
    {
        return fPlugin ? TimeSignature(7, 8) : TimeSignature::FourFour();
    }
    float HostTempo() override { return fPlugin ? 97.5f : 0.0f; }
    bool IsPluginDeliverable() const override { return fPlugin; }

private:
    bool fPlugin;
};

int CountRowsNamed(const SongView& view, const char* name)
{
    int rows = 0;
    for (int i = 0; i < view.CountChildren(); ++i)
        if (const char* own = view.ChildAt(i)->GetName(); own != nullptr && std::strcmp(own, name) == 0)
            ++rows;
    return rows;
}

// The rows match the structure the view was built from: a row per part and per line, a chords bar and a
// note display per compact line, and a chords box per chord slot of the bar's line.
void CheckLineByLineRows(SongView& view, float notes, float chordsBar)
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

// Note editing: every track lane edits its notes (a guitar track's on its strings), a selection rule picks
// notes in every lane, the pointer passes over them and the picked notes are copied, then the view goes back
// to the arrangement.
void ShowNoteEditing(SongView& view, UIKitWindow* window, uint8_t pick)
{
    view.SetEditingMode(1);
    window->RecalculateLayout2(false);
    if (view.editing_mode.load() != 1) std::abort();
    const auto& rules = SongView::NoteSelectionRules();
    const uint32_t rule = rules[static_cast<size_t>(pick >> 3) % rules.size()].code;
    for (const segmentinfo& band : view.segments)
    {
        PhraseEditorElement2* lane = band.piano_roll;
        if (band.kind != segment_kind::SEG_TRACK || lane == nullptr || band.track == nullptr) continue;
        const bool tab = band.track->type == Track::kTypeGuitarTab;
        if (band.track->type != Track::kTypeFolder && lane->mode != (tab ? EM_TAB_EDIT : EM_LANE_EDIT))
            std::abort();
        lane->SelectNotesByRule(rule);
        const PRect frame = lane->GetFrame();
        for (float x = frame.left; x < frame.right; x += 37)
            lane->MouseMoved(PPoint{x, (frame.top + frame.bottom) / 2}, UI_TRANSIT_INSIDE, nullptr);
        lane->MouseMoved(PPoint{frame.right + 1, frame.top}, UI_TRANSIT_EXITED, nullptr);
    }
    view.CopySelectedNotesToClipboard();
    window->RunFrame();
    view.SetEditingMode(0);
    window->RecalculateLayout2(false);
}

// What one input shows: the rows drawn, the view options switched, or note editing. Each input takes one
// (the last byte picks it), so that an input lays out and draws a few frames, not all of them: drawing and
// libFuzzer's bookkeeping of every edge an input reaches take most of its time.
enum class view_piece
{
    kRows,
    kSwitching,
    kNoteEditing
};

void ShowLineByLine(Song& song, uint8_t pick, view_piece piece)
{
    static HeadlessPlatform* platform = []
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        return new HeadlessPlatform;
    }();
    // A window of the input's own: the resizes its layout asks for (queued, since no looper runs here) and
    // the timers of its chords bars (freed by the timer thread whenever it next passes) go with it, so that
    // an input ends with what it made freed and libFuzzer checks for leaks only where one may be. Small,
    // since it is made, filled and drawn whole for every input: rows below it are laid out all the same.
    static constexpr float kWidth = 640;
    static constexpr float kHeight = 240;
    auto* window = new UIKitWindow(platform, PRect(0, 0, kWidth, kHeight), "line by line", "Fuzz");
    LineByLineHost host((pick & 1) != 0);
    auto* view = new SongView(nullptr, &host);
    view->SetSong(&song);
    window->SetRootElement(view, nullptr, true, false);
    view->SetFrame(PRect{0, 0, kWidth, kHeight});
    // A frame drawn, or only laid out where the piece draws elsewhere.
    auto frame = [&](bool draw)
    {
        if (draw)
            window->RunFrame();
        else
            window->RecalculateLayout2(false);
    };
    // Full rows first (no notes, no chords bars), then compact lines at sizes of the view options: a chords
    // bar, note displays or both.
    const structure_view_settings settings = view->fStructureView.StructureViewSettings();
    *settings.notes = 0;
    *settings.chordsBar = 0;
    view->SetEditingMode(5);
    frame(piece == view_piece::kRows);
    CheckLineByLineRows(*view, 0, 0);
    const float sizes[][2] = {{2.0f, 1.5f}, {0, 2.0f}, {8.0f, 0}};
    const float* compact = sizes[(pick >> 1) % 3];
    *settings.notes = compact[0];
    *settings.chordsBar = compact[1];
    view->fStructureView.RegenerateSongView();
    frame(piece == view_piece::kRows);
    CheckLineByLineRows(*view, compact[0], compact[1]);
    if (piece == view_piece::kSwitching)
    {
        // Back to the arrangement and in again, as the mode menu switches.
        view->SetEditingMode(0);
        window->RunFrame();
        view->SetEditingMode(5);
        window->RunFrame();
        CheckLineByLineRows(*view, compact[0], compact[1]);
    }
    if (piece == view_piece::kNoteEditing) ShowNoteEditing(*view, window, pick);
    // The view goes before the song it shows.
    window->SetRootElement(nullptr, nullptr, true, false);
    delete window;
    platform->RunMainThreadJobs();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = []
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
        return true;
    }();
    (void)installed;
    if (size > (1u << 20)) return 0;

    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    Song song;
    if (song.Unflatten(&in) != 0) return 0;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    const auto piece = size > 0 ? static_cast<view_piece>(data[size - 1] % 3) : view_piece::kRows;
    ShowLineByLine(song, static_cast<uint8_t>(size), piece);
    return 0;
}
