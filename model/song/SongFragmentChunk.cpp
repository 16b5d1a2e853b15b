#include "model/song/SongFragment.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"
#include "model/song/Song.h"

namespace
{
constexpr uint8_t kVersion = 1;
constexpr uint32_t kFlagMergeCandidate = 1u << 0;
constexpr uint32_t kFlagRuleSetOverride = 1u << 1;
constexpr uint32_t kFlagSelected = 1u << 2;
constexpr uint16_t kExtensionSecondary = 1u << 0;
// The smallest nested "frag" that reads: its tag and version byte, the rest cut off.
constexpr int32_t kMinChunkSize = 5;

// The stored signature: numerator, denominator, 0 and the form marker 1.
void WriteSignature(PBuffer* out, TimeSignature signature)
{
    out->AddUInt8(static_cast<uint8_t>(signature.numerator));
    out->AddUInt8(signature.denominator);
    out->AddUInt8(0);
    out->AddUInt8(1);
}

// Reads the fields of a chunk in order. Once a field does not fit in the data, it and every later field read
// as zero: a chunk cut short yields defaults, never bytes of a shorter field taken from the cut.
class FragmentFieldReader
{
public:
    explicit FragmentFieldReader(PBuffer* in) : fIn(in) {}

    bool Ended() const { return fEnded; }
    uint8_t UInt8() { return Fits(1) ? chunk::ReadUInt8(fIn) : 0; }
    uint16_t UInt16() { return Fits(2) ? chunk::ReadUInt16(fIn) : 0; }
    int32_t Int32() { return Fits(4) ? chunk::ReadInt32(fIn) : 0; }
    uint32_t UInt32() { return Fits(4) ? chunk::ReadUInt32(fIn) : 0; }
    float Float() { return Fits(4) ? chunk::ReadFloat(fIn) : 0.0f; }
    void String(PString& out)
    {
        if (Fits(1))
            chunk::ReadString(fIn, out);
        else
            out = PString();
    }
    // 0/0 (inherit) unless the form marker is 1.
    TimeSignature Signature()
    {
        if (!Fits(4)) return TimeSignature();
        const auto numerator = static_cast<int8_t>(chunk::ReadUInt8(fIn));
        const uint8_t denominator = chunk::ReadUInt8(fIn);
        chunk::ReadUInt8(fIn);
        const uint8_t form = chunk::ReadUInt8(fIn);
        return form == 1 ? TimeSignature(numerator, denominator) : TimeSignature();
    }

private:
    bool Fits(int32_t width)
    {
        if (!fEnded && fIn->Remaining() < width) fEnded = true;
        return !fEnded;
    }

    PBuffer* fIn;
    bool fEnded = false;
};
} // namespace

int SongFragment::Flatten(PBuffer* out)
{
    chunk::WriteHeader(out, kTag, chunk::VersionWidth::Byte, kVersion);
    out->AddString(GetName().String());
    out->AddString(parent != nullptr ? parent->GetName().String() : "");
    out->AddFloat(tempo);
    WriteSignature(out, signature);
    out->AddInt32(length);
    out->AddInt32(chordNaming);
    out->AddInt32(voiceLeadingMode);
    out->AddUInt32(colour);
    uint32_t flags = 0;
    if (mergeCandidate) flags |= kFlagMergeCandidate;
    if (ruleSetOverride) flags |= kFlagRuleSetOverride;
    if (selected) flags |= kFlagSelected;
    out->AddUInt32(flags);
    out->AddString(ruleSetName.String());

    const bool withScale = !scale.name.IsEmpty();
    out->AddUInt8(withScale ? 1 : 0);
    if (withScale) scale.Flatten(out);
    const bool withChord = !chord.name.IsEmpty();
    out->AddUInt8(withChord ? 1 : 0);
    if (withChord) chord.Flatten(out);

    out->AddInt32(CountChildren());
    if (children)
        for (SongFragment* child : *children)
            child->Flatten(out);

    out->AddUInt16(kExtensionSecondary);
    out->AddFloat(secondaryTempo);
    WriteSignature(out, secondarySignature);
    const bool withSecondaryScale = !secondaryScale.name.IsEmpty();
    out->AddUInt8(withSecondaryScale ? 1 : 0);
    if (withSecondaryScale) secondaryScale.Flatten(out);
    out->AddInt32(secondaryChildren ? secondaryChildren->CountItems() : 0);
    if (secondaryChildren)
        for (SongFragment* slot : *secondaryChildren)
            slot->Flatten(out);
    return 0;
}

