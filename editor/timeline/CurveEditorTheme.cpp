#include "editor/timeline/CurveEditorTheme.h"

#include "editor/phraseeditor/PhraseEditorTheme.h"
#include "ui/toolkit/UIColorManager.h"

#include <mutex>
#include <set>

namespace
{
struct curve_theme_default
{
    uint32_t token;
    uint32_t value;
    const char* name;
};

constexpr curve_theme_default kCurveThemeDefaults[] = {
    {curve_theme::kUnselectedPoint, 0xFFB4B4B4, "MIDI CC unselected point color"},
    {curve_theme::kSelectedPoint, 0xFFFF9600, "MIDI CC selected point color"},
    {curve_theme::kCurveLine, 0xFF78C2FF, "MIDI CC curve color"},
    {curve_theme::kCurveShading, 0x5078C2FF, "MIDI CC curve shading"},
    {curve_theme::kEvent, 0xFF78C2FF, "MIDI CC event color"},
    {curve_theme::kOverriddenCurve, 0x30FFFFFF, "MIDI CC overridden curve color"},
    {curve_theme::kOverridingCurve, 0x40FFC864, "MIDI CC overriding curve color"},
};

std::mutex gCurveThemeLock;
uint64_t gCurveThemeSerial = 0; // the Serial() of the manager registered in
int gCurveThemeEntries = 0;

void RegisterCurveEntries(UIColorManager* manager)
{
    std::lock_guard<std::mutex> guard(gCurveThemeLock);
    if (gCurveThemeSerial == manager->Serial() && gCurveThemeEntries == manager->CountEntries()) return;
    std::set<uint32_t> present;
    for (int i = 0; i < manager->CountEntries(); ++i)
    {
        char name[64];
        uint32_t id = 0;
        manager->GetEntryName(i, name, &id);
        present.insert(id);
    }
    for (const curve_theme_default& entry : kCurveThemeDefaults)
        if (present.count(entry.token) == 0) manager->RegisterColor(entry.token, entry.value, entry.name);
    gCurveThemeSerial = manager->Serial();
    gCurveThemeEntries = manager->CountEntries();
}
} // namespace

namespace curve_theme
{
void RegisterEntries()
{
    RegisterCurveEntries(UIColorManager::Get());
}

uint32_t Resolve(uint32_t token)
{
    if (color_token::IsLiteral(token)) return token;
    UIColorManager* manager = UIColorManager::Current();
    if (manager == nullptr)
    {
        for (const curve_theme_default& entry : kCurveThemeDefaults)
            if (entry.token == token) return entry.value;
        return phrase_theme::ResolveToken(token);
    }
    RegisterCurveEntries(manager);
    for (const curve_theme_default& entry : kCurveThemeDefaults)
        if (entry.token == token) return manager->GetColor(token);
    return phrase_theme::ResolveToken(token);
}

uint32_t HoverColour(uint32_t unselected, uint32_t selected)
{
    uint32_t result = unselected & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int32_t u = static_cast<int32_t>((unselected >> shift) & 0xFF);
        const int32_t s = static_cast<int32_t>((selected >> shift) & 0xFF);
        const int32_t c = u + ((s - u) * 96 >> 8);
        result |= (static_cast<uint32_t>(c) & 0xFF) << shift;
    }
    return result;
}

uint32_t Darkened(uint32_t colour)
{
    uint32_t result = colour & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8)
        result |= (((colour >> shift) & 0xFF) * 7 / 8) << shift;
    return result;
}
} // namespace curve_theme
