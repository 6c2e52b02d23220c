// SPDX-License-Identifier: GPL-2.0-or-later
// Owner-drawn cells: WM_DRAWITEM names the cell's record, field, state and
// rectangle; what the owner draws with WinDrawText shows, a FALSE answer
// leaves the ordinary drawing, the text stays what is read; and CLR_GREEN
// keeps its contrast on every kind of row of the real palette.
#include "windowtest.h"

#include "window/container.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTableView>

#include <cstddef>
#include <string>

namespace {

// core has to stay first: the container hands back a record pointer that OwnerProc casts to Row.
// The two pointers behind it occupy the extra bytes requested from CM_ALLOCRECORD, and the columns
// find them through offsetof.
struct Row {
    RECORDCORE core;
    PSZ host, map;
};

// What the owner saw and does: its answer, and the last item it was given.
BOOL OwnerAnswer = TRUE;
OWNERITEM LastItem = {};
CNRDRAWITEMINFO LastInfo = {};
int DrawItems = 0;
LONG DrawnCount = 0;

// Draws the host in red on white, erasing the cell, when it answers TRUE.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WM_DRAWITEM) return RecordingProc(hwnd, msg, mp1, mp2);
    auto* item = static_cast<OWNERITEM*>(PVOIDFROMMP(mp2));
    DrawItems++;
    LastItem = *item;
    // hItem is only a pointer inside the copied item, so what it points to is copied separately
    // for the tests to read after the message has returned.
    LastInfo = *item->hItem;
    if (!OwnerAnswer) return MRFROMLONG(FALSE);
    const Row* row = reinterpret_cast<const Row*>(item->hItem->pRecord);
    // Drawing works on a copy, so the item's own rectangle cannot be changed through the pointer.
    RECTL rect = item->rclItem;
    // A length of -1 means the string ends at its null. The result is the number of characters
    // drawn, 11 for "Owner Drawn".
    DrawnCount = WinDrawText(item->hps, -1, row->host, &rect, CLR_RED, CLR_WHITE, DT_LEFT | DT_VCENTER | DT_ERASERECT);
    return MRFROMLONG(TRUE);
}

double Contrast(QColor a, QColor b) { return pmqt::cnr::ContrastRatio(a, b); }

class ContainerDrawTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        // These globals outlive the fixture, so each test starts them afresh before the dialog
        // that uses OwnerProc exists.
        OwnerAnswer = TRUE;
        DrawItems = 0;
        DrawnCount = 0;
        dialog = Load(TD_LISTS, OwnerProc);
        ASSERT_NE(dialog, nullptr);
        list = WinWindowFromID(dialog, TC_SERVERS);
        view = qobject_cast<QTableView*>(WinWidget(list));
        ASSERT_NE(view, nullptr);
        auto* first = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(2), MPVOID)));
        ASSERT_NE(first, nullptr);
        static const char* titles[] = {"Host", "Map"};
        // CFA_OWNER is set on this column alone; the Map column stays ordinary and serves as the
        // comparison.
        first->flData = CFA_STRING | CFA_LEFT | CFA_OWNER;
        first->pTitleData = const_cast<char*>(titles[0]);
        first->offStruct = ULONG(offsetof(Row, host));
        hostField = first;
        FIELDINFO* second = first->pNextFieldInfo;
        second->flData = CFA_STRING | CFA_LEFT;
        second->pTitleData = const_cast<char*>(titles[1]);
        second->offStruct = ULONG(offsetof(Row, map));
        // The position constant travels in a pointer-typed member, hence the cast. The count of 2
        // matches the linked pair allocated above.
        FIELDINFOINSERT insert = {sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 2};
        WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&insert));
        CNRINFO info = {};
        info.cb = sizeof info;
        info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
        WinSendMsg(list, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
        // The first argument is the space beyond RECORDCORE, one PSZ for host and one for map; the
        // second is the number of records.
        row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(2 * sizeof(PSZ)), MPFROMLONG(1))));
        ASSERT_NE(row, nullptr);
        // The record holds pointers, not text. String literals last for the whole run, so nothing
        // needs freeing.
        row->host = const_cast<PSZ>("Owner Drawn");
        row->map = const_cast<PSZ>("q2dm1");
        RECORDINSERT records = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, TRUE, CMA_TOP, 1};
        WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&records));
        WinWidget(dialog)->show();
        Pump(20);
    }

    // Grabbing renders the viewport at once, so it also makes the owner receive WM_DRAWITEM. The
    // fixed format gives the pixel tests plain RGB values.
    QImage Grab() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    int RedPixels(const QImage& image, QRect cell) {
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); y++)
            for (int x = cell.left(); x <= cell.right(); x++) {
                QRgb p = image.pixel(x, y);
                // Only strong red counts: pure red (255, 0, 0) passes, while an edge pixel blended
                // halfway to white, about (255, 128, 128), does not.
                if (qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100) red++;
            }
        return red;
    }

    HWND dialog = nullptr, list = nullptr;
    QTableView* view = nullptr;
    FIELDINFO* hostField = nullptr;
    Row* row = nullptr;
};

