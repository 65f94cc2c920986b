/*
 * Draws the map of one open document in its own window, with pan, zoom, a legend and a status
 * text. The window reads a world map from the document and owns it, and the canvas keeps a
 * reference to that same object, so a later reading is assigned into it rather than put beside it.
 * The canvas turns the map into a cached picture at a whole-number scale and places it with two
 * values, origin_ and zoom_, which painting and hit testing share. Mouse input goes back through
 * those values to a square, whose description feeds the status text and tooltip. Clicks and export
 * requests leave as signals that carry the document.
 */
#include "CMapWindow.h"

#include "MarrowDocument.h"
#include "document/CivRows.h"
#include "map/MapImage.h"
#include "text/RaceNameText.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QScrollArea>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

namespace map = marrow::map;

// Zoom counts screen pixels per half square, so a square is 2 * zoom pixels from corner to corner:
// half a pixel at the lower limit, 128 at the upper.
constexpr double kMinimumZoom = 0.25;
constexpr double kMaximumZoom = 64.0;
constexpr double kZoomStep = 1.25;
// Pixels moved per arrow key press, and also the width of the strip of map that panBy() keeps
// inside the canvas.
constexpr int kPanStep = 48;
// The picture is drawn at most this many pixels per half square and scaled beyond.
constexpr int kMaximumDrawnScale = 12;
constexpr int kSwatchSize = 14;
// A square shown on request is drawn at least this many pixels per half square.
constexpr double kShownSquareZoom = 8.0;

QColor toColor(map::Rgba colour)
{
    return QColor(colour.r, colour.g, colour.b, colour.a);
}

// The first QImage only wraps the picture's bytes, with rows of width * 4 bytes and no padding.
// The copy gives the result its own memory, because callers drop the MapPicture right after the
// call.
QImage toImage(const map::MapPicture& picture)
{
    const QImage view(picture.rgba.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888);
    return view.copy();
}

QString storedText(const std::string& stored, marrow::NameEncoding encoding)
{
    return marrow::raceNameText(stored, encoding);
}

QString ownerText(std::int32_t slot, const std::string& name, marrow::NameEncoding encoding)
{
    // Named as the form names a civilisation whose race has no name.
    return name.empty() ? QString::fromStdString(marrow::unnamedCivilisation(slot))
                        : QStringLiteral("%1 (slot %2)").arg(storedText(name, encoding)).arg(slot);
}

// The lines for one square: at least the terrain line, and at most five. The status label's height
// in the CMapWindow constructor counts on that maximum, so a new line here needs more room there.
QString squareText(const map::SquareInfo& info, marrow::NameEncoding encoding)
{
    QStringList lines;
    lines.append(QStringLiteral("(%1, %2) %3").arg(info.x).arg(info.y).arg(QString::fromUtf8(map::terrainName(info.terrain))));
    // Slot 0 stands for no owner here, whereas a resource is absent only when negative: resource
    // number 0 is a real one and gets its line.
    if (info.owner != 0)
        lines.append(QStringLiteral("Owner: %1").arg(ownerText(info.owner, info.ownerName, encoding)));
    if (info.resource >= 0)
        lines.append(QStringLiteral("Resource: %1")
                         .arg(info.resourceName.empty() ? QStringLiteral("number %1").arg(info.resource)
                                                        : storedText(info.resourceName, encoding)));
    if (info.hasCity)
        lines.append(QStringLiteral("City: %1").arg(storedText(info.cityName, encoding)));
    if (info.hasColony)
        lines.append(QStringLiteral("Colony of %1").arg(ownerText(info.colonyOwner, info.colonyOwnerName, encoding)));
    return lines.join(u'\n');
}

QLabel* swatch(map::Rgba colour, QWidget* parent)
{
    QPixmap pixmap(kSwatchSize, kSwatchSize);
    pixmap.fill(toColor(colour));
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

} // namespace

// --- MapCanvas -----------------------------------------------------------------------

