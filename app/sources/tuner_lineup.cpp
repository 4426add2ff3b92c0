/*
 * Turns a tuner's JSON lineup into channel records under one fixed category. Each usable entry
 * gets its address, a running id and a guide key built from the device id and the guide number.
 */
#include "app/sources/tuner_lineup.h"

namespace korvid::homerun {

namespace {

const QString kCategoryId = QStringLiteral("1");
constexpr qint64 kFirstStreamId = 1001;

QString textOf(const Json& object, const char* key)
{
    // A missing member and one that is not a text both give an empty text, so a GuideNumber sent
    // as a JSON number is not used.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? qs(found->get<std::string>()) : QString();
}

}  // namespace

XCategory tunerCategory()
{
    return XCategory{kCategoryId, QStringLiteral("HDHomeRun Channels"), 0, QString()};
}

QString tunerGuideKey(const QString& deviceId, const QString& guideNumber)
{
    return deviceId + u'/' + guideNumber;
}

std::vector<XChannel> tunerLineupChannels(const Json& lineup, const TunerReach& tuner)
{
    std::vector<XChannel> channels;
    if (!lineup.is_array())
        return channels;
    qint64 streamId = kFirstStreamId;
    for (const Json& entry : lineup) {
        if (!entry.is_object())
            continue;
        // Tested before streamId++, so with entries good, no URL, good the ids are 1001 and 1002.
        QString url = textOf(entry, "URL");
        if (url.isEmpty())
            continue;
        // Without a result from onTuner the lineup's own address stays.
        if (const std::optional<QUrl> reached = onTuner(QUrl(url), tuner))
            url = reached->toString(QUrl::FullyEncoded);
        const QString number = textOf(entry, "GuideNumber");
        channels.push_back(XChannel{number + QStringLiteral(" - ") + textOf(entry, "GuideName"), streamId++, QString(),
                                    tunerGuideKey(tuner.deviceId, number), kCategoryId, 0, 0, url});
    }
    return channels;
}

}  // namespace korvid::homerun
