/*
 * Turns SVG resources into QIcons by painting each drawing into a transparent pixmap for every
 * size wanted. The application and document icons are rendered once and kept, whereas a toolbar
 * icon is rendered on each call.
 */
#include "ShellIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <initializer_list>

// The resources live in a static library, whose initialiser the linker would drop.
static void initialiseShellResources()
{
    Q_INIT_RESOURCE(marrow);
}

namespace shellicons {

namespace {

QIcon render(const QString& name, std::initializer_list<QSize> sizes)
{
    // A static initialiser runs once, here before the first resource is opened.
    static const bool initialised = (initialiseShellResources(), true);
    (void)initialised;
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QIcon icon;
    // A missing or unreadable drawing gives a null icon.
    if (!renderer.isValid())
        return icon;
    for (const QSize& size : sizes) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // The painter must let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon renderSquare(const QString& name)
{
    return render(name, {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64),
                         QSize(128, 128), QSize(256, 256)});
}

} // namespace

QIcon applicationIcon()
{
    // The first call needs a running QGuiApplication, because pixmaps cannot be made without one.
    static const QIcon icon = renderSquare(QStringLiteral("marrow"));
    return icon;
}

QIcon documentIcon()
{
    static const QIcon icon = renderSquare(QStringLiteral("document"));
    return icon;
}

QIcon buttonIcon(const QString& themeName, const QString& name)
{
    // Twice the size as well, for screens that scale.
    return QIcon::fromTheme(themeName, render(name, {QSize(16, 15), QSize(32, 30)}));
}

} // namespace shellicons
