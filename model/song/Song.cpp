#include "model/song/Song.h"

#include "framework/BulkStorage.h"
#include "framework/PTime.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/os/OsThread.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace
{
constexpr std::string_view kCompositionExtension = ".vqCOMP";
// A note generator with this controller flag makes its notes from the chords it meets: a chord change
// under it asks for new notes.
constexpr uint32_t kFollowsChordChanges = 0x80;
// Microseconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochMicros = 11644473600LL * 1000000LL;

void SetUpGlobalEnvelope(PhraseController& envelope)
{
    envelope.name = "Global Phrase Envelope";
    PhraseParameter& segments = envelope.AddParameter();
    segments.key = "";
    segments.label = "Envelope Segments";
    segments.kind = parameter_kind::kSlider;
    segments.value = 0.0f;
    segments.value2 = 0.0f;
    segments.curve.AddPoint(0, 72.0f);
}
} // namespace

Song::Song(const char* path)
{
    rootFragment = new SongFragment();
    rootFragment->name = "Composition";
    rootFragment->song = this;
    songId = MakeSongId();
    SetUpGlobalEnvelope(globalEnvelope);
    // A file that does not read leaves the new, empty song; the caller sees that from its file path.
    Load(path);
}

void Song::HoldFreshNoteChunks()
{
    if (!fHoldsFreshNoteChunks.exchange(true)) BulkStorage::BeginFreshChunks();
}

void Song::ReleaseFreshNoteChunks()
{
    if (fHoldsFreshNoteChunks.exchange(false)) BulkStorage::EndFreshChunks();
}

Song::~Song()
{
    // Once recorded, other threads are refused at once; taking the lock here waits for one that is inside.
    trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId());
    if (trackLock.Lock()) trackLock.Unlock();
    // A song read but never rendered lets the chunks open again as it goes.
    ReleaseFreshNoteChunks();

    const BulkStorage::WholeRelease wholeSong;
    currentFragment = nullptr;
    delete rootFragment;
    rootFragment = nullptr;
    for (Track* track : tracks)
        delete track;
    tracks.MakeEmpty();
    liveKeyMap.MakeEmpty();
    livePhraseList.MakeEmpty();
    chordCache.MakeEmpty();
}

void Song::SetFeedbackCallback(FeedbackCallback callback, void* userData)
{
    feedbackCallback = callback;
    feedbackUserData = userData;
}

uint64_t Song::MakeSongId()
{
    const int64_t micros = SystemTimeMicros();
    const uint64_t unixSeconds = static_cast<uint64_t>((micros - kUnixEpochMicros) / 1000000);
    return (unixSeconds << 32) | (static_cast<uint64_t>(micros) & 0xFFFFFFFFu);
}

const char* Song::GetFilePath() const
{
    return filePath.IsEmpty() ? nullptr : filePath.String();
}

void Song::SetFilePath(const char* path)
{
    filePath = path != nullptr ? path : "";
}

void Song::AdvanceFileNameVersion()
{
    std::string_view path = filePath.View();
    if (path.size() >= kCompositionExtension.size() &&
        path.substr(path.size() - kCompositionExtension.size()) == kCompositionExtension)
        path.remove_suffix(kCompositionExtension.size());

    size_t digitsFrom = path.size();
    while (digitsFrom > 0 && std::isdigit(static_cast<unsigned char>(path[digitsFrom - 1])))
        --digitsFrom;
    const std::string_view digits = path.substr(digitsFrom);

    PString result(path.data(), static_cast<int>(digitsFrom));
    if (digits.empty())
        result += "1";
    else
    {
        // The number keeps its width up to five digits (so "09" becomes "10" and "00999" "01000"); longer
        // runs are written without leading zeros. Runs too long for a number wrap like unsigned arithmetic.
        uint32_t n = 0;
        for (char c : digits)
            n = n * 10 + static_cast<uint32_t>(c - '0');
        const size_t width = digits.size();
        char text[16];
        if (width >= 2 && width <= 5)
            std::snprintf(text, sizeof text, "%0*u", static_cast<int>(width), n + 1);
        else
            std::snprintf(text, sizeof text, "%u", n + 1);
        result += text;
    }
    result += kCompositionExtension.data();
    filePath = std::move(result);
}

