// SPDX-License-Identifier: GPL-2.0-or-later
// Frames that grow: the sizing border and its smallest size, WM_SIZE,
// placing and asking with WinSetWindowPos and WinQueryWindowPos, the
// accelerator table, WM_SAVEAPPLICATION, and the places kept from one run
// to the next in the user's configuration folder.
#include "windowtest.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class PlacesTest : public WindowTest {
protected:
    std::string PlacesFile() const { return configHome + "/test/windowpos.ini"; }
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(configHome + "/test");
        std::ofstream(PlacesFile(), std::ios::binary) << text;
    }
};

SWP PosOf(HWND hwnd) {
    SWP swp = {};
    EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
    return swp;
}

TEST_F(PlacesTest, SizingBorderKeepsTheTemplateSizeAsTheSmallest) {
    HWND fixed = Load(TD_LISTS);
    HWND sizable = Load(TD_SIZABLE);
    QWidget* fixedFrame = WinWidget(fixed);
    QWidget* frame = WinWidget(sizable);
    EXPECT_EQ(fixedFrame->minimumSize(), fixedFrame->maximumSize());
    EXPECT_FALSE(fixedFrame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    QSize smallest = frame->size();
    EXPECT_EQ(frame->minimumSize(), smallest);
    EXPECT_GT(frame->maximumSize().width(), smallest.width());

    // Asked to shrink, it stays at the template's size; asked to grow, it does.
    SWP before = PosOf(sizable);
    EXPECT_TRUE(WinSetWindowPos(sizable, NULLHANDLE, 0, 0, 10, 10, SWP_SIZE));
    EXPECT_EQ(frame->size(), smallest);
    EXPECT_TRUE(WinSetWindowPos(sizable, NULLHANDLE, 0, 0, smallest.width() + 100, smallest.height() + 50, SWP_SIZE));
    SWP after = PosOf(sizable);
    EXPECT_EQ(after.cx, smallest.width() + 100);
    EXPECT_EQ(after.cy, smallest.height() + 50);
    // Without SWP_MOVE the lower left corner stays.
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

TEST_F(PlacesTest, WmSizeTellsTheProcedureTheOldAndNewSize) {
    HWND sizable = Load(TD_SIZABLE);
    QWidget* frame = WinWidget(sizable);
    QSize start = frame->size();
    Log.clear();
    frame->resize(start.width() + 40, start.height() + 30);
    ASSERT_TRUE(PumpUntil([] { return !Messages(WM_SIZE).empty(); }));
    Received size = Messages(WM_SIZE).back();
    EXPECT_EQ(SHORT1FROMMP(size.mp1), start.width());
    EXPECT_EQ(SHORT2FROMMP(size.mp1), start.height());
    EXPECT_EQ(SHORT1FROMMP(size.mp2), start.width() + 40);
    EXPECT_EQ(SHORT2FROMMP(size.mp2), start.height() + 30);
    // A fixed frame sends none.
    HWND fixed = Load(TD_LISTS);
    Log.clear();
    WinSetWindowPos(fixed, NULLHANDLE, 0, 0, 900, 900, SWP_SIZE);
    Pump(20);
    EXPECT_TRUE(Messages(WM_SIZE).empty());
}

// A control is placed from the lower left of its dialog, as the templates
// count; what WinSetWindowPos sets, WinQueryWindowPos answers.
TEST_F(PlacesTest, ControlsArePlacedFromTheLowerLeftOfTheirDialog) {
    HWND sizable = Load(TD_SIZABLE);
    HWND corner = WinWindowFromID(sizable, TC_CORNER);
    QWidget* frame = WinWidget(sizable);
    QWidget* button = WinWidget(corner);
    EXPECT_TRUE(WinSetWindowPos(corner, NULLHANDLE, 7, 3, 50, 20, SWP_MOVE | SWP_SIZE));
    EXPECT_EQ(button->geometry(), QRect(7, frame->height() - 3 - 20, 50, 20));
    SWP swp = PosOf(corner);
    EXPECT_EQ(swp.x, 7);
    EXPECT_EQ(swp.y, 3);
    EXPECT_EQ(swp.cx, 50);
    EXPECT_EQ(swp.cy, 20);
    EXPECT_EQ(swp.hwnd, corner);
    SWP none;
    EXPECT_FALSE(WinQueryWindowPos(reinterpret_cast<HWND>(0x7777), &none));
    EXPECT_FALSE(WinSetWindowPos(corner, NULLHANDLE, 0, 0, -1, 5, SWP_SIZE));
}

TEST_F(PlacesTest, AcceleratorsSendTheirCommands) {
    HWND sizable = Load(TD_SIZABLE);
    QWidget* frame = WinWidget(sizable);
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == frame; }));
    QWidget* list = WinWidget(WinWindowFromID(sizable, TC_NAMED));
    list->setFocus();
    Log.clear();
    QTest::keyClick(list, Qt::Key_F5);
    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_F6);  // not in the table
    ASSERT_TRUE(PumpUntil([] { return Messages(WM_COMMAND).size() >= 2; }));
    Pump(20);
    std::vector<Received> commands = Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), TA_F5);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), CMDSRC_ACCELERATOR);
    EXPECT_EQ(SHORT1FROMMP(commands[1].mp1), TA_CTRL_R);
}

