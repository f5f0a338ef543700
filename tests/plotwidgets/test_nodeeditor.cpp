// The link-curve editor: links and their colour indexes, reshaping, hover,
// selection and dragging by mouse, and what a paint draws. The widget is
// never shown; mouse moves are sent as events (Qt Test moves the cursor).
#include <doctest/doctest.h>

#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QtTest/QTest>

#include "ui/widgets/nodeeditorwidget.h"

namespace {

std::vector<QPointF> elements(const NodeEditorWidget& w, int i) {
    std::vector<QPointF> out;
    const QPainterPath& p = w.curve(i);
    for (int e = 0; e < p.elementCount(); ++e)
        out.push_back(p.elementAt(e));
    return out;
}

std::vector<int> colour_indexes(const NodeEditorWidget& w) {
    std::vector<int> out;
    for (int i = 0; i < w.getCurvesCount(); ++i)
        out.push_back(w.colorIndex(i));
    return out;
}

void move(QWidget* w, const QPointF& pos, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos.toPoint()), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget* w, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos.toPoint()), button, button,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Three straight links across a 200 x 100 widget, at heights 20, 50 and 80.
struct ThreeLinks {
    ThreeLinks() {
        w.resize(200, 100);
        for (int y : {20, 50, 80})
            w.addLink(QPointF(10, y), QPointF(190, y));
    }
    // Hovers link i at its middle and clicks it.
    void select(int i) {
        move(&w, QPointF(100, 20 + 30 * i));
        QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20 + 30 * i));
    }
    NodeEditorWidget w;
};

} // namespace

TEST_CASE("node editor: indexes and colour indexes, freed colours reused smallest first") {
    NodeEditorWidget w;
    CHECK(w.addLink({0, 0}, {100, 50}) == 0);
    CHECK(w.addLink({0, 0}, {100, 50}) == 1);
    CHECK(w.addLink({0, 0}, {100, 50}) == 2);
    CHECK(colour_indexes(w) == std::vector<int>{0, 1, 2});
    w.deleteLink(1);
    CHECK(w.addLink({0, 0}, {100, 50}) == 2);
    CHECK(colour_indexes(w) == std::vector<int>{0, 2, 1});

    w.deleteLink(2); // colour 1
    w.deleteLink(0); // colour 0
    CHECK(w.addLink({0, 0}, {1, 1}) == 1);
    CHECK(w.addLink({0, 0}, {1, 1}) == 2);
    CHECK(w.addLink({0, 0}, {1, 1}) == 3);
    CHECK(colour_indexes(w) == std::vector<int>{2, 0, 1, 3});

    // Indexes outside the links change nothing.
    w.deleteLink(5);
    w.deleteLink(-2);
    CHECK(w.getCurvesCount() == 4);
    w.clearLinks();
    w.deleteLink(-1);
    CHECK(w.getCurvesCount() == 0);
    CHECK(w.addLink({0, 0}, {1, 1}) == 0);
    CHECK(colour_indexes(w) == std::vector<int>{0});
}

TEST_CASE("node editor: deleting a link moves the selection with it") {
    struct Row {
        int selected;
        int deleted;
        int after;
    };
    const Row rows[] = {{2, -1, -1}, {0, -1, 0}, {2, 0, 1}, {1, 1, -1}, {0, 2, 0}};
    for (const Row& r : rows) {
        CAPTURE(r.selected);
        CAPTURE(r.deleted);
        ThreeLinks t;
        t.select(r.selected);
        REQUIRE(t.w.selectedLink() == r.selected);
        t.w.deleteLink(r.deleted);
        CHECK(t.w.selectedLink() == r.after);
        CHECK(t.w.getCurvesCount() == 2);
    }
}

