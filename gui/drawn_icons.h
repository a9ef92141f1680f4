// The few icons the dialogs need, from the desktop's icon theme when it has them and
// drawn here otherwise (a bare X server has no theme), so that none is ever missing.
#pragma once

#include <QIcon>

namespace gui {

QIcon lockIcon();
// An eye, open ("reveal") or struck through ("conceal").
QIcon eyeIcon(bool open);

} // namespace gui
