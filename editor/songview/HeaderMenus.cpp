/*
 * Keeps a reference to the view, which must outlive this object.
 */
#include "editor/songview/HeaderMenus.h"

HeaderMenus::HeaderMenus(SongView& view) : fView(view) {}

HeaderMenus::~HeaderMenus() = default;
