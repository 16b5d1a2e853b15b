#include "model/song/Track.h"

#include "framework/PBuffer.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/LegacyCurveChunk.h"
#include "model/phrase/Chunk.h"
#include "model/song/Song.h"
#include "model/song/TrackIdeaSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The smallest stored chunk of any kind the track holds: a tag and a one-byte version. A count read from the
// data that could not fit in what is left is refused before anything is allocated for it.
constexpr int32_t kMinNestedChunk = 5;
// The instrument names are kept to this many bytes, as the fixed buffers of older readers did.
constexpr int32_t kMaxInstrumentText = 127;

// Bits of the track flag word.
constexpr uint32_t kFlagMuted = 1u << 0;
constexpr uint32_t kFlagSolo = 1u << 1;
constexpr uint32_t kFlagEnvelopesExpanded = 1u << 3;
constexpr uint32_t kTrackFlagSelected = 1u << 4;
constexpr uint32_t kFlagInComposite = 1u << 5;
constexpr uint32_t kFlagHidden = 1u << 8;
constexpr uint32_t kFlagHideChordNotes = 1u << 10;
constexpr uint32_t kFlagHideAllNotes = 1u << 11;
constexpr int kShiftNoteShading = 12;
constexpr int kShiftPhraseBackground = 14;
constexpr int kShiftPhraseLabels = 16;
constexpr uint32_t kFlagNoteLabelsOriginal = 1u << 18;
constexpr uint32_t kFlagHidePhraseEnvelope = 1u << 19;
constexpr uint32_t kFlagKeyboardNoteNames = 1u << 20;
constexpr uint32_t kFlagFolderOpen = 1u << 21;
constexpr uint32_t kFlagHideKeyboard = 1u << 22;
constexpr uint32_t kFlagNoteLabelsRendered = 1u << 23;
constexpr uint32_t kFlagGhostApplyVariations = 1u << 24;

// Extension bits after the envelope.
constexpr uint16_t kExtEditorView = 1u << 0;
constexpr uint16_t kExtCurves = 1u << 1;
constexpr uint16_t kExtGhostSource = 1u << 2;
constexpr uint16_t kExtLaneHeights = 1u << 3;
constexpr uint16_t kExtColour = 1u << 4;
constexpr uint16_t kExtGuitar = 1u << 5;
constexpr uint16_t kExtRoutes = 1u << 6;
constexpr uint16_t kExtPlayFromKeys = 1u << 7;
constexpr uint16_t kExtAlwaysWritten =
    kExtEditorView | kExtLaneHeights | kExtColour | kExtGuitar | kExtRoutes | kExtPlayFromKeys;

bool HasInstrumentSection(int32_t type)
{
    return type != Track::kTypeAudio && type != Track::kTypeFolder;
}

uint32_t Inverted(uint8_t value, uint32_t bit)
{
    return value != 0 ? 0 : bit;
}

uint32_t TwoBitField(int32_t value, int shift)
{
    return (static_cast<uint32_t>(3 ^ value) & 3u) << shift;
}

int32_t ReadTwoBitField(uint32_t word, int shift, int32_t largest, int32_t fallback)
{
    const int32_t value = 3 ^ static_cast<int32_t>((word >> shift) & 3u);
    return value > largest ? fallback : value;
}

uint32_t FlagWord(const Track& t)
{
    uint32_t word = 0;
    if (t.muted) word |= kFlagMuted;
    if (t.solo) word |= kFlagSolo;
    if (t.envelopesExpanded) word |= kFlagEnvelopesExpanded;
    if (t.selected) word |= kTrackFlagSelected;
    if (t.inComposite) word |= kFlagInComposite;
    if (t.hidden) word |= kFlagHidden;
    word |= Inverted(t.showChordNotes, kFlagHideChordNotes);
    word |= Inverted(t.showAllNotes, kFlagHideAllNotes);
    word |= TwoBitField(t.noteShading, kShiftNoteShading);
    word |= TwoBitField(t.phraseBackground, kShiftPhraseBackground);
    word |= TwoBitField(t.phraseLabels, kShiftPhraseLabels);
    if (t.noteLabels & 1) word |= kFlagNoteLabelsOriginal;
    word |= Inverted(t.showPhraseEnvelope, kFlagHidePhraseEnvelope);
    if (t.keyboardNoteNames) word |= kFlagKeyboardNoteNames;
    if (t.folderOpen) word |= kFlagFolderOpen;
    word |= Inverted(t.showKeyboard, kFlagHideKeyboard);
    if (t.noteLabels & 2) word |= kFlagNoteLabelsRendered;
    if (t.ghostApplyVariations) word |= kFlagGhostApplyVariations;
    return word;
}

