#include "ui/toolkit/UIIcons.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIEmbeddedData.h"

#include <nanosvg.h>
#include <nanosvgrast.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

struct icon_template
{
    uint32_t code;
    int kind;
};

// Searched from the first row: 'volu', 'volo' and 'circ' have a second row that is never reached.
constexpr icon_template kIconTable[] = {
    {FourCC("add!"), 0}, {FourCC("clea"), 0}, {FourCC("penc"), 0}, {FourCC("arrw"), 0}, {FourCC("dbas"), 0},
    {FourCC("hear"), 0}, {FourCC("coll"), 0}, {FourCC("expa"), 0}, {FourCC("powr"), 0}, {FourCC("remo"), 0},
    {FourCC("rem!"), 0}, {FourCC("clos"), 0}, {FourCC("zomo"), 0}, {FourCC("zoom"), 0}, {FourCC("clsC"), 0},
    {FourCC("clsO"), 0}, {FourCC("lokF"), 0}, {FourCC("play"), 0}, {FourCC("plaF"), 0}, {FourCC("plaO"), 0},
    {FourCC("knob"), 0}, {FourCC("pow2"), 0}, {FourCC("slid"), 0}, {FourCC("sliq"), 0}, {FourCC("mini"), 0},
    {FourCC("maxi"), 0}, {FourCC("gear"), 0}, {FourCC("pia3"), 0}, {FourCC("pia2"), 0}, {FourCC("kno2"), 0},
    {FourCC("lock"), 0}, {FourCC("live"), 4}, {FourCC("tonn"), 4}, {FourCC("phi_"), 3}, {FourCC("pian"), 3},
    {FourCC("pibw"), 3}, {FourCC("piaw"), 3}, {FourCC("equa"), 3}, {FourCC("plus"), 3}, {FourCC("unlo"), 3},
    {FourCC("flsh"), 3}, {FourCC("volu"), 3}, {FourCC("volo"), 3}, {FourCC("hist"), 3}, {FourCC("fold"), 3},
    {FourCC("dele"), 3}, {FourCC("del!"), 3}, {FourCC("volm"), 3}, {FourCC("volo"), 3}, {FourCC("volu"), 3},
    {FourCC("impo"), 3}, {FourCC("expo"), 3}, {FourCC("timl"), 3}, {FourCC("metr"), 3}, {FourCC("save"), 3},
    {FourCC("star"), 3}, {FourCC("clou"), 3}, {FourCC("clup"), 3}, {FourCC("cldn"), 3}, {FourCC("warn"), 3},
    {FourCC("chck"), 3}, {FourCC("pick"), 3}, {FourCC("down"), 3}, {FourCC("up!!"), 3}, {FourCC("left"), 3},
    {FourCC("righ"), 3}, {FourCC("info"), 3}, {FourCC("dice"), 3}, {FourCC("fil0"), 3}, {FourCC("fil1"), 3},
    {FourCC("fil2"), 3}, {FourCC("fil3"), 3}, {FourCC("fil4"), 3}, {FourCC("fil5"), 3}, {FourCC("fil6"), 3},
    {FourCC("fil7"), 3}, {FourCC("fil8"), 3}, {FourCC("fil9"), 3}, {FourCC("out0"), 3}, {FourCC("out1"), 3},
    {FourCC("out2"), 3}, {FourCC("out3"), 3}, {FourCC("out4"), 3}, {FourCC("out5"), 3}, {FourCC("out6"), 3},
    {FourCC("out7"), 3}, {FourCC("out8"), 3}, {FourCC("out9"), 3}, {FourCC("menu"), 3}, {FourCC("circ"), 3},
    {FourCC("lst<"), 3}, {FourCC("lst>"), 3}, {FourCC("ls^v"), 3}, {FourCC("lsv^"), 3}, {FourCC("subd"), 3},
    {FourCC("lst^"), 3}, {FourCC("lstv"), 3}, {FourCC("refr"), 3}, {FourCC("morv"), 3}, {FourCC("morh"), 3},
    {FourCC("arr>"), 3}, {FourCC("arr<"), 3}, {FourCC("arr^"), 3}, {FourCC("arrv"), 3}, {FourCC("wren"), 3},
    {FourCC("link"), 3}, {FourCC("ref2"), 3}, {FourCC("scri"), 3}, {FourCC("magn"), 3}, {FourCC("pale"), 3},
    {FourCC("keyb"), 3}, {FourCC("mous"), 3}, {FourCC("eye_"), 3}, {FourCC("grid"), 3}, {FourCC("artb"), 3},
    {FourCC("arlr"), 3}, {FourCC("redo"), 3}, {FourCC("undo"), 3}, {FourCC("lnk2"), 3}, {FourCC("clon"), 3},
    {FourCC("cln2"), 3}, {FourCC("add+"), 3}, {FourCC("caes"), 3}, {FourCC("QNre"), 3}, {FourCC("mirH"), 3},
    {FourCC("mirV"), 3}, {FourCC("mrHB"), 3}, {FourCC("mrVB"), 3}, {FourCC("PLAY"), 3}, {FourCC("STOP"), 3},
    {FourCC("RECO"), 3}, {FourCC("REPE"), 3}, {FourCC("REP1"), 3}, {FourCC("SECT"), 3}, {FourCC("FORW"), 3},
    {FourCC("BACK"), 3}, {FourCC("FFRW"), 3}, {FourCC("FBCK"), 3}, {FourCC("SFRW"), 3}, {FourCC("SBCK"), 3},
    {FourCC("  +1"), 3}, {FourCC("mend"), 3}, {FourCC("musi"), 3}, {FourCC("filA"), 3}, {FourCC("filB"), 3},
    {FourCC("filC"), 3}, {FourCC("filD"), 3}, {FourCC("filE"), 3}, {FourCC("filF"), 3}, {FourCC("filG"), 3},
    {FourCC("filH"), 3}, {FourCC("outA"), 3}, {FourCC("outB"), 3}, {FourCC("outC"), 3}, {FourCC("outD"), 3},
    {FourCC("outE"), 3}, {FourCC("outF"), 3}, {FourCC("outG"), 3}, {FourCC("outH"), 3}, {FourCC("ch?F"), 3},
    {FourCC("ch1F"), 3}, {FourCC("ch1O"), 3}, {FourCC("ch0F"), 3}, {FourCC("ch0O"), 3}, {FourCC("radO"), 3},
    {FourCC("radi"), 3}, {FourCC("lst1"), 3}, {FourCC("lst2"), 3}, {FourCC("lst3"), 3}, {FourCC("bulb"), 3},
    {FourCC("blb2"), 3}, {FourCC("copy"), 3}, {FourCC("PLUS"), 3}, {FourCC("CLOS"), 3}, {FourCC("rest"), 3},
    {FourCC("(+)o"), 3}, {FourCC("(+)f"), 3}, {FourCC("[+]o"), 3}, {FourCC("[+]f"), 3}, {FourCC("|||m"), 3},
    {FourCC("|||s"), 3}, {FourCC("|||p"), 3}, {FourCC("|||n"), 3}, {FourCC("file"), 3}, {FourCC("filO"), 3},
    {FourCC("flmu"), 3}, {FourCC("flmO"), 3}, {FourCC("fexp"), 3}, {FourCC("fexO"), 3}, {FourCC("ecan"), 3},
    {FourCC("canv"), 3}, {FourCC("curv"), 3}, {FourCC("chrt"), 3}, {FourCC("rise"), 3}, {FourCC("decl"), 3},
    {FourCC("micr"), 3}, {FourCC("insp"), 3}, {FourCC("mech"), 3}, {FourCC("filt"), 3}, {FourCC("sear"), 3},
    {FourCC("stru"), 3}, {FourCC("mute"), 3}, {FourCC("note"), 3}, {FourCC("noto"), 3}, {FourCC("folO"), 3},
    {FourCC("trac"), 3}, {FourCC("phra"), 3}, {FourCC("lght"), 3}, {FourCC("PLYT"), 3}, {FourCC("LAYO"), 3},
    {FourCC("IIII"), 3}, {FourCC("CDEF"), 3}, {FourCC("flat"), 3}, {FourCC("shar"), 3}, {FourCC("dba+"), 3},
    {FourCC("Appl"), 3}, {FourCC("stro"), 3}, {FourCC("medi"), 3}, {FourCC("weak"), 3}, {FourCC("XHis"), 3},
    {FourCC("chrd"), 3}, {FourCC("plug"), 3}, {FourCC("plu2"), 3}, {FourCC("mut2"), 3}, {FourCC("solo"), 3},
    {FourCC("voic"), 3}, {FourCC("piaN"), 3}, {FourCC("syna"), 3}, {FourCC("cof5"), 3}, {FourCC("foru"), 3},
    {FourCC("mail"), 3}, {FourCC("book"), 3}, {FourCC("upda"), 3}, {FourCC("peop"), 3}, {FourCC("shop"), 3},
    {FourCC("DL!!"), 3}, {FourCC("ligR"), 3}, {FourCC("ligS"), 3}, {FourCC("ligP"), 3}, {FourCC("li!!"), 3},
    {FourCC("lig!"), 3}, {FourCC("AliH"), 3}, {FourCC("AlVR"), 3}, {FourCC("AliV"), 3}, {FourCC("grd2"), 3},
    {FourCC("snap"), 3}, {FourCC("widt"), 3}, {FourCC("wid2"), 3}, {FourCC("size"), 3}, {FourCC("rang"), 3},
    {FourCC("velo"), 3}, {FourCC("quan"), 3}, {FourCC("dba<"), 3}, {FourCC("dbav"), 3}, {FourCC("eras"), 3},
    {FourCC("past"), 3}, {FourCC("selA"), 3}, {FourCC("ghst"), 3}, {FourCC("ghso"), 3}, {FourCC("ear!"), 3},
    {FourCC("notM"), 3}, {FourCC("DAWM"), 3}, {FourCC("stmp"), 3}, {FourCC("xfrr"), 3}, {FourCC("op_*"), 3},
    {FourCC("op_+"), 3}, {FourCC("op_-"), 3}, {FourCC("op_x"), 3}, {FourCC("op_0"), 3}, {FourCC("AI!!"), 3},
    {FourCC("send"), 3}, {FourCC("chat"), 3}, {FourCC("heaL"), 3}, {FourCC("head"), 3}, {FourCC("wait"), 3},
    {FourCC("drag"), 3}, {FourCC("cht?"), 3}, {FourCC("cht."), 3}, {FourCC("AI!2"), 3}, {FourCC("set!"), 3},
    {FourCC("grap"), 3}, {FourCC("rule"), 3}, {FourCC("rul+"), 3}, {FourCC("font"), 3}, {FourCC("2dot"), 3},
    {FourCC("1dot"), 3}, {FourCC("2DOT"), 3}, {FourCC("1DOT"), 3}, {FourCC("GRID"), 3}, {FourCC("rsta"), 3},
    {FourCC("song"), 3}, {FourCC("chdB"), 3}, {FourCC("Gchd"), 3}, {FourCC("Gele"), 3}, {FourCC("Gaco"), 3},
    {FourCC("GchO"), 3}, {FourCC("GchX"), 3}, {FourCC("cirO"), 3}, {FourCC("circ"), 3}, {FourCC("+   "), 3},
    {FourCC("-   "), 3}, {FourCC("drum"), 3}, {FourCC("glue"), 3}, {FourCC("help"), 3}, {FourCC("hlpb"), 3},
    {FourCC("hamm"), 3}, {FourCC("brus"), 3}, {FourCC("sped"), 3}, {FourCC("arLR"), 3}, {FourCC("arUD"), 3},
    {FourCC("Abox"), 3}, {FourCC("Bbox"), 3}, {FourCC("Cbox"), 3}, {FourCC("Dbox"), 3}, {FourCC("Ebox"), 3},
    {FourCC("Aout"), 3}, {FourCC("Bout"), 3}, {FourCC("Cout"), 3}, {FourCC("Dout"), 3}, {FourCC("Eout"), 3},
    {FourCC("Neur"), 3}, {FourCC("Velo"), 3}, {FourCC("MIDI"), 3}, {FourCC("2all"), 3}, {FourCC("mutA"), 3},
    {FourCC("prc1"), 3}, {FourCC("prc2"), 3}, {FourCC("prc3"), 3}, {FourCC("wave"), 3}, {FourCC("flau"), 3},
    {FourCC("tube"), 3}, {FourCC("sele"), 3}, {FourCC("focu"), 3},
};
static_assert(std::size(kIconTable) == 333);

