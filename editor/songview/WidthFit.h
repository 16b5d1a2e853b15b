#pragma once

class SongFragment;
class SongView;

// The song view's fit of the song to its width: the zoom that shows a fragment whole, and the composition's
// fit that waits for the view's first width and then follows its width until the user zooms or scrolls. A
// class of its own because what the last fit was made for concerns nothing else; the view asks it at each
// frame whether the fit must follow.
class WidthFit
{
public:
    explicit WidthFit(SongView& view);
    ~WidthFit();
    WidthFit(const WidthFit&) = delete;
    WidthFit& operator=(const WidthFit&) = delete;

    // The horizontal scale that shows the laid-out content in the view's width.
    float SongFitZoom() const;
    // The zoom that shows the fragment (null: the composition) in the view's width, scrolled to its start.
    // Without a width yet the composition's fit waits for the first frame that shows the view with one; the
    // composition's fit then follows the view's width until something else sets the zoom or the scroll
    // (SongViewZoomToFit.cpp), so that a window whose first layout comes at another size than its last ends
    // up fitted to its last.
    void ZoomToFit(SongFragment* fragment, bool structure = true);
    float ZoomToFitRoom(float width) const;
    // At each frame: the fit still waiting for a width, or the fit following a changed width.
    void KeepZoomFitted();
    void FitFromFrame();
    // Set while the composition's fit waits for the view's width; a composition's own zoom clears it.
    bool zoom_to_fit_pending = false;
    // The width, zoom and scroll of the composition's last fit (width 0: the fit no longer follows).
    float zoom_fit_width = 0;
    float zoom_fit_zoom = 0;
    float zoom_fit_scroll = 0;

private:
    SongView& fView;
};
