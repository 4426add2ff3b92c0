/*
 * Turns parsed blocks and spans into a rich-text document and rebuilds the whole of it whenever an
 * image arrives or fails. Each build starts from the unchanged source, numbers the links afresh in
 * _links and asks pictureFor for what each image shows at that moment. Finished pictures stay in
 * _loaded across builds, so repeated rebuilds do not scale and round them again. A click carries
 * only a link's number, which openLink turns back into a target and checks before opening.
 */
#include "app/settings/mini_doc.h"

#include "app/widgets/image_loader.h"
#include "glaze/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace korvid::settings {

namespace {

// Private prefixes for names inside the document: a link carries its index in _links, an image the
// address under which its picture is stored as a resource.
const QString kLinkScheme = QStringLiteral("minidoc-link:");
const QString kImageScheme = QStringLiteral("minidoc-image:");
constexpr double kH1Scale = 1.6;
constexpr double kH2Scale = 1.35;
constexpr double kDefaultPointSize = 14;

QImage rounded(const QImage& image)
{
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the corners outside the clip must be made transparent
    // first.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(out.rect()), MiniDoc::kImageRadius, MiniDoc::kImageRadius);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, image);
    return out;
}

QImage failureBox(const QString& address, const QFont& font, const QColor& colour, int width)
{
    // At least 200 wide, so a narrow or not yet laid out view still gives a usable box: a viewport
    // of 180 asks for 148 and gets 200.
    QImage box(std::max(width, 200), MiniDoc::kFailureBoxHeight, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u26D4 image failed: ") + address);
    return box;
}

}  // namespace

MiniDoc::MiniDoc(QString source, std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QTextBrowser(parent), _source(std::move(source)), _openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("MiniDoc"));
    // The browser must not follow links itself, as that would replace the document; a click then
    // only emits anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString href = url.toString();
        if (href.startsWith(kLinkScheme))
            openLink(href.mid(kLinkScheme.size()).toInt());
    });
    build();
}

void MiniDoc::showEvent(QShowEvent* event)
{
    QTextBrowser::showEvent(event);
    // Set only once a loader is found, so a show without one tries again next time, while later
    // shows do not connect twice and double the rebuilds.
    if (_listening)
        return;
    // The window's image loader is reachable once the document sits in the window.
    if (widgets::ImageLoader* loader = widgets::ImageLoader::of(this)) {
        _listening = true;
        connect(loader, &widgets::ImageLoader::imageReady, this, [this](const QString&, const QImage&) { build(); });
        connect(loader, &widgets::ImageLoader::imageFailed, this, [this](const QString&) { build(); });
        build();
    }
}

void MiniDoc::openLink(int index)
{
    if (index < 0 || index >= _links.size())
        return;
    // The target is kept as written in the source, so it is checked here, at the moment of
    // opening; a refused target does nothing.
    if (const auto url = openableLink(_links.at(index)); url && _openUrl)
        _openUrl(*url);
}

QImage MiniDoc::imageShown(const QString& address) const
{
    return document()->resource(QTextDocument::ImageResource, QUrl(kImageScheme + address)).value<QImage>();
}

// Gives the finished picture, the failure box or a transparent placeholder, in that order of
// preference. An address that openableLink refuses never reaches the loader and gets the failure
// box at once. While an image is pending, or no loader is reachable yet, the placeholder stands in
// until a later build asks again.
QImage MiniDoc::pictureFor(const QString& address)
{
    if (_loaded.contains(address))
        return _loaded.value(address);
    widgets::ImageLoader* loader = widgets::ImageLoader::of(this);
    const CachedImageProvider provider{address, 0, kImageHeight, 1.0};
    const bool refused = !openableLink(address);
    if (loader && !refused) {
        if (const QImage image = loader->image(provider); !image.isNull()) {
            // Only shrinks, keeping the proportions: 800 by 480 becomes 400 by 240, while a
            // picture 100 high keeps its size. Rounding comes after scaling, so the corner radius
            // is the same on all pictures.
            _loaded.insert(address, rounded(image.height() > kImageHeight
                                                ? image.scaledToHeight(kImageHeight, Qt::SmoothTransformation)
                                                : image));
            return _loaded.value(address);
        }
    }
    if (refused || (loader && loader->status(provider) == widgets::ImageLoader::Status::Failed)) {
        _failed.insert(address);
        return failureBox(address, font(), palette().color(QPalette::Text), viewport()->width() - 32);
    }
    // One pixel wide but as high as the tallest picture, so the line already has its room before
    // the image arrives.
    QImage placeholder(1, kImageHeight, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::transparent);
    return placeholder;
}

