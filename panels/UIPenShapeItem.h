#pragma once

#include "widgets/CustomWidget.h"

class ImageWidget;

/// One picture of a shape or texture picker, with an optional caption. The picture path rides in the property "img".
class UIPenShapeItem : public CustomWidget
{
    Q_OBJECT

public:
    UIPenShapeItem(const QString &source, const QString &caption, bool builtIn, QWidget *parent = nullptr);

    /// Checking announces the item, also when it was checked already.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    bool isBuiltIn() const { return m_builtIn; }
    ImageWidget *image() const { return m_image; }

signals:
    void checked(UIPenShapeItem *item);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    ImageWidget *m_image;
    bool m_checked = false;
    bool m_builtIn;
};
