// The container in detail view: columns, cells read through the records,
// selection and context-menu notifications, emphasis query, removal.
#include "windowtest.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <cstddef>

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

}  // namespace
