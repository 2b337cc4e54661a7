/*
 * Lets a person pick media already uploaded for a client: a sheet opens over the caller's view, a
 * list model fills it from the server, and the caller awaits the picked items. showMediaLibrary
 * makes the model, starts its load and then waits for the sheet to close. Picks are kept as ids in
 * the order they were made, and the rows' numbers, labels and the final result are derived from
 * that list. The model has no parent and belongs to the coroutine that made it, so the load holds
 * it by QPointer. QML uses a wrapper that turns the items into maps.
 */
#include "features/composer/media_library.h"

#include "base/async.h"
#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/pages.h"
#include "core/widgets/qml_singleton.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "state/providers.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

MediaLibraryState::MediaLibraryState(ApiClient *api, QString clientId, QObject *parent)
    : QAbstractListModel(parent), _api(api), _clientId(std::move(clientId)) {}

QString MediaLibraryState::subtitle() const {
    return _selectedIds.isEmpty() ? QString() : QString::number(_selectedIds.size()) + QStringLiteral(" selected");
}

// _load is static and gets copies, because its frame can outlive this object; inside it the state
// is reached through the QPointer alone.
void MediaLibraryState::load() { async::spawn(_load(QPointer<MediaLibraryState>(this), _api, _clientId)); }

void MediaLibraryState::retry() {
    // With the error gone and no items loaded yet, loading() is true again, so the signal goes out
    // before the new request does.
    if (!_error.isEmpty()) {
        _error.clear();
        emit stateChanged();
    }
    load();
}

QCoro::Task<> MediaLibraryState::_load(QPointer<MediaLibraryState> self, ApiClient *api, QString clientId) {
    if (!api)
        co_return;
    // The id is the server's opaque text: encoded, it stays one path segment.
    const QString path = QStringLiteral("/api/clients/") + QString::fromLatin1(QUrl::toPercentEncoding(clientId)) +
                         QStringLiteral("/media");
    json query = json::object();
    // One request for at most 300 items; no further page is asked for.
    query["limit"] = limit;
    QString failure;
    bool failed = false;
    json answer;
    // The failure leaves the handler in locals, so the single check of self below comes before
    // either outcome touches the state.
    try {
        answer = co_await api->get(path, query);
    } catch (const ApiException &e) {
        failed = true;
        failure = e.message();
    }
    if (!self)
        co_return;
    if (failed) {
        // Items from an earlier load stay beside the error, so loaded() can be true while error()
        // is not empty.
        self->_error = failure;
        emit self->stateChanged();
        co_return;
    }
    QList<MediaItem> items;
    // Iterating a JSON object would quietly walk its values, so the shape is checked first. The
    // answer is parsed into a local list in full, and a record that throws leaves the current rows
    // as they were.
    if (!answer.is_array())
        throw models::ModelError(models::ModelError::Kind::Type, "The media library must be a list.");
    for (const json &j : answer)
        items.append(MediaItem::fromJson(j));
    self->_setItems(std::move(items));
}

void MediaLibraryState::_setItems(QList<MediaItem> items) {
    // The selection changes inside the reset together with the rows, because the number, selected
    // and label roles are computed from it and views read them again afterwards.
    beginResetModel();
    _items = std::move(items);
    _error.clear();
    // A selection only names items that are there.
    QStringList kept;
    // Filtering in the old order closes the gaps: with 7 and 3 picked and 7 missing from the
    // answer, 3 goes from number 2 to number 1.
    for (const QString &id : std::as_const(_selectedIds))
        if (std::any_of(_items->begin(), _items->end(), [&](const MediaItem &m) { return m.id == id; }))
            kept.append(id);
    const bool selectionMoved = kept != _selectedIds;
    _selectedIds = kept;
    endResetModel();
    emit stateChanged();
    if (selectionMoved)
        emit selectionChanged();
}

void MediaLibraryState::toggle(const QString &id) {
    if (!_items)
        return;
    // An unknown id is ignored, which keeps the rule that a selected id names a loaded item.
    const auto it = std::find_if(_items->begin(), _items->end(), [&](const MediaItem &m) { return m.id == id; });
    if (it == _items->end())
        return;
    const qsizetype at = _selectedIds.indexOf(id);
    // Collects the ids whose number changes. With a, b and c picked, a tap on a touches all three:
    // a drops to 0, b becomes 1 and c becomes 2. A tap on c touches c alone.
    QStringList touched;
    if (at >= 0) {
        // The items picked after it move up by one.
        touched = _selectedIds.mid(at);
        _selectedIds.removeAt(at);
    } else {
        _selectedIds.append(id);
        touched.append(id);
    }
    // Pick order says nothing about row order, so the touched ids are looked up across the rows.
    for (int row = 0; row < _items->size(); ++row) {
        if (touched.contains((*_items)[row].id)) {
            const QModelIndex i = index(row);
            emit dataChanged(i, i, {NumberRole, SelectedRole, LabelRole});
        }
    }
    emit selectionChanged();
}

