#include "ui/controls/UIValueSelector.h"

// The instances the program uses, compiled once here.
template class UIValueSelector<int>;
template class UIValueSelector<short>;
template class UIValueSelector<float>;
template class UIValueSelector<signed char>;
template class UIValueSelector<unsigned char>;
