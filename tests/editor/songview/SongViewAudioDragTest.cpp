// A track's drag control drags the track out as an audio file: the first press asks the standalone's
// renderer for the file, the next one within a minute drags it, and the file goes once it has been dropped.
// The renderer here is a stand-in that records the job; the standalone's tests render for real.
#include "SongViewMouseFixture.h"

#include "editor/songview/AudioFileDrag.h"
#include "framework/DragFiles.h"
#include "framework/PEvent.h"
#include "framework/PMessage.h"
#include "framework/PTime.h"
#include "model/song/RenderedAudio.h"
#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class SongViewAudioDragTest : public SongViewMouseTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(runtime);
        runtimeVariable = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string());
        SongViewMouseTest::SetUp();
        editor.Exports().SetAudioDragRenderer(
            [this](const EditorExporter::audio_drag_job& job)
            {
                jobs.push_back(job);
                return true;
            });
    }
    void TearDown() override
    {
        SongViewMouseTest::TearDown();
        runtimeVariable.reset();
    }

    // The centre of a control of a track's header, in window units, the header laid out as the view draws it
    // (the view at the window's origin, unscrolled).
    PPoint ControlOf(const Track* track, uint32_t id)
    {
        const segmentinfo* band = BandOf(track);
        if (band == nullptr || !band->controls) return PPoint(-1, -1);
        v->LayoutTrackHeaderControls(*band->controls, v->color_stripe_width + 4,
                                     static_cast<float>(band->y) + 2,
                                     static_cast<float>(v->header_width) - v->color_stripe_width - 8,
                                     static_cast<float>(band->height) - 4);
        for (const mini_element_info* control : *band->controls)
            if (control->id == id)
                return PPoint(control->x + control->width / 2, control->y + control->height / 2);
        return PPoint(-1, -1);
    }

    // What the standalone's job does once it has rendered: the file, and the track's record of it.
    void Rendered(const EditorExporter::audio_drag_job& job)
    {
        std::ofstream(job.path.String()) << "RIFF";
        Track* track = song.GetTrackByID(job.trackId);
        ASSERT_NE(track, nullptr);
        track->renderedAudio.Store(job.path.String(), job.format);
    }

    ScratchFolder scratch;
    fs::path runtime = fs::path(scratch.Path()) / "run";
    std::unique_ptr<ScopedEnv> runtimeVariable;
    std::vector<EditorExporter::audio_drag_job> jobs;
};
} // namespace

TEST_F(SongViewAudioDragTest, AFirstDragRendersAndTheNextDragsTheFileWhichGoesAfterTheDrop)
{
    audio->SetName("../x/y");
    editor.Exports().AudioExportFormat() = 18;
    const PPoint handle = ControlOf(audio, FourCC("drgA"));
    ASSERT_GE(handle.x, 0);

    Press(handle.x, handle.y);
    EXPECT_STREQ(v->last_press_handler, "track audio render");
    ASSERT_EQ(jobs.size(), 1u);
    const EditorExporter::audio_drag_job job = jobs[0];
    EXPECT_FALSE(job.composition);
    EXPECT_EQ(job.trackId, audio->id);
    EXPECT_EQ(job.format, 18);
    const fs::path file(job.path.String());
    EXPECT_EQ(file.parent_path().parent_path(), runtime / "velquor-drag") << "inside the drag folder";
    EXPECT_EQ(file.extension(), ".aiff");
    EXPECT_EQ(file.filename().string().find('/'), std::string::npos);
    EXPECT_EQ(file.filename().string().find(".."), std::string::npos) << file;
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    Rendered(job);

    // The second press drags the file at once, under the audio file's icon; the song view is the drop target.
    kit_cursor cursorsBefore = 0;
    HeadlessPlatform::cursor_image image;
    while (platform.GetCursorImage(cursorsBefore + 1, &image))
        ++cursorsBefore;
    Press(handle.x, handle.y, 0, 1, 1,
          {{20000, Moved(handle.x + 300, handle.y)}, {60000, Button(false, handle.x + 300, handle.y)}});
    bool iconCursor = false;
    for (kit_cursor c = cursorsBefore + 1; platform.GetCursorImage(c, &image); ++c)
        iconCursor = iconCursor || (!image.isSystem && image.width >= 32 && image.height >= 32);
    EXPECT_TRUE(iconCursor) << "the drag shows the audio file's icon";
    EXPECT_STREQ(v->last_press_handler, "track audio drag");
    EXPECT_EQ(jobs.size(), 1u) << "nothing is rendered again";
    // The file goes on the window's looper, after the drop the window may have posted there.
    window->Run();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_TRUE(audio->renderedAudio.Path().IsEmpty()) << "a dropped file is never offered again";
}