TEST_F(ContainerDrawTest, TheOwnerDrawsTheCellItIsGivenAndTheTextStaysWhatIsRead) {
    QImage image = Grab();
    ASSERT_GT(DrawItems, 0) << "only the owner-drawn column is offered";
    EXPECT_EQ(LastItem.hwnd, list);
    EXPECT_EQ(LastItem.idItem, TC_SERVERS);
    EXPECT_EQ(LastInfo.pRecord, &row->core);
    EXPECT_EQ(LastInfo.pFieldInfo, hostField);
    EXPECT_EQ(LastItem.fsState & CRA_SELECTED, 0u);
    EXPECT_EQ(DrawnCount, LONG(strlen("Owner Drawn")));
    // The rectangle lies in the cell, in the platform's coordinates.
    QRect cell = view->visualRect(view->model()->index(0, 0));
    int height = view->viewport()->height();
    EXPECT_GE(LastItem.rclItem.xLeft, cell.left());
    EXPECT_LE(LastItem.rclItem.xRight, cell.right() + 1);
    // The item's y runs upwards from the bottom edge, Qt's downwards from the top. With a viewport
    // 100 high and a cell on rows 0 to 19, yTop is 100 and yBottom is 80, a height of 20.
    EXPECT_EQ(LastItem.rclItem.yTop, height - cell.top());
    EXPECT_EQ(LastItem.rclItem.yBottom, height - 1 - cell.bottom());
    EXPECT_GT(RedPixels(image, cell), 10);
    EXPECT_EQ(RedPixels(image, view->visualRect(view->model()->index(0, 1))), 0);
    EXPECT_EQ(view->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), "Owner Drawn");

    // Selected: the item says so.
    view->selectRow(0);
    Pump(20);
    // The image is dropped; the call is there for the repaint, which refills LastItem with the new
    // state.
    Grab();
    EXPECT_NE(LastItem.fsState & CRA_SELECTED, 0u);
    // Greyed: the item says so.
    WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(row), MPFROM2SHORT(TRUE, CRA_DISABLED));
    Grab();
    EXPECT_NE(LastItem.fsState & CRA_DISABLED, 0u);
}

TEST_F(ContainerDrawTest, AFalseAnswerLeavesTheOrdinaryDrawing) {
    OwnerAnswer = FALSE;
    view->viewport()->update();
    QImage image = Grab();
    ASSERT_GT(DrawItems, 0);
    QRect cell = view->visualRect(view->model()->index(0, 0));
    EXPECT_EQ(RedPixels(image, cell), 0);
    // An empty cell would have no red either, so dark pixels are counted to show that text was
    // really painted.
    int dark = 0;
    for (int y = cell.top(); y <= cell.bottom(); y++)
        for (int x = cell.left(); x <= cell.right(); x++)
            if (qGray(image.pixel(x, y)) < 100) dark++;
    EXPECT_GT(dark, 10) << "the text in the desktop's text colour";
}

TEST_F(ContainerDrawTest, DrawingOutsideAnItemIsRefused) {
    RECTL rect = {0, 0, 100, 20};
    // The handle was copied from an earlier item and is used here with no WM_DRAWITEM in progress;
    // a refusal shows as zero characters drawn.
    EXPECT_EQ(WinDrawText(LastItem.hps, -1, "late", &rect, CLR_GREEN, SYSCLR_WINDOW, DT_LEFT), 0);
    EXPECT_EQ(WinDrawText(nullptr, -1, "none", &rect, CLR_GREEN, SYSCLR_WINDOW, DT_LEFT), 0);
}

// The green on the desktop's own rows: an ordinary row, the selected one,
// a greyed one and a greyed one selected, each against the text that row
// would have had.
TEST_F(ContainerDrawTest, TheGreenKeepsItsContrastOnEveryRowOfTheRealPalette) {
    // The ratio as WCAG's own figures have it.
    EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 0.01);
    // This grey has a relative luminance of about 0.181, so the ratio is 1.05 / 0.231, or 4.54,
    // just over the 4.5 used below.
    EXPECT_NEAR(Contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(Contrast(Qt::white, Qt::white), 1.0, 0.001);
    QPalette p = QApplication::palette();
    struct RowCase {
        const char* name;
        QColor background, text;
    };
    // Greyed rows keep the active background and change only the text colour. The last case has
    // fixed colours, so a dark background is tried whatever palette is running.
    const RowCase rows[] = {
        {"ordinary", p.color(QPalette::Active, QPalette::Base), p.color(QPalette::Active, QPalette::Text)},
        {"selected", p.color(QPalette::Active, QPalette::Highlight), p.color(QPalette::Active, QPalette::HighlightedText)},
        {"greyed", p.color(QPalette::Active, QPalette::Base), p.color(QPalette::Disabled, QPalette::Text)},
        {"greyed and selected", p.color(QPalette::Active, QPalette::Highlight), p.color(QPalette::Disabled, QPalette::Text)},
        {"a dark desktop", QColor(30, 30, 30), QColor(230, 230, 230)},
    };
    for (const RowCase& c : rows) {
        SCOPED_TRACE(c.name);
        QColor green = pmqt::cnr::ContrastGreen(c.background, c.text);
        // The green must reach 4.5 only where the row's own text does; on fainter rows 3.0 is
        // enough. The dark case, 230 on 30, has about 13.4, so it demands 4.5.
        double wanted = Contrast(c.text, c.background) >= 4.5 ? 4.5 : 3.0;
        EXPECT_GE(Contrast(green, c.background), wanted)
            << green.name().toStdString() << " on " << c.background.name().toStdString();
        // Black or white could satisfy the contrast alone, so the green channel must also lead
        // both others.
        EXPECT_GT(green.green(), green.red());
        EXPECT_GT(green.green(), green.blue());
        // Hue runs from 0 to 1, so a third is 120 degrees, pure green; the tolerance is 3.6
        // degrees.
        EXPECT_NEAR(green.hslHueF(), 1.0 / 3.0, 0.01) << "still the game's green";
    }
}

}  // namespace
