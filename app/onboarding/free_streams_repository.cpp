/*
 * Loads the playlist index from GitHub's contents interface through the file cache and turns it
 * into a catalogue. load asks getJsonWithCache for text that passes isValidJson, parses it,
 * reduces it with usableFiles, and hands the resulting playlists to the catalogue builder with the
 * resolved locale. Every failure leaves as an exception whose text can be shown. The lookups for
 * saved playlists stand apart from this path and only read the registry they are given.
 */
#include "app/onboarding/free_streams_repository.h"

#include "app/caches/cache_error.h"
#include "app/caches/file_cache_manager.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <stdexcept>

namespace korvid::onboarding {

namespace {

// Limits how much of a bad reply is quoted in an error message.
constexpr int kPreviewChars = 200;
// Doubled after each failed attempt.
constexpr int kFirstRetryMs = 500;

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

// A CacheError brings its message as a QString; for other exceptions what() is read as UTF-8.
QString describe(const std::exception& error)
{
    if (const auto* cacheError = dynamic_cast<const CacheError*>(&error))
        return cacheError->message();
    return QString::fromStdString(error.what());
}

// Keeps the objects of type "file" that have both a name and a download address as strings, and
// skips the rest silently. For the names a, b, a the result is a, b, with a holding the second
// address.
std::vector<ListingFile> usableFiles(const QJsonArray& listing)
{
    std::vector<ListingFile> files;
    // Holds indexes rather than pointers, as the vector may move its elements when it grows.
    QHash<QString, std::size_t> position;
    for (const QJsonValue& element : listing) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue url = object.value(QStringLiteral("download_url"));
        if (object.value(QStringLiteral("type")).toString() != u"file" || !name.isString() || !url.isString())
            continue;
        ListingFile file{name.toString(), url.toString()};
        // A repeated name keeps the first one's place and takes the later values.
        if (const auto it = position.constFind(file.name); it != position.constEnd()) {
            files[*it] = std::move(file);
        } else {
            // Comes before push_back for two reasons: the size is still the index the new file
            // will get, and the name is read before the file is moved from.
            position.insert(file.name, files.size());
            files.push_back(std::move(file));
        }
    }
    return files;
}

}  // namespace

QString FreeStreamsIndexConfig::listingUrl() const
{
    return apiBase + QStringLiteral("/repos/") + owner + u'/' + repository + QStringLiteral("/contents/streams");
}

