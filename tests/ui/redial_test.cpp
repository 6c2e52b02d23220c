// SPDX-License-Identifier: GPL-2.0-or-later
// Redial and Spectate end to end: the real client lists the tests' server
// that answers full and later frees a place (support/placeserver), Connect
// asks the Redial question, the redial's asks and its silence run on the
// held clock, the fake game records how it was started, and the desktop's
// notifications reach the tests' service on a private bus.
#include "clientharness.h"
#include "gamerecords.h"

#include "resources/ids.h"
#include "support/placeserver.h"
#include "support/privatebus.h"
#include "support/testclock.h"
#include "ui/maindlg.h"
#include "window/pmtest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>

using namespace uitest;

namespace {

const std::string FakeGame = FAKEGAME_PATH;
const char* const FullTitle = "Server Full";
const char* const PasswordTitle = "Server Password";
const std::string Crowded = "\\hostname\\Crowded\\mapname\\q2dm1\\maxclients\\4";

void Click(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text().remove('&') == text) button->click();
}

std::string Labels(QWidget* dialog) {
    std::string texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts += label->text().toStdString();
    return texts;
}

QWidget* Shown(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().toStdString() == title) return widget;
    return nullptr;
}

// One modal window the trigger opens after another: each step acts on the
// window of its title once it shows. The titles seen, in order.
struct Step {
    std::string title;
    std::function<void(QWidget*)> act;
};
std::vector<std::string> WithModals(const std::function<void()>& trigger, const std::vector<Step>& steps) {
    std::vector<std::string> seen;
    size_t next = 0;
    int polls = 0;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next < steps.size()) {
            if (QWidget* window = Shown(steps[next].title)) {
                seen.push_back(steps[next].title);
                steps[next++].act(window);
                return;
            }
        }
        if (++polls > 500) {  // never leave a test in a modal loop that did not end
            driver.stop();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->isModal()) widget->close();
        }
    });
    driver.start();
    trigger();
    driver.stop();
    return seen;
}

std::function<void(QWidget*)> Press(const char* button) {
    return [button](QWidget* dialog) { Click(dialog, button); };
}

std::function<void(QWidget*)> Type(const char* password) {
    return [password](QWidget* dialog) {
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), password);
        Click(dialog, "OK");
    };
}

void Command(USHORT id) { WinSendMsg(MainWindow, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE)); }

QAbstractItemModel* ServerModel() {
    auto* view = qobject_cast<QAbstractItemView*>(Control(IDC_SERVERS));
    return view ? view->model() : nullptr;
}

