// The toolbar's pictures, drawn rather than shipped: one consistent set at 32x32, with the
// disabled look derived from the normal one.
#pragma once

#include <QIcon>

namespace nw::gui {

enum class ToolIcon {
    rescan,
    network,
    locate,
    browser,
    firmware,
    login,
    logout,
    com_port,
    import_settings,
    export_settings,
    telnet,
    linkora,
    linkora_un,
};

// The picture with its Normal and Disabled pixmaps.
QIcon tool_icon(ToolIcon which);
// The disabled look of a picture: every picture fades by the same rule.
QPixmap disabled_pixmap(const QPixmap& normal);
// The program's icon and the splash picture.
QIcon app_icon();
QPixmap splash_pixmap();

} // namespace nw::gui