MapCanvas::MapCanvas(const map::WorldMap& map, QWidget* parent)
    : QWidget(parent)
    , map_(map)
{
    // Without tracking, move events come only while a button is held, and hovered() would not fire
    // for a plain hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The minimum also keeps the clamp in panBy() valid: its upper bound is at least 200 - 48 =
    // 152, while its lower bound stays below 48.
    setMinimumSize(200, 200);
    setCursor(Qt::OpenHandCursor);
}

// Renders again only when the whole-number scale changes, so small zoom steps reuse the cached
// picture. The zoom is rounded up: 5.2 draws at 6 and is shrunk on painting, while 64 draws at 12
// and is enlarged.
const QImage& MapCanvas::picture()
{
    const int scale = std::clamp(static_cast<int>(std::ceil(zoom_)), 1, kMaximumDrawnScale);
    if (scale != pictureScale_) {
        const auto drawn = map::renderMap(map_, scale);
        picture_ = drawn ? toImage(*drawn) : QImage();
        // Stored even when rendering gave nothing, so a failed picture is not tried again on each
        // repaint. It must stay in step with picture_, as paintEvent() divides by it.
        pictureScale_ = scale;
    }
    return picture_;
}

// Moving away by hand ends both automatic views, the fitted one and the centred one; otherwise the
// next resize would undo the user's zoom. For example, with zoom 4, origin 20 and anchor 100, a
// factor of 1.25 gives origin 100 - 80 * 1.25 = 0, and the anchor is still over map point 20.
void MapCanvas::zoomBy(double factor, QPointF anchor)
{
    followsWindow_ = false;
    centred_.reset();
    // The ratio below uses this clamped value, not the factor asked for, so the picture does not
    // drift when zooming on at a limit.
    const double zoom = std::clamp(zoom_ * factor, kMinimumZoom, kMaximumZoom);
    // The point under the anchor stays where it is.
    origin_ = anchor - (anchor - origin_) * (zoom / zoom_);
    zoom_ = zoom;
    update();
}

void MapCanvas::zoomIn()
{
    zoomBy(kZoomStep, rect().center());
}

void MapCanvas::zoomOut()
{
    zoomBy(1.0 / kZoomStep, rect().center());
}

void MapCanvas::fitToWindow()
{
    // Squares are diamonds whose centres lie one half square apart, so the picture is one half
    // square larger than the count of columns and rows. A map 79 by 49 in a canvas of 800 by 400
    // gives min(800 / 80, 400 / 50) = 8, with 80 pixels free at the left and right.
    const double across = map_.width() + 1.0;
    const double down = map_.height() + 1.0;
    zoom_ = std::clamp(std::min(width() / across, height() / down), kMinimumZoom, kMaximumZoom);
    origin_ = QPointF((width() - across * zoom_) / 2.0, (height() - down * zoom_) / 2.0);
    followsWindow_ = true;
    centred_.reset();
    update();
}

void MapCanvas::panBy(QPointF delta)
{
    followsWindow_ = false;
    centred_.reset();
    origin_ += delta;
    // Some of the map always stays in view.
    const double right = (map_.width() + 1.0) * zoom_;
    const double bottom = (map_.height() + 1.0) * zoom_;
    origin_.setX(std::clamp(origin_.x(), kPanStep - right, width() - double(kPanStep)));
    origin_.setY(std::clamp(origin_.y(), kPanStep - bottom, height() - double(kPanStep)));
    update();
}

// Undoes the painting transform: taking off the origin and dividing by the zoom turns canvas
// pixels into the half-square units that squareAtPoint() works in.
QString MapCanvas::squareTextAt(QPointF point) const
{
    const QPointF at = (point - origin_) / zoom_;
    const auto square = map::squareAtPoint(map_, at.x(), at.y());
    if (!square)
        return {};
    const auto info = map_.describe(square->x, square->y);
    return info ? squareText(*info, map_.nameEncoding()) : QString();
}

// The centre of square (0, 0) is one half square in from the picture's corner, hence the + 1. With
// origin (0, 0) and zoom 8, square (3, 5) has its centre at (32, 48).
QPointF MapCanvas::centreOf(int x, int y) const
{
    return origin_ + QPointF(x + 1.0, y + 1.0) * zoom_;
}

void MapCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 32, 36));
    // Must come before pictureScale_ is read below, since this call may draw the picture anew and
    // change that scale.
    const QImage& image = picture();
    if (image.isNull())
        return;
    const double factor = zoom_ / pictureScale_;
    // Smoothing only where the picture is shrunk; enlarged squares keep sharp edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, factor < 1.0);
    painter.save();
    painter.translate(origin_);
    painter.scale(factor, factor);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
    if (marked_) {
        // The square's outline and a ring around it, dark under light, to be seen on
        // every terrain and at every zoom.
        const QPointF centre = centreOf(marked_->x(), marked_->y());
        const QPolygonF diamond({centre + QPointF(-zoom_, 0), centre + QPointF(0, -zoom_), centre + QPointF(zoom_, 0),
                                 centre + QPointF(0, zoom_)});
        // The ring grows with the square but keeps a radius of at least 10 pixels: at zoom 8 it is
        // 14.4, at zoom 4 the 7.2 is raised to 10.
        const double ring = std::max(zoom_ * 1.8, 10.0);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        for (const auto& [colour, width] : {std::pair{QColor(0, 0, 0), 4.0}, std::pair{QColor(255, 230, 0), 2.0}}) {
            painter.setPen(QPen(colour, width));
            painter.drawPolygon(diamond);
            painter.drawEllipse(centre, ring, ring);
        }
    }
}

// Raises the zoom if needed but never lowers it, then solves centreOf() for the origin that puts
// the square in the middle. Remembering it in centred_ lets resizeEvent() call this again with the
// new size.
void MapCanvas::showSquare(int x, int y)
{
    followsWindow_ = false;
    zoom_ = std::max(zoom_, kShownSquareZoom);
    origin_ = QPointF(width() / 2.0, height() / 2.0) - QPointF(x + 1.0, y + 1.0) * zoom_;
    marked_ = QPoint(x, y);
    centred_ = marked_;
    update();
}

void MapCanvas::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 per wheel notch, and finer devices send fractions of that. Using a power
    // makes the parts add up: two steps of 60 zoom as far as one of 120.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(kZoomStep, steps), event->position());
    event->accept();
}

void MapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragFrom_ = event->position().toPoint();
        // Stays at the press point while dragFrom_ moves along with the mouse, so that the release
        // can measure the distance from where the press began.
        pressedAt_ = *dragFrom_;
        setCursor(Qt::ClosedHandCursor);
    }
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // While dragging, each move pans by the distance since the last one, and no hover text is
    // sent.
    if (dragFrom_) {
        const QPoint now = event->position().toPoint();
        panBy(now - *dragFrom_);
        dragFrom_ = now;
        return;
    }
    emit hovered(squareTextAt(event->position()));
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
    // A press and release on about one spot is a click, not a drag.
    if ((event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
        return;
    const QPointF at = (event->position() - origin_) / zoom_;
    if (const auto square = map::squareAtPoint(map_, at.x(), at.y())) {
        // Marked before the signal goes out, so a receiver that asks for markedSquare() gets the
        // new square. A click outside every square leaves the old mark and sends nothing.
        marked_ = QPoint(square->x, square->y);
        update();
        emit squareClicked(square->x, square->y);
    }
}

// The arrows move the view, so the picture goes the opposite way: Left shifts it right and
// uncovers what lies to the left. Other keys go to the base class, which lets them travel on to
// the parent.
void MapCanvas::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        panBy(QPointF(kPanStep, 0));
        break;
    case Qt::Key_Right:
        panBy(QPointF(-kPanStep, 0));
        break;
    case Qt::Key_Up:
        panBy(QPointF(0, kPanStep));
        break;
    case Qt::Key_Down:
        panBy(QPointF(0, -kPanStep));
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// At most one of the two automatic views is active, because fitToWindow() and showSquare() each
// switch the other off. With neither, the origin stays and a resize just shows more or less of the
// map.
void MapCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (followsWindow_)
        fitToWindow();
    else if (centred_)
        showSquare(centred_->x(), centred_->y());
}

void MapCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (followsWindow_)
        fitToWindow();
}

// The tooltip text depends on the point under the mouse, so it is worked out for each request
// instead of being set on the widget. Off the map, a tip still on screen is taken down.
bool MapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = squareTextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

