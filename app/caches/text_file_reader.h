#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

namespace korvid {

class GzipInflater;

// Reads a file as text a block at a time, inflated on the way when its first two bytes are the gzip mark (whatever
// its name), never holding it whole: the guide files and the cached playlists. One thread at a time.
class TextFileReader {
public:
    enum class Failure {
        none,
        unreadable,  // the file cannot be opened or read; error() says why
        brokenGzip,  // corrupt gzip data; the text inflated before the break has been handed out
        tooLarge,    // the inflated text would pass the cap; none of the block that passed it is handed out
    };

    // maxInflatedBytes bounds the text a gzip file may inflate to ("gzip bombs").
    explicit TextFileReader(qint64 maxInflatedBytes);
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // False when the file cannot be opened (failure() is then unreadable).
    bool open(const QString& path);
    // The next piece of text, valid until the next call; empty at the end and once reading has failed.
    QByteArrayView next();
    // Up to `size` bytes of the next text into `into` (a plain file's straight from the file): 0 at the end and once
    // reading has failed. Not to be mixed with next() in one pass.
    qint64 read(char* into, qint64 size);
    // Starts again at the first byte; false when the file cannot be read from there.
    bool rewind();

    bool gzip() const { return _gzip; }
    qint64 fileSize() const { return _file.size(); }
    // File bytes read so far (compressed bytes for gzip).
    qint64 fileBytesRead() const { return _fileBytesRead; }
    // At the end of a gzip file: false when its last member was cut short.
    bool complete() const;
    Failure failure() const { return _failure; }
    QString error() const { return _error; }

private:
    QByteArrayView fail(Failure failure, const QString& error);

    qint64 _maxInflatedBytes;
    QFile _file;
    bool _gzip = false;
    bool _first = true;  // the first block is small whatever the file holds
    std::unique_ptr<GzipInflater> _inflater;
    QByteArray _block;
    QByteArray _inflated;
    QByteArrayView _unread;  // of the last piece, not yet handed out by read()
    qint64 _fileBytesRead = 0;
    Failure _failure = Failure::none;
    QString _error;
};

}  // namespace korvid
