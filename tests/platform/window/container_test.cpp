// SPDX-License-Identifier: GPL-2.0-or-later
// The container in detail view: columns, cells read through the records,
// selection and context-menu notifications, emphasis query, removal.
#include "windowtest.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <cstddef>
#include <cstring>

namespace {

// A row as the program lays it out: the record, then one text per column.
struct Row {
    RECORDCORE core;
    PSZ host, map, users;
};

class ContainerTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        dialog = Load(TD_LISTS);
        ASSERT_NE(dialog, nullptr);
        list = WinWindowFromID(dialog, TC_SERVERS);
        view = qobject_cast<QTableView*>(WinWidget(list));
        ASSERT_NE(view, nullptr);
        SetupColumns();
    }

    void SetupColumns() {
        auto* first = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(3), MPVOID)));
        ASSERT_NE(first, nullptr);
        static const char* titles[] = {"Host", "Map", "Users"};
        size_t offsets[] = {offsetof(Row, host), offsetof(Row, map), offsetof(Row, users)};
        FIELDINFO* f = first;
        for (int i = 0; i < 3; i++, f = f->pNextFieldInfo) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->cb, sizeof(FIELDINFO));
            f->flData = CFA_STRING | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_LEFT;
            f->flTitle = CFA_LEFT;
            f->pTitleData = const_cast<char*>(titles[i]);
            f->offStruct = ULONG(offsets[i]);
        }
        FIELDINFOINSERT insert = {sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 3};
        EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&insert))), 3u);
        CNRINFO info = {};
        info.cb = sizeof info;
        info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES | CA_TITLESEPARATOR;
        EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR))));
    }

    Row* AddRow(const char* host, const char* map, const char* users) {
        auto* row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(3 * sizeof(PSZ)), MPFROMLONG(1))));
        if (row == nullptr) return nullptr;
        row->host = const_cast<PSZ>(host);
        row->map = const_cast<PSZ>(map);
        row->users = const_cast<PSZ>(users);
        RECORDINSERT insert = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, TRUE, CMA_TOP, 1};
        EXPECT_NE(LONGFROMMR(WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert))), 0u);
        return row;
    }

    QString Cell(int row, int column) { return view->model()->index(row, column).data().toString(); }
    QPoint RowCenter(int row) { return view->visualRect(view->model()->index(row, 0)).center(); }
    PRECORDCORE Selected() {
        return static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(list, CM_QUERYRECORDEMPHASIS, CMA_FIRST, MPFROMSHORT(CRA_SELECTED))));
    }
    std::vector<Received> Notifications(USHORT code) {
        std::vector<Received> found;
        for (const Received& r : Messages(WM_CONTROL))
            if (SHORT2FROMMP(r.mp1) == code && SHORT1FROMMP(r.mp1) == TC_SERVERS) found.push_back(r);
        return found;
    }

    HWND dialog = nullptr, list = nullptr;
    QTableView* view = nullptr;
};

TEST_F(ContainerTest, ShowsColumnTitlesInOrderAndReadsCellsThroughTheRecord) {
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Host");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Map");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Users");
    EXPECT_TRUE(view->horizontalHeader()->isVisibleTo(view));
    EXPECT_TRUE(view->showGrid());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Table);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Host, Map, Users");

    Row* a = AddRow("alpha", "q2dm1", "1/8");
    AddRow("<b>beta</b>", "base\x82", nullptr);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), "alpha");
    EXPECT_EQ(Cell(0, 2), "1/8");
    EXPECT_EQ(Cell(1, 0), "<b>beta</b>");  // a text, never markup
    EXPECT_EQ(Cell(1, 1), QString::fromUtf8("base\xC3\xA9"));  // code page 850
    EXPECT_EQ(Cell(1, 2), "");
    // The cell follows the record's pointer: nothing was copied.
    a->map = const_cast<PSZ>("q2dm8");
    EXPECT_EQ(Cell(0, 1), "q2dm8");
    EXPECT_EQ(a->core.cb, sizeof(RECORDCORE));
}

