/*
 * Keeps the navigation stacks: a page list for each branch of the shell and a root list lying over
 * them, or the root list alone while the sign-in page replaces the shell. A location is matched
 * against a fixed route table and passed through the redirect rule before a stack is touched, so a
 * failed navigation leaves the stacks as they were. Stack changes run between a snapshot and a
 * comparison with it, and the change signals follow from that comparison, so listeners see the
 * finished state.
 */
#include "state/navigation/router.h"

#include "base/logging.h"

#include <QDebug>
#include <QUrl>

namespace {

using PageKind = Router::PageKind;

// One row of the route table. A pattern segment starting with ":" captures a parameter, and
// `navigator` is a branch index, or RootNavigator for a page outside the branches.
struct RouteDef {
    QString pattern;
    QString screen;
    int navigator;
    PageKind pageKind;
    QString parent;  // the page beneath it on a rebuilt stack; "" for none
};

constexpr int kRoot = Router::RootNavigator;
const QString kSignIn = QStringLiteral("/signin");
const QString kCalendar = QStringLiteral("/calendar");

// A parent must be a row of its own, and its pattern must be the leading segments of the child's,
// because _chain() cuts the parent's path out of the child's and dereferences the match.
const QList<RouteDef> &routeTable() {
    static const QList<RouteDef> table = {
        {kSignIn, QStringLiteral("AuthScreen"), kRoot, PageKind::NoTransition, {}},
        {kCalendar, QStringLiteral("CalendarScreen"), 0, PageKind::DefaultPage, {}},
        {QStringLiteral("/posts"), QStringLiteral("PostsScreen"), 1, PageKind::DefaultPage, {}},
        {QStringLiteral("/inbox"), QStringLiteral("InboxScreen"), 2, PageKind::DefaultPage, {}},
        {QStringLiteral("/activity"), QStringLiteral("ActivityScreen"), 3, PageKind::DefaultPage, {}},
        {QStringLiteral("/settings"), QStringLiteral("SettingsScreen"), 4, PageKind::DefaultPage, {}},
        {QStringLiteral("/settings/clients"), QStringLiteral("ClientsScreen"), 4, PageKind::SlideIn,
         QStringLiteral("/settings")},
        {QStringLiteral("/settings/clients/:id"), QStringLiteral("ClientDetailScreen"), 4, PageKind::SlideIn,
         QStringLiteral("/settings/clients")},
        {QStringLiteral("/settings/costs"), QStringLiteral("CostsScreen"), 4, PageKind::SlideIn,
         QStringLiteral("/settings")},
        {QStringLiteral("/settings/sessions"), QStringLiteral("SessionsScreen"), 4, PageKind::SlideIn,
         QStringLiteral("/settings")},
        {QStringLiteral("/post/:id"), QStringLiteral("PostDetail"), kRoot, PageKind::SlideIn, {}},
    };
    return table;
}

const RouteDef *findDef(const QString &pattern) {
    for (const RouteDef &def : routeTable())
        if (def.pattern == pattern)
            return &def;
    return nullptr;
}

// Splits "/a/b?q#f" into the path (one trailing "/" dropped) and the rest.
std::pair<QString, QString> splitLocation(const QString &location) {
    qsizetype cut = location.size();
    for (qsizetype i = 0; i < location.size(); ++i) {
        if (location[i] == u'?' || location[i] == u'#') {
            cut = i;
            break;
        }
    }
    // The size check keeps a bare "/" from becoming empty. "/posts/?q" splits into "/posts" and
    // "?q", while "/posts//" leaves "/posts/", which matches no route.
    QString path = location.left(cut);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return {path, location.mid(cut)};
}

bool isOutsideShell(const Router::RouteMatch &route) { return route.pattern == kSignIn; }

}  // namespace

QVariantMap Router::RouteMatch::toVariant() const {
    return {
        {QStringLiteral("screen"), screen},       {QStringLiteral("pattern"), pattern},
        {QStringLiteral("location"), location},   {QStringLiteral("matchedLocation"), matchedLocation},
        {QStringLiteral("navigator"), navigator}, {QStringLiteral("pageKind"), static_cast<int>(pageKind)},
        {QStringLiteral("params"), params},
    };
}

