#pragma once
// The map of one open save in a window of its own beside the form. It reads the
// document once when it opens, never changes it, and closes with it. Zoom with the wheel
// or Ctrl+plus/minus, pan by dragging or with the arrow keys; hovering a square shows
// what is on it.

#include "map/WorldMap.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class MarrowDocument;
class QAction;
class QLabel;

namespace marrow::map {
struct MapPicture;
}
namespace marrow {
struct DocumentChange;
}

// The picture and the point under the mouse, kept apart from the window's frame.
class MapCanvas final : public QWidget {
    Q_OBJECT
public:
    MapCanvas(const marrow::map::WorldMap& map, QWidget* parent);

    // Screen pixels per half square.
    [[nodiscard]] double zoom() const noexcept { return zoom_; }
    void zoomBy(double factor, QPointF anchor);
    void zoomIn();
    void zoomOut();
    void fitToWindow();
    void panBy(QPointF delta);
    // The square under a point of the canvas and what its tooltip says; empty outside
    // every square.
    [[nodiscard]] QString squareTextAt(QPointF point) const;
    // Where a square's centre is on the canvas now.
    [[nodiscard]] QPointF centreOf(int x, int y) const;
    // The map it draws was read again: drawn anew, where the view stands.
    void mapChanged();
    // Centres the view on square (x, y), near enough to see it, and marks it.
    void showSquare(int x, int y);
    // The square marked last, by showSquare() or a click; none at first.
    [[nodiscard]] std::optional<QPoint> markedSquare() const noexcept { return marked_; }

signals:
    // The text of the square under the mouse (empty when there is none).
    void hovered(const QString& text);
    // A square was clicked (not dragged); it is marked.
    void squareClicked(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] const QImage& picture();

    const marrow::map::WorldMap& map_;
    double zoom_ = 4.0;
    QPointF origin_;  // canvas position of the picture's top-left corner
    QImage picture_;
    int pictureScale_ = 0;
    std::optional<QPoint> dragFrom_;
    QPoint pressedAt_;
    std::optional<QPoint> marked_;
    // The square kept in the centre as the canvas is resized, until the user moves away.
    std::optional<QPoint> centred_;
    // The whole map is shown until the user zooms or pans.
    bool followsWindow_ = true;
};

class CMapWindow final : public QWidget {
    Q_OBJECT
public:
    // The map window of document under parent, made and shown, or brought forward.
    static CMapWindow* showFor(MarrowDocument& document, QWidget* parent);
    // The map window of document under parent; nullptr while it has none.
    [[nodiscard]] static CMapWindow* findFor(const MarrowDocument& document, const QWidget* parent);

    [[nodiscard]] MarrowDocument* document() const { return document_; }
    // nullptr when the save has no map; then the window says why.
    [[nodiscard]] MapCanvas* canvas() const noexcept { return canvas_; }
    [[nodiscard]] const std::optional<marrow::map::WorldMap>& map() const noexcept { return map_; }
    // The text shown where the map would be; empty when there is a map.
    [[nodiscard]] QString absenceText() const;
    // Centres the map on square (x, y) and marks it; nothing without a map.
    void showSquare(int x, int y);

    // The picture written to a file, from the document's save; null without a map.
    [[nodiscard]] static QImage exportImage(const MarrowDocument& document, QString& why);

signals:
    // File > Export Map... for this window's document.
    void exportRequested(MarrowDocument& document);
    // A square of document's map was clicked.
    void squareClicked(MarrowDocument& document, int x, int y);

private:
    CMapWindow(MarrowDocument& document, QWidget* parent);
    QWidget* makeLegend();
    void updateTitle();
    // Reads the map again after a change that moves what it shows.
    void followChange(const marrow::DocumentChange& change);

    QPointer<MarrowDocument> document_;
    std::optional<marrow::map::WorldMap> map_;
    MapCanvas* canvas_ = nullptr;
    QLabel* absence_ = nullptr;
    QLabel* status_ = nullptr;
};
