/*
 * Converts the app's records between JSON and typed values, and reads and writes the ISO-8601
 * times and hexadecimal colours they carry. A fromJson first insists on an object, then pulls its
 * members through the small helpers, which tell required members from optional ones and throw
 * ModelError at the first misfit. The toJson methods write an absent value as JSON null, which the
 * optional readers treat like a missing key, so a written record can be read back. Time texts go
 * through IsoReader for their shape and then readInstant for ranges and zone.
 */
#include "data/models.h"

#include "base/format.h"
#include "data/json_fields.h"

#include <QRegularExpression>

#include <cstdio>
#include <limits>

using models::ModelError;

namespace {

// Being noreturn matters to the callers: requiredInt and requiredInstant dereference their value
// right after the check that calls this.
[[noreturn]] void typeError(const char *key, const char *what) {
    throw ModelError(ModelError::Kind::Type, std::string("\"") + key + "\" must be " + what);
}

// Has to run before any member is read. On a non-object, find() gives end(), so optional members
// would quietly take their defaults instead of failing.
void requireObject(const json &j, const char *record) {
    if (!j.is_object())
        throw ModelError(ModelError::Kind::Type, std::string(record) + " must be a JSON object");
}

// The value under the key, or nullptr when it is missing or JSON null.
const json *field(const json &j, const char *key) {
    // The pointer returned refers into `j`, so it is valid only while `j` lives unchanged.
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString asText(const json &v, const char *key) {
    if (!v.is_string())
        typeError(key, "text");
    return QString::fromStdString(v.get_ref<const std::string &>());
}

// A float such as 1.0 is refused, even though its value is whole.
std::int64_t asInteger(const json &v, const char *key) {
    if (!v.is_number_integer())
        typeError(key, "an integer");
    // The JSON library keeps large positive numbers as unsigned. Without this check
    // 9223372036854775808, one past the signed maximum, would come out of the conversion below as
    // a negative number.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        typeError(key, "an integer in range");
    return v.get<std::int64_t>();
}

// Narrows in a second step: 2147483648 passes asInteger but is refused here rather than wrapped.
int asInt(const json &v, const char *key) {
    const std::int64_t n = asInteger(v, key);
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        typeError(key, "an integer in range");
    return int(n);
}

using json_fields::requiredText;

// The fallback covers a missing or null member only; a member of another type still throws.
QString optionalText(const json &j, const char *key, const QString &fallback = QString()) {
    const json *v = field(j, key);
    return v ? asText(*v, key) : fallback;
}

std::optional<QString> nullableText(const json &j, const char *key) {
    const json *v = field(j, key);
    if (!v)
        return std::nullopt;
    return asText(*v, key);
}

int requiredInt(const json &j, const char *key) {
    const json *v = field(j, key);
    if (!v)
        typeError(key, "an integer");
    return asInt(*v, key);
}

std::optional<int> nullableInt(const json &j, const char *key) {
    const json *v = field(j, key);
    if (!v)
        return std::nullopt;
    return asInt(*v, key);
}

// Numbers do not stand in for bools: a 0 or 1 under the key throws.
bool optionalBool(const json &j, const char *key, bool fallback) {
    const json *v = field(j, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        typeError(key, "a bool");
    return v->get<bool>();
}

// Declared ahead of its definition because nullableInstant calls it, while the reader it is built
// on comes further down.
template <typename Ch>
Instant readInstant(const Ch *data, std::size_t size);

// An empty text is not the same as null: it reaches readInstant and throws a Format error. A
// member that is not text throws a Type error.
std::optional<Instant> nullableInstant(const json &j, const char *key) {
    const json *v = field(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        typeError(key, "ISO-8601 text");
    const std::string &t = v->get_ref<const std::string &>();
    return readInstant(t.data(), t.size());
}

// An empty result can only mean missing or null here, since malformed text has already thrown
// inside nullableInstant.
Instant requiredInstant(const json &j, const char *key) {
    const std::optional<Instant> at = nullableInstant(j, key);
    if (!at)
        typeError(key, "ISO-8601 text");
    return *at;
}

std::optional<json> nullableMap(const json &j, const char *key) {
    const json *v = field(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        typeError(key, "a map");
    return *v;
}

// A missing or null list reads as empty. One bad element throws and so fails the whole record, not
// just that element.
template <typename T>
QList<T> optionalList(const json &j, const char *key) {
    QList<T> list;
    const json *v = field(j, key);
    if (!v)
        return list;
    if (!v->is_array())
        typeError(key, "a list");
    list.reserve(qsizetype(v->size()));
    for (const json &element : *v) {
        // Checked before T::fromJson so that the message names the list's key.
        if (!element.is_object())
            typeError(key, "a list of objects");
        list.append(T::fromJson(element));
    }
    return list;
}

json text(const QString &s) { return s.toStdString(); }

// Absence is written as an explicit null, so the key is still there; field() turns it back into
// absence on reading.
json text(const std::optional<QString> &s) { return s ? json(s->toStdString()) : json(nullptr); }

json number(const std::optional<int> &n) { return n ? json(*n) : json(nullptr); }

json instant(Instant at) { return models::formatInstant(at).toStdString(); }

json instant(const std::optional<Instant> &at) { return at ? instant(*at) : json(nullptr); }

template <typename T>
json list(const QList<T> &items) {
    // Starts as an array because a default json is null, and an empty list has to be written as
    // [].
    json out = json::array();
    for (const T &item : items)
        out.push_back(item.toJson());
    return out;
}

// `month` must already be within 1 to 12, as it indexes the table. Century years are leap only
// when divisible by 400: February has 29 days in 2000 and 28 in 1900.
int daysInMonth(std::int64_t year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

[[noreturn]] void formatError(const QString &text) {
    throw ModelError(ModelError::Kind::Format, "not an ISO-8601 time: \"" + text.toStdString() + "\"");
}

// The ISO-8601 fields of a time text; numbers absent from the text are 0.
struct IsoFields {
    std::int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
    // Tells a text with its own "Z" or offset from one whose zone readInstant has to supply.
    bool zoned = false;
    // The sign stays 0 for "Z", which makes the offset worked out in readInstant zero.
    int offsetSign = 0, offsetHour = 0, offsetMinute = 0;
};

// A hand-written reader for: a date of four to six year digits (optionally
// signed), month and day with optional hyphens; optionally "T" or a space and
// hours, with optional minutes and seconds (colons optional) and a fraction
// after "." or ","; then optionally "Z" or a signed offset of two hour digits
// and optional minutes (colon optional), either of which may follow a space.
// Only the year's length is ambiguous (without hyphens): the longest year
// that lets the rest read wins.
template <typename Ch>
class IsoReader {
public:
    // Keeps only a pointer to the caller's text, which must outlive the reader.
    IsoReader(const Ch *text, std::size_t size) : _s(text), _n(size) {}

    // Checks the shape only; whether the month, day or hour exists is for readInstant to decide.
    // For "20240131" the six-digit year leaves "31" and no day, the five-digit one leaves "131",
    // too short for month and day, and the four-digit one gives 2024, 01 and 31.
    bool read(IsoFields &f) const {
        std::size_t i = 0;
        int sign = 1;
        if (i < _n && (_s[i] == '+' || _s[i] == '-'))
            sign = _s[i++] == '-' ? -1 : 1;
        const std::size_t digits = run(i);
        // With fewer than four digits the loop body never runs and the text is refused.
        for (std::size_t len = std::min<std::size_t>(digits, 6); len >= 4; --len) {
            // Clears what a failed attempt with a longer year left in the fields.
            f = IsoFields();
            f.year = sign * number(i, len);
            if (rest(i + len, f))
                return true;
        }
        return false;
    }

private:
    bool digit(std::size_t i) const { return i < _n && _s[i] >= '0' && _s[i] <= '9'; }
    std::size_t run(std::size_t i) const {
        std::size_t j = i;
        while (digit(j))
            ++j;
        return j - i;
    }
    // The caller has to know that these are digits. No caller passes more than six, so the sum
    // cannot overflow.
    std::int64_t number(std::size_t i, std::size_t len) const {
        std::int64_t v = 0;
        for (std::size_t k = i; k < i + len; ++k)
            v = v * 10 + (_s[k] - '0');
        return v;
    }
    // On failure neither `i` nor `out` changes, so a caller can go on to try something else at the
    // same place.
    bool two(std::size_t &i, int &out) const {
        if (!digit(i) || !digit(i + 1))
            return false;
        out = int(number(i, 2));
        i += 2;
        return true;
    }
    bool is(std::size_t i, char c) const { return i < _n && _s[i] == c; }
    // Two digits after an optional separator.
    bool field(std::size_t &i, char separator, int &out) const {
        // Works on a copy of the position: if no two digits follow, `i` still stands on the
        // separator, and rest() can see and refuse the dangling colon in "10:".
        std::size_t j = i + (is(i, separator) ? 1 : 0);
        if (!two(j, out))
            return false;
        i = j;
        return true;
    }

    // Must account for the text up to its end, as read() takes the first year length for which
    // this succeeds.
    bool rest(std::size_t i, IsoFields &f) const {
        if (is(i, '-'))
            ++i;
        if (!two(i, f.month))
            return false;
        if (is(i, '-'))
            ++i;
        if (!two(i, f.day))
            return false;
        // A date alone is complete: its time stays 00:00:00 and it counts as unzoned. A zone
        // directly after the date is refused by the next check.
        if (i == _n)
            return true;
        if (!is(i, 'T') && !is(i, ' '))
            return false;
        ++i;
        if (!two(i, f.hour))
            return false;
        // The chain stops at the first part that is absent, so "10:30Z" skips the seconds and goes
        // on to the zone, and a fraction is accepted only after seconds.
        if (field(i, ':', f.minute) && field(i, ':', f.second) && (is(i, '.') || is(i, ','))) {
            const std::size_t digits = run(i + 1);
            if (digits == 0)
                return false;
            // Only microseconds are kept; further digits are dropped, not rounded.
            const std::size_t kept = std::min<std::size_t>(digits, 6);
            // Scales a short fraction up to microseconds: ".5" reads as 5 and is multiplied by ten
            // five times to 500000, while ".1234567" keeps 123456.
            f.micro = int(number(i + 1, kept));
            for (std::size_t k = kept; k < 6; ++k)
                f.micro *= 10;
            // Steps over the separator and all the digits, including those dropped, so that the
            // zone is looked for in the right place.
            i += 1 + digits;
        } else if (is(i, ':')) {
            return false;  // a colon that no digits follow
        }
        return zone(i, f);
    }

    // Decides the end of the text: anything left over after the zone makes the reading fail.
    bool zone(std::size_t i, IsoFields &f) const {
        if (i == _n)
            return true;
        // A space has to lead to a zone; a trailing space on its own fails at the sign check
        // below.
        if (is(i, ' '))
            ++i;
        if (is(i, 'Z') || is(i, 'z')) {
            f.zoned = true;
            return i + 1 == _n;
        }
        if (!is(i, '+') && !is(i, '-'))
            return false;
        f.zoned = true;
        f.offsetSign = _s[i++] == '-' ? -1 : 1;
        if (!two(i, f.offsetHour))
            return false;
        // Hours alone are enough, so "+05", "+0530" and "+05:30" all read.
        if (i == _n)
            return true;
        if (!field(i, ':', f.offsetMinute))
            return false;
        return i == _n;
    }

    const Ch *_s;
    std::size_t _n;
};

// The two overloads let readInstant quote the text in an error whichever encoding it was reading.
QString textOf(const char *data, std::size_t size) { return QString::fromUtf8(data, qsizetype(size)); }
QString textOf(const char16_t *data, std::size_t size) {
    return QString(reinterpret_cast<const QChar *>(data), qsizetype(size));
}

// Reads the text where it is (JSON's UTF-8 or a QString's UTF-16); the text
// is copied only for the error.
template <typename Ch>
Instant readInstant(const Ch *data, std::size_t size) {
    // The lambda hides the function of the same name, hence the leading :: in its body.
    const auto formatError = [&] { ::formatError(textOf(data, size)); };
    IsoFields f;
    if (!IsoReader<Ch>(data, size).read(f))
        formatError();
    // ISO-8601 lets 24:00:00 name the end of a day. It is passed on as hour 24; 24:00:01 is
    // refused below.
    const bool endOfDay = f.hour == 24 && f.minute == 0 && f.second == 0 && f.micro == 0;
    // The month is tested first because daysInMonth indexes a table with it. The day depends on
    // the year too: 29 February passes for 2024 but not for 2023. A leap second, written as 60, is
    // refused.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) ||
        (f.hour > 23 && !endOfDay) || f.minute > 59 || f.second > 59)
        formatError();
    // The year has at most six digits, so it fits an int.
    if (!f.zoned)
        return format::fromZone(QString(), int(f.year), f.month, f.day, f.hour, f.minute, f.second, f.micro);
    if (f.offsetMinute > 59)
        formatError();
    // The offset is taken off the minutes: 10:00+05:30 gives 330, so fromUtc receives hour 10 and
    // minute -330, which is 04:30 UTC. This relies on fromUtc carrying minutes outside 0 to 59
    // into the hours and days.
    const std::int64_t offsetMinutes = (f.offsetHour * 60 + f.offsetMinute) * f.offsetSign;
    return Instant::fromUtc(f.year, f.month, f.day, f.hour, f.minute - offsetMinutes, f.second, f.micro);
}

}  // namespace

namespace models {

// Throws a ModelError of kind Format for text that is no time, an empty one included. An unzoned
// text goes through format::fromZone.
Instant parseInstant(const QString &text) {
    return readInstant(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

// A scheduled time wins whatever the status. Without one a draft has no place in the calendar, and
// other posts fall back to their publication and then their creation time.
std::optional<Instant> postDayTime(const json &post) {
    try {
        const std::optional<Instant> scheduled = nullableInstant(post, "scheduled_at");
        if (scheduled)
            return scheduled;
        if (optionalText(post, "status") == QLatin1String("draft"))
            return std::nullopt;
        if (const std::optional<Instant> published = nullableInstant(post, "published_at"))
            return published;
        return nullableInstant(post, "created_at");
    } catch (const ModelError &) {
        // A malformed member gives no time instead of an exception, so one bad post cannot fail a
        // whole calendar query. An unreadable scheduled_at therefore does not fall through to
        // published_at.
        return std::nullopt;
    }
}

// Writes UTC text that parseInstant reads back to the same microsecond, for years of up to six
// digits.
QString formatInstant(Instant at) {
    const Instant::Fields f = at.utcFields();
    char year[16];
    // Years outside four digits get a sign and six digits, so 12024 becomes "+012024" and -5
    // becomes "-000005". The fixed width keeps the year readable without guessing its length.
    if (f.year >= 0 && f.year <= 9999)
        std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(f.year));
    else
        std::snprintf(year, sizeof year, "%c%06lld", f.year < 0 ? '-' : '+',
                      static_cast<long long>(f.year < 0 ? -f.year : f.year));
    char rest[48];
    // Three fraction digits are used when they lose nothing: 500000 microseconds give ".500Z", but
    // 123456 give ".123456Z".
    if (f.microsecond % 1000 == 0)
        std::snprintf(rest, sizeof rest, "-%02d-%02dT%02d:%02d:%02d.%03dZ", f.month, f.day, f.hour, f.minute, f.second,
                      f.microsecond / 1000);
    else
        std::snprintf(rest, sizeof rest, "-%02d-%02dT%02d:%02d:%02d.%06dZ", f.month, f.day, f.hour, f.minute, f.second,
                      f.microsecond);
    return QString::fromLatin1(year) + QString::fromLatin1(rest);
}

// Reads the digits as alpha, red, green and blue, from the highest byte down. A "#" is replaced by
// "FF", so "#3366CC" becomes FF3366CC, an opaque colour with red 51, green 102 and blue 204.
QColor parseHex(const QString &text) {
    QString hex = text;
    const qsizetype sign = hex.indexOf(QLatin1Char('#'));
    if (sign >= 0)
        hex.replace(sign, 1, QStringLiteral("FF"));
    std::uint64_t value = 0;
    // Empty text has to be ruled out here, as the loop would not run and would leave the result
    // looking valid.
    bool ok = !hex.isEmpty();
    for (const QChar c : std::as_const(hex)) {
        // QChar::isDigit also accepts digits of other scripts, for which subtracting '0' would
        // give nonsense; hence the ASCII bound.
        const int digit = c.isDigit() && c.unicode() < 128                   ? c.unicode() - '0'
                          : (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ? c.unicode() - 'a' + 10
                          : (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ? c.unicode() - 'A' + 10
                                                                             : -1;
        // Tested before the shift: a value above this limit would lose its top four bits.
        if (digit < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            ok = false;
            break;
        }
        value = value << 4 | std::uint64_t(digit);
    }
    // Quotes the text as given, not the copy in which "#" was replaced.
    if (!ok)
        throw ModelError(ModelError::Kind::Format, "not a hexadecimal colour: \"" + text.toStdString() + "\"");
    return QColor::fromRgb(int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF), int(value >> 24 & 0xFF));
}

}  // namespace models

// The size stays empty when it is missing or null, so an unknown width is never confused with 0.
MediaBrief MediaBrief::fromJson(const json &j) {
    requireObject(j, "a media brief");
    return MediaBrief{
        .kind = requiredText(j, "kind"),
        .storageKey = requiredText(j, "storage_key"),
        .thumbKey = nullableText(j, "thumb_key"),
        .width = nullableInt(j, "width"),
        .height = nullableInt(j, "height"),
    };
}

json MediaBrief::toJson() const {
    json j = json::object();
    j["kind"] = text(kind);
    j["storage_key"] = text(storageKey);
    j["thumb_key"] = text(thumbKey);
    j["width"] = number(width);
    j["height"] = number(height);
    return j;
}

PostMedia PostMedia::fromJson(const json &j) {
    requireObject(j, "a post media item");
    PostMedia m;
    m.mediaId = requiredText(j, "media_id");
    m.position = requiredInt(j, "position");
    m.crop = nullableText(j, "crop");
    // Looked up here rather than left to MediaBrief::fromJson, so that a missing, null or wrongly
    // typed item gives one message naming "item".
    const json *item = field(j, "item");
    if (!item || !item->is_object())
        typeError("item", "a map");
    m.item = MediaBrief::fromJson(*item);
    return m;
}

json PostMedia::toJson() const {
    json j = json::object();
    j["media_id"] = text(mediaId);
    j["position"] = position;
    j["crop"] = text(crop);
    j["item"] = item.toJson();
    return j;
}

// Only account_id is required. A target without an id or a status reads with an empty id and as
// "pending".
PostTarget PostTarget::fromJson(const json &j) {
    requireObject(j, "a post target");
    PostTarget t;
    t.id = optionalText(j, "id");
    t.accountId = requiredText(j, "account_id");
    t.captionOverride = nullableText(j, "caption_override");
    // Missing options become an empty object, so code that uses a target read from JSON finds an
    // object here.
    t.options = nullableMap(j, "options").value_or(json::object());
    t.status = optionalText(j, "status", QStringLiteral("pending"));
    t.platformPostId = nullableText(j, "platform_post_id");
    t.permalink = nullableText(j, "permalink");
    t.errorMessage = nullableText(j, "error_message");
    t.publishedAt = nullableInstant(j, "published_at");
    return t;
}

json PostTarget::toJson() const {
    json j = json::object();
    j["id"] = text(id);
    j["account_id"] = text(accountId);
    j["caption_override"] = text(captionOverride);
    // Options can be set to any JSON value in memory. Writing an array or a text would make
    // nullableMap refuse the whole target on the next read, so those become {}.
    j["options"] = options.is_object() ? options : json::object();
    j["status"] = text(status);
    j["platform_post_id"] = text(platformPostId);
    j["permalink"] = text(permalink);
    j["error_message"] = text(errorMessage);
    j["published_at"] = instant(publishedAt);
    return j;
}

// The decision and its time are required; a missing comment reads as empty text.
Approval Approval::fromJson(const json &j) {
    requireObject(j, "an approval");
    Approval a;
    a.decision = requiredText(j, "decision");
    a.comment = optionalText(j, "comment");
    a.at = requiredInstant(j, "at");
    return a;
}

json Approval::toJson() const {
    json j = json::object();
    j["decision"] = text(decision);
    j["comment"] = text(comment);
    j["at"] = instant(at);
    return j;
}

Post Post::fromJson(const json &j) {
    requireObject(j, "a post");
    Post p;
    p.id = requiredText(j, "id");
    p.clientId = requiredText(j, "client_id");
    p.status = requiredText(j, "status");
    p.caption = optionalText(j, "caption");
    p.timezone = optionalText(j, "timezone", QStringLiteral("UTC"));
    const json *version = field(j, "version");
    // A record without a version counts as version 1.
    p.version = version ? asInt(*version, "version") : 1;
    p.createdAt = requiredInstant(j, "created_at");
    p.updatedAt = requiredInstant(j, "updated_at");
    p.scheduledAt = nullableInstant(j, "scheduled_at");
    p.publishedAt = nullableInstant(j, "published_at");
    p.lastError = optionalText(j, "last_error");
    // A single unreadable target, media item or approval throws and takes the whole post with it.
    p.targets = optionalList<PostTarget>(j, "targets");
    p.media = optionalList<PostMedia>(j, "media");
    // The flag that copyWith sets and toJson writes; a record without it reads as not pending.
    p.pending = optionalBool(j, "_pending", false);
    p.approvalState = optionalText(j, "approval_state", QStringLiteral("none"));
    p.approvals = optionalList<Approval>(j, "approvals");
    return p;
}

// Must write the same keys that fromJson reads. Members that Post has no field for are not kept,
// so they are gone after a read and a write.
json Post::toJson() const {
    json j = json::object();
    j["id"] = text(id);
    j["client_id"] = text(clientId);
    j["status"] = text(status);
    j["caption"] = text(caption);
    j["timezone"] = text(timezone);
    j["version"] = version;
    j["created_at"] = instant(createdAt);
    j["updated_at"] = instant(updatedAt);
    j["scheduled_at"] = instant(scheduledAt);
    j["published_at"] = instant(publishedAt);
    j["last_error"] = text(lastError);
    j["targets"] = list(targets);
    j["media"] = list(media);
    j["_pending"] = pending;
    j["approval_state"] = text(approvalState);
    j["approvals"] = list(approvals);
    return j;
}

// Applies only the changes that are present; everything else is copied from this post, which
// itself stays as it was.
Post Post::copyWith(const PostChanges &changes) const {
    Post p = *this;
    if (changes.caption)
        p.caption = *changes.caption;
    if (changes.lastError)
        p.lastError = *changes.lastError;
    if (changes.media)
        p.media = *changes.media;
    // An empty scheduledAt means "no change", so this method cannot take away a time the post
    // already has.
    if (changes.scheduledAt)
        p.scheduledAt = changes.scheduledAt;
    if (changes.status)
        p.status = *changes.status;
    if (changes.targets)
        p.targets = *changes.targets;
    if (changes.version)
        p.version = *changes.version;
    // The copy is stamped with the current time and marked pending even when `changes` is empty.
    p.updatedAt = Instant::now();
    p.pending = true;
    return p;
}

// A status not listed here, including one this build does not know, is not editable.
bool Post::isEditable() const {
    return status == QLatin1String("draft") || status == QLatin1String("scheduled") ||
           status == QLatin1String("failed");
}

Client Client::fromJson(const json &j) {
    requireObject(j, "a client");
    Client c;
    c.id = requiredText(j, "id");
    c.name = requiredText(j, "name");
    // Only checked for being text; a malformed colour shows up later, when dot() parses it.
    c.color = requiredText(j, "color");
    c.timezone = requiredText(j, "timezone");
    if (const json *times = field(j, "posting_times")) {
        if (!times->is_array())
            typeError("posting_times", "a list");
        // Entries are checked for being text, not for being times of day.
        for (const json &t : *times)
            c.postingTimes.append(asText(t, "posting_times"));
    }
    c.avatarUrl = nullableText(j, "avatar_url");
    c.notes = optionalText(j, "notes");
    c.archived = optionalBool(j, "archived", false);
    return c;
}

json Client::toJson() const {
    json j = json::object();
    j["id"] = text(id);
    j["name"] = text(name);
    j["color"] = text(color);
    j["timezone"] = text(timezone);
    json times = json::array();
    for (const QString &t : postingTimes)
        times.push_back(t.toStdString());
    j["posting_times"] = times;
    j["avatar_url"] = text(avatarUrl);
    j["notes"] = text(notes);
    j["archived"] = archived;
    return j;
}

// Parses on each call and throws ModelError when the stored text is not a hexadecimal colour.
QColor Client::dot() const { return models::parseHex(color); }

QString Client::initials() const {
    // With Unicode properties on, \s also matches spaces outside ASCII, such as the no-break
    // space. Being static, the pattern is built once.
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = name.trimmed().split(space, Qt::SkipEmptyParts);
    // The first two words give a letter each, so "Blue Door Cafe" becomes "BD"; a single word
    // gives its first two letters, so "Studio" becomes "ST".
    if (words.size() >= 2)
        return (words[0].left(1) + words[1].left(1)).toUpper();
    return name.left(2).toUpper();
}

Account Account::fromJson(const json &j) {
    requireObject(j, "an account");
    Account a;
    a.id = requiredText(j, "id");
    a.clientId = requiredText(j, "client_id");
    a.platform = requiredText(j, "platform");
    a.handle = requiredText(j, "handle");
    a.status = requiredText(j, "status");
    a.displayName = optionalText(j, "display_name");
    a.avatarUrl = nullableText(j, "avatar_url");
    a.statusDetail = optionalText(j, "status_detail");
    // A record that says nothing about the inbox counts as "ok".
    a.inboxStatus = optionalText(j, "inbox_status", QStringLiteral("ok"));
    a.inboxDetail = optionalText(j, "inbox_detail");
    a.tokenExpiresAt = nullableInstant(j, "token_expires_at");
    return a;
}

json Account::toJson() const {
    json j = json::object();
    j["id"] = text(id);
    j["client_id"] = text(clientId);
    j["platform"] = text(platform);
    j["handle"] = text(handle);
    j["status"] = text(status);
    j["display_name"] = text(displayName);
    j["avatar_url"] = text(avatarUrl);
    j["status_detail"] = text(statusDetail);
    j["inbox_status"] = text(inboxStatus);
    j["inbox_detail"] = text(inboxDetail);
    j["token_expires_at"] = instant(tokenExpiresAt);
    return j;
}

QString Account::platformName() const {
    if (platform == QLatin1String("instagram"))
        return QStringLiteral("Instagram");
    if (platform == QLatin1String("x"))
        return QStringLiteral("X");
    // A platform without a display name here is shown by its stored text, so a new one still
    // appears.
    return platform;
}

// No member is required, so the object check is all that stops an array or a text from reading as
// a person made of defaults.
Me Me::fromJson(const json &j) {
    requireObject(j, "the signed-in person");
    Me me;
    me.role = optionalText(j, "role", QStringLiteral("owner"));
    me.clientId = nullableText(j, "client_id");
    me.name = optionalText(j, "name");
    me.email = optionalText(j, "email");
    me.workspaceName = optionalText(j, "workspace_name");
    me.isPlatform = optionalBool(j, "is_platform", true);
    return me;
}

json Me::toJson() const {
    json j = json::object();
    j["role"] = text(role);
    j["client_id"] = text(clientId);
    j["name"] = text(name);
    j["email"] = text(email);
    j["workspace_name"] = text(workspaceName);
    j["is_platform"] = isPlatform;
    return j;
}

MediaItem MediaItem::fromJson(const json &j) {
    requireObject(j, "a media item");
    MediaItem m;
    m.id = requiredText(j, "id");
    m.clientId = requiredText(j, "client_id");
    m.kind = requiredText(j, "kind");
    m.filename = requiredText(j, "filename");
    m.storageKey = requiredText(j, "storage_key");
    m.thumbKey = nullableText(j, "thumb_key");
    m.width = nullableInt(j, "width");
    m.height = nullableInt(j, "height");
    return m;
}

// Leaves out the id, client and filename; a PostMedia carries the media id beside its brief.
MediaBrief MediaItem::brief() const {
    return MediaBrief{.kind = kind, .storageKey = storageKey, .thumbKey = thumbKey, .width = width, .height = height};
}

ActivityEntry ActivityEntry::fromJson(const json &j) {
    requireObject(j, "an activity entry");
    ActivityEntry e;
    // Goes through asInteger because the id may need 64 bits; requiredInt would refuse anything
    // above 2147483647.
    const json *id = field(j, "id");
    if (!id)
        typeError("id", "an integer");
    e.id = asInteger(*id, "id");
    e.ts = requiredInstant(j, "ts");
    e.actor = requiredText(j, "actor");
    e.action = requiredText(j, "action");
    e.summary = requiredText(j, "summary");
    e.clientId = nullableText(j, "client_id");
    e.device = optionalText(j, "source_device");
    e.platform = optionalText(j, "source_platform");
    // Stays empty when missing, unlike a target's options, so "no diff" can be told from an empty
    // one.
    e.diff = nullableMap(j, "diff");
    return e;
}
