#pragma once

#include <QObject>

class QApplication;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

/// The look of the application: its style sheet and the box layouts every builder makes.
class UI : public QObject
{
    Q_OBJECT

public:
    /// The process-wide object, made on first use; making it applies the style sheet to a running QApplication.
    static UI *instance();

    /// A layout with the same margin on every side; installed on the parent when one is given.
    static QVBoxLayout *vbox(int margin, int spacing, QWidget *parent = nullptr);
    static QVBoxLayout *vbox(int left, int top, int right, int bottom, int spacing, QWidget *parent = nullptr);
    static QHBoxLayout *hbox(int margin, int spacing, QWidget *parent = nullptr);
    static QHBoxLayout *hbox(int left, int top, int right, int bottom, int spacing, QWidget *parent = nullptr);

    /// From now on the object ignores mouse-wheel events, so scrolling a page does not turn its spin boxes or sliders.
    static void blockWheel(QObject *object);

    /// The text of the application style sheet, empty when the resource is missing.
    static QString styleSheet();
    /// Gives the application the style sheet and the window icon.
    static void applyStyle(QApplication *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UI();
};

/// The UI object of the process.
UI *appUI();