// A frame the user has seen is told to store its place before it goes; one
// dismissed before it was shown is not.
TEST_F(PlacesTest, DismissingAShownFrameSendsSaveApplication) {
    HWND shown = Load(TD_SIZABLE);
    Log.clear();
    WinDismissDlg(shown, 1);
    EXPECT_EQ(Messages(WM_SAVEAPPLICATION).size(), 1u);
    WinDismissDlg(shown, 1);  // already dismissed
    EXPECT_EQ(Messages(WM_SAVEAPPLICATION).size(), 1u);
    HWND never = Load(TD_SIZABLE, [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_INITDLG) WinDismissDlg(hwnd, 0);
        return RecordingProc(hwnd, msg, mp1, mp2);
    });
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(Messages(WM_SAVEAPPLICATION).size(), 1u);
}

// Size, place, maximised state and the list's widths and sort go into the
// file and come back into a new window of the same template.
SHORT ByFirstText(PRECORDCORE a, PRECORDCORE b, PVOID) {
    return (SHORT)std::strcmp(*reinterpret_cast<PSZ*>(a + 1), *reinterpret_cast<PSZ*>(b + 1));
}

void SetupNamedList(HWND dialog) {
    HWND list = WinWindowFromID(dialog, TC_NAMED);
    auto* f = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(2), MPVOID)));
    ASSERT_NE(f, nullptr);
    static const char* titles[] = {"Host", "Map"};
    FIELDINFO* field = f;
    for (int i = 0; i < 2; i++, field = field->pNextFieldInfo) {
        field->flData = CFA_STRING;
        field->pTitleData = const_cast<char*>(titles[i]);
        field->offStruct = ULONG(sizeof(RECORDCORE) + i * sizeof(PSZ));
    }
    FIELDINFOINSERT insert = {sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 2};
    WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(f), MPFROMP(&insert));
    CNRINFO info = {};
    info.cb = sizeof info;
    info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
    info.pSortRecord = reinterpret_cast<PVOID>(ByFirstText);
    WinSendMsg(list, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR | CMA_PSORTRECORD));
}

