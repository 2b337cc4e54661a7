/*
 * Asks the API client for the health answer, reads two fields from it and keeps the result in one
 * entry per AppState. The entry lives among the state's child objects and is found again by its
 * object name, so the first call makes it and later calls return the same one.
 */
#include "state/server_info.h"

#include "data/api/api_client.h"
#include "state/providers.h"

#include <QJSEngine>
#include <QVariantMap>

namespace {

const QString entryName = QStringLiteral("serverInfoProvider");

QCoro::Task<ServerInfo> fetchServerInfo(AppState *state) {
    const json answer = co_await state->apiProvider()->get(QStringLiteral("/api/health"));
    co_return ServerInfo::fromJson(answer);
}

QVariant toVariant(const ServerInfo &info) {
    QVariantMap map;
    map.insert(QStringLiteral("dryRun"), info.dryRun);
    map.insert(QStringLiteral("version"), info.version);
    return map;
}

}  // namespace

ServerInfo ServerInfo::fromJson(const json &j) {
    ServerInfo info;
    if (!j.is_object())
        return info;
    // A missing field or one of another type keeps its default: a dry_run of 1 is a number, not a
    // boolean, and reads as off.
    const auto dry = j.find("dry_run");
    info.dryRun = dry != j.end() && dry->is_boolean() && dry->get<bool>();
    const auto version = j.find("version");
    if (version != j.end() && version->is_string())
        info.version = QString::fromStdString(version->get<std::string>());
    return info;
}

ServerInfoEntry *serverInfoProvider(AppState *state) {
    if (!state)
        return nullptr;
    for (QObject *child : state->children())
        if (child->objectName() == entryName)
            if (auto *entry = dynamic_cast<ServerInfoEntry *>(child))
                return entry;
    auto *entry = new ServerInfoEntry([state] { return fetchServerInfo(state); }, toVariant, state);
    entry->setObjectName(entryName);
    // Keeps QML's garbage collector from deleting an entry that C++ goes on handing out.
    QJSEngine::setObjectOwnership(entry, QJSEngine::CppOwnership);
    return entry;
}
