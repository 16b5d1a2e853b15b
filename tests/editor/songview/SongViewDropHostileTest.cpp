// Files dropped from other programs are not trusted: whatever they are, a drop that cannot be read says so
// and leaves the composition as it was, without blocking the window.
#include "SongViewDropFixture.h"

#include "platform/kit/KitEvent.h"
#include "tests/support/HostileFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct composition_shape
{
    int tracks = 0;
    int phrases = 0;
    bool operator==(const composition_shape&) const = default;
};
} // namespace

TEST_F(SongViewDropTest, HostileFilesAreRefusedWithTheirReasonAndChangeNothing)
{
    AddPhrase(instrument, 0, 1024);
    HostileFiles pipes(scratch.Path());
    ASSERT_TRUE(pipes.Ok());

    const std::string empty = scratch / "empty.mid";
    WriteTextFile(empty, "");
    const std::string truncated = scratch / "truncated.mid";
    WriteTextFile(truncated, QuarterNoteMIDIFile({60, 62, 64}).substr(0, 26));
    // A header that promises a track far longer than the file.
    std::string promising = QuarterNoteMIDIFile({60});
    promising[18] = '\x7F';
    const std::string overlong = scratch / "overlong.mid";
    WriteTextFile(overlong, promising);
    const std::string folder = scratch / "folder.mid";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = scratch / "fifo.mid";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A name that claims a MIDI file, leading to a pipe whose writer never writes.
    const std::string silent = scratch / "silent.mid";
    ASSERT_EQ(::symlink(pipes.Targets()[0].path.c_str(), silent.c_str()), 0);
    // A header and a track of nothing but its end.
    const std::string noNotes = scratch / "no notes.mid";
    WriteTextFile(noNotes, std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\x00", 14) +
                               std::string("MTrk\x00\x00\x00\x04\x00\xFF\x2F\x00", 12));
    const std::string huge = scratch / "huge.mid";
    ASSERT_TRUE(WriteSparseDropFile(huge, "MThd")) << "a sparse file of 2 GB";
    const struct
    {
        const char* label;
        std::string path;
        bool anyReason; // the reader's own text
        const char* reason;
    } files[] = {
        {"an empty file", empty, false, "The file is empty."},
        {"a truncated MIDI file", truncated, true, ""},
        {"a track longer than the file", overlong, true, ""},
        {"a file without notes", noNotes, true, ""},
        {"a directory", folder, false, "Not a drop target."},
        {"a named pipe", fifo, false, "Not a drop target."},
        {"a link to a pipe whose writer never writes", silent, false, "Not a drop target."},
        {"a sparse 2 GB file", huge, false, "Not a drop target."},
        {"a file that does not exist", scratch / "gone.mid", true, ""},
    };
    auto shape = [&]
    {
        composition_shape s;
        s.tracks = song.tracks.CountItems();
        for (Track* track : song.tracks)
            s.phrases += track->phrases.CountItems();
        return s;
    };
    const composition_shape before = shape();
    const int queued = window->CountQueued();
    for (const auto& file : files)
        for (const PPoint at : {OnHeader(instrument), BelowTheTracks()})
        {
            v->last_drop_error = "";
            DropFile(file.path, at);
            if (file.anyReason)
                EXPECT_FALSE(v->last_drop_error.IsEmpty()) << file.label;
            else
                EXPECT_EQ(std::string(v->last_drop_error.String()), file.reason) << file.label;
            EXPECT_EQ(shape(), before) << file.label;
            EXPECT_EQ(v->last_undo_label, "") << file.label;
            EXPECT_EQ(window->CountQueued(), queued) << file.label << ": no undo step asked for";
        }
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
}

// A thousand files dropped at once, as the platform hands them over: the track takes the first, as it takes
// one file of any drop, in one undo step. The platform's message keeps at most its limit of files, in order.
TEST_F(SongViewDropTest, AThousandFilesDroppedAtOnceBringTheFirstInOneStep)
{
    std::vector<PString> files;
    for (int i = 0; i < 1100; ++i)
    {
        const std::string path = scratch / ("take " + std::to_string(i) + ".mid");
        if (i < 1000) WriteTextFile(path, QuarterNoteMIDIFile({48 + i % 24, 72}));
        files.emplace_back(path.c_str(), static_cast<int>(path.size()));
    }
    PMessage drop = DroppedFilesMessage(files);
    size_t count = 0;
    while (drop.GetString("file", static_cast<int32_t>(count)) != nullptr)
        ++count;
    EXPECT_EQ(count, kMaxDroppedFiles);
    EXPECT_STREQ(drop.GetString("file", 999), files[999].String());

    AddPhrase(instrument, 0, 1024);
    drop.AddPoint("drop_point", OnHeader(instrument));
    const int32_t steps = v->recorded_undo_steps;
    const int queued = window->CountQueued();
    const int tracks = song.tracks.CountItems();
    window->OnFilesDropped(drop);
    EXPECT_EQ(v->last_drop_error, "");
    EXPECT_EQ(Pitches(instrument), (std::vector<int>{48, 72})) << "the first file's notes only";
    EXPECT_EQ(song.tracks.CountItems(), tracks);
    EXPECT_EQ(window->CountQueued(), queued + 1) << "one undo step asked for";
    EXPECT_EQ(v->recorded_undo_steps, steps);
}