void ApplyFlagWord(Track& t, uint32_t word)
{
    t.muted = (word & kFlagMuted) ? 1 : 0;
    t.solo = (word & kFlagSolo) ? 1 : 0;
    t.envelopesExpanded = (word & kFlagEnvelopesExpanded) ? 1 : 0;
    t.selected = (word & kTrackFlagSelected) ? 1 : 0;
    t.inComposite = (word & kFlagInComposite) ? 1 : 0;
    t.hidden = (word & kFlagHidden) ? 1 : 0;
    t.showChordNotes = (word & kFlagHideChordNotes) ? 0 : 1;
    t.showAllNotes = (word & kFlagHideAllNotes) ? 0 : 1;
    // A shading of 3 cannot be told from an older file's 0 field, which stands for the default 2.
    t.noteShading = ReadTwoBitField(word, kShiftNoteShading, 2, 2);
    t.phraseBackground = ReadTwoBitField(word, kShiftPhraseBackground, 2, 1);
    t.phraseLabels = ReadTwoBitField(word, kShiftPhraseLabels, 2, 1);
    t.noteLabels = (word & kFlagNoteLabelsOriginal) ? 1 : 0;
    if (word & kFlagNoteLabelsRendered) t.noteLabels |= 2;
    t.showPhraseEnvelope = (word & kFlagHidePhraseEnvelope) ? 0 : 1;
    if (word & kFlagKeyboardNoteNames) t.keyboardNoteNames = 1;
    t.folderOpen = (word & kFlagFolderOpen) ? 1 : 0;
    t.showKeyboard = (word & kFlagHideKeyboard) ? 0 : 1;
    t.ghostApplyVariations = (word & kFlagGhostApplyVariations) ? 1 : 0;
}

// A stored count of nested chunks: 0 when the data end before it; -1 when it is negative or more than the
// remaining bytes could hold.
int32_t ReadChunkCount(PBuffer& in)
{
    const int32_t count = chunk::ReadInt32(&in);
    if (count < 0 || count > in.Remaining() / kMinNestedChunk) return -1;
    return count;
}

void ReadLimitedText(PBuffer& in, PString& out, int32_t limit)
{
    chunk::ReadString(&in, out);
    if (out.Length() > limit) out.SetTo(out.String(), limit);
}

// The legacy packed colour of older files, ARGB, in OKLCh: sRGB decoded, through OKLab.
LCHColor ColourFromARGB(uint32_t argb)
{
    auto linear = [](uint32_t byte) -> double
    {
        const double x = byte / 255.0;
        if (x <= 0.0) return 0.0;
        if (x >= 1.0) return 1.0;
        if (x < 0.04045) return byte / (255.0 * 12.92);
        return std::pow((x + 0.055) / 1.055, 2.4);
    };
    const double r = linear((argb >> 16) & 0xFF);
    const double g = linear((argb >> 8) & 0xFF);
    const double b = linear(argb & 0xFF);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double lightness = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double labA = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double labB = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    double hue = std::atan2(labB, labA) * 57.295776;
    if (hue < 0.0) hue += 360.0;

    LCHColor colour;
    colour.hue = static_cast<float>(hue);
    colour.chroma = static_cast<float>(std::sqrt(labA * labA + labB * labB));
    colour.lightness = static_cast<float>(lightness);
    colour.alpha = static_cast<float>(((argb >> 24) & 0xFF) / 255.0);
    return colour;
}

// Reads a stored processor over a fresh copy of the variation it names. A name that no variation has any
// more is kept as data (written back as it was read) so that one unknown variation does not make a whole
// composition unreadable. Null when the chunk itself is refused.
std::unique_ptr<PhraseController> ReadProcessor(PBuffer& in)
{
    int32_t result = 0;
    std::unique_ptr<PhraseController> controller =
        controller_templates::Read(TemplateKind::Variation, &in, &result);
    if (result != 0) return nullptr;
    return controller;
}

// The hosted instance a track plays on, as its chunk names it: the id with its low byte cleared, or -1 for
// none. The instance itself (module, state, effects) travels in the composition's record of instances,
// which brings it back under this id or tells the song the id it has now.
int32_t StoredInstance(const Instrument& instrument)
{
    const bool hosted = instrument.kind == InstrumentKind::kVSTInstrument ||
                        instrument.kind == InstrumentKind::kVST3Instrument;
    if (!hosted || instrument.pluginInstance == 0 ||
        InstrumentManager::Get()->FindLoadedPlugin(instrument.pluginInstance) == nullptr)
        return -1;
    return static_cast<int32_t>(instrument.pluginInstance & ~instrument_id{0xFF});
}