bool Song::ContainsPhrase(const PhraseInstance* instance)
{
    // A refused lock (the song is being destroyed elsewhere) still answers, unlocked.
    PAutoLock lock(trackLock);
    for (const Track* track : tracks)
        if (track->ContainsPhrase(instance)) return true;
    return false;
}

bool Song::InvalidatePhrasesInFragment(SongFragment* fragment)
{
    if (fragment == nullptr) return false;
    if (SongFragment::IsChordSet(fragment->chord)) fragment->chord.CalculateNotes(fragment->GetScale());

    const int32_t from = fragment->start;
    const int32_t to = fragment->start + fragment->length;
    bool marked = false;
    for (Track* track : tracks)
    {
        for (PhraseInstance* phrase : track->phrases)
        {
            const PhraseController* generator = phrase->definition.note_generator.get();
            if (generator == nullptr || (generator->flags & kFollowsChordChanges) == 0) continue;
            const int32_t start = phrase->start;
            if (start >= to || start + phrase->GetLength() <= from) continue;
            phrase->definition.flags |= PhraseDef::kRegenerate;
            track->MarkDirty(0, kWholeSongEnd, true);
            track->ClearStatus();
            marked = true;
        }
        // The new chord is heard at once: from the first track that followed it on, each track catches up
        // (a guitar track's tab with it). A track with nothing dirty has nothing to do.
        if (marked) track->Update();
    }
    return marked;
}

void Song::InvalidateTracks(int32_t start, int32_t end, bool force)
{
    for (Track* track : tracks)
        track->MarkDirty(start, end, force);
    eventBufferIndex = 0;
    eventBufferStart[0] = eventBufferStart[1] = 0;
    eventBufferEnd[0] = eventBufferEnd[1] = 0;
}

void Song::InvalidateAll()
{
    mergePending = 1;
    positionsStale = 1;
    currentFragment = nullptr;
    InvalidateTracks(0, kWholeSongEnd, true);
}

void Song::SetStructureChanged(bool applyNow)
{
    positionsStale = 1;
    currentFragment = nullptr;
    if (applyNow) UpdateStructure();
}

int Song::FindFreeChannel(int kind, int32_t instrumentValue, const Track* excluded) const
{
    if (tracks.CountItems() == 0) return 0;

    bool matchesByKind = false;
    int whenFull = 15;
    switch (kind)
    {
    case InstrumentKind::kMIDI:
    case InstrumentKind::kSoundFont:
        matchesByKind = true;
        break;
    case InstrumentKind::kVSTInstrument:
    case InstrumentKind::kVST3Instrument:
    case 5:
        whenFull = 0;
        break;
    default:
        return 15;
    }

    auto inGroup = [&](const Track* track)
    {
        if (track == excluded) return false;
        if (matchesByKind) return track->instrument.kind == kind;
        return (track->instrument.pluginInstance & ~0xFFu) ==
               (static_cast<uint32_t>(instrumentValue) & ~0xFFu);
    };
    // One pass marks the channels taken; it ends as soon as all 16 are, so a song of thousands of tracks
    // costs a few of them per new track instead of 16 passes over all.
    constexpr uint32_t kAllTaken = 0xFFFFu;
    uint32_t taken = 0;
    for (const Track* track : tracks)
    {
        if (track->channel >= 0 && track->channel < 16 && inGroup(track)) taken |= 1u << track->channel;
        if (taken == kAllTaken) return whenFull;
    }
    for (int candidate = 0; candidate < 16; ++candidate)
        if ((taken & (1u << candidate)) == 0) return candidate;
    return whenFull;
}
