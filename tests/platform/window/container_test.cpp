// SPDX-License-Identifier: GPL-2.0-or-later
// The container in detail view: columns, cells read through the records,
// selection and context-menu notifications, emphasis query, removal.
#include "windowtest.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    // The host shown in the selected row.
    QString SelectedHost() {
        QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.size() == 1 ? Cell(rows[0].row(), 0) : QString("(%1 rows)").arg(rows.size());
    }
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

// A request for the context menu, from the pointer or the keyboard, reaches
// the procedure first as WM_CONTEXTMENU with the pointer flag, then (over
// the list) as CN_CONTEXTMENU with the record under the pointer (the
// selected one from the keyboard, none below the rows); the selection
// stays. From the keyboard elsewhere in the dialog: WM_CONTEXTMENU alone.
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
    QWidget* button = WinWidget(WinWindowFromID(dialog, TC_REFRESH));
    struct Case {
        const char* name;
        std::function<void()> act;
        bool pointer;        // WM_CONTEXTMENU's flag
        bool notified;       // CN_CONTEXTMENU follows
        PRECORDCORE record;  // the record it names
    } cases[] = {
        {"right click on the second row",
         [&] { QTest::mouseClick(window, Qt::RightButton, {}, view->viewport()->mapTo(view->window(), RowCenter(1))); },
         true, true, &b->core},
        {"right click below the rows",
         [&] {
             QPoint below(5, view->viewport()->height() - 3);
             QTest::mouseClick(window, Qt::RightButton, {}, view->viewport()->mapTo(view->window(), below));
         },
         true, true, nullptr},
        {"menu key", [&] { QTest::keyClick(window, Qt::Key_Menu); }, false, true, &a->core},
        {"Shift+F10", [&] { QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier); }, false, true, &a->core},
        {"Shift+F10 on a button", [&] { QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier); }, false, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log.clear();
        c.act();
        ASSERT_EQ(Messages(WM_CONTEXTMENU).size(), 1u);
        EXPECT_EQ(SHORT1FROMMP(Messages(WM_CONTEXTMENU)[0].mp2), c.pointer ? TRUE : FALSE);
        std::vector<Received> got = Notifications(CN_CONTEXTMENU);
        ASSERT_EQ(got.size(), c.notified ? 1u : 0u);
        if (c.notified) {
            EXPECT_EQ(got[0].mp2, c.record);
            auto first = std::find_if(Log.begin(), Log.end(), [](const Received& r) {
                return r.msg == WM_CONTEXTMENU || (r.msg == WM_CONTROL && SHORT2FROMMP(r.mp1) == CN_CONTEXTMENU);
            });
            EXPECT_EQ(first->msg, ULONG(WM_CONTEXTMENU)) << "the window's message first";
        }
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

// Title clicks sort up, down and back to insertion order; ties keep
// insertion order and "?" stays last both ways. The selection stays with its
// record through a sort, silently, and rows that come later land in their
// sorted place, after their ties.
TEST_F(SortingTest, TitleClicksOrderTheRowsAndLaterRowsLandInTheirPlace) {
    struct Step {
        const char* name;
        int clicks;                                             // on the Host title
        std::vector<std::pair<const char*, const char*>> added;  // host, map, after the clicks
        std::string hosts, maps;
        bool indicator;
        Qt::SortOrder order;
    };
    const Step steps[] = {
        {"as inserted", 0, {{"c", "1"}, {"b", "1"}, {"?", "2"}, {"a", "2"}, {"b", "3"}}, "c b ? a b ", "1 1 2 2 3 ",
         false, Qt::AscendingOrder},
        {"first click: ascending", 1, {}, "a b b c ? ", "2 1 3 1 2 ", true, Qt::AscendingOrder},
        {"second click: descending", 1, {}, "c b b a ? ", "1 1 3 2 2 ", true, Qt::DescendingOrder},
        {"third click: insertion order", 1, {}, "c b ? a b ", "1 1 2 2 3 ", false, Qt::AscendingOrder},
        {"later rows after their ties", 1, {{"b", "4"}, {"?", "4"}, {"a", "4"}},
         "a a b b b c ? ? ", "2 4 1 3 4 1 2 4 ", true, Qt::AscendingOrder},
    };
    Row* selected = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Log.clear();
        for (int i = 0; i < step.clicks; i++) ClickTitle(0);
        for (const auto& [host, map] : step.added) AddRow(host, map, "u");
        if (selected == nullptr) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(0));  // the first "c"
            selected = reinterpret_cast<Row*>(Selected());
            ASSERT_NE(selected, nullptr);
            Log.clear();
        }
        EXPECT_EQ(Column(0), step.hosts);
        EXPECT_EQ(Column(1), step.maps);
        EXPECT_EQ(view->horizontalHeader()->isSortIndicatorShown(), step.indicator);
        if (step.indicator) {
            EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 0);
            EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), step.order);
        }
        EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());
        EXPECT_EQ(Selected(), &selected->core);
        EXPECT_EQ(SelectedHost(), "c");
    }
}

