#pragma once

#include <QWidget>

class Params;

/// The plain widget most of the program's widgets are made of: it paints the background its style sheet gives it
/// (so "CustomWidget{...}" and object-name rules colour it) and reports clicks of the left button.
class CustomWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CustomWidget(QWidget *parent = nullptr);

    static CustomWidget *create();
    static CustomWidget *create(const QString &objectName);

    /// The widget's own parameter set, made as its child on first use.
    Params *params();

signals:
    void mousePressed();
    void mouseReleased();
    void mouseDoubleClick();

protected:
    /// Paints over the style-sheet background; empty here.
    virtual void paintContent(QPainter *painter);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    Params *m_params = nullptr;
};
