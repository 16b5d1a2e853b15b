// The melody editor page in the program's real window on a virtual screen: the tab opens, "Generate Melody"
// draws another melody, Undo brings the first one back, Preview plays until it is pressed again, and the
// melody's end dragged in is taken back with Ctrl-Z. The melody is seeded from the clock, so the real window
// is compared with itself from step to step, not with a second program. While the real window previews, the
// twin's preview is rendered offline through FluidSynth with the General MIDI font into a WAV file beside
// the pictures: it sounds at every note of the twin's melody.
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIMelodyEditorHeader.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/WindowTwins.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using namespace window_twins;

constexpr int32_t kMelodyWavRate = 48000;
constexpr int32_t kMelodyWavBlock = 480;

bool WriteMelodyWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
{
    SF_INFO info{};
    info.samplerate = kMelodyWavRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<float> frames;
    frames.reserve(left.size() * 2);
    for (size_t i = 0; i < left.size() && i < right.size(); ++i)
    {
        frames.push_back(left[i]);
        frames.push_back(right[i]);
    }
    const auto count = static_cast<sf_count_t>(frames.size() / 2);
    const bool written = sf_writef_float(file, frames.data(), count) == count;
    return sf_close(file) == 0 && written;
}

class MelodyPageOnX : public WindowTwins
{
protected:
    // The page area below the tab bar and the toolbar, where the melody is drawn.
    static int32_t MelodyPageChanges(const XwdImage& a, const XwdImage& b) { return Compare(a, b).count; }
    // The pixels that differ in a small square around a point (a button's face).
    static int32_t MelodyButtonChanges(const XwdImage& a, const XwdImage& b, PPoint centre)
    {
        int32_t count = 0;
        const auto cx = static_cast<int32_t>(centre.x);
        const auto cy = static_cast<int32_t>(centre.y);
        for (int32_t y = std::max(0, cy - 6); y <= cy + 6 && y < std::min(a.height, b.height); ++y)
            for (int32_t x = std::max(0, cx - 6); x <= cx + 6 && x < std::min(a.width, b.width); ++x)
                if ((a.At(x, y) | 0xFF000000u) != (b.At(x, y) | 0xFF000000u)) ++count;
        return count;
    }
    static constexpr int32_t kMelodyRestX = 880;