TEST_F(ContainerTest, MovingTheSelectionNotifiesTheLostRowFirst) {
    struct Way {
        const char* name;
        std::function<void(ContainerTest*, int)> select;
    } ways[] = {
        {"mouse", [](ContainerTest* t, int row) { QTest::mouseClick(t->view->viewport(), Qt::LeftButton, {}, t->RowCenter(row)); }},
        {"keyboard", [](ContainerTest* t, int row) {
             while (t->view->currentIndex().row() < row) QTest::keyClick(t->view, Qt::Key_Down);
         }},
        {"assistive tool", [](ContainerTest* t, int row) {
             QAccessibleInterface* table = QAccessible::queryAccessibleInterface(t->view);
             ASSERT_NE(table, nullptr);
             ASSERT_NE(table->tableInterface(), nullptr);
             table->tableInterface()->selectRow(row);
         }},
    };
    Row* rows[] = {AddRow("a", "m", "u"), AddRow("b", "m", "u"), AddRow("c", "m", "u")};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        view->clearSelection();
        view->setCurrentIndex(view->model()->index(0, 0));
        view->selectRow(0);
        ASSERT_EQ(Selected(), &rows[0]->core);
        Log.clear();

        way.select(this, 1);
        std::vector<Received> got = Notifications(CN_EMPHASIS);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].emphasis.pRecord, &rows[0]->core);
        EXPECT_EQ(got[1].emphasis.pRecord, &rows[1]->core);
        for (const Received& r : got) {
            EXPECT_EQ(r.hwnd, dialog);
            EXPECT_EQ(r.emphasis.hwndCnr, list);
            EXPECT_TRUE(r.emphasis.fEmphasisMask & CRA_SELECTED);
        }
        EXPECT_EQ(Selected(), &rows[1]->core);
    }
}

TEST_F(ContainerTest, EmphasisQueryAnswersTheSelectedRecordOrNull) {
    EXPECT_EQ(Selected(), nullptr);  // empty list
    Row* a = AddRow("a", "m", "u");
    Row* b = AddRow("b", "m", "u");
    EXPECT_EQ(Selected(), nullptr);  // nothing selected
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(1));
    EXPECT_EQ(Selected(), &b->core);
    // Searching on after the selected record finds no other.
    EXPECT_EQ(WinSendMsg(list, CM_QUERYRECORDEMPHASIS, MPFROMP(&b->core), MPFROMSHORT(CRA_SELECTED)), nullptr);
    EXPECT_EQ(WinSendMsg(list, CM_QUERYRECORDEMPHASIS, MPFROMP(&a->core), MPFROMSHORT(CRA_SELECTED)), MRFROMP(&b->core));
}

TEST_F(ContainerTest, ContextMenuRequestsFromMouseAndKeyboard) {
    Row* a = AddRow("a", "m", "u");
    Row* b = AddRow("b", "m", "u");
    view->selectRow(0);
    QWindow* window = WinWidget(dialog)->windowHandle();
    ASSERT_NE(window, nullptr);
    // Keys go the whole way a person's do: through the window to the focus.
    QApplication::setActiveWindow(WinWidget(dialog));
    view->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return view->hasFocus(); }));
    struct Case {
        const char* name;
        std::function<void()> act;
        PRECORDCORE record;
    } cases[] = {
        {"right click on the second row",
         [&] { QTest::mouseClick(window, Qt::RightButton, {}, view->viewport()->mapTo(view->window(), RowCenter(1))); },
         &b->core},
        {"right click below the rows",
         [&] {
             QPoint below(5, view->viewport()->height() - 3);
             QTest::mouseClick(window, Qt::RightButton, {}, view->viewport()->mapTo(view->window(), below));
         },
         nullptr},
        {"menu key", [&] { QTest::keyClick(window, Qt::Key_Menu); }, &a->core},
        {"Shift+F10", [&] { QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier); }, &a->core},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log.clear();
        c.act();
        std::vector<Received> got = Notifications(CN_CONTEXTMENU);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].mp2, c.record);
        EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());  // the selection stays where it was
        EXPECT_EQ(Selected(), &a->core);
    }
}