int SongFragment::Unflatten(PBuffer* in)
{
    return UnflattenAt(in, 0);
}

int SongFragment::UnflattenAt(PBuffer* in, int depth)
{
    if (in == nullptr || depth > chunk::kMaxNesting) return -1;
    int32_t version = 0;
    if (!chunk::ReadHeader(in, kTag, chunk::VersionWidth::Byte, &version) || version != kVersion) return -1;

    name = PString();
    level = 0;
    parent = nullptr;
    song = nullptr;
    pendingFlag = false;
    scale.name = PString();
    tempo = 0.0f;
    signature = TimeSignature();
    length = 0;
    start = 0;
    chord.name = PString();
    if (children) Retire(*children);
    children.reset();

    FragmentFieldReader read(in);
    read.String(name);
    PString parentName;
    read.String(parentName);
    tempo = read.Float();
    signature = read.Signature();
    length = read.Int32();
    chordNaming = read.Int32();
    voiceLeadingMode = read.Int32();
    colour = read.UInt32();
    const uint32_t flags = read.UInt32();
    mergeCandidate = (flags & kFlagMergeCandidate) != 0;
    ruleSetOverride = (flags & kFlagRuleSetOverride) != 0;
    selected = (flags & kFlagSelected) != 0;
    read.String(ruleSetName);
    if (read.UInt8() != 0 && scale.Unflatten(in) != 0) return -1;
    if (read.UInt8() != 0 && chord.Unflatten(in) != 0) return -1;

    auto readChildren = [&](bool secondary) -> int
    {
        const int32_t count = read.Int32();
        // Each nested chunk takes at least its header: a count the data cannot hold is corrupt, not huge.
        if (count < 0 || count > in->Remaining() / kMinChunkSize) return -1;
        for (int32_t i = 0; i < count; ++i)
        {
            auto child = std::make_unique<SongFragment>();
            if (child->UnflattenAt(in, depth + 1) != 0) return -1;
            // Linked in without the colouring of AddChild: this node's level is not known yet (it reads as 0
            // until its parent links it), so colouring here would paint slots as parts. The stored colours
            // stay; the structure update colours what has none.
            List* list = secondary ? secondaryChildren.get() : children.get();
            if (list == nullptr)
            {
                (secondary ? secondaryChildren : children) = std::make_unique<List>();
                list = secondary ? secondaryChildren.get() : children.get();
            }
            SongFragment* node = child.release();
            node->parent = this;
            list->AddItem(node);
            node->level = level + 1;
            node->song = song;
        }
        return 0;
    };
    if (readChildren(false) != 0) return -1;

    if (read.Ended()) return 0;
    const uint16_t extension = read.UInt16();
    if ((extension & kExtensionSecondary) == 0) return 0;
    secondaryTempo = read.Float();
    secondarySignature = read.Signature();
    if (read.UInt8() != 0 && secondaryScale.Unflatten(in) != 0) return -1;
    if (secondaryChildren) Retire(*secondaryChildren);
    return readChildren(true);
}

void SongFragment::AttachToSong(SongFragment* node, Song* owner, int depth)
{
    if (node == nullptr)
    {
        AttachToSong(this, owner, depth);
        if (owner != nullptr) owner->UpdateChangeMarkers();
        return;
    }
    node->pendingFlag = false;
    node->song = owner;
    node->level = depth;
    if (node->children)
        for (SongFragment* child : *node->children)
            AttachToSong(child, owner, depth + 1);
    if (node->secondaryChildren)
        for (SongFragment* slot : *node->secondaryChildren)
            AttachToSong(slot, owner, depth + 1);
    if (!node->chord.name.IsEmpty()) node->chord.CalculateNotes(node->GetScale(0));
}
