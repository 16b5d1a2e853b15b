#pragma once

class DatabaseRecord;
class MIDICCCurve;
class PDrawSurface;
struct PPoint;

// The envelope browser's drag picture: the curve preset's own 64 x 32 thumbnail, hot spot (4, 4). False, the
// image untouched, for an item without record or curve.
bool CurveDragImage(const MIDICCCurve& curve, PDrawSurface* image, PPoint* hotSpot);
bool CurveDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot);