void WriteInstrumentSection(const Track& t, PBuffer& out)
{
    PString fileName;
    if (InstrumentDB* db = GetInstrumentDB();
        db != nullptr && t.instrument.record != nullptr && db->HoldsRecord(t.instrument.record))
        GetRecordFileName(*db, &fileName, t.instrument.record);
    out.AppendString(fileName);
    out.AppendString(t.instrument.name);
    out.AddInt32(t.instrument.kind);
    out.AddInt32(StoredInstance(t.instrument));
    out.AddInt32(t.articulationSet);
    out.AddInt32(t.articulationGroup);
    out.AddInt32(t.defaultArticulation);
    out.AddInt32(t.defaultArticulationValue);
    out.AddUInt16(static_cast<uint16_t>(t.pitchBendRange));
    out.AddUInt16(0);
    out.AddInt32(t.program);
}

// The "trki" block starts on a multiple of 4 within the buffer. The gap and the end padding are written
// as zeros so that equal tracks give equal bytes.
void PadToFour(PBuffer& out)
{
    while (out.Length() % 4 != 0)
        out.AddUInt8(0);
}

void WriteGenerationSettings(const Track& t, PBuffer& out)
{
    PadToFour(out);
    const int32_t start = out.Length();
    out.AddInt32(8);
    out.AddUInt32(Track::kGenerationChunkTag);
    out.AddInt32(Track::kGenerationChunkVersion);
    out.AddInt32(t.ideaEnabled);
    out.AddInt32(0);
    out.AddInt32(t.ideaPhraseCount);
    out.AddInt32(t.ideaArrangement);
    out.AddInt32(t.ideaRhythmCount);
    out.AddInt32(t.ideaVariationCount);
    out.AddFloat(t.ideaVariationsPerPhrase);
    out.AddInt32(t.ideaMagnet);
    out.AppendString(t.ideaCustomOrder);
    out.AddInt32(0);
    out.AddInt32(t.ideaLock);
    for (int i = 0; i < 3; ++i)
        out.AddInt32(0);
    out.AddInt32(t.algo);
    out.AppendString(t.rulename);
    for (int32_t value :
         {t.chrdpos, t.allow23and6, t.allowdom7, t.allow6th7th, t.expectedness, t.startwith, t.endwith})
        out.AddInt32(value);
    for (int32_t value : {t.ideaBindVariations, t.ideaRhythmUse, t.ideaVariationsInOrder,
                          t.ideaRandomVariations, t.ideaRandomPhrases, t.ideaRemoveUsed})
        out.AddInt32(value);
    out.AddString("");
    out.AddInt32(t.ideaPhrases.CountItems());
    out.AddInt32(t.ideaRhythms.CountItems());
    out.AddInt32(t.ideaVariations.CountItems());
    for (const PhraseInstance* p : t.ideaPhrases)
        p->Flatten(&out);
    for (const PhraseDef* def : t.ideaRhythms)
        def->Flatten(&out);
    for (const PhraseController* variation : t.ideaVariations)
        variation->Flatten(&out);
    PadToFour(out);

    const int32_t size = out.Length() - start;
    uint8_t* at = out.MutableData() + start;
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
}

// Moves the cursor to the next multiple of 4; false when that lies past the data.
bool SkipToFour(PBuffer& in)
{
    const int32_t aligned = (in.Length() + 3) & ~3;
    if (aligned > in.Capacity()) return false;
    in.SetLength(aligned);
    return true;
}

// What a "trki" chunk holds, read aside: the track takes it only once the whole chunk has read, so a chunk
// that fails half-way leaves the track as it was.
struct IdeaSettings
{
    int32_t enabled = 0;
    int32_t phraseCount = 0;
    int32_t arrangement = 0;
    int32_t rhythmCount = 0;
    int32_t variationCount = 0;
    float variationsPerPhrase = 0.0f;
    int32_t magnet = 0;
    PString customOrder;
    int32_t lock = 0;
    int32_t algo = 0;
    PString rulename;
    std::array<int32_t, 7> harmony{};
    std::array<int32_t, 6> options{};
    std::vector<std::unique_ptr<PhraseInstance>> phrases;
    std::vector<std::unique_ptr<PhraseDef>> rhythms;
    std::vector<std::unique_ptr<PhraseController>> variations;
};

std::array<int32_t*, 7> HarmonyFields(Track& t)
{
    return {&t.chrdpos,      &t.allow23and6, &t.allowdom7, &t.allow6th7th,
            &t.expectedness, &t.startwith,   &t.endwith};
}

std::array<int32_t*, 6> OptionFields(Track& t)
{
    return {&t.ideaBindVariations,   &t.ideaRhythmUse,     &t.ideaVariationsInOrder,
            &t.ideaRandomVariations, &t.ideaRandomPhrases, &t.ideaRemoveUsed};
}