// A page kept across a navigation has the same key, but its returnBranch may have been reset;
// comparing that too makes the reset count as a stack change.
bool Router::Page::operator==(const Page &other) const {
    return key == other.key && returnBranch == other.returnBranch && route.location == other.route.location &&
           route.screen == other.route.screen && route.params == other.route.params;
}

QVariantMap Router::Page::toVariant() const {
    QVariantMap map = route.toVariant();
    map.insert(QStringLiteral("key"), key);
    return map;
}

// An empty result means stay. Signed out, "/posts" leads to "/signin"; signed in, "/signin" leads
// to "/calendar". Neither target is redirected again under the same status, so the rule settles
// after one step.
QString Router::authRedirect(const QString &matchedLocation, AuthStatus status) {
    const bool onSignIn = matchedLocation == kSignIn;
    if (status == AuthStatus::signedOut)
        return onSignIn ? QString() : kSignIn;
    return onSignIn ? kCalendar : QString();
}

// The first row with the same number of segments and equal fixed segments wins, so a new pattern
// that overlaps an existing one depends on its place in the table.
std::optional<Router::RouteMatch> Router::match(const QString &location) {
    const auto [path, rest] = splitLocation(location);
    if (!path.startsWith(u'/') || path.size() < 2)
        return std::nullopt;
    const QStringList segments = path.mid(1).split(u'/');

    for (const RouteDef &def : routeTable()) {
        const QStringList parts = def.pattern.mid(1).split(u'/');
        if (parts.size() != segments.size())
            continue;
        QVariantMap params;
        bool ok = true;
        for (qsizetype i = 0; i < parts.size() && ok; ++i) {
            if (parts[i].startsWith(u':')) {
                // Decoding comes after the split, so an escaped slash stays inside its segment:
                // "/post/a%2Fb" gives the id "a/b". An empty value rejects the row, as with
                // "/settings/clients//".
                const QString value = QUrl::fromPercentEncoding(segments[i].toUtf8());
                ok = !value.isEmpty();
                params.insert(parts[i].mid(1), value);
            } else {
                ok = parts[i] == segments[i];
            }
        }
        if (!ok)
            continue;
        RouteMatch m;
        m.screen = def.screen;
        m.pattern = def.pattern;
        // `location` keeps the query and fragment; `matchedLocation` is the bare path, which the
        // redirect rule and _chain() work from.
        m.location = path + rest;
        m.matchedLocation = path;
        m.navigator = def.navigator;
        m.pageKind = def.pageKind;
        m.params = params;
        return m;
    }
    return std::nullopt;
}

// The table has no row for "/", so it is mapped here to the calendar instead of failing to match.
QString Router::initialLocationFor(const QString &defaultRoute) {
    return defaultRoute == QStringLiteral("/") ? kCalendar : defaultRoute;
}

// The order must agree with the navigator numbers in the route table, and each root must have a
// row there, since _build() dereferences its match unchecked.
QString Router::branchRootLocation(int index) {
    static const std::array<QString, BranchCount> roots = {kCalendar, QStringLiteral("/posts"),
                                                           QStringLiteral("/inbox"), QStringLiteral("/activity"),
                                                           QStringLiteral("/settings")};
    return index >= 0 && index < BranchCount ? roots[index] : QString();
}

Router::Router(AuthStatus status, const QString &defaultRoute, QObject *parent)
    : Router(status, defaultRoute, &Router::authRedirect, parent) {}

Router::Router(AuthStatus status, const QString &defaultRoute, Redirect redirect, QObject *parent)
    : QObject(parent), _status(status), _redirect(std::move(redirect)) {
    QString initial = initialLocationFor(defaultRoute);
    // Checked beforehand because a failed _navigate() would leave the router with no page at all.
    if (!match(initial)) {
        qCWarning(lcShell).noquote() << "Router: no route for the default route" << initial << "- starting at"
                                     << kCalendar;
        initial = kCalendar;
    }
    _navigate(initial, Mode::Go);
}