void MiniDoc::insertImage(QTextCursor& cursor, const QString& address, const QString& alt, int margin)
{
    const QString name = kImageScheme + address;
    const QImage picture = pictureFor(address);
    // Registered before the image is inserted, so the document finds the picture under this name
    // when it lays out the line.
    document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    if (!alt.isEmpty())
        format.setToolTip(alt);
    // The margin acts as a switch, not a width: 2 for an inline image puts one no-break space on
    // each side, 0 for an image block puts none.
    if (margin > 0)
        cursor.insertText(QString(QChar::Nbsp));
    cursor.insertImage(format);
    if (margin > 0)
        cursor.insertText(QString(QChar::Nbsp));
}

void MiniDoc::insertSpans(QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
{
    for (const Span& span : inlineSpans(text)) {
        switch (span.kind) {
            case Span::Kind::text:
                cursor.insertText(span.text, format);
                break;
            case Span::Kind::image:
                insertImage(cursor, span.target, span.text, 2);
                break;
            case Span::Kind::link: {
                QTextCharFormat link = format;
                link.setAnchor(true);
                // The size before the append is the index the target is about to get: the first
                // link becomes number 0. Appending earlier would make each link open the next
                // one's target.
                link.setAnchorHref(kLinkScheme + QString::number(_links.size()));
                link.setForeground(glaze::Theme::of(this).colours().info);
                link.setFontUnderline(true);
                _links.append(span.target);
                cursor.insertText(span.text, link);
                break;
            }
        }
    }
}

// Numbering restarts with _links cleared, so link numbers and document always come from the same
// build.
void MiniDoc::build()
{
    const int scroll = verticalScrollBar()->value();
    _links.clear();
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    const QFont base = font();
    // pointSizeF is -1 for a font sized in pixels, which would give negative heading sizes. With a
    // base of 10, h1 gets 16 and h2 13.5.
    const double baseSize = base.pointSizeF() > 0 ? base.pointSizeF() : kDefaultPointSize;
    bool first = true;
    for (const Block& block : parseDocument(_source)) {
        QTextBlockFormat blockFormat;
        QTextCharFormat charFormat;
        charFormat.setFont(base);
        switch (block.type) {
            case BlockType::h1:
                blockFormat.setTopMargin(8);
                blockFormat.setBottomMargin(4);
                charFormat.setFontPointSize(baseSize * kH1Scale);
                charFormat.setFontWeight(QFont::ExtraBold);
                break;
            case BlockType::h2:
                blockFormat.setTopMargin(6);
                blockFormat.setBottomMargin(4);
                charFormat.setFontPointSize(baseSize * kH2Scale);
                charFormat.setFontWeight(QFont::Bold);
                break;
            case BlockType::image:
                blockFormat.setTopMargin(8);
                blockFormat.setBottomMargin(8);
                break;
            case BlockType::paragraph:
                break;
        }
        // A cleared document still holds one empty block. The first block reuses it, as inserting
        // another would leave a blank line at the top.
        if (first)
            cursor.setBlockFormat(blockFormat);
        else
            cursor.insertBlock(blockFormat, charFormat);
        first = false;
        if (block.type == BlockType::image)
            insertImage(cursor, block.address, block.alt, 0);
        else
            insertSpans(cursor, block.text, charFormat);
    }
    // The view stays where the reader was, not at the end where the last insertion left the cursor.
    setTextCursor(QTextCursor(doc));
    // Comes after refilling, because the emptied document had no range to scroll in; a value
    // beyond the new range is held to its end.
    verticalScrollBar()->setValue(scroll);
}

}  // namespace korvid::settings
