/*
 * Opens Settings sheets and turns the loosely typed answer of a view into an optional C++ value.
 * The public functions hand a property map to openSheet(), which loads the view and waits for the
 * page's result, and then check the returned QVariant. An answer that does not fit ends as none,
 * just like a dismissal, so callers have one case to handle. Nothing is kept between calls.
 */
#include "features/settings/settings_sheets.h"

#include "core/widgets/pages.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

namespace settings_sheets {

namespace {

QCoro::Task<QVariant> openSheet(QQuickItem *context, QString view, double width, QVariantMap properties) {
    QQmlComponent *builder = Pages::instance()->loadView(context, QString::fromLatin1("Settings"), view,
                                                         QString::fromLatin1("Settings view"));
    // Without a builder the result is an invalid QVariant, which the checks in the three callers
    // turn into none.
    if (!builder)
        co_return QVariant();
    const QVariant value = co_await Pages::instance()->openView(context, builder, width, false, properties);
    co_return value;
}

}  // namespace

QCoro::Task<std::optional<int>> choose(QQuickItem *context, QString title, QStringList labels, QList<int> values) {
    QVariantList actions;
    // The shorter list decides how many actions there are: three labels with two values give two
    // actions.
    for (qsizetype i = 0; i < labels.size() && i < values.size(); ++i) {
        QVariantMap action;
        action.insert(QString::fromLatin1("label"), labels[i]);
        action.insert(QString::fromLatin1("value"), values[i]);
        actions.append(action);
    }
    QVariantMap properties;
    properties.insert(QString::fromLatin1("title"), title);
    properties.insert(QString::fromLatin1("actions"), actions);
    const QString view = QString::fromLatin1("SettingsChoiceSheet");
    const QVariant value = co_await openSheet(context, view, choiceSheetWidth, properties);
    bool ok = false;
    const int chosen = value.toInt(&ok);
    // toInt() gives 0 when it cannot convert, and 0 may be a real choice, so ok is checked as
    // well. The last test lets through only a number the caller offered.
    if (!value.isValid() || value.isNull() || !ok || !values.contains(chosen))
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> ask(QQuickItem *context, QString title, QString placeholder, QString initial,
                                        QString type) {
    QVariantMap properties;
    properties.insert(QString::fromLatin1("title"), title);
    properties.insert(QString::fromLatin1("placeholder"), placeholder);
    properties.insert(QString::fromLatin1("initial"), initial);
    properties.insert(QString::fromLatin1("type"), type);
    const QString view = QString::fromLatin1("TeamAskSheet");
    const QVariant value = co_await openSheet(context, view, askSheetWidth, properties);
    // The type is checked first because toString() would also turn a number or a bool into text.
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<std::pair<QString, QString>>> askPasswords(QQuickItem *context) {
    const QString view = QString::fromLatin1("ChangePasswordSheet");
    const QVariant value = co_await openSheet(context, view, askSheetWidth, QVariantMap());
    if (value.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = value.toMap();
    co_return std::make_pair(map.value(QString::fromLatin1("current")).toString(),
                             map.value(QString::fromLatin1("next")).toString());
}

}  // namespace settings_sheets