// Hides the rows whose host starts with one of the argument's letters.
BOOL HostNotIn(PRECORDCORE record, PVOID letters) {
    const char* host = reinterpret_cast<Row*>(record)->host;
    return std::strchr(static_cast<const char*>(letters), host[0]) == nullptr;
}

// CM_QUERYRECORD walks the shown rows as they are shown: sorted, the
// filtered ones passed over.
TEST_F(SortingTest, QueryRecordWalksTheShownRowsInTheirOrder) {
    auto query = [&](PRECORDCORE after, USHORT which) {
        return static_cast<PRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(list, CM_QUERYRECORD, MPFROMP(after), MPFROM2SHORT(which, CMA_ITEMORDER))));
    };
    EXPECT_EQ(query(nullptr, CMA_FIRST_RECORD), nullptr) << "an empty list";
    AddRow("c", "m", "u");
    Row* b = AddRow("b", "m", "u");
    AddRow("a", "m", "u");
    auto first = [&] {
        return static_cast<Row*>(PVOIDFROMMR(
            WinSendMsg(list, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST_RECORD, CMA_ITEMORDER))));
    };
    auto next = [&](Row* row) {
        return static_cast<Row*>(
            PVOIDFROMMR(WinSendMsg(list, CM_QUERYRECORD, MPFROMP(&row->core), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))));
    };
    auto walk = [&] {
        std::string hosts;
        for (Row* row = first(); row; row = next(row)) hosts += row->host;
        return hosts;
    };
    EXPECT_EQ(walk(), "cba");
    EXPECT_EQ(query(nullptr, CMA_NEXT), nullptr) << "no record to go on from";
    ClickTitle(0);
    EXPECT_EQ(walk(), "abc");
    WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP("a"));
    EXPECT_EQ(walk(), "bc");
    WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP("abc"));
    EXPECT_EQ(first(), nullptr);
    EXPECT_EQ(next(b), nullptr);  // a hidden row has no next
}

// Filtered rows keep their place in the sort and come back in it; rows that
// arrive are filtered as they come; a selected row that is hidden loses the
// selection and says so, one that stays keeps it silently.
TEST_F(SortingTest, FilterHidesRowsInTheirSortedPlaces) {
    Row* c = AddRow("c", "1", "u");
    Row* b = AddRow("b", "1", "u");
    AddRow("d", "1", "u");
    AddRow("a", "1", "u");
    ClickTitle(0);
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(b), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED))));
    Log.clear();

    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP("bd"))));
    EXPECT_EQ(Column(0), "a c ");
    EXPECT_TRUE(b->core.flRecordAttr & CRA_FILTERED);
    EXPECT_FALSE(c->core.flRecordAttr & CRA_FILTERED);
    ASSERT_EQ(Notifications(CN_EMPHASIS).size(), 1u);
    EXPECT_EQ(Notifications(CN_EMPHASIS)[0].emphasis.pRecord, &b->core);
    EXPECT_EQ(Selected(), nullptr);
    EXPECT_FALSE(b->core.flRecordAttr & (CRA_SELECTED | CRA_CURSORED));
    EXPECT_EQ(WinSendMsg(list, CM_QUERYRECORDEMPHASIS, CMA_FIRST, MPFROMSHORT(CRA_FILTERED)), MRFROMP(&b->core));
    CNRINFO info = {};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info))), sizeof info);
    EXPECT_EQ(info.cRecords, 2u);
    EXPECT_EQ(info.cFields, 3u);

    // Arrivals: filtered as they come, the others in their sorted place.
    AddRow("bb", "2", "u");
    AddRow("b", "2", "u");
    AddRow("ab", "2", "u");
    EXPECT_EQ(Column(0), "a ab c ");
    // A row the user can't see can't be selected.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(b), MPFROM2SHORT(TRUE, CRA_SELECTED))));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(2));
    ASSERT_EQ(Selected(), &c->core);
    Log.clear();
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_FILTER, MPVOID, MPVOID)));
    EXPECT_EQ(Column(0), "a ab b b bb c d ");
    EXPECT_EQ(Column(1), "1 2 1 2 2 1 1 ");
    EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());
    EXPECT_EQ(Selected(), &c->core);
    EXPECT_EQ(SelectedHost(), "c");
    EXPECT_FALSE(b->core.flRecordAttr & CRA_FILTERED);
    WinSendMsg(list, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
    EXPECT_EQ(info.cRecords, 7u);

    // Removing every record takes the hidden ones too.
    WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP("abcd"));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE))), 0u);
    EXPECT_EQ(view->model()->rowCount(), 0);
}