TEST_F(SongViewAudioDragTest, AnotherFormatOrAStaleFileRendersAgain)
{
    const PPoint handle = ControlOf(audio, FourCC("drgA"));
    ASSERT_GE(handle.x, 0);
    Press(handle.x, handle.y);
    ASSERT_EQ(jobs.size(), 1u);
    Rendered(jobs[0]);

    editor.Exports().AudioExportFormat() = 1;
    Press(handle.x, handle.y);
    ASSERT_EQ(jobs.size(), 2u) << "the file was rendered in another format";
    EXPECT_EQ(jobs[1].format, 1);
    EXPECT_TRUE(fs::exists(jobs[0].path.String())) << "the other format's file is still recorded";

    // Stored over a minute ago: stale, and its file goes when the next drag renders.
    audio->renderedAudio.StoreAt(jobs[0].path.String(), 1, 0);
    Press(handle.x, handle.y);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_FALSE(fs::exists(jobs[0].path.String()));
    EXPECT_TRUE(audio->renderedAudio.Path().IsEmpty());
}

TEST_F(SongViewAudioDragTest, CtrlOnTheMIDIHandleDragsAudioAndFoldersAndThePlugInRenderNothing)
{
    const PPoint midi = ControlOf(instrument, FourCC("drgM"));
    ASSERT_GE(midi.x, 0);
    Press(midi.x, midi.y);
    EXPECT_STREQ(v->last_press_handler, "track MIDI drag");
    EXPECT_TRUE(jobs.empty());
    Press(midi.x, midi.y, key_modifier::kControl);
    EXPECT_STREQ(v->last_press_handler, "track audio render");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].trackId, instrument->id);
    EXPECT_EQ(fs::path(jobs[0].path.String()).filename(), "Piano.wav");

    v->DragAudioTrack(folder, PRect(0, 0, 10, 10));
    EXPECT_EQ(jobs.size(), 1u) << "a folder track is never rendered";

    // Without the standalone's renderer (the plug-in) nothing is rendered.
    editor.Exports().SetAudioDragRenderer(nullptr);
    Press(midi.x, midi.y, key_modifier::kControl);
    EXPECT_EQ(jobs.size(), 1u);
}

TEST_F(SongViewAudioDragTest, TheCompositionRendersOnceUnderItsNameAndThenDragsItsFile)
{
    song.name.SetTo("Tune/One");
    editor.SetSong(&song);
    editor.Exports().AudioExportFormat() = 17;
    const PRect button(100, 10, 132, 30);
    DragCompositionAsAudio(editor, window, button);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].composition);
    EXPECT_EQ(jobs[0].format, 17);
    const fs::path file(jobs[0].path.String());
    EXPECT_EQ(file.parent_path().parent_path(), runtime / "velquor-drag");
    EXPECT_EQ(file.extension(), ".aiff");
    EXPECT_EQ(file.stem().string().rfind("Velquor-Tune", 0), 0u) << file;
    EXPECT_EQ(file.filename().string().find('/'), std::string::npos);

    std::ofstream(file) << "FORM";
    song.renderedAudio.Store(file.c_str(), 17);
    DragCompositionAsAudio(editor, window, button);
    EXPECT_EQ(jobs.size(), 1u) << "the fresh file is dragged, not rendered again";
    EXPECT_TRUE(window->IsDragOutPending());
    editor.SetSong(nullptr);
}

