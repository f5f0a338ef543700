/*
 * Keeps the links in parallel vectors: curves holds each link's four-element cubic path, colors
 * its colour index, and deletedCurvesColors the colour indexes freed by deletions. Three state
 * indexes (hovered, selected and dragged link) point into those vectors, so deleteLink has to
 * shift them past a removed entry. A press sets the selection and, with editing by mouse on,
 * starts a drag. Each move rebuilds the dragged link through editCurve and finds the hovered link
 * again, and a left release ends the drag. paintEvent reads all of this state to stroke each link
 * with its width and colour.
 */
#include "ui/widgets/nodeeditorwidget.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

namespace {

// A press nearer than this to a link's end grabs it.
constexpr float kGrabDistance = 10.0f;

// The distance in single precision, so that a press exactly on the limit
// is judged the same whatever the coordinates' fractions.
float distance(const QPointF& a, const QPointF& b) {
    const float dx = float(a.x() - b.x());
    const float dy = float(a.y() - b.y());
    return std::sqrt(dx * dx + dy * dy);
}

// Element 0 is the moveTo of a path from standardShape, 1 and 2 are the cubic's control points and
// 3 is its end, so these two helpers only hold for such four-element paths.
QPointF start_of(const QPainterPath& p) {
    return p.elementAt(0);
}
QPointF end_of(const QPainterPath& p) {
    return p.elementAt(3);
}

} // namespace

