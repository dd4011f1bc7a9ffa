/*
 * Reads and decodes a picture on a pool thread, then hands it to the GUI thread as a button icon.
 * A request number stored on the button ties each result to its request.
 */
#include "panels/DecryptPenTexRunnable.h"

#include "engine/storage/EncryptedFile.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QThreadPool>
#include <QVariant>

namespace {

constexpr char RequestProperty[] = "iconRequest";

/// GUI thread only.
quint64 nextRequest(QAbstractButton *button)
{
    // A button without the property reads as 0, so its first request is number 1.
    const quint64 request = button->property(RequestProperty).toULongLong() + 1;
    button->setProperty(RequestProperty, request);
    return request;
}

} // namespace

// Construct it on the GUI thread, because taking the number writes to the button.
DecryptPenTexRunnable::DecryptPenTexRunnable(QAbstractButton *button, const QString &path)
    : m_button(button)
    , m_path(path)
    , m_request(button ? nextRequest(button) : 0)
{
    setAutoDelete(true);
}

DecryptPenTexRunnable::~DecryptPenTexRunnable() = default;

void DecryptPenTexRunnable::run()
{
    const QByteArray bytes = readEncryptedFile(m_path, false, true);
    // QImage may be used off the GUI thread; the conversion to QPixmap waits for the queued call.
    QImage image;
    if (!bytes.isNull())
        image.loadFromData(bytes);
    // The application object lives on the GUI thread, so the call runs there; the button is looked at only there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [button = m_button, request = m_request, image] {
            // If request 1 is still loading when setIconNow() makes the number 2, result 1 is
            // dropped here.
            if (!button || button->property(RequestProperty).toULongLong() != request)
                return;
            button->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
        },
        Qt::QueuedConnection);
}

void DecryptPenTexRunnable::start(QAbstractButton *button, const QString &path)
{
    QThreadPool::globalInstance()->start(new DecryptPenTexRunnable(button, path), 0);
}

void DecryptPenTexRunnable::setIconNow(QAbstractButton *button, const QString &path)
{
    nextRequest(button);
    button->setIcon(path.isEmpty() ? QIcon() : QIcon(path));
}
