#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PBuffer;
class PhraseController;
class PhraseDef;
class PhraseInstance;
class Track;

// A track's idea settings (what the Idea Tool generates the track from) as the "trki" chunk: the block the
// track chunk embeds, the whole content of a ".vqIDEA" file and of the idea clipboard.

// The list entries a change of the settings took out of the track. A panel may still show them until it is
// rebuilt, so whoever changes the settings under a panel keeps them until then.
struct DroppedIdeaEntries
{
    std::vector<std::unique_ptr<PhraseInstance>> phrases;
    std::vector<std::unique_ptr<PhraseDef>> rhythms;
    std::vector<std::unique_ptr<PhraseController>> variations;

    DroppedIdeaEntries();
    DroppedIdeaEntries(DroppedIdeaEntries&&) noexcept;
    DroppedIdeaEntries& operator=(DroppedIdeaEntries&&) noexcept;
    ~DroppedIdeaEntries();
};

// Appends the chunk, starting at the next multiple of 4 of out and padded to one.
void FlattenIdeaSettings(const Track& track, PBuffer& out);

// Reads a chunk at in's cursor. The whole chunk is read aside first: a wrong tag or version, a count beyond
// the bytes left or a record that fails gives -1 and leaves the track exactly as it was. Values past the end
// of the data read as 0. skipped is given for an idea file or the clipboard: a variation the library lacks is
// then left out and named there, and records cut short by the end of the data are refused (without it, as in
// a composition, such a variation is kept as data). With dropped, the entries the track loses move there
// instead of being deleted. 0 or -1.
int32_t UnflattenIdeaSettings(Track& track, PBuffer& in, std::vector<std::string>* skipped,
                              DroppedIdeaEntries* dropped);

// The settings of a new track; the custom phrase order keeps its text. The lists' entries move to dropped
// (may be null: deleted).
void ClearIdeaSettings(Track& track, DroppedIdeaEntries* dropped);
