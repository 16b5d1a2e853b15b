#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PhraseInstance;
class Track;

// The application's phrase clipboard: copies of phrase instances taken from the composition (or handed over
// by another tool), ready to be pasted as further copies. An entry never goes into a track itself.
//
// Ghost links are kept among the entries: an entry's phrase has its source pointing at another entry's
// phrase, never at a phrase of the composition, so the clipboard stays valid after its sources are cut or the
// song is replaced. The clipboard can be written to and read from a file that two running copies of the
// program share.
//
// Not thread-safe: the phrase inspector uses it on the window's thread only.
class PhraseClipboard
{
public:
    // A file this size or larger is not read (nor an empty one).
    static constexpr int64_t kMaxFileSize = 0x20000000;

    struct entry
    {
        std::unique_ptr<PhraseInstance> phrase;
        // The composition's phrase this entry was copied from (null for one handed over or read from the
        // file); only compared, never followed.
        const PhraseInstance* copiedFrom = nullptr;
        // The track that held the source when it was copied; only compared, never followed.
        const Track* copiedFromTrack = nullptr;
        // The index of the entry whose definition this one shares, -1 for none.
        int32_t link = -1;
    };

    PhraseClipboard();
    ~PhraseClipboard();
    PhraseClipboard(const PhraseClipboard&) = delete;
    PhraseClipboard& operator=(const PhraseClipboard&) = delete;

    void Clear();
    bool IsEmpty() const { return fEntries.empty(); }
    int32_t Count() const { return static_cast<int32_t>(fEntries.size()); }
    const entry& At(int32_t index) const { return fEntries[static_cast<size_t>(index)]; }

    // Replaces the content with copies of the phrases, in their order. A ghost whose source is among them
    // stays linked to that source's entry; one whose source is not gets a definition of its own (the
    // source's, generators included), so that it pastes as a phrase of its own.
    void CopySelection(const std::vector<PhraseInstance*>& selection);
    // Replaces the content with one copy of the phrase (no copied-from phrase); the caller keeps it.
    void CopyOne(const PhraseInstance& phrase);

    // The positions become relative to the earliest entry, which is then at 0; the span of the entries from
    // the earliest start to the latest end (a ghost's end by its source's length) is returned. 0 when empty.
    int32_t MakePositionsRelative();
    // The paste copies in entry order, each at its entry's position. A copy of a linked entry gets its own
    // generators and is linked to the copy of the entry it links to when that comes earlier; otherwise it
    // stays unlinked with a definition of its own.
    std::vector<std::unique_ptr<PhraseInstance>> MakePasteCopies() const;

    // The shared file of a data folder: "<data folder>/Settings/clipboardphr".
    static std::string FilePath(const std::string& dataFolder);
    // Whether the file exists with a size of 1 byte up to below kMaxFileSize.
    static bool FilePresent(const std::string& path);
    // Writes every entry's phrase chunk, in order, through a temporary file renamed over the old one (the
    // folder is made when missing). Whether it was written.
    bool WriteFile(const std::string& path) const;
    // When the file is present: the content becomes the phrases read from it, up to the first chunk that does
    // not read; links resolve among the entries read. False, content unchanged, when the file is not present
    // or cannot be read.
    bool ReadFile(const std::string& path);
    // The same from bytes (the file's content).
    void ReadBytes(const uint8_t* data, int64_t size);

private:
    std::vector<entry> fEntries;
};
