// MIDI files made elsewhere: the MIDI files of the Debian packages the bootstrap installs for them, through
// every import path and the export, against what python3-mido reads. The corpus is fixed: other music on the
// machine is never read, so the test means the same everywhere. Prints a table of files, notes and notes lost
// per path.
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace midi_outside_files_test
{

namespace
{
using namespace midi_round_trip;

// planetblupi-music-midi is installed by the bootstrap for this test; ardour-data comes with its ardour.
constexpr const char* kCorpusPackages[] = {"planetblupi-music-midi", "ardour-data"};

bool IsMIDIFileName(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mid" || extension == ".midi" || extension == ".kar";
}

// The MIDI files the corpus packages installed, as dpkg lists them.
std::vector<std::string> PackageMIDIFiles(const ScratchFolder& scratch)
{
    std::vector<std::string> files;
    for (const char* package : kCorpusPackages)
    {
        std::string listing;
        if (test_support::RunProgramCapturing({"dpkg-query", "-L", package}, scratch / "dpkg.txt",
                                              &listing) != 0)
            continue;
        std::istringstream lines(listing);
        std::error_code error;
        for (std::string line; std::getline(lines, line);)
            if (IsMIDIFileName(line) && std::filesystem::is_regular_file(line, error)) files.push_back(line);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A file of our own as some programs write them: a key signature whose mode byte is 255, which strict readers
// refuse, before a C major scale.
std::string WriteOddKeySignatureFile(const ScratchFolder& scratch)
{
    std::string track = {0x00, '\xFF', 0x59, 0x02, 0x00, '\xFF'};
    for (const int pitch : {60, 62, 64, 65, 67, 69, 71, 72})
    {
        track += {0x00, '\x90', static_cast<char>(pitch), 0x64};
        track += {static_cast<char>(0x83), 0x60, '\x80', static_cast<char>(pitch), 0x40};
    }
    track += {0x00, '\xFF', 0x2F, 0x00};
    std::string bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, static_cast<char>(0xE0)};
    bytes += {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<char>(track.size())};
    bytes += track;
    const std::string path = scratch / "odd-key-signature.mid";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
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
    ScratchFolder scratch;
    std::vector<std::string> files = PackageMIDIFiles(scratch);
    if (files.empty())
    {
        if (std::getenv("CI") != nullptr)
            FAIL() << "planetblupi-music-midi is not installed (scripts/bootstrap installs it)";
        std::printf("planetblupi-music-midi is not installed: only our own file is read\n");
    }
    files.push_back(WriteOddKeySignatureFile(scratch));
    const TrackExpression expression;
    ScaleDB scales;
    ChordDB chords;
    ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    const std::vector<FileNotes> read = ReadWithMido(files, scratch.Path());

    struct Row
    {
        size_t files = 0, notes = 0, lost = 0, lengthChanged = 0, exportLost = 0;
    };
    std::vector<Row> rows(kImportPaths.size());
    std::vector<std::string> exports;
    std::vector<Notes> exported;
    std::vector<size_t> exportRow;
    std::vector<size_t> exportFile;
    for (size_t f = 0; f < files.size(); ++f)
    {
        // A file the peer cannot read cannot be compared: it is named with mido's reason and left out.
        if (!read[f].read)
        {
            std::printf("skipped %s: mido does not read it (%s)\n", files[f].c_str(),
                        read[f].refusal.c_str());
            continue;
        }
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
            exportFile.push_back(f);
        }
    }
    const std::vector<FileNotes> back = ReadWithMido(exports, scratch.Path());
    for (size_t i = 0; i < exports.size(); ++i)
    {
        const Notes written = NotesAsWritten(back[i]);
        const size_t lost = Missing(exported[i], written).size();
        rows[exportRow[i]].exportLost += lost;
        EXPECT_EQ(lost, 0u) << files[exportFile[i]] << " exported (" << PathName(kImportPaths[exportRow[i]])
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