// A record whose data changed goes to its new sorted place when it is
// invalidated, keeping its selection; one that no longer passes the filter
// is hidden and loses it.
TEST_F(SortingTest, InvalidatedRecordsFindTheirPlaceAgain) {
    AddRow("b", "1", "u");
    Row* m = AddRow("m", "1", "u");
    AddRow("x", "1", "u");
    ClickTitle(0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(1));
    ASSERT_EQ(Selected(), &m->core);
    WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP("q"));
    Log.clear();
    PRECORDCORE changed[] = {&m->core};
    m->host = const_cast<PSZ>("z");
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(changed), MPFROM2SHORT(1, 0))));
    EXPECT_EQ(Column(0), "b x z ");
    EXPECT_EQ(Selected(), &m->core);
    EXPECT_EQ(SelectedHost(), "z");
    EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());

    m->host = const_cast<PSZ>("q");
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(changed), MPFROM2SHORT(1, 0))));
    EXPECT_EQ(Column(0), "b x ");
    EXPECT_TRUE(m->core.flRecordAttr & CRA_FILTERED);
    ASSERT_EQ(Notifications(CN_EMPHASIS).size(), 1u);
    EXPECT_EQ(Selected(), nullptr);

    m->host = const_cast<PSZ>("a");
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(changed), MPFROM2SHORT(1, 0))));
    EXPECT_EQ(Column(0), "a b x ");
    Row stranger = {};
    PRECORDCORE strangers[] = {&stranger.core};
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(strangers), MPFROM2SHORT(1, 0))));
}

// Puts the container's limit of records moved one by one back when a test
// that set it ends.
struct MoveLimit {
    explicit MoveLimit(int records) { WinSetContainerMoveLimit(records); }
    ~MoveLimit() { WinSetContainerMoveLimit(-1); }
};

// A refresh in place: every row's text re-pointed and the rows named in
// turns, a few (moved one by one, up to the limit set here) or many (one
// change of layout) or all at once. The rows end in the order a fresh sort gives; the selected and
// cursored record and the scroll position stay, and nothing is notified.
TEST_F(SortingTest, ChangesNamedTogetherEndSortedAndKeepSelectionAndScroll) {
    const int count = 120;
    static std::vector<std::string> before, after;
    before.clear();
    after.clear();
    for (int i = 0; i < count; i++) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d", (i * 37) % 127);  // distinct
        before.push_back(text);
        std::snprintf(text, sizeof text, "%03d", (i * 53 + 11) % 127);
        after.push_back(text);
    }
    std::vector<std::string> sortedAfter = after;
    std::sort(sortedAfter.begin(), sortedAfter.end());
    std::string expected;
    for (const std::string& t : sortedAfter) expected += t + " ";
    ClickTitle(0);
    struct Case {
        const char* name;
        int turn;
        bool layout;  // a change of layout rather than moves
    };
    const Case cases[] = {{"turns of 5", 5, false}, {"turns of 50", 50, true}, {"all at once", count, true}};
    MoveLimit moving(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WinSendMsg(list, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE));
        std::vector<Row*> rows;
        for (const std::string& t : before) rows.push_back(AddRow(t.c_str(), "m", "u"));
        Row* chosen = rows[40];
        ASSERT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(chosen), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED))));
        WinSendMsg(list, CM_SCROLLWINDOW, MPFROMLONG(CMA_VERTICAL), reinterpret_cast<MPARAM>(intptr_t(200)));
        Pump(10);
        int scrolled = view->verticalScrollBar()->value();
        ASSERT_GT(scrolled, 0);
        RECTL shown = {};
        WinSendMsg(list, CM_QUERYVIEWPORTRECT, MPFROMP(&shown), MPFROM2SHORT(CMA_WORKSPACE, FALSE));
        Log.clear();
        int layouts = 0, moves = 0;
        QMetaObject::Connection l = QObject::connect(view->model(), &QAbstractItemModel::layoutChanged, [&] { layouts++; });
        QMetaObject::Connection m = QObject::connect(view->model(), &QAbstractItemModel::rowsMoved, [&] { moves++; });
        std::vector<PRECORDCORE> named;
        for (int i = 0; i < count; i++) {
            rows[size_t(i)]->host = const_cast<PSZ>(after[size_t(i)].c_str());
            named.push_back(&rows[size_t(i)]->core);
            if (int(named.size()) == c.turn || i + 1 == count) {
                EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(named.data()), MPFROMSHORT(named.size()))));
                named.clear();
                Pump(0);
            }
        }
        QObject::disconnect(l);
        QObject::disconnect(m);
        EXPECT_EQ(Column(0), expected);
        EXPECT_EQ(layouts > 0, c.layout);
        EXPECT_EQ(moves > 0, !c.layout);
        EXPECT_EQ(Selected(), &chosen->core);
        EXPECT_EQ(SelectedHost().toStdString(), after[40]);
        EXPECT_EQ(Cell(view->currentIndex().row(), 0).toStdString(), after[40]);
        for (Row* r : rows) EXPECT_EQ((r->core.flRecordAttr & CRA_CURSORED) != 0, r == chosen);
        EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
        RECTL now = {};
        WinSendMsg(list, CM_QUERYVIEWPORTRECT, MPFROMP(&now), MPFROM2SHORT(CMA_WORKSPACE, FALSE));
        EXPECT_EQ(now.yTop, shown.yTop);
        EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());
    }
}