QString Router::location() const {
    const QList<Page> *stack = nullptr;
    if (!_rootPages.isEmpty())
        stack = &_rootPages;
    else if (_shellShown)
        stack = &_branches[_currentBranch];
    if (stack) {
        // Searches from the top down, passing over pages made by pushScreen(), which have no
        // location: with such a page above "/posts", the location is still "/posts".
        for (auto it = stack->crbegin(); it != stack->crend(); ++it)
            if (!it->route.location.isEmpty())
                return it->route.location;
        // A page without a path at the bottom of the root stack: the shell's
        // location lies beneath it.
        if (stack == &_rootPages && _shellShown) {
            const QList<Page> &branch = _branches[_currentBranch];
            for (auto it = branch.crbegin(); it != branch.crend(); ++it)
                if (!it->route.location.isEmpty())
                    return it->route.location;
        }
    }
    return {};
}

// Only the top root page counts, so a different screen pushed over the post makes this false, and
// postId() empty, until that screen is popped.
bool Router::postShown() const {
    return _shellShown && !_rootPages.isEmpty() && _rootPages.last().route.screen == QStringLiteral("PostDetail");
}

QString Router::postId() const {
    return postShown() ? _rootPages.last().route.params.value(QStringLiteral("id")).toString() : QString();
}

// A lone root page can be popped while the shell is shown, as a branch lies beneath it, but a
// branch keeps its bottom page and the sign-in page cannot be popped.
bool Router::canPop() const {
    if (!_shellShown)
        return false;
    return !_rootPages.isEmpty() || _branches[_currentBranch].size() > 1;
}

// An index out of range yields a static empty list, so the returned reference stays valid.
const QList<Router::Page> &Router::branchStack(int index) const {
    static const QList<Page> none;
    return index >= 0 && index < BranchCount ? _branches[index] : none;
}

QVariantList Router::rootPagesVariant() const {
    QVariantList list;
    for (const Page &page : _rootPages)
        list.append(page.toVariant());
    return list;
}

QVariantList Router::branchStacksVariant() const {
    QVariantList stacks;
    for (const QList<Page> &branch : _branches) {
        QVariantList list;
        for (const Page &page : branch)
            list.append(page.toVariant());
        // Wrapped in a QVariant so that the branch is added as one nested element; appending the
        // list itself would join its pages to the outer list.
        stacks.append(QVariant(list));
    }
    return stacks;
}

bool Router::go(const QString &location) { return _navigate(location, Mode::Go); }

bool Router::push(const QString &location) { return _navigate(location, Mode::Push); }

// Takes a screen name instead of a path, so there is no table lookup and no redirect, and the
// page's location stays empty.
bool Router::pushScreen(const QString &screen, const QVariantMap &params) {
    if (!_shellShown) {
        _fail(QStringLiteral("No stack to push %1 on").arg(screen));
        return false;
    }
    const Snapshot before = _snapshot();
    RouteMatch route;
    route.screen = screen;
    route.params = params;
    // The page goes on whichever stack is on top; on the branch, it would be hidden beneath the
    // root pages.
    if (!_rootPages.isEmpty()) {
        route.navigator = RootNavigator;
        _rootPages.append(_page(route));
    } else {
        route.navigator = _currentBranch;
        _branches[_currentBranch].append(_page(route));
    }
    _emitChanges(before);
    return true;
}

bool Router::pop() {
    if (!canPop())
        return false;
    const Snapshot before = _snapshot();
    if (!_rootPages.isEmpty()) {
        _rootPages.removeLast();
    } else {
        const Page top = _branches[_currentBranch].takeLast();
        // Undoes a push that crossed branches. From "/posts", pushing "/settings/costs" records
        // branch 1 on the new page; popping it shows branch 1 again and leaves "/settings" at the
        // bottom of branch 4.
        if (top.returnBranch >= 0 && !_branches[top.returnBranch].isEmpty())
            _currentBranch = top.returnBranch;
    }
    _emitChanges(before);
    return true;
}

