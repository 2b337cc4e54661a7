/*
 * Checks the plain helpers behind the settings: normalising a typed server address, turning theme
 * modes into names and back, copying settings with changes, and the text form of the sign-in
 * status. Where a test has a partner ending in _data, Qt Test runs it once for each row that
 * partner adds. The address rows serve two tests: one compares the typed text with the expected
 * result, the other feeds the expected result back in. A new address row therefore has to hold for
 * both.
 */
#include "state/app_settings.h"

#include <QTest>

class TestServerUrl : public QObject {
    Q_OBJECT
private slots:
    // The column names and types must match the QFETCH calls in the tests that read these rows.
    void normalize_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << ""
                               << "";
        // Cutting blanks and slashes once each is not enough: that would leave "/ /" here, which
        // would then get a scheme. The cutting has to go on until neither is left at the end.
        QTest::newRow("spaces and slashes only") << "  / /  //  "
                                                 << "";
        QTest::newRow("slash only") << "/"
                                    << "";
        QTest::newRow("no scheme, spaces, trailing slash") << "  tamber.example.com/  "
                                                           << "https://tamber.example.com";
        QTest::newRow("several trailing slashes") << "https://a.example.com///"
                                                  << "https://a.example.com";
        QTest::newRow("https kept") << "https://a.example.com"
                                    << "https://a.example.com";
        // Only the slash at the end goes; the path itself is part of the address.
        QTest::newRow("path kept") << "https://a.example.com/team/"
                                   << "https://a.example.com/team";

        // http upgraded for hosts outside the local network; the address is
        // re-serialised, so the host comes out in lower case.
        QTest::newRow("http public host") << "http://a.example.com/"
                                          << "https://a.example.com";
        // The upgrade changes the scheme alone: port 8080 stays and is not replaced by the https
        // default.
        QTest::newRow("http public host with port and path") << "http://a.example.com:8080/api/"
                                                             << "https://a.example.com:8080/api";
        QTest::newRow("http public ip") << "http://8.8.8.8"
                                        << "https://8.8.8.8";
        // The private 172 block runs from 172.16 to 172.31. This row and the next sit just outside
        // its two ends, and the 172.16 and 172.31 rows further down sit just inside.
        QTest::newRow("http 172.15 is public") << "http://172.15.0.1"
                                               << "https://172.15.0.1";
        QTest::newRow("http 172.32 is public") << "http://172.32.0.1"
                                               << "https://172.32.0.1";
        // Only 192.168 is private, so the second number has to be compared as well as the first.
        QTest::newRow("http 192.169 is public") << "http://192.169.1.1"
                                                << "https://192.169.1.1";
        // The local suffix includes its dot, so a host called just "local" does not match it.
        QTest::newRow("http 'local' without dot is public") << "http://local"
                                                            << "https://local";
        // "localhost" has to be the whole name or the last label. A prefix match would leave this
        // public host on plain http.
        QTest::newRow("http host only starting with localhost") << "http://localhost.example.com"
                                                                << "https://localhost.example.com";

        // Local hosts keep http (and lose the trailing "/").
        QTest::newRow("http 10.x") << "http://10.0.0.5:8080/"
                                   << "http://10.0.0.5:8080";
        QTest::newRow("http 127.x") << "http://127.0.0.1:3000"
                                    << "http://127.0.0.1:3000";
        QTest::newRow("http 192.168.x") << "http://192.168.1.20"
                                        << "http://192.168.1.20";
        QTest::newRow("http 172.16.x") << "http://172.16.4.4"
                                       << "http://172.16.4.4";
        QTest::newRow("http 172.20.x") << "http://172.20.4.4"
                                       << "http://172.20.4.4";
        QTest::newRow("http 172.31.x") << "http://172.31.4.4"
                                       << "http://172.31.4.4";
        QTest::newRow("http .local") << "http://studio.local/"
                                     << "http://studio.local";
        QTest::newRow("http .localhost") << "http://api.localhost"
                                         << "http://api.localhost";
        QTest::newRow("http localhost") << "http://localhost:8000"
                                        << "http://localhost:8000";
        // Lower case is used for the comparison only. A local address is not re-serialised, so the
        // typed capitals stay in the result.
        QTest::newRow("http LOCALHOST (host compared in lower case)") << "http://LOCALHOST:8000"
                                                                      << "http://LOCALHOST:8000";