// Named records go through the filter and the sort again, in one change of
// layout or one move each, to the same order: a hidden selected record
// loses its selection and says so, a hidden one that passes again comes
// back after its ties, one whose key did not change stays among its ties.
// Rows are (host, id); the filter hides hosts that start with "q".
TEST_F(SortingTest, NamedRecordsAreFilteredAndPlacedAlikeInMovesAndOneLayout) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> rows;   // host, id
        const char* selected;                                     // id
        std::vector<std::pair<const char*, const char*>> changes;  // id, new host
        const char* hosts;
        const char* ids;
        bool selectionLost;
        const char* cursored;  // id: a hidden cursored row leaves the cursor to the row below
    };
    const Case cases[] = {
        {"two cross, one joins a tie from above", {{"b", "1"}, {"d", "2"}, {"f", "3"}, {"h", "4"}}, "3",
         {{"1", "f"}, {"4", "a"}}, "a d f f ", "4 2 1 3 ", false, "3"},
        {"the selected one hidden", {{"b", "1"}, {"d", "2"}, {"f", "3"}}, "2", {{"2", "q"}, {"3", "c"}}, "b c ",
         "1 3 ", true, "3"},
        {"two hidden around the selected one", {{"b", "1"}, {"d", "2"}, {"f", "3"}, {"h", "4"}}, "3",
         {{"4", "q"}, {"2", "e"}, {"1", "qq"}}, "e f ", "2 3 ", false, "3"},
        {"a hidden one back after its ties", {{"c", "1"}, {"q", "2"}, {"f", "3"}}, "3", {{"2", "c"}, {"3", "g"}},
         "c c g ", "1 2 3 ", false, "3"},
        {"a key that did not change among its ties", {{"c", "1"}, {"c", "2"}, {"c", "3"}}, "1", {{"2", "c"}},
         "c c c ", "1 2 3 ", false, "1"},
    };
    static const char qFirst[] = "q";
    for (int limit : {0, 100}) {
        MoveLimit moving(limit);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (limit == 0 ? ", one layout" : ", moves"));
            WinSendMsg(list, CM_FILTER, MPVOID, MPVOID);
            WinSendMsg(list, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE));
            if (view->horizontalHeader()->sortIndicatorSection() != 0 || !view->horizontalHeader()->isSortIndicatorShown())
                ClickTitle(0);
            WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP(qFirst));
            std::vector<Row*> rows;
            for (const auto& [host, id] : c.rows) rows.push_back(AddRow(host, id, "u"));
            auto byId = [&](const char* id) {
                for (Row* r : rows)
                    if (std::strcmp(r->map, id) == 0) return r;
                return static_cast<Row*>(nullptr);
            };
            Row* selected = byId(c.selected);
            ASSERT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(selected), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED))));
            Log.clear();
            std::vector<PRECORDCORE> named;
            for (const auto& [id, host] : c.changes) {
                byId(id)->host = const_cast<PSZ>(host);
                named.push_back(&byId(id)->core);
            }
            EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(named.data()), MPFROMSHORT(named.size()))));
            EXPECT_EQ(Column(0), c.hosts);
            EXPECT_EQ(Column(1), c.ids);
            if (c.selectionLost) {
                ASSERT_EQ(Notifications(CN_EMPHASIS).size(), 1u);
                EXPECT_EQ(Notifications(CN_EMPHASIS)[0].emphasis.pRecord, &selected->core);
                EXPECT_EQ(Selected(), nullptr);
                EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty()) << "the view selects no other row";
                EXPECT_EQ(selected->core.flRecordAttr & (CRA_SELECTED | CRA_CURSORED | CRA_FILTERED), ULONG(CRA_FILTERED));
            } else {
                EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());
                EXPECT_EQ(Selected(), &selected->core);
                EXPECT_EQ(SelectedHost().toStdString(), selected->host);
            }
            for (Row* r : rows) {
                EXPECT_EQ((r->core.flRecordAttr & CRA_FILTERED) != 0, r->host[0] == 'q') << r->map;
                EXPECT_EQ((r->core.flRecordAttr & CRA_CURSORED) != 0, std::strcmp(r->map, c.cursored) == 0) << r->map;
            }
        }
    }
    WinSendMsg(list, CM_FILTER, MPVOID, MPVOID);
}