TEST_F(ContainerTest, RemovingWithFreeEmptiesTheListSilently) {
    AddRow("a", "m", "u");
    AddRow("b", "m", "u");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(1));
    Log.clear();
    MRESULT left = WinSendMsg(list, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
    EXPECT_EQ(LONGFROMMR(left), 0u);
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(Selected(), nullptr);
    Pump(10);
    EXPECT_TRUE(Log.empty());  // no notification names a freed record
    // The list works on: columns stay, new rows come in.
    Row* c = AddRow("c", "m", "u");
    EXPECT_EQ(view->model()->columnCount(), 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(0));
    ASSERT_EQ(Notifications(CN_EMPHASIS).size(), 1u);
    EXPECT_EQ(Notifications(CN_EMPHASIS)[0].emphasis.pRecord, &c->core);
}

// A procedure may empty the list while it handles a notification (a refresh
// that runs inside an error box's loop does): the notification still due for
// the row that gained the selection must not name its freed record.
TEST_F(ContainerTest, ListEmptiedDuringANotificationSendsNoMore) {
    AddRow("a", "m", "u");
    AddRow("b", "m", "u");
    view->selectRow(0);
    Log.clear();
    OnMessage = [this](HWND, ULONG msg, MPARAM mp1, MPARAM) {
        if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_EMPHASIS)
            WinSendMsg(list, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(1));
    OnMessage = nullptr;
    EXPECT_EQ(Notifications(CN_EMPHASIS).size(), 1u);  // the lost row's only
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(Selected(), nullptr);
    AddRow("c", "m", "u");
    EXPECT_EQ(Cell(0, 0), "c");
}

TEST_F(ContainerTest, RemovingListedRecordsKeepsTheOthersInOrder) {
    Row* a = AddRow("a", "m", "u");
    Row* b = AddRow("b", "m", "u");
    Row* c = AddRow("c", "m", "u");
    PRECORDCORE gone[] = {&b->core};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_REMOVERECORD, MPFROMP(gone), MPFROM2SHORT(1, CMA_INVALIDATE))), 2u);
    EXPECT_EQ(Cell(0, 0), "a");
    EXPECT_EQ(Cell(1, 0), "c");
    // Not freed: the record is the caller's again and can go back in.
    RECORDINSERT insert = {sizeof(RECORDINSERT), &a->core, nullptr, TRUE, CMA_TOP, 1};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_INSERTRECORD, MPFROMP(&b->core), MPFROMP(&insert))), 3u);
    EXPECT_EQ(Cell(1, 0), "b");
    (void)c;
}

TEST_F(ContainerTest, RefusedRecordsAndColumnsTouchNothing) {
    WinFailNext(SEAM_ALLOCRECORD, 1);
    EXPECT_EQ(AddRow("a", "m", "u"), nullptr);
    EXPECT_NE(WinGetLastError(hab), 0u);

    WinFailNext(SEAM_ALLOCDETAILFIELDINFO, 1);
    EXPECT_EQ(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(3), MPVOID), nullptr);

    // A record the list refused stays the caller's, to free.
    auto* row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(3 * sizeof(PSZ)), MPFROMLONG(1))));
    ASSERT_NE(row, nullptr);
    RECORDINSERT insert = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, TRUE, CMA_TOP, 1};
    WinFailNext(SEAM_INSERTRECORD, 1);
    EXPECT_EQ(WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert)), nullptr);
    EXPECT_EQ(view->model()->rowCount(), 0);
    PRECORDCORE refused[] = {&row->core};
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_FREERECORD, MPFROMP(refused), MPFROMLONG(1))));

    // Records that are not the list's are refused, not followed.
    Row stranger = {};
    EXPECT_EQ(WinSendMsg(list, CM_INSERTRECORD, MPFROMP(&stranger), MPFROMP(&insert)), nullptr);
    PRECORDCORE strangers[] = {&stranger.core};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_REMOVERECORD, MPFROMP(strangers), MPFROM2SHORT(1, CMA_FREE))), ULONG(-1));
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(list, CM_FREERECORD, MPFROMP(strangers), MPFROMLONG(1))));
}

