#include "ui/controls/UIUniversalController2T.h"

// The instances the program uses, compiled once here.
template class UIUniversalController2T<int>;
template class UIUniversalController2T<short>;
template class UIUniversalController2T<unsigned char>;
template class UIUniversalController2T<signed char>;
template class UIUniversalController2T<float>;
template class UIUniversalController2T<PString>;
