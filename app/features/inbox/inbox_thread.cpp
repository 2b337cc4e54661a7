/*
 * Turns a stored thread object into display values. The InboxThread getters parse the JSON on
 * every call and keep no copy, so a missing required member throws where it is read and not when
 * the list loads. The functions in the inbox namespace hold no state: label names, colours and
 * pill text come from one lookup table, and the text functions count code points over UTF-16
 * strings. All times are converted to local time and written in English.
 */
#include "features/inbox/inbox_thread.h"

#include "data/json_fields.h"
#include "data/models.h"

#include <QLocale>

#include <algorithm>

namespace {

constexpr json_fields::Wording kThread{.prefix = "inbox thread: "};

// Text, or none when the member is absent, null or not text.
std::optional<QString> optionalText(const json &object, const char *key) {
    const auto it = object.find(key);
    // The end test must come first, since the iterator is dereferenced next. The type test keeps
    // get<std::string>() from throwing on null or a number.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

struct LabelLook {
    const char *key;
    const char *name;
    QRgb bright;
    QRgb deep;
};

// Looked up by key, so the order here does not matter; the order of the pills comes from
// filterKeys().
const LabelLook kLooks[] = {
    {"complaint", "Complaint", 0xFF3B30, 0xC4261B}, {"lead", "Lead", 0x0A84FF, 0x0A5FC2},
    {"question", "Question", 0x8E8E93, 0x5E584E},   {"praise", "Praise", 0x2FB457, 0x1E7B3B},
    {"spam", "Spam", 0xB4B2AC, 0x6E6A62},
};
const LabelLook kNoLabel = {"none", "No label", 0xB4B2AC, 0x6E6A62};

// Returns a reference to the table entry and not a copy, because labelPillText() compares its
// address with that of kNoLabel. "none" and any unknown label both end at kNoLabel.
const LabelLook &lookOf(const QString &label) {
    for (const LabelLook &look : kLooks)
        if (label == QLatin1String(look.key))
            return look;
    return kNoLabel;
}

}  // namespace

QString InboxThread::id() const { return json_fields::requiredText(json, "id", kThread); }
QString InboxThread::clientId() const { return json_fields::requiredText(json, "client_id", kThread); }
QString InboxThread::platform() const { return json_fields::requiredText(json, "platform", kThread); }
QString InboxThread::status() const { return json_fields::requiredText(json, "status", kThread); }
QString InboxThread::label() const { return json_fields::requiredText(json, "label", kThread); }
QString InboxThread::accountHandle() const { return json_fields::requiredText(json, "account_handle", kThread); }
QString InboxThread::kind() const { return json_fields::requiredText(json, "kind", kThread); }

bool InboxThread::hidden() const {
    const auto it = json.find("hidden");
    // The type is tested before get<bool>(), which throws on a string or number.
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

std::optional<QString> InboxThread::contextUrl() const { return optionalText(json, "context_url"); }
QString InboxThread::context() const { return optionalText(json, "context").value_or(QString()); }

QString InboxThread::author() const {
    const QString handle = optionalText(json, "author_handle").value_or(QString());
    return handle.isEmpty() ? QStringLiteral("someone") : handle;
}

QString InboxThread::text() const { return optionalText(json, "last_inbound_text").value_or(QString()); }

Instant InboxThread::at() const {
    return models::parseInstant(json_fields::requiredText(json, "last_message_at", kThread));
}

namespace inbox {

QStringList filterKeys() {
    return {QStringLiteral("all"),      QStringLiteral("complaint"), QStringLiteral("lead"),
            QStringLiteral("question"), QStringLiteral("praise"),    QStringLiteral("spam")};
}

QStringList threadLabels() {
    return {QStringLiteral("complaint"), QStringLiteral("lead"), QStringLiteral("question"), QStringLiteral("praise"),
            QStringLiteral("spam")};
}

// Differs from threadLabels() in its last entry: "none" takes the place of "spam", so "all"
// includes unlabelled threads although they have no pill.
QStringList allLabels() {
    return {QStringLiteral("complaint"), QStringLiteral("lead"), QStringLiteral("question"), QStringLiteral("praise"),
            QStringLiteral("none")};
}

QString labelName(const QString &label) { return QString::fromLatin1(lookOf(label).name); }

// For "lead", the light theme gives 0x0A84FF at 14% opacity with ink 0x0A5FC2; the dark theme
// gives the same tint at 22% with 0x0A84FF itself as ink. The table values carry no alpha byte,
// and fromRgb() makes them opaque.
std::pair<QColor, QColor> labelColors(const QString &label, bool dark) {
    const LabelLook &look = lookOf(label);
    QColor tint = QColor::fromRgb(look.bright);
    tint.setAlphaF(dark ? 0.22f : 0.14f);
    return {tint, QColor::fromRgb(dark ? look.bright : look.deep)};
}

QString labelPillText(const QString &label) {
    if (label == QLatin1String("spam"))
        return QStringLiteral("Spam, hidden");
    if (&lookOf(label) == &kNoLabel)
        return QString();
    return labelName(label);
}

QString when(Instant at, const QDateTime &now) {
    const QDateTime local = at.toDateTime().toLocalTime();
    const QDateTime nowLocal = now.toLocalTime();
    const qint64 ago = local.msecsTo(nowLocal);
    // A time ahead of the clock gives a negative difference and so also reads "now".
    if (ago < 60 * 1000)
        return QStringLiteral("now");
    const QLocale english(QLocale::English);
    // Compares calendar days, not 24 hours: a message from 23:50 read at 00:10 is 20 minutes old
    // but shows its weekday.
    if (local.date() == nowLocal.date())
        return english.toString(local, QStringLiteral("HH:mm"));
    if (ago >= qint64(7) * 24 * 3600 * 1000)
        return english.toString(local, QStringLiteral("d MMM"));
    return english.toString(local, QStringLiteral("ddd"));
}

QString messageTime(Instant at) {
    return QLocale(QLocale::English).toString(at.toDateTime().toLocalTime(), QStringLiteral("d MMM, HH:mm"));
}

// A surrogate pair counts as one; an unpaired surrogate also counts as one.
int characterCount(const QString &text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

QString limitText(const QString &text, int max) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        // Tested before a character is consumed, so i is always at a character boundary here. With
        // max 2, "a", an emoji and "b" are cut at unit 3, which keeps the emoji whole.
        if (count == max)
            return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return text;
}

// With "abcdef", caret 4 and max 4, the excess is 2 and the result is 2, which takes back "cd". An
// emoji removed for an excess of 1 gives 2 units. If fewer characters than the excess stand before
// the caret, the walk stops at the start and returns only those units.
int overflowBefore(const QString &text, int caret, int max) {
    int excess = characterCount(text) - max;
    qsizetype at = std::clamp<qsizetype>(caret, 0, text.size());
    const qsizetype end = at;
    while (excess > 0 && at > 0) {
        --at;
        if (text[at].isLowSurrogate() && at > 0 && text[at - 1].isHighSurrogate())
            --at;
        --excess;
    }
    return int(end - at);
}

}  // namespace inbox