TEST_F(ContainerTest, ATextPointerOutsideTheRecordIsNotRead) {
    FIELDINFO* f = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(1), MPVOID)));
    ASSERT_NE(f, nullptr);
    f->flData = CFA_STRING;
    f->pTitleData = const_cast<char*>("Far");
    f->offStruct = sizeof(Row);  // just past the record's extra bytes
    FIELDINFOINSERT insert = {sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_END), TRUE, 1};
    ASSERT_EQ(LONGFROMMR(WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(f), MPFROMP(&insert))), 4u);
    AddRow("a", "m", "u");
    EXPECT_EQ(Cell(0, 3), "");
    EXPECT_EQ(view->accessibleName(), "Host, Map, Users, Far");
}

// The comparison a program gives: by the column's text, "?" last in either
// direction, as the layer's sort leaves missing values to the program.
SHORT ByText(PRECORDCORE a, PRECORDCORE b, PVOID storage) {
    auto* sort = static_cast<CNRSORTINFO*>(storage);
    const char* x = *reinterpret_cast<PSZ*>(reinterpret_cast<char*>(a) + sort->pFieldInfo->offStruct);
    const char* y = *reinterpret_cast<PSZ*>(reinterpret_cast<char*>(b) + sort->pFieldInfo->offStruct);
    bool missingX = std::strcmp(x, "?") == 0, missingY = std::strcmp(y, "?") == 0;
    if (missingX || missingY) return SHORT(missingX == missingY ? 0 : (missingX ? 1 : -1));
    int order = std::strcmp(x, y);
    order = order < 0 ? -1 : (order > 0 ? 1 : 0);
    return SHORT(sort->fDescending ? -order : order);
}

class SortingTest : public ContainerTest {
public:
    void SetUp() override {
        ContainerTest::SetUp();
        CNRINFO info = {};
        info.cb = sizeof info;
        info.pSortRecord = reinterpret_cast<PVOID>(ByText);
        ASSERT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_PSORTRECORD))));
    }
    void ClickTitle(int column) {
        QHeaderView* header = view->horizontalHeader();
        QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    std::string Column(int column) {
        std::string text;
        for (int r = 0; r < view->model()->rowCount(); r++) text += Cell(r, column).toStdString() + " ";
        return text;
    }
};

// Ties keep insertion order (b1 before b2); "?" stays last both ways.
TEST_F(SortingTest, TitleClicksSortUpDownAndBackToInsertionOrder) {
    AddRow("c", "1", "u");
    AddRow("b", "1", "u");
    AddRow("?", "2", "u");
    AddRow("a", "2", "u");
    AddRow("b", "3", "u");
    const std::string inserted = "c b ? a b ";
    EXPECT_EQ(Column(0), inserted);
    EXPECT_FALSE(view->horizontalHeader()->isSortIndicatorShown());
    struct Step {
        const char* name;
        std::string hosts, maps;
        bool indicator;
        Qt::SortOrder order;
    };
    const Step steps[] = {
        {"first click: ascending", "a b b c ? ", "2 1 3 1 2 ", true, Qt::AscendingOrder},
        {"second click: descending", "c b b a ? ", "1 1 3 2 2 ", true, Qt::DescendingOrder},
        {"third click: insertion order", inserted, "1 1 2 2 3 ", false, Qt::AscendingOrder},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ClickTitle(0);
        EXPECT_EQ(Column(0), step.hosts);
        EXPECT_EQ(Column(1), step.maps);
        EXPECT_EQ(view->horizontalHeader()->isSortIndicatorShown(), step.indicator);
        if (step.indicator) {
            EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 0);
            EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), step.order);
        }
    }
}

// The selection stays with its record through a sort, silently, and rows
// that come later land in their sorted place, after their ties.
TEST_F(SortingTest, LaterRowsLandInTheirPlaceAndTheSelectionStays) {
    AddRow("m", "1", "u");
    Row* z = AddRow("z", "1", "u");
    AddRow("a", "1", "u");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(1));
    ASSERT_EQ(Selected(), &z->core);
    Log.clear();
    ClickTitle(0);
    EXPECT_EQ(Column(0), "a m z ");
    EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());
    EXPECT_EQ(Selected(), &z->core);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), 2);
    AddRow("n", "2", "u");
    AddRow("?", "2", "u");
    AddRow("b", "2", "u");
    AddRow("m", "2", "u");
    EXPECT_EQ(Column(0), "a b m m n z ? ");
    EXPECT_EQ(Column(1), "1 2 1 2 2 1 2 ");
    EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), 5);
}

