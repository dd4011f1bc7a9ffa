#pragma once

#include <QImage>
#include <QPushButton>

#include <functional>

/// A flat, checkable button that shows a picture as its icon.
///
/// Presses are left to the parent widget, so a picture inside a row lets the row react to the press; the release is
/// reported through clickImageWidget. Sources are resource paths, file paths, or web addresses, which the web layer
/// fetches through the downloader it installs.
class ImageWidget : public QPushButton
{
    Q_OBJECT

public:
    /// Called on the GUI thread with the local copy of a downloaded picture, or an empty path when it failed.
    using DownloadDone = std::function<void(const QString &localPath)>;
    /// Fetches `url` and calls `done` on the GUI thread; `context` is the widget that waits for it and may be gone by
    /// then (the widget guards itself, a downloader may use the context to drop the request early).
    using Downloader = std::function<void(const QString &url, QObject *context, DownloadDone done)>;

    explicit ImageWidget(const QString &source = QString(), QWidget *parent = nullptr, bool async = false);

    /// With `async` the file is read and deciphered on the thread pool and shown once decoded; an empty source clears
    /// the icon.
    void setImage(const QString &source, bool async = false);
    void setImageData(const QImage &image);
    /// The space kept between the icon and the button's edge.
    void setIconMargin(int margin);

    static void setDownloader(Downloader downloader);
    static bool isWebAddress(const QString &source);

signals:
    void clickImageWidget(ImageWidget *widget);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitIcon();
    void loadLocal(const QString &path, bool async);

    int m_iconMargin = 0;
    /// Counts the requests, so that a picture that arrives after another one was asked for is dropped.
    quint64 m_request = 0;
};