// Many records removed in one call, shown ones in runs, a filtered and a
// held one among them: the others keep their order and the cursored one
// its cursor, and the selected one goes silently.
TEST_F(ContainerTest, RemovingManyRecordsKeepsTheOthersAndTellsNothing) {
    std::vector<Row*> rows;
    for (const char* host : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) rows.push_back(AddRow(host, "m", "u"));
    static const char iFirst[] = "i";
    WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP(iFirst));
    auto* held = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(3 * sizeof(PSZ)), MPFROMLONG(1))));
    ASSERT_NE(held, nullptr);
    held->host = held->map = held->users = const_cast<PSZ>("k");
    RECORDINSERT insert = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, FALSE, CMA_TOP, 1};
    WinSendMsg(list, CM_INSERTRECORD, MPFROMP(held), MPFROMP(&insert));
    WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(rows[7]), MPFROM2SHORT(TRUE, CRA_CURSORED));  // h
    WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(rows[4]), MPFROM2SHORT(TRUE, CRA_SELECTED));  // e
    Log.clear();
    PRECORDCORE gone[] = {&rows[1]->core, &rows[2]->core, &rows[4]->core, &held->core,
                          &rows[8]->core, &rows[6]->core, &rows[2]->core};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_REMOVERECORD, MPFROMP(gone), MPFROM2SHORT(7, CMA_FREE))), 5u);
    auto hosts = [&] {
        std::string text;
        for (int r = 0; r < view->model()->rowCount(); r++) text += Cell(r, 0).toStdString();
        return text;
    };
    EXPECT_EQ(hosts(), "adfhj");
    EXPECT_EQ(Selected(), nullptr);
    EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());
    EXPECT_TRUE(rows[7]->core.flRecordAttr & CRA_CURSORED);
    EXPECT_EQ(Cell(view->currentIndex().row(), 0).toStdString(), "h");
    WinSendMsg(list, CM_FILTER, MPVOID, MPVOID);
    WinSendMsg(list, CM_INVALIDATERECORD, MPVOID, MPFROM2SHORT(0, 0));
    EXPECT_EQ(hosts(), "adfhj");
    AddRow("z", "m", "u");
    EXPECT_EQ(hosts(), "adfhjz");

    // The selected and cursored row goes: the cursor moves on, and the view
    // selects no row the program did not choose.
    WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(rows[3]), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));  // d
    Log.clear();
    PRECORDCORE d[] = {&rows[3]->core};
    WinSendMsg(list, CM_REMOVERECORD, MPFROMP(d), MPFROM2SHORT(1, CMA_FREE));
    EXPECT_EQ(hosts(), "afhjz");
    EXPECT_EQ(Selected(), nullptr);
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(Notifications(CN_EMPHASIS).empty());
    EXPECT_TRUE(rows[5]->core.flRecordAttr & CRA_CURSORED);  // f
}