bool Router::goBranch(int index, bool initialLocation) {
    if (index < 0 || index >= BranchCount) {
        _fail(QStringLiteral("No branch %1").arg(index));
        return false;
    }
    const QList<Page> &branch = _branches[index];
    // A branch that can be resumed is checked at its topmost location, otherwise at its root. The
    // target serves the route and redirect check; without a redirect, the branch is shown with the
    // stack it has.
    const bool fresh = initialLocation || branch.isEmpty() || !_shellShown;
    QString target = fresh ? branchRootLocation(index) : QString();
    if (!fresh) {
        for (auto it = branch.crbegin(); it != branch.crend(); ++it)
            if (!it->route.location.isEmpty()) {
                target = it->route.location;
                break;
            }
    }
    const Resolved resolved = _resolve(target);
    if (!resolved.match)
        return false;
    if (resolved.redirected) {
        const Snapshot before = _snapshot();
        _apply(*resolved.match, Mode::Go);
        _emitChanges(before);
        return true;
    }

    const Snapshot before = _snapshot();
    _showShell();
    _rootPages.clear();
    // Choosing a tab by hand ends every "back to the tab I came from".
    for (QList<Page> &stack : _branches)
        for (Page &page : stack)
            page.returnBranch = -1;
    // Keeps the bottom page and its key instead of making a new one. The empty check matters
    // because resize(1) on an empty list would add a blank page, and _build() would then take the
    // branch for built.
    if (initialLocation && !_branches[index].isEmpty())
        _branches[index].resize(1);
    _build(index);
    _currentBranch = index;
    _emitChanges(before);
    return true;
}

QVariantMap Router::routeFor(const QString &location) const {
    const auto m = match(location);
    return m ? m->toVariant() : QVariantMap();
}

void Router::setAuthStatus(AuthStatus status) {
    if (status == _status)
        return;
    // Stored before refresh(), whose redirect check reads it. The signal goes out before the
    // stacks move, so its listeners still find the old location.
    _status = status;
    emit signedInChanged();
    refresh();
}

void Router::setSignedIn(bool signedIn) { setAuthStatus(signedIn ? AuthStatus::signedIn : AuthStatus::signedOut); }

// Must be taken before the first change. The location and canPop are stored as results because
// they are computed from the stacks and could not be recovered afterwards.
Router::Snapshot Router::_snapshot() const {
    return {location(), _currentBranch, _shellShown, _rootPages, _branches, canPop()};
}

// Compares final states, so intermediate steps go unreported. The location comes last, after the
// signals for the stacks it is derived from.
void Router::_emitChanges(const Snapshot &before) {
    if (before.shellShown != _shellShown)
        emit shellShownChanged();
    if (before.currentBranch != _currentBranch)
        emit currentBranchChanged();
    if (before.rootPages != _rootPages)
        emit rootPagesChanged();
    if (before.branches != _branches)
        emit branchStacksChanged();
    if (before.canPop != canPop())
        emit canPopChanged();
    if (before.location != location())
        emit locationChanged();
}

// Follows redirects until the rule accepts the path, and returns no match when a path is unknown
// or the limit is passed; callers then stop before changing a stack.
Router::Resolved Router::_resolve(const QString &location) {
    Resolved resolved;
    QString target = location;
    for (int redirects = 0;; ++redirects) {
        auto m = match(target);
        if (!m) {
            _fail(QStringLiteral("No route for %1").arg(target));
            return {};
        }
        const QString next = _redirect ? _redirect(m->matchedLocation, _status) : QString();
        // A rule that answers with the path it was given counts as acceptance, which would
        // otherwise run into the limit as a loop.
        if (next.isEmpty() || next == m->matchedLocation) {
            resolved.match = std::move(m);
            return resolved;
        }
        // Reached when RedirectLimit redirects have been followed and the rule asks for another
        // one.
        if (redirects == RedirectLimit) {
            _fail(QStringLiteral("Redirect loop: more than %1 redirects from %2").arg(RedirectLimit).arg(location));
            return {};
        }
        resolved.redirected = true;
        target = next;
    }
}

bool Router::_navigate(const QString &location, Mode mode) {
    const Resolved resolved = _resolve(location);
    if (!resolved.match)
        return false;
    const Snapshot before = _snapshot();
    // A redirected push becomes a Go, since the page asked for is not the one shown: pushing
    // "/signin" while signed in goes to the calendar instead of stacking it on the current page.
    _apply(*resolved.match, resolved.redirected ? Mode::Go : mode);
    _emitChanges(before);
    return true;
}

