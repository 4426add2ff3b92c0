#include "app/caches/data_type.h"

namespace korvid {

QString dataTypeName(DataType type)
{
    switch (type) {
        case DataType::categories:
            return QStringLiteral("categories");
        case DataType::channels:
            return QStringLiteral("channels");
        case DataType::vod:
            return QStringLiteral("vod");
        case DataType::series:
            return QStringLiteral("series");
        case DataType::epg:
            return QStringLiteral("epg");
    }
    return {};
}

}  // namespace korvid
