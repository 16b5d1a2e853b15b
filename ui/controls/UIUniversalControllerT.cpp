#include "ui/controls/UIUniversalControllerT.h"

// The instances the program uses, compiled once here.
template class UIUniversalControllerT<int>;
template class UIUniversalControllerT<short>;
template class UIUniversalControllerT<unsigned short>;
template class UIUniversalControllerT<signed char>;
template class UIUniversalControllerT<unsigned char>;
template class UIUniversalControllerT<float>;
template class UIUniversalControllerT<PString>;
