// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' notification service: org.freedesktop.Notifications on the
// session bus DBUS_SESSION_BUS_ADDRESS names (a private bus the test
// started), recording every Notify it is sent, one line each on standard
// output:
//   ready                                      (once the name is owned)
//   notify <app>|<icon>|<summary>|<body>|<actions>
// How it answers is its one argument: "answer" (an id, as a desktop does),
// "hang" (never), "error" (org.freedesktop.DBus.Error.Failed).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

const char* const Path = "/org/freedesktop/Notifications";
const char* const Name = "org.freedesktop.Notifications";

class Service : public QDBusVirtualObject {
public:
    explicit Service(const char* how) : mode(how) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Notify") {
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "only Notify"));
            return true;
        }
        const QList<QVariant> args = message.arguments();
        QStringList fields;
        for (int i : {0, 2, 3, 4}) fields << (i < args.size() ? args[i].toString() : QString());
        fields << QString::number(args.size() > 5 ? args[5].toStringList().size() : -1);
        printf("notify %s\n", fields.join('|').toUtf8().constData());
        fflush(stdout);
        if (strcmp(mode, "hang") == 0) return true;  // the caller waits for ever, if it waits
        if (strcmp(mode, "error") == 0) {
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.Failed", "the desktop refuses"));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(++sent)));
        return true;
    }

private:
    const char* mode;
    uint sent = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "answer";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fprintf(stderr, "fakenotify: no session bus\n");
        return 1;
    }
    Service service(mode);
    if (!bus.registerVirtualObject(Path, &service, QDBusConnection::SingleNode) || !bus.registerService(Name)) {
        fprintf(stderr, "fakenotify: can't own %s\n", Name);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    return app.exec();
}
