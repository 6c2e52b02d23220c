// SPDX-License-Identifier: GPL-2.0-or-later
// How soon Redial starts the game once a place frees: the time from the
// answer that shows a free place (the moment the tests' server sends it) to
// the game's start (the moment the fake game began, on the same monotonic
// clock), beside a baseline in the same run: Connect on a server with a
// place, from the command to the game's start. The real client, headless;
// the redial's 3-second asks on the held clock, so a run takes no real
// seconds for them. Prints a table: medians of N starts each, and the ratio.
//
//   redial_bench [N]          (default 20)
#include "clientharness.h"
#include "fakegame.h"

#include "resources/ids.h"
#include "support/placeserver.h"
#include "support/testclock.h"
#include "ui/maindlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace {

const char* const Full = "\\hostname\\Bench\\maxclients\\4";

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Command(USHORT id) { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE)); }

// Connect on the full server, answered Redial in its question.
bool StartRedial() {
    bool pressed = false;
    QTimer driver;
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == "Server Full")
                for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
                    if (button->text().remove('&') == "Redial") {
                        pressed = true;
                        button->click();
                    }
    });
    driver.start();
    Command(IDM_CONNECT);
    return pressed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int count = argc > 1 ? atoi(argv[1]) : 20;
    if (count < 1) count = 20;
    testsupport::TempDir records, noBus;
    setenv("FAKEGAME_RECORD", records.Path().c_str(), 1);
    // Notifications go nowhere: the figure is brisvue's, not a desktop's.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + noBus.File("no-bus")).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", noBus.Path().c_str(), 1);
    std::string game = testsupport::BuiltProgram("fakegame");

    testsupport::PlaceServer place;
    place.Answer(Full, 4);
    Client client;
    if (client.Start(Config(place.Port(), 1, "0", "Quake2Fullpath " + game + "\n")) != 0 ||
        !PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }) ||
        !PumpUntil([] { return StatusText().rfind("Querying", 0) != 0; })) {
        fprintf(stderr, "redial_bench: brisvue did not list the server\n");
        return 1;
    }
    ClickRow(IDC_SERVERS, 0);
    auto clock = std::make_unique<testsupport::HeldClock>();

    std::vector<double> redial, connect;
    size_t runs = 0;
    for (int i = 0; i < count; i++) {
        // Redial: the free place's answer to the game's start. A refresh
        // lists the server full again, and ends on the clock.
        place.Answer(Full, 4);
        Command(IDC_REFRESH);
        PumpUntil([] { return ListRows(IDC_SERVERS, 3)[0][2].rfind("4", 0) == 0; }, 5000);
        clock->Advance(10000);
        PumpUntil([] { return StatusText().rfind("Querying", 0) != 0; }, 5000);
        if (!StartRedial()) {
            fprintf(stderr, "redial_bench: no Redial question\n");
            return 1;
        }
        place.Answer(Full, 3);
        clock->Advance(3000);
        std::vector<fakegame::Run> got;
        PumpUntil([&] { return (got = fakegame::Runs(records.Path())).size() > runs; }, 10000);
        if (got.size() <= runs || place.FirstAnswerNs() == 0) {
            fprintf(stderr, "redial_bench: the game did not start\n");
            return 1;
        }
        redial.push_back((got.back().monotonicNs - place.FirstAnswerNs()) / 1e6);
        runs = got.size();

        // The baseline: Connect on the server with a place (the free
        // place's answer is listed), the command to the game's start.
        long long before = NowNs();
        Command(IDM_CONNECT);
        PumpUntil([&] { return (got = fakegame::Runs(records.Path())).size() > runs; }, 10000);
        if (got.size() <= runs) {
            fprintf(stderr, "redial_bench: Connect started no game\n");
            return 1;
        }
        connect.push_back((got.back().monotonicNs - before) / 1e6);
        runs = got.size();
    }
    clock.reset();
    client.Close();

    double r = Median(redial), c = Median(connect);
    printf("%-44s %10s\n", "start of the game", "median ms");
    printf("%-44s %10.2f\n", "Redial: free place's answer to the game", r);
    printf("%-44s %10.2f\n", "Connect on a server with a place (baseline)", c);
    printf("%-44s %10.2f\n", "ratio", c > 0 ? r / c : 0.0);
    printf("(%d starts each)\n", count);
    return 0;
}
