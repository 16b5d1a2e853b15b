// Display strings carry names from outside (records, songs, tracks, chat replies) into the text markup: any
// bytes must lay out, truncate and draw without reading or writing out of bounds.
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PFontManager* manager = []
    {
        PFontManager* m = PFontManager::Get();
        m->LoadEmbeddedFonts();
        m->SetFontAlias("system", "Roboto");
        m->SetFontAlias("chord", "Roboto");
        return m;
    }();
    static PDrawSurface surface = []
    {
        PDrawSurface s;
        s.InitFromRect(PRect(0, 0, 96, 48));
        return s;
    }();
    if (size < 2) return 0;

    // The first byte picks the wrap width and the truncation; the rest is the text.
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    PFont* font = manager->GetFont("system", 0, 8 + (options & 7), 0);
    PFormattedText block(text.c_str(), font, 0xFF000000);
    block.SetWrapWidth(static_cast<int16_t>((options >> 3) & 3) * 40);
    int32_t width = 0, height = 0;
    block.GetSize(&width, &height);
    const PPoint origin(-3, -2);
    block.Draw(&surface, &origin);
    if (options & 0x20) block.Truncate(1 + (options >> 6) * 20, (options & 0x40) != 0);
    block.Draw(&surface, &origin);
    font->Release();
    return 0;
}
