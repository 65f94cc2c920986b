#pragma once
// The application's icons, drawn from the SVG files in the resources. Toolbar buttons
// prefer the desktop's icon theme and fall back to our own drawings.

#include <QIcon>
#include <QString>

namespace shellicons {

// The application's icon (main window, about box).
[[nodiscard]] QIcon applicationIcon();
// A save file's icon (child windows).
[[nodiscard]] QIcon documentIcon();
// A 16 x 15 toolbar button: the theme's icon called themeName, or resources/icons/<name>.svg.
[[nodiscard]] QIcon buttonIcon(const QString& themeName, const QString& name);

} // namespace shellicons
