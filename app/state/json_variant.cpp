/*
 * Converts in both directions by walking a value recursively and choosing a case by its type. JSON
 * goes straight to QVariant, while a QVariant first becomes a QJsonValue, so that one walk covers
 * the kinds of value QML hands over. A value with no counterpart on the other side ends in the
 * default case as a null, or as an invalid QVariant for a whole JSON null under
 * WholeNull::undefined.
 */
#include "state/json_variant.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace state_detail {

namespace {

// `nested` is false only for the outermost value, so `wholeNull` cannot affect inner nulls: under
// WholeNull::undefined, null gives an invalid QVariant, but {"a": null} gives a map whose "a" is
// nullptr.
QVariant convert(const json &value, bool nested, WholeNull wholeNull) {
    switch (value.type()) {
    case json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), convert(it.value(), true, wholeNull));
        return map;
    }
    case json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const json &element : value)
            list.append(convert(element, true, wholeNull));
        return list;
    }
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<qint64>());
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    default:
        return nested || wholeNull == WholeNull::null ? QVariant::fromValue(nullptr) : QVariant();
    }
}

json fromJsonValue(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Object: {
        json object = json::object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            object[it.key().toStdString()] = fromJsonValue(it.value());
        return object;
    }
    case QJsonValue::Array: {
        json array = json::array();
        for (const QJsonValue &element : value.toArray())
            array.push_back(fromJsonValue(element));
        return array;
    }
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number.toLongLong();
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return nullptr;
        // The text Qt would write: "2" for 2.0 (an integer), "1e+15" a double.
        const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        bool whole = false;
        // The conversion fails on a fraction or an exponent, so 2.5 stays a double.
        const qlonglong asInteger = text.toLongLong(&whole);
        return whole ? json(asInteger) : json(d);
    }
    case QJsonValue::String:
        return value.toString().toStdString();
    default:
        return nullptr;
    }
}

}  // namespace

json variantToJson(const QVariant &value) {
    // The JS value is unwrapped first: its toVariant() turns objects and arrays into maps and
    // lists, which QJsonValue::fromVariant can walk.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return fromJsonValue(QJsonValue::fromVariant(value.value<QJSValue>().toVariant()));
    return fromJsonValue(QJsonValue::fromVariant(value));
}

QVariant jsonToVariant(const json &value, WholeNull wholeNull) { return convert(value, false, wholeNull); }

}  // namespace state_detail