// --- CMapWindow -------------------------------------------------------------------------

CMapWindow* CMapWindow::findFor(const MarrowDocument& document, const QWidget* parent)
{
    // Only direct children are searched, which works because showFor() makes each window a direct
    // child of the parent it is given. Both calls must therefore get the same parent, or a second
    // window opens for the document.
    for (CMapWindow* window : parent->findChildren<CMapWindow*>(Qt::FindDirectChildrenOnly))
        if (window->document() == &document)
            return window;
    return nullptr;
}

CMapWindow* CMapWindow::showFor(MarrowDocument& document, QWidget* parent)
{
    if (CMapWindow* window = findFor(document, parent)) {
        window->showNormal();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new CMapWindow(document, parent);
    window->show();
    return window;
}

// Qt::Window gives it a frame of its own although it has a parent. It deletes itself on closing,
// so code that holds a pointer to it must allow for that.
CMapWindow::CMapWindow(MarrowDocument& document, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , document_(&document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("MapWindow"));
    marrow::map::MapReading reading = map::readWorldMap(document.doc());
    // Must be filled before the canvas is made, and must keep its value while the canvas lives,
    // because the canvas refers to the object inside this optional.
    map_ = std::move(reading.map);

    auto* toolBar = new QToolBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("MapStatus"));
    status_->setContentsMargins(6, 3, 6, 3);
    // Room for the five lines squareText() can give, plus the 3 pixel margins above and below, so
    // the layout need not jump as the mouse moves over squares.
    status_->setMinimumHeight(status_->fontMetrics().height() * 5 + 6);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    QAction* exportMap = toolBar->addAction(QStringLiteral("Export Map..."));
    exportMap->setStatusTip(QStringLiteral("Write the map as a PNG picture"));
    connect(exportMap, &QAction::triggered, this, [this]() {
        if (!document_.isNull())
            emit exportRequested(*document_);
    });

    if (map_) {
        canvas_ = new MapCanvas(*map_, this);
        body->addWidget(canvas_, 1);
        auto* legend = new QScrollArea(this);
        legend->setWidget(makeLegend());
        legend->setWidgetResizable(true);
        legend->setFixedWidth(legend->widget()->sizeHint().width() + 24);
        body->addWidget(legend);
        layout->addWidget(status_);
        connect(canvas_, &MapCanvas::hovered, status_, &QLabel::setText);
        connect(canvas_, &MapCanvas::squareClicked, this, [this](int x, int y) {
            if (!document_.isNull())
                emit squareClicked(*document_, x, y);
        });

        toolBar->addSeparator();
        QAction* zoomIn = toolBar->addAction(QStringLiteral("Zoom In"), canvas_, &MapCanvas::zoomIn);
        // Ctrl+= too: the plus sign shares its key with it on many keyboards.
        zoomIn->setShortcuts(QList<QKeySequence>(QKeySequence::keyBindings(QKeySequence::ZoomIn)) << QKeySequence(Qt::CTRL | Qt::Key_Equal));
        QAction* zoomOut = toolBar->addAction(QStringLiteral("Zoom Out"), canvas_, &MapCanvas::zoomOut);
        zoomOut->setShortcuts(QKeySequence::ZoomOut);
        QAction* fit = toolBar->addAction(QStringLiteral("Fit"), canvas_, &MapCanvas::fitToWindow);
        fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
        // Window scope lets the shortcuts work wherever the focus is within this window, not just
        // on the canvas.
        for (QAction* action : {zoomIn, zoomOut, fit})
            action->setShortcutContext(Qt::WindowShortcut);
        resize(900, 700);
    } else {
        exportMap->setEnabled(false);
        absence_ = new QLabel(QString::fromStdString(reading.why), this);
        absence_->setObjectName(QStringLiteral("MapAbsence"));
        absence_->setWordWrap(true);
        absence_->setAlignment(Qt::AlignCenter);
        absence_->setMargin(24);
        body->addWidget(absence_, 1);
        resize(480, 200);
    }

    updateTitle();
    connect(&document, &MarrowDocument::pathChanged, this, &CMapWindow::updateTitle);
    connect(&document, &MarrowDocument::changed, this, &CMapWindow::followChange);
    // The map belongs to its document: when the document goes, so does the window.
    connect(&document, &QObject::destroyed, this, &QWidget::close);
}

