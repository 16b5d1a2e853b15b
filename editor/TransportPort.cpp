/*
 * Passes both switches on, the region only with a valid selection.
 */
#include "editor/TransportPort.h"

void TransportPort::SetLoopAndRegion(bool loop, bool region)
{
    fModel.SetLoop(loop);
    fModel.SetRegion(region && fModel.HasValidSelection());
}