// With mouse tracking on, moves arrive without a pressed button, which both the hover highlight
// and a drag started by setMouseDragCurve need.
NodeEditorWidget::NodeEditorWidget(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

// Example: a = (0,0) and b = (100,50) put the controls at (0,50) and (100,0), so the link leaves a
// vertically and reaches b vertically.
QPainterPath NodeEditorWidget::standardShape(const QPointF& a, const QPointF& b) {
    QPainterPath path(a);
    path.cubicTo(QPointF(a.x(), b.y()), QPointF(b.x(), a.y()), b);
    return path;
}

// Example with three links: -1 gives 2, 1 gives 1, and 3 or -2 give -1; with no links, -1 gives
// -1.
int NodeEditorWidget::resolve(int curveId) const {
    if (curveId == -1)
        return curves.isEmpty() ? -1 : curves.size() - 1;
    if (curveId < 0 || curveId >= curves.size())
        return -1;
    return curveId;
}

// The new link's index is the old count, and its colour index is that same number unless an
// earlier deletion freed one.
int NodeEditorWidget::addLink(const QPointF& first, const QPointF& second) {
    const int index = curves.size();
    curves.append(standardShape(first, second));
    if (deletedCurvesColors.isEmpty()) {
        colors.append(index);
    } else {
        // The smallest freed colour index is taken first; e.g. after deleting links coloured 4 and
        // 1, the next two links get 1 and then 4.
        const auto smallest =
            std::min_element(deletedCurvesColors.begin(), deletedCurvesColors.end());
        colors.append(*smallest);
        deletedCurvesColors.erase(smallest);
    }
    return index;
}

void NodeEditorWidget::deleteLink(int id) {
    const int k = resolve(id);
    if (k == -1)
        return;
    // Each state index names a position in curves, so removing entry k clears a reference to k and
    // moves any reference above k down by one; e.g. deleting link 1 of 0..3 turns a selection of 3
    // into 2.
    auto shift = [k](int& index) {
        if (index == k)
            index = -1;
        else if (index > k)
            --index;
    };
    shift(underMouseCurve);
    shift(selectedCurve);
    // The dragged element only has meaning together with a dragged link, so both are cleared
    // together.
    if (editingCurve == k) {
        editingCurve = -1;
        editingElement = -1;
    } else if (editingCurve > k) {
        --editingCurve;
    }
    curves.remove(k);
    // The colour index is read here, before colors.remove(k) shifts the vector.
    deletedCurvesColors.append(colors.at(k));
    colors.remove(k);
}

// The freed colour list is emptied too, so colour indexes start again from 0 with the next link.
void NodeEditorWidget::clearLinks() {
    editingCurve = -1;
    editingElement = -1;
    underMouseCurve = -1;
    selectedCurve = -1;
    curves.clear();
    deletedCurvesColors.clear();
    colors.clear();
    repaint();
}

void NodeEditorWidget::editCurve(const QPointF& newStart, const QPointF& newEnd, bool refresh,
                                 int curveId) {
    const int k = resolve(curveId);
    if (k == -1)
        return;
    // The path is rebuilt from scratch, which drops any bias set earlier by setCurveBias.
    curves[k] = standardShape(newStart, newEnd);
    if (refresh)
        update();
}

void NodeEditorWidget::editCurvePoint(const QPointF& newPos, bool start, bool refresh,
                                      int curveId) {
    const int k = resolve(curveId);
    if (k == -1)
        return;
    // The end that stays is read from the current path before editCurve replaces it; k is passed
    // on already resolved, so it still names the same link.
    const QPainterPath& p = curves.at(k);
    if (start)
        editCurve(newPos, end_of(p), refresh, k);
    else
        editCurve(start_of(p), newPos, refresh, k);
}

void NodeEditorWidget::setCurveBias(qreal bias, bool refresh, int curveId) {
    const int k = resolve(curveId);
    if (k == -1)
        return;
    QPainterPath& p = curves[k];
    const QPointF a = start_of(p);
    const QPointF b = end_of(p);
    // Example: start y 0, end y 100 and bias 0.75 give dy = 100 x 2 x 0.25 = 50, moving the
    // controls to y 150 and y 50; a bias of 0.5 gives 0 and the standard shape.
    const qreal dy = (b.y() - a.y()) * 2 * (std::clamp(bias, qreal(0), qreal(1)) - 0.5);
    p.setElementPositionAt(1, a.x(), b.y() + dy);
    p.setElementPositionAt(2, b.x(), a.y() + dy);
    if (refresh)
        update();
}

void NodeEditorWidget::setMouseDragCurve(int curveId, bool startPoint) {
    // A drag of a link that is not there would read past the links on
    // every mouse move.
    if (curveId < 0 || curveId >= curves.size())
        return;
    editingCurve = curveId;
    // 0 and 3 are the path elements of the start and end, the same values mouseMoveEvent tests.
    editingElement = startPoint ? 0 : 3;
}

void NodeEditorWidget::stopDragCurve() {
    editingCurve = -1;
    editingElement = -1;
}

void NodeEditorWidget::setLinkSettings(qreal defaultWidth, qreal hoverWidth, qreal selectedWidth,
                                       ColorMode mode, QColor selectionColor, QColor hoverColor) {
    defaultW = defaultWidth;
    hoverW = hoverWidth;
    selectedW = selectedWidth;
    cmode = mode;
    selColor = selectionColor;
    hovColor = hoverColor;
}

QColor NodeEditorWidget::calcColor(quint32 index) {
    // Example: index 7 gives hue 1/6 + 1/12 = 0.25 and value 2/3; index 13 gives hue 1/6 and value
    // 1/3.
    const double hue = double(index % 6) / 6.0 + double((index / 6) % 2) / 12.0;
    // From index 36 on the value would fall below 0, which is no colour;
    // those stay black like 24..35.
    const double value = std::max(0.0, 1.0 - double(index / 12 + 1) / 3.0);
    return QColor::fromHsvF(hue, 1.0, value, 1.0);
}

void NodeEditorWidget::paintEvent(QPaintEvent*) {
    if (curves.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pen is reused for every stroke; only its width and colour change between draws.
    QPen pen(QBrush(selColor, Qt::SolidPattern), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    auto draw = [&](int i, qreal width, const QColor& color) {
        // setWidth takes an int, so a fractional width from setLinkSettings is cut to whole
        // pixels, e.g. 2.5 draws as 2.
        pen.setWidth(int(width));
        pen.setColor(color);
        painter.setPen(pen);
        painter.drawPath(curves.at(i));
    };
    for (int i = 0; i < curves.size(); ++i) {
        if (i == selectedCurve)
            continue;
        // A hovered link is stroked twice: first the wide hover stroke, then its own colour at the
        // default width on top, which leaves the hover colour showing as an outline.
        if (i == underMouseCurve)
            draw(i, hoverW, hovColor);
        draw(i, defaultW, calcColor(quint32(colors.at(i))));
    }
    // The selected link last, over the others.
    if (selectedCurve != -1) {
        draw(selectedCurve, selectedW, selColor);
        draw(selectedCurve, defaultW, calcColor(quint32(colors.at(selectedCurve))));
    }
}

void NodeEditorWidget::mousePressEvent(QMouseEvent* event) {
    // Focus is taken on a press of any button, before the left-button test.
    if (!hasFocus())
        setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->localPos();
    if (editByMouse) {
        // The loop does not stop at a match, so when several ends lie within reach the last link's
        // end wins; within one link, the start is preferred over the end.
        for (int i = 0; i < curves.size(); ++i) {
            if (distance(pos, start_of(curves.at(i))) < kGrabDistance) {
                editingCurve = i;
                editingElement = 0;
            } else if (distance(pos, end_of(curves.at(i))) < kGrabDistance) {
                editingCurve = i;
                editingElement = 3;
            }
        }
    }
    // The selection follows the hover state found by the last mouse move, not the press position;
    // a press away from every link clears it.
    if (underMouseCurve != -1) {
        selectedCurve = underMouseCurve;
        update();
    } else if (selectedCurve != -1) {
        selectedCurve = -1;
        update();
    }
}

void NodeEditorWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Ends a drag, whether a press or setMouseDragCurve started it.
    editingCurve = -1;
    editingElement = -1;
}

void NodeEditorWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->localPos();
    if (editingCurve >= 0 && editingCurve < curves.size()) {
        const QPainterPath& p = curves.at(editingCurve);
        // Element 3 moves the end and 0 moves the start; the other end stays where the path has
        // it, and the link returns to the standard shape.
        if (editingElement == 3)
            editCurve(start_of(p), pos, true, editingCurve);
        else if (editingElement == 0)
            editCurve(pos, end_of(p), true, editingCurve);
    }

    // A link counts as under the mouse when the position falls inside its outline at the selected
    // width with round caps, e.g. within 1.5 pixels of the line at the default width of 3.
    QPainterPathStroker stroker;
    stroker.setWidth(selectedW);
    stroker.setCapStyle(Qt::RoundCap);
    int hovered = -1;
    // The search runs from the last link down because later links are painted later, so the one
    // found first is the one drawn on top.
    for (int i = curves.size() - 1; i >= 0; --i) {
        if (stroker.createStroke(curves.at(i)).contains(pos)) {
            hovered = i;
            break;
        }
    }
    // Repaints only when the hovered link changes, not on every move.
    if (hovered != underMouseCurve) {
        underMouseCurve = hovered;
        update();
    }
}