QList<MediaItem> MediaLibraryState::chosen() const {
    QList<MediaItem> out;
    if (!_items)
        return out;
    // The outer loop over the ids sets the order of the result: row 5 picked before row 2 comes
    // out first. The items are copies and stay valid after the model is deleted.
    for (const QString &id : _selectedIds)
        for (const MediaItem &m : *_items)
            if (m.id == id) {
                out.append(m);
                break;
            }
    return out;
}

int MediaLibraryState::rowCount(const QModelIndex &parent) const {
    // A valid parent is a row of this flat list, and a row has no children.
    return parent.isValid() || !_items ? 0 : int(_items->size());
}

QVariant MediaLibraryState::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !_items || index.row() >= _items->size())
        return {};
    const MediaItem &m = (*_items)[index.row()];
    // Counts from 1, so 0 can stand for "not selected" in the roles below; the second pick of
    // beach.jpg is labelled "beach.jpg, selected 2".
    const int number = numberOf(m.id);
    switch (role) {
    case IdRole:
        return m.id;
    case Qt::DisplayRole:
    case FilenameRole:
        return m.filename;
    case KindRole:
        return m.kind;
    case BriefRole:
        return MediaLibrary::briefMap(m.brief());
    case NumberRole:
        return number;
    case SelectedRole:
        return number > 0;
    case LabelRole:
        return number > 0 ? m.filename + QStringLiteral(", selected ") + QString::number(number) : m.filename;
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaLibraryState::roleNames() const {
    return {{IdRole, "mediaId"},    {FilenameRole, "filename"}, {KindRole, "kind"},  {BriefRole, "brief"},
            {NumberRole, "number"}, {SelectedRole, "selected"}, {LabelRole, "label"}};
}

MediaLibrary *MediaLibrary::instance() {
    static auto *self = new MediaLibrary();
    return self;
}

MediaLibrary *MediaLibrary::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

QVariantMap MediaLibrary::briefMap(const MediaBrief &brief) {
    QVariantMap m;
    m.insert(QStringLiteral("kind"), brief.kind);
    m.insert(QStringLiteral("storage_key"), brief.storageKey);
    // A missing value is still inserted, as an invalid QVariant, so the key exists and reads as
    // undefined in QML.
    m.insert(QStringLiteral("thumb_key"), brief.thumbKey ? QVariant(*brief.thumbKey) : QVariant());
    m.insert(QStringLiteral("width"), brief.width ? QVariant(*brief.width) : QVariant());
    m.insert(QStringLiteral("height"), brief.height ? QVariant(*brief.height) : QVariant());
    return m;
}

QVariantMap MediaLibrary::itemMap(const MediaItem &item) {
    QVariantMap m = briefMap(item.brief());
    m.insert(QStringLiteral("id"), item.id);
    m.insert(QStringLiteral("client_id"), item.clientId);
    m.insert(QStringLiteral("filename"), item.filename);
    return m;
}

QCoro::Task<std::optional<QList<MediaItem>>> MediaLibrary::showMediaLibrary(QQuickItem *context, QString clientId,
                                                                            ApiClient *api) {
    // A null item, or one without a QML engine, ends with the same empty result as a sheet closed
    // without adding.
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return std::nullopt;
    if (!api && AppState::instance())
        api = AppState::instance()->apiProvider();
    // The view is loaded before the model is made, so a failure here leaves nothing to delete.
    QQmlComponent *builder =
        Pages::instance()->loadView(context, QString::fromLatin1("Composer"), QString::fromLatin1("MediaLibrarySheet"),
                                    QString::fromLatin1("Media library"));
    if (!builder)
        co_return std::nullopt;
    QPointer<MediaLibraryState> state = new MediaLibraryState(api, clientId);
    _current = state;
    state->load();
    QVariantMap properties;
    properties.insert(QStringLiteral("library"), QVariant::fromValue(static_cast<QObject *>(state.data())));
    properties.insert(QStringLiteral("baseUrl"), api ? api->baseUrl() : QString());
    const QVariant added = co_await Pages::instance()->openView(context, builder, sheetWidth, true, properties);
    std::optional<QList<MediaItem>> chosen;
    // Only a bool that is true counts as "Add". Adding with nothing picked also gives nullopt, so
    // a returned list has at least one item.
    if (state && added.typeId() == QMetaType::Bool && added.toBool() && state->selectedCount() > 0)
        chosen = state->chosen();
    // Deleted later: a load still under way finds it gone and drops its answer.
    if (state)
        state->deleteLater();
    co_return chosen;
}

QCoro::QmlTask MediaLibrary::showMediaLibraryQml(QQuickItem *context, const QString &clientId) {
    // _showValue takes the id by value: a reference kept in a coroutine could dangle once the
    // caller's string is gone.
    return _showValue(context, clientId);
}

QCoro::Task<QVariant> MediaLibrary::_showValue(QQuickItem *context, QString clientId) {
    const std::optional<QList<MediaItem>> chosen = co_await showMediaLibrary(context, clientId);
    // An invalid QVariant reaches QML as undefined, which sets a closed sheet apart from a list.
    if (!chosen)
        co_return QVariant();
    QVariantList out;
    for (const MediaItem &m : *chosen)
        out.append(itemMap(m));
    co_return QVariant(out);
}
