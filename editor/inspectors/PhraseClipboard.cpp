#include "editor/inspectors/PhraseClipboard.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace
{
// The instance that holds the notes of a chain of ghosts; a damaged chain that loops ends at the cap.
const PhraseInstance* ClipboardChainRoot(const PhraseInstance* phrase)
{
    constexpr int kMaxHops = 10'000;
    for (int hops = 0; phrase->source != nullptr && hops < kMaxHops; ++hops)
        phrase = phrase->source;
    return phrase;
}

// A ghost leaves its chain: it takes the root's definition, generators included, so that it keeps the notes
// it showed (a ghost's own definition may hold nothing but a name).
void DetachClipboardGhost(PhraseInstance& copy, const PhraseInstance& root)
{
    copy.definition.CopyFrom(root.definition, true);
    copy.source = nullptr;
    copy.link_id = 0;
    copy.display_length = 0;
}
} // namespace

PhraseClipboard::PhraseClipboard() = default;
PhraseClipboard::~PhraseClipboard() = default;

void PhraseClipboard::Clear()
{
    fEntries.clear();
}

void PhraseClipboard::CopySelection(const std::vector<PhraseInstance*>& selection)
{
    Clear();
    fEntries.reserve(selection.size());
    for (PhraseInstance* phrase : selection)
    {
        if (phrase == nullptr) continue;
        entry item;
        item.phrase = std::make_unique<PhraseInstance>(*phrase, true);
        item.copiedFrom = phrase;
        item.copiedFromTrack = phrase->track;
        item.phrase->track = nullptr;
        item.phrase->link_id = 0;
        fEntries.push_back(std::move(item));
    }
    // Links are made among the entries only: the first entry copied from the source, wherever it stands;
    // without one the entry becomes a phrase of its own.
    for (size_t i = 0; i < fEntries.size(); ++i)
    {
        PhraseInstance& copy = *fEntries[i].phrase;
        if (copy.source == nullptr) continue;
        const PhraseInstance* sourceInSong = copy.source;
        int32_t found = -1;
        for (size_t j = 0; j < fEntries.size() && found < 0; ++j)
            if (j != i && fEntries[j].copiedFrom == sourceInSong) found = static_cast<int32_t>(j);
        if (found >= 0)
        {
            copy.source = fEntries[static_cast<size_t>(found)].phrase.get();
            fEntries[i].link = found;
        }
        else
            DetachClipboardGhost(copy, *ClipboardChainRoot(sourceInSong));
    }
}

void PhraseClipboard::CopyOne(const PhraseInstance& phrase)
{
    Clear();
    entry item;
    item.phrase = std::make_unique<PhraseInstance>(phrase, false);
    item.copiedFromTrack = phrase.track;
    item.phrase->track = nullptr;
    if (item.phrase->source != nullptr) DetachClipboardGhost(*item.phrase, *ClipboardChainRoot(&phrase));
    fEntries.push_back(std::move(item));
}

int32_t PhraseClipboard::MakePositionsRelative()
{
    if (fEntries.empty()) return 0;
    int64_t earliest = INT64_MAX;
    int64_t latest = INT64_MIN;
    for (const entry& item : fEntries)
    {
        earliest = std::min<int64_t>(earliest, item.phrase->start);
        latest = std::max<int64_t>(latest, int64_t(item.phrase->start) + item.phrase->GetLength());
    }
    for (entry& item : fEntries)
        item.phrase->start = static_cast<int32_t>(item.phrase->start - earliest);
    return static_cast<int32_t>(std::clamp<int64_t>(latest - earliest, 0, INT32_MAX));
}

std::vector<std::unique_ptr<PhraseInstance>> PhraseClipboard::MakePasteCopies() const
{
    std::vector<std::unique_ptr<PhraseInstance>> copies;
    copies.reserve(fEntries.size());
    for (size_t i = 0; i < fEntries.size(); ++i)
    {
        const entry& item = fEntries[i];
        auto copy = std::make_unique<PhraseInstance>(*item.phrase, true);
        copy->track = nullptr;
        copy->link_id = 0;
        if (copy->source != nullptr)
        {
            const int32_t link = item.link;
            // Its own generators first: the entry it links to may come later and then it stays on its own.
            DetachClipboardGhost(*copy, *ClipboardChainRoot(item.phrase.get()));
            if (link >= 0 && static_cast<size_t>(link) < i)
                copy->source = copies[static_cast<size_t>(link)].get();
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

std::string PhraseClipboard::FilePath(const std::string& dataFolder)
{
    std::string path = dataFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Settings/clipboardphr";
}

bool PhraseClipboard::FilePresent(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return false;
    return size >= 1 && size < static_cast<uintmax_t>(kMaxFileSize);
}

bool PhraseClipboard::WriteFile(const std::string& path) const
{
    // The ids exist only for the file: each chunk names its own and the one its ghost source has.
    for (size_t i = 0; i < fEntries.size(); ++i)
        fEntries[i].phrase->id = static_cast<int32_t>(i + 1);
    PBuffer buffer;
    for (const entry& item : fEntries)
        item.phrase->Flatten(&buffer);
    for (const entry& item : fEntries)
        item.phrase->id = 0;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    return buffer.WriteFile(path.c_str()) == 0;
}

bool PhraseClipboard::ReadFile(const std::string& path)
{
    if (!FilePresent(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code error;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path, error));
    if (error || size < 1 || size >= kMaxFileSize) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that shrank since its size was read is taken as far as it goes.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.empty()) return false;
    ReadBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
    return true;
}

void PhraseClipboard::ReadBytes(const uint8_t* data, int64_t size)
{
    Clear();
    if (data == nullptr || size <= 0 || size >= kMaxFileSize) return;
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    std::vector<int32_t> ids;
    while (!in.AtEnd())
    {
        auto phrase = std::make_unique<PhraseInstance>();
        if (phrase->Unflatten(&in) != 0) break;
        entry item;
        ids.push_back(phrase->id);
        phrase->id = 0;
        phrase->source = nullptr;
        phrase->track = nullptr;
        item.phrase = std::move(phrase);
        fEntries.push_back(std::move(item));
    }
    // Links name ids of this file only; an id that names no other entry leaves the entry on its own.
    for (size_t i = 0; i < fEntries.size(); ++i)
    {
        PhraseInstance& phrase = *fEntries[i].phrase;
        const int32_t wanted = phrase.link_id;
        phrase.link_id = 0;
        if (wanted == 0) continue;
        for (size_t j = 0; j < fEntries.size(); ++j)
            if (j != i && ids[j] == wanted)
            {
                phrase.source = fEntries[j].phrase.get();
                fEntries[i].link = static_cast<int32_t>(j);
                break;
            }
    }
    // A chain read from a damaged file may loop; such entries go their own way (with what they hold).
    for (size_t i = 0; i < fEntries.size(); ++i)
    {
        const PhraseInstance* walk = fEntries[i].phrase.get();
        size_t hops = 0;
        while (walk->source != nullptr && hops <= fEntries.size())
        {
            walk = walk->source;
            ++hops;
        }
        if (hops > fEntries.size())
        {
            fEntries[i].phrase->source = nullptr;
            fEntries[i].link = -1;
        }
    }
}