// Reads the chunk into s; phrases are made for t but not given to it. With skipped, a variation the library
// lacks is left out and its name added there; without, it is kept as data (a composition writes it back).
int32_t ReadIdeaSettings(Track& t, PBuffer& in, IdeaSettings& s, std::vector<std::string>* skipped)
{
    if (!SkipToFour(in) || in.Remaining() < 4) return -1;
    chunk::ReadInt32(&in); // the size: the padding below finds the end as well
    if (chunk::ReadUInt32(&in) != Track::kGenerationChunkTag) return -1;
    if (chunk::ReadInt32(&in) != Track::kGenerationChunkVersion) return -1;

    s.enabled = chunk::ReadInt32(&in);
    chunk::ReadInt32(&in);
    s.phraseCount = chunk::ReadInt32(&in);
    s.arrangement = chunk::ReadInt32(&in);
    s.rhythmCount = chunk::ReadInt32(&in);
    s.variationCount = chunk::ReadInt32(&in);
    s.variationsPerPhrase = chunk::ReadFloat(&in);
    s.magnet = chunk::ReadInt32(&in);
    chunk::ReadString(&in, s.customOrder);
    chunk::ReadInt32(&in);
    s.lock = chunk::ReadInt32(&in);
    for (int i = 0; i < 3; ++i)
        chunk::ReadInt32(&in);
    s.algo = chunk::ReadInt32(&in);
    chunk::ReadString(&in, s.rulename);
    for (int32_t& value : s.harmony)
        value = chunk::ReadInt32(&in);
    for (int32_t& value : s.options)
        value = chunk::ReadInt32(&in);
    PString unused;
    chunk::ReadString(&in, unused);

    const int32_t phraseCount = ReadChunkCount(in);
    const int32_t rhythmCount = phraseCount < 0 ? -1 : ReadChunkCount(in);
    const int32_t variationCount = rhythmCount < 0 ? -1 : ReadChunkCount(in);
    if (phraseCount < 0 || rhythmCount < 0 || variationCount < 0) return -1;
    // Together the records cannot take more than the bytes left.
    if (int64_t{phraseCount} + rhythmCount + variationCount > in.Remaining() / kMinNestedChunk) return -1;
    for (int32_t i = 0; i < phraseCount; ++i)
    {
        std::unique_ptr<PhraseInstance> p = PhraseInstance::ReadNew(&in, &t);
        if (p == nullptr) return -1;
        s.phrases.push_back(std::move(p));
    }
    for (int32_t i = 0; i < rhythmCount; ++i)
    {
        auto def = std::make_unique<PhraseDef>();
        if (def->Unflatten(&in) != 0) return -1;
        s.rhythms.push_back(std::move(def));
    }
    for (int32_t i = 0; i < variationCount; ++i)
    {
        std::unique_ptr<PhraseController> variation = ReadProcessor(in);
        if (!variation) return -1;
        if (skipped != nullptr && variation->IsMissing())
        {
            skipped->emplace_back(variation->name.String());
            continue;
        }
        s.variations.push_back(std::move(variation));
    }
    // An idea file or the clipboard holds nothing but this chunk: records it promises but that the bytes
    // cut short are damage, not a composition's tolerated missing tail.
    if (skipped != nullptr && in.RanShort() && phraseCount + rhythmCount + variationCount > 0) return -1;
    if (!in.AtEnd()) SkipToFour(in);
    return 0;
}

void ApplyIdeaSettings(Track& t, IdeaSettings&& s)
{
    t.ideaEnabled = s.enabled;
    t.ideaPhraseCount = s.phraseCount;
    t.ideaArrangement = s.arrangement;
    t.ideaRhythmCount = s.rhythmCount;
    t.ideaVariationCount = s.variationCount;
    t.ideaVariationsPerPhrase = s.variationsPerPhrase;
    t.ideaMagnet = s.magnet;
    t.ideaCustomOrder = s.customOrder;
    t.ideaLock = s.lock;
    t.algo = s.algo;
    t.rulename = s.rulename;
    const auto harmony = HarmonyFields(t);
    for (size_t i = 0; i < harmony.size(); ++i)
        *harmony[i] = s.harmony[i];
    const auto options = OptionFields(t);
    for (size_t i = 0; i < options.size(); ++i)
        *options[i] = s.options[i];
    t.ideaPhrases.MakeEmpty();
    t.ideaRhythms.MakeEmpty();
    t.ideaVariations.MakeEmpty();
    for (auto& p : s.phrases)
        t.ideaPhrases.AddItem(p.release());
    for (auto& def : s.rhythms)
        t.ideaRhythms.AddItem(def.release());
    for (auto& variation : s.variations)
        t.ideaVariations.AddItem(variation.release());
}

int32_t ReadGenerationSettings(Track& t, PBuffer& in)
{
    IdeaSettings settings;
    if (ReadIdeaSettings(t, in, settings, nullptr) != 0) return -1;
    ApplyIdeaSettings(t, std::move(settings));
    return 0;
}

