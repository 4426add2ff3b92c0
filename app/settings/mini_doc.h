#pragma once

#include "app/settings/mini_doc_parse.h"

#include <QHash>
#include <QStringList>
#include <QTextBrowser>

#include <functional>

namespace korvid::settings {

// A Markdown text shown as one rich-text document, one block per source line: headings at 1.6 and 1.35 times the
// base size, links underlined in the theme's accent colour, images (through the window's image loader) scaled to at
// most 240 high with rounded corners, and a box "⛔ image failed: <address>" for one that cannot be loaded. Text is
// inserted as text, never read as markup. A link opens through `openUrl` only when it is an http or https address.
// GUI thread only.
class MiniDoc final : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr int kImageHeight = 240;
    static constexpr int kImageRadius = 12;
    static constexpr int kFailureBoxHeight = 80;

    MiniDoc(QString source, std::function<void(const QUrl&)> openUrl, QWidget* parent = nullptr);

    [[nodiscard]] const QStringList& linkTargets() const { return _links; }
    // What a tap on the link numbered `index` does.
    void openLink(int index);
    // The picture standing for an image address in the document (the image, its failure box, or a placeholder).
    [[nodiscard]] QImage imageShown(const QString& address) const;
    [[nodiscard]] bool imageFailed(const QString& address) const { return _failed.contains(address); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void insertSpans(QTextCursor& cursor, const QString& text, const QTextCharFormat& format);
    void insertImage(QTextCursor& cursor, const QString& address, const QString& alt, int margin);
    [[nodiscard]] QImage pictureFor(const QString& address);

    QString _source;
    std::function<void(const QUrl&)> _openUrl;
    QStringList _links;
    QHash<QString, QImage> _loaded;
    QSet<QString> _failed;
    bool _listening = false;
};

}  // namespace korvid::settings