TEST_F(ContainerTest, TitlesDoNotSortWithoutTheProgramsComparison) {
    AddRow("b", "m", "u");
    AddRow("a", "m", "u");
    QHeaderView* header = view->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionSize(0) / 2, header->height() / 2));
    EXPECT_EQ(Cell(0, 0), "b");
    EXPECT_FALSE(header->isSortIndicatorShown());
}

// Enter and a double-click send CN_ENTER; the list keeps Enter only when the
// procedure answers TRUE, otherwise the default button is pressed.
bool TakeEnter = false;
MRESULT EnterProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT answer = RecordingProc(hwnd, msg, mp1, mp2);
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_ENTER) {
        auto* enter = static_cast<NOTIFYRECORDENTER*>(mp2);
        Log.back().emphasis = {enter->hwndCnr, enter->pRecord, enter->fKey};
        return MRFROMLONG(TakeEnter);
    }
    return answer;
}

TEST_F(ContainerTest, EnterAndDoubleClickSendCnEnter) {
    WinDestroyWindow(dialog);
    loaded.clear();
    dialog = Load(TD_LISTS, EnterProc);
    list = WinWindowFromID(dialog, TC_SERVERS);
    view = qobject_cast<QTableView*>(WinWidget(list));
    SetupColumns();
    AddRow("a", "m", "u");
    Row* b = AddRow("b", "m", "u");
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, RowCenter(1));
    std::vector<Received> got = Notifications(CN_ENTER);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].emphasis.pRecord, &b->core);
    EXPECT_EQ(got[0].emphasis.hwndCnr, list);
    EXPECT_EQ(got[0].emphasis.fEmphasisMask, ULONG(FALSE));  // fKey: the pointer
    EXPECT_EQ(Selected(), &b->core);

    for (bool take : {true, false}) {
        SCOPED_TRACE(take ? "procedure takes Enter" : "procedure leaves Enter");
        TakeEnter = take;
        Log.clear();
        QTest::keyClick(view, Qt::Key_Return);
        Pump(20);
        got = Notifications(CN_ENTER);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].emphasis.pRecord, &b->core);
        EXPECT_EQ(got[0].emphasis.fEmphasisMask, ULONG(TRUE));
        bool refreshed = false;
        for (const Received& r : Messages(WM_COMMAND)) refreshed = refreshed || SHORT1FROMMP(r.mp1) == TC_REFRESH;
        EXPECT_EQ(refreshed, !take);
    }
    TakeEnter = false;
}

// The keyboard's request and the pointer's reach the procedure first as
// WM_CONTEXTMENU with the pointer flag, then as CN_CONTEXTMENU.
TEST_F(ContainerTest, ContextMenuRequestsTellKeyboardFromPointer) {
    AddRow("a", "m", "u");
    view->setCurrentIndex(view->model()->index(0, 0));
    struct Case {
        const char* name;
        QContextMenuEvent::Reason reason;
        bool pointer;
    } cases[] = {
        {"pointer", QContextMenuEvent::Mouse, true},
        {"keyboard", QContextMenuEvent::Keyboard, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log.clear();
        QPoint at = RowCenter(0);
        QContextMenuEvent request(c.reason, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &request);
        ASSERT_EQ(Log.size(), 2u);
        EXPECT_EQ(Log[0].msg, ULONG(WM_CONTEXTMENU));
        EXPECT_EQ(SHORT1FROMMP(Log[0].mp2), c.pointer ? TRUE : FALSE);
        EXPECT_EQ(Log[1].msg, ULONG(WM_CONTROL));
        EXPECT_EQ(SHORT2FROMMP(Log[1].mp1), CN_CONTEXTMENU);
    }
    // The keyboard elsewhere in the dialog: WM_CONTEXTMENU alone.
    Log.clear();
    QWidget* button = WinWidget(WinWindowFromID(dialog, TC_REFRESH));
    QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(Messages(WM_CONTEXTMENU).size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(Messages(WM_CONTEXTMENU)[0].mp2), FALSE);
    EXPECT_TRUE(Notifications(CN_CONTEXTMENU).empty());
}

TEST_F(ContainerTest, CutCellsShowTheirTextAsATooltip) {
    const char* longText = "Saturday LAN Party - Main Hall - Counter Strike Room Number Two";
    AddRow(longText, "m", "u");
    view->horizontalHeader()->resizeSection(0, 60);
    auto ask = [&](int column) {
        QPoint at = view->visualRect(view->model()->index(0, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
    };
    ask(0);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), longText);
    QToolTip::hideText();
    Pump(50);
    ask(1);  // "m" fits
    Pump(50);
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == "m");
}

