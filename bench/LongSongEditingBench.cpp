// What a long edit leaves of the note lists' huge-page chunks. The 3,200-bar song of 16 tracks that the
// first-render benchmark renders is opened from its file and edited the way a user works on it, round after
// round: variations applied to phrases and some taken off again, phrases replaced by others of another
// density, a range of phrases deleted and the deletion undone (the song before it restored from its history
// state while the edited one still lives, as the editor's undo does), and every fourth round the song closed
// and the other one (the same song in sixteenths) opened. A table on stdout gives, at each point, the
// process's resident memory and its anonymous huge pages, the notes' bytes, the chunks mapped, how much of
// them is in memory, how full they are, how many hold less than a quarter and how many gave their free pages
// back; the counters give the end of the edit beside a fresh open of the very song it left, with the time
// a render of every phrase takes in each (the best of three), which shows what lists read through small
// pages cost, and the time the edit rounds took, with the undos' part of it on its own.
#include "ArpeggioSong.h"
#include "framework/BulkStorage.h"
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int kBars = 3200;
constexpr int kVariedPerRound = 400;
constexpr int kUnvariedPerRound = 150;
constexpr int kReplacedPerRound = 200;
constexpr int kDeletedTracks = 4;
constexpr int32_t kDeletedBars = 64;
constexpr const char* kVariations[] = {"Add Chord Notes", "MIDI Echo", "Double Note", "Transpose",
                                       "Simplify Phrase"};

// A kilobyte figure of the kernel's for this process, in MB: from /proc/self/status or smaps_rollup.
double KernelMegabytes(const char* file, const char* field)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1000.0;
    return 0;
}

struct Reading
{
    double residentMB = 0;
    double hugePagesMB = 0;
    double noteMB = 0;
    size_t chunks = 0;
    double occupancy = 0; // the chunks' live bytes over their size
    double chunkResidentMB = 0;
    size_t sparseChunks = 0;
    size_t handedBackChunks = 0;
};

Reading Read()
{
    Reading reading;
    reading.residentMB = KernelMegabytes("/proc/self/status", "VmRSS:");
    reading.hugePagesMB = KernelMegabytes("/proc/self/smaps_rollup", "AnonHugePages:");
    reading.noteMB = static_cast<double>(BulkStorage::HeldBytes()) / 1e6;
    const BulkStorage::ChunkUse use = BulkStorage::ChunkOccupancy();
    reading.chunks = use.chunks;
    reading.sparseChunks = use.sparseChunks;
    reading.handedBackChunks = use.handedBackChunks;
    reading.chunkResidentMB = static_cast<double>(use.residentBytes) / 1e6;
    reading.occupancy =
        use.chunks == 0 ? 0.0
                        : static_cast<double>(use.liveBytes) / (static_cast<double>(use.chunks) * (2 << 20));
    return reading;
}

void Print(const char* point, const Reading& r)
{
    std::printf("  %-26s RSS %6.1f MB  huge pages %6.1f MB  notes %6.1f MB  chunks %4zu, %6.1f MB in memory, "
                "%5.1f%% full, %4zu under a quarter, %4zu handed back\n",
                point, r.residentMB, r.hugePagesMB, r.noteMB, r.chunks, r.chunkResidentMB,
                100.0 * r.occupancy, r.sparseChunks, r.handedBackChunks);
    std::fflush(stdout);
}

// xorshift: the same edit on every run.
class Dice
{
public:
    uint32_t Below(uint32_t n)
    {
        fState ^= fState << 13;
        fState ^= fState >> 7;
        fState ^= fState << 17;
        return static_cast<uint32_t>(fState % n);
    }

private:
    uint64_t fState = 0x9E3779B97F4A7C15ull;
};

PhraseInstance* AnyPhrase(Song& song, Dice& dice)
{
    Track* track =
        song.tracks.ItemAt(static_cast<int>(dice.Below(static_cast<uint32_t>(song.tracks.CountItems()))));
    if (track->GetPhraseCount() == 0) return nullptr;
    return track->GetPhrase(static_cast<int32_t>(dice.Below(static_cast<uint32_t>(track->GetPhraseCount()))));
}

void MarkPhraseDirty(PhraseInstance& p)
{
    p.track->MarkDirty(p.start, p.start + p.length, true);
}

