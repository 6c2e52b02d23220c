// SPDX-License-Identifier: GPL-2.0-or-later
// Coordinates: the platform's lower-left origin for the pointer, mapping,
// window rectangles and hit tests.
#include "windowtest.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Checks rectangle hit tests and the conversion from Qt's top-left coordinates to the lower-left
// ones of the Win calls. One test feeds fixed points to WinPtInRect. The other moves the real
// cursor around a list, reads it back in desktop coordinates, maps it into the list and hit-tests
// the result against the list's own rectangle.
class CoordsTest : public WindowTest {};

TEST_F(CoordsTest, HitTestIncludesLeftAndBottomOnly) {
    // The order is left, bottom, right, top, and the right and top edges are exclusive: x runs
    // from 0 to 9 and y from 0 to 19, so {9, 19} is still inside and {10, 5} is not.
    RECTL rect = {0, 0, 10, 20};
    struct Case {
        const char* name;
        POINTL point;
        BOOL inside;
    } cases[] = {
        {"lower-left corner", {0, 0}, TRUE},  {"inside", {5, 10}, TRUE},    {"last column", {9, 19}, TRUE},
        {"right edge", {10, 5}, FALSE},       {"top edge", {5, 20}, FALSE}, {"left of it", {-1, 5}, FALSE},
        {"below it", {5, -1}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POINTL p = c.point;
        EXPECT_EQ(WinPtInRect(hab, &rect, &p), c.inside);
    }
}

TEST_F(CoordsTest, PointerAndMappingUseTheLowerLeftOrigin) {
    HWND dialog = Load(TD_LISTS);
    HWND list = WinWindowFromID(dialog, TC_SERVERS);
    QWidget* widget = WinWidget(list);
    RECTL rect;
    ASSERT_TRUE(WinQueryWindowRect(list, &rect));
    EXPECT_EQ(rect.xLeft, 0);
    EXPECT_EQ(rect.yBottom, 0);
    EXPECT_EQ(rect.xRight, widget->width());
    EXPECT_EQ(rect.yTop, widget->height());

    // The pointer over the list's lower-left pixel, then its top-right one.
    struct Case {
        const char* name;
        QPoint qtLocal;
        POINTL expected;
        BOOL inside;
    } cases[] = {
        {"lower-left pixel", QPoint(0, widget->height() - 1), {0, 0}, TRUE},
        {"top-right pixel", QPoint(widget->width() - 1, 0), {rect.xRight - 1, rect.yTop - 1}, TRUE},
        {"just above", QPoint(3, -1), {3, rect.yTop}, FALSE},
    };
    int screenHeight = QGuiApplication::primaryScreen()->virtualGeometry().height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint global = widget->mapToGlobal(c.qtLocal);
        QCursor::setPos(global);
        POINTL pointer;
        ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &pointer));
        EXPECT_EQ(pointer.x, global.x());
        // Both axes count pixels from 0, hence the extra 1: on a desktop 1080 high, Qt's row 0
        // reads as 1079 and row 1079 as 0.
        EXPECT_EQ(pointer.y, screenHeight - 1 - global.y());
        // The mapping overwrites the point in place, so the desktop values have to be checked
        // before this call.
        ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, list, &pointer, 1));
        EXPECT_EQ(pointer.x, c.expected.x);
        EXPECT_EQ(pointer.y, c.expected.y);
        EXPECT_EQ(WinPtInRect(WinQueryAnchorBlock(list), &rect, &pointer), c.inside);
    }
    POINTL p = {0, 0};
    EXPECT_FALSE(WinMapWindowPoints(HWND_DESKTOP, reinterpret_cast<HWND>(0x4242), &p, 1));
    EXPECT_EQ(WinQueryAnchorBlock(reinterpret_cast<HWND>(0x4242)), nullptr);
}

}  // namespace
