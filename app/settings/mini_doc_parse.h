#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace korvid::settings {

// The little Markdown the acknowledgements are written in: one block per line, headings "# " and "## ", a line
// that is one image "![alt](address)", else a paragraph whose inline links "[label](target)" and images show in it.
enum class BlockType { h1, h2, image, paragraph };

struct Block {
    BlockType type = BlockType::paragraph;
    QString text;     // headings and paragraphs
    QString address;  // images
    QString alt;
    bool operator==(const Block&) const = default;
};

// A run of a block's text: plain text, a link or an image.
struct Span {
    enum class Kind { text, link, image };
    Kind kind = Kind::text;
    QString text;    // the text, or the link's label, or the image's alternative text
    QString target;  // the link's target or the image's address
    bool operator==(const Span&) const = default;
};

Block parseLine(const QString& line);
// One block per line of the source (split at line feeds; empty lines are blocks too).
std::vector<Block> parseDocument(const QString& source);
std::vector<Span> inlineSpans(const QString& text);
// The address a link opens: only an http or https target that parses as an address with a host; none otherwise.
std::optional<QUrl> openableLink(const QString& target);

}  // namespace korvid::settings