// Records inserted without fInvalidateRecord wait; one CM_INVALIDATERECORD
// brings them to the view as one insertion, sorted or not.
TEST_F(SortingTest, HeldRecordsReachTheViewInOneInsertion) {
    static const char* hosts[] = {"k", "c", "t", "a", "p", "f", "x", "b"};
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "in insertion order");
        WinSendMsg(list, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE));
        if (sorted) ClickTitle(0);
        AddRow("m", "shown", "u");
        AddRow("d", "shown", "u");
        int insertions = 0, insertedRows = 0;
        QMetaObject::Connection counting = QObject::connect(
            view->model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
                insertions++;
                insertedRows += last - first + 1;
            });
        RECORDINSERT insert = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, FALSE, CMA_TOP, 1};
        for (const char* host : hosts) {
            auto* row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(3 * sizeof(PSZ)), MPFROMLONG(1))));
            ASSERT_NE(row, nullptr);
            row->host = const_cast<PSZ>(host);
            row->map = const_cast<PSZ>("held");
            row->users = const_cast<PSZ>("u");
            ULONG count = LONGFROMMR(WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert)));
            EXPECT_GT(count, 2u);  // in the container, counted
        }
        EXPECT_EQ(insertions, 0);
        EXPECT_EQ(view->model()->rowCount(), 2);
        CNRINFO info = {};
        WinSendMsg(list, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
        EXPECT_EQ(info.cRecords, 2u);

        EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPVOID, MPFROM2SHORT(0, 0))));
        QObject::disconnect(counting);
        EXPECT_EQ(insertions, 1);
        EXPECT_EQ(insertedRows, 8);
        EXPECT_EQ(Column(0), sorted ? "a b c d f k m p t x " : "m d k c t a p f x b ");
        WinSendMsg(list, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
        EXPECT_EQ(info.cRecords, 10u);
    }
}

// Held records can be removed before they are shown, and a filter set
// meanwhile decides when they come.
TEST_F(SortingTest, HeldRecordsCanGoAndAreFilteredWhenTheyCome) {
    RECORDINSERT insert = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, FALSE, CMA_TOP, 1};
    std::vector<Row*> held;
    for (const char* host : {"a", "b", "c"}) {
        auto* row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(3 * sizeof(PSZ)), MPFROMLONG(1))));
        ASSERT_NE(row, nullptr);
        row->host = const_cast<PSZ>(host);
        row->map = row->users = const_cast<PSZ>("");
        WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert));
        held.push_back(row);
    }
    WinSendMsg(list, CM_FILTER, reinterpret_cast<MPARAM>(HostNotIn), MPFROMP("b"));
    EXPECT_EQ(view->model()->rowCount(), 0);  // still held
    PRECORDCORE gone[] = {&held[0]->core};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, CM_REMOVERECORD, MPFROMP(gone), MPFROM2SHORT(1, CMA_FREE))), 2u);
    WinSendMsg(list, CM_INVALIDATERECORD, MPVOID, MPFROM2SHORT(0, 0));
    EXPECT_EQ(Column(0), "c ");
    EXPECT_TRUE(held[1]->core.flRecordAttr & CRA_FILTERED);
    CNRINFO info = {};
    WinSendMsg(list, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
    EXPECT_EQ(info.cRecords, 1u);
}

// A row with marks: an icon before the host, an icon alone, and what a
// screen reader is told with the host.
struct MarkedRow {
    RECORDCORE core;
    PSZ host, map, users;
    HPOINTER lock;
    PSZ why;
};