        // The scheme is read in lower case: an upper-case "HTTP" of a public
        // host is upgraded (and re-serialised), one of a local host is returned
        // as typed.
        QTest::newRow("HTTP public host") << "HTTP://A.Example.com/"
                                          << "https://a.example.com";
        QTest::newRow("HTTP local host") << "HTTP://10.1.1.1/"
                                         << "HTTP://10.1.1.1";

        // Other schemes are left alone.
        QTest::newRow("ftp scheme") << "ftp://a.example.com/"
                                    << "ftp://a.example.com";
        // An address that does not parse comes back as typed (with https://).
        QTest::newRow("bad port") << "a.example.com:port/"
                                  << "https://a.example.com:port";
        // 99999 is above the highest port, 65535, so the address does not parse and the upgrade to
        // https is skipped even though the host is public.
        QTest::newRow("http bad port") << "http://a.example.com:99999"
                                       << "http://a.example.com:99999";
    }
    void normalize() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(providers::normalizeServerUrl(typed), expected);
    }

    // Uses the same rows but reads only the expected column. Normalising a result again must
    // change nothing, or an address would drift each time it was saved.
    void normalizedAddressIsStable_data() { normalize_data(); }
    void normalizedAddressIsStable() {
        QFETCH(QString, expected);
        QCOMPARE(providers::normalizeServerUrl(expected), expected);
    }

    void themeModeNames_data() {
        QTest::addColumn<QString>("name");
        // Held as int so that -1 can stand beside the real modes; this relies on ThemeMode having
        // no negative values.
        QTest::addColumn<int>("mode");  // -1: not a mode
        QTest::newRow("light") << "light" << int(ThemeMode::light);
        QTest::newRow("dark") << "dark" << int(ThemeMode::dark);
        QTest::newRow("system") << "system" << int(ThemeMode::system);
        // Names are matched exactly: neither case nor surrounding blanks are forgiven, as this row
        // and the next show.
        QTest::newRow("capitalised") << "Dark" << -1;
        QTest::newRow("padded") << " dark" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("enum text form") << "ThemeMode.dark" << -1;
    }
    void themeModeNames() {
        QFETCH(QString, name);
        QFETCH(int, mode);
        const std::optional<ThemeMode> parsed = themeModeFromName(name);
        if (mode < 0) {
            QVERIFY(!parsed);
            // Rows without a mode end here, because the checks below read the optional's value.
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(int(*parsed), mode);
        // Completes the round trip: the mode has to give back the very name it was read from.
        QCOMPARE(themeModeName(*parsed), name);
    }

    void settingsCopyWith() {
        const AppSettings start{QStringLiteral("https://a.example.com"), ThemeMode::dark};
        // An empty string is a real value and clears the address. Only std::nullopt or a left-out
        // argument keeps the old one, so the two must not be treated alike. The theme is left out
        // here and stays dark.
        const AppSettings server = start.copyWith(QStringLiteral(""));
        QCOMPARE(server.serverUrl, QString());
        QCOMPARE(server.themeMode, ThemeMode::dark);
        const AppSettings theme = start.copyWith(std::nullopt, ThemeMode::light);
        QCOMPARE(theme.serverUrl, start.serverUrl);
        QCOMPARE(theme.themeMode, ThemeMode::light);
        const AppSettings same = start.copyWith();
        QCOMPARE(same.serverUrl, start.serverUrl);
        QCOMPARE(same.themeMode, start.themeMode);

        // The defaults are no address and the system theme.
        const AppSettings initial;
        QCOMPARE(initial.serverUrl, QString());
        QCOMPARE(initial.themeMode, ThemeMode::system);
    }

    void authStatusTextForm() {
        // This text form carries the type name in front, unlike themeModeName(), which gives the
        // bare name.
        QCOMPARE(authStatusText(AuthStatus::signedIn), QStringLiteral("AuthStatus.signedIn"));
        QCOMPARE(authStatusText(AuthStatus::signedOut), QStringLiteral("AuthStatus.signedOut"));
    }
};

// Runs without an application object, which is enough because nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestServerUrl)
#include "tst_server_url.moc"