    // The melody page's scroll bar and its thumb, as the headless twin lays them out (the real window's
    // layout is the same).
    struct melody_bar_frames
    {
        PRect bar;
        PRect thumb;
    };
    static UIElement* MelodyShownNamed(UIElement* element, const char* name)
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (element->GetName() != nullptr && std::string(element->GetName()) == name) return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = MelodyShownNamed(element->ChildAt(i), name)) return found;
        return nullptr;
    }
    melody_bar_frames MelodyBarFrames()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                melody_bar_frames frames;
                if (!window->LockWindow()) return frames;
                auto* group =
                    dynamic_cast<UIScrollGroup*>(MelodyShownNamed(window->GetRootElement(), "scrollg"));
                if (UIScrollbar* bar = group != nullptr ? group->GetScrollbar(false) : nullptr)
                {
                    frames.bar = bar->GetFrame();
                    frames.thumb = bar->GetThumbRect();
                }
                window->UnlockWindow();
                return frames;
            });
    }

    // The section grid's last section edge in the headless twin: its right end, the height of its motive
    // row and the grid's quarter width.
    struct melody_edge
    {
        float right = 0;
        float y = 0;
        float pixelsPerQuarter = 0;
    };
    melody_edge MelodyEndEdge()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                melody_edge edge;
                if (!window->LockWindow()) return edge;
                auto* header = dynamic_cast<UIMelodyEditorHeader*>(
                    MelodyShownNamed(window->GetRootElement(), "melodyheader"));
                MelodyEditorContext* page =
                    header != nullptr ? dynamic_cast<MelodyEditorContext*>(header->GetContext()) : nullptr;
                if (page != nullptr && page->Settings() != nullptr && !page->Settings()->segments.empty())
                {
                    const auto last = static_cast<int32_t>(page->Settings()->segments.size()) - 1;
                    const PRect cell = header->SectionRect(last);
                    edge.right = cell.right;
                    edge.y = cell.top + header->RowHeight() * 1.5f;
                    edge.pixelsPerQuarter = header->PixelsPerQuarter();
                }
                window->UnlockWindow();
                return edge;
            });
    }
    // The twin's page as the tour finds it (its window's thread, the window locked).
    static MelodyEditorContext* MelodyPageOf(UIKitWindow* window)
    {
        UIElement* header = MelodyShownNamed(window->GetRootElement(), "melodyheader");
        return header != nullptr ? dynamic_cast<MelodyEditorContext*>(header->GetContext()) : nullptr;
    }

    // The song the twin's Preview plays, built by its page for an instrument of the test's own, with the
    // starts and lengths (ticks) of the melody's notes and the tempo they play at.
    struct melody_preview
    {
        std::unique_ptr<Song> song;
        std::vector<std::pair<int32_t, int32_t>> notes;
        float tempo = 120.0f;
    };
    melody_preview TwinPreview(const Instrument* instrument)
    {
        return OnHeadless(
            [instrument](UIKitWindow* window)
            {
                melody_preview preview;
                if (!window->LockWindow()) return preview;
                if (MelodyEditorContext* page = MelodyPageOf(window))
                {
                    preview.song = page->CreatePreviewSong(instrument);
                    preview.tempo = page->tempo;
                    const PhraseNoteList& notes = page->WorkInstance()->edit_notes;
                    for (int i = 0; i < notes.CountEvents(); ++i)
                        preview.notes.emplace_back(notes.EventAt(i).start, notes.EventAt(i).length);
                }
                window->UnlockWindow();
                return preview;
            });
    }

    // While the real window previews its melody, the twin's preview rendered offline as a host runs the hub,
    // block by block, through FluidSynth with the General MIDI font's piano, kept as "04-preview.wav": it is
    // not silent, and it sounds from the start of every note of the melody.
    void RenderTwinPreview()
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0)
        {
            ADD_FAILURE() << "the General MIDI font is missing: no WAV of the preview";
            return;
        }
        SF2Roster roster{0.5f, false, false, nullptr, kMelodyWavRate};
        RTSongRendererHandler hub{&roster, kMelodyWavRate};
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        Instrument piano;
        piano.name = "Piano";
        piano.kind = InstrumentKind::kSoundFont;
        piano.fontId = font;
        piano.program = 0;
        melody_preview preview = TwinPreview(&piano);
        ASSERT_NE(preview.song, nullptr) << "the twin's page built no preview";
        ASSERT_FALSE(preview.notes.empty()) << "the twin's melody has no notes";
        ASSERT_GT(preview.tempo, 1.0f);
        const double framesPerTick = 60.0 * kMelodyWavRate / (256.0 * preview.tempo);
        const auto frameOf = [&](int32_t tick)
        { return static_cast<int64_t>(std::llround(tick * framesPerTick)); };
        int32_t end = 0;
        for (const auto& [start, length] : preview.notes)
            end = std::max(end, start + length);

        // The hub's first renderer is a song's own, as the editor's composition would be: the preview is not
        // taken for it.
        Song composition;
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        static char previewKey = 0;
        auto* renderer = new RTSongRenderer(preview.song.release(), true, true);
        ASSERT_NE(hub.AddRenderer(renderer, &previewKey), nullptr);
        renderer->Prepare(0, 0, -1, false);
        hub_test::HostRun run{hub};
        run.Run(frameOf(end) + kMelodyWavRate, kMelodyWavBlock);
        hub.RemoveAllRenderers();
        EXPECT_TRUE(WriteMelodyWav(ArtifactPath("04-preview.wav"), run.left, run.right));

        const SynthOutput audio{run.left, run.right};
        const int64_t onset = FirstOnset(audio, 0, 1e-3f);
        ASSERT_GE(onset, 0) << "the preview's WAV is silent";
        // The sound starts with the first note; each note sounds in its first moments (a sixteenth at most).
        const int64_t shift = onset - frameOf(preview.notes.front().first);
        EXPECT_LE(std::abs(shift), 2 * kMelodyWavBlock) << "the sound starts with the first note";
        for (const auto& [start, length] : preview.notes)
        {
            const int64_t from = std::max<int64_t>(0, frameOf(start) + shift);
            const int64_t to = from + std::max<int64_t>(kMelodyWavBlock, frameOf(std::min(length, 64)));
            const float peak =
                std::max(PeakOf(run.left, static_cast<size_t>(from), static_cast<size_t>(to)),
                         PeakOf(run.right, static_cast<size_t>(from), static_cast<size_t>(to)));
            EXPECT_GT(peak, 0.005f) << "the note at tick " << start << " is not heard";
        }
    }

    // Waits (up to five seconds) until the twin is out of its drag loop with the melody at that length.
    bool TwinDragEndsWithLength(int32_t length)
    {
        for (int attempt = 0; attempt < 250; ++attempt)
        {
            const bool dragging = OnHeadless([](UIKitWindow* window) { return window->InLocalMouseLoop(); });
            if (!dragging && MelodyLengthShown() == length) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The twin's melody length in ticks (-1 without the page).
    int32_t MelodyLengthShown()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                int32_t length = -1;
                if (!window->LockWindow()) return length;
                if (UIElement* header = MelodyShownNamed(window->GetRootElement(), "melodyheader"))
                    if (auto* page = dynamic_cast<MelodyEditorContext*>(header->GetContext());
                        page != nullptr && page->Settings() != nullptr)
                        length = page->Settings()->GetMelodyLength();
                window->UnlockWindow();
                return length;
            });
    }
};
} // namespace