// Looks the stored preset up in the instrument library and makes it the track's; the channel and the
// output device stay the track's own. Without a library, or a library without any preset, the track keeps
// its current instrument.
void SelectStoredInstrument(Track& t, const PString& fileName, const PString& presetName, int32_t instance)
{
    InstrumentDB* db = GetInstrumentDB();
    if (db == nullptr) return;
    Instrument* found = db->FindInstrument(fileName.String(), presetName.String());
    if (found == nullptr) found = db->FindInstrument(fileName.String(), nullptr);
    if (found == nullptr) found = db->FindInstrumentNext(InstrumentDB::kHostSourceFile, 0);
    if (found == nullptr) found = db->FindInstrument(nullptr, nullptr);
    if (found == nullptr) return;
    // The selection goes through SetInstrument so that a sound font is loaded with its feedback; the preset
    // carries the stored instance number only while it is being selected.
    const instrument_id ownInstance = found->pluginInstance;
    found->pluginInstance = static_cast<instrument_id>(instance);
    t.SetInstrument(found);
    found->pluginInstance = ownInstance;
    t.displayName.SetTo("");
}

int32_t ReadInstrumentSection(Track& t, PBuffer& in)
{
    PString fileName;
    PString presetName;
    ReadLimitedText(in, fileName, kMaxInstrumentText);
    ReadLimitedText(in, presetName, kMaxInstrumentText);
    chunk::ReadInt32(&in); // the kind follows from the preset found
    int32_t instance = chunk::ReadInt32(&in);
    if (instance == -1) instance = 0; // written for a track without a hosted instance
    t.articulationSet = chunk::ReadInt32(&in);
    t.articulationGroup = chunk::ReadInt32(&in);
    t.defaultArticulation = chunk::ReadInt32(&in);
    t.defaultArticulationValue = chunk::ReadInt32(&in);
    t.pitchBendRange = static_cast<int16_t>(chunk::ReadUInt16(&in));
    chunk::ReadUInt16(&in);
    t.program = chunk::ReadInt32(&in);

    if (t.type == Track::kTypeRhythm)
    {
        t.instrument.kind = -2; // rhythm tracks play through the tracks their rhythms drive
    }
    else
    {
        const int32_t channel = t.channel;
        SelectStoredInstrument(t, fileName, presetName, instance);
        t.channel = channel;
    }
    // A map that cannot be read leaves the track's own; the settings block after it decides.
    if (t.type == Track::kTypePercussion) t.drumMap.Unflatten(&in);
    return ReadGenerationSettings(t, in);
}

int32_t ReadPhrases(Track& t, PBuffer& in)
{
    t.phrases.MakeEmpty();
    const int32_t count = ReadChunkCount(in);
    if (count < 0) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        std::unique_ptr<PhraseInstance> p = PhraseInstance::ReadNew(&in, &t);
        if (p == nullptr) return -1;
        if (p->id == 0 && t.song != nullptr) p->id = t.song->nextPhraseId++;
        // -1000 marks a phrase that was never meant to be kept.
        if (p->id == -1000) continue;
        t.phrases.AddItem(p.release());
    }
    // Links are stored by id; only phrases of this track can be sources.
    for (PhraseInstance* p : t.phrases)
    {
        if (p->link_id == 0) continue;
        p->source = nullptr;
        for (PhraseInstance* candidate : t.phrases)
        {
            if (candidate->id == p->link_id && candidate != p)
            {
                p->source = candidate;
                p->link_id = 0;
                break;
            }
        }
    }
    return 0;
}

// Whether a whole processor chain tail can be read from the cursor: the remaining processors, then the
// legacy curve count (always 0 in what we write) and the envelope flag with its controller. The cursor is
// left where it was.
bool ChainTailReadsAt(PBuffer& in, int32_t remaining)
{
    const int32_t at = in.Length();
    bool ok = true;
    for (int32_t i = 0; ok && i < remaining; ++i)
        ok = chunk::NextTagIs(&in, chunk::kController) && ReadProcessor(in) != nullptr;
    if (ok)
    {
        int32_t legacy = -1;
        ok = chunk::PeekInt32(&in, &legacy) && legacy == 0;
        in.Skip(4);
        int32_t envelope = -1;
        if (ok) ok = chunk::PeekInt32(&in, &envelope) && (envelope == 0 || envelope == 1);
        in.Skip(4);
        if (ok && envelope == 1)
        {
            PhraseController probe;
            ok = chunk::NextTagIs(&in, chunk::kController) && probe.Unflatten(&in) == 0;
        }
        // Every track we write carries these extension bits, which keeps a run of zero bytes inside the
        // broken processor from passing for the end of the chain.
        if (ok) ok = (chunk::ReadUInt16(&in) & kExtAlwaysWritten) == kExtAlwaysWritten;
    }
    in.SetLength(at);
    in.ClearShortRead();
    return ok;
}

