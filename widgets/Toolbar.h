#pragma once

#include "widgets/Tool.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QSlider;
class QSpinBox;

/// A titled slider with a number field beside it, the two kept in step.
class ToolbarSlider : public QWidget
{
    Q_OBJECT

public:
    ToolbarSlider(const QString &title, int minimum, int maximum, const QString &suffix, QWidget *parent = nullptr);

    int value() const;
    /// Announces nothing: for showing a value that changed elsewhere.
    void setValue(int value);
    void setRange(int minimum, int maximum);

    QSlider *slider() const { return m_slider; }
    QSpinBox *spinBox() const { return m_spinBox; }

signals:
    /// The user moved the slider or typed a number.
    void valueChanged(int value);

private:
    QSlider *m_slider;
    QSpinBox *m_spinBox;
};

/// The base of the option bars, one for each tool that has options: a row of controls above the work area.
class Toolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Height = 40;

    explicit Toolbar(Tool::ToolId tool, QWidget *parent = nullptr);

    Tool::ToolId tool() const { return m_tool; }

protected:
    /// Adds the tool's name at the left.
    void addTitle();
    ToolbarSlider *addSlider(const QString &title, int minimum, int maximum, const QString &suffix = {});
    /// A row of checkable buttons of which one is checked; `changed` gets the index of the one the user checks.
    QList<QAbstractButton *> addChoice(const QStringList &texts, int checked, std::function<void(int)> changed);
    QAbstractButton *addSwitch(const QString &text, bool checked, std::function<void(bool)> changed);
    /// Closes the row.
    void finish();

private:
    QHBoxLayout *m_layout;
    const Tool::ToolId m_tool;
};
