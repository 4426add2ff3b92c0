/*
 * Turns the JSON keys and values of live channels and movies into XChannel and XStream records. A
 * key is first looked up as an enum value, then the matching apply step converts the value and
 * stores it, so a caller can drop unknown keys before touching their values. The two read
 * functions drive that pair over a parsed object in its own key order, so the first bad field met
 * there decides the error. Channel integers follow the strict rule, movie numbers the lenient one.
 */
#include "app/foundation/records/detail/stream_fields.h"

namespace korvid::detail {

// The match is exact and case-sensitive, so "Name" gives Unknown. A new key needs a branch here as
// well as a case in applyChannelField.
ChannelField channelField(std::string_view key)
{
    if (key == "name")
        return ChannelField::Name;
    if (key == "stream_id")
        return ChannelField::StreamId;
    if (key == "stream_icon")
        return ChannelField::StreamIcon;
    if (key == "epg_channel_id")
        return ChannelField::EpgChannelId;
    if (key == "category_id")
        return ChannelField::CategoryId;
    if (key == "tv_archive")
        return ChannelField::TvArchive;
    if (key == "tv_archive_duration")
        return ChannelField::TvArchiveDuration;
    if (key == "link")
        return ChannelField::Link;
    return ChannelField::Unknown;
}

// Each call overwrites its field, so the last value applied wins and a null puts back "" or 0. A
// TypeError leaves the fields applied earlier in place.
void applyChannelField(XChannel& channel, ChannelField field, const FieldValue& value)
{
    switch (field) {
        case ChannelField::Name:
            channel.name = textOr(value, "name");
            break;
        case ChannelField::StreamId:
            channel.streamId = intRule(value, "stream_id");
            break;
        case ChannelField::StreamIcon:
            channel.streamIcon = textOr(value, "stream_icon");
            break;
        case ChannelField::EpgChannelId:
            channel.epgChannelId = textOr(value, "epg_channel_id");
            break;
        case ChannelField::CategoryId:
            // The text rule takes a number too: 12 and "12" both give "12".
            channel.categoryId = textRule(value);
            break;
        case ChannelField::TvArchive:
            channel.tvArchive = intRule(value, "tv_archive");
            break;
        case ChannelField::TvArchiveDuration:
            channel.tvArchiveDuration = intRule(value, "tv_archive_duration");
            break;
        case ChannelField::Link:
            channel.link = textOr(value, "link");
            break;
        case ChannelField::Unknown:
            break;
    }
}

// The two rating keys map to separate fields because VodBuilder has to tell them apart until
// finish().
VodField vodField(std::string_view key)
{
    if (key == "name")
        return VodField::Name;
    if (key == "stream_icon")
        return VodField::StreamIcon;
    if (key == "stream_type")
        return VodField::StreamType;
    if (key == "link")
        return VodField::Link;
    if (key == "container_extension")
        return VodField::ContainerExtension;
    if (key == "direct_source")
        return VodField::DirectSource;
    if (key == "series_name")
        return VodField::SeriesName;
    if (key == "series_year")
        return VodField::SeriesYear;
    if (key == "stream_id")
        return VodField::StreamId;
    if (key == "epg_channel_id")
        return VodField::EpgChannelId;
    if (key == "category_id")
        return VodField::CategoryId;
    if (key == "series_id")
        return VodField::SeriesId;
    if (key == "added")
        return VodField::Added;
    if (key == "num")
        return VodField::Num;
    if (key == "rating")
        return VodField::Rating;
    if (key == "rating_5based")
        return VodField::Rating5Based;
    if (key == "custom_sid")
        return VodField::CustomSid;
    return VodField::Unknown;
}

void VodBuilder::apply(VodField field, const FieldValue& value)
{
    XStream& s = _stream;
    switch (field) {
        case VodField::Name:
            s.name = textOr(value, "name");
            break;
        case VodField::StreamIcon:
            s.streamIcon = textOr(value, "stream_icon");
            break;
        case VodField::StreamType:
            s.streamType = textOr(value, "stream_type");
            break;
        case VodField::Link:
            s.link = textOr(value, "link");
            break;
        case VodField::ContainerExtension:
            s.containerExtension = textOr(value, "container_extension");
            break;
        case VodField::DirectSource:
            s.directSource = textOr(value, "direct_source");
            break;
        case VodField::SeriesName:
            s.seriesName = textOr(value, "series_name");
            break;
        case VodField::SeriesYear:
            s.seriesYear = textOr(value, "series_year");
            break;
        case VodField::StreamId:
            s.streamId = textRule(value);
            break;
        case VodField::EpgChannelId:
            // Unlike the channel's field of this key, a number is accepted here and kept as its
            // text.
            s.epgChannelId = textRule(value);
            break;
        case VodField::CategoryId:
            s.categoryId = textRule(value);
            break;
        case VodField::SeriesId:
            s.seriesId = textRule(value);
            break;
        case VodField::Added:
            // Lenient: 12.9 becomes 12, where the strict int rule would throw.
            s.added = intTruncating(value);
            break;
        case VodField::Num:
            s.num = intTruncating(value);
            break;
        case VodField::Rating:
            s.rating = realLenient(value);
            break;
        case VodField::Rating5Based:
            // Kept aside because the keys come in any order and "rating" may still follow.
            _rating5 = realLenient(value);
            break;
        case VodField::CustomSid:
            textOr(value, "custom_sid");
            break;  // type-tested, not kept
        case VodField::Unknown:
            break;
    }
}

// Call once, after the last apply(), since the record is moved out. With "rating" 0 and a
// five-based 4.2 the result is 8.4; with "rating" 7 the 4.2 is ignored.
XStream VodBuilder::finish()
{
    if (_stream.rating == 0 && _rating5 > 0)
        _stream.rating = _rating5 * 2;
    return std::move(_stream);
}

// `object` must be a map; nothing here tests it. A null iterates as empty and gives a default
// record, while key() on a list's iterator throws the JSON library's error, not TypeError.
XChannel readChannel(const Json& object)
{
    XChannel channel;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const ChannelField field = channelField(it.key());
        // Tested before FieldValue::of, which for a list or map carries raw JSON text that an
        // unknown key would waste.
        if (field != ChannelField::Unknown)
            applyChannelField(channel, field, FieldValue::of(it.value()));
    }
    return channel;
}

XStream readVodOptimized(const Json& object)
{
    VodBuilder builder;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const VodField field = vodField(it.key());
        if (field != VodField::Unknown)
            builder.apply(field, FieldValue::of(it.value()));
    }
    return builder.finish();
}

}  // namespace korvid::detail