// Stored chunks carry no length, so after a processor that cannot be read the next one is searched for:
// the first place behind the broken one where the rest of the chain reads. False when there is none.
bool SkipBrokenProcessor(PBuffer& in, int32_t brokenAt, int32_t remaining)
{
    const bool ranShort = in.RanShort();
    for (int32_t at = brokenAt + 1; at + 4 <= in.Capacity(); ++at)
    {
        in.SetLength(at);
        if (ChainTailReadsAt(in, remaining))
        {
            if (ranShort) in.NoteShortRead();
            return true;
        }
    }
    in.SetLength(brokenAt);
    return false;
}

int32_t ReadProcessors(Track& t, PBuffer& in)
{
    for (PhraseController* processor : t.processors)
        delete processor;
    t.processors.MakeEmpty();
    t.unreadableProcessors = 0;
    const int32_t count = ReadChunkCount(in);
    if (count < 0) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t at = in.Length();
        std::unique_ptr<PhraseController> processor = ReadProcessor(in);
        if (!processor)
        {
            // One damaged processor must not cost the whole track (and with it the composition).
            in.SetLength(at);
            PString name;
            chunk::PeekNameBehindHeader(&in, name);
            if (!SkipBrokenProcessor(in, at, count - i - 1)) return -1;
            ++t.unreadableProcessors;
            Track::PostAlert(PString::Format("Track '%s': processor %d of %d (\"%s\") could not be read and "
                                             "was left out.",
                                             t.name.String(), i + 1, count, name.String())
                                 .String());
            continue;
        }
        t.processors.AddItem(processor.release());
        t.processorsChanged = 1;
    }
    return 0;
}

int32_t ReadLegacyCurves(Track& t, PBuffer& in)
{
    t.ccCurves.reset();
    const int32_t count = ReadChunkCount(in);
    if (count < 0) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        MIDICCCurve curve(0);
        if (UnflattenLegacyCurve(curve, &in) != 0) return -1;
        if (!t.ccCurves) t.ccCurves = std::make_unique<MIDICCCurveList>();
        *t.ccCurves->AddCurve(curve.Controller(), curve.Channel()) = curve;
    }
    return 0;
}

int32_t ReadEnvelope(Track& t, PBuffer& in)
{
    t.hasPhraseEnvelope = 0;
    if (chunk::ReadInt32(&in) != 1) return 0;
    if (t.phraseEnvelope.Unflatten(&in) != 0) return -1;
    // The segment curve, not a fixed value, is in force, as in a new track.
    if (PhraseParameter* first = t.phraseEnvelope.ParameterAt(0)) first->flags = 0;
    t.hasPhraseEnvelope = 1;
    return 0;
}

int32_t ReadExtensions(Track& t, PBuffer& in, int32_t legacyColour)
{
    const uint16_t bits = chunk::ReadUInt16(&in);

    if (bits & kExtEditorView)
    {
        t.editorZoom = chunk::ReadFloat(&in);
        t.editorScrollRow = chunk::ReadInt32(&in);
        t.editorScrollOffset = chunk::ReadInt32(&in);
    }
    else
    {
        t.editorZoom = -1.0f;
    }
    if (bits & kExtCurves)
    {
        t.ccCurves = std::make_unique<MIDICCCurveList>();
        if (!in.AtEnd() && t.ccCurves->Unflatten(&in) != 0) return -1;
    }
    if (bits & kExtGhostSource) t.ghostOfId = chunk::ReadInt32(&in);
    if (bits & kExtLaneHeights)
    {
        t.altLaneHeight = chunk::ReadInt32(&in);
        t.viewLaneHeight = chunk::ReadInt32(&in);
        t.savedNoteColouring = chunk::ReadInt32(&in);
    }
    if (bits & kExtColour)
    {
        t.colour.hue = chunk::ReadFloat(&in);
        t.colour.chroma = chunk::ReadFloat(&in);
        t.colour.lightness = chunk::ReadFloat(&in);
    }
    else
    {
        t.colour = ColourFromARGB(static_cast<uint32_t>(legacyColour));
    }
    if (bits & kExtGuitar)
    {
        if (!in.AtEnd())
        {
            // Read into a copy: a field no search can use (a damaged or hand-made file) keeps the track's
            // value, as the program-wide setup does, instead of reaching the tablature conversion.
            guitar_setup read = t.guitarSetup;
            if (UnflattenGuitarSetup(read, &in) != 0) return -1;
            t.guitarSetup = SanitiseGuitarSetup(read, t.guitarSetup);
        }
        const uint8_t tab = chunk::ReadUInt8(&in);
        t.tabConverted = (tab & 1) ? 1 : 0;
        t.tabEditable = (tab & 2) ? 1 : 0;
    }
    if (bits & kExtRoutes)
    {
        const int32_t count = ReadChunkCount(in);
        if (count < 0) return -1;
        for (int32_t i = 0; i < count; ++i)
        {
            ForwardingRule rule;
            if (rule.Unflatten(&in) != 0) return -1;
            t.routes.Add(rule);
        }
    }
    if (bits & kExtPlayFromKeys)
    {
        t.masterTrack = chunk::ReadUInt8(&in);
        chunk::ReadUInt8(&in);
        t.timingOffset = chunk::ReadInt8(&in);
        t.playbackTempo = chunk::ReadInt8(&in);
        t.velocitySource = chunk::ReadUInt8(&in);
    }
    else
    {
        t.masterTrack = 0;
        t.timingOffset = 0;
        t.playbackTempo = 0;
        t.velocitySource = 0;
    }
    return 0;
}
} // namespace