// A list the template names is known by that name; one without a name by
// its column titles (ShowsColumnTitles...).
TEST_F(ContainerTest, ATemplateNameNamesTheList) {
    HWND sizable = Load(TD_SIZABLE);
    QWidget* named = WinWidget(WinWindowFromID(sizable, TC_NAMED));
    EXPECT_EQ(named->accessibleName(), "Servers");
}

// Emphasis set by the program notifies as the user's selection does; the
// scroll position can be read and set.
TEST_F(ContainerTest, ProgramSelectsAndScrolls) {
    std::vector<Row*> rows;
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 60; i++) names.push_back("row" + std::to_string(i));
    for (const std::string& n : names) rows.push_back(AddRow(n.c_str(), "m", "u"));
    Log.clear();
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(rows[3]), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED))));
    EXPECT_EQ(Selected(), &rows[3]->core);
    ASSERT_EQ(Notifications(CN_EMPHASIS).size(), 1u);
    EXPECT_EQ(Notifications(CN_EMPHASIS)[0].emphasis.pRecord, &rows[3]->core);
    Row stranger = {};
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(&stranger), MPFROM2SHORT(TRUE, CRA_SELECTED))));

    RECTL shown = {};
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(list, CM_QUERYVIEWPORTRECT, MPFROMP(&shown), MPFROM2SHORT(CMA_WORKSPACE, FALSE))));
    EXPECT_EQ(shown.yTop, 0);
    EXPECT_GT(shown.yTop - shown.yBottom, 0);
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SCROLLWINDOW, MPFROMLONG(CMA_VERTICAL), reinterpret_cast<MPARAM>(intptr_t(50)))));
    WinSendMsg(list, CM_QUERYVIEWPORTRECT, MPFROMP(&shown), MPFROM2SHORT(CMA_WORKSPACE, FALSE));
    EXPECT_EQ(shown.yTop, -50);
    EXPECT_EQ(view->verticalScrollBar()->value(), 50);
    // Rows just inserted can be scrolled to at once, before the loop has
    // laid them out; a scroll past the end stops at the last row.
    for (int i = 0; i < 20; i++) AddRow("later", "m", "u");
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SCROLLWINDOW, MPFROMLONG(CMA_VERTICAL), reinterpret_cast<MPARAM>(intptr_t(1000000)))));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalHeader()->length() - view->viewport()->height());

    RECTL row = {};
    QUERYRECORDRECT query = {sizeof query, &rows[3]->core, FALSE, 0};
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(list, CM_QUERYRECORDRECT, MPFROMP(&row), MPFROMP(&query))));
    EXPECT_EQ(row.yTop - row.yBottom, view->rowHeight(3));
}

// Once the user drags a width, the layer stops fitting the columns.
TEST_F(ContainerTest, DraggedWidthsStay) {
    AddRow("a", "m", "u");
    Pump(20);
    QHeaderView* header = view->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);
    int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, header->height() / 2));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, header->height() / 2));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, header->height() / 2));
    int dragged = header->sectionSize(1);
    AddRow("a much longer text than before", "a much longer map name", "u");
    WinWidget(dialog)->resize(WinWidget(dialog)->size() + QSize(0, 10));
    Pump(50);
    EXPECT_EQ(header->sectionSize(1), dragged);
}

}  // namespace
