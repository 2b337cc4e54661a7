#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

// Caption lengths as each platform counts them, the caption limits and the
// local estimate of what X posts cost before the server prices them.
namespace text_count {

// The link pattern as written for an ECMAScript engine (case-insensitive,
// not in Unicode mode). `_url` compiles an equivalent PCRE2 form of it.
inline constexpr char16_t urlSource[] =
    u"https?://\\S+|(?<![@\\w])(?:[a-z0-9-]+\\.)+(?:com|net|org|io|co|app|dev|ly|me|ai)(?:/\\S*)?";

// 280 for "x", 2200 for any other platform.
int limitFor(const QString &platform);
// X's weighted length for "x", the number of code points otherwise.
int countFor(const QString &platform, const QString &text);
// Every link counts 23; the text around links is weighed by `_weigh`.
int xWeightedLength(const QString &text);
// 0.20 USD per text with a link, 0.015 USD per text without.
double estimateXCost(const QStringList &texts);

// The compiled link pattern.
const QRegularExpression &_url();
// The weighted length of text that holds no link: 1 per code point in
// 0000-10FF, 2000-200D, 2010-201F and 2032-2037, 2 per other code point.
int _weigh(QStringView text);

}  // namespace text_count