bool isDownloadableAddress(const QString& address)
{
    // Strict mode rejects malformed addresses that Qt's tolerant mode would repair. Trimming
    // affects this test alone; the caller's string is unchanged.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

FreeStreamsRepository::FreeStreamsRepository(FileCacheManager& cache, const glaze::Clock& clock, const Logger& logger,
                                             const FreeStreamsTables& tables, FreeStreamsIndexConfig config)
    : _cache(cache), _clock(clock), _logger(logger), _tables(tables), _config(std::move(config))
{
}

// A quick look at the text, not a parse. The brackets need not match, so "[1}" passes here and is
// turned down by the parser in load.
bool FreeStreamsRepository::isValidJson(const QString& text, const Logger& logger)
{
    if (text.isEmpty())
        return false;
    const QString trimmed = text.trimmed();
    if (!(trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) || !(trimmed.endsWith(u'}') || trimmed.endsWith(u']')))
        return false;
    if (text.contains(u"<html") || text.contains(u"<HTML") || text.contains(u"<!DOCTYPE"))
        return false;
    // An error answer from the service is itself well-formed JSON and passes the bracket test, so
    // it has to be recognised by its wording.
    if (text.contains(u"\"message\":") && text.contains(u"rate limit")) {
        logger.logW(QStringLiteral("Free Streams: GitHub API rate limit detected"));
        return false;
    }
    return true;
}

// Each round ends in one of three ways: it returns valid text, throws on the last attempt, or
// waits and goes round again. An unusable address and a failed download take the same path as an
// invalid body.
QCoro::Task<QString> FreeStreamsRepository::getJsonWithCache()
{
    const QString address = _config.listingUrl();
    const HttpHeaders headers{
        {QStringLiteral("user-agent"), QStringLiteral("Korvid FreeStreams")},
        {QStringLiteral("accept"), QStringLiteral("application/vnd.github+json,application/json")}};
    for (int attempt = 1;; ++attempt) {
        // Gives 500 << 0 = 500 after the first attempt and 500 << 1 = 1000 after the second; the
        // third throws before it would wait.
        const int waitMs = kFirstRetryMs << (attempt - 1);
        const QString of = QStringLiteral("%1/%2").arg(attempt).arg(kMaxAttempts);
        QString error;
        bool invalidBody = false;
        if (!isDownloadableAddress(address)) {
            error = QStringLiteral("the index address is not an http or https address");
        } else {
            try {
                QString text = co_await _cache.getFileAsString(address, headers);
                if (isValidJson(text, _logger))
                    co_return text;
                _logger.logW(QStringLiteral("Free Streams: Invalid JSON detected (attempt %1), clearing cache and "
                                            "retrying...")
                                 .arg(of));
                // Without this the next attempt could be answered with the same bad body from the
                // cache.
                _cache.removeFile(address);
                invalidBody = true;
                error = QStringLiteral("Invalid JSON response from %1 after %2 attempts. Response preview: %3")
                            .arg(address)
                            .arg(kMaxAttempts)
                            .arg(text.left(kPreviewChars));
            } catch (const std::exception& thrown) {
                // Only the text is kept here, because co_await is not allowed inside a catch
                // block; logging and waiting follow below.
                error = describe(thrown);
            }
        }
        // An invalid body was already logged above, so it is logged again only when it was the
        // last attempt.
        if (!invalidBody || attempt == kMaxAttempts)
            _logger.logW(QStringLiteral("Free Streams: Fetch attempt %1 failed: %2").arg(of, error));
        if (attempt == kMaxAttempts)
            throw failure(QStringLiteral("Failed to load data from %1 after %2 attempts: %3")
                              .arg(address)
                              .arg(kMaxAttempts)
                              .arg(error));
        if (!invalidBody)
            _logger.logI(QStringLiteral("Free Streams: Retrying in %1ms...").arg(waitMs));
        co_await _clock.sleep(waitMs);
    }
}

QCoro::Task<FreeStreamsResult> FreeStreamsRepository::load(LocaleCodes given, LocaleCodes platform)
{
    const QString text = co_await getJsonWithCache();
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // The listing of a folder is an array. An object can pass isValidJson and still end here, as
    // does text that does not parse.
    if (!document.isArray())
        throw failure(QStringLiteral("Failed to parse streams JSON from GitHub API. Response preview: %1...")
                          .arg(text.left(kPreviewChars)));
    std::vector<FreeStreamsPlaylist> playlists;
    for (const ListingFile& file : usableFiles(document.array())) {
        // Files that yield no playlist are left out without an error.
        if (auto playlist = playlistFromFile(file, _tables))
            playlists.push_back(std::move(*playlist));
    }
    co_return buildFreeStreamsCatalogue(playlists, resolveLocale(given, platform), _tables);
}

bool FreeStreamsRepository::isPlaylistSaved(const ProviderRegistry& registry, const QString& downloadUrl)
{
    return getSavedProviderName(registry, downloadUrl).has_value();
}

std::optional<QString> FreeStreamsRepository::getSavedProviderName(const ProviderRegistry& registry,
                                                                   const QString& downloadUrl)
{
    // Without this check an empty address would match the first source that has no playlist
    // address.
    if (downloadUrl.isEmpty())
        return std::nullopt;
    for (const auto& [name, provider] : registry) {
        // The comparison is exact, so an address that differs only in case or a trailing slash
        // counts as not saved.
        if (provider.details.m3uUrl == downloadUrl)
            return name;
    }
    return std::nullopt;
}

}  // namespace korvid::onboarding
