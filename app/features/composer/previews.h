#pragma once

#include "data/models.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The rules behind the Instagram and X mock-ups, kept out of the views so
// they can be tested without one.
namespace previews {

inline constexpr double minAspect = 0.8;
inline constexpr double maxAspect = 1.91;
// X shows a single item inside a tighter range than the shape itself.
inline constexpr double xMinAspect = 0.75;
inline constexpr double xMaxAspect = 1.78;

// The display shape (width over height) of a media item: the crop's own
// ratio for the three crops, else the item's size held between 0.8 and 1.91.
double aspectFor(const std::optional<QString> &crop, const MediaBrief *brief);

// One piece of a caption: a mention, hashtag or web address, or the plain text
// between them.
struct LinkRun {
    QString text;
    bool link = false;
    bool operator==(const LinkRun &) const = default;
};

// The caption cut into runs, left to right; nothing of it is dropped.
QList<LinkRun> linkRuns(const QString &text);

// The runs as Qt styled text: every run escaped, only the links wrapped in
// the colour. Captions are plain text, so nothing the user typed becomes markup.
QString richText(const QString &text, const QColor &linkColor);

// The handle in weight 600, a space, then the caption, as escaped styled text.
QString captionWithHandle(const QString &handle, const QString &caption);

// An X entry's header: the display name (the handle when it is empty) in
// bold, then "  @handle · now" in the muted colour, as escaped styled text.
QString xHeader(const QString &displayName, const QString &handle, const QColor &muted);

}  // namespace previews

// The helpers above for the preview views. Briefs are maps with the record's
// JSON keys or field names; a crop is text, or null/undefined for none.
class Previews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Previews *instance();
    static Previews *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static double aspectFor(const QVariant &crop, const QVariantMap &brief);
    // The single-item shape on X: aspectFor held between 0.75 and 1.78.
    Q_INVOKABLE static double xSingleAspect(const QVariant &crop, const QVariantMap &brief);
    Q_INVOKABLE static QString richText(const QString &text, const QColor &linkColor);
    Q_INVOKABLE static QString captionWithHandle(const QString &handle, const QString &caption);
    Q_INVOKABLE static QString xHeader(const QString &displayName, const QString &handle, const QColor &muted);
    // Runs as {text, link} maps.
    Q_INVOKABLE static QVariantList linkRuns(const QString &text);

private:
    Previews() = default;
};