int32_t Track::Flatten(PBuffer& out) const
{
    // Growing by what the buffer already holds keeps a song of many tracks from copying its body per track.
    out.Reserve(out.Length() + 16384, std::max(16384, out.Length()));
    chunk::WriteHeader(&out, kChunkTag, chunk::VersionWidth::Byte, kChunkVersion);
    out.AddInt32(id);
    out.AddInt32(folderId);
    out.AddInt32(channel);
    out.AddInt32(type);
    out.AddFloat(volume);
    out.AppendString(name);
    out.AddInt32(laneHeight);
    out.AddInt32(0); // legacy packed colour: the colour is stored in extension bit 4
    out.AddInt32(noteColouring);
    out.AddUInt32(FlagWord(*this));
    out.AddInt32(voicingKind);
    out.AddInt32(useMasterVoicing);
    out.AppendString(voicingPreset);
    out.AddString(midiOutputDevice != -1 ? midiOutputDeviceName.String() : "");

    if (HasInstrumentSection(type))
    {
        WriteInstrumentSection(*this, out);
        if (type == kTypePercussion) drumMap.Flatten(&out);
        WriteGenerationSettings(*this, out);
    }

    // A ghost takes its phrases from its source.
    if (ghostOf != nullptr)
    {
        out.AddInt32(0);
    }
    else if (phrasesHeldAside)
    {
        // A drop's options are still open: the track is written as it was before the drop.
        out.AddInt32(static_cast<int32_t>(heldAsidePhrases.size()));
        for (const PhraseInstance* p : heldAsidePhrases)
            p->Flatten(&out);
    }
    else
    {
        // A phrase a drag only shows is not written.
        const bool previewed =
            previewPhrase != nullptr && phrases.HasItem(const_cast<PhraseInstance*>(previewPhrase));
        out.AddInt32(phrases.CountItems() - (previewed ? 1 : 0));
        for (const PhraseInstance* p : phrases)
            if (p != previewPhrase) p->Flatten(&out);
    }

    out.AddInt32(processors.CountItems());
    for (const PhraseController* processor : processors)
        processor->Flatten(&out);
    out.AddInt32(0); // legacy curves: the curves go in extension bit 1
    out.AddInt32(hasPhraseEnvelope ? 1 : 0);
    if (hasPhraseEnvelope) phraseEnvelope.Flatten(&out);

    uint16_t bits = kExtAlwaysWritten;
    if (ccCurves) bits |= kExtCurves;
    if (ghostOf != nullptr) bits |= kExtGhostSource;
    out.AddUInt16(bits);

    out.AddFloat(editorZoom);
    out.AddInt32(editorScrollRow);
    out.AddInt32(editorScrollOffset);
    if (ccCurves) ccCurves->Flatten(&out);
    if (ghostOf != nullptr) out.AddInt32(ghostOf->id);
    out.AddInt32(altLaneHeight);
    out.AddInt32(viewLaneHeight);
    out.AddInt32(savedNoteColouring);
    out.AddFloat(colour.hue);
    out.AddFloat(colour.chroma);
    out.AddFloat(colour.lightness);
    FlattenGuitarSetup(guitarSetup, &out);
    out.AddUInt8(static_cast<uint8_t>((tabConverted ? 1 : 0) | (tabEditable ? 2 : 0)));
    out.AddInt32(routes.CountItems());
    for (int i = 0; i < routes.CountItems(); ++i)
        routes.ItemAt(i)->Flatten(&out);
    out.AddUInt8(masterTrack);
    out.AddUInt8(0);
    out.AddInt8(timingOffset);
    out.AddInt8(playbackTempo);
    out.AddUInt8(velocitySource);
    return 0;
}

