/*
 * Answers two questions about a screen name from one static table: which view to load and which
 * properties to give it. urlFor() and propertiesFor() look the name up separately but use the same
 * test, a known name with an area, so an empty address always goes with placeholder properties.
 * The table is never changed after it is built, and the one ScreenMap holds no state of its own.
 */
#include "features/shell/screen_map.h"

#include "base/view_urls.h"

#include <QJSEngine>

#include <functional>
#include <map>

namespace {

// The table's key is the route's screen name, which may differ from the view: ClientsScreen builds
// ClientsListPage. An empty properties function means the view takes nothing from the route.
struct Screen {
    QString title;  // shown by the placeholder until the screen lands
    QString area;   // "" while the screen shows a placeholder
    QString view;
    // The view's properties from the route's parameters.
    std::function<QVariantMap(const QVariantMap &)> properties;
};

// Built on the first call and then shared, so references and iterators into it stay valid.
const std::map<QString, Screen> &screens() {
    static const std::map<QString, Screen> table = {
        {QStringLiteral("AuthScreen"),
         {QStringLiteral("Sign in"), QStringLiteral("Auth"), QStringLiteral("AuthScreen"), {}}},
        {QStringLiteral("CalendarScreen"),
         {QStringLiteral("Calendar"), QStringLiteral("Calendar"), QStringLiteral("CalendarScreen"), {}}},
        {QStringLiteral("PostsScreen"),
         {QStringLiteral("Posts"), QStringLiteral("Posts"), QStringLiteral("PostsScreen"), {}}},
        {QStringLiteral("InboxScreen"),
         {QStringLiteral("Inbox"), QStringLiteral("Inbox"), QStringLiteral("InboxScreen"), {}}},
        {QStringLiteral("ActivityScreen"),
         {QStringLiteral("Activity"), QStringLiteral("Activity"), QStringLiteral("ActivityScreen"), {}}},
        {QStringLiteral("PresenceScreen"),
         {QStringLiteral("Presence"), QStringLiteral("Activity"), QStringLiteral("PresenceScreen"), {}}},
        {QStringLiteral("SettingsScreen"),
         {QStringLiteral("Settings"), QStringLiteral("Settings"), QStringLiteral("SettingsScreen"), {}}},
        {QStringLiteral("ClientsScreen"),
         {QStringLiteral("Clients"), QStringLiteral("Clients"), QStringLiteral("ClientsListPage"), {}}},
        {QStringLiteral("ClientDetailScreen"),
         {QStringLiteral("Client"), QStringLiteral("Clients"), QStringLiteral("ClientDetailPage"),
          [](const QVariantMap &p) {
              // The route calls it id, the view clientId. Without an id the key is still set, with
              // an invalid value.
              return QVariantMap{{QStringLiteral("clientId"), p.value(QStringLiteral("id"))}};
          }}},
        {QStringLiteral("CostsScreen"),
         {QStringLiteral("Costs"), QStringLiteral("Settings"), QStringLiteral("CostsScreen"), {}}},
        {QStringLiteral("SessionsScreen"),
         {QStringLiteral("Sessions"), QStringLiteral("Settings"), QStringLiteral("SessionsScreen"), {}}},
        {QStringLiteral("PostDetail"),
         {QStringLiteral("Post"), QStringLiteral("Posts"), QStringLiteral("PostDetail"),
          [](const QVariantMap &p) {
              return QVariantMap{{QStringLiteral("postId"), p.value(QStringLiteral("id"))}};
          }}},
    };
    return table;
}

}  // namespace

ScreenMap *ScreenMap::instance() {
    // Made on first use and never deleted.
    static auto *self = new ScreenMap();
    return self;
}

ScreenMap *ScreenMap::create(QQmlEngine *, QJSEngine *) {
    auto *self = instance();
    // C++ keeps the object, so an engine that goes away must not delete it.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

QUrl ScreenMap::urlFor(const QString &screen) const {
    const auto it = screens().find(screen);
    // An unknown name is treated like a screen without an area, not as an error.
    if (it == screens().end() || it->second.area.isEmpty())
        return {};
    return views::url(it->second.area, it->second.view);
}

// PostDetail with id 7 and embedded set to true in extra gives postId 7 and embedded true. An
// unknown name Foo with id 7 gives the title Foo and the detail 7.
QVariantMap ScreenMap::propertiesFor(const QString &screen, const QVariantMap &params, const QVariantMap &extra) const {
    const auto it = screens().find(screen);
    QVariantMap props;
    if (it != screens().end() && !it->second.area.isEmpty()) {
        if (it->second.properties)
            props = it->second.properties(params);
    } else {
        props.insert(QStringLiteral("title"), it != screens().end() ? it->second.title : screen);
        props.insert(QStringLiteral("detail"), params.value(QStringLiteral("id"), QString()));
    }
    // Merged last, so the caller's value wins over one of the same name from the route.
    for (auto i = extra.begin(); i != extra.end(); ++i)
        props.insert(i.key(), i.value());
    return props;
}
