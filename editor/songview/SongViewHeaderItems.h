#pragma once

#include "framework/TObjectList.h"

#include <cstdint>

class MIDICCCurve;
class SongView;
class Track;
struct mini_element_info;

// The contents of every band header, in layout and hit-search order. Controls that do not apply at the
// moment stay in the list; their availability answer switches them off.
namespace header_items
{
using List = TObjectList<mini_element_info*>;

void FillTimelineHeader(SongView& view, List& list);
void FillMasterHeader(SongView& view, List& list);
// The three controls of the composite header; its member rows follow with AddCompositeMember.
void FillCompositeHeader(SongView& view, List& list);
void AddCompositeMember(SongView& view, List& list, Track* member);
void FillVoicingHeader(SongView& view, List& list);
void FillTrackHeader(SongView& view, List& list, Track* track);
void FillControllerHeader(SongView& view, List& list, Track* track, MIDICCCurve* curve);
} // namespace header_items