int32_t Track::Unflatten(PBuffer& in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(&in, kChunkTag, chunk::VersionWidth::Byte, &version)) return -1;
    if (version != kChunkVersion) return -1;

    id = chunk::ReadInt32(&in);
    folderId = chunk::ReadInt32(&in);
    channel = chunk::ReadInt32(&in);
    type = chunk::ReadInt32(&in);
    volume = chunk::ReadFloat(&in);
    if (volume == 0.0f || std::isnan(volume)) volume = 1.0f;
    chunk::ReadString(&in, name);
    displayName.SetTo("");
    laneHeight = chunk::ReadInt32(&in);
    if (laneHeight < 8 || laneHeight > 4095) laneHeight = 64;
    const int32_t legacyColour = chunk::ReadInt32(&in);
    noteColouring = chunk::ReadInt32(&in);
    ApplyFlagWord(*this, chunk::ReadUInt32(&in));
    voicingKind = chunk::ReadInt32(&in);
    useMasterVoicing = chunk::ReadInt32(&in);
    chunk::ReadString(&in, voicingPreset);
    chunk::ReadString(&in, midiOutputDeviceName);
    midiOutputDevice = 0;

    if (HasInstrumentSection(type) && ReadInstrumentSection(*this, in) != 0) return -1;
    if (ReadPhrases(*this, in) != 0) return -1;
    if (ReadProcessors(*this, in) != 0) return -1;
    if (ReadLegacyCurves(*this, in) != 0) return -1;
    if (ReadEnvelope(*this, in) != 0) return -1;
    if (ReadExtensions(*this, in, legacyColour) != 0) return -1;

    phrasesChanged = 1;
    ValidatePhrases();
    ClearStatus();
    MarkAllDirty(true);
    if (selected) Song::RouteLiveInput(this);
    return 0;
}

int32_t Track::UnflattenTemplate(PBuffer& in)
{
    // A damaged track still yields what was read; the template library decides what to do with it.
    templateTrackDamaged = Unflatten(in) != 0;
    instrument_id instance = 0;
    InstrumentManager::Get()->UnflattenContext(&instance, &in);
    id = 0;
    if (instance != 0) instrument.pluginInstance = instance;
    return 0;
}

DroppedIdeaEntries::DroppedIdeaEntries() = default;
DroppedIdeaEntries::DroppedIdeaEntries(DroppedIdeaEntries&&) noexcept = default;
DroppedIdeaEntries& DroppedIdeaEntries::operator=(DroppedIdeaEntries&&) noexcept = default;
DroppedIdeaEntries::~DroppedIdeaEntries() = default;

namespace
{
template <typename T> void TakeEntries(TObjectList<T*>& list, std::vector<std::unique_ptr<T>>* into)
{
    if (into == nullptr)
    {
        list.MakeEmpty();
        return;
    }
    while (list.CountItems() > 0)
        into->emplace_back(list.RemoveAt(0));
}

void DropIdeaEntries(Track& t, DroppedIdeaEntries* dropped)
{
    TakeEntries(t.ideaPhrases, dropped != nullptr ? &dropped->phrases : nullptr);
    TakeEntries(t.ideaRhythms, dropped != nullptr ? &dropped->rhythms : nullptr);
    TakeEntries(t.ideaVariations, dropped != nullptr ? &dropped->variations : nullptr);
}
} // namespace

void FlattenIdeaSettings(const Track& track, PBuffer& out)
{
    WriteGenerationSettings(track, out);
}

int32_t UnflattenIdeaSettings(Track& track, PBuffer& in, std::vector<std::string>* skipped,
                              DroppedIdeaEntries* dropped)
{
    IdeaSettings settings;
    std::vector<std::string> names;
    if (ReadIdeaSettings(track, in, settings, skipped != nullptr ? &names : nullptr) != 0) return -1;
    DropIdeaEntries(track, dropped);
    ApplyIdeaSettings(track, std::move(settings));
    if (skipped != nullptr) skipped->insert(skipped->end(), names.begin(), names.end());
    return 0;
}

void ClearIdeaSettings(Track& track, DroppedIdeaEntries* dropped)
{
    DropIdeaEntries(track, dropped);
    track.ideaEnabled = 1;
    track.ideaPhraseCount = 2;
    track.ideaArrangement = 0;
    track.ideaRhythmCount = 1;
    track.ideaVariationCount = 1;
    track.ideaVariationsPerPhrase = 0.5f;
    track.ideaMagnet = 0;
    track.ideaLock = 0;
    track.ideaBindVariations = 1;
    track.ideaRhythmUse = 0;
    track.ideaVariationsInOrder = 1;
    track.ideaRandomVariations = 0;
    track.ideaRandomPhrases = 1;
    track.ideaRemoveUsed = 0;
    track.algo = 0;
    track.rulename.SetTo("");
    track.chrdpos = 0;
    track.allow23and6 = 3;
    track.allowdom7 = 0;
    track.allow6th7th = 3;
    track.expectedness = 0;
    track.startwith = 1;
    track.endwith = 128;
}
