#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

/// The foreground and background colour as two overlapping swatches, the foreground top left, the background bottom
/// right; the one lying on top is the colour being edited. A click on the swatch beneath brings it to the top.
///
/// The two colours belong to the colour panel's settings, above this library: the application hands over where they
/// live at start (setColorStore). Until then the widget keeps them itself.
class ForeBackColorSwitchButton : public QWidget
{
    Q_OBJECT

public:
    enum ForeBack { Fore = 0, Back = 1 };
    Q_ENUM(ForeBack)

    struct ColorStore
    {
        /// The foreground (Fore) or background (Back) colour.
        std::function<QColor(ForeBack which)> color;
        /// Stores the colour, announces the change and has the settings saved.
        std::function<void(ForeBack which, const QColor &color)> setColor;
        /// Optional: an object with a signal changed(), after which the swatches are painted again.
        QObject *notifier = nullptr;
    };

    static constexpr int Side = 40;
    static constexpr int SwatchSide = 24;

    explicit ForeBackColorSwitchButton(QWidget *parent = nullptr);

    static void setColorStore(ColorStore store);

    /// The swatch on top.
    ForeBack current() const { return m_current; }
    QColor color(ForeBack which) const;
    /// Stores the colour and repaints; announces nothing of its own.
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
    void watchStore();

    ForeBack m_current = Fore;
    /// Where a press landed on the swatch beneath, until its release.
    bool m_pressedBeneath = false;
    QColor m_own[2] = {QColor(0xff, 0, 0), QColor(0, 0, 0xff)};
    QPointer<QObject> m_watched;
};

using ForeBack = ForeBackColorSwitchButton::ForeBack;