TEST_F(ContainerTest, IconCellsDisabledRecordsAndDescriptions) {
    HPOINTER lock = WinLoadPointer(HWND_DESKTOP, 0, TD_LISTS);
    ASSERT_NE(lock, nullptr);
    auto* f = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(2), MPVOID)));
    ASSERT_NE(f, nullptr);
    f->flData = CFA_BITMAPORICON | CFA_STRING;  // the lock before the host
    f->pTitleData = const_cast<char*>("Server");
    f->offStruct = offsetof(MarkedRow, host);
    f->offIcon = offsetof(MarkedRow, lock);
    f->offDescription = offsetof(MarkedRow, why);
    FIELDINFO* g = f->pNextFieldInfo;
    g->flData = CFA_BITMAPORICON;  // the lock alone
    g->pTitleData = const_cast<char*>("Lock");
    g->offStruct = offsetof(MarkedRow, lock);
    FIELDINFOINSERT insert = {sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_END), TRUE, 2};
    ASSERT_EQ(LONGFROMMR(WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(f), MPFROMP(&insert))), 5u);

    auto add = [&](const char* host, HPOINTER pointer, const char* why) {
        auto* row = static_cast<MarkedRow*>(PVOIDFROMMR(
            WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(sizeof(MarkedRow) - sizeof(RECORDCORE)), MPFROMLONG(1))));
        row->host = const_cast<PSZ>(host);
        row->lock = pointer;
        row->why = const_cast<PSZ>(why);
        RECORDINSERT at = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, TRUE, CMA_TOP, 1};
        EXPECT_NE(WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&at)), nullptr);
        return row;
    };
    MarkedRow* locked = add("locked", lock, "password");
    add("open", nullptr, nullptr);
    add("bogus", reinterpret_cast<HPOINTER>(uintptr_t(0x1234)), "");  // not a pointer of the layer's
    AddRow("short", "m", "u");  // a record too short for the marks: they are not read

    QAbstractItemModel* model = view->model();
    auto icon = [&](int row, int column) { return model->index(row, column).data(Qt::DecorationRole).value<QIcon>(); };
    auto drawn = [](const QIcon& i) {
        QImage image = i.pixmap(16, 16).toImage();
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                if (qAlpha(image.pixel(x, y)) != 0) return true;
        return false;
    };
    EXPECT_EQ(Cell(0, 3), "locked");
    EXPECT_TRUE(drawn(icon(0, 3)));
    EXPECT_TRUE(drawn(icon(0, 4)));
    EXPECT_EQ(Cell(0, 4), "");
    for (int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(drawn(icon(row, 3)));  // room kept, nothing drawn
        EXPECT_FALSE(icon(row, 3).isNull());
    }
    EXPECT_TRUE(icon(0, 0).isNull());  // a text column has no icon's room
    EXPECT_EQ(Cell(3, 3), "short");  // its text lies inside it, its marks do not

    EXPECT_EQ(model->index(0, 3).data(Qt::AccessibleDescriptionRole).toString(), "password");
    for (int row : {1, 2, 3}) EXPECT_FALSE(model->index(row, 3).data(Qt::AccessibleDescriptionRole).isValid());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(table, nullptr);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "locked");
    EXPECT_EQ(cell->text(QAccessible::Description), "password");

    // Disabled: drawn in the disabled text colour, silently, and still selectable.
    QColor disabled = view->palette().color(QPalette::Disabled, QPalette::Text);
    Log.clear();
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(locked), MPFROM2SHORT(TRUE, CRA_DISABLED))));
    EXPECT_TRUE(locked->core.flRecordAttr & CRA_DISABLED);
    for (int column = 0; column < 5; column++)
        EXPECT_EQ(model->index(0, column).data(Qt::ForegroundRole).value<QBrush>().color(), disabled);
    EXPECT_FALSE(model->index(1, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(Log.empty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowCenter(0));
    EXPECT_EQ(Selected(), &locked->core);
    WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(locked), MPFROM2SHORT(FALSE, CRA_DISABLED));
    EXPECT_FALSE(model->index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(Selected(), &locked->core);
}

// One cell in the disabled colour: the flag the column names is read as
// the cell is drawn, the other cells and a record too short keep theirs.
struct FlaggedRow {
    RECORDCORE core;
    PSZ host, map, users;
    PSZ count;
    ULONG full;
};

TEST_F(ContainerTest, ACellAloneIsDrawnDisabled) {
    auto* f = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(1), MPVOID)));
    ASSERT_NE(f, nullptr);
    f->flData = CFA_STRING;
    f->pTitleData = const_cast<char*>("Count");
    f->offStruct = offsetof(FlaggedRow, count);
    f->offDisabled = offsetof(FlaggedRow, full);
    FIELDINFOINSERT insert = {sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_END), TRUE, 1};
    ASSERT_EQ(LONGFROMMR(WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(f), MPFROMP(&insert))), 4u);
    auto add = [&](const char* count, ULONG full) {
        auto* row = static_cast<FlaggedRow*>(PVOIDFROMMR(
            WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(sizeof(FlaggedRow) - sizeof(RECORDCORE)), MPFROMLONG(1))));
        row->host = row->map = row->users = const_cast<PSZ>("");
        row->count = const_cast<PSZ>(count);
        row->full = full;
        RECORDINSERT at = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, TRUE, CMA_TOP, 1};
        EXPECT_NE(WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&at)), nullptr);
        return row;
    };
    FlaggedRow* full = add("8/8", 1);
    FlaggedRow* open = add("1/8", 0);
    AddRow("short", "m", "u");  // its flag would lie outside it: not read

    QAbstractItemModel* model = view->model();
    QColor disabled = view->palette().color(QPalette::Disabled, QPalette::Text);
    auto colour = [&](int row, int column) { return model->index(row, column).data(Qt::ForegroundRole); };
    EXPECT_EQ(colour(0, 3).value<QBrush>().color(), disabled);
    for (int column = 0; column < 3; column++) EXPECT_FALSE(colour(0, column).isValid());
    EXPECT_FALSE(colour(1, 3).isValid());
    EXPECT_FALSE(colour(2, 3).isValid());

    // The flag changes with the record's data; the view redraws it when told.
    full->full = 0;
    open->full = 1;
    PRECORDCORE changed[] = {&full->core, &open->core};
    WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(changed), MPFROM2SHORT(2, 0));
    EXPECT_FALSE(colour(0, 3).isValid());
    EXPECT_EQ(colour(1, 3).value<QBrush>().color(), disabled);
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