constexpr int kFallbackIconHeight = 16;

// Larger icons than this are refused like a failed allocation: no caller comes near it.
constexpr int kMaxIconSide = 2048;

enum class placeholder
{
    Int,
    Hex
};

// The placeholders of each kind, in order: d for a size, X for a colour byte.
const char* const kKindPlaceholders[] = {"XXXdd", "dd", "dd", "ddXXX", "ddXXXXXX"};

// True when the template's conversions are exactly those of its kind ("%d" for sizes, "%02X" for colour
// bytes, "%%" anywhere), so that formatting can never read an argument that is not there.
bool TemplateFitsKind(const char* text, int kind)
{
    if (kind < 0 || kind >= int(std::size(kKindPlaceholders))) return false;
    const char* expected = kKindPlaceholders[kind];
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p != '%') continue;
        if (p[1] == '%')
        {
            ++p;
            continue;
        }
        char got;
        if (p[1] == 'd')
        {
            got = 'd';
            p += 1;
        }
        else if (p[1] == '0' && p[2] == '2' && p[3] == 'X')
        {
            got = 'X';
            p += 3;
        }
        else
            return false;
        if (*expected != got) return false;
        ++expected;
    }
    return *expected == '\0';
}

std::string Format(const char* text, int kind, int height, int width, uint32_t colour)
{
    const unsigned r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // The template is one of ours and has been checked against its kind above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    auto print = [&](char* out, size_t size) -> int
    {
        switch (kind)
        {
        case 0:
            return std::snprintf(out, size, text, r, g, b, height, width);
        case 1:
            return std::snprintf(out, size, text, height, width);
        case 2:
            return std::snprintf(out, size, text, width, height);
        case 3:
            return std::snprintf(out, size, text, width, height, r, g, b);
        default:
            return std::snprintf(out, size, text, width, height, r, g, b, r, g, b);
        }
    };
#pragma GCC diagnostic pop
    const int length = print(nullptr, 0);
    if (length < 0) return {};
    std::string formatted(size_t(length) + 1, '\0');
    print(formatted.data(), formatted.size());
    formatted.resize(size_t(length));
    return formatted;
}

