#pragma once

class RTSongRenderer;
class UIButton;

// A properties editor's "Preview" toggle stays pressed while its preview plays: when the renderer stops, the
// button is released on a thread of its own under its window's lock, and only while the window still holds
// it (the editor may have closed long before).
void ReleaseButtonWhenPreviewStops(RTSongRenderer* renderer, UIButton* button);