// Held rows named to CM_INVALIDATERECORD while the list has room are
// painted; named once the rows in sight fill it, they come below them and
// only the scroll range grows, the rows in sight not painted again; scrolled
// to, they are painted. A null mp1 says any record may have changed: the
// rows in sight are painted again.
TEST_F(ContainerTest, HeldRowsNamedBelowTheRowsInSightPaintNothing) {
    if (!view->isVisible()) WinWidget(dialog)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) paints++;
            return false;
        }
    } counter;
    view->viewport()->installEventFilter(&counter);
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 200; i++) names.push_back("held" + std::to_string(i));
    int next = 0;
    auto showHeld = [&](int count) {
        std::vector<PRECORDCORE> named;
        RECORDINSERT insert = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, FALSE, CMA_TOP, 1};
        for (int i = 0; i < count; i++, next++) {
            auto* row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(3 * sizeof(PSZ)), MPFROMLONG(1))));
            ASSERT_NE(row, nullptr);
            row->host = const_cast<PSZ>(names[size_t(next)].c_str());
            row->map = row->users = const_cast<PSZ>("");
            WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert));
            named.push_back(&row->core);
        }
        EXPECT_TRUE(LONGFROMMR(
            WinSendMsg(list, CM_INVALIDATERECORD, MPFROMP(named.data()), MPFROMSHORT(USHORT(named.size())))));
        Pump(50);
    };
    showHeld(2);
    EXPECT_GT(counter.paints, 0) << "rows that come in sight are painted";
    int inSight = view->viewport()->height() / view->rowHeight(0) + 2;
    showHeld(inSight);
    ASSERT_GE(view->rowAt(view->viewport()->height() - 1), 0) << "the rows fill the list";
    counter.paints = 0;
    int range = view->verticalScrollBar()->maximum();
    showHeld(20);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(view->model()->rowCount(), next);
    EXPECT_GT(view->verticalScrollBar()->maximum(), range);
    view->scrollToBottom();
    Pump(50);
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(Cell(next - 1, 0), QString::fromStdString(names[size_t(next - 1)]));
    counter.paints = 0;
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(list, CM_INVALIDATERECORD, MPVOID, MPFROM2SHORT(0, 0))));
    Pump(50);
    EXPECT_GT(counter.paints, 0);
    view->viewport()->removeEventFilter(&counter);
}

// Once the user drags a width, the layer stops fitting the columns; the
// first column follows the others, so it is not dragged itself.
TEST_F(ContainerTest, DraggedWidthsStay) {
    AddRow("a", "m", "u");
    Pump(20);
    QHeaderView* header = view->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Interactive);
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

// The columns after the first are as wide as their titles with a sort
// arrow, grow to fit the first filling's texts and never shrink in it, and
// stay once the list was emptied; the first column takes the rest, also as
// the list narrows.
TEST_F(ContainerTest, ColumnsFitTheFirstFillingAndTheFirstTakesTheRest) {
    QHeaderView* header = view->horizontalHeader();
    // What the others leave, the room of a vertical scroll bar kept free.
    auto rest = [&] {
        int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        return view->contentsRect().width() - bar - header->sectionSize(1) - header->sectionSize(2);
    };
    Pump(20);
    const int titleUsers = header->sectionSize(2);
    EXPECT_GT(titleUsers, header->fontMetrics().horizontalAdvance("Users") + 8) << "room for the arrow";
    AddRow("a", "a long map name here", "1/8");
    Pump(20);
    const int fitted = header->sectionSize(1);
    EXPECT_GT(fitted, header->sectionSizeHint(1));
    EXPECT_EQ(header->sectionSize(2), titleUsers);
    EXPECT_EQ(header->sectionSize(0), rest());
    WinSendMsg(list, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
    AddRow("b", "m", "u");
    AddRow("c", "an even longer map name than that", "u");
    WinWidget(dialog)->resize(WinWidget(dialog)->size() + QSize(120, 0));
    Pump(50);
    EXPECT_EQ(header->sectionSize(1), fitted) << "a later filling fits no more";
    EXPECT_EQ(header->sectionSize(0), rest());
    WinWidget(dialog)->resize(WinWidget(dialog)->size() - QSize(160, 0));
    Pump(50);
    EXPECT_EQ(header->sectionSize(1), fitted);
    EXPECT_EQ(header->sectionSize(0), rest()) << "the first column gave up the width";
}

}  // namespace
