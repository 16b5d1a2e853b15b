#pragma once

class UIButton;
template <typename T> class UIUniversalController2T;

// The grid and snap rows of the rhythm editors: the disabled "Grid" and "Snap" icon labels and the two value
// selectors (ticks at 256 per quarter; the snap's "Off" is 1, the grid's "(Snap)" 0).
UIButton* CreateGridIconLabel();
UIButton* CreateSnapIconLabel();
UIUniversalController2T<int>* CreateSnapSelector(bool withOff);
UIUniversalController2T<int>* CreateGridSelector();
