#pragma once

#include <QColor>
#include <QWidget>

/// The foreground and background colour of the colour panel's settings (color1 and color2) as two overlapping
/// swatches, the foreground top left, the background bottom right; the one lying on top is the colour being edited.
/// A click on the swatch beneath brings it to the top.
class ForeBackColorSwitchButton : public QWidget
{
    Q_OBJECT

public:
    enum ForeBack { Fore = 0, Back = 1 };
    Q_ENUM(ForeBack)

    static constexpr int Side = 40;
    static constexpr int SwatchSide = 24;

    explicit ForeBackColorSwitchButton(QWidget *parent = nullptr);

    /// The swatch on top.
    ForeBack current() const { return m_current; }
    QColor color(ForeBack which) const;
    /// Stores the colour in the settings, announces it there, has the settings saved and repaints; emits nothing of its
    /// own.
    void setColor(ForeBack which, const QColor &color);

    QRect swatchRect(ForeBack which) const;

signals:
    /// A click brought the other swatch to the top; `color` is its colour.
    void changed(ForeBack which, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ForeBack m_current = Fore;
    /// Where a press landed on the swatch beneath, until its release.
    bool m_pressedBeneath = false;
};

using ForeBack = ForeBackColorSwitchButton::ForeBack;
