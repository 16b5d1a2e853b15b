#include "model/song/TrackViewMode.h"

#include "model/song/Track.h"

namespace
{
constexpr uint32_t kMark = 0x2;
constexpr uint32_t kSavedParameterMark = 0x4;
constexpr uint8_t kSavedCurveMark = 0x10;
constexpr int32_t kColourByTrackAndVelocity = 139;

// Saves each mark in its spare bit (clearing the mark when asked) or, when restoring, moves it back.
template <typename Visit> void ForEachMarkedItem(Track& track, Visit visit)
{
    for (PhraseController* processor : track.processors)
        for (PhraseParameter& parameter : processor->parameters)
            visit(parameter.flags, kSavedParameterMark);
    if (track.ccCurves == nullptr) return;
    for (int i = 0; i < track.ccCurves->CountCurves(); ++i)
    {
        MIDICCCurve* curve = track.ccCurves->CurveAt(i);
        if (curve == nullptr) continue;
        uint32_t flags = curve->Flags();
        visit(flags, kSavedCurveMark);
        curve->SetFlags(static_cast<uint8_t>(flags));
    }
}
} // namespace

void ApplyTrackViewMode(const TrackViewModeOptions& options, Track* track)
{
    if (track == nullptr) return;
    track->viewLaneHeight = track->laneHeight;
    if (track->altLaneHeight > 0) track->laneHeight = track->altLaneHeight; // 0: the mode has no height yet
    track->savedNoteColouring = track->noteColouring;
    if (options.colourByTrackAndVelocity) track->noteColouring = kColourByTrackAndVelocity;
    ForEachMarkedItem(*track,
                      [&](uint32_t& flags, uint32_t saved)
                      {
                          if (flags & kMark)
                          {
                              flags |= saved;
                              if (options.clearMarks) flags &= ~kMark;
                          }
                          else
                          {
                              flags &= ~saved;
                          }
                      });
}

void RestoreTrackViewMode(const TList<Track*>& tracks)
{
    for (Track* track : tracks)
    {
        if (track == nullptr) continue;
        track->altLaneHeight = track->laneHeight;
        track->laneHeight = track->viewLaneHeight;
        track->noteColouring = track->savedNoteColouring;
        ForEachMarkedItem(*track,
                          [](uint32_t& flags, uint32_t saved)
                          {
                              if (flags & saved)
                                  flags |= kMark;
                              else
                                  flags &= ~kMark;
                          });
    }
}
