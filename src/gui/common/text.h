// Texts between the core (std::string, English formats) and the widgets (QString, translated).
#pragma once

#include "commands/operator.h"

#include <QCoreApplication>
#include <QString>

#include <string>

namespace nw::gui {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string ss(const QString& text) { return text.toStdString(); }

// A core text as the operator reads it: the format translated in the "nw" context (where the
// translation file keeps every text the core shows), then the arguments filled in.
inline QString ui(const OperatorText& text) {
    const QString translated = QCoreApplication::translate("nw", text.format.c_str());
    return qs(text.render_with(ss(translated)));
}

// The program's title, used on message boxes.
inline QString app_title() { return QCoreApplication::translate("nw", "Nodeweave Utility V5.20"); }

} // namespace nw::gui
