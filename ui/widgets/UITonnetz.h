#pragma once

#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PFormattedText;

// One drawn lattice node: its centre, radius, pitch class and marks (0x1 in the scale, 0x2 in the chord).
struct tonnetz_node
{
    float x = 0;
    float y = 0;
    float radius = 0;
    int16_t pitchClass = 0;
    int16_t flags = 0;
};

// The Tonnetz around the key of a scale: fifths to the right, major thirds down-left, minor thirds
// down-right. It marks the scale and the chord, shades the major and minor triads, and reports clicks on a
// note (its pitch class) or inside a triangle (the triad as a chord).
class UITonnetz : public UIElement
{
public:
    static constexpr int16_t kInScale = 0x1;
    static constexpr int16_t kInChord = 0x2;

    explicit UITonnetz(void* owner);
    ~UITonnetz() override;

    void SetScale(const Scale& scale) { fScale = scale; }
    void SetChord(const BasicChord& chord);
    // The first node whose circle holds the point; null when none.
    const tonnetz_node* FindNode(PPoint point);
    // The triad of the three nodes nearest the point: root, third and fifth as semitones (the third and
    // fifth may lie an octave up); false when they form no major or minor triad.
    bool DetectTriad(PPoint point, int16_t* root, int16_t* third, int16_t* fifth);
    // The triangle under the point as three node indices in reading order; false when none.
    bool FindTriangle(PPoint point, int* indices);
    void ZoomIn();
    void ZoomOut();

    // Geometry of the current zoom.
    float NodeDistance() const;
    float RowHeight() const;
    float NodeRadius() const;
    // The pitch class at row j (down positive), column c of the lattice around the key.
    static int PitchClassAt(int row, int column, int key);
    // Rebuilds the node array from the frame and the zoom, as every draw does.
    void LayoutNodes();
    std::vector<tonnetz_node> Nodes();

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint point) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;

    // The size the Tonnetz asks for in its layout; its owners keep the size it was last left at.
    float fWantedWidth = 400;
    float fWantedHeight = 200;
    float fZoomStep = 10.0f;
    float fEdgeFactor = 0.4f;
    int32_t fZoomMinimum = 1;
    int32_t fZoomMaximum = 24;
    int32_t fZoom = 6;
    int32_t* fZoomTarget = nullptr;
    float fExtraDistance = 0;
    void* fOwner;
    bool fShowDegrees = false;
    // The triad colours (the editor passes its "tonality_major" and "tonality_minor" preferences).
    uint32_t fMajorColour = 0xFFFF0000;
    uint32_t fMinorColour = 0xFF0070FF;
    std::function<void(UITonnetz*, int, bool, bool)> fOnNote;
    std::function<void(UITonnetz*, BasicChord, bool)> fOnChord;
    std::function<void(UITonnetz*)> fOnRelease;

    const BasicChord& Chord() const { return fChord; }
    const BasicChord& ResolvedChord() const { return fResolvedChord; }
    PPoint HoveredNode() const { return fHoveredNode; }
    PPoint HoveredTriangle() const { return fHoveredTriangle; }
    bool HoveredTriangleDown() const { return fHoveredTriangleDown; }

private:
    // Under the node lock.
    void LayoutNodesLocked(bool draw, PDrawSurface* surface);
    // The three nodes nearest the point; fewer when there are fewer nodes.
    std::vector<int> NearestThree(PPoint point);
    bool InScale(int pitchClass) const;
    bool InChord(int pitchClass) const;
    PString LabelOf(int pitchClass) const;
    void DrawLabel(PDrawSurface* surface, const PString& text, float x, float y, uint32_t colour);

    BasicChord fChord;
    BasicChord fResolvedChord;
    Scale fScale;
    std::unique_ptr<PFormattedText> fLabel;
    float fLabelRadius = 0;
    std::vector<tonnetz_node> fNodes;
    std::recursive_mutex fNodeLock;
    PPoint fHoveredNode{-1, -1};
    PPoint fHoveredTriangle{-1, -1};
    bool fHoveredTriangleDown = false;
};
