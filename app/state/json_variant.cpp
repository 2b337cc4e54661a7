#include "state/json_variant.h"

#include <QVariantList>
#include <QVariantMap>

namespace state_detail {

namespace {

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

}  // namespace

QVariant jsonToVariant(const json &value, WholeNull wholeNull) { return convert(value, false, wholeNull); }

}  // namespace state_detail