void Router::_apply(const RouteMatch &route, Mode mode) {
    if (isOutsideShell(route)) {
        // The shell gives way, and its branch stacks go with it.
        _shellShown = false;
        _currentBranch = 0;
        for (QList<Page> &stack : _branches)
            stack.clear();
        _rootPages = {_page(route)};
        return;
    }

    // Comes before the root stack is used, because it drops the sign-in page; a pushed post would
    // otherwise be stacked on top of that page.
    _showShell();
    if (route.navigator == RootNavigator) {
        // The current branch needs a page of its own, so that popping the root page uncovers
        // something. Go then replaces the root pages, while Push adds to them.
        _build(_currentBranch);
        if (mode == Mode::Go)
            _rootPages.clear();
        _rootPages.append(_page(route));
        return;
    }

    const int branch = route.navigator;
    _rootPages.clear();
    if (mode == Mode::Go) {
        // Go rebuilds the stack from the route's ancestors, whatever was pushed there before.
        _branches[branch] = _chain(route, _branches[branch]);
        _currentBranch = branch;
        return;
    }

    // Read before _build(), which would make it true. The comparison below includes the query, so
    // pushing "/inbox?x=1" on a fresh branch still stacks it above "/inbox".
    const bool wasBuilt = !_branches[branch].isEmpty();
    _build(branch);
    // A fresh branch already shows its first page; pushing that path again
    // would only stack a copy of it.
    if (!wasBuilt && route.location == branchRootLocation(branch)) {
        _currentBranch = branch;
        return;
    }
    Page page = _page(route);
    if (branch != _currentBranch)
        page.returnBranch = _currentBranch;
    _branches[branch].append(page);
    _currentBranch = branch;
}

// Leaves the root pages and the current branch alone while the shell is already shown, so callers
// can run it unconditionally.
void Router::_showShell() {
    if (_shellShown)
        return;
    // The caller builds the branch it shows; the others wait until shown.
    _shellShown = true;
    _rootPages.clear();
    _currentBranch = 0;
}

void Router::_build(int index) {
    if (!_branches[index].isEmpty())
        return;
    _branches[index] = {_page(*match(branchRootLocation(index)))};
}

Router::Page Router::_page(const RouteMatch &route) {
    Page page;
    // Each page built takes a new key, so two pages with the same location can still be told
    // apart.
    page.key = _nextKey++;
    page.route = route;
    return page;
}

// Returns the route's ancestors from the table, outermost first, followed by the route itself.
QList<Router::Page> Router::_chain(const RouteMatch &route, const QList<Page> &reuse) {
    QList<RouteMatch> routes = {route};
    const QStringList segments = route.matchedLocation.mid(1).split(u'/');
    for (const RouteDef *def = findDef(route.pattern); def && !def->parent.isEmpty(); def = findDef(def->parent)) {
        // The parent's segment count tells how much of the actual path to keep. For
        // "/settings/clients/7" the parents have 2 and 1 segments, giving "/settings",
        // "/settings/clients" and "/settings/clients/7"; a query stays on the last page alone.
        const qsizetype depth = def->parent.mid(1).split(u'/').size();
        routes.prepend(*match(u'/' + segments.mid(0, depth).join(u'/')));
    }

    QList<Page> pages;
    // Once false it stays false, so a page above the first difference is rebuilt even if it
    // matches. Going from "/settings/clients/7" to "/settings/costs" keeps the "/settings" page
    // and builds one new page.
    bool reusing = true;
    for (qsizetype i = 0; i < routes.size(); ++i) {
        // Keep the pages (and so their views) that the stack already holds
        // beneath the first one that differs.
        reusing = reusing && i < reuse.size() && reuse[i].route.location == routes[i].location &&
                  reuse[i].route.screen == routes[i].screen;
        if (reusing) {
            Page kept = reuse[i];
            // Back from a rebuilt stack leads to the parent page, so an earlier cross-branch
            // return no longer applies.
            kept.returnBranch = -1;
            pages.append(kept);
        } else {
            pages.append(_page(routes[i]));
        }
    }
    return pages;
}

// Puts the current location through the redirect rule again, for use after the status has changed.
void Router::refresh() {
    const QString current = location();
    if (current.isEmpty())
        return;
    const Resolved resolved = _resolve(current);
    // Without a redirect nothing is applied, because a Go to the current location would discard
    // the pages pushed on the way there.
    if (!resolved.match || !resolved.redirected)
        return;
    const Snapshot before = _snapshot();
    _apply(*resolved.match, Mode::Go);
    _emitChanges(before);
}

void Router::_fail(const QString &message) {
    qCWarning(lcShell).noquote() << "Router:" << message;
    emit navigationError(message);
}
