#pragma once

#include "state/auth_status.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

// The one router of the application: the route table, the tab shell's five
// branches with their own page stacks, the pages above the shell, and the
// redirect that keeps a signed-out user on "/signin".
//
// Navigation model:
// - go(path) replaces the current location. A branch path rebuilds that
//   branch's stack from its ancestors ("/settings/clients/c1" gives
//   /settings, /settings/clients, /settings/clients/c1), closes the pages above
//   the shell and shows the branch. "/post/:id" replaces the pages above the
//   shell and leaves the shell beneath as it was. "/signin" removes the shell
//   and every branch stack with it.
// - push(path) adds the path's own page on top: "/post/:id" above the shell,
//   a branch path on its branch's stack. Pages above the shell close first so
//   the new page is visible. A page pushed into another branch than the
//   current one switches to that branch, and popping it returns to the tab it
//   came from (until the user switches tabs by hand).
// - pushScreen adds a page without a path to the topmost stack; the location
//   stays that of the page below.
// - An unknown path changes nothing and is reported through navigationError;
//   so is a redirect chain longer than RedirectLimit. A redirected navigation
//   always becomes a go to the final location.
// - A branch is built (given its first page) the first time it is shown.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router is made by the application state")

    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY currentBranchChanged)
    Q_PROPERTY(bool shellShown READ shellShown NOTIFY shellShownChanged)
    Q_PROPERTY(QVariantList rootPages READ rootPagesVariant NOTIFY rootPagesChanged)
    Q_PROPERTY(bool postShown READ postShown NOTIFY rootPagesChanged)
    Q_PROPERTY(QString postId READ postId NOTIFY rootPagesChanged)
    Q_PROPERTY(QVariantList branchStacks READ branchStacksVariant NOTIFY branchStacksChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY canPopChanged)
    Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY signedInChanged)

public:
    enum class PageKind { NoTransition, DefaultPage, SlideIn };
    Q_ENUM(PageKind)

    static constexpr int RootNavigator = -1;
    static constexpr int BranchCount = 5;
    static constexpr int RedirectLimit = 5;

    struct RouteMatch {
        QString screen;                 // the view the page builds, e.g. "ClientDetailScreen"
        QString pattern;                // "/settings/clients/:id"; "" for a page without a path
        QString location;               // as navigated to, query included
        QString matchedLocation;        // the path without query or fragment
        int navigator = RootNavigator;  // RootNavigator or a branch index
        PageKind pageKind = PageKind::DefaultPage;
        QVariantMap params;  // path parameters, percent-decoded

        QVariantMap toVariant() const;
    };

    struct Page {
        int key = 0;  // stable identity while the page stays on its stack
        RouteMatch route;
        int returnBranch = -1;  // branch to show again when this page is popped

        bool operator==(const Page &other) const;
        QVariantMap toVariant() const;
    };

    // Answers the location to go to instead, or "" to stay.
    using Redirect = std::function<QString(const QString &matchedLocation, AuthStatus status)>;

    // The sign-in redirect: signed out anywhere but "/signin" goes to
    // "/signin"; signed in on "/signin" goes to "/calendar".
    static QString authRedirect(const QString &matchedLocation, AuthStatus status);
    static std::optional<RouteMatch> match(const QString &location);
    // The platform's default route "/" names the Calendar tab.
    static QString initialLocationFor(const QString &defaultRoute);
    static QString branchRootLocation(int index);

    explicit Router(AuthStatus status, const QString &defaultRoute = QStringLiteral("/"), QObject *parent = nullptr);
    Router(AuthStatus status, const QString &defaultRoute, Redirect redirect, QObject *parent = nullptr);

    QString location() const;
    int currentBranch() const { return _currentBranch; }
    bool shellShown() const { return _shellShown; }
    bool postShown() const;
    QString postId() const;
    bool canPop() const;
    bool signedIn() const { return _status == AuthStatus::signedIn; }
    AuthStatus authStatus() const { return _status; }

    const QList<Page> &rootPages() const { return _rootPages; }
    // Empty while the branch has not been built.
    const QList<Page> &branchStack(int index) const;
    QVariantList rootPagesVariant() const;
    QVariantList branchStacksVariant() const;

    Q_INVOKABLE bool go(const QString &location);
    Q_INVOKABLE bool push(const QString &location);
    Q_INVOKABLE bool pushScreen(const QString &screen, const QVariantMap &params = {});
    Q_INVOKABLE bool pop();
    // Shows branch `index` with the pages it last held, or with its first page
    // alone when `initialLocation` is true (the shell's reset on a second tap).
    Q_INVOKABLE bool goBranch(int index, bool initialLocation = false);
    // The route of `location` as a map, or an empty map when none matches.
    Q_INVOKABLE QVariantMap routeFor(const QString &location) const;

    // The refresh input: every change re-runs the redirect for the current location.
    void setAuthStatus(AuthStatus status);
    void setSignedIn(bool signedIn);
    // Re-runs the redirect for the current location, for an input the
    // redirect reads that changed elsewhere (the person's role).
    void refresh();

signals:
    void locationChanged();
    void currentBranchChanged();
    void shellShownChanged();
    void rootPagesChanged();
    void branchStacksChanged();
    void canPopChanged();
    void signedInChanged();
    void navigationError(const QString &message);

private:
    enum class Mode { Go, Push };

    struct Resolved {
        std::optional<RouteMatch> match;
        bool redirected = false;
    };

    struct Snapshot {
        QString location;
        int currentBranch;
        bool shellShown;
        QList<Page> rootPages;
        std::array<QList<Page>, BranchCount> branches;
        bool canPop;
    };

    Snapshot _snapshot() const;
    void _emitChanges(const Snapshot &before);
    Resolved _resolve(const QString &location);
    bool _navigate(const QString &location, Mode mode);
    void _apply(const RouteMatch &match, Mode mode);
    void _showShell();
    void _build(int index);
    Page _page(const RouteMatch &route);
    QList<Page> _chain(const RouteMatch &route, const QList<Page> &reuse);
    void _fail(const QString &message);

    AuthStatus _status;
    Redirect _redirect;
    bool _shellShown = false;
    int _currentBranch = 0;
    std::array<QList<Page>, BranchCount> _branches;
    QList<Page> _rootPages;  // above the shell, or the sign-in page alone
    int _nextKey = 1;
};
