// Any bytes as the stored record of a composition's hosted instances ('IMcx' with its 'IMin' records and
// effect chains) and as a track template's single instance record. No plug-in runs: the list of available
// plug-ins is emptied first, so every instance read stays a silent record that keeps its path, state and
// chain. The file's check (SkipContextRecord) and the reader must agree on what is damaged and on where a
// whole record ends, and what the reader kept is written back and read again to the same bytes.
#include "fuzz/FuzzLibrary.h"

#include "framework/PBuffer.h"
#include "library/InstrumentManager.h"
#include "standalone/hosting/HostedInstruments.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace
{
using Links = std::vector<std::pair<instrument_id, instrument_id>>;

void ReleaseAll(HostedInstruments* instruments, const Links& links)
{
    for (const auto& [stored, now] : links)
        while (instruments->GetReferenceCount(now) > 0)
            instruments->ReleaseInstance(now);
}

bool InPreviewRange(int64_t context)
{
    return context >= HostedInstruments::kPreviewContext &&
           context < HostedInstruments::kPreviewContext + 256;
}

// The records of every context the read instances stand in, in a fixed order; the preview range is one
// record (asking for its first key gives all of it).
PBuffer WriteBack(HostedInstruments* instruments, const std::set<int64_t>& contexts)
{
    PBuffer out;
    bool previews = false;
    for (int64_t context : contexts)
    {
        if (InPreviewRange(context))
        {
            if (previews) continue;
            previews = true;
            context = HostedInstruments::kPreviewContext;
        }
        instruments->FlattenContext(context, &out);
    }
    return out;
}

// The keys a record stores, and its largest reference count.
std::set<int64_t> ContextsOf(const uint8_t* data, int32_t size, int32_t* mostReferences = nullptr)
{
    std::set<int64_t> keys;
    if (mostReferences != nullptr) *mostReferences = 0;
    PBuffer in = PBuffer::Borrow(data, size);
    uint32_t tag = 0;
    uint8_t version = 0;
    int32_t count = 0;
    if (!in.ReadUInt32(&tag) || !in.ReadUInt8(&version) || !in.ReadInt32(&count)) return keys;
    for (int32_t i = 0; i < count && !in.AtEnd(); ++i)
    {
        uint64_t key = 0;
        int32_t references = 0;
        uint32_t instanceTag = 0;
        uint8_t instanceVersion = 0;
        uint32_t id = 0;
        PString path;
        int32_t length = 0;
        uint8_t chain = 0;
        in.ReadUInt64(&key);
        in.ReadInt32(&references);
        in.ReadUInt32(&instanceTag);
        in.ReadUInt8(&instanceVersion);
        in.ReadUInt32(&id);
        in.ReadString(path);
        in.ReadInt32(&length);
        in.Skip(length);
        in.ReadUInt8(&chain);
        if (chain != 0)
        {
            TObjectList<FXInformation*> effects;
            ReadEffectList(&effects, &in);
        }
        keys.insert(static_cast<int64_t>(key));
        if (mostReferences != nullptr) *mostReferences = std::max(*mostReferences, references);
    }
    return keys;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    // Releasing an instance is one call per reference: a record claiming millions of them only costs time.
    int32_t references = 0;
    ContextsOf(data, static_cast<int32_t>(size), &references);
    if (references > (1 << 12)) return 0;
    InstrumentManager* manager = InstrumentManager::Get();
    HostedInstruments* instruments = HostedInstruments::Get();
    // Never code from fuzzed bytes: with nothing available, every instance stays silent.
    fuzz_library::ClearAvailablePlugins(manager);
    const int32_t before = instruments->CountLoaded();

    PBuffer check = PBuffer::Borrow(data, static_cast<int32_t>(size));
    const int32_t checked = InstrumentManager::SkipContextRecord(&check);
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    Links restored;
    const int32_t read = instruments->ReadContext(&in, false, &restored);
    if ((checked == 0) != (read == 0)) std::abort();
    if (read == 0 && in.Length() != check.Length()) std::abort();

    if (read == 0 && !restored.empty())
    {
        // Written back and read again (the originals gone): the same instances, the same bytes.
        const PBuffer written = WriteBack(instruments, ContextsOf(data, in.Length()));
        if (written.Length() == 0) std::abort();
        ReleaseAll(instruments, restored);
        PBuffer again = written.ReadingView();
        Links reread;
        while (!again.AtEnd())
            if (instruments->ReadContext(&again, false, &reread) != 0) std::abort();
        const PBuffer rewritten = [&]
        {
            PBuffer whole = written.ReadingView();
            std::set<int64_t> keys;
            while (!whole.AtEnd())
            {
                const int32_t start = whole.Length();
                if (InstrumentManager::SkipContextRecord(&whole) != 0) std::abort();
                const std::set<int64_t> own = ContextsOf(written.Data() + start, whole.Length() - start);
                keys.insert(own.begin(), own.end());
            }
            return WriteBack(instruments, keys);
        }();
        if (rewritten.Length() != written.Length() ||
            std::memcmp(rewritten.Data(), written.Data(), static_cast<size_t>(written.Length())) != 0)
            std::abort();
        ReleaseAll(instruments, reread);
    }
    else
    {
        ReleaseAll(instruments, restored);
    }

    // The same bytes as a track template's instance record, restored through the registry.
    instruments->InstallRestorer();
    PBuffer single = PBuffer::Borrow(data, static_cast<int32_t>(size));
    instrument_id id = 0;
    manager->UnflattenContext(&id, &single);
    if (id != 0)
        while (instruments->GetReferenceCount(id) > 0)
            instruments->ReleaseInstance(id);
    manager->SetInstanceRestorer(nullptr);

    if (instruments->CountLoaded() != before) std::abort();
    return 0;
}