// A phrase of count notes over one four-bar slot, as a user drops one from the browser in another's place.
std::unique_ptr<PhraseInstance> ReplacementPhrase(int count)
{
    PhraseDef def;
    def.name = "Replacement";
    def.length = arpeggio_song::kBarsPerPhrase * arpeggio_song::kTicksPerBar;
    def.notes.length = def.length;
    const int32_t step = def.length / count;
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent note(i * step, step - 4, 60, 90);
        note.flags = PhraseNoteEvent::kScaleDegree;
        note.note_index = static_cast<int8_t>(i % 7);
        def.notes.AddEvent(note);
    }
    return std::make_unique<PhraseInstance>(&def);
}

bool Flatten(Song& song, PBuffer& state)
{
    state = PBuffer();
    return song.FlattenBinary(&state) == 0;
}

std::unique_ptr<Song> Unflatten(const PBuffer& state)
{
    auto song = std::make_unique<Song>();
    PBuffer reading = state.ReadingView();
    if (song->Unflatten(&reading) != 0) return nullptr;
    song->RenderPhrases();
    return song;
}

// Every phrase rendered again, in ms: the best of three.
double FullRenderMilliseconds(Song& song)
{
    double best = 0;
    for (int run = 0; run < 3; ++run)
    {
        for (Track* track : song.tracks)
            track->MarkAllDirty(true);
        const auto start = std::chrono::steady_clock::now();
        song.RenderPhrases();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (run == 0 || ms < best) best = ms;
    }
    return best;
}

std::unique_ptr<Song> Open(const std::string& path)
{
    auto song = std::make_unique<Song>();
    if (song->Load(path.c_str()) != 0) return nullptr;
    song->RenderPhrases();
    return song;
}

// One round of editing; false when a state or file would not read back. undoSeconds gains the time the undo
// took: the restored song's read and render and the edited song's end. Without the undo the deletion stays,
// and nothing but the edits themselves ever replaces a note list.
bool EditRound(std::unique_ptr<Song>& song, Dice& dice,
               const std::vector<std::unique_ptr<PhraseController>>& variations, bool undo,
               double& undoSeconds)
{
    for (int i = 0; i < kVariedPerRound; ++i)
        if (PhraseInstance* p = AnyPhrase(*song, dice))
        {
            p->AddVariation(*variations[dice.Below(static_cast<uint32_t>(variations.size()))], -1);
            MarkPhraseDirty(*p);
        }
    song->RenderPhrases();
    for (int i = 0; i < kUnvariedPerRound; ++i)
        if (PhraseInstance* p = AnyPhrase(*song, dice); p != nullptr && p->GetVariationCount() > 0)
        {
            p->RemoveVariation(static_cast<int>(dice.Below(static_cast<uint32_t>(p->GetVariationCount()))));
            MarkPhraseDirty(*p);
        }
    song->RenderPhrases();

    for (int i = 0; i < kReplacedPerRound; ++i)
        if (PhraseInstance* p = AnyPhrase(*song, dice))
        {
            Track* track = p->track;
            const int32_t tick = p->start;
            track->RemovePhrase(p, true, false);
            track->AddNewPhrase(ReplacementPhrase(8 << dice.Below(4)), tick);
            track->MarkDirty(tick, tick + arpeggio_song::kBarsPerPhrase * arpeggio_song::kTicksPerBar, true);
        }
    song->RenderPhrases();

    // The history's state before the deletion, the deletion, then undo: the restored song is read and
    // rendered while the edited one is still open, and takes its place.
    PBuffer before;
    if (undo && !Flatten(*song, before)) return false;
    const int32_t from = static_cast<int32_t>(dice.Below(kBars - kDeletedBars)) * arpeggio_song::kTicksPerBar;
    const int32_t to = from + kDeletedBars * arpeggio_song::kTicksPerBar;
    for (int t = 0; t < kDeletedTracks; ++t)
    {
        Track* track = song->tracks.ItemAt(
            static_cast<int>(dice.Below(static_cast<uint32_t>(song->tracks.CountItems()))));
        track->DeletePhrasesInRange(from, to, true);
        track->MarkDirty(from, to, true);
    }
    song->RenderPhrases();
    if (!undo) return true;
    const auto undoStart = std::chrono::steady_clock::now();
    std::unique_ptr<Song> restored = Unflatten(before);
    if (restored == nullptr) return false;
    song = std::move(restored);
    undoSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - undoStart).count();
    return true;
}

// The rounds, 16 (VQ_LONG_EDIT_ROUNDS), and how many of them go between two songs opened, 4
// (VQ_LONG_EDIT_REOPEN; 0: the first song is edited throughout): to see whether what the edits leave grows
// with their number.
int Setting(const char* name, int fallback, int least)
{
    const char* text = std::getenv(name);
    const int value = text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
    return value >= least ? value : fallback;
}