TEST_F(SongViewAudioDragTest, ARecordedFileNobodyAskedForGoesOnceItsMinuteIsOver)
{
    // Stored a minute ago but for a moment: stale by the time the window looks again.
    const int64_t stored = SystemTimeMicros() - RenderedAudio::kFreshMicros + 20'000;
    struct expiring
    {
        Track* track;
        std::string path;
    };
    std::vector<expiring> records;
    for (Track* track : {instrument, audio, percussion})
    {
        records.push_back({track, drag_files::NewFilePath(track->GetDisplayName().String(), ".wav")});
        std::ofstream(records.back().path) << "RIFF";
        track->renderedAudio.StoreAt(records.back().path.c_str(), 0, stored);
    }
    // Another program took the audio track's file; the percussion track's record holds another file by then.
    drag_files::MarkGivenOut(records[1].path);
    // The composition's file is being dragged when its minute ends: it stays until the drag is over.
    song.name.SetTo("Tune");
    editor.SetSong(&song);
    const std::string songFile = drag_files::NewFilePath("Velquor-Tune", ".wav");
    std::ofstream(songFile) << "RIFF";
    // Fresh for a moment more, long enough for the drag to start on a busy machine.
    song.renderedAudio.StoreAt(songFile.c_str(), editor.Exports().AudioExportFormat(),
                               SystemTimeMicros() - RenderedAudio::kFreshMicros + 1'500'000);
    DragCompositionAsAudio(editor, window, PRect(100, 10, 132, 30));
    ASSERT_TRUE(window->IsDragOutPending());
    window->Run();
    audio_file_drag::ExpireRecordedFile(
        *window, PString(songFile.c_str()), [this] { return &song.renderedAudio; }, 2'000'000);
    for (const expiring& record : records)
    {
        Track* track = record.track;
        audio_file_drag::ExpireRecordedFile(
            *window, PString(record.path.c_str()), [track] { return &track->renderedAudio; }, 60'000);
    }
    const std::string newer = drag_files::NewFilePath("Newer", ".wav");
    std::ofstream(newer) << "RIFF";
    EXPECT_EQ(percussion->renderedAudio.Store(newer.c_str(), 0), records[2].path.c_str());

    // Each record's timer fires on its own; its look at the record runs on the window's looper, where the
    // records are read here too, until the two stale ones are gone (a loaded machine fires them apart).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (bool expired = false; !expired && std::chrono::steady_clock::now() < deadline;)
    {
        PEvent looked;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                expired = instrument->renderedAudio.Path().IsEmpty() && audio->renderedAudio.Path().IsEmpty();
                looked.Signal();
                return true;
            });
        ASSERT_TRUE(looked.WaitFor(10'000'000));
        if (!expired) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (fs::exists(records[0].path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(records[0].path)) << "nobody asked for it again";
    EXPECT_FALSE(fs::exists(fs::path(records[0].path).parent_path()));
    EXPECT_TRUE(instrument->renderedAudio.Path().IsEmpty());
    EXPECT_TRUE(fs::exists(records[1].path)) << "another program may still read it";
    EXPECT_TRUE(audio->renderedAudio.Path().IsEmpty());
    EXPECT_STREQ(percussion->renderedAudio.Path().String(), newer.c_str());
    EXPECT_TRUE(fs::exists(newer));

    // Past the composition's minute, and its look at the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    PEvent looked;
    window->PostLambda(
        [&](PMessage*, void*)
        {
            looked.Signal();
            return true;
        });
    ASSERT_TRUE(looked.WaitFor(10'000'000));
    EXPECT_TRUE(fs::exists(songFile)) << "its drag still runs";
    EXPECT_STREQ(song.renderedAudio.Path().String(), songFile.c_str());
    // Another drag takes the place of the one that never started: that one has ended.
    PMessage other(FourCC("test"));
    window->StartMessageDrag(&other, nullptr, nullptr, false);
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::exists(songFile) && std::chrono::steady_clock::now() < later)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(songFile));
    editor.SetSong(nullptr);
}
