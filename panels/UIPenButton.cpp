/*
 * Shows one brush as a tile with its preview picture and its name, and follows later changes of
 * both. A press goes to setChecked, which redraws the frame and emits checked. Unchecking is
 * silent and has to come from outside: the tile never unchecks itself, so a second press on it
 * changes nothing.
 */
#include "panels/UIPenButton.h"

#include "engine/EngineBrush.h"
#include "engine/render/BrushImageLibrary.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

UIPenButton::UIPenButton(EngineBrush *brush, QWidget *parent)
    : CustomWidget(parent)
    , m_brush(brush)
{
    setFixedHeight(40);
    // Draws the unchecked frame from the start, since setChecked returns early while the state
    // stays false.
    showLook();
    QVBoxLayout *layout = UI::vbox(7, 2, 7, 2, 0, this);
    const QString previewPath = brush->previewImagePath();
    auto *preview = new ImageWidget(previewPath, this);
    preview->setFixedSize(80, 25);
    layout->addWidget(preview, 1);
    // A new or imported brush gets its preview drawn only when it is first shown as the current brush.
    if (!previewPath.startsWith(':') && !QFileInfo::exists(previewPath)) {
        if (BrushImageLibrary *library = BrushImageLibrary::current()) {
            // The signal carries a brush id, so the lambda compares it with a copy of this brush's
            // id and need not touch the brush again. With the preview as context, the connection
            // ends with that widget.
            connect(library, &BrushImageLibrary::previewImageWritten, preview,
                    [preview, id = brush->id()](const QString &brushId, const QString &path) {
                        if (brushId == id)
                            preview->setImage(path);
                    });
        }
    }
    m_name = new QLabel(brush->getS("name"), this);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setStyleSheet("font-family:SimSun;font-size:12px;font-weight:400;color:#666666;");
    layout->addWidget(m_name);
    connect(brush, &Params::changedS, this, [this](const QString &key, const QString &value) {
        if (key == "name")
            m_name->setText(value);
    });
}

QString UIPenButton::name() const
{
    return m_name->text();
}

void UIPenButton::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    showLook();
    if (checked)
        emit this->checked(this);
}

void UIPenButton::setEraserVariant(bool eraser)
{
    m_brush->useEraserVariant(eraser);
}

void UIPenButton::showLook()
{
    setStyleSheet(m_checked ? ".UIPenButton{   background:#F5F6F7;   border:1px solid #297CFF;   border-radius:4px;}"
                            : ".UIPenButton{   background:#F5F6F7;   border-radius:4px;   border:none;}");
}

void UIPenButton::mousePressEvent(QMouseEvent *event)
{
    if (!m_checked)
        setChecked(true);
    event->accept();
}