// Changes that do not touch the world are skipped, which saves reading and drawing the map again.
// A window opened without a map stays that way, and if a new reading fails, the last good map
// remains.
void CMapWindow::followChange(const marrow::DocumentChange& change)
{
    if (!marrow::changesWorld(change) || !map_ || document_.isNull())
        return;
    // A change leaves the map's size as it is; the canvas keeps drawing the same object.
    marrow::map::MapReading reading = map::readWorldMap(document_->doc());
    if (reading.map) {
        *map_ = std::move(*reading.map);
        canvas_->mapChanged();
    }
}

// Scale 0 never equals a drawn scale, which is at least 1, so the next paint must render again.
// Zoom, origin and mark are left alone.
void MapCanvas::mapChanged()
{
    pictureScale_ = 0;
    picture_ = QImage();
    update();
}

QString CMapWindow::absenceText() const
{
    return absence_ != nullptr ? absence_->text() : QString();
}

void CMapWindow::showSquare(int x, int y)
{
    // The canvas exists exactly when map_ has a value, so this test also covers the use of map_
    // below.
    if (canvas_ == nullptr)
        return;
    canvas_->showSquare(x, y);
    if (const auto info = map_->describe(x, y))
        status_->setText(squareText(*info, map_->nameEncoding()));
}

// Needs map_ to be filled. The widget is made without a parent, and the scroll area that receives
// it becomes its owner.
QWidget* CMapWindow::makeLegend()
{
    auto* legend = new QWidget;
    auto* grid = new QGridLayout(legend);
    grid->setHorizontalSpacing(6);
    int row = 0;
    const auto heading = [&](const QString& text) {
        auto* label = new QLabel(QStringLiteral("<b>%1</b>").arg(text), legend);
        grid->addWidget(label, row++, 0, 1, 2);
    };
    // Swatch and text share a row, so the counter moves on only with the second of them.
    const auto entry = [&](map::Rgba colour, const QString& text) {
        grid->addWidget(swatch(colour, legend), row, 0);
        grid->addWidget(new QLabel(text, legend), row++, 1);
    };
    heading(QStringLiteral("Terrain"));
    // The + 1 stops the loop one short: the last terrain value gets no entry.
    for (std::size_t t = 0; t + 1 < map::kTerrainCount; ++t) {
        const auto terrain = static_cast<map::Terrain>(t);
        entry(map::terrainColour(terrain), QString::fromUtf8(map::terrainName(terrain)));
    }
    entry(map::kRiverColour, QStringLiteral("River"));
    entry(map::kCityColour, QStringLiteral("City"));
    entry(map::kColonyColour, QStringLiteral("Colony"));
    heading(QStringLiteral("Civilisations"));
    for (const map::Owner& owner : map_->owners())
        entry(map::ownerColour(owner.slot), ownerText(owner.slot, owner.name, map_->nameEncoding()));
    if (map_->owners().empty())
        grid->addWidget(new QLabel(QStringLiteral("No land is owned yet."), legend), row++, 0, 1, 2);
    // The empty row after the last entry takes up spare height and keeps the entries together at
    // the top.
    grid->setRowStretch(row, 1);
    return legend;
}

void CMapWindow::updateTitle()
{
    if (!document_.isNull())
        setWindowTitle(QStringLiteral("Map - %1").arg(document_->title()));
}

// Reads the document itself, so it works with no map window open, and draws at a fixed scale
// whatever the zoom on screen. A null image means failure, and why is written only then.
QImage CMapWindow::exportImage(const MarrowDocument& document, QString& why)
{
    const map::MapReading reading = map::readWorldMap(document.doc());
    if (!reading.map) {
        why = QString::fromStdString(reading.why);
        return {};
    }
    const auto picture = map::renderMap(*reading.map, map::kDefaultScale);
    if (!picture) {
        why = QStringLiteral("The map is too large for a picture.");
        return {};
    }
    return toImage(*picture);
}
