// MIDI files made elsewhere: every MIDI file that Debian packages installed under /usr/share (the bootstrap
// installs a package of game music for this), through every import path and the export, against what
// python3-mido reads. Prints a table of files, notes and notes lost per path.
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace midi_outside_files_test
{

namespace
{
using namespace midi_round_trip;

std::vector<std::string> InstalledMIDIFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    namespace fs = std::filesystem;
    fs::recursive_directory_iterator walk("/usr/share", fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
    {
        if (!walk->is_regular_file(error)) continue;
        std::string extension = walk->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".mid" || extension == ".midi" || extension == ".kar")
            files.push_back(walk->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The notes of want with no note of the same start, pitch and velocity in got (as a multiset): notes that
// did not arrive at all, whatever their length.
size_t Lost(const Notes& want, const Notes& got)
{
    const auto key = [](const Note& n) { return Note{n.start, 0, n.pitch, n.velocity}; };
    Notes a, b;
    for (const Note& n : want)
        a.push_back(key(n));
    for (const Note& n : got)
        b.push_back(key(n));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return Missing(a, b).size();
}

TEST(MIDIOutsideFiles, NoNoteIsLostByAnyPath)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::vector<std::string> files = InstalledMIDIFiles();
    if (files.empty())
    {
        if (std::getenv("CI") != nullptr)
            FAIL() << "no MIDI files under /usr/share (scripts/bootstrap installs them)";
        GTEST_SKIP() << "no MIDI files under /usr/share";
    }
    const TrackExpression expression;
    ScaleDB scales;
    ChordDB chords;
    ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    ScratchFolder scratch;
    const std::vector<FileNotes> read = ReadWithMido(files, scratch.Path());

    struct Row
    {
        size_t files = 0, notes = 0, lost = 0, lengthChanged = 0, exportLost = 0;
    };
    std::vector<Row> rows(kImportPaths.size());
    std::vector<std::string> exports;
    std::vector<Notes> exported;
    std::vector<size_t> exportRow;
    for (size_t f = 0; f < files.size(); ++f)
    {
        ASSERT_TRUE(read[f].read) << files[f] << " is not read by mido";
        const Notes expected = ExpectedNotes(read[f]);
        for (size_t p = 0; p < kImportPaths.size(); ++p)
        {
            std::string error;
            std::unique_ptr<Song> song = ImportBy(kImportPaths[p], files[f], error);
            ASSERT_NE(song, nullptr) << files[f] << " (" << PathName(kImportPaths[p]) << "): " << error;
            const Notes got = SongNotes(*song);
            Row& row = rows[p];
            ++row.files;
            row.notes += expected.size();
            const size_t lost = Lost(expected, got);
            row.lost += lost;
            row.lengthChanged += Missing(expected, got).size() - lost;
            EXPECT_EQ(lost, 0u) << files[f] << " (" << PathName(kImportPaths[p])
                                << "): " << Difference(expected, got);
            const std::string out = scratch / ("out-" + std::to_string(exports.size()) + ".mid");
            ASSERT_EQ(song->ExportMIDI(out.c_str(), 0, 0, false), 0);
            exports.push_back(out);
            exported.push_back(AtExportResolution(got, SongEnd(*song)));
            exportRow.push_back(p);
        }
    }
    const std::vector<FileNotes> back = ReadWithMido(exports, scratch.Path());
    for (size_t i = 0; i < exports.size(); ++i)
    {
        const Notes written = NotesAsWritten(back[i]);
        const size_t lost = Missing(exported[i], written).size();
        rows[exportRow[i]].exportLost += lost;
        EXPECT_EQ(lost, 0u) << files[i / kImportPaths.size()] << " exported ("
                            << PathName(kImportPaths[exportRow[i]])
                            << "): " << Difference(exported[i], written);
    }

    std::printf("%-20s %6s %8s %6s %14s %12s\n", "path", "files", "notes", "lost", "length changed",
                "export lost");
    for (size_t p = 0; p < rows.size(); ++p)
        std::printf("%-20s %6zu %8zu %6zu %14zu %12zu\n", PathName(kImportPaths[p]), rows[p].files,
                    rows[p].notes, rows[p].lost, rows[p].lengthChanged, rows[p].exportLost);
}
} // namespace
} // namespace midi_outside_files_test
