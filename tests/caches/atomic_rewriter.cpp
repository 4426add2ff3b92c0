// A helper process for the chunk cache's crash test: rewrites one file atomically, over and over, with the
// gzip JSON {"x": "aaa..."} of 20 million letters, until it is killed. Being a process of its own, it can be
// killed at any instant without the test process forking.
// Usage: atomic_rewriter <file>
#include "app/caches/atomic_file.h"
#include "app/caches/gzip.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: atomic_rewriter <file>\n", stderr);
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const std::string text = nlohmann::ordered_json{{"x", std::string(20'000'000, 'a')}}.dump();
    const auto bytes = korvid::gzipCompress(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!bytes)
        return 1;
    for (;;) {
        if (korvid::replaceFileAtomically(target, *bytes))
            return 1;
    }
}
