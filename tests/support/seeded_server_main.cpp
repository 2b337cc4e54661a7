// marrowby-fake-server: the tests' fake server with seeded data, on its own,
// so the app can be run and looked at with clients, accounts and posts.

#include "support/fake_server.h"
#include "support/seeded_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

// Well inside the time the app gives a silent stream.
constexpr int keepAliveMs = 25000;

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marrowby-fake-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A development server with made-up clients, accounts and posts for Marrowby.\n"
                       "It listens on 127.0.0.1 only and keeps everything in memory until it is stopped.\n"
                       "Sign in with any email and the password; without --password it is \"%1\",\n"
                       "a documented development default, not a secret. Anything typed on a command\n"
                       "line can be seen by other users of this machine.")
            .arg(QLatin1String(fake::SeedOptions::defaultPassword)));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (default 8787; 0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("8787"));
    QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("The sign-in password."),
                                      QStringLiteral("P"));
    QCommandLineOption postsOption(
        QStringLiteral("posts"),
        QStringLiteral("How many posts to hold, laid across the synced window (default: a small set)."),
        QStringLiteral("N"));
    QCommandLineOption stillOption(
        QStringLiteral("still"),
        QStringLiteral(
            "Nothing changes on its own: due posts are not published, and a post being published stays so."));
    parser.addOption(portOption);
    parser.addOption(passwordOption);
    parser.addOption(postsOption);
    parser.addOption(stillOption);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        err << "marrowby-fake-server: --port takes a number from 0 to 65535\n";
        return 2;
    }
    fake::SeedOptions options;
    const bool ownPassword = parser.isSet(passwordOption);
    if (ownPassword) {
        options.password = parser.value(passwordOption);
        if (options.password.isEmpty()) {
            err << "marrowby-fake-server: --password must not be empty\n";
            return 2;
        }
    }
    if (parser.isSet(postsOption)) {
        options.posts = parser.value(postsOption).toInt(&ok);
        if (!ok || options.posts < 1) {
            err << "marrowby-fake-server: --posts takes a positive number\n";
            return 2;
        }
        // The app fetches at most 25 pages of the window: larger pages, so
        // that it still reaches every post.
        options.pageFloor = fake::pageFloorFor(options.posts);
    }
    // Alive enough to watch, unless still: due posts publish, and publishing
    // takes a moment.
    if (!parser.isSet(stillOption)) {
        options.publishDelayMs = 3000;
        options.schedulerIntervalMs = 15000;
    }

    fake::FakeServer server;
    if (!server.listen(quint16(port))) {
        err << "marrowby-fake-server: cannot listen on 127.0.0.1:" << port << " (is it in use? try --port)\n";
        return 1;
    }
    fake::installSeededBackend(server, options);
    // A live server keeps its event streams talking; the app takes one silent
    // for long as dead and opens it again, with a full sync behind it.
    QTimer keepAlive;
    QObject::connect(&keepAlive, &QTimer::timeout, &server, [&server] { server.push(QByteArray(": keep-alive\n\n")); });
    keepAlive.start(keepAliveMs);
    // The tests' request log is of no use here and would only grow.
    QObject::connect(&server, &fake::FakeServer::requestReceived, &server, [&server] { server.clear(); });

    out << "Marrowby fake server with seeded data\n"
        << "  Server address: " << server.url() << "\n"
        << "  Email:          any, for example owner@example.com\n";
    if (ownPassword)
        out << "  Password:       the one given with --password\n";
    else
        out << "  Password:       " << fake::SeedOptions::defaultPassword << " (development default)\n";
    out << "Enter the server address on the app's sign-in screen. Stop with Ctrl+C.\n";
    out.flush();
    return app.exec();
}
