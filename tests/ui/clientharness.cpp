// SPDX-License-Identifier: GPL-2.0-or-later
// See clientharness.h.
#include "clientharness.h"

#include "core/servertable.h"
#include "core/transport.h"
#include "core/serverfacts.h"
#include "ui/favourites.h"
#include "ui/lists.h"
#include "resources/ids.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace uitest {

namespace {

// Runs the program inside the test process and lets a test work it from there. A Client starts and
// closes it, a Decoy process, SendReply or AddReply gives it servers, and the list and dialog
// helpers read or click the widgets that result. Message boxes pass through a hook into Recorded,
// which Client::Start empties and Boxes hands out. Widgets are found through MainWindow, so the
// list helpers belong after a successful Start, and whatever arrives over the network needs
// PumpUntil before it can be read.
std::vector<Box> Recorded;

// A null title or text is kept as an empty string, since a std::string can't be made from a null
// pointer.
BOOL RecordBox(PCSZ title, PCSZ text, ULONG) {
    Recorded.push_back({title ? title : "", text ? text : ""});
    return TRUE;
}

// The id may name the view itself or a widget that contains it, so the cast comes first and the
// search among the children second. Null when neither gives a view; callers check for that.
QAbstractItemView* ListView(ULONG listId) {
    QWidget* widget = Control(listId);
    if (!widget) return nullptr;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) return view;
    return widget->findChild<QAbstractItemView*>();
}

QWidget* TopLevel(const std::string& title) {
    // Hidden windows are passed over, so a dialog that was closed but not yet deleted doesn't
    // count as shown.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().toStdString() == title) return widget;
    return nullptr;
}

}  // namespace

const std::vector<Box>& Boxes() { return Recorded; }
void ClearBoxes() { Recorded.clear(); }

// The wait is generous: sanitizer builds on a loaded machine start slowly.
bool Decoy::Start() {
    port = testsupport::FreeUdpPort();
    if (!child.Start({testsupport::BuiltProgram("decoyd"), std::to_string(port)})) return false;
    // Waiting for this line keeps a test from sending requests before decoyd has got as far as its
    // socket.
    return child.WaitForStdout("socket = ", 30000);
}

int Decoy::Received() {
    std::string log = child.Stdout(0);
    int count = 0;
    for (size_t at = log.find("127.0.0.1 ("); at != std::string::npos; at = log.find("127.0.0.1 (", at + 1)) count++;
    return count;
}

// Closes a client that a failed assertion left running; after Close running is false and the loop
// isn't run again. The hook goes only after that, so boxes shown while closing are still recorded.
// A PATH that was unset is unset again rather than left empty.
Client::~Client() {
    if (running) Close();
    WinSetMessageBoxHook(nullptr);
    WinResetSeams();
    if (pathTaken) {
        if (pathWasSet) setenv("PATH", startPath.c_str(), 1);
        else unsetenv("PATH");
    }
}