TEST_F(MelodyPageOnX, GenerateDrawsANewMelodyAndUndoBringsTheFirstBack)
{
    RunTour(
        [&]
        {
            const PPoint tab = TabCentre("Melody Editor");
            ASSERT_GE(tab.x, 0) << "no Melody Editor tab";
            Click(static_cast<int32_t>(tab.x), static_cast<int32_t>(tab.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> first = SettledRealPicture();
            ASSERT_TRUE(first.has_value());
            program_on_x::KeepPhoto(*first, ArtifactPath("01-melody-page-real.png"));

            const PPoint generate = ElementCentre("melodygenerate");
            ASSERT_GE(generate.x, 0) << "no Generate Melody button";
            Click(static_cast<int32_t>(generate.x), static_cast<int32_t>(generate.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> generated = SettledRealPicture();
            ASSERT_TRUE(generated.has_value());
            program_on_x::KeepPhoto(*generated, ArtifactPath("02-generated-real.png"));
            EXPECT_GT(MelodyPageChanges(*first, *generated), 0) << "a new melody is drawn";

            const PPoint undo = ElementCentre("melodyundo");
            ASSERT_GE(undo.x, 0) << "no Undo button";
            // Undo was greyed out with nothing to undo; the real window shows it enabled now.
            EXPECT_GT(MelodyButtonChanges(*first, *generated, undo), 0) << "the Undo button is drawn anew";
            Click(static_cast<int32_t>(undo.x), static_cast<int32_t>(undo.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> undone = SettledRealPicture();
            ASSERT_TRUE(undone.has_value());
            program_on_x::KeepPhoto(*undone, ArtifactPath("03-undone-real.png"));
            EXPECT_GT(MelodyPageChanges(*generated, *undone), 0) << "Undo changes the melody shown";
            EXPECT_EQ(MelodyButtonChanges(*first, *undone, undo), 0) << "Undo is greyed out again";

            // Preview holds its button down while the melody plays; a second press stops it.
            const PPoint preview = ElementCentre("Preview");
            ASSERT_GE(preview.x, 0) << "no Preview button";
            Click(static_cast<int32_t>(preview.x), static_cast<int32_t>(preview.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> playing = SettledRealPicture();
            ASSERT_TRUE(playing.has_value());
            program_on_x::KeepPhoto(*playing, ArtifactPath("04-preview-real.png"));
            EXPECT_GT(MelodyButtonChanges(*undone, *playing, preview), 0)
                << "the Preview button is held down";
            RenderTwinPreview();
            Click(static_cast<int32_t>(preview.x), static_cast<int32_t>(preview.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> stopped = SettledRealPicture();
            ASSERT_TRUE(stopped.has_value());
            program_on_x::KeepPhoto(*stopped, ArtifactPath("05-stopped-real.png"));
            EXPECT_EQ(MelodyButtonChanges(*undone, *stopped, preview), 0)
                << "Stop releases the Preview button";

            // The last section's right edge (the melody's end, the same in both programs whatever their
            // sections) dragged two quarters to the left shortens the melody; Ctrl-Z takes it back.
            const melody_edge edge = MelodyEndEdge();
            ASSERT_GT(edge.pixelsPerQuarter, 4.0f) << "no section grid";
            const int32_t lengthBefore = MelodyLengthShown();
            const auto pressX = static_cast<int32_t>(std::floor(edge.right)) - 3;
            const auto edgeY = static_cast<int32_t>(std::floor(edge.y));
            Drag(pressX, edgeY, pressX - static_cast<int32_t>(std::lround(edge.pixelsPerQuarter * 2.2f)),
                 edgeY);
            // The pointer moves on only once the twin's drag has read the release: a move read together with
            // the release would count as the drag's last.
            EXPECT_TRUE(TwinDragEndsWithLength(lengthBefore - 512))
                << "the twin's melody is two quarters shorter";
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> resized = SettledRealPicture();
            ASSERT_TRUE(resized.has_value());
            program_on_x::KeepPhoto(*resized, ArtifactPath("06-resized-real.png"));
            EXPECT_GT(MelodyPageChanges(*stopped, *resized), 0) << "the shorter melody is drawn";
            ControlKey("z", 'Z');
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> back = SettledRealPicture();
            ASSERT_TRUE(back.has_value());
            program_on_x::KeepPhoto(*back, ArtifactPath("07-resize-undone-real.png"));
            EXPECT_GT(MelodyPageChanges(*resized, *back), 0) << "Ctrl-Z draws the melody before the drag";
            EXPECT_EQ(MelodyLengthShown(), lengthBefore) << "Ctrl-Z undoes the drag";

            // The scroll bar's thumb end dragged halfway in zooms the melody in.
            const melody_bar_frames whole = MelodyBarFrames();
            ASSERT_GT(whole.thumb.Width(), 100.0f) << "no scroll bar under the melody";
            const auto barY = static_cast<int32_t>(std::floor((whole.bar.top + whole.bar.bottom) / 2));
            const auto end = static_cast<int32_t>(whole.thumb.right) - 6;
            Drag(end, barY, end - static_cast<int32_t>(whole.thumb.Width() / 2), barY);
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> zoomed = SettledRealPicture();
            ASSERT_TRUE(zoomed.has_value());
            program_on_x::KeepPhoto(*zoomed, ArtifactPath("08-zoomed-real.png"));
            EXPECT_GT(MelodyPageChanges(*back, *zoomed), 0) << "the zoomed melody is drawn";
        });
}
