#pragma once

#include <QDialog>
#include <QPointer>

class DragableWidget;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// The base of every dialog: a frameless dialog with a shadow border (where the screen composites), a title bar, a body
/// and an optional footer of buttons. Esc rejects and Return or Enter accept, unless switched off with ignoreKeys.
class FramelessDialog : public QDialog
{
    Q_OBJECT

public:
    /// Raises the main window with itself whenever it is activated.
    explicit FramelessDialog(QWidget *parent = nullptr);
    FramelessDialog(bool raiseWithMainWindow, QWidget *parent = nullptr);

    /// The window the dialogs raise with them; set once by the main window.
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();

    /// A dialog without a close button is narrower, unless it was given a width of its own.
    void setTitle(const QString &title, bool centred = false, bool closable = true);
    /// The footer: a cancel button left of an OK button, each only for a non-empty text. Unless manual, OK accepts and
    /// cancel rejects. The OK button takes the focus.
    void setButtons(const QString &okText, const QString &cancelText = QString(), bool okManual = false,
                    bool cancelManual = false);
    /// The body below the title bar; the dialog owns it.
    void setBody(QWidget *body);
    void setBodyLayout(QLayout *layout);
    /// Leaves Esc, or Return and Enter, to nobody: the keys switched off are swallowed.
    void ignoreKeys(bool escape, bool enter);

    /// The rows of the dialog from the title bar down; further rows go below the body.
    QVBoxLayout *contentLayout() const;
    /// Null until setButtons made the footer.
    QHBoxLayout *footerLayout() const;
    QPushButton *okButton() const;
    QPushButton *cancelButton() const;
    /// For dialogs that build a footer of their own: the button that Return presses and that takes the focus.
    void setOkButton(QPushButton *button);
    void setCancelButton(QPushButton *button);

    /// Whether the dialog draws its shadow, which needs a screen that composites. Without it the dialog has no
    /// translucent margin and a one-pixel border instead.
    bool hasShadow() const;
    /// The band between the window's edge and its content: the shadow, or the border.
    int edgeWidth() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    static constexpr int ShadowWidth = 10;

    QVBoxLayout *m_content;
    QHBoxLayout *m_footer = nullptr;
    DragableWidget *m_titleBar = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_cancelButton;
    int m_ownWidth; // the width the dialog gave itself, kept apart from a width its subclass chose
    bool m_raiseWithMainWindow;
    bool m_shadow;
    bool m_ignoreEscape = false;
    bool m_ignoreEnter = false;
};
