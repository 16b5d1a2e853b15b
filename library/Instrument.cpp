#include "library/Instrument.h"

#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "library/SoundFontRoster.h"

#include <iterator>

namespace
{

struct PreviewSlot
{
    int64_t target;
    int32_t channel;
};

// The fixed players of the editor take the top synthesiser channels, counted down from the last.
constexpr PreviewSlot kPreviewSlots[] = {
    {-61439, 63}, {-61438, 62}, {-61437, 61}, {-61436, 60}, {-61435, 59}, {-61434, 58}, {-61433, 57},
};

// Storage the bindings of preview players point at: one value per slot, never written.
constexpr int32_t kPreviewChannelValues[] = {63, 62, 61, 60, 59, 58, 57};

// The highest channel value for which a program is selected; 255 and above mean "no channel".
constexpr int32_t kNoChannel = 255;

bool IsPluginKind(int32_t kind)
{
    return kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument;
}

// A composition's track (the target is its song's key), not a fixed player of the editor nor a preset with
// no owner.
bool IsTrackTarget(int64_t target)
{
    return target != instrument_target::kNone &&
           (target < instrument_target::kFirstPlayer || target > instrument_target::kLastPlayer);
}

} // namespace

Instrument::~Instrument()
{
    ReleaseFont();
}

Instrument::Instrument(const Instrument& other)
{
    CopyFields(other);
    fontId = SharedFontReference(other);
    fChannelBinding = other.fChannelBinding;
    fPortBinding = other.fPortBinding;
}

Instrument& Instrument::operator=(const Instrument& other)
{
    if (&other == this) return *this;
    // Acquire before release: assigning a preset of the same font must not unload it in between.
    const int32_t font = SharedFontReference(other);
    ReleaseFont();
    CopyFields(other);
    fontId = font;
    fChannelBinding = other.fChannelBinding;
    fPortBinding = other.fPortBinding;
    return *this;
}

int32_t Instrument::SharedFontReference(const Instrument& other)
{
    if (other.kind != InstrumentKind::kSoundFont || other.fontId < 0) return -1;
    SoundFontRoster* roster = GetSoundFontRoster();
    return roster != nullptr && roster->AddReference(other.fontId) ? other.fontId : -1;
}

void Instrument::CopyFields(const Instrument& other)
{
    pluginInstance = other.pluginInstance;
    name = other.name;
    record = other.record;
    function = other.function;
    program = other.program;
    bankMSB = other.bankMSB;
    bankLSB = other.bankLSB;
    kind = other.kind;
    file = other.file;
    fileName = other.fileName;
    stateFile = other.stateFile;
    stateChannel = other.stateChannel;
    bankGiven = other.bankGiven;
    fontId = -1;
}

void Instrument::ReleaseFont()
{
    if (kind == InstrumentKind::kSoundFont && fontId >= 0)
        if (SoundFontRoster* roster = GetSoundFontRoster()) roster->Unload(fontId);
    fontId = -1;
}

int32_t Instrument::PreviewChannel(int64_t target)
{
    for (const PreviewSlot& slot : kPreviewSlots)
        if (slot.target == target) return slot.channel;
    return -1;
}

void Instrument::CopyFrom(const Instrument* other, int64_t target, PString* error)
{
    if (other == nullptr)
    {
        name.SetTo("");
        fileName.SetTo("");
        return;
    }
    if (other == this) return;

    SoundFontRoster* roster = GetSoundFontRoster();
    const bool soundFont = other->kind == InstrumentKind::kSoundFont;
    // Acquire before release: copying over a preset of the same font must not unload it in between.
    int32_t newFont = -1;
    if (soundFont && roster != nullptr) newFont = roster->Load(other->file.String());
    ReleaseFont();

    // Another preset of the plug-in the target already plays goes on the instance the target has (presets of
    // the database have none of their own); a track that played none gets an instance of its own.
    const instrument_id previousInstance = IsPluginKind(kind) ? pluginInstance : 0;
    const bool samePlugin = kind == other->kind && file == other->file;
    CopyFields(*other);
    // A track holds one use of the instance it plays: one taken over from another player counts once more.
    if (IsTrackTarget(target) && IsPluginKind(kind) && pluginInstance != 0 &&
        pluginInstance != previousInstance)
        InstrumentManager::Get()->AddInstanceUse(pluginInstance);
    if (IsPluginKind(kind) && pluginInstance == 0 && samePlugin) pluginInstance = previousInstance;
    if (IsPluginKind(kind) && pluginInstance == 0 && IsTrackTarget(target))
    {
        InstrumentManager* manager = InstrumentManager::Get();
        if (manager->LoadsInstances())
        {
            PString failure;
            pluginInstance = manager->LoadInstanceFor(*this, target, 0, &failure);
            if (pluginInstance == 0 && error != nullptr)
                *error = !failure.IsEmpty()
                             ? failure
                             : PString::Format("The plug-in \"%s\" could not be loaded.", file.String());
        }
    }
    // The one it leaves is let go (deleted at its last use). The composition's history keeps the instance's
    // record, so an undo loads it again.
    if (IsTrackTarget(target) && previousInstance != 0 && previousInstance != pluginInstance)
        InstrumentManager::Get()->ReleaseInstanceUse(previousInstance);
    if (IsPluginKind(kind) && !stateFile.IsEmpty())
    {
        std::vector<uint8_t> state;
        InstrumentDB* database = GetInstrumentDB();
        if (pluginInstance != 0 && database != nullptr && database->ReadPresetState(*this, &state))
            InstrumentManager::Get()->ApplyState(pluginInstance, state.data(),
                                                 static_cast<int32_t>(state.size()));
    }

    if (soundFont)
    {
        for (size_t i = 0; i < std::size(kPreviewSlots); ++i)
            if (kPreviewSlots[i].target == target) fChannelBinding = &kPreviewChannelValues[i];
        if (newFont < 0 && roster != nullptr) newFont = roster->Load(file.String());
        fontId = newFont;
        if (fontId >= 0 && roster != nullptr && Channel() < kNoChannel)
            roster->SetChannelProgram(fontId, program, bankMSB, Channel());
    }
    else if (IsPluginKind(other->kind) && target >= instrument_target::kFirstPlayer &&
             target <= instrument_target::kLastPlayer)
    {
        fChannelBinding = &kDefaultChannel;
    }
}

void* Instrument::GetLoadedPlugin() const
{
    if (kind != InstrumentKind::kVSTInstrument) return nullptr;
    return InstrumentManager::Get()->InstanceOf(pluginInstance);
}
