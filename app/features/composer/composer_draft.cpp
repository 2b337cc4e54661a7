/*
 * Turns a composer draft into JSON and back. toJson writes every key, with null for an optional
 * that is unset, and fromJson reads each key through member(), so a missing key leaves the field
 * at its default. The helpers throw Damaged on a value of the wrong kind; fromJson turns that, a
 * ModelError or a JSON library exception into nullopt, so a caller gets a whole draft or none.
 * whenName gives the stored form of the time choice and whenFromName reads it back.
 */
#include "features/composer/composer_draft.h"

namespace composer {

namespace {

std::string utf8(const QString &text) { return text.toStdString(); }
QString qtext(const json &j) { return QString::fromStdString(j.get<std::string>()); }

// A draft key's value, or nullptr when the key is missing.
const json *member(const json &j, const char *key) {
    // The returned pointer points into j, so it is valid only while j lives unchanged.
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Thrown and caught inside this file only: fromJson is the one place that starts these reads, and
// it catches it.
struct Damaged {};

// Null counts as the wrong kind too, so callers that allow null must test for it first.
QString textOrDamaged(const json &j) {
    if (!j.is_string())
        throw Damaged{};
    return qtext(j);
}

// Thread parts and accounts written by hand or by an older version may hold
// numbers; they read as their text.
QString asText(const json &j) { return j.is_string() ? qtext(j) : QString::fromStdString(j.dump()); }

// A missing or null map gives an empty list, but an array, a string or a single non-text value
// damages the whole draft. {"a1":"Hi"} gives the one pair (a1, Hi).
QList<std::pair<QString, QString>> textMap(const json *j) {
    QList<std::pair<QString, QString>> out;
    if (!j || j->is_null())
        return out;
    if (!j->is_object())
        throw Damaged{};
    for (auto it = j->begin(); it != j->end(); ++it)
        out.append({QString::fromStdString(it.key()), textOrDamaged(it.value())});
    return out;
}

json textObject(const QList<std::pair<QString, QString>> &pairs) {
    // Starting from an object makes an empty list come out as {} and not null. If two pairs share
    // a key, the later one wins.
    json out = json::object();
    for (const auto &[key, value] : pairs)
        out[utf8(key)] = utf8(value);
    return out;
}

}  // namespace

QString whenName(ComposerWhen when) {
    switch (when) {
    case ComposerWhen::queue:
        return QStringLiteral("queue");
    case ComposerWhen::pick:
        return QStringLiteral("pick");
    case ComposerWhen::now:
        return QStringLiteral("now");
    case ComposerWhen::draft:
        return QStringLiteral("draft");
    }
    // Reached only by a value outside the four enumerators; it agrees with the fallback of
    // whenFromName.
    return QStringLiteral("queue");
}

// Compares against whenName, so the spellings live in one place. A new enumerator must join this
// list as well as the switch, or its stored name reads back as queue.
ComposerWhen whenFromName(const QString &name) {
    for (ComposerWhen when : {ComposerWhen::queue, ComposerWhen::pick, ComposerWhen::now, ComposerWhen::draft})
        if (whenName(when) == name)
            return when;
    return ComposerWhen::queue;
}

json ComposerDraft::toJson() const {
    json j = json::object();
    j["client_id"] = clientId ? json(utf8(*clientId)) : json(nullptr);
    j["caption"] = utf8(caption);
    json ids = json::array();
    for (const QString &id : accounts)
        ids.push_back(utf8(id));
    j["accounts"] = std::move(ids);
    j["overrides"] = textObject(overrides);
    j["ig_format"] = textObject(igFormats);
    json parts = json::array();
    for (const QString &part : thread)
        parts.push_back(utf8(part));
    j["thread"] = std::move(parts);
    json list = json::array();
    for (const DraftMedia &m : media) {
        json one = json::object();
        one["media_id"] = utf8(m.mediaId);
        one["crop"] = m.crop ? json(utf8(*m.crop)) : json(nullptr);
        one["item"] = m.item.toJson();
        list.push_back(std::move(one));
    }
    j["media"] = std::move(list);
    j["when"] = utf8(whenName(when));
    j["picked"] = picked ? json(utf8(models::formatInstant(*picked))) : json(nullptr);
    return j;
}

std::optional<ComposerDraft> ComposerDraft::fromJson(const json &j) {
    if (!j.is_object())
        return std::nullopt;
    try {
        ComposerDraft d;
        // More lenient than the keys below: a client_id that is not text leaves the draft without
        // a client and does not damage it.
        if (const json *v = member(j, "client_id"); v && v->is_string())
            d.clientId = qtext(*v);
        if (const json *v = member(j, "caption"); v && !v->is_null())
            d.caption = textOrDamaged(*v);
        if (const json *v = member(j, "accounts"); v && !v->is_null()) {
            if (!v->is_array())
                throw Damaged{};
            for (const json &id : *v)
                d.accounts.append(asText(id));
        }
        d.overrides = textMap(member(j, "overrides"));
        d.igFormats = textMap(member(j, "ig_format"));
        if (const json *v = member(j, "thread"); v && !v->is_null()) {
            if (!v->is_array())
                throw Damaged{};
            for (const json &part : *v)
                d.thread.append(asText(part));
        }
        if (const json *v = member(j, "media"); v && !v->is_null()) {
            if (!v->is_array())
                throw Damaged{};
            for (const json &m : *v) {
                if (!m.is_object())
                    throw Damaged{};
                DraftMedia one;
                const json *id = member(m, "media_id");
                const json *item = member(m, "item");
                // An entry needs both its id and its item, and one bad entry rejects the whole
                // draft. Only the crop may be missing or null.
                if (!id || !item)
                    throw Damaged{};
                one.mediaId = textOrDamaged(*id);
                if (const json *crop = member(m, "crop"); crop && !crop->is_null())
                    one.crop = textOrDamaged(*crop);
                one.item = MediaBrief::fromJson(*item);
                d.media.append(std::move(one));
            }
        }
        // An unknown name falls back to queue, while a value that is not text damages the draft.
        if (const json *v = member(j, "when"); v && !v->is_null())
            d.when = whenFromName(textOrDamaged(*v));
        if (const json *v = member(j, "picked"); v && !v->is_null())
            d.picked = models::parseInstant(textOrDamaged(*v));
        return d;
    } catch (const Damaged &) {
        return std::nullopt;
    } catch (const models::ModelError &) {
        return std::nullopt;
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

}  // namespace composer