TEST_CASE("node editor: the shapes of a link") {
    using Pts = std::vector<QPointF>;
    NodeEditorWidget w;
    w.addLink({0, 0}, {100, 50});
    CHECK(elements(w, 0) == Pts{{0, 0}, {0, 50}, {100, 0}, {100, 50}});

    struct Row {
        double bias;
        QPointF c1, c2;
    };
    const Row rows[] = {{1.0, {0, 100}, {100, 50}},
                        {0.0, {0, 0}, {100, -50}},
                        {2.0, {0, 100}, {100, 50}},
                        {-1.0, {0, 0}, {100, -50}},
                        {0.5, {0, 50}, {100, 0}}};
    for (const Row& r : rows) {
        CAPTURE(r.bias);
        w.setCurveBias(r.bias, false, 0);
        CHECK(elements(w, 0) == Pts{{0, 0}, r.c1, r.c2, {100, 50}});
    }

    // -1 is the last link; moving an end brings back the standard shape.
    w.addLink({0, 0}, {10, 10});
    w.setCurveBias(1.0, false, 0);
    w.editCurvePoint({20, 30}, false, false, -1);
    CHECK(elements(w, 1) == Pts{{0, 0}, {0, 30}, {20, 0}, {20, 30}});
    w.editCurvePoint({5, 5}, true, false, 0);
    CHECK(elements(w, 0) == Pts{{5, 5}, {5, 50}, {100, 5}, {100, 50}});
    w.editCurve({1, 2}, {3, 4}, true, 1);
    CHECK(elements(w, 1) == Pts{{1, 2}, {1, 4}, {3, 2}, {3, 4}});

    // Outside the links: nothing.
    w.editCurve({9, 9}, {9, 9}, true, 2);
    w.editCurvePoint({9, 9}, true, true, -3);
    w.setCurveBias(1.0, true, 7);
    CHECK(elements(w, 1) == Pts{{1, 2}, {1, 4}, {3, 2}, {3, 4}});
}

TEST_CASE("node editor: colours from the colour index") {
    struct Row {
        quint32 index;
        double hue;
        double value;
    };
    const Row rows[] = {{0, 0, 2.0 / 3},
                        {1, 1.0 / 6, 2.0 / 3},
                        {6, 1.0 / 12, 2.0 / 3},
                        {11, 11.0 / 12, 2.0 / 3},
                        {12, 0, 1.0 / 3},
                        {19, 1.0 / 12 + 1.0 / 6, 1.0 / 3},
                        {24, 0, 0},
                        {35, 11.0 / 12, 0},
                        {36, 0, 0},
                        {1000, 0, 0}};
    for (const Row& r : rows) {
        CAPTURE(r.index);
        const QColor c = NodeEditorWidget::calcColor(r.index);
        REQUIRE(c.isValid());
        CHECK(c.valueF() == doctest::Approx(r.value).epsilon(0.001));
        CHECK(c.saturationF() == doctest::Approx(1.0));
        CHECK(c.alphaF() == 1.0);
        if (r.value > 0)
            CHECK(c.hsvHueF() == doctest::Approx(r.hue).epsilon(0.001));
        else
            CHECK(c.rgb() == QColor(Qt::black).rgb());
    }
}

TEST_CASE("node editor: hover and selection by mouse") {
    ThreeLinks t;
    move(&t.w, {100, 50});
    CHECK(t.w.hoveredLink() == 1);
    move(&t.w, {100, 51}); // within the stroke of width 3
    CHECK(t.w.hoveredLink() == 1);
    move(&t.w, {100, 35});
    CHECK(t.w.hoveredLink() == -1);

    t.select(2);
    CHECK(t.w.selectedLink() == 2);
    // A right click changes nothing; a left click off the links clears.
    move(&t.w, {100, 50});
    QTest::mouseClick(&t.w, Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
    CHECK(t.w.selectedLink() == 2);
    move(&t.w, {100, 35});
    QTest::mouseClick(&t.w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 35));
    CHECK(t.w.selectedLink() == -1);
}

