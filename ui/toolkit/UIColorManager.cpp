#include "ui/toolkit/UIColorManager.h"

#include "framework/ColorConversion.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/SafeFileWriter.h"
#include "ui/toolkit/UIBuiltinThemes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace
{

std::atomic<UIColorManager*> gManager{nullptr};
std::mutex gLifecycleMutex;
int gUnits = 0; // guarded by gLifecycleMutex
std::atomic<uint64_t> gNextSerial{1};

constexpr uint32_t kEntryNumberMask = 0xFF0000;
constexpr uint32_t kNumericMarker = 0xFFFF;
constexpr uint32_t kDataType = FourCC("DATA");

bool IsNumeric(uint32_t id)
{
    return (id & 0xFFFF) == kNumericMarker;
}

// Cuts a name to the 63 bytes the entry holds without splitting a UTF-8 sequence.
void CopyName(char (&out)[64], const char* name)
{
    size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length > sizeof out - 1)
    {
        length = sizeof out - 1;
        while (length > 0 && (uint8_t(name[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0) std::memcpy(out, name, length);
    out[length] = '\0';
}

uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendWord(std::vector<uint8_t>* out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(uint8_t(word >> shift));
}

uint32_t Luma(uint32_t v)
{
    return (76 * ((v >> 16) & 0xFF) + 152 * ((v >> 8) & 0xFF) + 28 * (v & 0xFF)) >> 8;
}

template <typename Change> uint32_t ChangeModifierHSV(uint32_t v, Change change)
{
    uint8_t h, s, b;
    RGBToHSV(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), &h, &s, &b);
    change(&h, &s);
    uint8_t red, green, blue;
    HSVToRGB(h, s, b, &red, &green, &blue);
    return (v & 0xFF000000) | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

uint32_t Grey(uint32_t nibble)
{
    return 0xFF000000 | (nibble * 0x11) * 0x010101;
}

void InstallThemeStore(bool install)
{
    PApplication* app = PApplication::Current();
    if (app == nullptr) return;
    if (install)
        app->SetThemeStore(
            [](PMessage& settings)
            {
                if (UIColorManager* manager = UIColorManager::Current()) manager->SaveToSettings(&settings);
            });
    else
        app->SetThemeStore(nullptr);
}

} // namespace

uint32_t ApplyColorModifier(uint32_t v, uint32_t modifier)
{
    const uint32_t op = modifier & 0xF00;
    const uint32_t n = modifier & 0xFF;
    auto perChannel = [v](auto channel)
    {
        uint32_t out = v & 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8)
            out |= (channel((v >> shift) & 0xFF) & 0xFF) << shift;
        return out;
    };
    switch (op)
    {
    case color_token::kLighten:
        return perChannel([n](uint32_t c) { return (c * (256 - n) + 255 * n) >> 8; });
    case color_token::kDarken:
        return perChannel([n](uint32_t c) { return (c * (256 - n)) >> 8; });
    case color_token::kOpacity:
        return (v & 0xFFFFFF) | n << 24;
    case color_token::kSaturate:
        return ChangeModifierHSV(v, [n](uint8_t*, uint8_t* s)
                                 { *s = uint8_t(std::min<uint32_t>(255, *s + n)); });
    case color_token::kDesaturate:
        return ChangeModifierHSV(v, [n](uint8_t*, uint8_t* s) { *s = n > *s ? 0 : uint8_t(*s - n); });
    case color_token::kSetSaturation:
        return ChangeModifierHSV(v, [n](uint8_t*, uint8_t* s) { *s = uint8_t(n); });
    case color_token::kLimitSaturation:
        return ChangeModifierHSV(v, [n](uint8_t*, uint8_t* s) { *s = uint8_t(std::min<uint32_t>(*s, n)); });
    case color_token::kAutoBlackOrWhite:
        return Luma(v) > n ? 0xFF000000 : 0xFFFFFFFF;
    case color_token::kGreyForBackground:
        return Luma(v) > 140 ? Grey(n & 0xF) : Grey(n >> 4);
    case color_token::kChangeHue:
        return ChangeModifierHSV(v, [n](uint8_t* h, uint8_t*) { *h = uint8_t(*h + n); });
    case color_token::kBlackOrWhite:
        return Luma(v) > 140 ? 0xFF000000 : 0xFFFFFFFF;
    case color_token::kTranslucentBlackOrWhite:
        return Luma(v) > 140 ? n << 24 : (n << 24) | 0xFFFFFF;
    default:
        return v;
    }
}

uint32_t ApplyColorModifier(const color_entry* source, uint32_t modifier)
{
    return source != nullptr ? ApplyColorModifier(source->value, modifier) : 0;
}

UIColorManager::UIColorManager() : fSerial(gNextSerial.fetch_add(1, std::memory_order_relaxed)) {}
UIColorManager::~UIColorManager() = default;

UIColorManager* UIColorManager::Current()
{
    return gManager.load(std::memory_order_acquire);
}

UIColorManager* UIColorManager::Get()
{
    if (UIColorManager* manager = Current()) return manager;
    std::lock_guard<std::mutex> guard(gLifecycleMutex);
    if (UIColorManager* manager = Current()) return manager;
    auto* manager = new UIColorManager;
    manager->RegisterDefaultColors();
    manager->ApplyBuiltinTheme("Dark", false);
    gManager.store(manager, std::memory_order_release);
    return manager;
}

UIColorManager* UIColorManager::Acquire(const PMessage* settings)
{
    std::lock_guard<std::mutex> guard(gLifecycleMutex);
    if (++gUnits == 1)
    {
        // A manager that Get() made before the first unit existed gets the unit's theme and settings too.
        UIColorManager* manager = Current();
        const bool made = manager == nullptr;
        if (made)
        {
            manager = new UIColorManager;
            manager->RegisterDefaultColors();
        }
        manager->ApplyBuiltinTheme("Dark V5", false);
        manager->LoadFromSettings(settings);
        if (made) gManager.store(manager, std::memory_order_release);
        InstallThemeStore(true);
    }
    return Current();
}

void UIColorManager::Release(PMessage* settings)
{
    std::lock_guard<std::mutex> guard(gLifecycleMutex);
    if (UIColorManager* manager = Current(); manager != nullptr && settings != nullptr)
        manager->SaveToSettings(settings);
    if (gUnits == 0 || --gUnits > 0) return;
    InstallThemeStore(false);
    delete gManager.exchange(nullptr, std::memory_order_acq_rel);
}

color_entry* UIColorManager::FindExactLocked(uint32_t id) const
{
    for (const auto& entry : fEntries)
        if (entry->id == id) return entry.get();
    return nullptr;
}

void UIColorManager::RegisterColor(uint32_t id, uint32_t defaultValue, const char* name)
{
    std::unique_lock<std::shared_mutex> lock(fLock);
    if (color_entry* entry = FindExactLocked(id))
    {
        CopyName(entry->name, name);
        return;
    }
    auto entry = std::make_unique<color_entry>();
    entry->id = id;
    entry->value = defaultValue;
    CopyName(entry->name, name);
    fEntries.push_back(std::move(entry));
    fCacheMarker = nullptr;
}

int UIColorManager::CountEntries() const
{
    std::shared_lock<std::shared_mutex> lock(fLock);
    return int(fEntries.size());
}

bool UIColorManager::EntryAt(int index, color_entry* entry) const
{
    std::shared_lock<std::shared_mutex> lock(fLock);
    if (index < 0 || size_t(index) >= fEntries.size() || entry == nullptr) return false;
    *entry = *fEntries[size_t(index)];
    return true;
}

void UIColorManager::GetEntryName(int index, char* name, uint32_t* id) const
{
    color_entry entry;
    if (!EntryAt(index, &entry)) entry = color_entry{};
    if (name != nullptr) std::memcpy(name, entry.name, sizeof entry.name);
    if (id != nullptr) *id = entry.id;
}

uint32_t UIColorManager::GetLink(uint32_t token) const
{
    std::shared_lock<std::shared_mutex> lock(fLock);
    const color_entry* entry = FindExactLocked(token & ~0xFFFu);
    if (entry == nullptr || entry->value == 0 || entry->value > 0xFFFFFF) return 0;
    return entry->value;
}

bool UIColorManager::SetValue(uint32_t id, uint32_t value)
{
    std::unique_lock<std::shared_mutex> lock(fLock);
    color_entry* entry = FindExactLocked(id);
    if (entry == nullptr) return false;
    entry->value = value;
    return true;
}

void UIColorManager::RemoveIfLocked(bool (*predicate)(const color_entry&), bool firstOnly)
{
    for (auto it = fEntries.begin(); it != fEntries.end();)
    {
        if (predicate(**it))
        {
            it = fEntries.erase(it);
            if (firstOnly) break;
        }
        else
            ++it;
    }
    fCacheMarker = nullptr;
}

void UIColorManager::RemoveInvalidColors()
{
    std::unique_lock<std::shared_mutex> lock(fLock);
    RemoveIfLocked([](const color_entry& e)
                   { return e.name[0] == '\0' || (e.id & 0xFFF000) == 0 || e.id >= 0x1000000; },
                   false);
}

void UIColorManager::RemoveGenerateButtonColor()
{
    std::unique_lock<std::shared_mutex> lock(fLock);
    RemoveIfLocked([](const color_entry& e) { return ((e.id >> 16) & 0xFF) == 0x57; }, true);
}

void UIColorManager::RebuildCacheLocked() const
{
    std::fill(std::begin(fCache), std::end(fCache), nullptr);
    // Walking backwards leaves the first entry of each number in its slot.
    for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it)
        if ((*it)->id < 0x1000000) fCache[((*it)->id >> 16) & 0xFF] = it->get();
    fCacheMarker = fEntries.data();
}

const color_entry* UIColorManager::LookupLocked(uint32_t token) const
{
    if (const color_entry* entry = fCache[(token >> 16) & 0xFF]) return entry;
    const uint32_t wanted = token & ~0xFFFu;
    for (const auto& entry : fEntries)
        if ((entry->id & ~0xFFFFu) == wanted) return entry.get();
    return nullptr;
}

bool UIColorManager::ResolveLocked(uint32_t token, int depth, uint32_t* colour) const
{
    if (color_token::IsLiteral(token))
    {
        *colour = token;
        return true;
    }
    const color_entry* entry = LookupLocked(token);
    if (entry == nullptr)
    {
        *colour = token;
        return true;
    }
    if (IsNumeric(entry->id))
    {
        *colour = entry->value;
        return true;
    }
    uint32_t v = entry->value;
    if (!color_token::IsLiteral(v))
    {
        if (depth >= kMaxLinkDepth || !ResolveLocked(v, depth + 1, &v)) return false;
    }
    const uint32_t modifier = token & 0xFFF;
    *colour = modifier == 0 ? v : ApplyColorModifier(v, modifier);
    return true;
}

uint32_t UIColorManager::GetColor(uint32_t token) const
{
    if (color_token::IsLiteral(token)) return token;
    uint32_t colour = token;
    {
        std::shared_lock<std::shared_mutex> lock(fLock);
        if (fCacheMarker != nullptr && fCacheMarker == fEntries.data())
            return ResolveLocked(token, 0, &colour) ? colour : token;
    }
    std::unique_lock<std::shared_mutex> lock(fLock);
    if (fCacheMarker == nullptr || fCacheMarker != fEntries.data()) RebuildCacheLocked();
    return ResolveLocked(token, 0, &colour) ? colour : token;
}

void UIColorManager::ApplyPairLocked(uint32_t id, uint32_t value, bool existingOnly)
{
    if (color_entry* entry = FindExactLocked(id))
    {
        entry->value = value;
        return;
    }
    if (existingOnly || fEntries.size() >= size_t(kMaxEntries)) return;
    auto entry = std::make_unique<color_entry>();
    entry->id = id;
    entry->value = value;
    fEntries.push_back(std::move(entry));
}

void UIColorManager::ApplyColorDataLocked(const uint8_t* data, size_t size, bool existingOnly,
                                          bool acceptOldLayout)
{
    fCacheMarker = nullptr;
    if (data == nullptr) return;
    int pairs = 0;
    if (size >= 4 && ReadWord(data) == kColorDataMagic)
    {
        for (size_t at = 4; size - at >= 8 && pairs < kMaxBlockPairs; at += 8, ++pairs)
        {
            const uint32_t id = ReadWord(data + at);
            if ((id & kEntryNumberMask) == 0) break;
            ApplyPairLocked(id, ReadWord(data + at + 4), existingOnly);
        }
        return;
    }
    if (!acceptOldLayout) return;
    for (size_t at = 0; size - at >= 12 && pairs < kMaxBlockPairs; at += 12, ++pairs)
    {
        const uint32_t id = ReadWord(data + at);
        if ((id & kEntryNumberMask) == 0) continue; // an old record of entry number 0 names nothing
        ApplyPairLocked(id, ReadWord(data + at + 8), existingOnly);
    }
}

void UIColorManager::ApplyColorData(const void* data, int size, bool existingOnly)
{
    std::unique_lock<std::shared_mutex> lock(fLock);
    ApplyColorDataLocked(static_cast<const uint8_t*>(data), size > 0 ? size_t(size) : 0, existingOnly, true);
}

void UIColorManager::ApplyBuiltinTheme(const char* name, bool existingOnly)
{
    const std::span<const uint8_t> block = GetBuiltinThemeData(name);
    if (block.empty()) return;
    std::unique_lock<std::shared_mutex> lock(fLock);
    ApplyColorDataLocked(block.data(), block.size(), existingOnly, false);
}

std::vector<uint8_t> UIColorManager::ColorData() const
{
    std::shared_lock<std::shared_mutex> lock(fLock);
    std::vector<uint8_t> block;
    block.reserve(4 + 8 * fEntries.size());
    AppendWord(&block, kColorDataMagic);
    for (const auto& entry : fEntries)
    {
        AppendWord(&block, entry->id);
        AppendWord(&block, entry->value);
    }
    return block;
}

void UIColorManager::WriteColorData(PMessage* message) const
{
    if (message == nullptr) return;
    const std::vector<uint8_t> block = ColorData();
    message->AddData("colormgr", kDataType, uint32_t(block.size()), block.data());
}

void UIColorManager::ReadThemeMessage(const PMessage& message)
{
    // A "theme" inside a "theme" stands for the inner one; the depth is bounded by the flat reader, and
    // again here for messages built in memory.
    const PMessage* theme = &message;
    for (int depth = 0; depth < kMaxFlatMessageDepth; ++depth)
    {
        const message_entry* inner = theme->FindEntry("theme", message_type::Message);
        if (inner == nullptr || inner->Message() == nullptr) break;
        theme = inner->Message();
    }
    if (theme->FindEntry("theme", message_type::Message) != nullptr) return;
    const message_entry* data = theme->FindEntry("colormgr", kDataType);
    if (data == nullptr) return;
    std::unique_lock<std::shared_mutex> lock(fLock);
    ApplyColorDataLocked(static_cast<const uint8_t*>(data->Data()), data->size, false, true);
}

int UIColorManager::LoadFromSettings(const PMessage* settings)
{
    if (settings == nullptr) return -1;
    auto nested = [](const PMessage* message, const char* name) -> const PMessage*
    {
        if (message == nullptr) return nullptr;
        const message_entry* entry = message->FindEntry(name, message_type::Message);
        return entry != nullptr ? entry->Message() : nullptr;
    };
    const PMessage* theme = nested(settings, "theme");
    if (theme == nullptr) theme = nested(nested(settings, "ColorManager"), "theme");
    if (theme == nullptr) theme = nested(nested(nested(settings, "Editor"), "ColorManager"), "theme");
    if (theme == nullptr) return -1;
    ReadThemeMessage(*theme);
    return 0;
}

void UIColorManager::SaveToSettings(PMessage* settings) const
{
    if (settings == nullptr) return;
    auto theme = std::make_unique<PMessage>();
    WriteColorData(theme.get());
    settings->RemoveName("theme");
    settings->AddMessage("theme", std::move(theme));
}

int UIColorManager::LoadThemeFile(const char* path)
{
    if (path == nullptr) return -1;
    // Through ReadFile: only a regular file of at most kMaxThemeFileSize, so that a pipe without a writer
    // cannot block the open and a device cannot be read for ever.
    PBuffer file;
    if (file.ReadFile(path, false, kMaxThemeFileSize) != 0) return -1;
    const int32_t read = file.Capacity();
    if (read < 4 || ReadWord(file.Data()) != kColorDataMagic) return -1;
    std::unique_lock<std::shared_mutex> lock(fLock);
    ApplyColorDataLocked(file.Data(), size_t(read), false, false);
    return 0;
}

int UIColorManager::SaveThemeFile(const char* path) const
{
    if (path == nullptr) return -1;
    const std::vector<uint8_t> block = ColorData();
    return WriteFileSafely(path, block.data(), block.size()) == 0 ? 0 : -1;
}

int32_t PopUpCornerRounding()
{
    const UIColorManager* manager = UIColorManager::Current();
    if (manager == nullptr) return kDefaultPopUpRounding;
    const uint32_t value = manager->GetColor(kPopUpRoundingToken);
    if (value == kPopUpRoundingToken || value > 0xFFFF) return kDefaultPopUpRounding;
    return static_cast<int32_t>(std::min<uint32_t>(value, kLargestPopUpRounding));
}

uint32_t ResolveColorToken(uint32_t token)
{
    if (color_token::IsLiteral(token)) return token;
    const UIColorManager* manager = UIColorManager::Current();
    return manager != nullptr ? manager->GetColor(token) : 0xFF303030;
}
