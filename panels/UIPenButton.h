#pragma once

#include "widgets/CustomWidget.h"

class EngineBrush;
class QLabel;

/// One brush of the brush list: its preview stroke and its name. The brush belongs to the engine runtime.
class UIPenButton : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIPenButton(EngineBrush *brush, QWidget *parent = nullptr);

    /// A change shows in the look; becoming checked announces the button.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    EngineBrush *brush() const { return m_brush; }
    QString name() const;
    /// Points the brush at its eraser or at its pen variant.
    void setEraserVariant(bool eraser);

signals:
    void checked(UIPenButton *button);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showLook();

    EngineBrush *m_brush;
    bool m_checked = false;
    QLabel *m_name;
};
