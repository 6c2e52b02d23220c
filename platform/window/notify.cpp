// SPDX-License-Identifier: GPL-2.0-or-later
// Desktop notifications: WinNotify on the session bus through Qt's D-Bus
// module. Provides the Notify call of org.freedesktop.Notifications and no
// more: no actions, no replacing of an earlier notification, no closing.
#include "window/layer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

const char* const Service = "org.freedesktop.Notifications";
const char* const ObjectPath = "/org/freedesktop/Notifications";
const char* const Interface = "org.freedesktop.Notifications";

// The bus daemon answers for itself at once; a bus that does not within
// this long is taken as no bus, so that the window is never held longer.
const int BusAnswerMs = 100;

// Notifications that can't be shown are said once a process, not at every one.
bool OffSaid = false;

void SayOff(const char* why) {
    if (OffSaid) return;
    OffSaid = true;
    fprintf(stderr, "brisvue: desktop notifications are off: %s\n", why);
}

// Whether the bus can reach a notification service now: one that runs, or
// one the bus would start when called. Each asked of the bus daemon alone,
// bounded, never of the service (which may hang).
bool ServiceThere(QDBusConnection& bus) {
    QDBusMessage owner = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "NameHasOwner");
    owner << QString::fromLatin1(Service);
    QDBusMessage answer = bus.call(owner, QDBus::Block, BusAnswerMs);
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
        answer.arguments().first().toBool())
        return true;
    QDBusMessage names = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "ListActivatableNames");
    answer = bus.call(names, QDBus::Block, BusAnswerMs);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().first().toStringList().contains(QString::fromLatin1(Service));
}

}  // namespace

BOOL WinNotify(HWND, PCSZ summary, PCSZ body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        SayOff("no session bus");
        return FALSE;
    }
    if (!ServiceThere(bus)) {
        SayOff("no notification service on the session bus");
        return FALSE;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(Service, ObjectPath, Interface, "Notify");
    notify << QString::fromLatin1("brisvue") << 0u << QString::fromLatin1("brisvue")
           << pmqt::FromCp850(summary ? summary : "") << pmqt::FromCp850(body ? body : "") << QStringList()
           << QVariantMap() << -1;
    // Not waited for: the watcher only says a failure, and goes with its
    // answer, or with the application when none comes (a service that hangs).
    QDBusPendingCall pending = bus.asyncCall(notify);
    auto* watcher = new QDBusPendingCallWatcher(pending, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* call) {
        if (call->isError()) SayOff(call->error().message().toLocal8Bit().constData());
        call->deleteLater();
    });
    return TRUE;
}
