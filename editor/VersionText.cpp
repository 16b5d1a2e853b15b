#include "editor/VersionText.h"

#include "editor/EditorOptionValues.h"
#include "editor/VersionInfo.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIRasterGraphics.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
constexpr uint8_t kProgramBuild = 2;

// Set once at the standalone's start; read by whichever thread spells the version.
std::atomic<bool>& RunningBuildFlag()
{
    static std::atomic<bool> standalone{false};
    return standalone;
}

// An opaque colour from hue (degrees), saturation and value (0 to 1).
uint32_t TitleColourFromHSV(float hue, float saturation, float value)
{
    const float chroma = value * saturation;
    const float sector = std::fmod(hue / 60.0f, 6.0f);
    const float second = chroma * (1.0f - std::fabs(std::fmod(sector, 2.0f) - 1.0f));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector))
    {
    case 0:
        r = chroma, g = second;
        break;
    case 1:
        r = second, g = chroma;
        break;
    case 2:
        g = chroma, b = second;
        break;
    case 3:
        g = second, b = chroma;
        break;
    case 4:
        r = second, b = chroma;
        break;
    default:
        r = chroma, b = second;
        break;
    }
    const float base = value - chroma;
    const auto byte = [base](float part)
    { return static_cast<uint32_t>(std::lround((part + base) * 255.0f)); };
    return 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}
} // namespace

void SetRunningBuild(RunningBuild build)
{
    RunningBuildFlag().store(build == RunningBuild::Standalone, std::memory_order_relaxed);
}

const char* RunningBuildName()
{
    return RunningBuildFlag().load(std::memory_order_relaxed) ? "Standalone x64" : "VST3 x64";
}

PString& GetVersionText(PString& out, bool withProductName, const char* buildDate)
{
    VersionInfo version = VersionInfo::Parse(kEditorVersionText);
    version.build = kProgramBuild;
    out.SetTo(withProductName ? "Velquor " : "");
    out += "Version ";
    out += version.GetText();
    out += " (";
    out += RunningBuildName();
    out += ")";
    if (buildDate != nullptr) out += PString::Format(" (Built on %s)", buildDate);
    return out;
}

PString& GetVersionText(PString& out, bool withProductName, bool withBuildDate)
{
    return GetVersionText(out, withProductName, withBuildDate ? __DATE__ : nullptr);
}

UIElement* CreateTitleImage(float fontSize)
{
    PFontManager* fonts = PFontManager::Get();
    if (fonts == nullptr) return nullptr;
    PFont* font = fonts->GetFont(kTitleFontFamily, 0, fontSize, 0);
    if (font == nullptr) return nullptr;
    const VersionInfo version = VersionInfo::Parse(kEditorVersionText);
    const PString title = PString::Format("Velquor %u", static_cast<unsigned>(version.major));

    UIElement* image = nullptr;
    {
        // Only the letters' coverage counts: their colour comes from the gradient below.
        PFormattedText text(title, font, 0xFFFFFFFFu);
        int32_t width = 0;
        int32_t height = 0;
        text.GetSize(&width, &height);
        const PRect bounds(0, 0, static_cast<float>(width), static_cast<float>(height));
        auto letters = std::make_unique<PDrawSurface>();
        PDrawSurface gradient;
        if (width > 0 && height > 0 && letters->InitFromRect(bounds) && gradient.InitFromRect(bounds))
        {
            gradient.FillHorizontalGradient(bounds, PPoint(0, 0), PPoint(static_cast<float>(width), 0),
                                            TitleColourFromHSV(290, 0.3f, 0.7f),
                                            TitleColourFromHSV(240, 0.3f, 0.7f));
            const PPoint origin(0, 0);
            text.Draw(letters.get(), &origin);
            uint32_t* pixels = letters->Pixels();
            const uint32_t* fill = gradient.Pixels();
            const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
            for (size_t i = 0; pixels != nullptr && fill != nullptr && i < count; ++i)
                pixels[i] = (pixels[i] & 0xFF000000u) | (fill[i] & 0x00FFFFFFu);
            image = new UIRasterGraphics(letters.release());
        }
    }
    font->Release();
    return image;
}
