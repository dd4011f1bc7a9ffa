#pragma once

#include <QPointer>
#include <QWidget>

class Params;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QyxSlider;

/// A labelled slider with an optional spin box, bound to one number of a Params.
///
/// Slider and spin box show the number times the scale, and what the user sets there goes back divided by it. A
/// curved slider gives small values more room: its positions 1 to 1000 map onto the range quadratically.
class UISliderItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CurvedPositions = 1000;

    UISliderItem(const QString &label, Params *params, const QString &name, QWidget *parent = nullptr);

    UISliderItem *setRange(float min, float max, float scale = 1, const QString &suffix = QString(),
                           bool linear = true);
    /// The range follows the numbers `minName` and `maxName` of the same Params.
    UISliderItem *setRangeParams(const QString &minName, const QString &maxName, float scale = 1,
                                 const QString &suffix = QString(), bool linear = true);
    /// Appends the spin box, after a thin separator when asked; without frame it is drawn bare.
    UISliderItem *addEditor(bool separator, bool framed);
    UISliderItem *setMargins(int left, int top, int right, int bottom);

    QyxSlider *slider() const { return m_slider; }
    /// Null until addEditor.
    QSpinBox *editor() const { return m_editor; }

private:
    void onParamChanged(const QString &name);
    void applyRange(int min, int max);
    void showValue();
    void onSliderMoved(int position);
    void onEditorChanged(int value);
    void write(int scaled);
    int positionOf(int scaled) const;
    int scaledAt(int position) const;
    int currentScaled() const;

    QPointer<Params> m_params;
    QString m_name;
    QString m_minName;
    QString m_maxName;
    float m_scale = 1;
    bool m_linear = true;
    int m_min = 0;
    int m_max = 100;
    QString m_suffix;
    QHBoxLayout *m_layout;
    QLabel *m_label;
    QyxSlider *m_slider;
    QSpinBox *m_editor = nullptr;
    /// Set while this item writes the number, so that its own change does not move the slider under the pointer.
    bool m_writing = false;
};