TEST_CASE("node editor: an end is grabbed nearer than 10 pixels and follows the mouse") {
    struct Row {
        const char* name;
        bool editByMouse;
        QPointF at;
        int link;
        int element;
    };
    // Links from (50, 20) to (150, 20) and from (50.1, 60) to (150, 60).
    const Row rows[] = {
        {"exactly 10 from a start", true, {60, 20}, -1, -1},
        {"9.9 from a start", true, {60, 60}, 1, 0},
        {"near an end", true, {145, 22}, 0, 3},
        {"editing by mouse off", false, {52, 20}, -1, -1},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        NodeEditorWidget w;
        w.resize(200, 100);
        w.setEditByMouse(r.editByMouse);
        w.addLink({50, 20}, {150, 20});
        w.addLink({50.1, 60}, {150, 60});
        press(&w, r.at);
        CHECK(w.draggedLink() == r.link);
        CHECK(w.draggedElement() == r.element);
        CHECK(w.curveMouseDragActive() == (r.link != -1));
    }

    NodeEditorWidget w;
    w.resize(200, 100);
    w.setEditByMouse(true);
    w.addLink({50, 20}, {150, 20});
    w.addLink({52, 20}, {150, 80}); // a later link wins
    press(&w, {51, 20});
    CHECK(w.draggedLink() == 1);
    move(&w, {40, 30}, Qt::LeftButton);
    CHECK(elements(w, 1).front() == QPointF(40, 30));
    CHECK(elements(w, 1).back() == QPointF(150, 80));
    // A right release ends nothing; a left one ends the drag.
    QTest::mouseRelease(&w, Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
    CHECK(w.curveMouseDragActive());
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    CHECK_FALSE(w.curveMouseDragActive());
    move(&w, {10, 10});
    CHECK(elements(w, 1).front() == QPointF(40, 30));
}

TEST_CASE("node editor: a drag started by program") {
    ThreeLinks t;
    t.w.setMouseDragCurve(1, false);
    CHECK(t.w.curveMouseDragActive());
    move(&t.w, {120, 90}); // no button needed
    CHECK(elements(t.w, 1).back() == QPointF(120, 90));
    CHECK(elements(t.w, 1).front() == QPointF(10, 50));
    t.w.stopDragCurve();
    move(&t.w, {30, 30});
    CHECK(elements(t.w, 1).back() == QPointF(120, 90));

    // Deleting the dragged link ends the drag; a later one moves down.
    t.w.setMouseDragCurve(2, true);
    t.w.deleteLink(0);
    CHECK(t.w.draggedLink() == 1);
    t.w.deleteLink(1);
    CHECK_FALSE(t.w.curveMouseDragActive());

    // A link that is not there: no drag, and moves touch no link.
    for (int id : {-1, 1, 5}) {
        CAPTURE(id);
        t.w.setMouseDragCurve(id, true);
        CHECK_FALSE(t.w.curveMouseDragActive());
        move(&t.w, {5, 5});
        CHECK(elements(t.w, 0).front() == QPointF(10, 50));
    }
}

namespace {

// The rows of column x that the drawing touched (white background).
int touched_rows(const QImage& img, int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(x, y) != qRgb(255, 255, 255))
            ++n;
    return n;
}

QImage render(QWidget& w) {
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    // Without the window's background, which is not the widget's drawing.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace

TEST_CASE("node editor: halos are drawn in whole pixels, a selected link gets only its own") {
    NodeEditorWidget w;
    w.resize(200, 100);
    w.addLink({10, 50}, {190, 50});
    // A 1-wide line on y = 50 covers half of rows 49 and 50.
    CHECK(touched_rows(render(w), 100) == 2);

    w.setLinkSettings(1.0, 2.7, 3.0, NodeEditorWidget::Single, Qt::blue, Qt::green);
    move(&w, {100, 50});
    REQUIRE(w.hoveredLink() == 0);
    const QImage hovered = render(w);
    // 2 pixels wide: rows 49 and 50 only (2.7 would reach into 48 and 51).
    CHECK(touched_rows(hovered, 100) == 2);
    CHECK(qGreen(hovered.pixel(100, 49)) > qRed(hovered.pixel(100, 49)));

    // Hovered and selected: the selection halo (3 wide) and no hover halo,
    // here wider than the selection's.
    w.setLinkSettings(1.0, 6.0, 3.0, NodeEditorWidget::Single, Qt::blue, Qt::green);
    press(&w, {100, 50});
    REQUIRE(w.selectedLink() == 0);
    const QImage selected = render(w);
    CHECK(touched_rows(selected, 100) == 4);
    for (int y = 0; y < selected.height(); ++y) {
        CAPTURE(y);
        CHECK(qGreen(selected.pixel(100, y)) <= qRed(selected.pixel(100, y)));
    }
    CHECK(qBlue(selected.pixel(100, 48)) > qRed(selected.pixel(100, 48)));

    // Nothing drawn without links.
    w.clearLinks();
    CHECK(touched_rows(render(w), 100) == 0);
}
