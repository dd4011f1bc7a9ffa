/*
 * Lets the user pick one picture, shows it as a small preview and reports its path. m_path is the
 * whole state: empty means nothing is chosen, and showState derives from it which of the stacked
 * children are visible. Adding and removing both update the path first, then the display, and emit
 * imageChanged last.
 */
#include "widgets/ImageSelector.h"

#include "widgets/StandardDialogs.h"

#include <QImageReader>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int Side = 50;
constexpr int RemoveSide = 16;
} // namespace

ImageSelector::ImageSelector(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(Side, Side);

    m_add = new QPushButton(this);
    m_add->setObjectName("image-selector-add");
    m_add->setIcon(QIcon(":/rc/svgs/tianjiatupian.svg"));
    m_add->setIconSize(QSize(20, 20));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setGeometry(0, 0, Side, Side);
    connect(m_add, &QPushButton::clicked, this, &ImageSelector::onAdd);

    m_picture = new QLabel(this);
    m_picture->setObjectName("image-selector-picture");
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setGeometry(0, 0, Side, Side);

    m_remove = new QPushButton(this);
    m_remove->setObjectName("image-selector-remove");
    m_remove->setIcon(QIcon(":/rc/svgs/shanchutupian.svg"));
    m_remove->setIconSize(QSize(RemoveSide, RemoveSide));
    m_remove->setFixedSize(RemoveSide, RemoveSide);
    m_remove->setFlat(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    connect(m_remove, &QPushButton::clicked, this, &ImageSelector::onRemove);

    showState();
}

QString ImageSelector::askForFile()
{
    return standardDialogs::openFileName(this, "反馈图片", "图片(*.jpg *.jpeg *.png)");
}

void ImageSelector::onAdd()
{
    const QString path = askForFile();
    // An empty path means that no file was chosen; the state stays as it is and no signal goes
    // out.
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    // Has to be set before read(), so that the orientation stored in a photo is applied to the
    // preview.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A file that is no picture would be sent along without the user seeing what it is.
    if (image.isNull()) {
        qDebug() << "Cannot read the picture" << path << reader.errorString();
        return;
    }
    m_path = path;
    // Scaling fills the square and the copy cuts off the rest at the right or bottom: 200 x 100
    // becomes 100 x 50, of which the left 50 x 50 remain.
    m_picture->setPixmap(QPixmap::fromImage(
        image.scaled(Side, Side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, Side, Side)));
    showState();
    emit imageChanged(m_path);
}

void ImageSelector::onRemove()
{
    if (m_path.isEmpty())
        return;
    m_path.clear();
    m_picture->clear();
    showState();
    emit imageChanged(QString());
}

void ImageSelector::showState()
{
    const bool chosen = !m_path.isEmpty();
    m_add->setVisible(!chosen);
    m_picture->setVisible(chosen);
    m_remove->setVisible(chosen);
    // The remove button lies over a corner of the picture and must be on top to be seen and
    // clicked.
    m_remove->raise();
}

void ImageSelector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_add->setGeometry(rect());
    m_picture->setGeometry(rect());
    // The constructor gives this button no position; it gets its place in the top right corner
    // here, at x = 50 - 16 = 34.
    m_remove->move(width() - RemoveSide, 0);
}
