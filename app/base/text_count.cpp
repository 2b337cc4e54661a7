#include "base/text_count.h"

namespace text_count {

namespace {

constexpr int kLinkWeight = 23;

// ECMAScript white space and line terminators: what the source's \s means
// there, wider than PCRE2's ASCII-only \s.
const QString kNotSpace = QStringLiteral(
    "[^\\t\\n\\x0B\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Rewrites the ECMAScript source for PCRE2 so that both match the same
// text: \S gets the ECMAScript white-space set, and case-insensitivity is
// spelled out as ASCII letter pairs, because PCRE2's caseless mode also
// folds non-ASCII letters (the Kelvin sign matches k, long s matches s),
// which the source's engine does not do outside Unicode mode.
QString toPcre(QStringView source) {
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'\\' && i + 1 < source.size()) {
            const QChar e = source[++i];
            if (e == u'S' && !inClass)
                out += kNotSpace;
            else
                out += c, out += e;  // \w and \d are ASCII-only in PCRE2 without UCP, as in the source
            continue;
        }
        if (c == u'[')
            inClass = true;
        else if (c == u']')
            inClass = false;
        if (inClass && isAsciiLetter(c) && i + 2 < source.size() && source[i + 1] == u'-' &&
            isAsciiLetter(source[i + 2])) {
            const QChar lo = c, hi = source[i + 2];
            out +=
                lo.toLower() + QStringLiteral("-") + hi.toLower() + lo.toUpper() + QStringLiteral("-") + hi.toUpper();
            i += 2;
        } else if (inClass && isAsciiLetter(c)) {
            out += c.toLower(), out += c.toUpper();
        } else if (isAsciiLetter(c)) {
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

int weightOf(char32_t cp) {
    const bool light = cp <= 0x10FF || (cp >= 0x2000 && cp <= 0x200D) || (cp >= 0x2010 && cp <= 0x201F) ||
                       (cp >= 0x2032 && cp <= 0x2037);
    return light ? 1 : 2;
}

// Calls `fn` with each code point; a lone surrogate is one code point.
template <class F>
void forEachCodePoint(QStringView text, F &&fn) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            fn(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            fn(char32_t(u));
        }
    }
}

// The text with every lone surrogate replaced by U+FFFD, unit for unit:
// QRegularExpression refuses ill-formed UTF-16, while the source's engine
// treats a lone surrogate as an ordinary non-space character, as U+FFFD is.
QString wellFormed(const QString &text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(u))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

}  // namespace

const QRegularExpression &_url() {
    static const QRegularExpression re(toPcre(QStringView(urlSource)));
    return re;
}

int _weigh(QStringView text) {
    int total = 0;
    forEachCodePoint(text, [&](char32_t cp) { total += weightOf(cp); });
    return total;
}

int limitFor(const QString &platform) { return platform == u"x" ? 280 : 2200; }

int countFor(const QString &platform, const QString &text) {
    if (platform == u"x")
        return xWeightedLength(text);
    int n = 0;
    forEachCodePoint(text, [&](char32_t) { ++n; });
    return n;
}

int xWeightedLength(const QString &text) {
    const QStringView view(text);
    int total = 0;
    qsizetype last = 0;
    auto it = _url().globalMatch(wellFormed(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        total += _weigh(view.mid(last, m.capturedStart() - last)) + kLinkWeight;
        last = m.capturedEnd();
    }
    return total + _weigh(view.mid(last));
}

double estimateXCost(const QStringList &texts) {
    double cost = 0;
    for (const QString &t : texts)
        cost += _url().match(wellFormed(t)).hasMatch() ? 0.20 : 0.015;
    return cost;
}

}  // namespace text_count