TEST_F(PlacesTest, StoredPlacesComeBackInTheNextWindow) {
    HWND first = Load(TD_SIZABLE);
    SetupNamedList(first);
    QWidget* frame = WinWidget(first);
    auto* view = qobject_cast<QTableView*>(WinWidget(WinWindowFromID(first, TC_NAMED)));
    ASSERT_NE(view, nullptr);
    frame->setGeometry(QRect(QPoint(40, 60), frame->size() + QSize(120, 80)));
    view->horizontalHeader()->resizeSection(0, 77);
    view->horizontalHeader()->resizeSection(1, 33);
    view->horizontalHeader()->sectionClicked(1);
    view->horizontalHeader()->sectionClicked(1);  // descending
    QRect kept = frame->geometry();
    EXPECT_TRUE(WinStoreWindowPos("test", "Sizable", first));  // the folder is made on the way
    ASSERT_TRUE(std::filesystem::exists(PlacesFile()));
    WinDestroyWindow(first);

    HWND second = Load(TD_SIZABLE);
    SetupNamedList(second);
    EXPECT_TRUE(WinRestoreWindowPos("test", "Sizable", second));
    QWidget* again = WinWidget(second);
    EXPECT_EQ(again->geometry(), kept);
    auto* view2 = qobject_cast<QTableView*>(WinWidget(WinWindowFromID(second, TC_NAMED)));
    EXPECT_EQ(view2->horizontalHeader()->sectionSize(0), 77);
    EXPECT_EQ(view2->horizontalHeader()->sectionSize(1), 33);
    EXPECT_TRUE(view2->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(view2->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(view2->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Another key restores nothing.
    EXPECT_FALSE(WinRestoreWindowPos("test", "Other", second));
}

// Whatever the file holds, a window comes up as its template says or as a
// sound entry says, never smaller than its template and never out of sight.
TEST_F(PlacesTest, DamagedOrStrangeEntriesAreIgnored) {
    struct Case {
        const char* name;
        std::string file;
        bool restored;
    };
    const Case cases[] = {
        {"empty file", "", false},
        {"binary junk", std::string("\x00\xff\x13[[[=\n\x01", 10), false},
        {"no size", "[Sizable]\nx=10\ny=10\n", false},
        {"size not a number", "[Sizable]\nwidth=wide\nheight=300\n", false},
        {"negative size", "[Sizable]\nwidth=-5\nheight=300\n", false},
        {"huge size", "[Sizable]\nwidth=99999999\nheight=300\n", false},
        {"too small: the template's size", "[Sizable]\nwidth=3\nheight=3\n", true},
        {"place out of range: size only", "[Sizable]\nx=90000\ny=-90000\nwidth=500\nheight=300\n", true},
        {"place on no screen: size only", "[Sizable]\nx=15000\ny=15000\nwidth=500\nheight=300\n", true},
        {"widths of another column count", "[Sizable]\nwidth=500\nheight=300\nlist141\\widths=1,2,3,4\n", true},
        {"widths that are no numbers", "[Sizable]\nwidth=500\nheight=300\nlist141\\widths=a,b\n", true},
        {"sort column out of range", "[Sizable]\nwidth=500\nheight=300\nlist141\\sortColumn=9\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.file);
        HWND hwnd = Load(TD_SIZABLE);
        SetupNamedList(hwnd);
        QWidget* frame = WinWidget(hwnd);
        QSize smallest = frame->minimumSize();
        QPoint place = frame->pos();
        auto* view = qobject_cast<QTableView*>(WinWidget(WinWindowFromID(hwnd, TC_NAMED)));
        int width0 = view->horizontalHeader()->sectionSize(0);
        EXPECT_EQ(bool(WinRestoreWindowPos("test", "Sizable", hwnd)), c.restored);
        EXPECT_GE(frame->width(), smallest.width());
        EXPECT_GE(frame->height(), smallest.height());
        if (!c.restored) {
            EXPECT_EQ(frame->size(), smallest);
        }
        EXPECT_EQ(frame->pos(), place);
        EXPECT_EQ(view->horizontalHeader()->sectionSize(0), width0);
        EXPECT_FALSE(view->horizontalHeader()->isSortIndicatorShown());
        WinDestroyWindow(hwnd);
    }
}

TEST_F(PlacesTest, NamesThatCouldLeaveTheFolderAreRefused) {
    HWND hwnd = Load(TD_SIZABLE);
    for (const char* app : {"", "..", "a/b", "."}) {
        SCOPED_TRACE(app);
        EXPECT_FALSE(WinStoreWindowPos(app, "Sizable", hwnd));
    }
    for (const char* key : {"", "a/b", "x y", "a\\b"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(WinStoreWindowPos("test", key, hwnd));
    }
    EXPECT_FALSE(std::filesystem::exists(configHome + "/a"));
    // A relative XDG_CONFIG_HOME is passed over for HOME's folder: nothing
    // is written relative to the working folder.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    setenv("HOME", configHome.c_str(), 1);
    EXPECT_TRUE(WinStoreWindowPos("test", "Sizable", hwnd));
    EXPECT_FALSE(std::filesystem::exists("relative"));
    EXPECT_TRUE(std::filesystem::exists(configHome + "/.config/test/windowpos.ini"));
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

QRect FreeArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// With nothing kept, a frame opens centred on the screen, and one owned by a
// frame centred over its owner, inside the screen's free area either way.
TEST_F(PlacesTest, NewFramesOpenCentred) {
    const QRect area = FreeArea();
    ASSERT_FALSE(area.isEmpty());
    HWND main = Load(TD_LISTS);
    QWidget* frame = WinWidget(main);
    EXPECT_LE((frame->geometry().center() - area.center()).manhattanLength(), 1);

    frame->move(area.left() + 10, area.top() + 20);
    HWND about = Load(TD_ABOUT, nullptr, main);
    QWidget* aboutFrame = WinWidget(about);
    EXPECT_LE((aboutFrame->geometry().center() - frame->geometry().center()).manhattanLength(), 1);

    // Over an owner at the screen's corner it stays whole on the screen.
    frame->move(area.right() - frame->width() + 1, area.bottom() - frame->height() + 1);
    HWND again = Load(TD_SIZABLE, RecordingProc, main);
    QRect placed = WinWidget(again)->geometry();
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();

    // A frame its procedure placed keeps that place.
    HWND moved = Load(TD_SIZABLE, [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_INITDLG) WinSetWindowPos(hwnd, NULLHANDLE, 3, 4, 0, 0, SWP_MOVE);
        return RecordingProc(hwnd, msg, mp1, mp2);
    });
    SWP swp = PosOf(moved);
    EXPECT_EQ(swp.x, 3);
    EXPECT_EQ(swp.y, 4);
}

// What is kept comes back only where the whole window lies in the screen's
// free area, and a size larger than that area is cut to it; a place that
// does not come back leaves the window centred, at the kept size.
TEST_F(PlacesTest, KeptPlacesComeBackOnlyWhollyOnTheScreen) {
    const QRect area = FreeArea();
    HWND probe = Load(TD_SIZABLE);
    const QSize smallest = WinWidget(probe)->minimumSize();
    WinDestroyWindow(probe);
    const int w = smallest.width() + 20, h = smallest.height() + 10;
    struct Case {
        const char* name;
        QRect kept;
        QRect expected;  // empty: centred at the size of `kept`, cut to the area
    };
    const Case cases[] = {
        {"whole on the screen", QRect(area.left() + 30, area.top() + 40, w, h), QRect(area.left() + 30, area.top() + 40, w, h)},
        {"at the lower right, one corner on the screen", QRect(area.right() - 4, area.bottom() - 4, w, h), QRect()},
        {"a pixel past the right edge", QRect(area.right() - w + 2, area.top() + 40, w, h), QRect()},
        {"wider than any screen", QRect(area.left(), area.top() + 40, 16384, h), QRect(area.left(), area.top() + 40, area.width(), h)},
        {"taller than the screen", QRect(area.left() + 30, area.top(), w, area.height() + 500), QRect(area.left() + 30, area.top(), w, area.height())},
        {"too wide and off the screen", QRect(area.right() + 100, area.top(), 16384, h), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("[Sizable]\nx=" + std::to_string(c.kept.x()) + "\ny=" + std::to_string(c.kept.y()) +
                  "\nwidth=" + std::to_string(c.kept.width()) + "\nheight=" + std::to_string(c.kept.height()) + "\n");
        HWND hwnd = Load(TD_SIZABLE, [](HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
            if (msg == WM_INITDLG) WinRestoreWindowPos("test", "Sizable", dialog);
            return RecordingProc(dialog, msg, mp1, mp2);
        });
        QRect got = WinWidget(hwnd)->geometry();
        EXPECT_TRUE(area.contains(got)) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(got, c.expected);  // the size cut to the free area, the place kept
        } else {
            EXPECT_EQ(got.size(), c.kept.size().boundedTo(area.size()));
            EXPECT_LE((got.center() - area.center()).manhattanLength(), 1);
        }
        WinDestroyWindow(hwnd);
    }
}

}  // namespace
