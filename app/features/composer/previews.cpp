/*
 * Works out what the Instagram and X mock-ups display: the shape of a media item, and captions and
 * headers as Qt styled text. A caption is cut at its links by linkRuns, then richText escapes the
 * pieces and colours the links; the handle and header builders share the same escaping. The free
 * functions take plain C++ types, and the QML singleton at the end converts loosely typed values
 * before calling them.
 */
#include "features/composer/previews.h"

#include "core/widgets/qml_singleton.h"

#include <QRegularExpression>

#include <algorithm>

namespace previews {

// A known crop is returned as it is, outside the clamp: 9:16 gives 0.5625, while an uncropped item
// of 1080 by 1920, the same shape, is raised to 0.8. Other crop texts fall through to the size.
double aspectFor(const std::optional<QString> &crop, const MediaBrief *brief) {
    if (crop == QLatin1String("1:1"))
        return 1.0;
    if (crop == QLatin1String("4:5"))
        return 0.8;
    if (crop == QLatin1String("9:16"))
        return 0.5625;
    double ratio = 1.0;
    // A missing side or a height below 1 leaves the shape square, which also rules out a division
    // by zero.
    if (brief && brief->width && brief->height && *brief->height >= 1)
        ratio = double(*brief->width) / double(*brief->height);
    return std::clamp(ratio, minAspect, maxAspect);
}

namespace {

// `\w` is ASCII word characters only; `\S` is anything but Unicode white space.
const QRegularExpression &linkPattern() {
    // Tags and mentions end at the first character that is not ASCII: "#café" links "#caf" and
    // leaves "é" plain. An address runs to the next white space, closing punctuation included.
    static const QRegularExpression re(QStringLiteral("(https?://\\S+|[@#][A-Za-z0-9_]+)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Escaped for styled text. Line breaks become <br> and runs of spaces stay
// as typed, since styled text would otherwise fold them.
QString escaped(const QString &text) {
    QString out;
    out.reserve(text.size());
    QChar before;
    for (const QChar ch : text) {
        // Compares with the typed character before, not with what was written: of three spaces the
        // first stays plain, where a line may still wrap, and the other two become non-breaking.
        if (ch == u' ' && before == u' ')
            out += QStringLiteral("&nbsp;");
        else if (ch == u'\n')
            out += QStringLiteral("<br>");
        else if (ch == u'<')
            out += QStringLiteral("&lt;");
        else if (ch == u'>')
            out += QStringLiteral("&gt;");
        else if (ch == u'&')
            out += QStringLiteral("&amp;");
        else if (ch == u'"')
            out += QStringLiteral("&quot;");
        else
            out += ch;
        before = ch;
    }
    return out;
}

}  // namespace

QList<LinkRun> linkRuns(const QString &text) {
    QList<LinkRun> runs;
    qsizetype at = 0;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Skips empty gaps: "hi @bob!" gives "hi ", "@bob" and "!", while "#a#b" gives two links
        // with nothing between them.
        if (match.capturedStart() > at)
            runs.append(LinkRun{text.mid(at, match.capturedStart() - at), false});
        runs.append(LinkRun{match.captured(), true});
        at = match.capturedEnd();
    }
    if (at < text.size())
        runs.append(LinkRun{text.mid(at), false});
    return runs;
}

QString richText(const QString &text, const QColor &linkColor) {
    const QString colour = linkColor.name(QColor::HexRgb);
    QString out;
    // Escaping run by run loses no spaces: a link contains none, so a pair of spaces cannot span
    // two runs.
    for (const LinkRun &run : linkRuns(text)) {
        if (run.link)
            out += QStringLiteral("<font color=\"%1\">%2</font>").arg(colour, escaped(run.text));
        else
            out += escaped(run.text);
    }
    return out;
}

QString captionWithHandle(const QString &handle, const QString &caption) {
    // One arg call fills both places in a single pass; with chained calls a "%2" inside the handle
    // would be filled with the caption.
    return QStringLiteral("<b>%1</b> %2").arg(escaped(handle), escaped(caption));
}

QString xHeader(const QString &displayName, const QString &handle, const QColor &muted) {
    const QString name = displayName.isEmpty() ? handle : displayName;
    return QStringLiteral("<b>%1</b><font color=\"%2\">&nbsp; @%3 · now</font>")
        .arg(escaped(name), muted.name(QColor::HexRgb), escaped(handle));
}

}  // namespace previews

namespace {

std::optional<int> sizeField(const QVariantMap &brief, const char *key) {
    const QVariant v = brief.value(QLatin1String(key));
    bool ok = false;
    const int n = v.toInt(&ok);
    // A missing key, a null and text that is not a number all end as no size, and one such side is
    // enough to make the shape square.
    if (!v.isValid() || v.isNull() || !ok)
        return std::nullopt;
    return n;
}

std::optional<QString> cropOf(const QVariant &crop) {
    if (!crop.isValid() || crop.isNull() || crop.typeId() != QMetaType::QString)
        return std::nullopt;
    return crop.toString();
}

}  // namespace

Previews *Previews::instance() {
    static auto *self = new Previews();
    return self;
}

Previews *Previews::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

double Previews::aspectFor(const QVariant &crop, const QVariantMap &brief) {
    MediaBrief b;
    b.width = sizeField(brief, "width");
    b.height = sizeField(brief, "height");
    return previews::aspectFor(cropOf(crop), brief.isEmpty() ? nullptr : &b);
}

double Previews::xSingleAspect(const QVariant &crop, const QVariantMap &brief) {
    // The lower bound matters for the 9:16 crop, raised from 0.5625 to 0.75, since shapes taken
    // from a size are already at least 0.8. A wide item at 1.91 comes down to 1.78.
    return std::clamp(aspectFor(crop, brief), previews::xMinAspect, previews::xMaxAspect);
}

QString Previews::richText(const QString &text, const QColor &linkColor) { return previews::richText(text, linkColor); }

QString Previews::captionWithHandle(const QString &handle, const QString &caption) {
    return previews::captionWithHandle(handle, caption);
}

QString Previews::xHeader(const QString &displayName, const QString &handle, const QColor &muted) {
    return previews::xHeader(displayName, handle, muted);
}

QVariantList Previews::linkRuns(const QString &text) {
    QVariantList out;
    for (const auto &run : previews::linkRuns(text))
        out.append(QVariantMap{{QStringLiteral("text"), run.text}, {QStringLiteral("link"), run.link}});
    return out;
}
