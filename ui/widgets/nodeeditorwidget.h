// Links between points drawn as cubic curves, the way connections run between
// the ports of a node diagram. Links are added, moved, reshaped and deleted by
// index; the widget highlights the link under the mouse, selects one on a
// left click and, with editing by mouse on, lets either end of a link be
// dragged. The user polls selectedLink() and curveMouseDragActive(); there
// are no signals.
//
// Every link has a colour index; indexes freed by deletions are reused,
// smallest first, and the colour follows from the index (calcColor).
//
// A curveId of -1 names the last link; an index outside the links makes
// editCurve, editCurvePoint, setCurveBias and deleteLink do nothing.
// GUI thread only.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QVector>
#include <QWidget>

class NodeEditorWidget : public QWidget {
    Q_OBJECT
public:
    enum ColorMode { Single = 0, Rainbow = 1 };

    explicit NodeEditorWidget(QWidget* parent = nullptr);

    // A link from first to second in the standard shape: the first control
    // point at (start x, end y), the second at (end x, start y). Returns its
    // index. No repaint.
    int addLink(const QPointF& first, const QPointF& second);
    // No repaint.
    void deleteLink(int id);
    // Repaints.
    void clearLinks();
    // Both ends moved; the shape returns to the standard one.
    void editCurve(const QPointF& newStart, const QPointF& newEnd, bool refresh, int curveId);
    // One end moved; the shape returns to the standard one.
    void editCurvePoint(const QPointF& newPos, bool start, bool refresh, int curveId);
    // Shifts both control points vertically by (end y - start y) x 2 x
    // (bias - 0.5), bias clamped to 0..1; 0.5 is the standard shape.
    void setCurveBias(qreal bias, bool refresh, int curveId);
    // Mouse moves drag that end of the link (with or without a button) until
    // stopDragCurve or a left release. An index outside the links starts no
    // drag.
    void setMouseDragCurve(int curveId, bool startPoint);
    bool curveMouseDragActive() const { return editingCurve != -1; }
    void stopDragCurve();
    int selectedLink() const { return selectedCurve; }
    int getCurvesCount() const { return curves.size(); }
    void setEditByMouse(bool value) { editByMouse = value; }
    // Stored only; no repaint. The colours do not depend on the mode.
    void setLinkSettings(qreal defaultWidth, qreal hoverWidth, qreal selectedWidth, ColorMode mode,
                         QColor selectionColor, QColor hoverColor);
    // Hue from the index's place among six base hues and the six between
    // them; value 2/3 for indexes 0..11, 1/3 for 12..23, black from 24 on.
    static QColor calcColor(quint32 index);

    // Read-only views for whoever draws or tests alongside.
    const QPainterPath& curve(int i) const { return curves.at(i); }
    int colorIndex(int i) const { return colors.at(i); }
    int hoveredLink() const { return underMouseCurve; }
    int draggedLink() const { return editingCurve; }
    int draggedElement() const { return editingElement; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The index a curveId names (-1 for the last), or -1 when none.
    int resolve(int curveId) const;
    static QPainterPath standardShape(const QPointF& a, const QPointF& b);

    QVector<QPainterPath> curves;
    QVector<int> deletedCurvesColors;
    QVector<int> colors;
    int editingCurve = -1;
    int editingElement = -1;
    int underMouseCurve = -1;
    int selectedCurve = -1;
    bool editByMouse = false;
    qreal defaultW = 1.0;
    qreal hoverW = 2.0;
    qreal selectedW = 3.0;
    ColorMode cmode = Single;
    QColor selColor = Qt::black;
    QColor hovColor = Qt::darkGray;
};