void UseConfigFolder(const std::string& folder) {
    // Makes one level only, so the parent must exist. The result is ignored because a folder that
    // is already there will do, as when two clients share a configHome.
    mkdir(folder.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", folder.c_str(), 1);
}

int Client::Start(const std::string& config, const std::string& configHome) {
    UseConfigFolder(configHome.empty() ? dir.File("config") : configHome);
    // Connect without a configured game looks along PATH: only a folder of
    // this client's own, so no game of the machine is ever started.
    if (!pathTaken) {
        // Saved on the first Start only: a second one would take this client's own folder for the
        // original. The value is copied because the setenv below may invalidate getenv's pointer.
        const char* path = getenv("PATH");
        pathTaken = true;
        pathWasSet = path != nullptr;
        startPath = path ? path : "";
    }
    mkdir(PathFolder().c_str(), 0700);
    setenv("PATH", PathFolder().c_str(), 1);
    WinSetMessageBoxHook(RecordBox);
    // Emptied before StartBrisvue, so boxes from the start-up are kept and those of an earlier
    // client are not.
    ClearBoxes();
    dir.Write("brisvue.cfg", config);
    int result = StartBrisvue(dir.File("brisvue").c_str());
    running = result == 0;
    return result;
}

int Client::Close() {
    if (!running) return -1;
    running = false;
    // Posted, not sent: the message waits in the queue until the loop in RunBrisvue takes it.
    WinPostMsg(MainWindow, WM_CLOSE, MPVOID, MPVOID);
    return RunBrisvue();
}

std::string Config(unsigned short port, int addresses, const std::string& interval, const std::string& extra) {
    std::string text = "; written by the test\n";
    // With port 4000 and two addresses this gives two Address lines, then one "Port 4000". The
    // text in extra comes last and brings its own line feeds.
    for (int i = 0; i < addresses; i++) text += "Address 127.0.0.1\n";
    text += "Port " + std::to_string(port) + "\n";
    text += "IntervalBroadcast " + interval + "\n";
    return text + extra;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    // The pump takes a plain function and a context pointer, so the lambda captures nothing and
    // done travels as the context. The const cast away for that trip is put back here.
    auto call = [](void* context) { return (*static_cast<const std::function<bool()>*>(context))(); };
    WinPumpUntil(call, const_cast<std::function<bool()>*>(&done), timeoutMs);
    // Asked once more after the pump, so done must bear repeated calls.
    return done();
}

void Pump(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

Rows ListRows(ULONG listId, int columns) {
    Rows rows;
    QAbstractItemView* view = ListView(listId);
    if (!view || !view->model()) return rows;
    QAbstractItemModel* model = view->model();
    // A negative number means all columns, and one beyond the model's is cut down: 9 asked of 6
    // gives 6.
    int count = columns < 0 ? model->columnCount() : std::min(columns, model->columnCount());
    for (int r = 0; r < model->rowCount(); r++) {
        std::vector<std::string> cells;
        for (int c = 0; c < count; c++)
            cells.push_back(model->data(model->index(r, c)).toString().toStdString());
        rows.push_back(cells);
    }
    return rows;
}

void ExpectPingCell(const std::string& cell, int32_t ping) {
    if (ping < 0) {
        EXPECT_EQ(cell, "");
        return;
    }
    EXPECT_EQ(cell, std::to_string(ping));
    EXPECT_LT(ping, 1000) << "a round trip on loopback";
}

std::vector<std::string> ListTitles(ULONG listId) {
    std::vector<std::string> titles;
    QAbstractItemView* view = ListView(listId);
    if (!view || !view->model()) return titles;
    for (int c = 0; c < view->model()->columnCount(); c++)
        titles.push_back(view->model()->headerData(c, Qt::Horizontal).toString().toStdString());
    return titles;
}

void ClickRow(ULONG listId, int row) {
    QAbstractItemView* view = ListView(listId);
    if (!view || !view->model()) return;
    // The rectangle is in viewport coordinates, so the click goes to the viewport and the row must
    // be in view.
    QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void ClickTitle(ULONG listId, int column) {
    auto* view = qobject_cast<QTableView*>(ListView(listId));
    if (!view) return;
    QHeaderView* header = view->horizontalHeader();
    // The middle of the title: a section that starts at 120 and is 80 wide is clicked at 160.
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

int SortColumn(ULONG listId, bool* descending) {
    auto* view = qobject_cast<QTableView*>(ListView(listId));
    // Without a sort indicator descending is left untouched.
    if (!view || !view->horizontalHeader()->isSortIndicatorShown()) return -1;
    if (descending) *descending = view->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
    return view->horizontalHeader()->sortIndicatorSection();
}

int SelectedRows(ULONG listId) {
    QAbstractItemView* view = ListView(listId);
    return view && view->selectionModel() ? (int)view->selectionModel()->selectedRows().size() : 0;
}

void AddReply(const std::string& infoLine, const std::string& playerLines, unsigned short sourcePort,
              int32_t pingMs) {
    // The last escape ends before "print" because p is no hex digit; a text starting with a to f
    // would be drawn into it.
    std::string reply = "\xff\xff\xff\xffprint\n" + infoLine + "\n" + playerLines;
    ServerAddress source = ServerAddressV4(htonl(INADDR_LOOPBACK), htons(sourcePort));
    ServerRecord* replaced = nullptr;
    int32_t index = AddServer(reply.data(), reply.size(), source, pingMs, &replaced);
    // Marked as the window marks a row: the star of a favourite.
    if (index != INT_MAX) ListServer(ServerTable.At(index), replaced, IsFavourite(source) ? SERVER_MARK_FAVOURITE : 0);
    // Released only after ListServer, which is still given the replaced record.
    if (replaced) ReleaseElement(replaced);
    ShowListedRows();
}

int32_t SelectedIndex() {
    const ServerRecord* server = SelectedRecord();
    // Looked up by address, not by row, so the answer holds for a sorted list too.
    return server ? ServerTable.IndexOf(server->address) : INT_MAX;
}

void SavePicture(QWidget* window, const char* name) {
    const char* folder = getenv("BRISVUE_PICTURES");
    if (!folder || !folder[0] || !window) return;
    Pump(100);
    std::string path = std::string(folder) + "/" + name;
    // Grabs the top-level window even when given a widget inside it.
    EXPECT_TRUE(window->window()->grab().save(QString::fromStdString(path), "PNG")) << path;
}

std::string StatusText() {
    auto* status = qobject_cast<QLabel*>(Control(IDC_STATUS));
    return status ? status->text().toStdString() : "(no status line)";
}

bool RowGreyed(int row) {
    QAbstractItemView* view = ListView(IDC_SERVERS);
    if (!view || row >= view->model()->rowCount()) return false;
    QColor colour = qvariant_cast<QBrush>(view->model()->data(view->model()->index(row, 0), Qt::ForegroundRole)).color();
    return colour == view->palette().brush(QPalette::Disabled, QPalette::Text).color();
}

QWidget* Control(ULONG id) {
    return WinWidget(WinWindowFromID(MainWindow, id));
}

unsigned short ClientPort() {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(QuerySocket, (sockaddr*)&local, &length) != 0) return 0;
    return ntohs(local.sin_port);
}

void SendReply(testsupport::Udp& from, const std::string& infoLine, const std::string& playerLines) {
    // When LastFrom gives 0, the reply goes to the client's query socket instead. The closing zero
    // byte is added as a string of length one, since a literal would end before it.
    std::string reply = std::string("\xff\xff\xff\xffprint\n") + infoLine + "\n" + playerLines;
    // To the socket of the latest request it received: the reply answers that one.
    from.SendTo(from.LastFrom() ? from.LastFrom() : ClientPort(), reply + std::string(1, '\0'));
}

// The modal loop keeps trigger from returning, so act has to run from a timer which that same loop
// serves.
bool WithModal(const std::string& title, const std::function<void()>& trigger,
               const std::function<void(QWidget*)>& act) {
    bool seen = false;
    int polls = 0;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* window = TopLevel(title);
        if (window && !seen) {
            // Set before act, which may run an event loop of its own; a tick in there would
            // otherwise call act again.
            seen = true;
            act(window);
        } else if (++polls > 500) {
            // Never leave a test hanging in a modal loop that did not end.
            driver.stop();
            // Ticks without the window and ticks after act are counted, so this comes after about
            // five seconds (500 ticks of 10 ms).
            if (window) window->close();
        }
    });
    driver.start();
    trigger();
    driver.stop();
    return seen;
}

bool WindowShown(const std::string& title) { return TopLevel(title) != nullptr; }

void Click(QWidget* dialog, const std::string& text) {
    // The mark is removed from a copy of the text, so "&Join" matches "Join" and the button keeps
    // its shortcut.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text().remove('&').toStdString() == text) button->click();
}

std::string Labels(QWidget* dialog) {
    std::string texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts += label->text().toStdString() + "\n";
    return texts;
}

const char* const DecoyInfoText =
    "ip-address: 127.0.0.1\n"
    "mapname: q4dm25\n"
    "ngWorldStats_Status: <<< Disabled >>>\n"
    "Score_B: WARMUP\n"
    "Score_A: WARMUP\n"
    "match_info: None\n"
    "match_type: TeamPlay\n"
    "time_remaining: WARMUP\n"
    "gamedate: Jul  1 1999\n"
    "gamename: OSP Tourney DM v(2.5)\n"
    "port: 27910\n"
    "hostname: OSP Tourney DM\n"
    "maxclients: 255\n"
    "protocol: 34\n"
    "cheats: 0\n"
    "timelimit: 20\n"
    "fraglimit: 0\n"
    "dmflags: 1072\n"
    "deathmatch: 1\n"
    "version: 3.20 x86 Oct 16 1998 OS/2 RELEASE\n"
    "gamedir: tourney\n"
    "game: tourney\n";

// The leading line feed follows the one that ends DecoyInfoText, which leaves an empty line
// between the two.
const char* const DecoyRulesText = "\nGame mode: deathmatch\nDeathmatch flags: force respawn, instant items, same level\nTime limit: 20 minutes\n";

}  // namespace uitest