// Argument 1: every round ends with the deletion undone, as above; 0: no round is undone.
void BM_LongSongEditing(benchmark::State& state)
{
    const bool undo = state.range(0) != 0;
    const int rounds = Setting("VQ_LONG_EDIT_ROUNDS", 16, 1);
    const int reopen = Setting("VQ_LONG_EDIT_REOPEN", 4, 0);
    InstallPhraseDefCompanion();
    InstallPhraseInstanceCompanion();
    RegisterPhraseBuiltIns();
    std::vector<std::unique_ptr<PhraseController>> variations;
    for (const char* name : kVariations)
        if (std::unique_ptr<PhraseController> variation = BuildVariation(name))
            variations.push_back(std::move(variation));
    if (variations.size() != std::size(kVariations))
    {
        state.SkipWithError("a variation is missing");
        return;
    }
    const char* base = std::getenv("TMPDIR");
    const std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vq-bench-" +
                               std::to_string(::getpid());
    const std::string paths[] = {folder + "-eighths.vqCOMP", folder + "-sixteenths.vqCOMP"};
    if (arpeggio_song::LongSong(kBars, 128)->Save(paths[0].c_str()) != 0 ||
        arpeggio_song::LongSong(kBars, 64)->Save(paths[1].c_str()) != 0)
    {
        state.SkipWithError("the songs could not be saved");
        return;
    }

    Reading edited;
    Reading fresh;
    Reading peak;
    double editedRenderMs = 0;
    double freshRenderMs = 0;
    double editSeconds = 0;
    double undoSeconds = 0;
    for (auto _ : state)
    {
        Dice dice;
        std::printf("Long song editing, %d bars of %d tracks, %d rounds%s:\n", kBars, arpeggio_song::kTracks,
                    rounds, undo ? "" : " without undos");
        std::unique_ptr<Song> song = Open(paths[0]);
        if (song == nullptr) break;
        Print("opened", Read());
        for (int round = 1; round <= rounds && song != nullptr; ++round)
        {
            const auto roundStart = std::chrono::steady_clock::now();
            if (!EditRound(song, dice, variations, undo, undoSeconds))
            {
                song = nullptr;
                break;
            }
            editSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - roundStart).count();
            char point[32];
            std::snprintf(point, sizeof point, "round %d", round);
            const Reading reading = Read();
            if (reading.chunks > peak.chunks) peak = reading;
            Print(point, reading);
            if (reopen > 0 && round % reopen == 0 && round < rounds)
            {
                song.reset();
                Print("closed", Read());
                const int opened = round / reopen;
                song = Open(paths[opened % 2]);
                if (song != nullptr)
                    Print(opened % 2 == 0 ? "opened (eighths)" : "opened (sixteenths)", Read());
            }
        }
        if (song == nullptr) break;
        edited = Read();
        editedRenderMs = FullRenderMilliseconds(*song);
        // The same notes opened afresh, for what they take without the edit's history.
        {
            PBuffer saved;
            if (!Flatten(*song, saved)) break;
            song.reset();
            song = Unflatten(saved);
        }
        if (song == nullptr) break;
        fresh = Read();
        freshRenderMs = FullRenderMilliseconds(*song);
        Print("edited song opened afresh", fresh);
        song.reset();
        Print("closed", Read());
    }
    for (const std::string& path : paths)
        std::remove(path.c_str());
    if (fresh.chunks == 0)
    {
        state.SkipWithError("a song or state would not read back");
        return;
    }
    state.counters["edited_RSS_MB"] = edited.residentMB;
    state.counters["fresh_RSS_MB"] = fresh.residentMB;
    state.counters["edited_chunk_MB"] = edited.chunkResidentMB;
    state.counters["fresh_chunk_MB"] = fresh.chunkResidentMB;
    state.counters["edited_chunks"] = static_cast<double>(edited.chunks);
    state.counters["fresh_chunks"] = static_cast<double>(fresh.chunks);
    state.counters["peak_chunks"] = static_cast<double>(peak.chunks);
    state.counters["edited_render_ms"] = editedRenderMs;
    state.counters["fresh_render_ms"] = freshRenderMs;
    state.counters["edit_rounds_s"] = editSeconds;
    state.counters["undo_s"] = undoSeconds;
    state.counters["edited_full_pct"] = 100.0 * edited.occupancy;
    state.counters["fresh_full_pct"] = 100.0 * fresh.occupancy;
}
BENCHMARK(BM_LongSongEditing)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace
