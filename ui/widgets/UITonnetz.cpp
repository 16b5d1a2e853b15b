/*
 * Draws a triangular lattice of notes around the key of a scale and turns mouse positions on it
 * into notes, triads and hover highlights. One layout routine computes the nodes and, when asked,
 * also paints them, so hit tests work on the positions of the latest layout. That node list is
 * shared state behind fNodeLock, and it is empty until the first Draw or LayoutNodes. Mouse
 * handlers try node circles first and fall back to the three nearest nodes as a triangle. Zoom and
 * hover changes only store values and invalidate; the next draw rebuilds the nodes.
 */
#include "ui/widgets/UITonnetz.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
uint32_t WithAlpha(uint32_t colour, uint32_t alpha)
{
    return (colour & 0x00ffffffu) | (alpha << 24);
}

// Each colour channel times 0.75, plus 63.75 on a dark background: the lighter (or darker) companion.
uint32_t Softened(uint32_t colour, bool dark)
{
    // Alpha is carried over unchanged. On a dark background the result is a mix with a quarter of
    // white: 200 becomes 150 + 63.75, cut to 213, and 255 stays 255.
    uint32_t out = colour & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        float channel = static_cast<float>((colour >> shift) & 0xff) * 0.75f;
        if (dark) channel += 63.75f;
        out |= static_cast<uint32_t>(std::min(255.0f, channel)) << shift;
    }
    return out;
}

// Multiplies each colour channel and keeps alpha. Nothing is clamped, so factor has to stay within
// 0 to 1; a larger one could spill a channel into its neighbour's bits.
uint32_t Scaled(uint32_t colour, float factor)
{
    uint32_t out = colour & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= static_cast<uint32_t>(static_cast<float>((colour >> shift) & 0xff) * factor) << shift;
    return out;
}

// Raises the saturation and the value of a colour (HSV, bytes), each held at 255.
uint32_t Brightened(uint32_t colour, int saturation, int value)
{
    const float r = static_cast<float>((colour >> 16) & 0xff), g = static_cast<float>((colour >> 8) & 0xff),
                b = static_cast<float>(colour & 0xff);
    const float high = std::max({r, g, b}), low = std::min({r, g, b});
    // The hue is counted in sextants, 0 up to 6, instead of degrees. It stays 0 for a grey, where
    // the division below would be by zero, so added saturation turns a grey reddish: 100, 100, 100
    // with 60 and 20 gives about 120, 91, 91.
    float h = 0;
    if (high > low)
    {
        if (high == r)
            h = std::fmod((g - b) / (high - low), 6.0f);
        else if (high == g)
            h = (b - r) / (high - low) + 2;
        else
            h = (r - g) / (high - low) + 4;
        // With red highest and blue above green the quotient is negative; adding 6 brings it into
        // the last sextant.
        if (h < 0) h += 6;
    }
    const float s =
        std::min(255.0f, (high > 0 ? (high - low) / high * 255.0f : 0) + static_cast<float>(saturation));
    const float v = std::min(255.0f, high + static_cast<float>(value));
    // Back to RGB: c is the spread between the highest and lowest channel, x the middle channel's
    // share of it, and m the base added to all three so that the highest reaches v.
    const float c = v * s / 255.0f;
    const float x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    float rr = 0, gg = 0, bb = 0;
    const int sector = static_cast<int>(h) % 6;
    switch (sector)
    {
    case 0:
        rr = c, gg = x;
        break;
    case 1:
        rr = x, gg = c;
        break;
    case 2:
        gg = c, bb = x;
        break;
    case 3:
        gg = x, bb = c;
        break;
    case 4:
        rr = x, bb = c;
        break;
    default:
        rr = c, bb = x;
        break;
    }
    const float m = v - c;
    return (colour & 0xff000000u) | (static_cast<uint32_t>(rr + m) << 16) |
           (static_cast<uint32_t>(gg + m) << 8) | static_cast<uint32_t>(bb + m);
}

// A filled triangle, row by row, blended.
void FillTriangle(PDrawSurface* surface, PPoint a, PPoint b, PPoint c, uint32_t colour)
{
    const float top = std::floor(std::min({a.y, b.y, c.y}));
    const float bottom = std::ceil(std::max({a.y, b.y, c.y}));
    const PPoint edges[3][2] = {{a, b}, {b, c}, {c, a}};
    for (float y = top; y < bottom; ++y)
    {
        // Rows are sampled at their pixel centre. For corners (0,0), (10,0), (5,10) the first row
        // samples 0.5, crosses the sides at 0.25 and 9.75, and fills 0 to 10.
        const float sample = y + 0.5f;
        float left = 1e9f, right = -1e9f;
        for (const auto& edge : edges)
        {
            const PPoint p = edge[0], q = edge[1];
            // Level edges are skipped because the interpolation divides by q.y - p.y; the two
            // other edges bound the row.
            if ((sample < std::min(p.y, q.y)) || (sample > std::max(p.y, q.y)) || p.y == q.y) continue;
            const float x = p.x + (sample - p.y) * (q.x - p.x) / (q.y - p.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // If no edge crosses the row, left and right keep their start values and nothing is drawn.
        // Each row is filled once, so a translucent colour is not blended twice within one
        // triangle.
        if (left < right)
            surface->FillRect(PRect(std::round(left), y, std::round(right), y + 1), pixel_mode::Blend,
                              colour);
    }
}

// Moves a corner towards the centroid. With a factor of 0.8 a corner 50 away ends up 40 away,
// which leaves a gap between neighbouring triangles.
PPoint Shrunk(PPoint p, PPoint centroid, float factor)
{
    return PPoint(centroid.x + (p.x - centroid.x) * factor, centroid.y + (p.y - centroid.y) * factor);
}

const char* const kDegreeNames[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                      "VII", "VIII", "IX",  "X",  "XI", "XII"};
} // namespace

UITonnetz::UITonnetz(void* owner)
    : UIElement(PRect(0, 0, 1, 1), nullptr,
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1,
                64000, 0, 0),
      fOwner(owner)
{
}

// Defined here rather than in the header, because the unique_ptr to PFormattedText needs the
// complete type to destroy it.
UITonnetz::~UITonnetz() = default;

// Keeps the chord in two forms, as scale degrees and resolved against the scale. Both are worked
// out from the fScale of this moment and SetScale does not redo them, so set the scale first and
// call this again after changing it.
void UITonnetz::SetChord(const BasicChord& chord)
{
    fChord = chord;
    fChord.ConvertToScaleDegree(&fScale);
    fResolvedChord = chord;
    fResolvedChord.ResolveScaleDegree(&fScale);
    Invalidate();
}

// The other measures follow from this one. With the default zoom of 6 the distance is 6 * 10 + 40
// = 100, the row height 86 and the node radius 20.
float UITonnetz::NodeDistance() const
{
    return std::floor(static_cast<float>(fZoom) * fZoomStep + 40 + fExtraDistance);
}
float UITonnetz::RowHeight() const
{
    return std::floor(0.866f * NodeDistance());
}
float UITonnetz::NodeRadius() const
{
    return std::floor(0.2f * NodeDistance());
}

int UITonnetz::PitchClassAt(int row, int column, int key)
{
    // The pattern repeats after 24 rows and 12 columns; adding 1200, a multiple of both, keeps the
    // remainder positive for rows above and columns left of the centre.
    const int q = ((row % 24) + 1200) % 24;
    const int k = q / 2;
    // start is the row's offset in fifths, which the factor 7 below turns into semitones. Row 1,
    // column 0 gives 8 fifths, 56 % 12 = 8, a major third below the key; column 1 gives 9 fifths,
    // 63 % 12 = 3, a minor third above it.
    const int start = q % 2 == 0 ? (5 * k) % 12 : (8 + 5 * k) % 12;
    const int col = ((column % 12) + 1200) % 12;
    return (7 * ((start + col) % 12) + key % 12 + 12) % 12;
}

bool UITonnetz::InScale(int pitchClass) const
{
    for (int i = 0; i < fScale.intervals.Count(); ++i)
        if ((fScale.root + fScale.intervals[i]) % 12 == pitchClass) return true;
    return false;
}

// Tests against the resolved chord; an empty chord marks no node.
bool UITonnetz::InChord(int pitchClass) const
{
    return fResolvedChord.intervals.Count() > 0 && fResolvedChord.ContainsPitch(pitchClass, &fScale);
}

PString UITonnetz::LabelOf(int pitchClass) const
{
    if (!fShowDegrees) return GetNoteName(pitchClass, false, &fScale, true);
    int8_t alteration = 0;
    const int degree = fScale.GetDegreeOfNote(pitchClass, &alteration);
    PString text;
    if (alteration < 0) text += "b";
    if (alteration > 0) text += "#";
    // The degree counts from 0, so 0 reads "I"; the clamp keeps any other result inside the table.
    text += kDegreeNames[std::clamp(degree, 0, 11)];
    return text;
}

void UITonnetz::LayoutNodes()
{
    std::lock_guard<std::recursive_mutex> lock(fNodeLock);
    LayoutNodesLocked(false, nullptr);
}

// Returns a copy taken under the lock, so the caller can go through it while a draw rebuilds the
// original.
std::vector<tonnetz_node> UITonnetz::Nodes()
{
    std::lock_guard<std::recursive_mutex> lock(fNodeLock);
    return fNodes;
}

// Centres the text on the point, at whole pixels. All labels share the one fLabel object, which
// has to exist already; the drawing layout creates it before its loop.
void UITonnetz::DrawLabel(PDrawSurface* surface, const PString& text, float x, float y, uint32_t colour)
{
    fLabel->SetText(text);
    fLabel->SetColour(colour);
    int32_t width = 0, height = 0;
    fLabel->GetSize(&width, &height);
    const PPoint origin(std::floor(x - static_cast<float>(width) / 2),
                        std::floor(y - static_cast<float>(height) / 2));
    fLabel->Draw(surface, &origin);
}

// Rebuilds fNodes from scratch and, with draw set, paints each node in the same pass, which keeps
// the picture and the hit tests on identical coordinates. The caller holds fNodeLock; surface may
// be null only when draw is false.
void UITonnetz::LayoutNodesLocked(bool draw, PDrawSurface* surface)
{
    fNodes.clear();
    const float d = NodeDistance();
    const float h = RowHeight();
    const float r = NodeRadius();
    const float half = std::floor(0.5f * d);
    const float cx = std::floor((fFrame.left + fFrame.right) / 2);
    const float cy = std::floor((fFrame.top + fFrame.bottom) / 2);
    // Whole rows and columns that fit between the centre and the frame's edge. A 400 by 200 frame
    // at distance 100 gives n = 1 and m = 2; the loops go one step further each way, so 5 rows of
    // 7 nodes are laid out.
    const int n = static_cast<int>((cy - fFrame.top) / h);
    const int m = static_cast<int>((cx - fFrame.left) / d);
    const int key = fScale.root;

    uint32_t background = 0, s = 0, k = 0, k75 = 0, e = 0, lightS = 0, lightK = 0, o25 = 0, o50 = 0, o63 = 0;
    if (draw)
    {
        UIColorManager* colours = UIColorManager::Get();
        background = colours->GetColor(0xf00000);
        // The weights add up to 256, so the sum stays below 0x10000 and bit 0x8000 means a
        // weighted brightness of at least 128. Grey 128 gives 32768 and counts as light, grey 127
        // gives 32512 and counts as dark.
        const uint32_t luminance =
            ((background >> 16) & 0xff) * 76 + ((background >> 8) & 0xff) * 152 + (background & 0xff) * 28;
        const bool light = (luminance & 0x8000) != 0;
        o25 = light ? 0x40000000 : 0x40FFFFFF;
        o50 = light ? 0x80000000 : 0x80FFFFFF;
        o63 = light ? 0xA0000000 : 0xA0FFFFFF;
        s = Brightened(colours->GetColor(0x2c0000), 60, 20);
        k = colours->GetColor(0x2b0000);
        k75 = Scaled(k, 0.75f);
        e = Softened(background, !light);
        lightS = Softened(s, !light);
        lightK = Softened(k, !light);
        surface->FillRect(fFrame, pixel_mode::Copy, background);
        // The label's font depends on the node radius, so it is fetched again only when the zoom
        // has changed that radius.
        if (!fLabel || fLabelRadius != r)
        {
            PFontManager* fonts = PFontManager::Get();
            PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, std::floor(1.1f * r), 0);
            if (!fLabel)
                fLabel = std::make_unique<PFormattedText>("", font, 0xff000000);
            else
                fLabel->SetFont(font);
            if (font != nullptr) font->Release();
            fLabelRadius = r;
        }
    }

    // Odd rows sit half a step to the left. The test is against 0 because j % 2 is -1 for negative
    // odd rows. With a distance of 100, row 1, column 0 lies at cx - 50, cy + 86.
    auto position = [&](int j, int c)
    {
        return PPoint(cx + static_cast<float>(c) * d - ((j % 2 != 0) ? half : 0),
                      cy + static_cast<float>(j) * h);
    };
    for (int j = -(n + 1); j <= n + 1; ++j)
    {
        for (int c = -(m + 1); c <= m + 1; ++c)
        {
            const PPoint p = position(j, c);
            const int pc = PitchClassAt(j, c, key);
            int16_t flags = 0;
            if (InScale(pc)) flags |= kInScale;
            if (InChord(pc)) flags |= kInChord;
            if (draw)
            {
                const PPoint right(p.x + d, p.y);
                const PPoint lowerRight(p.x + half, p.y + h);
                const PPoint lowerLeft(p.x - half, p.y + h);
                // Each node draws just its edges to the right and downwards; the other three
                // directions belong to its neighbours, so no edge is painted twice.
                for (PPoint other : {right, lowerRight, lowerLeft})
                {
                    const PPoint mid((p.x + other.x) / 2, (p.y + other.y) / 2);
                    // Half the factor to each side of the midpoint: at 0.4 the line covers the
                    // middle 40 of a distance of 100 and stays clear of both node circles.
                    const float f = fEdgeFactor / 2;
                    surface->DrawThickLineAA(mid.x - (other.x - p.x) * f, mid.y - (other.y - p.y) * f,
                                             mid.x + (other.x - p.x) * f, mid.y + (other.y - p.y) * f, e, 2);
                }
                // This node, its right neighbour and the node below between them are 0, 7 and 3
                // semitones up: the minor triad on this note.
                const PPoint downCentroid((p.x + right.x + lowerRight.x) / 3,
                                          (p.y + right.y + lowerRight.y) / 3);
                FillTriangle(surface, Shrunk(p, downCentroid, 0.8f), Shrunk(right, downCentroid, 0.8f),
                             Shrunk(lowerRight, downCentroid, 0.8f), WithAlpha(fMinorColour, 0x40));
                // This node and the two below it are 0, 8 and 3 semitones up, which is the major
                // triad whose root is the lower left node.
                const PPoint upCentroid((p.x + lowerLeft.x + lowerRight.x) / 3,
                                        (p.y + lowerLeft.y + lowerRight.y) / 3);
                FillTriangle(surface, Shrunk(p, upCentroid, 0.8f), Shrunk(lowerLeft, upCentroid, 0.8f),
                             Shrunk(lowerRight, upCentroid, 0.8f), WithAlpha(fMajorColour, 0x40));
                // A triangle is identified by its first node in reading order plus its direction,
                // as MouseMoved stores it. Exact comparison works because the stored point was
                // copied from a node that this same arithmetic produced.
                if (fHoveredTriangle.x == p.x && fHoveredTriangle.y == p.y)
                {
                    if (fHoveredTriangleDown)
                        FillTriangle(surface, Shrunk(p, downCentroid, 0.8f),
                                     Shrunk(right, downCentroid, 0.8f),
                                     Shrunk(lowerRight, downCentroid, 0.8f), o25);
                    else
                        FillTriangle(surface, Shrunk(p, upCentroid, 0.8f),
                                     Shrunk(lowerLeft, upCentroid, 0.8f),
                                     Shrunk(lowerRight, upCentroid, 0.8f), o25);
                }
                const bool hovered = fHoveredNode.x == p.x && fHoveredNode.y == p.y;
                const uint32_t scaleColour = hovered ? lightS : s;
                const uint32_t chordColour = hovered ? lightK : k;
                if (flags & kInScale)
                {
                    // The background circle at 0.9 r leaves a ring of a tenth of the radius; the
                    // key's own node in the centre starts at 1.1 r, so its ring is twice as wide.
                    const float outer = (j == 0 && c == 0) ? r * 1.1f : r;
                    surface->DrawCircle(p.x, p.y, outer, -1, scaleColour, pixel_mode::Blend);
                    surface->DrawCircle(p.x, p.y, 0.9f * r, -1, background, pixel_mode::Blend);
                }
                if (flags & kInChord)
                {
                    surface->DrawCircle(p.x, p.y, 0.8f * r, -1, k75, pixel_mode::Blend);
                    surface->DrawCircle(p.x, p.y, 0.8f * r - 1, -1, chordColour, pixel_mode::Blend);
                }
                if (!(flags & (kInScale | kInChord)) && hovered)
                    surface->DrawCircle(p.x, p.y, r, -1, o25, pixel_mode::Blend);
                const PString label = LabelOf(pc);
                DrawLabel(surface, label, p.x, p.y, (flags & (kInScale | kInChord)) ? 0xFFFFFFFF : o50);
                // The spot above the edge to the right neighbour lies in the major triad rooted on
                // this note, the spot below it in the minor one, hence the plain name there and
                // the "m" here below.
                DrawLabel(surface, label, p.x + half, p.y - std::floor(0.35f * h), o63);
                PString minor = label;
                minor += "m";
                DrawLabel(surface, minor, p.x + half, p.y + std::floor(0.35f * h), o63);
            }
            fNodes.push_back({p.x, p.y, r, static_cast<int16_t>(pc), flags});
        }
    }
}

void UITonnetz::Draw(PDrawSurface* surface)
{
    const PRect savedClip = surface->Clip();
    // The outermost nodes reach past the frame, so drawing is cut to it; the former clip is put
    // back at the end.
    surface->SetClip(savedClip & fFrame);
    {
        std::lock_guard<std::recursive_mutex> lock(fNodeLock);
        LayoutNodesLocked(true, surface);
    }
    surface->SetClip(savedClip);
}

// The circle's rim counts as inside. The result points into fNodes, so it holds only until the
// next layout clears that vector.
const tonnetz_node* UITonnetz::FindNode(PPoint point)
{
    std::lock_guard<std::recursive_mutex> lock(fNodeLock);
    for (const tonnetz_node& node : fNodes)
    {
        const float dx = point.x - node.x, dy = point.y - node.y;
        if (std::sqrt(dx * dx + dy * dy) <= node.radius) return &node;
    }
    return nullptr;
}

// Picks the closest node not yet taken, three times over, so the result is ordered from near to
// far. Squared distances suffice for comparing, and on a tie the lower index wins. The caller
// holds fNodeLock.
std::vector<int> UITonnetz::NearestThree(PPoint point)
{
    std::vector<int> taken;
    for (int round = 0; round < 3; ++round)
    {
        int best = -1;
        float bestDistance = 0;
        for (int i = 0; i < static_cast<int>(fNodes.size()); ++i)
        {
            if (std::find(taken.begin(), taken.end(), i) != taken.end()) continue;
            const float dx = point.x - fNodes[i].x, dy = point.y - fNodes[i].y;
            const float distance = dx * dx + dy * dy;
            if (best < 0 || distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        if (best < 0) break;
        taken.push_back(best);
    }
    return taken;
}

// A triangle of the lattice has two corners in one row and the third in another. The nearest three
// are sorted into that pair and the single one; three nodes in one row, or in three different
// rows, are refused.
bool UITonnetz::FindTriangle(PPoint point, int* indices)
{
    std::lock_guard<std::recursive_mutex> lock(fNodeLock);
    const std::vector<int> three = NearestThree(point);
    if (three.size() < 3) return false;
    const tonnetz_node& a = fNodes[three[0]];
    const tonnetz_node& b = fNodes[three[1]];
    const tonnetz_node& c = fNodes[three[2]];
    int single, pairFirst, pairSecond;
    if (a.y == b.y && c.y != a.y)
        single = three[2], pairFirst = three[0], pairSecond = three[1];
    else if (a.y == c.y && b.y != a.y)
        single = three[1], pairFirst = three[0], pairSecond = three[2];
    else if (b.y == c.y && a.y != b.y)
        single = three[0], pairFirst = three[1], pairSecond = three[2];
    else
        return false;
    if (fNodes[pairFirst].x > fNodes[pairSecond].x) std::swap(pairFirst, pairSecond);
    // A single corner above the pair comes first, otherwise last. Callers rely on this: the first
    // two indices share a row exactly when the triangle points down.
    if (fNodes[single].y < fNodes[pairFirst].y)
    {
        indices[0] = single;
        indices[1] = pairFirst;
        indices[2] = pairSecond;
    }
    else
    {
        indices[0] = pairFirst;
        indices[1] = pairSecond;
        indices[2] = single;
    }
    return true;
}

bool UITonnetz::DetectTriad(PPoint point, int16_t* root, int16_t* third, int16_t* fifth)
{
    std::lock_guard<std::recursive_mutex> lock(fNodeLock);
    const std::vector<int> three = NearestThree(point);
    if (three.size() < 3) return false;
    int pcs[3] = {fNodes[three[0]].pitchClass, fNodes[three[1]].pitchClass, fNodes[three[2]].pitchClass};
    // Sorting by pitch class loses the positions but leaves just three cases, depending on whether
    // the root is the lowest, middle or highest value. Raising wrapped notes by 12 keeps them
    // above the root.
    std::sort(pcs, pcs + 3);
    const int low = pcs[0], mid = pcs[1], high = pcs[2];
    // Root lowest, as in 0, 4, 7.
    if ((mid - low == 3 || mid - low == 4) && high - low == 7)
    {
        *root = static_cast<int16_t>(low), *third = static_cast<int16_t>(mid),
        *fifth = static_cast<int16_t>(high);
        return true;
    }
    // Root in the middle: 0, 5, 9 becomes root 5, third 9, fifth 12.
    if ((high - mid == 3 || high - mid == 4) && mid - low == 5)
    {
        *root = static_cast<int16_t>(mid), *third = static_cast<int16_t>(high),
        *fifth = static_cast<int16_t>(low + 12);
        return true;
    }
    // Root highest: 0, 4, 9 becomes root 9, third 12, fifth 16, a minor triad.
    if ((high - low == 8 || high - low == 9) && high - mid == 5)
    {
        *root = static_cast<int16_t>(high), *third = static_cast<int16_t>(low + 12);
        *fifth = static_cast<int16_t>(mid + 12);
        return true;
    }
    return false;
}

void UITonnetz::MouseDown(PPoint point, int buttons, int, int)
{
    if (const tonnetz_node* node = FindNode(point))
    {
        // Both values are taken from the node before the callback runs, since a handler may cause
        // a new layout that ends the pointer's use.
        const int pitchClass = node->pitchClass;
        const bool add = (node->flags & kInChord) == 0;
        if (fOnNote) fOnNote(this, pitchClass, add, buttons == 2);
        Invalidate();
        return;
    }
    int16_t root = 0, third = 0, fifth = 0;
    if (!DetectTriad(point, &root, &third, &fifth)) return;
    BasicChord chord;
    if (ChordDB* db = GetChordDB())
    {
        // The offsets are at most 11 for the root and 18 for the fifth, so the pitches lie between
        // 60 and 78, in rising order.
        const unsigned char pitches[3] = {static_cast<unsigned char>(60 + root),
                                          static_cast<unsigned char>(60 + third),
                                          static_cast<unsigned char>(60 + fifth)};
        db->FindOrCreateChord(pitches, 3, &chord, false, false);
    }
    else
    {
        // No chord library: the plain triad.
        chord.SetTriad(root, third - root == 3);
    }
    if (chord.intervals.Count() > 0 && fOnChord) fOnChord(this, chord, buttons == 2);
}

void UITonnetz::MouseUp(PPoint)
{
    if (fOnRelease) fOnRelease(this);
}

// Highlights either a node or a triangle and invalidates only when the highlight changes, so
// moving within one shape causes no redraw. The point (-1, -1) stands for no highlight.
void UITonnetz::MouseMoved(PPoint point, UITransitMode transit, PMessage*)
{
    if (transit == UI_TRANSIT_EXITED)
    {
        if (fHoveredNode.x != -1 || fHoveredNode.y != -1)
        {
            fHoveredNode = PPoint(-1, -1);
            Invalidate();
        }
        if (fHoveredTriangle.x != -1 || fHoveredTriangle.y != -1)
        {
            fHoveredTriangle = PPoint(-1, -1);
            Invalidate();
        }
        return;
    }
    if (const tonnetz_node* node = FindNode(point))
    {
        if (fHoveredNode.x != node->x || fHoveredNode.y != node->y)
        {
            fHoveredNode = PPoint(node->x, node->y);
            // Dropping the triangle here also makes a return to that same triangle count as a
            // change, which is what triggers the redraw that removes the node's highlight.
            fHoveredTriangle = PPoint(-1, -1);
            Invalidate();
        }
        return;
    }
    const bool hadNode = fHoveredNode.x != -1 || fHoveredNode.y != -1;
    fHoveredNode = PPoint(-1, -1);
    int indices[3];
    if (FindTriangle(point, indices))
    {
        std::lock_guard<std::recursive_mutex> lock(fNodeLock);
        const PPoint first(fNodes[indices[0]].x, fNodes[indices[0]].y);
        const bool down = fNodes[indices[0]].y == fNodes[indices[1]].y;
        // The direction has to be compared as well, because a node can be the first corner of both
        // an upward and a downward triangle.
        if (first.x != fHoveredTriangle.x || first.y != fHoveredTriangle.y || down != fHoveredTriangleDown)
        {
            fHoveredTriangle = first;
            fHoveredTriangleDown = down;
            Invalidate();
        }
        return;
    }
    if (hadNode) Invalidate();
}

// Each wheel event moves the zoom by one step, whatever the size of delta.
void UITonnetz::MouseWheel(PPoint, float delta, int)
{
    if (delta > 0)
        ZoomIn();
    else
        ZoomOut();
}

// The clamped zoom is also written through fZoomTarget, if set, so the variable behind it must
// outlive this element or be detached first. With the default settings the node distance runs from
// 50 at zoom 1 to 280 at zoom 24.
void UITonnetz::ZoomIn()
{
    fZoom = std::clamp(fZoom + 1, fZoomMinimum, fZoomMaximum);
    if (fZoomTarget != nullptr) *fZoomTarget = fZoom;
    Invalidate();
}

void UITonnetz::ZoomOut()
{
    fZoom = std::clamp(fZoom - 1, fZoomMinimum, fZoomMaximum);
    if (fZoomTarget != nullptr) *fZoomTarget = fZoom;
    Invalidate();
}

// The wanted size is only a preference; the minimum of 300 by 200 is fixed. The values are set
// before ApplyLimitsAndRules so that it works on the new ones.
void UITonnetz::CalculateLimits()
{
    fPreferredWidth = fWantedWidth;
    fPreferredHeight = fWantedHeight;
    fMinWidth = 300;
    fMinHeight = 200;
    ApplyLimitsAndRules();
}
