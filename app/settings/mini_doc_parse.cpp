/*
 * Splits a small Markdown subset into line blocks and inline spans, using regular expressions and
 * no nesting. parseDocument classifies each line through parseLine; a paragraph's or heading's
 * text is cut up later by inlineSpans. Targets are passed on as written, and openableLink decides
 * separately which may be used.
 */
#include "app/settings/mini_doc_parse.h"

#include <QRegularExpression>

namespace korvid::settings {

namespace {

// Compiled once per call site; they hold no per-window state.
const QRegularExpression& linkRe()
{
    static const QRegularExpression re(QStringLiteral(R"(\[([^\]]+)\]\(([^)]+)\))"));
    return re;
}
const QRegularExpression& imageRe()
{
    static const QRegularExpression re(QStringLiteral(R"(!\[([^\]]*)\]\(([^)]+)\))"));
    return re;
}
const QRegularExpression& tokenRe()
{
    // An image may have empty alternative text, but a link needs a label: "![](x)" is a token,
    // "[](x)" stays plain text.
    static const QRegularExpression re(QStringLiteral(R"((!\[[^\]]*\]\([^)]+\)|\[[^\]]+\]\([^)]+\)))"));
    return re;
}

}  // namespace

Block parseLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    // The space is required, so "#Title" and "### Title" are paragraphs. Indentation is ignored
    // for headings, while a paragraph keeps its line untrimmed.
    if (trimmed.startsWith(u"# "))
        return {BlockType::h1, trimmed.mid(2), {}, {}};
    if (trimmed.startsWith(u"## "))
        return {BlockType::h2, trimmed.mid(3), {}, {}};
    QRegularExpressionMatchIterator images = imageRe().globalMatch(trimmed);
    if (images.hasNext()) {
        const QRegularExpressionMatch first = images.next();
        // The only image must cover the whole trimmed line; "![a](b) text" or two images make a
        // paragraph with inline images.
        if (!images.hasNext() && first.capturedStart() == 0 && first.capturedLength() == trimmed.size())
            return {BlockType::image, {}, first.captured(2), first.captured(1)};
    }
    return {BlockType::paragraph, line, {}, {}};
}

std::vector<Block> parseDocument(const QString& source)
{
    std::vector<Block> blocks;
    for (const QString& line : source.split(u'\n'))
        blocks.push_back(parseLine(line));
    return blocks;
}

std::vector<Span> inlineSpans(const QString& text)
{
    std::vector<Span> spans;
    // End of the last token, from which the next plain text starts. "a [b](c) d" gives the text "a
    // ", the link b, then from position 8 the text " d".
    qsizetype end = 0;
    QRegularExpressionMatchIterator tokens = tokenRe().globalMatch(text);
    while (tokens.hasNext()) {
        const QRegularExpressionMatch token = tokens.next();
        if (token.capturedStart() > end)
            spans.push_back({Span::Kind::text, text.mid(end, token.capturedStart() - end), {}});
        const QString whole = token.captured();
        // Images are tested first because linkRe also matches inside "![a](b)" and would turn each
        // image with alternative text into a link.
        if (const QRegularExpressionMatch image = imageRe().match(whole); image.hasMatch()) {
            spans.push_back({Span::Kind::image, image.captured(1), image.captured(2)});
        } else {
            const QRegularExpressionMatch link = linkRe().match(whole);
            spans.push_back({Span::Kind::link, link.captured(1), link.captured(2)});
        }
        end = token.capturedEnd();
    }
    if (end < text.size())
        spans.push_back({Span::Kind::text, text.mid(end), {}});
    return spans;
}

std::optional<QUrl> openableLink(const QString& target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test turns away "http:page", which has the right scheme but names no server;
    // relative and file targets fail on the scheme.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

}  // namespace korvid::settings