// What a screen reader is told of the Host cell of a row, and its icon.
std::string HostDescription(int row) {
    QAbstractItemModel* model = ServerModel();
    return model->index(row, 0).data(Qt::AccessibleDescriptionRole).toString().toStdString();
}
qint64 HostIcon(int row) {
    return qvariant_cast<QIcon>(ServerModel()->index(row, 0).data(Qt::DecorationRole)).cacheKey();
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class RedialTest : public testing::Test {
protected:
    // The clock runs again before the client goes (members go in reverse).
    void TearDown() override { clock.reset(); }

    // brisvue with the fake game, the place server listed (its refresh
    // ended) and selected, and the clock held from then on.
    void StartListed(const std::string& info, int players, const std::string& extra = "", size_t rows = 1) {
        place.Answer(info, players);
        ASSERT_EQ(client.Start(Config(place.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n" + extra)), 0);
        ASSERT_TRUE(PumpUntil([rows] { return ListRows(IDC_SERVERS).size() == rows; }));
        ASSERT_TRUE(PumpUntil([] { return !StartsWith(StatusText(), "Querying"); }));
        ClickRow(IDC_SERVERS, 0);
        ASSERT_NE(SelectedIndex(), INT_MAX);
        clock = std::make_unique<testsupport::HeldClock>();
    }

    // Connect, answered Redial: the redial waits.
    void Redial(USHORT command = IDM_CONNECT, std::vector<Step> after = {}) {
        std::vector<Step> steps = {{FullTitle, Press("Redial")}};
        steps.insert(steps.end(), after.begin(), after.end());
        ASSERT_EQ(WithModals([command] { Command(command); }, steps).size(), steps.size());
        ASSERT_TRUE(StartsWith(StatusText(), "Waiting for a place on Crowded")) << StatusText();
    }

    // Moves the clock on and lets the redial's timer see it (its ticks are
    // a quarter of a real second apart).
    void Advance(int64_t ms) {
        clock->Advance(ms);
        Pump(600);
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(place.Port()); }

    testsupport::TempDir noBus;
    GameRecords records;
    testsupport::PlaceServer place;
    Client client;
    std::unique_ptr<testsupport::HeldClock> clock;
};

// Connect on a full server asks first, with the count; Cancel, Escape and
// the close start nothing, Connect Anyway starts the game at once.
TEST_F(RedialTest, TheQuestionAndItsWaysOut) {
    testsupport::UseNoBus(noBus.Path());
    StartListed(Crowded, 4);
    std::string text;
    const struct {
        const char* name;
        std::function<void(QWidget*)> act;
        bool starts;
    } cases[] = {
        {"Cancel", Press("Cancel"), false},
        {"Escape", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, false},
        {"the close", [](QWidget* dialog) { dialog->close(); }, false},
        {"Connect Anyway", Press("Connect Anyway"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto act = c.act;
        EXPECT_EQ(WithModals([] { Command(IDM_CONNECT); },
                             {{FullTitle, [&](QWidget* dialog) {
                                   text = Labels(dialog);
                                   act(dialog);
                               }}})
                      .size(),
                  1u);
        EXPECT_EQ(text, "Crowded is full (4 of 4 players). Redial: brisvue asks it every 3 seconds and starts the game "
                        "when a place is free.");
        if (c.starts) {
            EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+connect", Address()}));
        }
        EXPECT_FALSE(StartsWith(StatusText(), "Waiting")) << StatusText();
        EXPECT_EQ(HostDescription(0), "");
    }
    EXPECT_EQ(records.RunsAfterAWhile(), 1u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Full is players at or above a maxclients that is a number above 0: the
// others start the game at once, with no question and no full mark.
TEST_F(RedialTest, OnlyAKnownMaximumMakesAServerFull) {
    testsupport::UseNoBus(noBus.Path());
    const struct {
        const char* name;
        const char* info;
        int players;
        bool full;
    } cases[] = {
        {"a place left", "\\hostname\\S\\maxclients\\4", 3, false},
        {"maxclients 0", "\\hostname\\S\\maxclients\\0", 3, false},
        {"no maxclients", "\\hostname\\S", 3, false},
        {"maxclients no number", "\\hostname\\S\\maxclients\\many", 3, false},
        {"exactly full", "\\hostname\\S\\maxclients\\4", 4, true},
        {"over full", "\\hostname\\S\\maxclients\\4", 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client run;
        place.Answer(c.info, c.players);
        ASSERT_EQ(run.Start(Config(place.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n")), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
        ClickRow(IDC_SERVERS, 0);
        EXPECT_EQ(ServerModel()->index(0, 2).data(Qt::AccessibleDescriptionRole).toString().toStdString(),
                  c.full ? "full" : "");
        size_t asked = WithModals([] { Command(IDM_CONNECT); }, {{FullTitle, Press("Cancel")}}).size();
        EXPECT_EQ(asked, c.full ? 1u : 0u);
        if (!c.full) {
            EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+connect", Address()}));
        }
        EXPECT_EQ(run.Close(), 0);
    }
    EXPECT_EQ(records.RunsAfterAWhile(), records.Launched());
    EXPECT_TRUE(Boxes().empty());
}

// Redial asks the password first, then waits without holding the window:
// the row is marked, the status line has the latest count, it asks only
// every 3 seconds on the clock, goes on through a map change and a count
// above the maximum, and starts the game the moment a place frees, with the
// password, telling the desktop.
TEST_F(RedialTest, WaitsAndStartsTheGameWhenAPlaceFrees) {
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Start());
    StartListed(Crowded + "\\needpass\\1", 4);
    qint64 lockIcon = HostIcon(0);
    Redial(IDM_CONNECT, {{PasswordTitle, Type("pw")}});
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    EXPECT_EQ(StatusText().substr(0, 36), "Waiting for a place on Crowded (4 of");
    EXPECT_EQ(HostDescription(0), "password, redialing");
    EXPECT_NE(HostIcon(0), 0);
    EXPECT_NE(HostIcon(0), lockIcon);

    int before = place.Requests();
    Advance(2900);
    EXPECT_EQ(place.Requests(), before);  // not before 3 seconds
    Advance(100);
    EXPECT_TRUE(PumpUntil([&] { return place.Requests() > before; }));

    place.Answer("\\hostname\\Crowded\\mapname\\q2dm2\\maxclients\\4\\needpass\\1", 5);
    Advance(3000);
    EXPECT_TRUE(PumpUntil([] { return StartsWith(StatusText(), "Waiting for a place on Crowded (5 of 4)"); }))
        << StatusText();
    EXPECT_EQ(ListRows(IDC_SERVERS, 2)[0][1], "q2dm2");
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    SavePicture(WinWidget(MainWindow), "redial.png");

    place.Answer("\\hostname\\Crowded\\mapname\\q2dm2\\maxclients\\4\\needpass\\1", 3);
    Advance(3000);
    EXPECT_EQ(Args(records.NextRun()),
              (std::vector<std::string>{"+set", "password", "pw", "+connect", Address()}));
    EXPECT_EQ(bus.Notifications(1, 5000),
              (std::vector<std::string>{"brisvue|brisvue|A place is free on Crowded: starting the game||0"}));
    EXPECT_TRUE(StartsWith(StatusText(), "A place is free on Crowded: starting the game")) << StatusText();
    EXPECT_EQ(HostDescription(0), "password");
    EXPECT_EQ(HostIcon(0), lockIcon);

    // Ended: no more asks of its own, no second game.
    int after = place.Requests();
    Advance(3000);
    Advance(3000);
    EXPECT_EQ(place.Requests(), after);
    EXPECT_EQ(records.RunsAfterAWhile(), 1u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// A server that goes silent for 30 seconds, starts asking a password that
// was not given, or no longer says its maximum ends the redial with the
// reason, on the status line and the desktop; no game starts.
TEST_F(RedialTest, EndsWithItsReason) {
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Start());
    const struct {
        const char* name;
        std::function<void(testsupport::PlaceServer&)> change;
        int64_t wait;
        const char* reason;
    } cases[] = {
        {"silence", [](testsupport::PlaceServer& s) { s.Silent(); }, 30000,
         "Redial of Crowded ended: it has not answered for 30 seconds"},
        {"a password now", [](testsupport::PlaceServer& s) { s.Answer(Crowded + "\\needpass\\1", 4); }, 3000,
         "Redial of Crowded ended: it asks for a password now"},
        {"no maximum now", [](testsupport::PlaceServer& s) { s.Answer("\\hostname\\Crowded", 4); }, 3000,
         "Redial of Crowded ended: it no longer says how many players it takes"},
    };
    size_t told = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartListed(Crowded, 4);
        Redial();
        c.change(place);
        Advance(c.wait);
        EXPECT_TRUE(PumpUntil([&] { return StartsWith(StatusText(), c.reason); })) << StatusText();
        EXPECT_EQ(HostDescription(0).find("redialing"), std::string::npos);
        told++;
        std::vector<std::string> notes = bus.Notifications(told, 5000);
        ASSERT_EQ(notes.size(), told);
        EXPECT_EQ(notes.back(), std::string("brisvue|brisvue|") + c.reason + "||0");
        EXPECT_EQ(client.Close(), 0);
        clock.reset();
    }
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    EXPECT_TRUE(Boxes().empty());
}

// A free place said from another port is another server's answer: the
// redial goes on, and its own server's free place starts the game.
TEST_F(RedialTest, AnAnswerFromAnotherPortIsNotItsAnswer) {
    testsupport::UseNoBus(noBus.Path());
    StartListed(Crowded, 4);
    Redial();
    testsupport::Udp other;
    SendReply(other, Crowded, "0 1 \"a\"\n");
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 2; }));
    Advance(3000);
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    EXPECT_TRUE(StartsWith(StatusText(), "Waiting for a place on Crowded (4 of 4)")) << StatusText();
    place.Answer(Crowded, 2);
    Advance(3000);
    EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+connect", Address()}));
    EXPECT_EQ(client.Close(), 0);
}

// One redial at a time: a second asks whether to stop the first (No keeps
// it). Stop Redial stands in place of Connect on the redialed row and ends
// it; the close ends it too, and no game starts after it.
TEST_F(RedialTest, OneAtATimeStopRedialAndTheClose) {
    testsupport::UseNoBus(noBus.Path());
    testsupport::PlaceServer second;
    second.Answer("\\hostname\\Second\\maxclients\\2", 2);
    StartListed(Crowded, 4, "Port " + std::to_string(second.Port()) + "\n", 2);
    int crowdedRow = ListRows(IDC_SERVERS)[0][0] == "Crowded" ? 0 : 1;
    ClickRow(IDC_SERVERS, crowdedRow);
    Redial();

    // The menu's first item on that row, then on the other.
    QTest::keyClick(Control(IDC_SERVERS), Qt::Key_F10, Qt::ShiftModifier);
    Pump(50);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Stop Re&dial");
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), "S&pectate\tCtrl+Enter");
    menu->hide();
    ClickRow(IDC_SERVERS, 1 - crowdedRow);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "&Connect\tEnter");

    for (ULONG answer : {MBID_NO, MBID_YES}) {
        ClearBoxes();
        WinSetMessageBoxChoice(answer);
        WithModals([] { Command(IDM_CONNECT); }, {{FullTitle, Press("Redial")}});
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "brisvue is redialing Crowded. Stop that and redial Second?");
        bool moved = answer == MBID_YES;
        EXPECT_EQ(HostDescription(1 - crowdedRow), moved ? "redialing" : "");
        EXPECT_EQ(HostDescription(crowdedRow), moved ? "" : "redialing");
    }
    WinSetMessageBoxChoice(MBID_YES);
    ClearBoxes();

    Command(IDM_CONNECT);  // Stop Redial on the selected, redialed row
    EXPECT_TRUE(StartsWith(StatusText(), "Redial of Second stopped")) << StatusText();
    EXPECT_EQ(HostDescription(1 - crowdedRow), "");

    ClickRow(IDC_SERVERS, crowdedRow);
    Redial();
    place.Answer(Crowded, 1);  // a place frees as the window closes
    EXPECT_EQ(client.Close(), 0);
    clock->Advance(3000);
    EXPECT_EQ(records.RunsAfterAWhile(), 0u);
    EXPECT_TRUE(Boxes().empty());
}

// Spectate joins with "+set spectator 1"; a password to watch (needpass bit
// 2) is asked for Spectate only and goes as "+set spectator PASSWORD"; a
// password to play (bit 1) is asked for Connect only; Ctrl+Enter is
// Spectate; a password the command line can't carry is refused.
TEST_F(RedialTest, SpectateAndItsPasswords) {
    testsupport::UseNoBus(noBus.Path());
    const struct {
        const char* name;
        const char* needpass;
        USHORT command;  // 0: Ctrl+Enter
        std::vector<Step> steps;
        std::vector<std::string> args;  // before +connect
    } cases[] = {
        {"no password", "0", IDM_SPECTATE, {}, {"+set", "spectator", "1"}},
        {"Ctrl+Enter", "0", 0, {}, {"+set", "spectator", "1"}},
        {"a password to play only", "1", IDM_SPECTATE, {}, {"+set", "spectator", "1"}},
        {"a password to watch", "2", IDM_SPECTATE, {{PasswordTitle, Type("eyes")}}, {"+set", "spectator", "eyes"}},
        {"both, watching", "3", IDM_SPECTATE, {{PasswordTitle, Type("eyes")}}, {"+set", "spectator", "eyes"}},
        {"both, playing", "3", IDM_CONNECT, {{PasswordTitle, Type("pw")}}, {"+set", "password", "pw"}},
        {"a password to watch, Connect", "2", IDM_CONNECT, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client run;
        place.Answer(std::string("\\hostname\\Open\\maxclients\\8\\needpass\\") + c.needpass, 2);
        ASSERT_EQ(run.Start(Config(place.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n")), 0);
        ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
        ClickRow(IDC_SERVERS, 0);
        std::string prompt;
        std::vector<Step> steps = c.steps;
        for (Step& step : steps) {
            auto act = step.act;
            step.act = [&prompt, act](QWidget* dialog) {
                prompt = Labels(dialog);
                act(dialog);
            };
        }
        USHORT command = c.command;
        auto trigger = [command] {
            if (command) {
                Command(command);
                return;
            }
            QWidget* list = Control(IDC_SERVERS);
            QApplication::setActiveWindow(list->window());
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
            Pump(300);  // the shortcut's command is posted
        };
        EXPECT_EQ(WithModals(trigger, steps).size(), steps.size());
        if (!steps.empty()) {
            const char* what = c.command == IDM_CONNECT ? "play" : "watch";
            EXPECT_NE(prompt.find(std::string("asks for a password to ") + what), std::string::npos) << prompt;
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"+connect", Address()});
        EXPECT_EQ(Args(records.NextRun()), args);
        EXPECT_EQ(run.Close(), 0);
    }

    // The checks of the play password: a blank is refused with its reason.
    Client run;
    place.Answer("\\hostname\\Open\\maxclients\\8\\needpass\\2", 2);
    ASSERT_EQ(run.Start(Config(place.Port(), 1, "0", "Quake2Fullpath " + FakeGame + "\n")), 0);
    ASSERT_TRUE(PumpUntil([] { return ListRows(IDC_SERVERS).size() == 1; }));
    ClickRow(IDC_SERVERS, 0);
    std::string reason;
    WithModals([] { Command(IDM_SPECTATE); }, {{PasswordTitle, [&](QWidget* dialog) {
                                                    QTest::keyClicks(dialog->findChild<QLineEdit*>(), "a b");
                                                    Click(dialog, "OK");
                                                    PumpUntil([&] { return Labels(dialog).find("blank") !=
                                                                           std::string::npos; });
                                                    reason = Labels(dialog);
                                                    Click(dialog, "Cancel");
                                                }}});
    EXPECT_NE(reason.find("A blank can't be given to the game"), std::string::npos) << reason;
    EXPECT_EQ(records.RunsAfterAWhile(), records.Launched());
    EXPECT_EQ(run.Close(), 0);
    EXPECT_TRUE(Boxes().empty());
}

// Spectate on a full server offers Redial as Connect does, and the free
// place starts the game as a spectator with the password to watch.
TEST_F(RedialTest, ASpectatorRedials) {
    testsupport::UseNoBus(noBus.Path());
    StartListed(Crowded + "\\needpass\\2", 4);
    Redial(IDM_SPECTATE, {{PasswordTitle, Type("eyes")}});
    place.Answer(Crowded + "\\needpass\\2", 3);
    Advance(3000);
    EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+set", "spectator", "eyes", "+connect", Address()}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

// Notify 0 sends nothing to a desktop that has a service.
TEST_F(RedialTest, NotifyZeroSendsNothing) {
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Start());
    StartListed(Crowded, 4, "Notify 0\n");
    Redial();
    place.Answer(Crowded, 3);
    Advance(3000);
    EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+connect", Address()}));
    EXPECT_TRUE(bus.Notifications(1, 500).empty());
    EXPECT_EQ(client.Close(), 0);
}

// A desktop without a bus fails nothing: the end and the free place are
// said on the status line all the same, and the game starts.
TEST_F(RedialTest, WithoutABusNothingFails) {
    testsupport::UseNoBus(noBus.Path());
    StartListed(Crowded, 4);
    Redial();
    place.Silent();
    Advance(30000);
    EXPECT_TRUE(PumpUntil([] { return StartsWith(StatusText(), "Redial of Crowded ended"); })) << StatusText();
    ClearBoxes();
    place.Answer(Crowded, 4);
    Command(IDC_REFRESH);
    clock.reset();  // the refresh ends in real time
    ASSERT_TRUE(PumpUntil([] { return !StartsWith(StatusText(), "Querying"); }));
    clock = std::make_unique<testsupport::HeldClock>();
    Redial();
    place.Answer(Crowded, 3);
    Advance(3000);
    EXPECT_EQ(Args(records.NextRun()), (std::vector<std::string>{"+connect", Address()}));
    EXPECT_TRUE(StartsWith(StatusText(), "A place is free on Crowded")) << StatusText();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(client.Close(), 0);
}

}  // namespace