struct icon_cache_key
{
    uint32_t code;
    int width;
    int height;
    uint32_t colour;
    bool operator==(const icon_cache_key&) const = default;
};

struct icon_cache_key_hash
{
    size_t operator()(const icon_cache_key& key) const
    {
        const uint64_t shape = uint64_t(uint32_t(key.width)) << 32 | uint32_t(key.height);
        const uint64_t look = uint64_t(key.code) << 32 | key.colour;
        return std::hash<uint64_t>{}(shape * 0x9E3779B97F4A7C15ull ^ look);
    }
};

// Lives until the process ends (never destroyed, so no icon pointer outlives its bitmap at exit). Every
// icon button asks for its bitmaps when it is set up, a panel of a few hundred cells as many times: the
// icons are found by their key, not by a walk over every icon made so far.
struct IconCache
{
    std::mutex lock;
    std::unordered_map<icon_cache_key, std::unique_ptr<PDrawSurface>, icon_cache_key_hash> items;
};

IconCache& Cache()
{
    static IconCache* cache = new IconCache;
    return *cache;
}

// Asked at every icon button's set-up, most often for a code the cache does not hold: an empty strum cell
// asks for icon 0, which no row has. The first row of each code, found by the code (a walk over the table
// compared every row for each such ask).
const icon_template* FindRow(uint32_t code)
{
    static const std::unordered_map<uint32_t, const icon_template*> kRows = []
    {
        std::unordered_map<uint32_t, const icon_template*> rows;
        for (const icon_template& row : kIconTable)
            rows.emplace(row.code, &row);
        return rows;
    }();
    const auto found = kRows.find(code);
    return found != kRows.end() ? found->second : nullptr;
}

} // namespace

