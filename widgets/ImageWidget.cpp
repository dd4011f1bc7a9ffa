#include "widgets/ImageWidget.h"

#include "engine/storage/EncryptedFile.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QtConcurrent>

namespace {
ImageWidget::Downloader &downloader()
{
    static ImageWidget::Downloader instance;
    return instance;
}
} // namespace

ImageWidget::ImageWidget(const QString &source, QWidget *parent, bool async)
    : QPushButton(parent)
{
    setFlat(true);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setImage(source, async);
}

void ImageWidget::setDownloader(Downloader downloader)
{
    ::downloader() = std::move(downloader);
}

bool ImageWidget::isWebAddress(const QString &source)
{
    return source.startsWith("http://", Qt::CaseInsensitive) || source.startsWith("https://", Qt::CaseInsensitive);
}

void ImageWidget::setImage(const QString &source, bool async)
{
    const quint64 request = ++m_request;
    setIcon(QIcon());
    if (source.isEmpty())
        return;
    if (!isWebAddress(source)) {
        loadLocal(source, async);
        return;
    }
    if (!::downloader())
        return;
    const QPointer<ImageWidget> self(this);
    ::downloader()(source, this, [self, request](const QString &localPath) {
        if (self && self->m_request == request && !localPath.isEmpty())
            self->loadLocal(localPath, false);
    });
}

void ImageWidget::loadLocal(const QString &path, bool async)
{
    if (!async) {
        setIcon(QIcon(path));
        return;
    }
    const quint64 request = m_request;
    auto *watcher = new QFutureWatcher<QImage>(this);
    // The watcher goes with the widget, so a picture decoded after the widget is gone is never delivered.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        if (request == m_request && !image.isNull())
            setIcon(QIcon(QPixmap::fromImage(image)));
    });
    watcher->setFuture(QtConcurrent::run([path] { return QImage::fromData(readEncryptedFile(path, false, true)); }));
}

void ImageWidget::setImageData(const QImage &image)
{
    ++m_request;
    setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

void ImageWidget::setIconMargin(int margin)
{
    m_iconMargin = qMax(0, margin);
    fitIcon();
}

void ImageWidget::fitIcon()
{
    setIconSize(QSize(qMax(0, width() - 2 * m_iconMargin), qMax(0, height() - 2 * m_iconMargin)));
}

void ImageWidget::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    fitIcon();
}

void ImageWidget::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void ImageWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->ignore();
}

void ImageWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // The parent saw the press, so it sees the release as well.
    event->ignore();
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clickImageWidget(this);
}