PDrawSurface* RenderSVGTemplate(const char* svgTemplate, int kind, int height, int width, uint32_t colour)
{
    auto bitmap = std::make_unique<PDrawSurface>();
    const bool sizeOk = width > 0 && height > 0 && width <= kMaxIconSide && height <= kMaxIconSide;
    // A failed icon still has the size asked for, with no pixels: it lays out as the icon would and draws
    // nothing.
    const auto markFailed = [&]
    {
        if (sizeOk)
            bitmap->InitWithoutPixels(PRect{0, 0, float(width), float(height)});
        else
            *bitmap = PDrawSurface();
    };
    std::string text;
    if (svgTemplate != nullptr && TemplateFitsKind(svgTemplate, kind))
        text = Format(svgTemplate, kind, height, width, colour);
    NSVGimage* image = text.empty() ? nullptr : nsvgParse(text.data(), "px", 96.0f);
    if (image == nullptr)
    {
        std::printf("Could not open SVG image.\n");
        markFailed();
        return bitmap.release();
    }
    // nanosvg's rasteriser starts with the tolerances we want: tessellation 0.25, distance 0.01.
    NSVGrasterizer* rasterizer = nsvgCreateRasterizer();
    if (rasterizer == nullptr)
    {
        std::printf("Could not init rasterizer.\n");
        nsvgDelete(image);
        markFailed();
        return bitmap.release();
    }
    const int svgWidth = int(image->width);
    const int svgHeight = int(image->height);
    std::vector<uint8_t> rgba;
    bool allocated = sizeOk && svgWidth > 0 && svgHeight > 0 && svgWidth <= kMaxIconSide &&
                     svgHeight <= kMaxIconSide &&
                     bitmap->InitFromRect(PRect{0, 0, float(width), float(height)});
    if (allocated)
    {
        try
        {
            rgba.assign(size_t(svgWidth) * size_t(svgHeight) * 4, 0);
        }
        catch (const std::bad_alloc&)
        {
            allocated = false;
        }
    }
    if (!allocated)
    {
        std::printf("Could not alloc image buffer.\n");
        markFailed();
    }
    else
    {
        nsvgRasterize(rasterizer, image, 0, 0, 1.0f, rgba.data(), svgWidth, svgHeight, svgWidth * 4);
        // nanosvg writes R, G, B, A bytes with straight alpha; our pixels are 0xAARRGGBB.
        uint32_t* pixels = bitmap->Pixels();
        for (int y = 0; y < std::min(height, svgHeight); ++y)
            for (int x = 0; x < std::min(width, svgWidth); ++x)
            {
                const uint8_t* p = &rgba[(size_t(y) * size_t(svgWidth) + size_t(x)) * 4];
                pixels[size_t(y) * size_t(width) + size_t(x)] =
                    uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
    }
    nsvgDeleteRasterizer(rasterizer);
    nsvgDelete(image);
    return bitmap.release();
}

PDrawSurface* GetIconBitmap(uint32_t code, uint32_t colourToken, int height, int width)
{
    if (code == FourCC("xxxx")) code = FourCC("dbas");
    if (height <= 0) height = int(PFontManager::Get()->GetLineHeight());
    // Before any font is loaded there is no line height; icons still get a usable size.
    if (height <= 0) height = kFallbackIconHeight;
    if (width <= 0) width = height;
    const uint32_t colour = UIColorManager::Get()->GetColor(colourToken);

    IconCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const icon_cache_key key{code, width, height, colour};
    if (const auto found = cache.items.find(key); found != cache.items.end()) return found->second.get();
    const icon_template* row = FindRow(code);
    if (row == nullptr) return nullptr;
    // A row whose template is missing from the data renders as a failed template would.
    std::unique_ptr<PDrawSurface> bitmap(
        RenderSVGTemplate(GetEmbeddedIconTemplate(code), row->kind, height, width, colour));
    PDrawSurface* result = bitmap.get();
    cache.items.emplace(key, std::move(bitmap));
    return result;
}

int CountIconTableRows()
{
    return int(std::size(kIconTable));
}

bool GetIconTableRow(int index, uint32_t* code, int* kind)
{
    if (index < 0 || index >= CountIconTableRows()) return false;
    if (code != nullptr) *code = kIconTable[index].code;
    if (kind != nullptr) *kind = kIconTable[index].kind;
    return true;
}

int CountCachedIcons()
{
    IconCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return int(cache.items.size());
}
